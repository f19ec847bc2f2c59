// The modal boxes, as a dialog of our own, so that their buttons read the same German texts on
// every Windows whatever the system's language.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

enum class Symbol { information, fehler };

struct Knopf {
  std::wstring text;  // "&" marks the access key
  int kennung;        // returned when it is pressed: IDOK, IDYES, IDNO, ...
};

// The text control of a box, for whoever looks at it from outside.
constexpr int kasten_text_kennung = 100;
// Asked of that text, also from another process: wParam 0 the whole text's height in pixels,
// 1 how far down it is shown (scrolled by plus what shows).
constexpr UINT kasten_text_rollstand = WM_APP + 1;

// The application title, caption of the error boxes: the executable's name without extension.
std::wstring anwendungstitel();

// Shows the box in front of its owner and waits; returns the pressed button's kennung, or
// IDCANCEL when the box was closed otherwise (Escape, close box).
int kasten_zeigen(HWND besitzer, const std::wstring& titel, const std::wstring& text, Symbol symbol,
                  const std::vector<Knopf>& knoepfe, int standard);

}  // namespace win32
