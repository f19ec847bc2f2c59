// Counts in German words, singular or plural.
#pragma once

#include <cstdint>
#include <string>

namespace konv {

inline std::string anzahl(std::uint64_t n, const char* einzahl, const char* mehrzahl) {
  return std::to_string(n) + ' ' + (n == 1 ? einzahl : mehrzahl);
}

inline std::string saetze(std::uint64_t n) { return anzahl(n, "Satz", "Sätze"); }

}  // namespace konv
