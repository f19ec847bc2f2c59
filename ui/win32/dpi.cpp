/*
 * Finds a window's pixel density and the frame size for a client area at a given density. It uses
 * the per-monitor calls of user32 where the running system exports them, and the system-wide ones
 * otherwise.
 */
#include "ui/win32/dpi.hpp"

namespace win32 {

namespace {

// Both calls came with Windows 10 (1607); looked up so that older systems still start.
template <class F>
F funktion(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT dpi_von(HWND fenster) {
  using Dpi_Abfrage = UINT(WINAPI*)(HWND);
  // Looked up once per process; null where user32 lacks the export.
  static const auto fuer_fenster = funktion<Dpi_Abfrage>("GetDpiForWindow");
  if (fuer_fenster && fenster) {
    const UINT dpi = fuer_fenster(fenster);
    if (dpi) return dpi;
  }
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  // A failed query falls back to the 96-dpi design value.
  return dpi > 0 ? static_cast<UINT>(dpi) : dpi_entwurf;
}

RECT rahmen_fuer(RECT client, DWORD stil, DWORD stil_ex, UINT dpi) {
  using Rahmen_Dpi_Rechnung = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto fuer_dpi = funktion<Rahmen_Dpi_Rechnung>("AdjustWindowRectExForDpi");
  if (!fuer_dpi || !fuer_dpi(&client, stil, FALSE, stil_ex, dpi))
    AdjustWindowRectEx(&client, stil, FALSE, stil_ex);
  return client;
}

}  // namespace win32
