// A strict reader of JSON as far as the tests of the command line need it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testhilfe {

// A JSON value: its kind, and the members of an object.
struct Json_Wert {
  enum Art { text, zahl, wahrheit, null, objekt } art = null;
  std::string roh;  // text: its content, escapes left as they are; zahl: its digits
  std::vector<std::pair<std::string, Json_Wert>> glieder;

  [[nodiscard]] const Json_Wert* glied(const std::string& name) const {
    for (const auto& [n, w] : glieder)
      if (n == name) return &w;
    return nullptr;
  }
};

// Reads one JSON value strictly; throws on anything else.
class Json_Leser {
 public:
  explicit Json_Leser(std::string_view s) : s_(s) {}
  Json_Wert ganz();

 private:
  Json_Wert wert();
  std::string zeichenkette();

  std::string_view s_;
  std::size_t i_ = 0;
};

// The lines of a --json run, read; throws on a line that is no JSON value.
std::vector<Json_Wert> json_zeilen(const std::string& aus);

}  // namespace testhilfe
