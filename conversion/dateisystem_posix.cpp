// POSIX side of the file layer. A file is read-only when it has no write permission bit, hidden
// when its name begins with "."; there is no system attribute.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"

namespace konv {

const char* betriebssystem_fehlertext(int code) {
  switch (code) {
    case ENOENT:
      return "Datei nicht gefunden";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Zugriff verweigert";
    case ENOSPC:
    case EDQUOT:
      return "Datenträger voll";
    case EEXIST:
    case ENOTEMPTY:
      return "Datei existiert bereits";
    case EISDIR:
      return "Ist ein Verzeichnis";
    default:
      return nullptr;
  }
}

namespace {

[[noreturn]] void fehler(int code) { throw EA_Fehler(code); }
[[noreturn]] void fehler() { fehler(errno); }

bool schreibbar(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

std::string bare_name(const std::string& pfad) {
  const auto pos = pfad.find_last_of('/');
  return pos == std::string::npos ? pfad : pfad.substr(pos + 1);
}

int zu_fd(Datei_Handle h) { return static_cast<int>(h); }

// Checks an opened descriptor: a regular file, and writable when asked for writing.
Datei_Handle pruefen(int fd, bool zum_schreiben) {
  struct stat st {};
  int code = 0;
  if (::fstat(fd, &st) != 0)
    code = errno;
  else if (S_ISDIR(st.st_mode))
    code = EISDIR;
  else if (!S_ISREG(st.st_mode))
    code = EINVAL;
  else if (zum_schreiben && !schreibbar(st))
    code = EACCES;
  if (code != 0) {
    ::close(fd);
    fehler(code);
  }
  return fd;
}

class Posix_Dateisystem final : public Dateisystem {
 public:
  Eintrag eintrag(const std::string& pfad) override {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      fehler();
    }
    Eintrag e;
    if (S_ISREG(st.st_mode))
      e.art = Eintragsart::datei;
    else if (S_ISDIR(st.st_mode))
      e.art = Eintragsart::verzeichnis;
    else if (S_ISLNK(st.st_mode))
      e.art = Eintragsart::link;
    else
      e.art = Eintragsart::anderes;
    e.groesse = static_cast<std::uint64_t>(st.st_size);
    e.links = static_cast<std::uint64_t>(st.st_nlink);
    e.schreibgeschuetzt = !schreibbar(st);
    e.versteckt = bare_name(pfad).starts_with('.');
    return e;
  }

  bool existiert(const std::string& pfad) override {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Datei_Handle oeffnen(const std::string& pfad, Zugriff zugriff) override {
    const bool rw = zugriff == Zugriff::lesen_schreiben;
    // O_NONBLOCK: a FIFO put in place of a file must not hang the open.
    const int fd = ::open(pfad.c_str(), (rw ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fehler();
    pruefen(fd, rw);
    if (::fcntl(fd, F_SETFL, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code);
    }
    return fd;
  }

  Datei_Handle anlegen(const std::string& pfad, Anlegen art) override {
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (art == Anlegen::exklusiv ? O_EXCL : 0);
    const int fd = ::open(pfad.c_str(), flags, 0666);
    if (fd < 0) fehler();
    pruefen(fd, true);
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code);
    }
    return fd;
  }

  std::size_t lesen(Datei_Handle h, std::uint64_t pos, std::span<unsigned char> daten) override {
    std::size_t gelesen = 0;
    while (gelesen < daten.size()) {
      const ssize_t n = ::pread(zu_fd(h), daten.data() + gelesen, daten.size() - gelesen,
                                static_cast<off_t>(pos + gelesen));
      if (n < 0) {
        if (errno == EINTR) continue;
        fehler();
      }
      if (n == 0) break;
      gelesen += static_cast<std::size_t>(n);
    }
    return gelesen;
  }

  std::size_t schreiben(Datei_Handle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override {
    std::size_t geschrieben = 0;
    while (geschrieben < daten.size()) {
      const ssize_t n = ::pwrite(zu_fd(h), daten.data() + geschrieben, daten.size() - geschrieben,
                                 static_cast<off_t>(pos + geschrieben));
      if (n < 0) {
        if (errno == EINTR) continue;
        fehler();
      }
      if (n == 0) break;
      geschrieben += static_cast<std::size_t>(n);
    }
    return geschrieben;
  }

  std::uint64_t laenge(Datei_Handle h) override {
    struct stat st {};
    if (::fstat(zu_fd(h), &st) != 0) fehler();
    return static_cast<std::uint64_t>(st.st_size);
  }

  void sichern(Datei_Handle h) override {
    if (::fsync(zu_fd(h)) != 0) fehler();
  }

  void schliessen(Datei_Handle h) override {
    // On Linux the descriptor is released even when close reports EINTR.
    if (::close(zu_fd(h)) != 0 && errno != EINTR) fehler();
  }

  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    if (ersetzen) {
      if (::rename(von.c_str(), nach.c_str()) != 0) fehler();
      return;
    }
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) fehler();
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::linkat(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), 0) == 0) {
      if (::unlink(von.c_str()) != 0) fehler();
      return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) fehler();
    struct stat st {};
    if (::lstat(nach.c_str(), &st) == 0) fehler(EEXIST);
    if (::rename(von.c_str(), nach.c_str()) != 0) fehler();
  }

  void loeschen(const std::string& pfad) override {
    if (::unlink(pfad.c_str()) != 0) fehler();
  }

  void verzeichnis_sichern(const std::string& verzeichnis) override {
    const int fd =
        ::open(verzeichnis.empty() ? "." : verzeichnis.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fehler();
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; their entries are as durable as they get.
    if (rc != 0 && code != EINVAL) fehler(code);
  }

  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override {
    const std::string_view endung = muster.substr(1);  // after the "*"
    std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(verzeichnis.empty() ? "." : verzeichnis.c_str()), &::closedir);
    if (!dir) fehler();
    std::vector<std::string> namen;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir.get());
      if (e == nullptr) {
        if (errno != 0) fehler();
        break;
      }
      const std::string_view name = e->d_name;
      if (name != "." && name != ".." && endet_mit(name, endung)) namen.emplace_back(name);
    }
    return namen;
  }
};

}  // namespace

Dateisystem& system_dateisystem() {
  static Posix_Dateisystem fs;
  return fs;
}

}  // namespace konv
