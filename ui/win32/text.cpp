/*
 * Converts between UTF-8 and UTF-16 with the system's converter: a first call with no output
 * buffer gives the length, a second fills the string.
 */
#include "ui/win32/text.hpp"

#include <windows.h>

namespace win32 {

std::wstring breit(std::string_view utf8) {
  // Empty input returns at once, so the converter is never called with length zero.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring t(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), t.data(), n);
  return t;
}

std::string schmal(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string t(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), t.data(), n, nullptr,
                      nullptr);
  return t;
}

}  // namespace win32
