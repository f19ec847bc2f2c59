// A temporary directory for one test, removed afterwards, with small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testhilfe {

using Bytes = std::vector<unsigned char>;

class Testverzeichnis {
 public:
  Testverzeichnis();
  ~Testverzeichnis();
  Testverzeichnis(const Testverzeichnis&) = delete;
  Testverzeichnis& operator=(const Testverzeichnis&) = delete;

  // The directory as a path ending in "/", as the core takes it.
  [[nodiscard]] const std::string& pfad() const { return pfad_; }
  [[nodiscard]] std::string datei(const std::string& name) const { return pfad_ + name; }

 private:
  std::string pfad_;
};

// A number as German text shows it: digits in groups of three with a dot ("300.000").
inline std::string gruppiert(std::uint64_t zahl) {
  const std::string ziffern = std::to_string(zahl);
  std::string s;
  for (std::size_t i = 0; i < ziffern.size(); ++i) {
    if (i > 0 && (ziffern.size() - i) % 3 == 0) s.push_back('.');
    s.push_back(ziffern[i]);
  }
  return s;
}

Bytes lesen(const std::string& datei);
inline Bytes zeile_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
void schreiben(const std::string& datei, const Bytes& inhalt);
bool vorhanden(const std::string& datei);  // any entry, links not followed

// Every entry of a directory with its content (or link target), for before/after checks; the
// lock's file aside.
std::vector<std::pair<std::string, Bytes>> abbild(const std::string& verzeichnis);

}  // namespace testhilfe
