// UTF-8, as the shared layer holds its texts, to and from the wide strings of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring breit(std::string_view utf8);
std::string schmal(std::wstring_view text);

}  // namespace win32
