#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "conversion/prozessstart.hpp"

namespace konv {

namespace {

bool geschlossen[3] = {false, false, false};

}  // namespace

void nur_systembibliotheken() {}

void standardkanaele_sichern() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    geschlossen[fd] = true;
    // The lowest free number: fd itself, as those below it are open.
    const int neu = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (neu >= 0 && neu != fd) {
      ::dup2(neu, fd);
      ::close(neu);
    }
  }
}

bool standardkanal_war_geschlossen(int nummer) {
  return nummer >= 0 && nummer < 3 && geschlossen[nummer];
}

}  // namespace konv
