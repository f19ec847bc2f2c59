// Ctrl-C, Ctrl-Break and closing the console request a stop.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <atomic>

#include "conversion/abbruch.hpp"

namespace konv {

namespace {

std::atomic<bool> laeuft{false};

BOOL WINAPI strg_c(DWORD art) {
  abbruch_anfordern();
  if (art == CTRL_CLOSE_EVENT || art == CTRL_LOGOFF_EVENT || art == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the conversion time to put its file back.
    for (int i = 0; i < 40 && laeuft; ++i) Sleep(100);
  }
  return TRUE;
}

}  // namespace

void Abbruchwaechter::signale_uebernehmen() {
  laeuft = true;
  SetConsoleCtrlHandler(strg_c, TRUE);
}

void Abbruchwaechter::signale_zurueckgeben() {
  SetConsoleCtrlHandler(strg_c, FALSE);
  laeuft = false;
}

}  // namespace konv
