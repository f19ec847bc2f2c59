// The names of the files in the data directory.
#pragma once

#include <string>
#include <string_view>

namespace konv {

inline constexpr std::string_view daten_endung = ".ltr";
inline constexpr std::string_view sicherung_name = "Literatur.Bak";
inline constexpr std::string_view version_name = "Version.ver";
inline constexpr std::string_view version_neu_name = "Version.neu";  // written, then renamed
inline constexpr std::string_view sperr_name = "Konvertierung.lck";
// A restore writes each original here beside the data file, then renames it over the data file.
inline constexpr std::string_view original_neu_name = "Original.neu";

// In a folder of originals: the list written last, once every copy is durable; each copy is
// written under kopie_neu_name and the list under liste_neu_name before they take their names.
inline constexpr std::string_view originale_liste_name = "Originale.lst";
inline constexpr std::string_view liste_neu_name = "Originale.neu";
inline constexpr std::string_view kopie_neu_name = "Kopie.neu";

inline constexpr std::string_view daten_muster = "*.ltr";

// A capital ASCII letter made small; every other byte as it is.
constexpr char klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string klein(std::string_view s) {
  std::string k(s);
  for (auto& c : k) c = klein(c);
  return k;
}

// The name ends in endung, without regard to letter case.
constexpr bool endet_mit(std::string_view name, std::string_view endung) {
  if (name.size() < endung.size()) return false;
  const std::string_view ende = name.substr(name.size() - endung.size());
  for (std::size_t i = 0; i < ende.size(); ++i)
    if (klein(ende[i]) != klein(endung[i])) return false;
  return true;
}

// The name a data file is written anew under: its base name and ".ltr".
inline std::string neuer_name(std::string_view eintrag) {
  return std::string(eintrag.substr(0, eintrag.size() - daten_endung.size())) +
         std::string(daten_endung);
}

}  // namespace konv
