#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/plattform.hpp"

namespace ltrkonv {

std::vector<std::string> programm_argumente(int argc, char** argv) {
  return {argv, argv + argc};
}

bool fehler_auf_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t terminal_breite() {
  winsize w{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  return 80;
}

int letzter_schreibfehler() { return errno; }

}  // namespace ltrkonv
