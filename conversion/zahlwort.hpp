// Numbers and counts in German words: digits grouped with a dot, singular or plural, sizes.
#pragma once

#include <cstdint>
#include <string>

namespace konv {

// "300.000"
inline std::string zahl_text(std::uint64_t n) {
  std::string s = std::to_string(n);
  for (auto i = static_cast<std::ptrdiff_t>(s.size()) - 3; i > 0; i -= 3)
    s.insert(static_cast<std::size_t>(i), 1, '.');
  return s;
}

// The unit groesse_text takes for bytes: its index in B, KB, MB, GB.
inline std::size_t groesse_einheit(std::uint64_t bytes) {
  std::size_t e = 0;
  for (std::uint64_t einheit = 1; e + 1 < 4 && bytes * 2 >= einheit * 1024; einheit *= 1024) ++e;
  return e;
}

// The size in unit e (an index as groesse_einheit gives), one decimal below 10 where it is not 0.
inline std::string groesse_text(std::uint64_t bytes, std::size_t e) {
  static constexpr const char* einheiten[] = {"B", "KB", "MB", "GB"};
  std::uint64_t einheit = 1;
  for (std::size_t i = 0; i < e; ++i) einheit *= 1024;
  if (e == 0) return zahl_text(bytes) + " B";
  const std::uint64_t zehntel = (bytes * 10 + einheit / 2) / einheit;
  if (zehntel >= 100 || zehntel % 10 == 0)
    return zahl_text((bytes + einheit / 2) / einheit) + " " + einheiten[e];
  return zahl_text(zehntel / 10) + "," + std::to_string(zehntel % 10) + " " + einheiten[e];
}

// "512 B", "28 KB", "0,5 MB", "1,2 GB": the largest unit (of 1024) of which the size is at least
// a half, one decimal below 10 where it is not 0.
inline std::string groesse_text(std::uint64_t bytes) {
  return groesse_text(bytes, groesse_einheit(bytes));
}

inline std::string anzahl(std::uint64_t n, const char* einzahl, const char* mehrzahl) {
  return zahl_text(n) + ' ' + (n == 1 ? einzahl : mehrzahl);
}

inline std::string saetze(std::uint64_t n) { return anzahl(n, "Satz", "Sätze"); }

}  // namespace konv
