// Runs a program without a shell, with a bound on its time (POSIX).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testhilfe {

struct Ergebnis {
  int status = -1;  // exit status; -1 when killed or timed out
  bool zeit_um = false;
  std::string aus, fehler;
};

// Runs argv to its end, killing it after frist.
Ergebnis ausfuehren(const std::vector<std::string>& argv,
                    std::chrono::milliseconds frist = std::chrono::seconds(60));

// Starts argv with its output discarded; the caller kills and reaps it.
pid_t starten(const std::vector<std::string>& argv);
// Kills with SIGKILL and reaps.
void toeten(pid_t pid);

}  // namespace testhilfe
