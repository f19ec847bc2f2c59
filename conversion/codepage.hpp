// Decoding 8-bit text into UTF-16.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace konv {

// Windows code page 1252; its unassigned bytes 81, 8D, 8F, 90, 9D give U+0081 .. U+009D as on
// Windows. One unit per byte.
std::size_t cp1252_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus);

// The system's ANSI code page, fixed at start. Never yields more units than bytes, so aus needs
// room for ein.size() units. Returns the number of units written. A code page that cannot hold
// the old texts (UTF-8, or one of several bytes a character) is replaced by 1252; a text with a
// byte that the system's code page has no character for is decoded by 1252 as a whole; both
// are counted for codepage_hinweis.
std::size_t ansi_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus);

// What the decoding did other than the system's code page says, for the user, once; empty when
// the system's code page decoded every text so far.
std::string codepage_hinweis();

}  // namespace konv
