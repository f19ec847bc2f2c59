// POSIX names no ANSI code page; the data files come from Windows and code page 1252.
#include "conversion/codepage.hpp"

namespace konv {

std::size_t ansi_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus) {
  return cp1252_dekodieren(ein, aus);
}

std::string codepage_hinweis() { return {}; }

}  // namespace konv
