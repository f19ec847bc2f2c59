/*
 * Builds the German messages for file failures: a kind (100, 101 or 103) or a system code becomes
 * a cause text, taking the system's own text where there is one and a numbered fallback otherwise.
 */
#include "conversion/ea_fehler.hpp"

namespace konv {

namespace {

std::string art_text(int art) {
  switch (art) {
    case EA_Fehler::lesefehler:
      return ursache_lesefehler;
    case EA_Fehler::schreibfehler:
      return ursache_voll;
    default:
      return "E/A-Fehler " + std::to_string(art);
  }
}

std::string system_text(int code) {
  if (const char* text = betriebssystem_fehlertext(code)) return text;
  return "Systemfehler " + std::to_string(code);
}

}  // namespace

// The what() text follows the kind, not the stored cause: kind 103 gives "E/A-Fehler 103", and a
// system code without its own text gives "E/A-Fehler <code>".
EA_Fehler::EA_Fehler(int art, int systemcode, std::string pfad, std::string ursache)
    : std::runtime_error(art != 0 ? art_text(art)
                         : betriebssystem_fehlertext(systemcode) != nullptr
                             ? betriebssystem_fehlertext(systemcode)
                             : art_text(systemcode)),
      art_(art),
      systemcode_(systemcode),
      pfad_(std::move(pfad)),
      ursache_(std::move(ursache)) {}

EA_Fehler::EA_Fehler(int code, std::string pfad, std::string ursache)
    : EA_Fehler(code, 0, std::move(pfad),
                !ursache.empty()      ? std::move(ursache)
                : code == nicht_offen ? std::string(ursache_nicht_offen)
                                      : art_text(code)) {}

EA_Fehler EA_Fehler::system(int systemcode, std::string pfad, std::string ursache) {
  if (ursache.empty()) ursache = system_text(systemcode);
  return EA_Fehler(0, systemcode, std::move(pfad), std::move(ursache));
}

EA_Fehler EA_Fehler::nicht_offen_wegen(const EA_Fehler& ausloeser) {
  // An own 103 passes through unchanged, so nested handlers do not stack; any other failure
  // becomes 103 and keeps its system code, path and cause.
  if (!ausloeser.vom_system() && ausloeser.code() == nicht_offen) return ausloeser;
  return EA_Fehler(nicht_offen, ausloeser.systemcode_, ausloeser.pfad_, ausloeser.ursache_);
}

std::string EA_Fehler::beschreibung() const {
  if (pfad_.empty()) return ursache_;
  return "\"" + pfad_ + "\": " + ursache_;
}

std::string ea_fehlertext(int code) {
  if (code == EA_Fehler::lesefehler || code == EA_Fehler::schreibfehler) return art_text(code);
  // 103 is never looked up, so a system code of the same number cannot lend it a text.
  if (code != EA_Fehler::nicht_offen)
    if (const char* text = betriebssystem_fehlertext(code)) return text;
  return "E/A-Fehler " + std::to_string(code);
}

}  // namespace konv
