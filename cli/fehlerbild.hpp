// The error mapping: a failure as the user and a script see it, and its exit status.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace ltrkonv {

struct Fehlerbild {
  std::string art;      // aufruf, abgebrochen, gesperrt, platz, ea_fehler, konvertierung, fehler
  std::string datei;    // the file or directory concerned
  std::string meldung;  // the whole message
  std::string ursache;  // the cause in German words
  std::optional<int> code, systemcode;
  int exit = 2;
  std::optional<std::uint64_t> benoetigt = {}, frei = {};  // platz: bytes needed, and free
};

// datei: the file or directory the command was at, unless the failure names its own.
Fehlerbild fehlerbild(const std::exception_ptr& fehler, const std::string& datei);

}  // namespace ltrkonv
