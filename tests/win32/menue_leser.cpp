// A hook the driver sets on the window's thread: loaded into the window's process, it reads the
// items of the popup menu shown there (a menu is readable only in its own process under Wine)
// and writes them, one a line in UTF-8, to the file the driver waits for.
#include <windows.h>

#include <string>

#include "ui/win32/text.hpp"

namespace {

std::wstring ablage() {
  wchar_t t[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, t);
  return std::wstring(t) + L"fenster_treiber_menue.txt";
}

void lesen() {
  HWND m = FindWindowW(L"#32768", nullptr);
  if (!m || !IsWindowVisible(m) || GetWindowThreadProcessId(m, nullptr) != GetCurrentThreadId())
    return;
  const std::wstring pfad = ablage();
  if (GetFileAttributesW(pfad.c_str()) != INVALID_FILE_ATTRIBUTES) return;  // read already
  HMENU h = reinterpret_cast<HMENU>(SendMessageW(m, MN_GETHMENU, 0, 0));
  std::string punkte;
  for (int i = 0, n = GetMenuItemCount(h); i < n; ++i) {
    wchar_t t[128] = {};
    GetMenuStringW(h, static_cast<UINT>(i), t, 128, MF_BYPOSITION);
    const UINT zustand = GetMenuState(h, static_cast<UINT>(i), MF_BYPOSITION);
    punkte +=
        (zustand & MF_SEPARATOR) ? "-" : win32::schmal(t) + ((zustand & MF_GRAYED) ? "\x01" : "");
    punkte += '\n';
  }
  const std::wstring neu = pfad + L".neu";
  HANDLE d = CreateFileW(neu.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (d == INVALID_HANDLE_VALUE) return;
  DWORD geschrieben = 0;
  WriteFile(d, punkte.data(), static_cast<DWORD>(punkte.size()), &geschrieben, nullptr);
  CloseHandle(d);
  MoveFileExW(neu.c_str(), pfad.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK menue_haken(int code, WPARAM w, LPARAM l) {
  if (code >= 0) lesen();
  return CallNextHookEx(nullptr, code, w, l);
}
