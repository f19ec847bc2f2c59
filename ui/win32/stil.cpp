/*
 * Finds a named style sheet among the executable's RCDATA resources and paints owner-drawn buttons
 * in the active style's colours. stilblatt_finden normalises the wanted name and enumerates the
 * resources, passing a Suche record through the callback's parameter; the callback copies the
 * first match's bytes and stops. knopf_zeichnen fills the face row by row, frames it with rahmen,
 * then draws the caption. All drawing fills rectangles through flaeche.
 */
#include "ui/win32/stil.hpp"

#include <cwctype>

namespace win32 {

std::optional<fenster::Stilfarben> aktiver_stil;

namespace {

// Drops only plain spaces and uppercases the rest, so "Lavender Classico" and "lavenderclassico"
// both become "LAVENDERCLASSICO".
std::wstring ohne_blanks_gross(std::wstring_view s) {
  std::wstring t;
  for (wchar_t c : s)
    if (c != L' ') t += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return t;
}

struct Suche {
  std::wstring gesucht;
  std::optional<std::string> blatt;
};

// TRUE keeps the enumeration going and FALSE stops it, so the first matching name wins; numeric
// resource IDs have no name to compare and are skipped.
BOOL CALLBACK ressource_pruefen(HMODULE modul, LPCWSTR typ, LPWSTR name, LONG_PTR param) {
  auto& suche = *reinterpret_cast<Suche*>(param);
  if (IS_INTRESOURCE(name) || ohne_blanks_gross(name) != suche.gesucht) return TRUE;
  HRSRC r = FindResourceW(modul, name, typ);
  HGLOBAL h = r ? LoadResource(modul, r) : nullptr;
  const void* daten = h ? LockResource(h) : nullptr;
  if (!daten) return TRUE;
  // Copies exactly SizeofResource bytes, so the sheet need not end in a terminator.
  suche.blatt.emplace(static_cast<const char*>(daten), SizeofResource(modul, r));
  return FALSE;
}

void flaeche(HDC dc, const RECT& r, COLORREF f) {
  SetBkColor(dc, f);
  // Opaque text output with no characters fills r with the background colour.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

}  // namespace

void rahmen(HDC dc, RECT r, COLORREF f, int dicke) {
  for (int i = 0; i < dicke; ++i) {
    flaeche(dc, {r.left, r.top, r.right, r.top + 1}, f);
    flaeche(dc, {r.left, r.bottom - 1, r.right, r.bottom}, f);
    flaeche(dc, {r.left, r.top, r.left + 1, r.bottom}, f);
    flaeche(dc, {r.right - 1, r.top, r.right, r.bottom}, f);
    // Each pass draws a one-pixel edge and shrinks r on every side, so dicke 2 gives two nested
    // frames.
    InflateRect(&r, -1, -1);
  }
}

std::optional<std::string> stilblatt_finden(std::wstring_view name) {
  Suche suche{ohne_blanks_gross(name), std::nullopt};
  EnumResourceNamesW(nullptr, RT_RCDATA, ressource_pruefen, reinterpret_cast<LONG_PTR>(&suche));
  return suche.blatt;
}

void knopf_zeichnen(const DRAWITEMSTRUCT& d, const fenster::Stilfarben& s, HFONT schrift) {
  HDC dc = d.hDC;
  const RECT r = d.rcItem;
  const bool aus = (d.itemState & ODS_DISABLED) != 0;
  const bool gedrueckt = (d.itemState & ODS_SELECTED) != 0;
  const bool fokus = (d.itemState & ODS_FOCUS) != 0 && !aus;
  const int hoehe = r.bottom - r.top;
  for (int y = 0; y < hoehe; ++y) {  // the gradient, row by row
    const fenster::Farbe f =
        gedrueckt ? s.knopf_gedrueckt
                  : fenster::verlauf(s.knopf_oben, s.knopf_unten,
                                     hoehe > 1 ? static_cast<double>(y) / (hoehe - 1) : 0.0);
    flaeche(dc, {r.left, r.top + y, r.right, r.top + y + 1}, farbe(f));
  }
  rahmen(dc, r,
         farbe(aus     ? s.knopf_aus_rand
               : fokus ? s.knopf_fokus
                       : s.knopf_rand),
         fokus ? 2 : 1);

  // Captions beyond 255 characters are cut.
  wchar_t text[256] = {};
  const int n = GetWindowTextW(d.hwndItem, text, 256);
  HGDIOBJ alt = SelectObject(dc, schrift);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, farbe(aus ? s.knopf_aus_text : s.knopf_text));
  RECT t = r;
  // A pressed caption moves one pixel right and down.
  if (gedrueckt) OffsetRect(&t, 1, 1);
  UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (d.itemState & ODS_NOACCEL) format |= DT_HIDEPREFIX;
  DrawTextW(dc, text, n, &t, format);
  SelectObject(dc, alt);
}

}  // namespace win32
