/*
 * Wraps the system calls the tests need: error codes, read-only flags, links, FIFOs and a Wine
 * check, each chosen per platform at compile time. The UTF-8 path conversions and directory
 * helpers at the end serve both platforms.
 */
#include "tests/support/plattform.hpp"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace testhilfe {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace code {
// Several failures share ERROR_ACCESS_DENIED here, so verweigert, ist_verzeichnis and ueber_link
// cannot be told apart by their code.
const int fehlt = ERROR_FILE_NOT_FOUND, verweigert = ERROR_ACCESS_DENIED,
          existiert = ERROR_FILE_EXISTS, ist_verzeichnis = ERROR_ACCESS_DENIED,
          voll = ERROR_DISK_FULL, eio = ERROR_GEN_FAILURE, ueber_link = ERROR_ACCESS_DENIED,
          ziel_existiert = ERROR_ALREADY_EXISTS, verzeichnis_text = ERROR_DIRECTORY;
}

// Goes through als_pfad so that UTF-8 names reach the wide API intact.
static std::wstring breit(const std::string& s) { return als_pfad(s).wstring(); }

void schreibschutz(const std::string& pfad, bool an) {
  const std::wstring w = breit(pfad);
  const DWORD a = GetFileAttributesW(w.c_str());
  // Only the read-only bit changes; the other attributes are written back as they were read.
  SetFileAttributesW(w.c_str(),
                     an ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~DWORD{FILE_ATTRIBUTE_READONLY}));
}
bool schreibgeschuetzt(const std::string& pfad) {
  const DWORD a = GetFileAttributesW(breit(pfad).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}
// No symbolic link or FIFO is made on Windows; the result is always false.
bool symlink_anlegen(const std::string&, const std::string&) { return false; }
bool fifo_anlegen(const std::string&) { return false; }
bool hardlink_anlegen(const std::string& ziel, const std::string& pfad) {
  // CreateHardLinkW takes the new name first, then the existing file.
  return CreateHardLinkW(breit(pfad).c_str(), breit(ziel).c_str(), nullptr) != 0;
}
bool unter_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Detected through Wine's own export from ntdll.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
namespace code {
const int fehlt = ENOENT, verweigert = EACCES, existiert = EEXIST, ist_verzeichnis = EISDIR,
          voll = ENOSPC, eio = EIO, ueber_link = ELOOP, ziel_existiert = EEXIST,
          verzeichnis_text = EISDIR;
}

// Clearing sets 0644 rather than restoring the earlier mode.
void schreibschutz(const std::string& pfad, bool an) { ::chmod(pfad.c_str(), an ? 0444 : 0644); }
bool schreibgeschuetzt(const std::string& pfad) {
  struct stat st {};
  // lstat, so a symbolic link is judged by its own mode; read-only here means no write bit for
  // anyone.
  return ::lstat(pfad.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}
bool symlink_anlegen(const std::string& ziel, const std::string& pfad) {
  return ::symlink(ziel.c_str(), pfad.c_str()) == 0;
}
bool fifo_anlegen(const std::string& pfad) { return ::mkfifo(pfad.c_str(), 0644) == 0; }
bool hardlink_anlegen(const std::string& ziel, const std::string& pfad) {
  return ::link(ziel.c_str(), pfad.c_str()) == 0;
}
bool unter_wine() { return false; }
#endif

fs::path als_pfad(const std::string& utf8) {
  // The bytes are taken as char8_t, so the path is read as UTF-8 whatever the locale.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string als_text(const fs::path& p) {
  // Generic form: separators are forward slashes on every platform.
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

// The throwing overload: a failure throws filesystem_error, while an existing directory does not.
void verzeichnis_anlegen(const std::string& pfad) { fs::create_directory(als_pfad(pfad)); }

void entfernen(const std::string& pfad) {
  std::error_code ec;
  // The error_code overload, so a missing path or any failure is ignored.
  fs::remove(als_pfad(pfad), ec);
}

}  // namespace testhilfe
