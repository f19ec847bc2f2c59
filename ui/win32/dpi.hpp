// Pixel density: the layout's values are pixels at 96 dpi, scaled to the monitor's density.
#pragma once

#include <windows.h>

namespace win32 {

constexpr int dpi_entwurf = 96;

// The density of the monitor the window is on; the system's where the call is missing.
UINT dpi_von(HWND fenster);

// A 96-dpi value at that density.
inline int skaliert(int wert, UINT dpi) { return MulDiv(wert, static_cast<int>(dpi), dpi_entwurf); }

// Frame and caption for a client area at that density.
RECT rahmen_fuer(RECT client, DWORD stil, DWORD stil_ex, UINT dpi);

}  // namespace win32
