// The commands of ltrkonv: one table of name, help and function, and the whole program on it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ausgabe.hpp"

namespace konv {
class Dateisystem;
}

namespace ltrkonv {

constexpr int exit_ok = 0, exit_unvollstaendig = 1, exit_fehler = 2, exit_aufruf = 64,
              exit_abgebrochen = 130;

struct Aufruf;
class Bericht;

// What a command works on, from its caller: the file layer and the output.
struct Umgebung {
  konv::Dateisystem& fs;
  Ausgabe& ausgabe;
  std::string programm;  // as it was called, for a command line to paste
};

// An option a command takes, besides --json: its name without "--", the word for its value in
// the usage line (nullptr: a flag), and whether the command needs it.
struct Option {
  const char* name;
  const char* wert;
  bool pflicht = false;
};

// One command: its options and arguments make the parser's, the check's and the help's.
struct Befehl {
  const char* name;
  std::span<const Option> optionen;
  const char* argumente;  // as the usage line shows them
  std::size_t max_argumente;
  const char* hilfe;  // its lines in the help below the usage, each ending in "\n"; nullptr:
                      // another spelling
  int (*ausfuehren)(const Aufruf&, Umgebung&, Bericht&);
};

int konvertiere(const Aufruf& a, Umgebung& u, Bericht& r);
int pruefe(const Aufruf& a, Umgebung& u, Bericht& r);
int zeige(const Aufruf& a, Umgebung& u, Bericht& r);
int wiederherstellen(const Aufruf& a, Umgebung& u, Bericht& r);

// The line that converts the directory of the call a from that source, as it works pasted into
// a shell: the program as called, the directory quoted (after "--" when it looks like an option).
std::string konvertiere_befehl(const std::string& programm, const std::string& quelle,
                               const Aufruf& a);

extern const char konvertiere_hilfe[];
extern const char pruefe_hilfe[];
extern const char zeige_hilfe[];
extern const char wiederherstellen_hilfe[];

// Every command, in the order of the help.
std::span<const Befehl> befehle();
// The command of that name, or nullptr.
const Befehl* befehl_finden(std::string_view name);
std::string hilfe_text();

// The program on its arguments in UTF-8, the program's name first, on the file layer fs with
// its output on aus and its messages on fehler; gives the exit status.
int ausfuehren(const std::vector<std::string>& argumente, konv::Dateisystem& fs, Strom& aus,
               Strom& fehler);

}  // namespace ltrkonv
