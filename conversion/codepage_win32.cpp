// The ANSI code page that Windows reports at start, where it can hold the old texts.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <string>

#include "conversion/codepage.hpp"

namespace konv {

namespace {

// The old program wrote one byte a character; a code page of more bytes a character (UTF-8 as
// the system's option for worldwide languages, or an East Asian one) never wrote these files.
UINT gewaehlte_codepage() {
  const UINT cp = GetACP();
  CPINFO info{};
  if (cp == CP_UTF8 || !GetCPInfo(cp, &info) || info.MaxCharSize != 1) return 1252;
  return cp;
}

const UINT systemseite = GetACP();
const UINT codepage = gewaehlte_codepage();
std::atomic<std::uint64_t> nach_1252{0};  // texts the system's code page had no character for

}  // namespace

std::size_t ansi_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus) {
  if (ein.empty()) return 0;
  if (codepage == 1252) return cp1252_dekodieren(ein, aus);
  // A byte without a character would become U+FFFD: the text is read by 1252 instead.
  const int n =
      MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(ein.data()),
                          static_cast<int>(ein.size()), reinterpret_cast<wchar_t*>(aus.data()),
                          static_cast<int>(aus.size()));
  assert(n >= 0 && static_cast<std::size_t>(n) <= ein.size());
  if (n > 0) {
    bool ersatz = false;
    for (int i = 0; i < n; ++i) ersatz = ersatz || aus[static_cast<std::size_t>(i)] == 0xFFFD;
    if (!ersatz) return static_cast<std::size_t>(n);
  }
  ++nach_1252;
  return cp1252_dekodieren(ein, aus);
}

std::string codepage_hinweis() {
  if (codepage != systemseite)
    return "Die ANSI-Codepage des Systems (" + std::to_string(systemseite) +
           ") kann die alten Texte nicht enthalten; sie wurden nach Codepage 1252 gelesen.";
  if (const std::uint64_t n = nach_1252.load(); n > 0)
    return std::to_string(n) + (n == 1 ? " Text enthielt" : " Texte enthielten") +
           " Bytes ohne Zeichen in der ANSI-Codepage " + std::to_string(systemseite) +
           "; sie wurden nach Codepage 1252 gelesen.";
  return {};
}

}  // namespace konv
