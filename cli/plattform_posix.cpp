/*
 * The POSIX side of the platform functions. Arguments are taken as given and command words are
 * quoted for sh. The terminal is queried through `isatty` and `TIOCGWINSZ` on stderr, `errno`
 * serves as the write error code, and a directory is checked through the file system.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/plattform.hpp"
#include "cli/text.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/pfadteile.hpp"

namespace ltrkonv {

std::vector<std::string> programm_argumente(int argc, char** argv) { return {argv, argv + argc}; }

const char programmname[] = "ltrkonv";

std::string befehlswort(const std::string& w) {
  // Only words made of letters, digits and "_./-+:,@%" are left bare. An empty word is always
  // quoted.
  const bool schlicht = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./-+:,@%", c) != nullptr;
  });
  if (schlicht) return w;
  // A name that is not UTF-8 keeps the line text: its bytes from 0x80 as printf's octal
  // escapes, which every sh reads.
  const bool roh = !gueltiges_utf8(w);
  std::string aus = "'";
  for (const char c : w) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens, so a'b becomes 'a'\''b'.
      aus += "'\\''";
    } else if (roh && b >= 0x80) {
      char puffer[32];
      // Each high byte leaves the quotes for a command substitution that prints it in octal: byte
      // 0xE4 becomes '"$(printf '\344')"'.
      std::snprintf(puffer, sizeof puffer, "'\"$(printf '\\%03o')\"'", static_cast<unsigned>(b));
      aus += puffer;
    } else {
      aus += c;
    }
  }
  return aus + "'";
}

bool fehler_auf_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t terminal_breite() {
  winsize w{};
  // A reported width of 0 is treated like a failed query.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  return 80;
}

int letzter_schreibfehler() { return errno; }

std::string als_verzeichnis(konv::Dateisystem& fs, const std::string& pfad) {
  // Checks "dir/." for both "dir" and "dir/", so the path must lead into a directory.
  if (fs.eintrag(pfad + (pfad.ends_with('/') ? "." : "/.")).art != konv::Eintragsart::verzeichnis)
    return {};
  return konv::mit_trenner(pfad, "/");
}

}  // namespace ltrkonv
