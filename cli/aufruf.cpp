/*
 * Turns the program's argument vector into an Aufruf and checks the paths and source version it
 * names. aufruf_lesen accepts any option that the program or some command in befehle() declares;
 * whether the chosen command takes it is checked later. json_verlangt scans the raw vector before
 * parsing, so a call that fails to parse can still be reported as JSON.
 */
#include "cli/aufruf.hpp"

#include <optional>
#include <stdexcept>

#include "cli/befehle.hpp"
#include "cli/plattform.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/quellversion.hpp"

namespace ltrkonv {

using namespace konv;

Aufruf aufruf_lesen(const std::vector<std::string>& argv) {
  // name, takes a value: the commands' options and the program's own
  static const std::map<std::string, bool> bekannt = [] {
    std::map<std::string, bool> m = {{"json", false}, {"help", false}, {"version", false}};
    for (const Befehl& b : befehle())
      for (const Option& o : b.optionen) m[o.name] = o.wert != nullptr;
    return m;
  }();
  const std::size_t argc = argv.size();
  Aufruf a;
  bool nur_argumente = false;
  for (std::size_t i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" and every word after "--" are plain words; the first word is the command, the
    // rest its arguments.
    if (nur_argumente || arg.size() < 2 || arg[0] != '-') {
      if (a.befehl.empty())
        a.befehl = arg;
      else
        a.argumente.push_back(arg);
      continue;
    }
    if (arg == "--") {
      nur_argumente = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
    if (!arg.starts_with("--")) throw Aufruffehler{"unbekannte Option \"" + arg + "\""};
    std::string name = arg.substr(2);
    std::optional<std::string> wert;
    // For "--quelle=1.01" name becomes "quelle" and wert "1.01"; without "=", an option that takes
    // a value consumes the next word, even one starting with "-".
    if (const auto gleich = name.find('='); gleich != std::string::npos) {
      wert = name.substr(gleich + 1);
      name.resize(gleich);
    }
    const auto it = bekannt.find(name);
    if (it == bekannt.end()) throw Aufruffehler{"unbekannte Option \"--" + name + "\""};
    if (it->second && !wert) {
      if (i + 1 >= argc) throw Aufruffehler{"die Option \"--" + name + "\" braucht einen Wert"};
      wert = argv[++i];
    }
    if (!it->second && wert)
      throw Aufruffehler{"die Option \"--" + name + "\" erwartet keinen Wert"};
    // A repeated option overwrites the earlier one; flags store "".
    a.optionen[name] = wert.value_or("");
  }
  return a;
}

bool json_verlangt(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--") return false;
    if (argv[i] == "--json") return true;
  }
  return false;
}

std::string verzeichnis(Dateisystem& fs, const std::string& pfad, const char* was) {
  if (pfad.empty()) throw Aufruffehler{std::string(was) + " ist leer angegeben"};
  std::string v = als_verzeichnis(fs, pfad);
  // An empty result counts as failure; the entry's kind only chooses the wording of the message.
  if (v.empty())
    throw Pfadfehler(pfad, fs.eintrag(pfad).art == Eintragsart::fehlt ? "existiert nicht"
                                                                      : "ist kein Verzeichnis");
  return v;
}

std::string verzeichnis_pfad(Dateisystem& fs, const Aufruf& a) {
  return verzeichnis(fs, a.argumente.empty() ? "." : a.argumente.front(), "das Verzeichnis");
}

const Altsatzlayout* quelle_lesen(const std::string& wert) {
  if (klein(wert) == "auto") return nullptr;
  if (const Altsatzlayout* f = format_der_version(wert)) return f;
  throw Aufruffehler{"unbekannte Quellversion \"" + wert + "\" (" + quellen_text + ")"};
}

}  // namespace ltrkonv
