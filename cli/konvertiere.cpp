// ltrkonv konvertiere: the directory's conversion.
#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "cli/fortschritt.hpp"
#include "cli/plattform.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzabbildung.hpp"

namespace ltrkonv {

using namespace konv;

const char konvertiere_hilfe[] =
    "        konvertiert alle *.ltr-Dateien des Verzeichnisses (Vorgabe: das aktuelle)\n"
    "        aus VERSION: 1.00, oder eine Version von 1.01 bis 1.70 (1.01, 1.5, 1.70,\n"
    "        1.01-1.70), oder auto: jede Datei im Format, das sie eindeutig hat;\n"
    "        jede Datei wird nach dem Schreiben gelesen und geprüft\n"
    "        jedes Original wird vorher in einen neuen Ordner \"Originale vor der\n"
    "        Konvertierung ...\" des Verzeichnisses kopiert und verglichen\n"
    "        --sicherung ZIEL  kopiert die Originale stattdessen in das Verzeichnis ZIEL\n"
    "                          und vergleicht die Kopien; überschreibt nie\n"
    "        --ohne-sicherung  keine Kopien der Originale\n"
    "        --bak-entfernen   entfernt auch dann Literatur.Bak, wenn nichts zu konvertieren\n"
    "                          ist, sofern sie das Original einer Datei hält, die genau\n"
    "                          konvertiert vorliegt\n";

namespace {

// The command's own steps, noting the folder that holds the copies of the originals: it is
// known once the first file is at hand, also when that file fails.
class Originalschritte final : public Befehlsschritte {
 public:
  // Records `lauf.originale()` both when the base step returns and when it throws, then rethrows
  // unchanged. This way a failure on the first file still leaves the folder name for the summary.
  Eintragsergebnis datei(Konvertierungslauf& lauf, const Eintragsergebnis& geplant) override {
    try {
      Eintragsergebnis e = Befehlsschritte::datei(lauf, geplant);
      originale = lauf.originale();
      return e;
    } catch (...) {
      originale = lauf.originale();
      throw;
    }
  }

  std::string originale;
};

// The folder as a user names it, if it is still there (a run that converted nothing takes its
// own folder back).
std::string originale_ordner_text(Dateisystem& fs, const std::string& ordner) {
  // An empty name means no folder was made. Trailing separators are dropped but a lone "/" is
  // kept, so "Originale/" becomes "Originale". The result is empty when no directory exists there
  // any more.
  if (ordner.empty()) return {};
  std::string o = ordner;
  while (o.size() > 1 && (o.ends_with('/') || o.ends_with('\\'))) o.pop_back();
  if (fs.eintrag(o).art != Eintragsart::verzeichnis) return {};
  return o;
}

}  // namespace

// Option errors (missing `--quelle`, an empty `--sicherung`, or both backup options together)
// throw `Aufruffehler` before anything is touched. Every other outcome ends in `konvertiere_ende`
// and returns its status.
int konvertiere(const Aufruf& a, Umgebung& u, Bericht& r) {
  const auto q = a.optionen.find("quelle");
  if (q == a.optionen.end())
    throw Aufruffehler{std::string("die Option \"--quelle\" fehlt (") + quellen_text + ")"};
  Befehlsoptionen optionen;
  optionen.format = quelle_lesen(q->second);
  const auto s = a.optionen.find("sicherung");
  if (s != a.optionen.end() && s->second.empty())
    throw Aufruffehler{"das Verzeichnis der Sicherung ist leer angegeben"};
  optionen.ohne_sicherung = a.optionen.contains("ohne-sicherung");
  optionen.sicherung_entfernen = a.optionen.contains("bak-entfernen");
  if (optionen.ohne_sicherung && s != a.optionen.end())
    throw Aufruffehler{"\"--sicherung\" und \"--ohne-sicherung\" schließen einander aus"};
  Originalschritte schritte;
  optionen.schritte = &schritte;
  // Starts as the argument as typed, so a failure while resolving it can still name the path.
  std::string pfad = a.argumente.empty() ? "." : a.argumente.front();
  Zaehlung z;
  try {
    pfad = verzeichnis_pfad(u.fs, a);
    if (s != a.optionen.end()) optionen.sicherung = verzeichnis(u.fs, s->second, "");
  } catch (const Aufruffehler&) {
    throw;
  } catch (...) {
    const int status = r.fehler(std::current_exception(), pfad);
    r.konvertiere_ende({z, pfad, false, status, {}, false, {}, {}});
    return status;
  }

  Satz_3_00_Bild bild;  // one record image for the run
  Speichermemo memo;
  Fortschritt beobachter(u.fs, u.ausgabe, pfad, r);
  const Konvertkontext k{u.fs, bild, memo, beobachter};
  const Abbruchwaechter waechter;  // an interrupt ends with the summary too

  // Clears the progress line before each file's result line and adds the result to `z`, the count
  // the summary uses.
  const auto melden = [&](const Eintragsergebnis& e) {
    beobachter.ende_anzeige();
    z.dazu(e);
    r.konvertiert(e, optionen.format);
  };

  bool fertig = false, bleibt = false, bak_bleibt = false;
  int status = exit_ok;
  try {
    const Befehlsergebnis b = verzeichnis_konvertieren(k, pfad, optionen, melden);
    fertig = b.version_geschrieben;
    bleibt = b.version_unveraendert;
    bak_bleibt = b.sicherung_bleibt;
    // Success when the version was written or left as it was; otherwise the run counts as
    // incomplete.
    status = fertig || bleibt ? exit_ok : exit_unvollstaendig;
  } catch (...) {
    // Clears the line before the error message. `datei()` names the file in progress, or else the
    // directory.
    beobachter.ende_anzeige();
    status = r.fehler(std::current_exception(), beobachter.datei());
  }
  beobachter.ende_anzeige();
  Konvertierabschluss ende{
      z, pfad, fertig, status, originale_ordner_text(u.fs, schritte.originale), bleibt, {}, {}};
  // The way on for the files in the other old format.
  if (optionen.format != nullptr && z.von(Befund::anderes_format) > 0) {
    // With source 1.00 the other format suggested is 1.01, and with any 1.01–1.70 source it is
    // 1.00. With auto (`format` null) nothing is suggested.
    ende.andere_quelle = optionen.format == &Satz_1_00 ? "1.01" : "1.00";
    ende.andere_befehl = konvertiere_befehl(u.programm, ende.andere_quelle, a);
  }
  ende.sicherung_entfernt = beobachter.sicherung_entfernt();
  ende.sicherung_bleibt = bak_bleibt;
  r.konvertiere_ende(ende);
  return status;
}

}  // namespace ltrkonv
