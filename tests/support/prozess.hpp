// Runs a program without a shell, with a bound on its time (POSIX).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/testverzeichnis.hpp"

namespace testhilfe {

struct Ergebnis {
  int status = -1;  // exit status; -1 when killed or timed out
  bool zeit_um = false;
  std::string aus, fehler;
};

// A standard channel of the child: kept for the result, a file or device, or closed.
struct Kanal {
  enum class Art { auffangen, datei, zu };
  Art art = Art::auffangen;
  std::string pfad;  // datei: opened for reading (input) or writing, truncated

  static Kanal datei(std::string pfad) { return {Art::datei, std::move(pfad)}; }
  static Kanal zu() { return {Art::zu, {}}; }
};

// How the child starts: argv[0] is the program's path; input from /dev/null unless given.
struct Start {
  explicit Start(std::vector<std::string> a) : argv(std::move(a)) {}

  std::vector<std::string> argv;
  Kanal eingabe = Kanal::datei("/dev/null");
  Kanal aus, fehler;
  std::string verzeichnis;        // its working directory; empty: this one's
  std::optional<uid_t> benutzer;  // runs as that user and group, with no other groups
  gid_t gruppe = 0;
  std::optional<rlim_t> dateigrenze;  // the largest file it may write (RLIMIT_FSIZE)
};

// A started child; what it kept of its output can be read while it runs.
class Prozess {
 public:
  explicit Prozess(const Start& start);
  Prozess(const Prozess&) = delete;
  Prozess& operator=(const Prozess&) = delete;
  ~Prozess();

  [[nodiscard]] pid_t pid() const { return pid_; }
  // What it has written to a kept output so far.
  [[nodiscard]] std::string aus_bisher() const;
  // Waits for its end, killing it after frist; gives the kept outputs.
  Ergebnis warten(std::chrono::milliseconds frist = std::chrono::seconds(60));

 private:
  Testverzeichnis ausgaben_;  // the kept outputs' files
  pid_t pid_ = -1;
  bool beendet_ = false;
};

Ergebnis ausfuehren(const Start& start, std::chrono::milliseconds frist = std::chrono::seconds(60));
// Runs argv to its end, killing it after frist.
Ergebnis ausfuehren(const std::vector<std::string>& argv,
                    std::chrono::milliseconds frist = std::chrono::seconds(60));

// Starts argv with its output discarded; the caller kills and reaps it.
pid_t starten(const std::vector<std::string>& argv);
// Kills with SIGKILL and reaps.
void toeten(pid_t pid);

// The program's path as PATH finds it (a name with "/" as it is); empty when there is none.
std::string im_pfad(const std::string& programm);

}  // namespace testhilfe
