/*
 * Starts child processes with their three standard channels redirected and waits for them with a
 * deadline. kind does the start, either through posix_spawn or through fork and exec. Prozess owns
 * a temporary directory whose files "aus" and "fehler" receive captured output, and it reads them
 * during or after the run. A Prozess that was never waited on kills its child when destroyed.
 */
#include "tests/support/prozess.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/testverzeichnis.hpp"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace testhilfe {

namespace {

std::string text(const std::string& datei) {
  std::ifstream ein(datei, std::ios::binary);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

// Starts the child as start sets it up: through posix_spawn, which costs a large test process
// little; forked where it drops to another user or limits its files, doing between fork and exec
// only what is safe in the child of a process with threads.
pid_t kind(const Start& start, const std::string& aus, const std::string& fehler) {
  if (start.argv.empty()) throw std::invalid_argument("no program");
  // Index i is both the slot here and the descriptor it becomes: 0 input, 1 output, 2 error.
  const Kanal* kanaele[] = {&start.eingabe, &start.aus, &start.fehler};
  const std::string pfade[] = {
      start.eingabe.pfad, start.aus.art == Kanal::Art::auffangen ? aus : start.aus.pfad,
      start.fehler.art == Kanal::Art::auffangen ? fehler : start.fehler.pfad};
  // Input is opened read-only; outputs are created or truncated with mode 0644.
  auto flags = [](int i) { return i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC; };
  std::vector<char*> args;
  for (const auto& a : start.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  if (!start.benutzer && !start.dateigrenze) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int i = 0; i < 3; ++i) {
      if (kanaele[i]->art == Kanal::Art::zu)
        posix_spawn_file_actions_addclose(&fa, i);
      else
        posix_spawn_file_actions_addopen(&fa, i, pfade[i].c_str(), flags(i), 0644);
    }
    if (!start.verzeichnis.empty())
      posix_spawn_file_actions_addchdir_np(&fa, start.verzeichnis.c_str());
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must already be a path, such as one from
    // im_pfad.
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("posix_spawn: " + start.argv[0]);
    return pid;
  }

  // Built before fork, so that the child does nothing but system calls.
  const rlimit grenze{start.dateigrenze.value_or(0), start.dateigrenze.value_or(0)};
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork: " + start.argv[0]);
  if (pid > 0) return pid;
  for (int i = 0; i < 3; ++i) {
    if (kanaele[i]->art == Kanal::Art::zu) {
      ::close(i);
      continue;
    }
    const int fd = ::open(pfade[i].c_str(), flags(i), 0644);
    // Exit status 126 marks a failed setup in the child, and 127 a failed execv.
    if (fd < 0) ::_exit(126);
    if (fd != i) {
      if (::dup2(fd, i) < 0) ::_exit(126);
      ::close(fd);
    }
  }
  if (!start.verzeichnis.empty() && ::chdir(start.verzeichnis.c_str()) != 0) ::_exit(126);
  if (start.dateigrenze && ::setrlimit(RLIMIT_FSIZE, &grenze) != 0) ::_exit(126);
  // The supplementary groups and the group are set first, because once setuid drops privileges
  // they can no longer be changed.
  if (start.benutzer && (::setgroups(0, nullptr) != 0 || ::setgid(start.gruppe) != 0 ||
                         ::setuid(*start.benutzer) != 0))
    ::_exit(126);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

Prozess::Prozess(const Start& start) {
  // ausgaben_ is declared before pid_, so it exists before the child starts.
  const Testverzeichnis& t = ausgaben_;
  pid_ = kind(start, t.datei("aus"), t.datei("fehler"));
}

Prozess::~Prozess() {
  // Kills and reaps only a child that has not been waited on.
  if (!beendet_) toeten(pid_);
}

std::string Prozess::aus_bisher() const { return text(ausgaben_.datei("aus")); }

Ergebnis Prozess::warten(std::chrono::milliseconds frist) {
  Ergebnis e;
  const auto ende = std::chrono::steady_clock::now() + frist;
  int status = 0;
  for (;;) {
    // Polls every 2 ms instead of blocking, so that the deadline can be kept.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() > ende) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      e.zeit_um = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  beendet_ = true;
  // A child ended by a signal or killed at the deadline keeps status -1.
  if (!e.zeit_um && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  e.aus = text(ausgaben_.datei("aus"));
  e.fehler = text(ausgaben_.datei("fehler"));
  return e;
}

Ergebnis ausfuehren(const Start& start, std::chrono::milliseconds frist) {
  // The temporary has already been waited on, so its destructor does not kill again.
  return Prozess(start).warten(frist);
}

Ergebnis ausfuehren(const std::vector<std::string>& argv, std::chrono::milliseconds frist) {
  return ausfuehren(Start(argv), frist);
}

pid_t starten(const std::vector<std::string>& argv) {
  Start start(argv);
  // Outputs go to /dev/null, so the empty capture paths passed to kind are never opened.
  start.aus = start.fehler = Kanal::datei("/dev/null");
  return kind(start, {}, {});
}

void toeten(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

std::string im_pfad(const std::string& programm) {
  if (programm.find('/') != std::string::npos) return programm;
  const char* pfad = std::getenv("PATH");
  // Without PATH, /usr/bin and /bin are searched.
  std::istringstream teile(pfad != nullptr ? pfad : "/usr/bin:/bin");
  for (std::string teil; std::getline(teile, teil, ':');) {
    // An empty entry, as in "a::b", stands for the current directory.
    const std::string kandidat = (teil.empty() ? "." : teil) + "/" + programm;
    if (::access(kandidat.c_str(), X_OK) == 0) return kandidat;
  }
  return {};
}

}  // namespace testhilfe
