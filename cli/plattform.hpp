// What differs between the systems for a console program: the arguments, the terminal, the
// output's failures. POSIX in plattform_posix.cpp, Windows in plattform_win32.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace konv {
class Dateisystem;
}

namespace ltrkonv {

// The program's arguments in UTF-8 (Windows: from the wide command line, with the console's
// output set to UTF-8).
std::vector<std::string> programm_argumente(int argc, char** argv);

// The program's name as a user types it: "ltrkonv", on Windows "ltrkonv.exe".
extern const char programmname[];

// A word of a command line as the system's shell reads it back: POSIX quoting, on Windows that
// of cmd.exe.
std::string befehlswort(const std::string& wort);

// The directory pfad as the core takes it, ending in a separator; empty when pfad names no
// directory. POSIX: the path as given; Windows: the full path as Windows means it ("D:" is that
// drive's current directory), nothing appended to it.
std::string als_verzeichnis(konv::Dateisystem& fs, const std::string& pfad);

// stderr is a terminal.
bool fehler_auf_terminal();

// Columns of the terminal behind stderr; 80 when it does not say.
std::size_t terminal_breite();

// The system's code of the last failed write to a C stream (POSIX: errno; Windows: the code of
// the system behind the C library's error).
int letzter_schreibfehler();

}  // namespace ltrkonv
