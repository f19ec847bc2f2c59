/*
 * Keeps the stop request in a lock-free atomic flag that a signal handler may set, and counts live
 * guards so that only the first takes the signals over and only the last gives them back.
 */
#include "conversion/abbruch.hpp"

#include <atomic>

namespace konv {

namespace {

std::atomic<bool> angefordert{false};
std::atomic<int> waechter{0};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

// A plain atomic store is all a signal or console handler may do here.
void abbruch_anfordern() noexcept { angefordert = true; }
bool abbruch_angefordert() noexcept { return angefordert; }
void abbruch_zuruecksetzen() noexcept { angefordert = false; }

Abbruchwaechter::Abbruchwaechter() {
  // The post-increment compares the count before this guard, so nested guards leave the handlers
  // as the outer one set them.
  if (waechter++ == 0) signale_uebernehmen();
}

Abbruchwaechter::~Abbruchwaechter() {
  if (--waechter == 0) signale_zurueckgeben();
}

}  // namespace konv
