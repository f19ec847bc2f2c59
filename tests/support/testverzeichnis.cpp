/*
 * Makes a uniquely named directory under the system's temporary directory and removes it with all
 * its contents on destruction. The free functions read and write whole files in binary and list a
 * directory sorted, with entry kinds marked, for before/after comparisons.
 */
#include "tests/support/testverzeichnis.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "conversion/datennamen.hpp"
#include "tests/support/plattform.hpp"

namespace fs = std::filesystem;

namespace testhilfe {

Testverzeichnis::Testverzeichnis() {
  std::random_device zufall;
  // create_directory returns false for an existing name, so up to 100 random names are tried.
  for (int versuch = 0; versuch < 100; ++versuch) {
    const fs::path p = fs::temp_directory_path() / ("bk-test-" + std::to_string(zufall()));
    if (fs::create_directory(p)) {
      pfad_ = als_text(p) + "/";
      return;
    }
  }
  throw std::runtime_error("kein Testverzeichnis");
}

Testverzeichnis::~Testverzeichnis() {
  // Errors go into ec and are ignored; symlinks are skipped so their targets keep their
  // permissions.
  std::error_code ec;
  // Read-only entries must not keep the directory from being removed.
  for (const auto& e : fs::recursive_directory_iterator(als_pfad(pfad_), ec))
    if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(als_pfad(pfad_), ec);
}

Bytes lesen(const std::string& datei) {
  // The file is opened at its end, so tellg gives its size.
  std::ifstream ein(als_pfad(datei), std::ios::binary | std::ios::ate);
  if (!ein) throw std::runtime_error("kann nicht lesen: " + datei);
  Bytes inhalt(static_cast<std::size_t>(ein.tellg()));
  ein.seekg(0);
  ein.read(reinterpret_cast<char*>(inhalt.data()), static_cast<std::streamsize>(inhalt.size()));
  return inhalt;
}

void schreiben(const std::string& datei, const Bytes& inhalt) {
  std::ofstream aus(als_pfad(datei), std::ios::binary | std::ios::trunc);
  aus.write(reinterpret_cast<const char*>(inhalt.data()),
            static_cast<std::streamsize>(inhalt.size()));
  // The check comes after writing, so a failure to open and a failure to write both throw.
  if (!aus) throw std::runtime_error("kann nicht schreiben: " + datei);
}

bool vorhanden(const std::string& datei) {
  std::error_code ec;
  // A dangling link counts as present; an error counts as absent.
  return fs::symlink_status(als_pfad(datei), ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::pair<std::string, Bytes>> abbild(const std::string& verzeichnis) {
  std::vector<std::pair<std::string, Bytes>> ergebnis;
  for (const auto& e : fs::directory_iterator(als_pfad(verzeichnis))) {
    const std::string name = als_text(e.path().filename());
    if (name == konv::sperr_name) continue;  // the lock's file may stay; it holds no data
    // Links show as "name -> " with their target as bytes, and folders and other kinds as "name/",
    // so a change of kind shows in comparisons.
    if (e.is_symlink()) {
      const std::string ziel = als_text(fs::read_symlink(e.path()));
      ergebnis.emplace_back(name + " -> ", Bytes(ziel.begin(), ziel.end()));
    } else if (e.is_regular_file()) {
      ergebnis.emplace_back(name, lesen(als_text(e.path())));
    } else {
      ergebnis.emplace_back(name + "/", Bytes{});
    }
  }
  std::sort(ergebnis.begin(), ergebnis.end());
  return ergebnis;
}

}  // namespace testhilfe
