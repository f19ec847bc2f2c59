// The visual style "Lavender Classico": the colours of the style sheet the executable carries as
// a resource, given to the controls through their colour messages.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

struct Stilfarben {
  COLORREF flaeche, text;    // the window and what has no colour of its own
  COLORREF seite;            // the pages
  COLORREF leiste;           // the bar with the buttons
  COLORREF feld, feld_text;  // the list and the edit controls
  COLORREF beschriftung;     // radio buttons and labels
  COLORREF gruppe;           // the group box's caption
  COLORREF kasten;           // the boxes
};

// The style in effect; none when the system's look is used.
extern std::optional<Stilfarben> aktiver_stil;

// The colours of a style sheet; a selector or property it lacks keeps the value of fehlend.
Stilfarben stilfarben_lesen(std::string_view blatt, const Stilfarben& fehlend);

// The style of that name among the style resources (RCDATA) of the executable, compared without
// regard to case and blanks; none when there is no such resource.
std::optional<std::string> stilblatt_finden(std::wstring_view name);

}  // namespace win32
