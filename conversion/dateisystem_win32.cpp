// Win32 side of the file layer. Paths are UTF-8 in the core and UTF-16 here; the attributes
// read-only, hidden and system are the file system's own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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
  FILE_BASIC_INFO info;  // not GetFileInformationByHandle, whose volume serial is slow on Wine
  DWORD code = 0;
  if (GetFileType(h) != FILE_TYPE_DISK)
    code = ERROR_ACCESS_DENIED;
  else if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info))
    code = GetLastError();
  else if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    code = ERROR_DIRECTORY;
  else if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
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

// The identity of an open file: its index on its volume (NTFS keeps it over a rename); nothing
// when the system tells none (an index of 0). Asked of the file alone: the volume's serial costs
// Wine a call to its mount manager each time, and an entry of a held directory is on its volume
// by its final path.
struct Kennung {
  std::uint64_t index = 0;
  friend bool operator==(const Kennung&, const Kennung&) = default;
};
std::optional<Kennung> kennung_von(HANDLE h) {
  using Abfrage = decltype(&NtQueryInformationFile);
  static const auto abfrage = reinterpret_cast<Abfrage>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr auto file_internal_information = static_cast<FILE_INFORMATION_CLASS>(6);
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER index{};
  if (abfrage == nullptr || abfrage(h, &io, &index, sizeof index, file_internal_information) < 0 ||
      index.QuadPart == 0)
    return std::nullopt;
  return Kennung{static_cast<std::uint64_t>(index.QuadPart)};
}

// The path the system reaches the open file or directory by (links resolved); empty when it
// cannot tell (some network drives).
std::wstring endpfad(HANDLE h) {
  std::wstring p(512, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, p.data(), static_cast<DWORD>(p.size()), 0);
  if (n >= p.size()) {
    p.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, p.data(), static_cast<DWORD>(p.size()), 0);
  }
  if (n == 0 || n >= p.size()) return {};
  p.resize(n);
  while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  return p;
}

std::wstring klein(std::wstring_view w) {
  std::wstring k(w);
  if (!k.empty())
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()),
                  k.data(), static_cast<int>(k.size()), nullptr, nullptr, 0);
  return k;
}

// The final path of an entry lies directly in the directory whose final path is verzeichnis;
// true when either is not told.
bool liegt_in(const std::wstring& pfad, const std::wstring& verzeichnis) {
  if (pfad.empty() || verzeichnis.empty()) return true;
  const auto schnitt = pfad.find_last_of(L"\\/");
  return schnitt != pfad.npos && klein(pfad.substr(0, schnitt)) == klein(verzeichnis);
}

