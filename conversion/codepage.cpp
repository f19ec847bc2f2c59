/*
 * Decodes code page 1252 into UTF-16, one unit per byte: bytes 0x80 to 0x9F go through a 32-entry
 * table, and every other byte keeps its own value as the code point.
 */
#include "conversion/codepage.hpp"

#include <array>
#include <cassert>

namespace konv {

namespace {
// 0x80 .. 0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> cp1252_80_9f = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

std::size_t cp1252_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus) {
  // Precondition: aus holds at least one unit per input byte. For example, 0x41 stays U+0041 and
  // 0x85 takes table entry 5. The result is always ein.size().
  assert(aus.size() >= ein.size());
  for (std::size_t i = 0; i < ein.size(); ++i) {
    const unsigned char b = ein[i];
    aus[i] = (b >= 0x80 && b <= 0x9F) ? cp1252_80_9f[b - 0x80u] : char16_t{b};
  }
  return ein.size();
}

}  // namespace konv
