// Decoding 8-bit text into UTF-16.
#pragma once

#include <cstddef>
#include <span>

namespace konv {

// Windows code page 1252; its unassigned bytes 81, 8D, 8F, 90, 9D give U+0081 .. U+009D as on
// Windows. One unit per byte.
std::size_t cp1252_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus);

// The system's ANSI code page, fixed at start. Never yields more units than bytes, so aus needs
// room for ein.size() units. Returns the number of units written.
std::size_t ansi_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus);

}  // namespace konv
