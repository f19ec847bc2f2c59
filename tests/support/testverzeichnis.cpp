#include "tests/support/testverzeichnis.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testhilfe {

Testverzeichnis::Testverzeichnis() {
  std::string vorlage = (fs::temp_directory_path() / "bk-test-XXXXXX").string();
  if (::mkdtemp(vorlage.data()) == nullptr) throw std::runtime_error("mkdtemp");
  pfad_ = vorlage + "/";
}

Testverzeichnis::~Testverzeichnis() {
  std::error_code ec;
  // Read-only entries must not keep the directory from being removed.
  for (const auto& e : fs::recursive_directory_iterator(pfad_, ec))
    if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(pfad_, ec);
}

Bytes lesen(const std::string& datei) {
  std::ifstream ein(datei, std::ios::binary);
  if (!ein) throw std::runtime_error("kann nicht lesen: " + datei);
  return Bytes(std::istreambuf_iterator<char>(ein), {});
}

void schreiben(const std::string& datei, const Bytes& inhalt) {
  std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
  aus.write(reinterpret_cast<const char*>(inhalt.data()),
            static_cast<std::streamsize>(inhalt.size()));
  if (!aus) throw std::runtime_error("kann nicht schreiben: " + datei);
}

bool vorhanden(const std::string& datei) {
  struct stat st {};
  return ::lstat(datei.c_str(), &st) == 0;
}

mode_t modus(const std::string& datei) {
  struct stat st {};
  if (::lstat(datei.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::pair<std::string, Bytes>> abbild(const std::string& verzeichnis) {
  std::vector<std::pair<std::string, Bytes>> ergebnis;
  for (const auto& e : fs::directory_iterator(verzeichnis)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      const std::string ziel = fs::read_symlink(e.path()).string();
      ergebnis.emplace_back(name + " -> ", Bytes(ziel.begin(), ziel.end()));
    } else if (e.is_regular_file()) {
      ergebnis.emplace_back(name, lesen(e.path().string()));
    } else {
      ergebnis.emplace_back(name + "/", Bytes{});
    }
  }
  std::sort(ergebnis.begin(), ergebnis.end());
  return ergebnis;
}

}  // namespace testhilfe
