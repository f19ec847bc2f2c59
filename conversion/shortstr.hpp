// The two operations on counted strings.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>

#include "conversion/satzformate.hpp"

namespace konv {

// Bounded copy: the target's length becomes min(source length byte, target capacity), and that
// many bytes follow it. The source's length byte is used unchecked; the target's bytes past the
// new length keep what they held.
inline void shortstr_kopieren(std::span<const unsigned char> quelle_satz, ShortStr_Feld quelle,
                              std::span<unsigned char> ziel_satz, ShortStr_Feld ziel) {
  const std::size_t n = std::min<std::size_t>(quelle_satz[quelle.offset], ziel.kapazitaet);
  assert(quelle.offset + 1 + n <= quelle_satz.size());
  assert(ziel.ende() <= ziel_satz.size());
  ziel_satz[ziel.offset] = static_cast<unsigned char>(n);
  std::memcpy(ziel_satz.data() + ziel.offset + 1, quelle_satz.data() + quelle.offset + 1, n);
}

// Setting empty: the length byte becomes 0, nothing else changes.
inline void shortstr_leeren(std::span<unsigned char> satz, ShortStr_Feld feld) {
  satz[feld.offset] = 0;
}

}  // namespace konv
