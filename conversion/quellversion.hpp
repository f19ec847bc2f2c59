// The source versions as users write them.
#pragma once

#include <string_view>

#include "conversion/satzformate.hpp"

namespace konv {

// The old format of a version: "1.00" (also "1.0"), every version from 1.01 to 1.70 as it is
// written ("1.01", "1.1", "1.5", "1.50", "1.70", also with a comma) and the range "1.01-1.70";
// nullptr for anything else.
constexpr const Altsatzlayout* format_der_version(std::string_view v) {
  if (v == "1.01-1.70" || v == "1.01–1.70") return &Satz_1_01;
  if (v.size() < 3 || v.size() > 4 || v[0] != '1' || (v[1] != '.' && v[1] != ',')) return nullptr;
  int stellen = 0;
  for (const char c : v.substr(2)) {
    if (c < '0' || c > '9') return nullptr;
    stellen = stellen * 10 + (c - '0');
  }
  if (v.size() == 3) stellen *= 10;  // "1.5" is 1.50
  if (stellen == 0) return &Satz_1_00;
  return stellen <= 70 ? &Satz_1_01 : nullptr;
}

}  // namespace konv
