#include "cli/fehlerbild.hpp"

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace ltrkonv {

using namespace konv;

Fehlerbild fehlerbild(const std::exception_ptr& fehler, const std::string& datei) {
  Fehlerbild f;
  f.datei = datei;
  f.exit = exit_fehler;
  try {
    std::rethrow_exception(fehler);
  } catch (const Aufruffehler& e) {
    f = {"aufruf", {}, e.meldung, e.meldung, {}, {}, exit_aufruf};
  } catch (const Abgebrochen& e) {
    f.art = "abgebrochen";
    f.meldung = f.ursache = e.what();
    f.exit = exit_abgebrochen;
  } catch (const Sperre_Belegt& e) {
    f.art = "gesperrt";
    f.ursache = e.what();
    f.meldung = f.ursache + " (\"" + f.datei + "\")";
  } catch (const Platz_Fehlt& e) {
    f.art = "platz";
    f.meldung = f.ursache = e.what();
  } catch (const EA_Fehler& e) {
    f.art = "ea_fehler";
    if (!e.pfad().empty()) f.datei = e.pfad();
    f.ursache = e.ursache();
    // The old codes as the framework writes them ("E/A-Fehler 103"); a system failure by its
    // cause alone.
    f.meldung = (e.vom_system() ? std::string() : std::string(e.what()) + ": ") +
                (f.datei.empty() ? "" : "\"" + f.datei + "\": ") + f.ursache;
    f.code = e.code();
    if (e.systemcode() != 0) f.systemcode = e.systemcode();
  } catch (const Pfadfehler& e) {
    f.art = "fehler";
    f.datei = e.pfad();
    f.meldung = e.what();
    f.ursache = e.was();
  } catch (const Konvertierungsfehler& e) {
    f.art = "konvertierung";
    f.meldung = f.ursache = e.what();
  } catch (const std::exception& e) {
    f.art = "fehler";
    f.meldung = f.ursache = e.what();
  }
  return f;
}

}  // namespace ltrkonv
