/*
 * Turns any caught exception into a Fehlerbild: a kind key, the file, the message, the cause,
 * optional codes, space figures and the exit status. fehlerbild rethrows the pointer and sorts it
 * by type. It then asks weg for a remedy, which it appends to the message as a further sentence.
 * The kind keys set in fehlerbild, and for I/O failures the cause constants, are what weg matches
 * on. The kind keys also reach scripts as "art".
 */
#include "cli/fehlerbild.hpp"

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/plattform.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

// What the user can do about it, as a sentence after the message; empty where nothing helps.
std::string weg(const Fehlerbild& f) {
  const std::string& u = f.ursache;
  if (f.art == "gesperrt")
    return "Warten Sie, bis sie beendet ist, und starten Sie den Befehl dann erneut.";
  if (f.art == "platz")
    return "Geben Sie auf dem Datenträger Platz frei, oder legen Sie die Originale mit "
           "\"--sicherung ZIEL\" auf einem anderen Datenträger ab.";
  // Apart from locks and lack of space, only I/O failures get a remedy, chosen by comparing the
  // cause with the known cause constants.
  if (f.art != "ea_fehler") return {};
  if (u == ursache_schreibgeschuetzt)
#ifdef _WIN32
    return "Heben Sie den Schreibschutz auf (Eigenschaften der Datei, \"Schreibgeschützt\"), "
           "und starten Sie den Befehl dann erneut.";
#else
    // Outside Windows the hint names the file as a shell word, for use in chmod.
    return "Heben Sie den Schreibschutz auf (chmod u+w " + befehlswort(f.datei) +
           "), und starten Sie den Befehl dann erneut.";
#endif
  if (u == ursache_verweigert || u == ursache_verzeichnis_gesperrt)
    return "Lassen Sie sich das Recht geben, in dem Verzeichnis zu schreiben, oder kopieren Sie "
           "die Dateien in ein Verzeichnis, in das Sie schreiben dürfen.";
  if (u == ursache_nur_lesbar)
    return "Binden Sie den Datenträger beschreibbar ein, oder kopieren Sie die Dateien auf einen "
           "beschreibbaren.";
  if (u == ursache_datentraeger_schreibgeschuetzt)
    return "Heben Sie den Schreibschutz des Datenträgers auf, oder kopieren Sie die Dateien auf "
           "einen beschreibbaren.";
  if (u == ursache_voll)
    return "Geben Sie auf dem Datenträger Platz frei, und starten Sie den Befehl dann erneut.";
  if (u == ursache_getrennt || u == ursache_zeitueberschreitung || u == ursache_nicht_bereit)
    return "Verbinden Sie das Laufwerk wieder, und starten Sie den Befehl dann erneut.";
  if (u == ursache_datentraeger)
    return "Der Datenträger meldet einen Fehler: Kopieren Sie die Dateien auf einen anderen "
           "Datenträger, und konvertieren Sie sie dort.";
  if (u == ursache_anderes_programm || u == ursache_in_gebrauch)
    return "Schließen Sie das Programm, das die Datei verwendet, und starten Sie den Befehl dann "
           "erneut.";
  return {};
}

}  // namespace

// The file and exit_fehler are set before rethrowing, so every branch that does not override them
// keeps them. Handlers are tried in order, and the first matching type wins. A thrown object not
// derived from std::exception leaves this function uncaught.
Fehlerbild fehlerbild(const std::exception_ptr& fehler, const std::string& datei) {
  Fehlerbild f;
  f.datei = datei;
  f.exit = exit_fehler;
  try {
    std::rethrow_exception(fehler);
  } catch (const Aufruffehler& e) {
    // Replaces the whole struct, discarding the file and exit status set above. Message and cause
    // are the same text.
    f = {"aufruf", {}, e.meldung, e.meldung, {}, {}, exit_aufruf};
  } catch (const Abgebrochen& e) {
    f.art = "abgebrochen";
    f.meldung = f.ursache = e.what();
    f.exit = exit_abgebrochen;
  } catch (const Sperrkonflikt& e) {
    f.art = "gesperrt";
    f.ursache = e.what();
    // The file is added in quotes only to the message, for example "cause (\"a.ltr\")". The cause
    // stays bare.
    f.meldung = f.ursache + " (\"" + f.datei + "\")";
  } catch (const Platzmangel& e) {
    f.art = "platz";
    f.meldung = f.ursache = e.what();
    f.benoetigt = e.benoetigt;
    f.frei = e.frei;
  } catch (const EA_Fehler& e) {
    f.art = "ea_fehler";
    // A path carried by the exception takes precedence over the file passed in.
    if (!e.pfad().empty()) f.datei = e.pfad();
    f.ursache = e.ursache();
    // The old codes as the framework writes them ("E/A-Fehler 103"); a system failure by its
    // cause alone.
    f.meldung = (e.vom_system() ? std::string() : std::string(e.what()) + ": ") +
                (f.datei.empty() ? "" : "\"" + f.datei + "\": ") + f.ursache;
    f.code = e.code();
    // A system code of zero is treated as absent and leaves the default.
    if (e.systemcode() != 0) f.systemcode = e.systemcode();
  } catch (const Pfadfehler& e) {
    f.art = "fehler";
    f.datei = e.pfad();
    f.meldung = e.what();
    f.ursache = e.was();
  } catch (const Zielkonflikt& e) {
    f.art = "konvertierung";
    f.datei = e.ziel;
    f.meldung = f.ursache = e.what();
  } catch (const Konvertierungsfehler& e) {
    f.art = "konvertierung";
    f.meldung = f.ursache = e.what();
  } catch (const std::exception& e) {
    f.art = "fehler";
    f.meldung = f.ursache = e.what();
  }
  if (const std::string w = weg(f); !w.empty())
    f.meldung += (f.meldung.ends_with('.') ? " " : ". ") + w;
  return f;
}

}  // namespace ltrkonv
