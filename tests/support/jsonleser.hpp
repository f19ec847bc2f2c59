// A strict reader of JSON as far as the tests of the command line need it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testhilfe {

// A JSON value: its kind, and the members of an object.
struct Jsonwert {
  enum Art { text, zahl, wahrheit, null, objekt } art = null;
  std::string roh;  // text: its content, escapes left as they are; zahl: its digits
  std::vector<std::pair<std::string, Jsonwert>> glieder;

  [[nodiscard]] const Jsonwert* glied(const std::string& name) const {
    for (const auto& [n, w] : glieder)
      if (n == name) return &w;
    return nullptr;
  }
};

// Reads one JSON value strictly; throws on anything else.
class Jsonleser {
 public:
  explicit Jsonleser(std::string_view s) : s_(s) {}
  Jsonwert ganz();

 private:
  Jsonwert wert();
  std::string zeichenkette();

  std::string_view s_;
  std::size_t i_ = 0;
};

// The lines of a --json run, read; throws on a line that is no JSON value.
std::vector<Jsonwert> json_zeilen(const std::string& aus);

}  // namespace testhilfe
