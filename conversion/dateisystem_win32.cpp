// Win32 side of the file layer. Paths are UTF-8 in the core and UTF-16 here; the attributes
// read-only, hidden and system are the file system's own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <memory>

#include "conversion/dateisystem.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/handletabelle.hpp"
#include "conversion/pfadteile.hpp"
#include "conversion/sektorlesen.hpp"
#include "conversion/utf16.hpp"

namespace konv {

const char* betriebssystem_fehlertext(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ursache_nicht_gefunden;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ursache_pfad_nicht_gefunden;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return ursache_anderes_programm;
    case ERROR_BUSY:
    case ERROR_DELETE_PENDING:
      return ursache_in_gebrauch;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
      return ursache_verweigert;
    case ERROR_WRITE_PROTECT:
      return ursache_datentraeger_schreibgeschuetzt;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ursache_voll;
    case ERROR_FILE_TOO_LARGE:
      return ursache_datei_zu_gross;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return ursache_existiert;
    case ERROR_DIRECTORY:
      return ursache_verzeichnis;
    case ERROR_FILENAME_EXCED_RANGE:
      return ursache_pfad_zu_lang;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ursache_ungueltiger_name;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ursache_link;
    case ERROR_NOT_READY:
      return ursache_nicht_bereit;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_INVALID:
      return ursache_getrennt;
    case ERROR_SEM_TIMEOUT:
      return ursache_zeitueberschreitung;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return ursache_datentraeger;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ursache_zu_viele_offen;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return ursache_kein_speicher;
    default:
      return nullptr;
  }
}

