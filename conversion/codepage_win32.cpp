// The ANSI code page that Windows reports at start.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cassert>

#include "conversion/codepage.hpp"

namespace konv {

std::size_t ansi_dekodieren(std::span<const unsigned char> ein, std::span<char16_t> aus) {
  static const UINT codepage = GetACP();
  if (ein.empty()) return 0;
  // Bytes that stand for no character are decoded as Windows decodes them, without failure.
  const int n = MultiByteToWideChar(
      codepage, 0, reinterpret_cast<const char*>(ein.data()), static_cast<int>(ein.size()),
      reinterpret_cast<wchar_t*>(aus.data()), static_cast<int>(aus.size()));
  assert(n >= 0 && static_cast<std::size_t>(n) <= ein.size());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace konv
