// POSIX side of the file layer. A file is read-only when it has no write permission bit, hidden
// when its name begins with "."; there is no system attribute.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/handle_tabelle.hpp"
#include "conversion/pfadteile.hpp"
#include "conversion/sektorlesen.hpp"

namespace konv {

const char* betriebssystem_fehlertext(int code) {
  switch (code) {
    case ENOENT:
      return ursache_nicht_gefunden;
    case EACCES:
    case EPERM:
    case EROFS:
      return ursache_verweigert;
    case ENOSPC:
    case EDQUOT:
      return ursache_voll;
    case EEXIST:
    case ENOTEMPTY:
      return ursache_existiert;
    case EISDIR:
      return ursache_verzeichnis;
    case ENAMETOOLONG:
      return ursache_pfad_zu_lang;
    case ENOTDIR:
      return ursache_pfad_nicht_gefunden;
    case ELOOP:
      return ursache_link;
    case EIO:
      return ursache_datentraeger;
    case EMFILE:
    case ENFILE:
      return ursache_zu_viele_offen;
    case EBUSY:
    case ETXTBSY:
      return ursache_in_gebrauch;
    case EINVAL:
      return ursache_nicht_gewoehnlich;
    case EFBIG:
      return ursache_datei_zu_gross;
    default:
      return nullptr;
  }
}

namespace {

[[noreturn]] void fehler(int code, const std::string& pfad) { throw EA_Fehler::system(code, pfad); }
[[noreturn]] void fehler(const std::string& pfad) { fehler(errno, pfad); }
[[noreturn]] void schreibgeschuetzt(const std::string& pfad) {
  throw EA_Fehler::system(EACCES, pfad, ursache_schreibgeschuetzt);
}

bool schreibbar(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// The directory as the system calls take it: "." for the empty path.
const char* oder_hier(const std::string& verzeichnis) {
  return verzeichnis.empty() ? "." : verzeichnis.c_str();
}

int zu_fd(Datei_Handle h) { return static_cast<int>(h); }

// Checks an opened descriptor: a regular file, and writable when asked for writing.
Datei_Handle pruefen(int fd, bool zum_schreiben, const std::string& pfad) {
  struct stat st {};
  int code = 0;
  if (::fstat(fd, &st) != 0)
    code = errno;
  else if (S_ISDIR(st.st_mode))
    code = EISDIR;
  else if (!S_ISREG(st.st_mode))
    code = EINVAL;
  else if (zum_schreiben && !schreibbar(st))
    code = -1;
  if (code != 0) {
    ::close(fd);
    if (code == -1) schreibgeschuetzt(pfad);
    fehler(code, pfad);
  }
  return fd;
}

// The directory with links, "." and ".." resolved and each name as its parent lists it: on a
// file system that ignores case the spelling stored there, found without regard to case.
std::string gespeicherter_pfad(const std::string& verzeichnis) {
  std::unique_ptr<char, void (*)(void*)> echt(::realpath(verzeichnis.c_str(), nullptr), &::free);
  if (!echt) fehler(verzeichnis);
  const std::string voll = echt.get();
  std::string ergebnis;
  std::size_t pos = 1;
  while (pos < voll.size()) {
    const std::size_t ende = std::min(voll.find('/', pos), voll.size());
    std::string teil = voll.substr(pos, ende - pos);
    const std::string eltern = ergebnis.empty() ? "/" : ergebnis;
    if (DIR* d = ::opendir(eltern.c_str())) {
      bool genau = false;
      std::string gefunden;
      int treffer = 0;
      while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == teil) {
          genau = true;
          break;
        }
        if (n.size() == teil.size() && klein(n) == klein(teil)) {
          gefunden = n;
          ++treffer;
        }
      }
      ::closedir(d);
      if (!genau && treffer == 1) teil = gefunden;
    }
    ergebnis += "/" + teil;
    pos = ende + 1;
  }
  return ergebnis.empty() ? "/" : ergebnis;
}

// Octal escapes of a mountinfo field ("\040" for a blank) undone.
std::string mount_feld(const std::string& f) {
  std::string r;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 3 < f.size()) {
      r += static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
      i += 3;
    } else {
      r += f[i];
    }
  }
  return r;
}

