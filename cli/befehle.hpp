// The commands of ltrkonv: one table of name, help and function, and the whole program on it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ltrkonv {

constexpr int exit_ok = 0, exit_unvollstaendig = 1, exit_fehler = 2, exit_aufruf = 64,
              exit_abgebrochen = 130;

struct Aufruf;
class Bericht;

struct Befehl {
  const char* name;
  const char* hilfe;  // its lines in the help, each ending in "\n"; nullptr: another spelling
  int (*ausfuehren)(const Aufruf&, Bericht&);
};

int konvertiere(const Aufruf& a, Bericht& r);
int pruefe(const Aufruf& a, Bericht& r);
int zeige(const Aufruf& a, Bericht& r);
int wiederherstellen(const Aufruf& a, Bericht& r);

extern const char konvertiere_hilfe[];
extern const char pruefe_hilfe[];
extern const char zeige_hilfe[];
extern const char wiederherstellen_hilfe[];

// Every command, in the order of the help.
std::span<const Befehl> befehle();
// The command of that name, or nullptr.
const Befehl* befehl_finden(std::string_view name);
std::string hilfe_text();

// The program on its arguments in UTF-8, the program's name first; gives the exit status.
int ausfuehren(const std::vector<std::string>& argumente);

}  // namespace ltrkonv
