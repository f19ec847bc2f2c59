// The control identifiers of the main window, one per element of the layout table, and its
// window class; the test driver finds the controls by them.
#pragma once

#include "ui/gemeinsam/gestaltung.hpp"

namespace win32 {

inline constexpr wchar_t fensterklasse[] = L"TForm1";

constexpr int kennung(fenster::Element e) { return 1000 + static_cast<int>(e); }

}  // namespace win32
