#include "cli/ausgabe.hpp"

#include <cstdio>
#include <string>

namespace ltrkonv {

void ausgeben(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ausgabe_leeren() { std::fflush(stdout); }

void fehlermeldung(std::string_view text) {
  ausgabe_leeren();
  const std::string zeile = "ltrkonv: " + std::string(text) + "\n";
  std::fputs(zeile.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace ltrkonv
