// Counts in German words, singular or plural; figures with their digits grouped.
#pragma once

#include <cstdint>
#include <string>

namespace konv {

// The digits in groups of three, split by full stops: "300.000".
inline std::string zahl_text(std::uint64_t n) {
  const std::string ziffern = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < ziffern.size(); ++i) {
    if (i > 0 && (ziffern.size() - i) % 3 == 0) text += '.';
    text += ziffern[i];
  }
  return text;
}

// A size in B, KB, MB or GB (powers of 1000): the largest unit of which it holds at least a
// half, one decimal below ten of it where the decimal is not 0: "28 KB", "0,5 MB", "1,2 GB".
inline std::string groesse_text(std::uint64_t bytes) {
  static constexpr const char* einheiten[] = {"B", "KB", "MB", "GB"};
  std::size_t stufe = 0;
  std::uint64_t einheit = 1;
  while (stufe + 1 < std::size(einheiten) && bytes >= einheit * 1000 / 2) {
    einheit *= 1000;
    ++stufe;
  }
  if (stufe == 0) return zahl_text(bytes) + " B";
  const std::uint64_t zehntel = (bytes * 10 + einheit / 2) / einheit;
  if (zehntel >= 100 || zehntel % 10 == 0)
    return zahl_text((zehntel + 5) / 10) + ' ' + einheiten[stufe];
  return zahl_text(zehntel / 10) + ',' + std::to_string(zehntel % 10) + ' ' + einheiten[stufe];
}

inline std::string anzahl(std::uint64_t n, const char* einzahl, const char* mehrzahl) {
  return std::to_string(n) + ' ' + (n == 1 ? einzahl : mehrzahl);
}

inline std::string saetze(std::uint64_t n) { return anzahl(n, "Satz", "Sätze"); }

}  // namespace konv