// A directory held while a lock in it is held, shared for reading and writing but not for
// deletion, so that it cannot be renamed or replaced; with the directories below it reached or
// made through it and the identity each entry had when first looked at or made.
struct Gehalten {
  struct Unter {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring endpfad;
    std::optional<Kennung> kennung;
  };
  Gehalten() = default;
  Gehalten(const Gehalten&) = delete;
  Gehalten& operator=(const Gehalten&) = delete;
  ~Gehalten() {
    for (const auto& u : unter) CloseHandle(u.second.h);
    CloseHandle(h);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring endpfad;
  int sperren = 0;
  bool kennungen_dauerhaft = true;          // FAT and exFAT give a renamed file another index
  std::map<std::wstring, Unter> unter;      // relative, lower case, without "\\" at the end
  std::map<std::wstring, Kennung> gesehen;  // an entry, relative, lower case
};

// Where an entry of a held directory is reached: the final path of its directory and its path
// relative to the held one.
struct Ort {
  std::shared_ptr<Gehalten> halt;
  std::wstring verzeichnis;  // final path
  std::wstring relativ;      // lower case
};

// A directory held without sharing its deletion: a directory and no reparse point, found where
// it was looked for (liegt_in eltern); else closed and refused.
HANDLE verzeichnis_halten(const std::wstring& w, const std::wstring& eltern,
                          const std::string& pfad) {
  const HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, teilen,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) fehler(pfad);
  FILE_BASIC_INFO info;
  DWORD code = 0;
  const char* ursache = nullptr;
  const DWORD a = GetFileAttributesW(w.c_str());  // Wine marks a link to a directory only here
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info))
    code = GetLastError();
  else if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    code = ERROR_CANT_ACCESS_FILE, ursache = ursache_ausgetauscht;
  else if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
           (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) ||
           !liegt_in(endpfad(h), eltern))
    code = ERROR_CANT_ACCESS_FILE, ursache = ursache_link;
  if (code == 0) return h;
  CloseHandle(h);
  if (ursache != nullptr) throw EA_Fehler::system(code, pfad, ursache);
  fehler(code, pfad);
}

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
      FILE_STANDARD_INFO info;
      if (h.get() != INVALID_HANDLE_VALUE &&
          GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info))
        e.links = info.NumberOfLinks;
      // In a held directory: a file reached elsewhere (Wine follows a POSIX link as a file) is
      // a link; else its identity is kept as the one at its name.
      if (const auto o = ort(pfad); o && h.get() != INVALID_HANDLE_VALUE) {
        if (!liegt_in(endpfad(h.get()), o->verzeichnis))
          e.art = Eintragsart::link;
        else if (const auto k = kennung_von(h.get())) {
          const std::lock_guard l(m_);
          o->halt->gesehen.emplace(o->relativ, *k);
        }
      }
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
    const auto o = ort(pfad);
    const HANDLE h = CreateFileW(w.c_str(), recht, geteilt, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    const Dateihandle d = pruefen(h, pfad);
    wie_gesehen(o, h, pfad, false);
    return d;
  }

  Dateihandle vom_datentraeger_oeffnen(const std::string& pfad) override {
    const auto o = ort(pfad);
    const HANDLE h = CreateFileW(
        breit(pfad).c_str(), GENERIC_READ, teilen, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    const Dateihandle d = pruefen(h, pfad);
    wie_gesehen(o, h, pfad, false);
    // Sized to the file as it is now; one that grows is read in more steps.
    LARGE_INTEGER n{};
    const std::uint64_t laenge =
        GetFileSizeEx(h, &n) ? static_cast<std::uint64_t>(n.QuadPart) : sektorpuffer_groesse;
    ungepuffert.merken(d, std::make_shared<Sektorspeicher>(sektorpuffer_fuer(laenge)));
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
    const auto o = ort(pfad);
    // An existing file is opened, checked and only then truncated.
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, teilen, nullptr,
                                 art == Anlegen::exklusiv ? CREATE_NEW : OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) fehler(pfad);
    const bool war_da = art == Anlegen::ueberschreiben && GetLastError() == ERROR_ALREADY_EXISTS;
    const Dateihandle d = pruefen(h, pfad);
    wie_gesehen(o, h, pfad, !war_da);
    if (war_da) {
      // A file with another name whose content truncating would take is refused.
      FILE_STANDARD_INFO info;
      const char* ursache = nullptr;
      if (o && (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) ||
                info.NumberOfLinks > 1))
        ursache = ursache_ausgetauscht;
      LARGE_INTEGER null{};
      DWORD code = 0;
      if (ursache == nullptr &&
          (!SetFilePointerEx(h, null, nullptr, FILE_BEGIN) || !SetEndOfFile(h)))
        code = GetLastError();
      if (ursache != nullptr || code != 0) {
        pfade.vergessen(d);
        CloseHandle(h);
        if (ursache != nullptr) throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache);
        fehler(code, pfad);
      }
    }
    return d;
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
    loslassen(h);
    if (!CloseHandle(zu_handle(h))) fehler(pfad);
  }

  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    // MOVEFILE_WRITE_THROUGH: the rename is on disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (ersetzen ? MOVEFILE_REPLACE_EXISTING : 0);
    const auto a = ort(von);
    const auto b = ort(nach);
    const std::optional<Kennung> k = a ? selbst_pruefen(*a, von) : std::nullopt;
    if (a) unter_loslassen(*a);  // a directory held below would keep it from moving
    if (!MoveFileExW(breit(von).c_str(), breit(nach).c_str(), flags)) {
      const DWORD code = GetLastError();
      // A file another program holds cannot move: it is named, not where it was to go.
      if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) fehler(code, von);
      fehler(code, GetFileAttributesW(breit(von).c_str()) == INVALID_FILE_ATTRIBUTES ? von : nach);
    }
    // The entry takes its identity along where the file system keeps it over a rename.
    const std::lock_guard l(m_);
    if (a) a->halt->gesehen.erase(a->relativ);
    if (!b) return;
    if (k && a && a->halt == b->halt && b->halt->kennungen_dauerhaft)
      b->halt->gesehen[b->relativ] = *k;
    else
      b->halt->gesehen.erase(b->relativ);
  }

  void loeschen(const std::string& pfad) override {
    const std::wstring w = breit(pfad);
    const auto o = ort(pfad);
    if (o) selbst_pruefen(*o, pfad);  // Wine deletes a POSIX link's target
    auto vergessen = [&] {
      if (!o) return;
      const std::lock_guard l(m_);
      o->halt->gesehen.erase(o->relativ);
    };
    if (DeleteFileW(w.c_str())) return vergessen();
    const DWORD code = GetLastError();
    // A junction or a link to a directory goes as a directory: the link itself, not its target.
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (a & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(w.c_str()))
      return vergessen();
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
    const auto o = ort(pfad);
    if (!CreateDirectoryW(breit(pfad).c_str(), nullptr)) fehler(pfad);
    if (o) halten_als_gemacht(*o, pfad);
  }

  void verzeichnis_entfernen(const std::string& pfad) override {
    if (const auto o = ort(pfad)) unter_loslassen(*o);  // its hold would keep it
    if (!RemoveDirectoryW(breit(pfad).c_str())) fehler(pfad);
  }

  void verzeichnis_sichern(const std::string& verzeichnis) override {
    // NTFS flushes a directory opened for writing; a held one is opened anew through its hold.
    constexpr DWORD recht = GENERIC_WRITE, geteilt = teilen | FILE_SHARE_DELETE;
    const auto o = finden(verzeichnis);  // held on, when it lies in a held directory
    Eigenhandle h(INVALID_HANDLE_VALUE);
    if (o) {
      const std::lock_guard l(m_);
      const auto it = o->halt->unter.find(o->relativ);
      const HANDLE halt = o->relativ.empty()           ? o->halt->h
                          : it != o->halt->unter.end() ? it->second.h
                                                       : INVALID_HANDLE_VALUE;
      h.reset(ReOpenFile(halt, recht, geteilt, FILE_FLAG_BACKUP_SEMANTICS));
    } else {
      h.reset(CreateFileW(breit(oder_hier(verzeichnis)).c_str(), recht, geteilt, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    }
    DWORD code = 0;
    if (h.get() == INVALID_HANDLE_VALUE || !FlushFileBuffers(h.get())) code = GetLastError();
    // FAT and others refuse; there the renames, written through, are as durable as they get.
    if (code == 0 || code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION ||
        code == ERROR_INVALID_PARAMETER)
      return;
    fehler(code, verzeichnis);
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
    // reaches one file, and byte-range locked, which a POSIX holder of the file sees too. The
    // directory is held from now on until the lock ends.
    const auto [verzeichnis, name] = pfad_teilen(pfad, "\\/");
    std::shared_ptr<Gehalten> halt;
    if (const auto g = finden(verzeichnis); g && g->relativ.empty()) halt = g->halt;
    Eigenhandle neu_gehalten(INVALID_HANDLE_VALUE);
    std::wstring verzeichnis_end = halt ? halt->endpfad : std::wstring();
    if (!halt) {
      // Links on the way are resolved here, once.
      neu_gehalten.reset(CreateFileW(breit(oder_hier(verzeichnis)).c_str(),
                                     FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, teilen, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (neu_gehalten.get() != INVALID_HANDLE_VALUE) verzeichnis_end = endpfad(neu_gehalten.get());
    }
    // The path as given when the directory cannot be opened, whose error then shows at the file.
    const std::wstring w =
        verzeichnis_end.empty() ? breit(pfad) : verzeichnis_end + L"\\" + utf16(name);
    const Dateihandle d = sperre_oeffnen(w, pfad);
    if (!liegt_in(endpfad(zu_handle(d)), verzeichnis_end)) {
      pfade.vergessen(d);
      CloseHandle(zu_handle(d));
      throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache_link);
    }
    if (!halt && neu_gehalten.get() == INVALID_HANDLE_VALUE) return d;
    const std::lock_guard l(m_);
    if (!halt) {
      halt = std::make_shared<Gehalten>();
      halt->h = neu_gehalten.release();
      halt->endpfad = verzeichnis_end;
      halt->kennungen_dauerhaft = kennungen_dauerhaft(halt->h);
      halten_[schluessel(verzeichnis)] = halt;
      halten_[klein(ohne_vorsatz(verzeichnis_end))] = halt;
    }
    ++halt->sperren;
    halt_von_sperre_[d] = halt;
    if (const auto k = kennung_von(zu_handle(d))) halt->gesehen[klein(utf16(name))] = *k;
    return d;
  }

 private:
  static Dateihandle sperre_oeffnen(const std::wstring& w, const std::string& pfad) {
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

  // FAT and exFAT number a file by its directory entry, which a rename moves; asked of the held
  // directory's handle.
  static bool kennungen_dauerhaft(HANDLE verzeichnis) {
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(verzeichnis, nullptr, 0, nullptr, nullptr, nullptr, name,
                                       MAX_PATH + 1))
      return false;
    const std::wstring n = name;
    return n != L"exFAT" && n != L"FAT32" && n != L"FAT";
  }

  // A full path without "\\?\" (UNC as "\\server\share") and without a trailing separator.
  static std::wstring ohne_vorsatz(std::wstring w) {
    std::replace(w.begin(), w.end(), L'/', L'\\');
    if (w.starts_with(L"\\\\?\\UNC\\"))
      w = L"\\\\" + w.substr(8);
    else if (w.starts_with(L"\\\\?\\"))
      w = w.substr(4);
    while (w.size() > 1 && w.back() == L'\\') w.pop_back();
    return w;
  }
  // A directory's full path as the key of its hold (see ohne_vorsatz), case kept.
  static std::wstring voll(const std::string& verzeichnis) {
    return ohne_vorsatz(voller_pfad(utf16(oder_hier(verzeichnis))));
  }
  static std::wstring schluessel(const std::string& verzeichnis) {
    return klein(voll(verzeichnis));
  }
  static std::wstring lang(const std::wstring& v) {
    return v.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + v.substr(2) : L"\\\\?\\" + v;
  }

  // The held directory a directory is or lies below, each folder below reached through its
  // parent's final path and held as it is found: a directory, no reparse point, where it was
  // looked for, and at its name still the one held there. Nothing when no held directory has it.
  std::optional<Ort> finden(const std::string& verzeichnis) {
    const std::wstring v = voll(verzeichnis);
    const std::wstring k = klein(v);
    const std::lock_guard l(m_);
    for (const auto& [schl, halt] : halten_) {
      const bool darunter =
          k.size() > schl.size() + 1 && k.starts_with(schl) && k[schl.size()] == L'\\';
      if (k != schl && !darunter) continue;
      Ort o{halt, halt->endpfad.empty() ? lang(schl) : halt->endpfad, {}};
      const std::wstring rest = darunter ? v.substr(schl.size() + 1) : std::wstring();
      std::size_t pos = 0;
      while (pos < rest.size()) {
        const std::size_t ende = std::min(rest.find(L'\\', pos), rest.size());
        const std::wstring teil = rest.substr(pos, ende - pos);
        pos = ende + 1;
        if (teil.empty() || teil == L".") continue;
        if (teil == L"..") return std::nullopt;
        o.relativ = o.relativ.empty() ? klein(teil) : o.relativ + L"\\" + klein(teil);
        const std::wstring w = o.verzeichnis + L"\\" + teil;
        auto it = halt->unter.find(o.relativ);
        if (it == halt->unter.end()) {
          Gehalten::Unter u;
          u.h = verzeichnis_halten(w, o.verzeichnis, verzeichnis);
          u.endpfad = endpfad(u.h);
          if (u.endpfad.empty()) u.endpfad = w;
          u.kennung = kennung_von(u.h);
          it = halt->unter.emplace(o.relativ, std::move(u)).first;
        } else if (it->second.kennung) {
          // Wine renames a directory held without sharing its deletion all the same: still in its
          // parent, and the one held there.
          const Eigenhandle jetzt(CreateFileW(
              w.c_str(), FILE_READ_ATTRIBUTES, teilen | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
          if (jetzt.get() == INVALID_HANDLE_VALUE ||
              kennung_von(jetzt.get()) != it->second.kennung ||
              !liegt_in(endpfad(jetzt.get()), o.verzeichnis))
            throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, verzeichnis, ursache_ausgetauscht);
        }
        o.verzeichnis = it->second.endpfad;
      }
      return o;
    }
    return std::nullopt;
  }

  // Where the entry of a path is reached, when its directory is held.
  std::optional<Ort> ort(const std::string& pfad) {
    std::string p = pfad;
    while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    const auto [verzeichnis, name] = pfad_teilen(p, "\\/");
    if (name.empty() || name == "." || name == ".." || halten_leer()) return std::nullopt;
    auto o = finden(verzeichnis);
    if (!o) return std::nullopt;
    const std::wstring n = klein(utf16(name));
    o->relativ = o->relativ.empty() ? n : o->relativ + L"\\" + n;
    return o;
  }
  bool halten_leer() {
    const std::lock_guard l(m_);
    return halten_.empty();
  }

  // An opened file lies in its held directory and is the one seen at its name before (neu: made
  // now, the one from now on); else it is closed and refused.
  void wie_gesehen(const std::optional<Ort>& o, HANDLE h, const std::string& pfad, bool neu) {
    if (!o) return;
    const char* ursache = nullptr;
    if (!liegt_in(endpfad(h), o->verzeichnis)) {
      ursache = ursache_link;
    } else if (const auto k = kennung_von(h)) {
      const std::lock_guard l(m_);
      auto [it, frisch] = o->halt->gesehen.emplace(o->relativ, *k);
      if (neu)
        it->second = *k;
      else if (!frisch && !(it->second == *k))
        ursache = ursache_ausgetauscht;
    }
    if (ursache == nullptr) return;
    pfade.vergessen(reinterpret_cast<Dateihandle>(h));
    CloseHandle(h);
    throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache);
  }

  // The entry itself (a link not followed where the system allows) lies in its held directory
  // and is the one seen at its name; its identity, when told.
  std::optional<Kennung> selbst_pruefen(const Ort& o, const std::string& pfad) {
    const Eigenhandle h(CreateFileW(
        breit(pfad).c_str(), FILE_READ_ATTRIBUTES, teilen | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return std::nullopt;  // the call itself tells why
    if (!liegt_in(endpfad(h.get()), o.verzeichnis))
      throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache_link);
    const auto k = kennung_von(h.get());
    const std::lock_guard l(m_);
    const auto it = o.halt->gesehen.find(o.relativ);
    if (k && it != o.halt->gesehen.end() && !(it->second == *k))
      throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache_ausgetauscht);
    return k;
  }

  // A directory made in a held one is held as well, once it shows to be the one made: a
  // directory, no reparse point, in its parent, empty.
  void halten_als_gemacht(const Ort& o, const std::string& pfad) {
    const std::wstring w = breit(pfad);
    Gehalten::Unter u;
    u.h = verzeichnis_halten(w, o.verzeichnis, pfad);
    u.endpfad = endpfad(u.h);
    if (u.endpfad.empty()) u.endpfad = o.verzeichnis + L"\\" + utf16(pfad_teilen(pfad, "\\/").name);
    u.kennung = kennung_von(u.h);
    bool leer = true;
    WIN32_FIND_DATAW fund;
    const HANDLE f = FindFirstFileExW((u.endpfad + L"\\*").c_str(), FindExInfoBasic, &fund,
                                      FindExSearchNameMatch, nullptr, 0);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring_view n = fund.cFileName;
        leer = leer && (n == L"." || n == L"..");
      } while (leer && FindNextFileW(f, &fund));
      FindClose(f);
    }
    if (!leer) {
      CloseHandle(u.h);
      throw EA_Fehler::system(ERROR_CANT_ACCESS_FILE, pfad, ursache_ausgetauscht);
    }
    const std::lock_guard l(m_);
    auto [it, neu] = o.halt->unter.emplace(o.relativ, std::move(u));
    if (!neu) {
      CloseHandle(it->second.h);
      it->second = std::move(u);
    }
  }

  // The holds of the directory at o and below it end.
  void unter_loslassen(const Ort& o) {
    const std::lock_guard l(m_);
    auto& unter = o.halt->unter;
    for (auto it = unter.begin(); it != unter.end();) {
      if (it->first == o.relativ || it->first.starts_with(o.relativ + L"\\")) {
        CloseHandle(it->second.h);
        it = unter.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The lock's end ends the hold of its directory once no other lock has it.
  void loslassen(Dateihandle sperre) {
    const std::lock_guard l(m_);
    const auto it = halt_von_sperre_.find(sperre);
    if (it == halt_von_sperre_.end()) return;
    const std::shared_ptr<Gehalten> h = it->second;
    halt_von_sperre_.erase(it);
    if (--h->sperren > 0) return;
    for (auto k = halten_.begin(); k != halten_.end();)
      k = k->second == h ? halten_.erase(k) : std::next(k);
  }

  std::recursive_mutex m_;
  std::map<std::wstring, std::shared_ptr<Gehalten>> halten_;  // by each spelling, lower case
  std::map<Dateihandle, std::shared_ptr<Gehalten>> halt_von_sperre_;
};

}  // namespace

Dateisystem& system_dateisystem() {
  static Win32_Dateisystem fs;
  return fs;
}

}  // namespace konv
