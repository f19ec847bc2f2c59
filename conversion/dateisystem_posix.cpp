// POSIX side of the file layer. A file is read-only when it has no write permission bit, hidden
// when its name begins with "."; there is no system attribute.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
#include <optional>
#include <sstream>

#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/handletabelle.hpp"
#include "conversion/pfadteile.hpp"
#include "conversion/sektorlesen.hpp"

namespace konv {

const char* betriebssystem_fehlertext(int code) {
  switch (code) {
    case ENOENT:
      return ursache_nicht_gefunden;
    case EACCES:
    case EPERM:
      return ursache_verweigert;
    case EROFS:
      return ursache_nur_lesbar;
    case ENOTCONN:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
      return ursache_getrennt;
    case ESTALE:
      return ursache_veraltet;
    case ETIMEDOUT:
    case EHOSTDOWN:
      return ursache_zeitueberschreitung;
    case ENOMEM:
      return ursache_kein_speicher;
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

int zu_fd(Dateihandle h) { return static_cast<int>(h); }

// Checks an opened descriptor: a regular file, and writable when asked for writing.
Dateihandle pruefen(int fd, bool zum_schreiben, const std::string& pfad) {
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

// The source a FUSE driver process serves at the mount point, by its command line: the argument
// before the mount point; empty when pid is not such a driver for that point.
std::string fuse_quelle_von(const std::string& pid, const std::string& treiber,
                            const std::string& mountpunkt) {
  std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
  std::vector<std::string> argv;
  for (std::string a; std::getline(f, a, '\0');) argv.push_back(a);
  if (argv.size() < 3 || argv[0].find(treiber) == std::string::npos) return {};
  std::string vorher;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "-o") {
      ++i;
      continue;
    }
    if (argv[i].starts_with("-")) continue;
    const std::string ort = argv[i].starts_with("/") ? argv[i] : "/proc/" + pid + "/cwd/" + argv[i];
    char echt[PATH_MAX];
    if (!vorher.empty() && ::realpath(ort.c_str(), echt) != nullptr && mountpunkt == echt)
      return vorher.starts_with("/") ? vorher : "/proc/" + pid + "/cwd/" + vorher;
    vorher = argv[i];
  }
  return {};
}

// The image or device a FUSE driver that names no source (fusefat: "fusefat") serves at the
// mount point, from the driver's command line in /proc; empty when no such process is seen. The
// process last found is asked first, so a command that measures often scans /proc once.
std::string fuse_quelle(const std::string& treiber, const std::string& mountpunkt) {
  static std::mutex sperre;
  static std::map<std::string, std::string> zuletzt;  // mount point -> driver's pid
  const std::lock_guard<std::mutex> halten(sperre);
  const std::string schluessel = treiber + '\0' + mountpunkt;
  if (const auto z = zuletzt.find(schluessel); z != zuletzt.end()) {
    if (std::string q = fuse_quelle_von(z->second, treiber, mountpunkt); !q.empty()) return q;
    zuletzt.erase(z);
  }
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return {};
  std::string gefunden;
  while (const dirent* e = ::readdir(d)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    gefunden = fuse_quelle_von(pid, treiber, mountpunkt);
    if (!gefunden.empty()) {
      zuletzt[schluessel] = pid;
      break;
    }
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
  bool fuse_fat = false;  // a FAT driver through FUSE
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
    m.fuse_fat = fuse_fat;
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

// The identity of a file: its device and inode.
struct Kennung {
  dev_t geraet = 0;
  ino_t inode = 0;
  friend bool operator==(const Kennung&, const Kennung&) = default;
};
Kennung kennung_von(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A directory held while a lock in it is held, with the directories below it that were reached
// or made through it, and the identity each entry had when first looked at or made.
struct Gehalten {
  Gehalten() = default;
  Gehalten(const Gehalten&) = delete;
  Gehalten& operator=(const Gehalten&) = delete;
  ~Gehalten() {
    for (const auto& u : unter) ::close(u.second);
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  int sperren = 0;
  std::map<std::string, int> unter;        // a directory below, relative, without "/" at the end
  std::map<std::string, Kennung> gesehen;  // an entry, relative
};

// Where a path is reached: a descriptor of its directory and the bare name, or (not under a held
// directory) AT_FDCWD and the path itself.
struct Ort {
  int fd = AT_FDCWD;
  std::string name;
  std::shared_ptr<Gehalten> halt;
  std::string relativ;  // the entry's path in the held directory
  const char* c() const { return name.c_str(); }
  // In a held directory a link is never followed.
  int nicht_folgen() const { return halt ? O_NOFOLLOW : 0; }
};

// The directory part of a path without a trailing "/"; "." when there is none.
std::string ohne_trenner(std::string v) {
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v.empty() ? "." : v;
}

class Posix_Dateisystem final : public Dateisystem {
  std::pair<struct statvfs, struct stat> status(const std::string& verzeichnis) {
    const auto g = finden(verzeichnis);
    const char* v = oder_hier(verzeichnis);
    std::pair<struct statvfs, struct stat> s{};
    if ((g ? ::fstatvfs(g->fd, &s.first) : ::statvfs(v, &s.first)) != 0 ||
        (g ? ::fstat(g->fd, &s.second) : ::stat(v, &s.second)) != 0)
      fehler(verzeichnis);
    return s;
  }
  static Medium medium(const struct statvfs& sv, const struct stat& st) {
    return medium_von(st.st_dev, static_cast<std::uint64_t>(st.st_blksize), sv.f_frsize);
  }

 public:
  Eintrag eintrag(const std::string& pfad) override {
    struct stat st {};
    std::optional<Ort> o;
    try {
      o = ort(pfad);
    } catch (const EA_Fehler& f) {
      if (f.systemcode() == ENOENT || f.systemcode() == ENOTDIR) return {};
      throw;
    }
    if (::fstatat(o->fd, o->c(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      fehler(pfad);
    }
    gesehen(*o, st);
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
    try {
      const Ort o = ort(pfad);
      return ::fstatat(o.fd, o.c(), &st, 0) == 0 && S_ISREG(st.st_mode);
    } catch (const EA_Fehler&) {
      return false;
    }
  }

  Dateihandle oeffnen(const std::string& pfad, Zugriff zugriff) override {
    const Ort o = ort(pfad);
    const bool rw = zugriff != Zugriff::lesen;
    // O_NONBLOCK: a FIFO put in place of a file must not hang the open.
    const int fd =
        ::openat(o.fd, o.c(), (rw ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | o.nicht_folgen());
    if (fd < 0) {
      if (errno == EACCES && rw) {
        struct stat st {};
        if (::fstatat(o.fd, o.c(), &st, o.halt ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            S_ISREG(st.st_mode) && !schreibbar(st))
          schreibgeschuetzt(pfad);
      }
      fehler(pfad);
    }
    pruefen(fd, rw, pfad);
    wie_gesehen(o, fd, pfad);
    if (::fcntl(fd, F_SETFL, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    return fd;
  }

  Dateihandle vom_datentraeger_oeffnen(const std::string& pfad) override {
    // O_DIRECT reads go to the device straight into aligned memory; a file system without it
    // reads through the cache, whose pages of the durable file are clean and dropped below.
    const Ort o = ort(pfad);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | o.nicht_folgen();
    bool direkt = true;
    int fd = ::openat(o.fd, o.c(), flags | O_DIRECT);
    if (fd < 0 && errno == EINVAL) {
      direkt = false;
      fd = ::openat(o.fd, o.c(), flags);
    }
    if (fd < 0) fehler(pfad);
    pruefen(fd, false, pfad);
    wie_gesehen(o, fd, pfad);
    int code = ::fcntl(fd, F_SETFL, direkt ? O_DIRECT : 0) == 0 ? 0 : errno;
    if (code == 0) code = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (code == 0) code = ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (code != 0) {
      ::close(fd);
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    if (direkt) {
      // Sized to the file as it is now; one that grows is read in more steps.
      struct stat st {};
      const std::uint64_t laenge =
          ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : sektorpuffer_groesse;
      direkt_.merken(fd, std::make_shared<Sektorspeicher>(sektorpuffer_fuer(laenge)));
    }
    return fd;
  }

  Dateihandle anlegen(const std::string& pfad, Anlegen art) override {
    const Ort o = ort(pfad);
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (art == Anlegen::exklusiv ? O_EXCL : 0);
    const int fd = ::openat(o.fd, o.c(), flags, 0666);
    if (fd < 0) fehler(pfad);
    pruefen(fd, true, pfad);
    // A file that was there is truncated only when it is the one seen before and has no other
    // name whose content that would take.
    if (art == Anlegen::ueberschreiben) {
      wie_gesehen(o, fd, pfad);
      struct stat st {};
      if (o.halt && (::fstat(fd, &st) != 0 || st.st_nlink > 1)) {
        ::close(fd);
        throw EA_Fehler::system(ESTALE, pfad, ursache_ausgetauscht);
      }
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
      const int code = errno;
      ::close(fd);
      fehler(code, pfad);
    }
    gemacht(o, fd);
    pfade_.merken(fd, pfad);
    return fd;
  }

  // What the layer keeps per handle is guarded (Handletabelle), and each read names its
  // position.
  [[nodiscard]] bool nebenlaeufig_lesbar() const override { return true; }

  std::size_t lesen(Dateihandle h, std::uint64_t pos, std::span<unsigned char> daten) override {
    if (const auto p = direkt_.von(h))
      return sektorweise_lesen(*p, pos, daten,
                               [this, h](std::span<unsigned char> ziel, std::uint64_t at) {
                                 return roh_lesen(h, at, ziel, true);
                               });
    return roh_lesen(h, pos, daten);
  }

  std::size_t schreiben(Dateihandle h, std::uint64_t pos,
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

  std::uint64_t laenge(Dateihandle h) override {
    struct stat st {};
    if (::fstat(zu_fd(h), &st) != 0) fehler(pfade_.von(h));
    return static_cast<std::uint64_t>(st.st_size);
  }

  void schreiben_anstossen(Dateihandle h) override {
    // A hint: where the system lacks it, the later fsync writes all.
    (void)::sync_file_range(zu_fd(h), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  void sichern(Dateihandle h) override {
    if (::fsync(zu_fd(h)) != 0) fehler(pfade_.von(h));
  }

  void inhalt_sichern(Dateihandle h) override {
    if (::fdatasync(zu_fd(h)) != 0) fehler(pfade_.von(h));
  }

  void rechte_uebernehmen(Dateihandle h, const Eintrag& von) override {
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

  void schliessen(Dateihandle h) override {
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
      loslassen(zu_fd(h));
    }
    // On Linux the descriptor is released even when close reports EINTR.
    if (::close(zu_fd(h)) != 0 && errno != EINTR) fehler(pfad);
  }

  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    const Ort a = ort(von);
    const Ort b = ort(nach);
    if (ersetzen) {
      if (::renameat(a.fd, a.c(), b.fd, b.c()) != 0) umbenennen_fehler(a, von, nach);
      umgezogen(a, b);
      return;
    }
    if (::renameat2(a.fd, a.c(), b.fd, b.c(), RENAME_NOREPLACE) == 0) return umgezogen(a, b);
    if (errno != EINVAL && errno != ENOSYS) umbenennen_fehler(a, von, nach);
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::linkat(a.fd, a.c(), b.fd, b.c(), 0) == 0) {
      umgezogen(a, b);
      if (::unlinkat(a.fd, a.c(), 0) != 0) fehler(von);
      return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) umbenennen_fehler(a, von, nach);
    struct stat st {};
    if (::fstatat(b.fd, b.c(), &st, AT_SYMLINK_NOFOLLOW) == 0) fehler(EEXIST, nach);
    if (::renameat(a.fd, a.c(), b.fd, b.c()) != 0) umbenennen_fehler(a, von, nach);
    umgezogen(a, b);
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
    const Ort o = ort(pfad);
    if (::unlinkat(o.fd, o.c(), 0) != 0) fehler(pfad);
    vergessen(o);
  }

  void verzeichnis_anlegen(const std::string& pfad) override {
    const Ort o = ort(pfad);
    if (::mkdirat(o.fd, o.c(), 0777) != 0) fehler(pfad);
    if (o.halt) halten_als_gemacht(o, pfad);
  }

  void verzeichnis_anlegen_wie(const std::string& pfad, const Eintrag& von) override {
    // Made closed, then opened no wider than von through a handle of its own; held and checked
    // to be the directory made as every other.
    const Ort o = ort(pfad);
    if (::mkdirat(o.fd, o.c(), 0700) != 0) fehler(pfad);
    const int fd = ::openat(o.fd, o.c(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fehler(pfad);
    const bool fehlt = ::fchmod(fd, static_cast<mode_t>(von.modus & 0777)) != 0 &&
                       errno != ENOSYS && errno != EOPNOTSUPP;
    const int code = errno;
    ::close(fd);
    if (fehlt) fehler(code, pfad);
    if (o.halt) halten_als_gemacht(o, pfad);
  }

  void verzeichnis_entfernen(const std::string& pfad) override {
    const Ort o = ort(pfad);
    if (::unlinkat(o.fd, o.c(), AT_REMOVEDIR) != 0) fehler(pfad);
    if (!o.halt) return;
    const std::lock_guard l(m_);
    auto& unter = o.halt->unter;
    for (auto it = unter.begin(); it != unter.end();) {
      if (it->first == o.relativ || it->first.starts_with(o.relativ + "/")) {
        ::close(it->second);
        it = unter.erase(it);
      } else {
        ++it;
      }
    }
  }

  void verzeichnis_sichern(const std::string& verzeichnis) override {
    const auto g = finden(verzeichnis);
    const int fd = g ? g->fd : ::open(oder_hier(verzeichnis), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fehler(verzeichnis);
    const int rc = ::fsync(fd);
    const int code = errno;
    if (!g) ::close(fd);
    // Some file systems cannot flush a directory; their entries are as durable as they get.
    if (rc != 0 && code != EINVAL) fehler(code, verzeichnis);
  }

  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override {
    const std::string_view endung = muster.substr(1);  // after the "*"
    const auto g = finden(verzeichnis);
    const int fd = ::openat(g ? g->fd : AT_FDCWD, g ? "." : oder_hier(verzeichnis),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fehler(verzeichnis);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      const int code = errno;
      ::close(fd);
      fehler(code, verzeichnis);
    }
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
    const auto g = finden(verzeichnis);
    if ((g ? ::fstatvfs(g->fd, &st) : ::statvfs(oder_hier(verzeichnis), &st)) != 0)
      fehler(verzeichnis);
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

  bool schreibweise_umbenennbar(const std::string& verzeichnis) override {
    const auto [sv, st] = status(verzeichnis);
    return !medium(sv, st).fuse_fat;
  }

  bool gleicher_datentraeger(const std::string& a, const std::string& b) override {
    return status(a).second.st_dev == status(b).second.st_dev;
  }

  bool verzeichnis_schreibbar(const std::string& verzeichnis) override {
    const auto g = finden(verzeichnis);
    return ::faccessat(g ? g->fd : AT_FDCWD, g ? "." : oder_hier(verzeichnis), W_OK | X_OK, 0) == 0;
  }

  Dateihandle sperren(const std::string& pfad) override {
    // The lock's file is opened in the directory as the file system names it, so that every
    // spelling of one directory reaches the same file; a directory held already is reached
    // through its handle.
    const auto [verzeichnis, name] = pfad_teilen(pfad, "/");
    const auto g = finden(verzeichnis);
    const std::string aufgeloest = g ? std::string() : gespeicherter_pfad(verzeichnis);
    const int dfd = ::openat(g ? g->fd : AT_FDCWD, g ? "." : aufgeloest.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
      if (code == EWOULDBLOCK) throw Sperrkonflikt();
      fehler(code, pfad);
    }
    pfade_.merken(fd, pfad);
    const std::lock_guard l(m_);
    sperr_verzeichnisse_[fd] = dfd;
    halten(fd, dfd, g ? g->halt : nullptr, {ohne_trenner(verzeichnis), aufgeloest});
    Ort o{dfd, name, g ? g->halt : halt_von_sperre_[fd], name};
    if (g) o.relativ = g->relativ.empty() ? name : g->relativ + "/" + name;
    struct stat st {};
    if (::fstat(fd, &st) == 0) o.halt->gesehen[o.relativ] = kennung_von(st);
    return fd;
  }

 private:
  // A directory reached through a held one: its descriptor and its path there.
  struct Gefunden {
    std::shared_ptr<Gehalten> halt;
    int fd;
    std::string relativ;
  };

  // The held directory the path of a directory is in or below, reached from it one component
  // at a time without following a link; nothing when no held directory has it.
  std::optional<Gefunden> finden(const std::string& verzeichnis) {
    const std::string v = ohne_trenner(verzeichnis);
    const std::lock_guard l(m_);
    for (const auto& [schluessel, halt] : halten_) {
      std::string rest;
      if (v != schluessel) {
        const std::string vorn = schluessel == "/" ? schluessel : schluessel + "/";
        if (!v.starts_with(vorn)) continue;
        rest = v.substr(vorn.size());
      }
      int fd = halt->fd;
      std::string relativ;
      std::size_t pos = 0;
      while (pos < rest.size()) {
        const std::size_t ende = std::min(rest.find('/', pos), rest.size());
        const std::string teil = rest.substr(pos, ende - pos);
        pos = ende + 1;
        if (teil.empty() || teil == ".") continue;
        if (teil == "..") return std::nullopt;
        relativ = relativ.empty() ? teil : relativ + "/" + teil;
        auto it = halt->unter.find(relativ);
        if (it == halt->unter.end()) {
          const int d = ::openat(fd, teil.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (d < 0) {
            const int code = errno;
            struct stat st {};
            const bool link = code == ENOTDIR &&
                              ::fstatat(fd, teil.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(st.st_mode);
            fehler(link ? ELOOP : code, verzeichnis);
          }
          it = halt->unter.emplace(relativ, d).first;
        }
        fd = it->second;
      }
      return Gefunden{halt, fd, relativ};
    }
    return std::nullopt;
  }

  // Where the entry of a path is reached.
  Ort ort(const std::string& pfad) {
    std::string p = pfad;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto [verzeichnis, name] = pfad_teilen(p, "/");
    Ort o;
    o.name = pfad;
    if (name == ".." || name.empty()) return o;
    if (auto g = finden(verzeichnis)) {
      o.fd = g->fd;
      o.name = name;
      o.halt = g->halt;
      o.relativ = g->relativ.empty() ? name : g->relativ + "/" + name;
    }
    return o;
  }

  // The first identity an entry in a held directory shows is kept.
  void gesehen(const Ort& o, const struct stat& st) {
    if (!o.halt) return;
    const std::lock_guard l(m_);
    o.halt->gesehen.emplace(o.relativ, kennung_von(st));
  }
  // An opened file is the one seen at its name before, else it is closed and refused.
  void wie_gesehen(const Ort& o, int fd, const std::string& pfad) {
    if (!o.halt) return;
    struct stat st {};
    int code = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (code == 0) {
      const std::lock_guard l(m_);
      const auto [it, neu] = o.halt->gesehen.emplace(o.relativ, kennung_von(st));
      if (!neu && !(it->second == kennung_von(st))) code = -1;
    }
    if (code == 0) return;
    ::close(fd);
    if (code == -1) throw EA_Fehler::system(ESTALE, pfad, ursache_ausgetauscht);
    fehler(code, pfad);
  }
  // A file made at the name is the one from now on.
  void gemacht(const Ort& o, int fd) {
    struct stat st {};
    if (!o.halt || ::fstat(fd, &st) != 0) return;
    const std::lock_guard l(m_);
    o.halt->gesehen[o.relativ] = kennung_von(st);
  }
  void vergessen(const Ort& o) {
    if (!o.halt) return;
    const std::lock_guard l(m_);
    o.halt->gesehen.erase(o.relativ);
  }
  // The entry moved from a to b takes its identity along.
  void umgezogen(const Ort& a, const Ort& b) {
    const std::lock_guard l(m_);
    std::optional<Kennung> k;
    if (a.halt) {
      const auto it = a.halt->gesehen.find(a.relativ);
      if (it != a.halt->gesehen.end()) k = it->second;
      a.halt->gesehen.erase(a.relativ);
    }
    if (!b.halt) return;
    if (k && a.halt == b.halt)
      b.halt->gesehen[b.relativ] = *k;
    else
      b.halt->gesehen.erase(b.relativ);
  }

  // A directory made in a held one is held as well, once it shows to be the one made: a
  // directory, empty, of this process's user (or, where the file system gives every entry one
  // owner, of the held directory's).
  void halten_als_gemacht(const Ort& o, const std::string& pfad) {
    const int d = ::openat(o.fd, o.c(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d < 0) fehler(pfad);
    struct stat st {
    }, oben{};
    bool richtig = ::fstat(d, &st) == 0 && ::fstat(o.fd, &oben) == 0 && S_ISDIR(st.st_mode) &&
                   (st.st_uid == ::geteuid() || (ein_besitzer(d) && st.st_uid == oben.st_uid));
    if (richtig) {
      const int lese = ::openat(d, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      std::unique_ptr<DIR, int (*)(DIR*)> dir(lese < 0 ? nullptr : ::fdopendir(lese), &::closedir);
      if (!dir && lese >= 0) ::close(lese);
      richtig = dir != nullptr;
      while (richtig) {
        const dirent* e = ::readdir(dir.get());
        if (e == nullptr) break;
        const std::string_view n = e->d_name;
        richtig = n == "." || n == "..";
      }
    }
    if (!richtig) {
      ::close(d);
      throw EA_Fehler::system(ESTALE, pfad, ursache_ausgetauscht);
    }
    const std::lock_guard l(m_);
    auto [it, neu] = o.halt->unter.emplace(o.relativ, d);
    if (!neu) {
      ::close(it->second);
      it->second = d;
    }
  }

  // The file system of the directory gives every entry the owner of its mount (FAT, exFAT,
  // NTFS, FUSE drivers).
  static bool ein_besitzer(int fd) {
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0) return false;
    switch (static_cast<unsigned long>(sf.f_type)) {
      case 0x4d44:      // FAT
      case 0x2011bab0:  // exFAT
      case 0x5346544e:  // NTFS
      case 0x7366746e:  // ntfs3
      case 0x65735546:  // FUSE
        return true;
      default:
        return false;
    }
  }

  // The directory of a lock is held from now on, under its spellings (m_ held).
  void halten(int sperre, int dfd, std::shared_ptr<Gehalten> schon,
              std::initializer_list<std::string> schluessel) {
    if (schon) {
      ++schon->sperren;
      halt_von_sperre_[sperre] = std::move(schon);
      return;
    }
    auto h = std::make_shared<Gehalten>();
    h->fd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h->fd < 0) h->fd = ::dup(dfd);
    h->sperren = 1;
    for (const auto& s : schluessel)
      if (!s.empty()) halten_[s] = h;
    halt_von_sperre_[sperre] = std::move(h);
  }
  // The lock's end ends the hold of its directory once no other lock has it (m_ held).
  void loslassen(int sperre) {
    const auto it = halt_von_sperre_.find(sperre);
    if (it == halt_von_sperre_.end()) return;
    const std::shared_ptr<Gehalten> h = it->second;
    halt_von_sperre_.erase(it);
    if (--h->sperren > 0) return;
    for (auto k = halten_.begin(); k != halten_.end();)
      k = k->second == h ? halten_.erase(k) : std::next(k);
  }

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
  std::size_t roh_lesen(Dateihandle h, std::uint64_t pos, std::span<unsigned char> daten,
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
  [[noreturn]] static void umbenennen_fehler(const Ort& a, const std::string& von,
                                             const std::string& nach) {
    const int code = errno;
    struct stat st {};
    fehler(code, ::fstatat(a.fd, a.c(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? nach : von);
  }

  Handletabelle<std::string> pfade_;  // the path each descriptor was opened with
  Handletabelle<std::shared_ptr<Sektorspeicher>> direkt_;  // those opened past the cache
  std::mutex m_;
  std::map<int, int> sperr_verzeichnisse_;  // the directory locked beside each lock's file
  std::map<std::string, std::shared_ptr<Gehalten>> halten_;  // by each spelling of its path
  std::map<int, std::shared_ptr<Gehalten>> halt_von_sperre_;
};

}  // namespace

Dateisystem& system_dateisystem() {
  static Posix_Dateisystem fs;
  return fs;
}

}  // namespace konv
