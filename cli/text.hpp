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

}  // namespace ltrkonv
