// The sweeps over every step, kill point or failing call take every n-th only where a build
// makes each run slow (the sanitizers, Wine): BK_JEDE_NTE=n; unset, every one.
#pragma once

#include <cstddef>

namespace testhilfe {

// n of BK_JEDE_NTE, 1 when it is unset or less than 2.
std::size_t jede_nte();

// Whether point k (from 0) of a sweep is taken; each sweep of a test takes its own offset, so
// that together they do not skip the same points.
inline bool genommen(std::size_t k, std::size_t versatz = 0) {
  return (k + versatz) % jede_nte() == 0;
}

}  // namespace testhilfe
