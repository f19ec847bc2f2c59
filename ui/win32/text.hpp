// UTF-8, as the shared layer holds its texts, to and from the wide strings of the Win32 API:
// the core's one conversion under the window's names.
#pragma once

#include <string>
#include <string_view>

#include "conversion/utf16.hpp"

namespace win32 {

inline std::wstring breit(std::string_view utf8) { return konv::utf16(utf8); }
inline std::string schmal(std::wstring_view text) { return konv::utf8(text); }

}  // namespace win32