namespace {

[[noreturn]] void fehler(DWORD code, const std::string& pfad) {
  throw EA_Fehler::system(static_cast<int>(code), pfad);
}
[[noreturn]] void fehler(const std::string& pfad) { fehler(GetLastError(), pfad); }
[[noreturn]] void schreibgeschuetzt(const std::string& pfad) {
  throw EA_Fehler::system(ERROR_ACCESS_DENIED, pfad, ursache_schreibgeschuetzt);
}

Handletabelle<std::string> pfade;  // the path each handle was opened with, for the messages

// A path as Windows means it (GetFullPathNameW: the current directory of a drive, "..", "/"),
// with "\\?\" before it when it is too long for the plain form. A path that already has the
// prefix is taken as it is.
std::wstring voller_pfad(const std::wstring& w) {
  if (w.empty() || w.starts_with(L"\\\\?\\")) return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring voll(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, voll.data(), nullptr);
  if (n == 0 || n >= voll.size()) return w;
  voll.resize(n);
  return voll;
}

std::wstring breit(const std::string& pfad) {
  const std::wstring w = utf16(pfad);
  if (w.size() < MAX_PATH - 12 || w.starts_with(L"\\\\?\\")) return w;
  std::wstring voll = voller_pfad(w);
  if (voll.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + voll.substr(2);
  return L"\\\\?\\" + voll;
}

// The directory as the system calls take it: ".\\" for the empty path.
std::string oder_hier(const std::string& verzeichnis) {
  return verzeichnis.empty() ? std::string(".\\") : verzeichnis;
}

HANDLE zu_handle(Dateihandle h) { return reinterpret_cast<HANDLE>(h); }

struct Handleschliesser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Eigenhandle = std::unique_ptr<void, Handleschliesser>;

bool fehlt(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

void positionieren(HANDLE h, std::uint64_t pos) {
  LARGE_INTEGER p;
  p.QuadPart = static_cast<LONGLONG>(pos);
  if (!SetFilePointerEx(h, p, nullptr, FILE_BEGIN))
    fehler(pfade.von(reinterpret_cast<Dateihandle>(h)));
}

// A regular file on disk; anything else is refused like a directory, a reparse point (a link, a
// junction; opened itself with FILE_FLAG_OPEN_REPARSE_POINT) as a link.
Dateihandle pruefen(HANDLE h, const std::string& pfad) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD code = 0;
  if (GetFileType(h) != FILE_TYPE_DISK)
    code = ERROR_ACCESS_DENIED;
  else if (!GetFileInformationByHandle(h, &info))
    code = GetLastError();
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    code = ERROR_DIRECTORY;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    code = ERROR_CANT_ACCESS_FILE;
  if (code != 0) {
    CloseHandle(h);
    if (code == ERROR_CANT_ACCESS_FILE) throw EA_Fehler::system(code, pfad, ursache_link);
    fehler(code, pfad);
  }
  pfade.merken(reinterpret_cast<Dateihandle>(h), pfad);
  return reinterpret_cast<Dateihandle>(h);
}

constexpr DWORD teilen = FILE_SHARE_READ | FILE_SHARE_WRITE;

Handletabelle<std::shared_ptr<Sektorspeicher>> ungepuffert;  // opened past the cache

// Reads aligned bytes at an aligned position; fewer only at the end of the file.
std::size_t sektoren_lesen(Dateihandle h, std::span<unsigned char> ziel, std::uint64_t pos) {
  std::size_t gelesen = 0;
  while (gelesen < ziel.size()) {
    const std::uint64_t p = pos + gelesen;
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(p);
    o.OffsetHigh = static_cast<DWORD>(p >> 32);
    DWORD n = 0;
    const auto wunsch =
        static_cast<DWORD>(std::min<std::size_t>(ziel.size() - gelesen, std::size_t{1} << 30));
    if (!ReadFile(zu_handle(h), ziel.data() + gelesen, wunsch, &n, &o)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fehler(pfade.von(h));
    }
    if (n == 0) break;
    gelesen += n;
  }
  return gelesen;
}

class Win32_Dateisystem final : public Dateisystem {
 public:
  Eintrag eintrag(const std::string& pfad) override {
    std::wstring w = breit(pfad);
    // "DIR\." is the directory itself; a "\\?\" path takes no "." as a name.
    if (w.starts_with(L"\\\\?\\") && w.size() > 8 && w.ends_with(L".") &&
        (w[w.size() - 2] == L'\\' || w[w.size() - 2] == L'/'))
      w.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA daten;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &daten)) {
      const DWORD code = GetLastError();
      if (fehlt(code)) return {};
      fehler(code, pfad);
    }
    const DWORD a = daten.dwFileAttributes;
    Eintrag e;
    e.art = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? Eintragsart::link
            : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Eintragsart::verzeichnis
                                               : Eintragsart::datei;
    e.groesse = (std::uint64_t{daten.nFileSizeHigh} << 32) | daten.nFileSizeLow;
    e.schreibgeschuetzt = (a & FILE_ATTRIBUTE_READONLY) != 0;
    e.versteckt = (a & FILE_ATTRIBUTE_HIDDEN) != 0;
    e.system = (a & FILE_ATTRIBUTE_SYSTEM) != 0;
    e.modus = a;
    e.geaendert =
        static_cast<std::int64_t>((std::uint64_t{daten.ftLastWriteTime.dwHighDateTime} << 32) |
                                  daten.ftLastWriteTime.dwLowDateTime);
    e.links = 0;  // unknown unless the file says
    if (e.art == Eintragsart::datei) {
      const Eigenhandle h(CreateFileW(w.c_str(), 0, teilen | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      BY_HANDLE_FILE_INFORMATION info;
      if (h.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h.get(), &info))
        e.links = info.nNumberOfLinks;
    }
    return e;
  }

  bool existiert(const std::string& pfad) override {
    const std::wstring w = breit(pfad);
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A link counts when its target is a file.
    const Eigenhandle h(CreateFileW(w.c_str(), 0, teilen | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return h.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h.get(), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  Dateihandle oeffnen(const std::string& pfad, Zugriff zugriff) override {
    const std::wstring w = breit(pfad);
    const bool rw = zugriff != Zugriff::lesen;
    // Windows refuses a read-only file for writing; said here too, for every account.
    const DWORD a = GetFileAttributesW(w.c_str());
    if (rw && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
      schreibgeschuetzt(pfad);
    const DWORD recht = GENERIC_READ | (rw ? GENERIC_WRITE : 0);
    // allein: others may read, rename or delete it, never write it while it is open.
    const DWORD geteilt = zugriff == Zugriff::lesen_schreiben_allein
                              ? DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}
                              : teilen;
    const HANDLE h = CreateFileW(w.c_str(), recht, geteilt, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    return pruefen(h, pfad);
  }

  Dateihandle vom_datentraeger_oeffnen(const std::string& pfad) override {
    const HANDLE h = CreateFileW(
        breit(pfad).c_str(), GENERIC_READ, teilen, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    const Dateihandle d = pruefen(h, pfad);
    ungepuffert.merken(d, std::make_shared<Sektorspeicher>(sektorpuffer_groesse));
    return d;
  }

  Dateihandle anlegen(const std::string& pfad, Anlegen art) override {
    const std::wstring w = breit(pfad);
    if (art == Anlegen::ueberschreiben) {
      // Never through a link, which CREATE_ALWAYS would follow; and, as Windows has it, not
      // over a read-only, hidden or system file.
      constexpr DWORD gesperrt = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY |
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      const DWORD a = GetFileAttributesW(w.c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) schreibgeschuetzt(pfad);
      if (a != INVALID_FILE_ATTRIBUTES && (a & gesperrt)) fehler(ERROR_ACCESS_DENIED, pfad);
    }
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, teilen, nullptr,
                                 art == Anlegen::exklusiv ? CREATE_NEW : CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    return pruefen(h, pfad);
  }

  // What the layer keeps per handle is guarded (Handletabelle), and each read names its
  // position.
  [[nodiscard]] bool nebenlaeufig_lesbar() const override { return true; }

  std::size_t lesen(Dateihandle h, std::uint64_t pos, std::span<unsigned char> daten) override {
    if (const auto p = ungepuffert.von(h))
      return sektorweise_lesen(*p, pos, daten,
                               [h](std::span<unsigned char> ziel, std::uint64_t at) {
                                 return sektoren_lesen(h, ziel, at);
                               });
    positionieren(zu_handle(h), pos);
    std::size_t gelesen = 0;
    while (gelesen < daten.size()) {
      DWORD n = 0;
      const auto wunsch =
          static_cast<DWORD>(std::min<std::size_t>(daten.size() - gelesen, 1u << 30));
      if (!ReadFile(zu_handle(h), daten.data() + gelesen, wunsch, &n, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        fehler(pfade.von(h));
      }
      if (n == 0) break;
      gelesen += n;
    }
    return gelesen;
  }

  std::size_t schreiben(Dateihandle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override {
    positionieren(zu_handle(h), pos);
    std::size_t geschrieben = 0;
    while (geschrieben < daten.size()) {
      DWORD n = 0;
      const auto wunsch =
          static_cast<DWORD>(std::min<std::size_t>(daten.size() - geschrieben, 1u << 30));
      if (!WriteFile(zu_handle(h), daten.data() + geschrieben, wunsch, &n, nullptr))
        fehler(pfade.von(h));
      if (n == 0) break;
      geschrieben += n;
    }
    return geschrieben;
  }

  std::uint64_t laenge(Dateihandle h) override {
    LARGE_INTEGER l;
    if (!GetFileSizeEx(zu_handle(h), &l)) fehler(pfade.von(h));
    return static_cast<std::uint64_t>(l.QuadPart);
  }

  void sichern(Dateihandle h) override {
    if (!FlushFileBuffers(zu_handle(h))) fehler(pfade.von(h));
  }

  void rechte_uebernehmen(Dateihandle h, const Eintrag& von) override {
    constexpr DWORD uebernommen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(zu_handle(h), FileBasicInfo, &info, sizeof info))
      fehler(pfade.von(h));
    const DWORD neu =
        (von.modus & uebernommen) != 0 ? (von.modus & uebernommen) : DWORD{FILE_ATTRIBUTE_NORMAL};
    info.FileAttributes = neu;
    if (!SetFileInformationByHandle(zu_handle(h), FileBasicInfo, &info, sizeof info))
      fehler(pfade.von(h));
  }

  void schliessen(Dateihandle h) override {
    const std::string pfad = pfade.von(h);
    pfade.vergessen(h);
    ungepuffert.vergessen(h);
    if (!CloseHandle(zu_handle(h))) fehler(pfad);
  }

  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    // MOVEFILE_WRITE_THROUGH: the rename is on disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (ersetzen ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(breit(von).c_str(), breit(nach).c_str(), flags)) {
      const DWORD code = GetLastError();
      // A file another program holds cannot move: it is named, not where it was to go.
      if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) fehler(code, von);
      fehler(code, GetFileAttributesW(breit(von).c_str()) == INVALID_FILE_ATTRIBUTES ? von : nach);
    }
  }

  void loeschen(const std::string& pfad) override {
    const std::wstring w = breit(pfad);
    if (DeleteFileW(w.c_str())) return;
    const DWORD code = GetLastError();
    // A junction or a link to a directory goes as a directory: the link itself, not its target.
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (a & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(w.c_str()))
      return;
    fehler(code, pfad);
  }

  void eigene_attribute_loeschen(const std::string& pfad) override {
    // Only these three; archive and the others stay as they are.
    constexpr DWORD eigene =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::wstring w = breit(pfad);
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) fehler(pfad);
    if (!(a & eigene) || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return;
    if (!SetFileAttributesW(w.c_str(), (a & ~eigene) ? (a & ~eigene) : FILE_ATTRIBUTE_NORMAL))
      fehler(pfad);
  }

  std::string vollpfad(const std::string& pfad) override { return utf8(voller_pfad(utf16(pfad))); }

  void verzeichnis_anlegen(const std::string& pfad) override {
    if (!CreateDirectoryW(breit(pfad).c_str(), nullptr)) fehler(pfad);
  }

  void verzeichnis_entfernen(const std::string& pfad) override {
    if (!RemoveDirectoryW(breit(pfad).c_str())) fehler(pfad);
  }

  void verzeichnis_sichern(const std::string&) override {
    // The renames are written through; the new file is flushed by its handle.
  }

  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override {
    const std::wstring suche = breit(oder_hier(verzeichnis) + std::string(muster));
    WIN32_FIND_DATAW fund;
    const HANDLE h =
        FindFirstFileExW(suche.c_str(), FindExInfoBasic, &fund, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
      fehler(verzeichnis);
    }
    std::vector<std::string> namen;
    do {
      const std::wstring_view name = fund.cFileName;
      if (name != L"." && name != L"..") namen.push_back(utf8(fund.cFileName));
    } while (FindNextFileW(h, &fund));
    FindClose(h);
    return namen;
  }

  std::uint64_t freier_platz(const std::string& verzeichnis) override {
    ULARGE_INTEGER frei;
    if (!GetDiskFreeSpaceExW(breit(oder_hier(verzeichnis)).c_str(), &frei, nullptr, nullptr))
      fehler(verzeichnis);
    return frei.QuadPart;
  }

  std::uint64_t zuordnungseinheit(const std::string& verzeichnis) override {
    // GetDiskFreeSpaceW takes the root of the volume; the volume's path comes from the
    // directory's.
    std::wstring wurzel(MAX_PATH + 1, L'\0');
    const std::wstring v = breit(oder_hier(verzeichnis));
    if (!GetVolumePathNameW(v.c_str(), wurzel.data(), static_cast<DWORD>(wurzel.size())))
      fehler(verzeichnis);
    DWORD sektoren = 0, bytes = 0, frei = 0, alle = 0;
    if (!GetDiskFreeSpaceW(wurzel.c_str(), &sektoren, &bytes, &frei, &alle)) fehler(verzeichnis);
    return std::max<std::uint64_t>(std::uint64_t{sektoren} * bytes, 512);
  }

  Dateisystemart dateisystemart(const std::string& verzeichnis) override {
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(volume(verzeichnis).c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                               name, MAX_PATH + 1))
      return Dateisystemart::unbekannt;
    const std::wstring n = name;
    return n == L"NTFS"                   ? Dateisystemart::ntfs
           : n == L"exFAT"                ? Dateisystemart::exfat
           : n == L"FAT32" || n == L"FAT" ? Dateisystemart::fat
                                          : Dateisystemart::unbekannt;
  }

  bool gleicher_datentraeger(const std::string& a, const std::string& b) override {
    return volume(a) == volume(b);
  }

 private:
  // The root of the directory's volume, as GetVolumePathNameW names it.
  std::wstring volume(const std::string& verzeichnis) {
    std::wstring wurzel(MAX_PATH + 1, L'\0');
    if (!GetVolumePathNameW(breit(oder_hier(verzeichnis)).c_str(), wurzel.data(),
                            static_cast<DWORD>(wurzel.size())))
      fehler(verzeichnis);
    wurzel.resize(wcslen(wurzel.c_str()));
    return wurzel;
  }

 public:
  Dateihandle sperren(const std::string& pfad) override {
    // Shared with nobody: a second holder fails to open it; the system closes it with the
    // process. Opened in the directory as the file system names it, so that every spelling
    // reaches one file, and byte-range locked, which a POSIX holder of the file sees too.
    const std::wstring w = gespeicherte_sperre(pfad);
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) throw Sperrkonflikt();
      fehler(code, pfad);
    }
    const Dateihandle d = pruefen(h, pfad);
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(sperr_bereich);
    o.OffsetHigh = static_cast<DWORD>(sperr_bereich >> 32);
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
      const DWORD code = GetLastError();
      pfade.vergessen(d);
      CloseHandle(h);
      if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) throw Sperrkonflikt();
      // A file system without byte-range locks keeps the handle shared with nobody.
      if (code != ERROR_INVALID_FUNCTION && code != ERROR_NOT_SUPPORTED) fehler(code, pfad);
      const HANDLE h2 =
          CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h2 == INVALID_HANDLE_VALUE) {
        const DWORD c2 = GetLastError();
        if (c2 == ERROR_SHARING_VIOLATION) throw Sperrkonflikt();
        fehler(c2, pfad);
      }
      return pruefen(h2, pfad);
    }
    return d;
  }

 private:
  // The lock's path in its directory's final name (links resolved, the stored spelling); the
  // path as given when the directory cannot be opened, whose error then shows at the file.
  static std::wstring gespeicherte_sperre(const std::string& pfad) {
    const std::wstring w = breit(pfad);
    const auto [verzeichnis, name] = pfad_teilen(w, L"\\/");
    const Eigenhandle d(CreateFileW(verzeichnis.c_str(), 0, teilen | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (d.get() == INVALID_HANDLE_VALUE) return w;
    std::wstring endgueltig(1024, L'\0');
    DWORD n = GetFinalPathNameByHandleW(d.get(), endgueltig.data(),
                                        static_cast<DWORD>(endgueltig.size()), 0);
    if (n >= endgueltig.size()) {
      endgueltig.resize(n + 1);
      n = GetFinalPathNameByHandleW(d.get(), endgueltig.data(),
                                    static_cast<DWORD>(endgueltig.size()), 0);
    }
    if (n == 0 || n >= endgueltig.size()) return w;
    endgueltig.resize(n);
    return mit_trenner(std::move(endgueltig), L"\\") + name;
  }
};

}  // namespace

Dateisystem& system_dateisystem() {
  static Win32_Dateisystem fs;
  return fs;
}

}  // namespace konv
