/*
 * Reads BK_JEDE_NTE once, on the first call, and caches it; a missing, non-numeric or below-2
 * value gives 1.
 */
#include "tests/support/stichprobe.hpp"

#include <cstdlib>

namespace testhilfe {

std::size_t jede_nte() {
  static const std::size_t n = [] {
    const char* wert = std::getenv("BK_JEDE_NTE");
    const int zahl = wert != nullptr ? std::atoi(wert) : 1;
    return zahl > 1 ? static_cast<std::size_t>(zahl) : std::size_t{1};
  }();
  return n;
}

}  // namespace testhilfe
