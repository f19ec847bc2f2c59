// The names of the files in the data directory.
#pragma once

#include <string_view>

namespace konv {

inline constexpr std::string_view daten_endung = ".ltr";
inline constexpr std::string_view sicherung_name = "Literatur.Bak";
inline constexpr std::string_view version_name = "Version.ver";

inline constexpr std::string_view daten_muster = "*.ltr";

// The name ends in endung (given in small letters), without regard to letter case.
constexpr bool endet_mit(std::string_view name, std::string_view endung) {
  if (name.size() < endung.size()) return false;
  const std::string_view ende = name.substr(name.size() - endung.size());
  for (std::size_t i = 0; i < ende.size(); ++i) {
    char c = ende[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != endung[i]) return false;
  }
  return true;
}

}  // namespace konv
