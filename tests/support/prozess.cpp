#include "tests/support/prozess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/testverzeichnis.hpp"

extern char** environ;

namespace testhilfe {

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& aus,
            const std::string& fehler) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("posix_spawn: " + argv[0]);
  return pid;
}

std::string text(const std::string& datei) {
  std::ifstream ein(datei, std::ios::binary);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

}  // namespace

Ergebnis ausfuehren(const std::vector<std::string>& argv, std::chrono::milliseconds frist) {
  Testverzeichnis t;
  const pid_t pid = spawn(argv, t.datei("aus"), t.datei("fehler"));
  Ergebnis e;
  const auto ende = std::chrono::steady_clock::now() + frist;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > ende) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      e.zeit_um = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!e.zeit_um && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  e.aus = text(t.datei("aus"));
  e.fehler = text(t.datei("fehler"));
  return e;
}

pid_t starten(const std::vector<std::string>& argv) {
  return spawn(argv, "/dev/null", "/dev/null");
}

void toeten(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace testhilfe
