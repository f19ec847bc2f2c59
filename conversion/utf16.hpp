// UTF-8, as the core holds its texts and paths, to and from the UTF-16 of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace konv {

std::wstring utf16(std::string_view text);
std::string utf8(std::wstring_view text);

}  // namespace konv