// The first 512 bytes of a file or device; empty when they cannot be read.
std::vector<unsigned char> startsektor_lesen(const std::string& quelle) {
  struct stat st {};
  if (::stat(quelle.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) return {};
  const int fd = ::open(quelle.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<unsigned char> sektor(512);
  const bool ganz = ::pread(fd, sektor.data(), sektor.size(), 0) == 512;
  ::close(fd);
  return ganz ? sektor : std::vector<unsigned char>{};
}

// The image or device a FUSE driver that names no source (fusefat: "fusefat") serves at the
// mount point: the argument before the mount point on the driver's command line, read from
// /proc; empty when no such process is seen.
std::string fuse_quelle(const std::string& treiber, const std::string& mountpunkt) {
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return {};
  std::string gefunden;
  while (const dirent* e = ::readdir(d)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    for (std::string a; std::getline(f, a, '\0');) argv.push_back(a);
    if (argv.size() < 3 || argv[0].find(treiber) == std::string::npos) continue;
    std::string vorher;
    for (std::size_t i = 1; i < argv.size(); ++i) {
      if (argv[i] == "-o") {
        ++i;
        continue;
      }
      if (argv[i].starts_with("-")) continue;
      const std::string ort =
          argv[i].starts_with("/") ? argv[i] : "/proc/" + pid + "/cwd/" + argv[i];
      char echt[PATH_MAX];
      if (!vorher.empty() && ::realpath(ort.c_str(), echt) != nullptr && mountpunkt == echt) {
        gefunden = vorher.starts_with("/") ? vorher : "/proc/" + pid + "/cwd/" + vorher;
        break;
      }
      vorher = argv[i];
    }
    if (!gefunden.empty()) break;
  }
  ::closedir(d);
  return gefunden;
}

// What the medium under the file system of geraet declares: its kind and the unit it
// allocates, from the boot sector of the mount's source (for fusefat, the image its process
// serves) where it can be read; for a FAT driver through FUSE whose medium cannot be read, its
// reported block size if larger than its fragment, else fat_fuse_einheit, assumed.
struct Medium {
  std::uint64_t einheit = 0;  // 0 when nothing tells
  Dateisystemart art = Dateisystemart::unbekannt;
  bool angenommen = false;
};

Medium medium_von(dev_t geraet, std::uint64_t blockgroesse, std::uint64_t fragment) {
  std::ifstream info("/proc/self/mountinfo");
  const std::string nummer = std::to_string(major(geraet)) + ":" + std::to_string(minor(geraet));
  std::string zeile;
  Medium m;
  while (std::getline(info, zeile)) {
    std::istringstream z(zeile);
    std::string id, eltern, dev, wurzel, punkt, feld;
    if (!(z >> id >> eltern >> dev >> wurzel >> punkt) || dev != nummer) continue;
    while (z >> feld && feld != "-") {
    }
    std::string typ, quelle;
    if (!(z >> typ >> quelle)) return m;
    quelle = mount_feld(quelle);
    const std::string t = klein(typ);
    const bool fuse_fat = t.starts_with("fuse") && t.find("fat") != std::string::npos &&
                          t.find("exfat") == std::string::npos;
    std::vector<unsigned char> sektor = startsektor_lesen(quelle);
    if (sektor.empty() && fuse_fat)
      sektor = startsektor_lesen(fuse_quelle(t.substr(t.find('.') + 1), mount_feld(punkt)));
    if (!sektor.empty()) {
      m.einheit = einheit_des_formats(sektor);
      m.art = art_des_formats(sektor);
    }
    if (m.art == Dateisystemart::unbekannt)
      m.art = t == "vfat" || t == "msdos" || fuse_fat ? Dateisystemart::fat
              : t.find("exfat") != std::string::npos  ? Dateisystemart::exfat
              : t.find("ntfs") != std::string::npos   ? Dateisystemart::ntfs
                                                      : Dateisystemart::unbekannt;
    if (m.einheit == 0 && fuse_fat) {
      m.einheit = blockgroesse > fragment ? blockgroesse : fat_fuse_einheit;
      m.angenommen = true;
    }
    return m;
  }
  return m;
}

class Posix_Dateisystem final : public Dateisystem {
  std::pair<struct statvfs, struct stat> status(const std::string& verzeichnis) {
    const char* v = oder_hier(verzeichnis);
    std::pair<struct statvfs, struct stat> s{};
    if (::statvfs(v, &s.first) != 0 || ::stat(v, &s.second) != 0) fehler(verzeichnis);
    return s;
  }
  static Medium medium(const struct statvfs& sv, const struct stat& st) {
    return medium_von(st.st_dev, static_cast<std::uint64_t>(st.st_blksize), sv.f_frsize);
  }

 public:
  Eintrag eintrag(const std::string& pfad) override {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      fehler(pfad);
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
    e.versteckt = pfad_teilen(pfad, "/").name.starts_with('.');
    e.modus = static_cast<std::uint32_t>(st.st_mode & 07777);
    e.besitzer = static_cast<std::uint32_t>(st.st_uid);
    e.gruppe = static_cast<std::uint32_t>(st.st_gid);
    e.geaendert = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    e.status_geaendert = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return e;
  }

  bool existiert(const std::string& pfad) override {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Datei_Handle oeffnen(const std::string& pfad, Zugriff zugriff) override {
    const bool rw = zugriff != Zugriff::lesen;
    // O_NONBLOCK: a FIFO put in place of a file must not hang the open.
    const int fd = ::open(pfad.c_str(), (rw ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES && rw) {
        struct stat st {};
        if (::stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !schreibbar(st))
          schreibgeschuetzt(pfad);
      }
      fehler(pfad);
    }
    pruefen(fd, rw, pfad);
    if (::fcntl(fd, F_SETFL, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    return fd;
  }

  Datei_Handle vom_datentraeger_oeffnen(const std::string& pfad) override {
    // O_DIRECT reads go to the device straight into aligned memory; a file system without it
    // reads through the cache, whose pages of the durable file are clean and dropped below.
    bool direkt = true;
    int fd = ::open(pfad.c_str(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EINVAL) {
      direkt = false;
      fd = ::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) fehler(pfad);
    pruefen(fd, false, pfad);
    int code = ::fcntl(fd, F_SETFL, direkt ? O_DIRECT : 0) == 0 ? 0 : errno;
    if (code == 0) code = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (code == 0) code = ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (code != 0) {
      ::close(fd);
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    if (direkt) direkt_.merken(fd, std::make_shared<Sektorspeicher>(sektorpuffer_groesse));
    return fd;
  }

  Datei_Handle anlegen(const std::string& pfad, Anlegen art) override {
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (art == Anlegen::exklusiv ? O_EXCL : 0);
    const int fd = ::open(pfad.c_str(), flags, 0666);
    if (fd < 0) fehler(pfad);
    pruefen(fd, true, pfad);
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    return fd;
  }

  std::size_t lesen(Datei_Handle h, std::uint64_t pos, std::span<unsigned char> daten) override {
    if (const auto p = direkt_.von(h))
      return sektorweise_lesen(*p, pos, daten,
                               [this, h](std::span<unsigned char> ziel, std::uint64_t at) {
                                 return roh_lesen(h, at, ziel, true);
                               });
    return roh_lesen(h, pos, daten);
  }

  std::size_t schreiben(Datei_Handle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override {
    std::size_t geschrieben = 0;
    while (geschrieben < daten.size()) {
      const ssize_t n = ::pwrite(zu_fd(h), daten.data() + geschrieben, daten.size() - geschrieben,
                                 static_cast<off_t>(pos + geschrieben));
      if (n < 0) {
        if (errno == EINTR) continue;
        fehler(pfade_.von(h));
      }
      if (n == 0) break;
      geschrieben += static_cast<std::size_t>(n);
    }
    // Starts writing these bytes to the medium now, so that the device works while the next
    // ones are made and sichern waits only for the last. A failure shows in sichern.
    if (geschrieben > 0)
      (void)::sync_file_range(zu_fd(h), static_cast<off_t>(pos), static_cast<off_t>(geschrieben),
                              SYNC_FILE_RANGE_WRITE);
    return geschrieben;
  }

  std::uint64_t laenge(Datei_Handle h) override {
    struct stat st {};
    if (::fstat(zu_fd(h), &st) != 0) fehler(pfade_.von(h));
    return static_cast<std::uint64_t>(st.st_size);
  }

  void sichern(Datei_Handle h) override {
    if (::fsync(zu_fd(h)) != 0) fehler(pfade_.von(h));
  }

  void rechte_uebernehmen(Datei_Handle h, const Eintrag& von) override {
    // Owner and group first: changing them may clear set-id bits that the mode then restores.
    // A process that may not give the file away keeps it as its own.
    // A file system that stores no owner or no permission bits (some FUSE drivers of FAT)
    // keeps what it has.
    auto fehlt = [] { return errno == ENOSYS || errno == EOPNOTSUPP; };
    if (::fchown(zu_fd(h), von.besitzer, von.gruppe) != 0 && errno != EPERM && !fehlt())
      fehler(pfade_.von(h));
    if (::fchmod(zu_fd(h), static_cast<mode_t>(von.modus & 07777)) != 0 && !fehlt())
      fehler(pfade_.von(h));
  }

  void schliessen(Datei_Handle h) override {
    const std::string pfad = pfade_.von(h);
    pfade_.vergessen(h);
    direkt_.vergessen(h);
    {
      const std::lock_guard l(m_);
      const auto it = sperr_verzeichnisse_.find(zu_fd(h));
      if (it != sperr_verzeichnisse_.end()) {
        ::close(it->second);
        sperr_verzeichnisse_.erase(it);
      }
    }
    // On Linux the descriptor is released even when close reports EINTR.
    if (::close(zu_fd(h)) != 0 && errno != EINTR) fehler(pfad);
  }

  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    if (ersetzen) {
      if (::rename(von.c_str(), nach.c_str()) != 0) umbenennen_fehler(von, nach);
      return;
    }
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) umbenennen_fehler(von, nach);
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::linkat(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), 0) == 0) {
      if (::unlink(von.c_str()) != 0) fehler(von);
      return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) umbenennen_fehler(von, nach);
    struct stat st {};
    if (::lstat(nach.c_str(), &st) == 0) fehler(EEXIST, nach);
    if (::rename(von.c_str(), nach.c_str()) != 0) umbenennen_fehler(von, nach);
  }

  std::string aufgeloest(const std::string& verzeichnis) override {
    try {
      std::string r = gespeicherter_pfad(oder_hier(verzeichnis));
      if (verzeichnis.ends_with('/')) r = mit_trenner(std::move(r), "/");
      return r;
    } catch (const EA_Fehler&) {
      return verzeichnis;  // the first call on it tells why
    }
  }

  void loeschen(const std::string& pfad) override {
    if (::unlink(pfad.c_str()) != 0) fehler(pfad);
  }

  void verzeichnis_anlegen(const std::string& pfad) override {
    if (::mkdir(pfad.c_str(), 0777) != 0) fehler(pfad);
  }

  void verzeichnis_entfernen(const std::string& pfad) override {
    if (::rmdir(pfad.c_str()) != 0) fehler(pfad);
  }

  void verzeichnis_sichern(const std::string& verzeichnis) override {
    const int fd = ::open(oder_hier(verzeichnis), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fehler(verzeichnis);
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; their entries are as durable as they get.
    if (rc != 0 && code != EINVAL) fehler(code, verzeichnis);
  }

  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override {
    const std::string_view endung = muster.substr(1);  // after the "*"
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(oder_hier(verzeichnis)), &::closedir);
    if (!dir) fehler(verzeichnis);
    std::vector<std::string> namen;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir.get());
      if (e == nullptr) {
        if (errno != 0) fehler(verzeichnis);
        break;
      }
      const std::string_view name = e->d_name;
      if (name != "." && name != ".." && endet_mit(name, endung)) namen.emplace_back(name);
    }
    return namen;
  }

  std::uint64_t freier_platz(const std::string& verzeichnis) override {
    struct statvfs st {};
    if (::statvfs(oder_hier(verzeichnis), &st) != 0) fehler(verzeichnis);
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  }

  std::uint64_t zuordnungseinheit(const std::string& verzeichnis) override {
    // The fragment size is the unit of the free count; a file's preferred block may be larger
    // (a cluster on some drivers), and then files take that; the medium's format may declare
    // larger clusters still than a FUSE driver reports (fusefat's 1 KiB).
    const auto [sv, st] = status(verzeichnis);
    return std::max<std::uint64_t>(
        {sv.f_frsize, static_cast<std::uint64_t>(st.st_blksize), 512, medium(sv, st).einheit});
  }

  Dateisystemart dateisystemart(const std::string& verzeichnis) override {
    const auto [sv, st] = status(verzeichnis);
    return medium(sv, st).art;
  }

  bool einheit_angenommen(const std::string& verzeichnis) override {
    const auto [sv, st] = status(verzeichnis);
    return medium(sv, st).angenommen;
  }

  bool gleicher_datentraeger(const std::string& a, const std::string& b) override {
    return status(a).second.st_dev == status(b).second.st_dev;
  }

  bool verzeichnis_schreibbar(const std::string& verzeichnis) override {
    return ::access(oder_hier(verzeichnis), W_OK | X_OK) == 0;
  }

  Datei_Handle sperren(const std::string& pfad) override {
    // The lock's file is opened in the directory as the file system names it, so that every
    // spelling of one directory reaches the same file.
    const auto [verzeichnis, name] = pfad_teilen(pfad, "/");
    const std::string aufgeloest = gespeicherter_pfad(verzeichnis);
    const int dfd = ::open(aufgeloest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) fehler(verzeichnis);
    const int fd =
        ::openat(dfd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
      const int code = errno;
      ::close(dfd);
      fehler(code, pfad);
    }
    try {
      pruefen(fd, false, pfad);
    } catch (...) {
      ::close(dfd);
      throw;
    }
    const int code = sperre_nehmen(fd, dfd);
    if (code != 0) {
      ::close(fd);
      ::close(dfd);
      if (code == EWOULDBLOCK) throw Sperre_Belegt();
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    const std::lock_guard l(m_);
    sperr_verzeichnisse_[fd] = dfd;
    return fd;
  }

 private:
  // Three guards, each ending with its descriptor: flock on the lock's file, whose lock belongs
  // to the open file so that two holders in one process exclude each other too; a byte-range
  // lock of the open file description, which Wine and Samba map Windows' byte-range locks onto;
  // and flock on the directory itself, which some drivers give one inode whatever file the
  // spelling opens. A guard the file system does not offer is left out.
  static int sperre_nehmen(int fd, int dfd) {
    auto wiederholt = [](auto&& aufruf) {
      int rc;
      do rc = aufruf();
      while (rc != 0 && errno == EINTR);
      return rc == 0 ? 0 : errno;
    };
    auto belegt = [](int c) { return c == EWOULDBLOCK || c == EAGAIN || c == EACCES; };
    auto fehlt = [](int c) { return c == EINVAL || c == ENOLCK || c == EOPNOTSUPP || c == ENOSYS; };
    int code = wiederholt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
    if (code != 0) return belegt(code) ? EWOULDBLOCK : code;
    struct flock bereich {};
    bereich.l_type = F_WRLCK;
    bereich.l_whence = SEEK_SET;
    bereich.l_start = static_cast<off_t>(sperr_bereich);
    bereich.l_len = 1;
    code = wiederholt([&] { return ::fcntl(fd, F_OFD_SETLK, &bereich); });
    if (code != 0 && !fehlt(code)) return belegt(code) ? EWOULDBLOCK : code;
    code = wiederholt([&] { return ::flock(dfd, LOCK_EX | LOCK_NB); });
    if (code != 0 && !fehlt(code)) return belegt(code) ? EWOULDBLOCK : code;
    return 0;
  }

 private:
  // direkt: past the cache a short read is the end of the file; reading on from its unaligned
  // end is refused by some drivers (fusefat: EPERM).
  std::size_t roh_lesen(Datei_Handle h, std::uint64_t pos, std::span<unsigned char> daten,
                        bool direkt = false) {
    std::size_t gelesen = 0;
    while (gelesen < daten.size()) {
      const ssize_t n = ::pread(zu_fd(h), daten.data() + gelesen, daten.size() - gelesen,
                                static_cast<off_t>(pos + gelesen));
      if (n < 0) {
        if (errno == EINTR) continue;
        fehler(pfade_.von(h));
      }
      if (n == 0) break;
      gelesen += static_cast<std::size_t>(n);
      if (direkt && gelesen < daten.size() && (pos + gelesen) % sektor != 0) break;
    }
    return gelesen;
  }

  // Names the source when it is gone, else the target.
  [[noreturn]] static void umbenennen_fehler(const std::string& von, const std::string& nach) {
    const int code = errno;
    struct stat st {};
    fehler(code, ::lstat(von.c_str(), &st) == 0 ? nach : von);
  }

  Handle_Tabelle<std::string> pfade_;  // the path each descriptor was opened with
  Handle_Tabelle<std::shared_ptr<Sektorspeicher>> direkt_;  // those opened past the cache
  std::mutex m_;
  std::map<int, int> sperr_verzeichnisse_;  // the directory locked beside each lock's file
};

}  // namespace

Dateisystem& system_dateisystem() {
  static Posix_Dateisystem fs;
  return fs;
}

}  // namespace konv
