// SIGINT, SIGTERM and SIGHUP request a stop; SIGPIPE and SIGXFSZ are ignored.
#include <signal.h>

#include "conversion/abbruch.hpp"

namespace konv {

namespace {

constexpr int signale[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction vorher[3];
struct sigaction vorher_pipe, vorher_groesse;

void signal_behandeln(int) { abbruch_anfordern(); }

}  // namespace

void Abbruchwaechter::signale_uebernehmen() {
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
}

void Abbruchwaechter::signale_zurueckgeben() {
  for (int i = 0; i < 3; ++i) sigaction(signale[i], &vorher[i], nullptr);
  sigaction(SIGPIPE, &vorher_pipe, nullptr);
  sigaction(SIGXFSZ, &vorher_groesse, nullptr);
}

}  // namespace konv
