// The failure of a file operation, carrying a numeric code.
#pragma once

#include <stdexcept>
#include <string>

namespace konv {

class EA_Fehler : public std::runtime_error {
 public:
  static constexpr int lesefehler = 100;     // a read got less than one record
  static constexpr int schreibfehler = 101;  // a write stored less than one record
  static constexpr int nicht_offen = 103;    // the file is not open

  explicit EA_Fehler(int code);
  [[nodiscard]] int code() const noexcept { return code_; }

 private:
  int code_;
};

// The German text for a code: own texts for common causes, else "E/A-Fehler <code>".
std::string ea_fehlertext(int code);

// Text of the operating system's own code, or nullptr; provided by the platform side.
const char* betriebssystem_fehlertext(int code);

}  // namespace konv
