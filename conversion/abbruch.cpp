#include "conversion/abbruch.hpp"

#include <atomic>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#endif

namespace konv {

namespace {

std::atomic<bool> angefordert{false};
std::atomic<int> waechter{0};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
std::atomic<bool> laeuft{false};

BOOL WINAPI strg_c(DWORD art) {
  angefordert = true;
  if (art == CTRL_CLOSE_EVENT || art == CTRL_LOGOFF_EVENT || art == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the conversion time to put its file back.
    for (int i = 0; i < 40 && laeuft; ++i) Sleep(100);
  }
  return TRUE;
}
#else
constexpr int signale[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction vorher[3];
struct sigaction vorher_pipe, vorher_groesse;

void signal_behandeln(int) { angefordert = true; }
#endif

}  // namespace

void abbruch_anfordern() noexcept { angefordert = true; }
bool abbruch_angefordert() noexcept { return angefordert; }
void abbruch_zuruecksetzen() noexcept { angefordert = false; }

Abbruch_Waechter::Abbruch_Waechter() {
  if (waechter++ != 0) return;
#ifdef _WIN32
  laeuft = true;
  SetConsoleCtrlHandler(strg_c, TRUE);
#else
  struct sigaction sa {};
  sa.sa_handler = signal_behandeln;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(signale[i], &sa, &vorher[i]);
  struct sigaction ignorieren {};
  ignorieren.sa_handler = SIG_IGN;
  sigemptyset(&ignorieren.sa_mask);
  sigaction(SIGPIPE, &ignorieren, &vorher_pipe);
  // A file-size limit fails the write (EFBIG) instead of ending the process.
  sigaction(SIGXFSZ, &ignorieren, &vorher_groesse);
#endif
}

Abbruch_Waechter::~Abbruch_Waechter() {
  if (--waechter != 0) return;
#ifdef _WIN32
  SetConsoleCtrlHandler(strg_c, FALSE);
  laeuft = false;
#else
  for (int i = 0; i < 3; ++i) sigaction(signale[i], &vorher[i], nullptr);
  sigaction(SIGPIPE, &vorher_pipe, nullptr);
  sigaction(SIGXFSZ, &vorher_groesse, nullptr);
#endif
}

}  // namespace konv
