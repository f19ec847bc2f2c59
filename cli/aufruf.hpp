// The argument reader: GNU style options, checked against what each command takes.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace konv {
struct Altsatzlayout;
class Dateisystem;
}  // namespace konv

namespace ltrkonv {

// A wrong call: exit 64.
struct Aufruffehler {
  std::string meldung;
};

// A path given on the command line that the command cannot take (exit 2): "\"pfad\" was".
class Pfadfehler : public std::runtime_error {
 public:
  Pfadfehler(std::string pfad, const std::string& was)
      : std::runtime_error("\"" + pfad + "\" " + was), pfad_(std::move(pfad)), was_(was) {}
  [[nodiscard]] const std::string& pfad() const noexcept { return pfad_; }
  [[nodiscard]] const std::string& was() const noexcept { return was_; }

 private:
  std::string pfad_, was_;
};

struct Aufruf {
  std::string befehl;
  std::map<std::string, std::string> optionen;  // by name without "--"; "" for a flag
  std::vector<std::string> argumente;
};

// --name=wert, --name wert, options anywhere, "--" ends them; argumente[0] is the program.
Aufruf aufruf_lesen(const std::vector<std::string>& argumente);

// --json anywhere before "--", before the call is read: failures of the call go out as JSON too.
bool json_verlangt(const std::vector<std::string>& argumente);

// A directory of fs as the core takes it, ending in "/"; was names it in a message.
std::string verzeichnis(konv::Dateisystem& fs, const std::string& pfad, const char* was);
// The command's directory argument, the current directory when there is none.
std::string verzeichnis_pfad(konv::Dateisystem& fs, const Aufruf& a);

inline constexpr const char* quellen_text = "1.00, 1.01 bis 1.70 oder auto";

// The format --quelle names; nullptr for "auto", each file in the format it clearly has.
const konv::Altsatzlayout* quelle_lesen(const std::string& wert);

}  // namespace ltrkonv
