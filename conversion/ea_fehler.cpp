#include "conversion/ea_fehler.hpp"

namespace konv {

EA_Fehler::EA_Fehler(int code) : std::runtime_error(ea_fehlertext(code)), code_(code) {}

std::string ea_fehlertext(int code) {
  switch (code) {
    case EA_Fehler::lesefehler:
      return "Lesefehler über Dateiende hinaus";
    case EA_Fehler::schreibfehler:
      return "Datenträger voll";
    case EA_Fehler::nicht_offen:
      break;
    default:
      if (const char* text = betriebssystem_fehlertext(code)) return text;
  }
  return "E/A-Fehler " + std::to_string(code);
}

}  // namespace konv
