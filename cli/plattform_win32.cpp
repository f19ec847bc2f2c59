/*
 * The Windows side of the platform functions. Arguments are read again from the wide command line
 * as UTF-8, and console output is switched to UTF-8. Command words are quoted in double quotes for
 * cmd.exe. The width comes from the visible window of stderr's console, the C runtime's
 * `_doserrno` serves as the write error code, and directories are made into full paths before they
 * are checked.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cli/plattform.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/pfadteile.hpp"
#include "conversion/utf16.hpp"

namespace ltrkonv {

std::vector<std::string> programm_argumente(int argc, char** argv) {
  // Set before any output, so UTF-8 text reaches the console as intended.
  SetConsoleOutputCP(CP_UTF8);
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  // If the wide command line cannot be split, the narrow argv is used as it stands.
  if (wargv == nullptr) return {argv, argv + argc};
  std::vector<std::string> argumente;
  for (int i = 0; i < wargc; ++i) argumente.push_back(konv::utf8(wargv[i]));
  LocalFree(wargv);
  return argumente;
}

const char programmname[] = "ltrkonv.exe";

std::string befehlswort(const std::string& w) {
  // No name holds a double quote; inside them cmd.exe takes blanks and & | < > ^ ( ) as text.
  const bool schlicht = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    // Bytes from 0x80 count as plain, so non-ASCII names stay bare. A backslash is allowed as a
    // path separator. '%' is not in the plain set and leads to quoting.
    return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) ||
           std::strchr("_./\\-+:,@", c) != nullptr;
  });
  return schlicht ? w : "\"" + w + "\"";
}

bool fehler_auf_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::size_t terminal_breite() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  return 80;
}

int letzter_schreibfehler() { return static_cast<int>(_doserrno); }

std::string als_verzeichnis(konv::Dateisystem& fs, const std::string& pfad) {
  // Resolved first, so "D:" and relative paths use Windows' current directories. The full path is
  // returned with a separator added when it ends in neither "\\" nor "/".
  const std::string voll = fs.vollpfad(pfad);
  if (fs.eintrag(voll).art != konv::Eintragsart::verzeichnis) return {};
  return konv::mit_trenner(voll, "\\/");
}

}  // namespace ltrkonv
