// The parts of a path both file layers take apart: a path's directory and its bare name, and a
// directory's trailing separator. For UTF-8 paths and the UTF-16 ones of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace konv {

template <class Zeichen>
struct Pfadteile {
  std::basic_string<Zeichen> verzeichnis;  // with its trailing separator; "." when there is none
  std::basic_string<Zeichen> name;
};

namespace pfadteile_detail {

template <class Zeichen>
Pfadteile<Zeichen> teilen(std::basic_string_view<Zeichen> pfad,
                          std::basic_string_view<Zeichen> trenner) {
  const auto schnitt = pfad.find_last_of(trenner);
  if (schnitt == pfad.npos)
    return {std::basic_string<Zeichen>(1, Zeichen('.')), std::basic_string<Zeichen>(pfad)};
  return {std::basic_string<Zeichen>(pfad.substr(0, schnitt + 1)),
          std::basic_string<Zeichen>(pfad.substr(schnitt + 1))};
}

template <class Zeichen>
std::basic_string<Zeichen> mit_trenner(std::basic_string<Zeichen> pfad,
                                       std::basic_string_view<Zeichen> trenner) {
  if (pfad.empty() || trenner.find(pfad.back()) == trenner.npos) pfad += trenner.front();
  return pfad;
}

}  // namespace pfadteile_detail

// The path split after the last of the separators trenner.
inline Pfadteile<char> pfad_teilen(std::string_view pfad, std::string_view trenner) {
  return pfadteile_detail::teilen(pfad, trenner);
}
inline Pfadteile<wchar_t> pfad_teilen(std::wstring_view pfad, std::wstring_view trenner) {
  return pfadteile_detail::teilen(pfad, trenner);
}

// The directory as it is when it ends in one of the separators trenner, else with the first.
inline std::string mit_trenner(std::string pfad, std::string_view trenner) {
  return pfadteile_detail::mit_trenner(std::move(pfad), trenner);
}
inline std::wstring mit_trenner(std::wstring pfad, std::wstring_view trenner) {
  return pfadteile_detail::mit_trenner(std::move(pfad), trenner);
}

}  // namespace konv
