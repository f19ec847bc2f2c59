// Text for the terminal and for JSON.
#pragma once

#include <string>
#include <string_view>

namespace ltrkonv {

std::string utf8(std::u16string_view text);
// Bytes of code page 1252 as UTF-8.
std::string utf8_aus_1252(std::string_view bytes);
// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string json(std::string_view utf8_text);
// Every byte belongs to a well-formed UTF-8 sequence.
bool gueltiges_utf8(std::string_view bytes);
// The bytes as hexadecimal digits, two a byte, in small letters.
std::string hex_bytes(std::string_view bytes);
// UTF-8 text for the terminal: control characters (C0, DEL, C1) shown as "\xNN" or "\u00NN".
std::string maskiert(std::string_view utf8_text);
// The text cut to at most spalten code points, "…" at the cut.
std::string gekuerzt(std::string_view utf8_text, std::size_t spalten);
// Code points of UTF-8 text.
std::size_t zeichenzahl(std::string_view utf8_text);

}  // namespace ltrkonv
