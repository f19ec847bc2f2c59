#include "cli/ausgabe.hpp"

#include <cstdio>

#include "cli/plattform.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/prozessstart.hpp"

namespace ltrkonv {

namespace {

std::optional<std::string> verloren;  // the cause of the first failed write

bool schreibbar() {
  if (verloren) return false;
  if (konv::standardkanal_war_geschlossen(1)) {
    verloren = konv::ursache_ausgabe_geschlossen;
    return false;
  }
  return true;
}

void fehlgeschlagen() { verloren = konv::EA_Fehler::system(letzter_schreibfehler(), {}).ursache(); }

}  // namespace

void ausgeben(std::string_view text) {
  if (!schreibbar()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fehlgeschlagen();
}

void ausgabe_leeren() {
  if (!schreibbar()) return;
  if (std::fflush(stdout) != 0) fehlgeschlagen();
}

void fehlermeldung(std::string_view text) {
  ausgabe_leeren();
  const std::string zeile = "ltrkonv: " + std::string(text) + "\n";
  std::fputs(zeile.c_str(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> ausgabe_abschliessen() {
  ausgabe_leeren();
  return verloren;
}

}  // namespace ltrkonv
