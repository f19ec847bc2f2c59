// The visual style "Lavender Classico": the colours of the style sheet the executable carries as
// a resource, given to the controls through their colour messages or drawn by us where the
// system's theme would paint over them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/gemeinsam/stilfarben.hpp"

namespace win32 {

// The style in effect; none when the system's look is used.
extern std::optional<fenster::Stilfarben> aktiver_stil;

inline COLORREF farbe(fenster::Farbe f) { return RGB(f.rot, f.gruen, f.blau); }

// The style of that name among the style resources (RCDATA) of the executable, compared without
// regard to case and blanks; none when there is no such resource.
std::optional<std::string> stilblatt_finden(std::wstring_view name);

// A frame of that many pixels inside r.
void rahmen(HDC dc, RECT r, COLORREF f, int dicke);

// An owner-drawn push button in the style's colours: its gradient, its border (two pixels in
// the focus colour while it has the focus), the disabled colours, the pressed face.
void knopf_zeichnen(const DRAWITEMSTRUCT& d, const fenster::Stilfarben& s, HFONT schrift);

}  // namespace win32
