// Drives the Win32 window of another process as a user at the keyboard would: the keys go to
// the focused control through the window's own message loop; what the window shows is read
// back through the controls' identifiers. One step per call, so that a script can take a picture
// in between. Exit status 0 when everything the step expects was seen.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "ui/gemeinsam/gestaltung.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/win32/kasten.hpp"
#include "ui/win32/kennungen.hpp"
#include "ui/win32/stil.hpp"
#include "ui/win32/text.hpp"

using fenster::Element;

namespace {

int fehler = 0;

void pruefen(bool ok, const std::string& was) {
  std::printf("%s %s\n", ok ? "ok  " : "FEHL", was.c_str());
  if (!ok) ++fehler;
}

template <class F>
bool warten_bis(F bedingung, int ms = 20000) {
  for (int t = 0; t < ms; t += 25) {
    if (bedingung()) return true;
    Sleep(25);
  }
  return bedingung();
}

HWND hauptfenster = nullptr;
DWORD faden = 0;

HWND steuerelement(Element e) {
  struct Suche {
    int id;
    HWND treffer;
  } s{win32::kennung(e), nullptr};
  EnumChildWindows(
      hauptfenster,
      [](HWND w, LPARAM l) -> BOOL {
        auto& such = *reinterpret_cast<Suche*>(l);
        if (GetDlgCtrlID(w) != such.id) return TRUE;
        such.treffer = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.treffer;
}

HWND fokus() {
  GUITHREADINFO g{};
  g.cbSize = sizeof g;
  return GetGUIThreadInfo(faden, &g) ? g.hwndFocus : nullptr;
}

std::string name_von(HWND w) {
  for (const auto& st : fenster::gestaltung())
    if (steuerelement(st.element) == w && w) return std::string(st.name);
  return w ? "(anderes Fenster)" : "(keines)";
}

std::wstring text_von(HWND w) {
  std::wstring t(static_cast<std::size_t>(std::max(GetWindowTextLengthW(w), 0)) + 1, L'\0');
  t.resize(static_cast<std::size_t>(GetWindowTextW(w, t.data(), static_cast<int>(t.size()))));
  return t;
}

// The text of an edit of the window's process (GetWindowText gives only a caption across
// processes).
std::wstring inhalt_von(HWND w) {
  std::wstring t(static_cast<std::size_t>(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  t.resize(static_cast<std::size_t>(
      SendMessageW(w, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()))));
  return t;
}

// A key as the keyboard gives it to the focused window: down, the character, up.
void taste(WPARAM vk, wchar_t zeichen = 0) {
  HWND ziel = nullptr;
  // As a user would, bring the window to the front first if something else took it.
  warten_bis(
      [&] {
        if ((ziel = fokus()) != nullptr) return true;
        SetForegroundWindow(GetLastActivePopup(hauptfenster));
        return false;
      },
      5000);
  PostMessageW(ziel, WM_KEYDOWN, vk, 1);
  if (zeichen) PostMessageW(ziel, WM_CHAR, zeichen, 1);
  PostMessageW(ziel, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  Sleep(150);
}

// Tab until that control has the focus; false after a whole round without it.
bool tab_bis(HWND ziel) {
  for (int i = 0; i < 16 && fokus() != ziel; ++i) taste(VK_TAB);
  return fokus() == ziel;
}

// The box owned by the main window, if one is shown.
HWND kasten() {
  struct Suche {
    HWND treffer;
  } s{nullptr};
  EnumThreadWindows(
      faden,
      [](HWND w, LPARAM l) -> BOOL {
        if (w == hauptfenster || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != hauptfenster)
          return TRUE;
        reinterpret_cast<Suche*>(l)->treffer = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.treffer;
}

bool aktiv(Element e) { return IsWindowEnabled(steuerelement(e)) != FALSE; }

// The chain as the layout gives it, less what cannot take the focus now.
std::vector<HWND> erwartete_kette() {
  std::vector<HWND> k;
  for (Element e : fenster::fokuskette()) {
    HWND w = steuerelement(e);
    if (!w || !IsWindowVisible(w) || !IsWindowEnabled(w)) continue;
    if (fenster::gestaltung(e).art == fenster::Art::optionsfeld &&
        SendMessageW(w, BM_GETCHECK, 0, 0) != BST_CHECKED)
      continue;
    k.push_back(w);
  }
  return k;
}

void kette() {
  const auto erwartet = erwartete_kette();
  pruefen(!erwartet.empty() && tab_bis(erwartet.front()),
          "Tab reaches " + name_von(erwartet.front()));
  std::string gesehen = name_von(fokus());
  bool gleich = true;
  for (std::size_t i = 1; i <= erwartet.size(); ++i) {
    taste(VK_TAB);
    gleich = gleich && fokus() == erwartet[i % erwartet.size()];
    gesehen += " > " + name_von(fokus());
  }
  pruefen(gleich, "one focus chain in the layout's order: " + gesehen);
}

// Escape in the help text leaves the page and the text as they are; Tab types a tab there,
// Ctrl+Tab and Shift+Tab leave it; back to the first page.
void hilfe() {
  HWND reiter = steuerelement(Element::PageControl1), memo = steuerelement(Element::Memo1);
  HWND seite = steuerelement(Element::TabSheet2);
  pruefen(tab_bis(reiter), "Tab reaches the page control");
  taste(VK_RIGHT);
  pruefen(tab_bis(memo), "Tab reaches the help text");
  const std::wstring vorher = inhalt_von(memo);
  taste(VK_ESCAPE, 0x1B);
  pruefen(IsWindow(seite) && IsWindowVisible(seite) && IsWindow(memo) && IsWindowVisible(memo),
          "Escape in the help text keeps its page");
  pruefen(fokus() == memo, "the focus stays in the help text after Escape");
  taste(VK_TAB, L'\t');
  const std::wstring nachher = inhalt_von(memo);
  pruefen(fokus() == memo && nachher.size() == vorher.size() + 1 &&
              nachher.find(L'\t') != std::wstring::npos,
          "Tab types a tab in the help text: " + std::to_string(vorher.size()) + " > " +
              std::to_string(nachher.size()) + " characters");
  // Ctrl+Tab as the keyboard gives it: on to the next control of the chain.
  SetForegroundWindow(hauptfenster);
  INPUT s[4] = {};
  for (auto& i : s) i.type = INPUT_KEYBOARD;
  s[0].ki.wVk = VK_CONTROL;
  s[1].ki.wVk = VK_TAB;
  s[2].ki.wVk = VK_TAB;
  s[2].ki.dwFlags = KEYEVENTF_KEYUP;
  s[3].ki.wVk = VK_CONTROL;
  s[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, s, sizeof(INPUT));
  warten_bis([&] { return fokus() != memo; }, 3000);
  pruefen(fokus() != memo && fokus() != nullptr,
          "Ctrl+Tab leaves the help text: " + name_von(fokus()));
  pruefen(inhalt_von(memo) == nachher, "Ctrl+Tab types nothing");
  pruefen(tab_bis(memo), "Tab reaches the help text again");
  // Shift+Tab as the keyboard gives it.
  SetForegroundWindow(hauptfenster);
  INPUT e[4] = {};
  for (auto& i : e) i.type = INPUT_KEYBOARD;
  e[0].ki.wVk = VK_SHIFT;
  e[1].ki.wVk = VK_TAB;
  e[2].ki.wVk = VK_TAB;
  e[2].ki.dwFlags = KEYEVENTF_KEYUP;
  e[3].ki.wVk = VK_SHIFT;
  e[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, e, sizeof(INPUT));
  warten_bis([&] { return fokus() != memo; }, 3000);
  pruefen(fokus() == reiter, "Shift+Tab leaves the help text: " + name_von(fokus()));
  taste(VK_LEFT);
  pruefen(IsWindowVisible(steuerelement(Element::FileListBox1)) != FALSE, "back on the first page");
}

void auswahl_pruefen();

void waehlen() {
  HWND liste = steuerelement(Element::FileListBox1);
  pruefen(!aktiv(Element::Button1), "Konvertieren disabled before a selection");
  pruefen(tab_bis(liste), "Tab reaches the file list");
  taste(VK_DOWN);
  pruefen(SendMessageW(liste, LB_GETCURSEL, 0, 0) == 0, "Down selects the first entry");
  pruefen(aktiv(Element::Button1), "selecting by key enables Konvertieren");
  Sleep(300);
  auswahl_pruefen();
}

fenster::Groesse bildschirm_soll{0, 0};  // the screen the step expects, if given

// Started without its style: the box first, with no window yet; then the window with the
// layout's own colours.
void stil() {
  HWND box = nullptr;
  pruefen(warten_bis([&] {
            box = FindWindowW(L"#32770", nullptr);
            return box && IsWindowVisible(box);
          }),
          "a box at start");
  if (!box) return;
  pruefen(win32::schmal(text_von(GetDlgItem(box, win32::kasten_text_kennung))) ==
              fenster::stil_fehlt(fenster::stil_name),
          "it says the style is missing");
  pruefen(win32::schmal(text_von(GetDlgItem(box, IDCLOSE))) == fenster::knopf_schliessen,
          "its button");
  PostMessageW(GetDlgItem(box, IDCLOSE), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(GetDlgItem(box, IDCLOSE), WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
}

// The colour the bar with the buttons shows, next to its left edge.
void leistenfarbe(bool mit_stil) {
  Sleep(500);
  POINT p{8, 8};  // on the screen, as it shows
  ClientToScreen(steuerelement(Element::Panel1), &p);
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(nullptr, dc);
  std::printf("     Panel1 shows %06lx\n", static_cast<unsigned long>(c));
  const auto f = *fenster::gestaltung(Element::Panel1).hintergrund;
  const bool tabelle = c == RGB(f.rot, f.gruen, f.blau);
  pruefen(mit_stil ? !tabelle : tabelle,
          mit_stil ? "Panel1 in the style's colour" : "Panel1 in the layout's colour");
}

// Keys as the keyboard gives them to the foreground window (that one, else the main window):
// all down in order, then all up.
void akkord(std::initializer_list<WORD> tasten, HWND vorne = nullptr) {
  SetForegroundWindow(vorne ? vorne : hauptfenster);
  std::vector<INPUT> e;
  for (WORD t : tasten) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = t;
    e.push_back(i);
  }
  for (auto t = tasten.end(); t != tasten.begin();) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--t;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    e.push_back(i);
  }
  SendInput(static_cast<UINT>(e.size()), e.data(), sizeof(INPUT));
  Sleep(200);
}

// The style's colours, from the sheet the driver carries as the window does.
const fenster::Stilfarben& stil_farben() {
  static const fenster::Stilfarben f = fenster::stilfarben_lesen(
      win32::stilblatt_finden(win32::breit(fenster::stil_name)).value(), {});
  return f;
}

std::string hex(COLORREF c) {
  char t[8];
  std::snprintf(t, sizeof t, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return t;
}

// What the screen shows at that point of a control's client area.
COLORREF pixel(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(nullptr, dc);
  return c;
}

bool nahe(COLORREF a, fenster::Farbe b, int abstand) {
  return std::abs(GetRValue(a) - b.rot) <= abstand && std::abs(GetGValue(a) - b.gruen) <= abstand &&
         std::abs(GetBValue(a) - b.blau) <= abstand;
}

void farbe_pruefen(COLORREF ist, fenster::Farbe soll, int abstand, const std::string& was) {
  pruefen(nahe(ist, soll, abstand),
          was + ": " + hex(ist) + ", the style's " + hex(win32::farbe(soll)));
}

// A push button as the style draws it: its border on the left edge half way down (two pixels
// in the focus colour while shown as focused, the disabled colour while disabled) and its face,
// whose gradient runs from the top stop to the bottom one, just inside the border.
void knopf_pruefen(HWND k, const std::string& name, bool hervorgehoben) {
  const auto& f = stil_farben();
  RECT r;
  GetClientRect(k, &r);
  const int mitte = r.bottom / 2;
  const bool an = IsWindowEnabled(k) != FALSE;
  const std::string was =
      name + (an ? "" : " (disabled)") + (hervorgehoben ? " (focus)" : " (no focus)");
  const fenster::Farbe rand = !an ? f.knopf_aus_rand : hervorgehoben ? f.knopf_fokus : f.knopf_rand;
  // A box just shown may paint its buttons late on a busy machine: up to 3 s for the border.
  warten_bis([&] { return nahe(pixel(k, 0, mitte), rand, 0); }, 3000);
  farbe_pruefen(pixel(k, 0, mitte), rand, 0, was + " border");
  if (hervorgehoben) farbe_pruefen(pixel(k, 1, mitte), rand, 0, was + " border's second pixel");
  const int innen = hervorgehoben ? 3 : 2;
  farbe_pruefen(
      pixel(k, innen, mitte),
      fenster::verlauf(f.knopf_oben, f.knopf_unten, static_cast<double>(mitte) / (r.bottom - 1)), 1,
      was + " face half way down");
  farbe_pruefen(
      pixel(k, innen, innen),
      fenster::verlauf(f.knopf_oben, f.knopf_unten, static_cast<double>(innen) / (r.bottom - 1)), 1,
      was + " face at its top");
}

void knopf_pruefen(Element e) {
  HWND k = steuerelement(e);
  knopf_pruefen(k, name_von(k), fokus() == k);
}

// The selected row of the list in the style's selection colour, at its right end where no text
// stands.
void auswahl_pruefen() {
  HWND liste = steuerelement(Element::FileListBox1);
  const auto zeile = static_cast<int>(SendMessageW(liste, LB_GETCURSEL, 0, 0));
  const auto hoehe = static_cast<int>(SendMessageW(liste, LB_GETITEMHEIGHT, 0, 0));
  const auto oben = static_cast<int>(SendMessageW(liste, LB_GETTOPINDEX, 0, 0));
  RECT r;
  GetClientRect(liste, &r);
  pruefen(zeile >= oben && hoehe > 0, "a row selected and shown");
  const int y = (zeile - oben) * hoehe + hoehe / 2;
  farbe_pruefen(pixel(liste, r.right - 4, y), stil_farben().auswahl, 0, "the selected row");
  farbe_pruefen(pixel(liste, r.right - 4, y + hoehe), stil_farben().feld, 0, "the row below it");
}

void knoepfe() {
  pruefen(tab_bis(steuerelement(Element::Button2)), "Tab reaches Beenden");
  Sleep(300);
  knopf_pruefen(Element::Button1);
  knopf_pruefen(Element::Button2);
}

// The question box: "&Ja" and "&Nein" in the style's colours, the one shown as focused in the
// focus colour, the other with its plain border.
void knoepfe_der_frage(HWND frage, int hervorgehoben) {
  knopf_pruefen(GetDlgItem(frage, IDYES), "\"&Ja\"", hervorgehoben == IDYES);
  knopf_pruefen(GetDlgItem(frage, IDNO), "\"&Nein\"", hervorgehoben == IDNO);
}

enum class Antwort { eingabe, zugriffstaste };

HWND frage_stellen();
HWND ja_und_ende(HWND frage, Antwort antwort);

std::string rechteck_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

bool enthalten(const RECT& innen, const RECT& aussen) {
  return innen.left >= aussen.left && innen.top >= aussen.top && innen.right <= aussen.right &&
         innen.bottom <= aussen.bottom && innen.right > innen.left && innen.bottom > innen.top;
}

// The screen's pixels in that rectangle (screen coordinates), row by row.
std::vector<COLORREF> bildschirm_pixel(const RECT& r) {
  const int b = r.right - r.left, h = r.bottom - r.top;
  std::vector<COLORREF> p(static_cast<std::size_t>(b) * static_cast<std::size_t>(h));
  HDC bildschirm = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(bildschirm);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = b;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bild = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ alt = SelectObject(dc, bild);
  BitBlt(dc, 0, 0, b, h, bildschirm, r.left, r.top, SRCCOPY);
  GdiFlush();
  const auto* q = static_cast<const DWORD*>(bits);
  for (std::size_t i = 0; i < p.size(); ++i)  // the DIB's 0x00RRGGBB as a COLORREF
    p[i] = RGB((q[i] >> 16) & 0xFF, (q[i] >> 8) & 0xFF, q[i] & 0xFF);
  SelectObject(dc, alt);
  DeleteObject(bild);
  DeleteDC(dc);
  ReleaseDC(nullptr, bildschirm);
  return p;
}

// With BK_BILDER naming a directory, the whole screen as it shows now into NAME.bmp there, for
// a person to look at; nothing without it.
void bild_ablegen(const std::string& name) {
  const char* ordner = std::getenv("BK_BILDER");
  if (!ordner || !*ordner) return;
  Sleep(200);  // the box painted
  const RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  auto p = bildschirm_pixel(r);
  for (COLORREF& c : p) c = RGB(GetBValue(c), GetGValue(c), GetRValue(c));  // a file's BGR
  BITMAPFILEHEADER k{};
  BITMAPINFOHEADER i{};
  i.biSize = sizeof i;
  i.biWidth = r.right;
  i.biHeight = -r.bottom;
  i.biPlanes = 1;
  i.biBitCount = 32;
  k.bfType = 0x4D42;
  k.bfOffBits = sizeof k + sizeof i;
  k.bfSize = k.bfOffBits + static_cast<DWORD>(p.size() * sizeof(COLORREF));
  const std::string pfad = std::string(ordner) + "\\" + name + ".bmp";
  if (FILE* d = std::fopen(pfad.c_str(), "wb")) {
    std::fwrite(&k, sizeof k, 1, d);
    std::fwrite(&i, sizeof i, 1, d);
    std::fwrite(p.data(), sizeof(COLORREF), p.size(), d);
    std::fclose(d);
  }
}

// The box's text as the driver sets it itself: the system's message font at the box's density,
// wrapped as a word processor would, a word wider than the line within it.
int text_hoehe(HWND box, const std::wstring& text, int breite) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  HDC bildschirm = GetDC(nullptr);
  const int system_dpi = GetDeviceCaps(bildschirm, LOGPIXELSY);
  ReleaseDC(nullptr, bildschirm);
  using Dpi_Abfrage = UINT(WINAPI*)(HWND);
  const auto fuer_fenster = reinterpret_cast<Dpi_Abfrage>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const int dpi = fuer_fenster ? static_cast<int>(fuer_fenster(box)) : system_dpi;
  m.lfMessageFont.lfHeight = MulDiv(m.lfMessageFont.lfHeight, dpi ? dpi : system_dpi, system_dpi);
  HFONT f = CreateFontIndirectW(&m.lfMessageFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ alt = SelectObject(dc, f);
  RECT r{0, 0, breite, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
  SelectObject(dc, alt);
  ReleaseDC(nullptr, dc);
  DeleteObject(f);
  return r.bottom - r.top;
}

// Rows of the text's last client column (left of a scroll bar) that show ink: a letter
// reaching the edge is cut there.
int tinte_am_rand(HWND text) {
  RECT c;
  GetClientRect(text, &c);
  MapWindowPoints(text, nullptr, reinterpret_cast<POINT*>(&c), 2);
  const auto spalte = bildschirm_pixel({c.right - 1, c.top, c.right, c.bottom});
  const COLORREF grund = win32::farbe(stil_farben().kasten);
  return static_cast<int>(
      std::count_if(spalte.begin(), spalte.end(), [&](COLORREF p) { return p != grund; }));
}

// A box wholly in the work area of its monitor, its text and every button inside it; the text
// shown to its last line, or scrolled there. Prints the measured rectangles.
void kasten_pruefen(HWND box, const std::string& was) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &mi);
  RECT b, t, c;
  GetWindowRect(box, &b);
  HWND text = GetDlgItem(box, win32::kasten_text_kennung);
  GetWindowRect(text, &t);
  GetClientRect(box, &c);
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&c), 2);
  std::printf("     %s: box %s, text %s in the work area %s\n", was.c_str(),
              rechteck_text(b).c_str(), rechteck_text(t).c_str(), rechteck_text(mi.rcWork).c_str());
  pruefen(enthalten(b, mi.rcWork), was + ": the box wholly in the work area");
  pruefen(enthalten(t, c), was + ": its text inside the box");
  for (int id : {IDOK, IDYES, IDNO, IDCLOSE}) {
    HWND k = GetDlgItem(box, id);
    if (!k) continue;
    RECT r;
    GetWindowRect(k, &r);
    pruefen(enthalten(r, c) && enthalten(r, mi.rcWork) && r.top >= t.bottom,
            was + ": button " + std::to_string(id) +
                " below the text, on the screen: " + rechteck_text(r));
  }
  const std::wstring inhalt = text_von(text);
  RECT innen;
  GetClientRect(text, &innen);
  const int noetig = text_hoehe(box, inhalt, innen.right);
  const auto ganz = static_cast<int>(SendMessageW(text, win32::kasten_text_rollstand, 0, 0));
  bild_ablegen(was);
  Sleep(200);
  int rand = tinte_am_rand(text);
  if (GetWindowLongPtrW(text, GWL_STYLE) & WS_VSCROLL) {
    SendMessageW(text, WM_VSCROLL, SB_BOTTOM, 0);
    bild_ablegen(was + " unten");
    Sleep(200);
    rand += tinte_am_rand(text);
    const auto unten = static_cast<int>(SendMessageW(text, win32::kasten_text_rollstand, 1, 0));
    std::printf("     %s: scrolls %d pixels in %ld, shown down to %d\n", was.c_str(), ganz,
                innen.bottom, unten);
    pruefen(ganz >= noetig && unten >= ganz && noetig > innen.bottom,
            was + ": scrolled to its last line (" + std::to_string(noetig) + " pixels)");
    SendMessageW(text, WM_VSCROLL, SB_TOP, 0);
  } else {
    pruefen(innen.bottom >= noetig, was + ": every line shown: " + std::to_string(noetig) +
                                        " pixels in " + std::to_string(innen.bottom));
  }
  pruefen(rand == 0, was + ": no letter cut at the text's right edge (" + std::to_string(rand) +
                         " rows with ink in its last column)");
}

// Each control with a caption inside its parent and on the screen; where its caption's row
// is and how wide its text, for the script to find it drawn whole in a screenshot.
void beschriftungen() {
  const int sb = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  for (Element e : {Element::RadioButton2, Element::RadioButton1, Element::Label1, Element::Label2,
                    Element::GroupBox1, Element::Button1, Element::Button2}) {
    HWND w = steuerelement(e);
    RECT r, p;
    GetWindowRect(w, &r);
    GetWindowRect(GetParent(w), &p);
    const std::string name(fenster::gestaltung(e).name);
    pruefen(enthalten(r, p) && r.left >= 0 && r.top >= 0 && r.right <= sb && r.bottom <= sh,
            name + " inside its parent and on the screen: " + rechteck_text(r));
    // The text's width in the window's font at the layout's scale, read off a label's height.
    RECT l;
    GetWindowRect(steuerelement(Element::Label1), &l);
    const double skala =
        (l.bottom - l.top) / static_cast<double>(fenster::gestaltung(Element::Label1).hoehe);
    HFONT f = CreateFontW(-static_cast<int>(fenster::schrift_pixel * skala + 0.5), 0, 0, 0,
                          FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                          win32::breit(fenster::schriftarten[0]).c_str());
    HDC wdc = GetDC(nullptr);
    HGDIOBJ alt = SelectObject(wdc, f);
    const std::wstring t = win32::breit(fenster::gestaltung(e).text);
    SIZE g{};
    GetTextExtentPoint32W(wdc, t.c_str(), static_cast<int>(t.size()), &g);
    SelectObject(wdc, alt);
    ReleaseDC(nullptr, wdc);
    DeleteObject(f);
    const int y = e == Element::GroupBox1 ? r.top + g.cy / 2 : (r.top + r.bottom) / 2;
    // For the script that looks for it in a screenshot: where to look, and how wide it is.
    std::printf("Beschriftung %s %ld %ld %d %ld\n", name.c_str(), r.left, r.right, y, g.cx);
  }
}

std::size_t unterschiede(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

// The window narrowed by hand until GroupBox1 stands over RadioButton1's laid-out place: the
// radio button paints only beside the group box, before a box and after it closed. Oracle: the
// group box with its list as it shows with the radio button hidden.
void ueberdeckung() {
  HWND optionsfeld = steuerelement(Element::RadioButton1);
  HWND gruppe = steuerelement(Element::GroupBox1);
  RECT vorher_fenster, o, g;
  GetWindowRect(hauptfenster, &vorher_fenster);
  GetWindowRect(optionsfeld, &o);
  GetWindowRect(gruppe, &g);
  // A third of the radio button under the group box.
  const int schmaler = g.left - o.right + (o.right - o.left) / 3;
  SetWindowPos(hauptfenster, nullptr, 0, 0, vorher_fenster.right - vorher_fenster.left - schmaler,
               vorher_fenster.bottom - vorher_fenster.top, SWP_NOMOVE | SWP_NOZORDER);
  Sleep(800);
  GetWindowRect(optionsfeld, &o);
  GetWindowRect(gruppe, &g);
  RECT x;
  pruefen(IntersectRect(&x, &o, &g) != FALSE, "narrowed, GroupBox1 " + rechteck_text(g) +
                                                  " stands over RadioButton1 " + rechteck_text(o));
  // What the radio button may paint: its rectangle, cut to its window region if it has one.
  RECT sichtbar = o;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(optionsfeld, rgn) != ERROR) {
    RECT box;
    GetRgnBox(rgn, &box);
    OffsetRect(&box, o.left, o.top);
    IntersectRect(&sichtbar, &o, &box);
    std::printf("     RadioButton1 paints in %s of %s\n", rechteck_text(sichtbar).c_str(),
                rechteck_text(o).c_str());
  }
  DeleteObject(rgn);
  pruefen(IntersectRect(&x, &sichtbar, &g) == FALSE,
          "RadioButton1 paints nowhere on GroupBox1 " + rechteck_text(g));
  // The focus where the question leaves it, so that the list shows no focus in any picture.
  pruefen(tab_bis(steuerelement(Element::Button1)), "Tab reaches Konvertieren");
  Sleep(500);
  const auto vorher = bildschirm_pixel(g);
  HWND frage = frage_stellen();
  if (frage) {
    RECT f;
    GetWindowRect(frage, &f);
    pruefen(IntersectRect(&x, &f, &g) != FALSE,
            "the question " + rechteck_text(f) + " stands over the group box");
    taste(VK_ESCAPE, 0x1B);
    pruefen(warten_bis([] { return kasten() == nullptr; }, 5000), "Escape closes it");
  }
  Sleep(800);
  const auto nachher = bildschirm_pixel(g);
  bild_ablegen("schmal");
  ShowWindow(optionsfeld, SW_HIDE);
  Sleep(800);
  const auto allein = bildschirm_pixel(g);
  ShowWindow(optionsfeld, SW_SHOW);
  pruefen(unterschiede(vorher, allein) == 0, "the group box and its list whole before a box: " +
                                                 std::to_string(unterschiede(vorher, allein)) +
                                                 " pixels differ from it alone");
  pruefen(unterschiede(nachher, allein) == 0,
          "the group box and its list whole after the box closed: " +
              std::to_string(unterschiede(nachher, allein)) + " pixels differ from it alone");
  SetWindowPos(hauptfenster, nullptr, 0, 0, vorher_fenster.right - vorher_fenster.left,
               vorher_fenster.bottom - vorher_fenster.top, SWP_NOMOVE | SWP_NOZORDER);
  Sleep(500);
}

// Konvertieren, "&Ja" and the error box a stop ends in: its whole text read back and checked.
void fehlerbox() {
  HWND frage = frage_stellen();
  if (!frage) return;
  kasten_pruefen(frage, "question");
  HWND ende = ja_und_ende(frage, Antwort::eingabe);
  if (!ende) return;
  const std::string titel = win32::schmal(text_von(ende));
  const std::string text = win32::schmal(text_von(GetDlgItem(ende, win32::kasten_text_kennung)));
  std::printf("     error box: %s\n%s\n     (end of text)\n", titel.c_str(), text.c_str());
  pruefen(titel != fenster::informationen, "the error box, with the program's name as caption");
  kasten_pruefen(ende, "error box");
  taste(VK_RETURN);
  pruefen(warten_bis([] { return kasten() == nullptr; }), "Return closes it");
}

// Return on "&Ja", Alt+J from "&Nein"

// Konvertieren and Return: the question with its texts, "&Ja" focused; null when none came.
HWND frage_stellen() {
  HWND knopf = steuerelement(Element::Button1);
  pruefen(tab_bis(knopf), "Tab reaches Konvertieren");
  taste(VK_RETURN);
  HWND frage = nullptr;
  pruefen(warten_bis([&] { return (frage = kasten()) != nullptr; }),
          "Return on it asks the question");
  if (!frage) return nullptr;
  pruefen(win32::schmal(text_von(frage)) == fenster::informationen, "question's caption");
  pruefen(win32::schmal(text_von(GetDlgItem(frage, win32::kasten_text_kennung))) == fenster::frage,
          "question's text");
  pruefen(win32::schmal(text_von(GetDlgItem(frage, IDYES))) == fenster::knopf_ja &&
              win32::schmal(text_von(GetDlgItem(frage, IDNO))) == fenster::knopf_nein,
          "buttons \"&Ja\" and \"&Nein\"");
  pruefen(fokus() == GetDlgItem(frage, IDYES), "\"&Ja\" has the focus");
  Sleep(300);
  knoepfe_der_frage(frage, IDYES);
  return frage;
}

// "&Ja" by the key given; the box the run ends in, null when none came.
HWND ja_und_ende(HWND frage, Antwort antwort) {
  if (antwort == Antwort::zugriffstaste) {  // from "&Nein", so that Alt+J alone answers
    taste(VK_TAB);
    pruefen(fokus() == GetDlgItem(frage, IDNO), "Tab moves the focus to \"&Nein\"");
    akkord({VK_MENU, 'J'}, frage);
  } else {
    taste(VK_RETURN);
  }
  HWND ende = nullptr;
  pruefen(warten_bis(
              [&] {
                ende = kasten();
                return ende && ende != frage && IsWindow(ende);
              },
              120000),
          "the run ends in a box of the main window");
  return ende;
}

void konvertieren(Antwort antwort) {
  HWND frage = frage_stellen();
  if (!frage) return;
  kasten_pruefen(frage, "question");
  HWND ende = ja_und_ende(frage, antwort);
  if (!ende) return;
  kasten_pruefen(ende, "summary");
  const std::string bericht = win32::schmal(text_von(GetDlgItem(ende, win32::kasten_text_kennung)));
  std::printf("     box: %s\n", bericht.c_str());
  pruefen(bericht.find("konvertiert und geprüft") != std::string::npos, "the summary box");
  const int sb = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (bildschirm_soll.breite)
    pruefen(sb == bildschirm_soll.breite && sh == bildschirm_soll.hoehe,
            "a screen of " + std::to_string(sb) + "x" + std::to_string(sh));
  RECT b, ok;
  GetWindowRect(ende, &b);  // frame included
  GetWindowRect(GetDlgItem(ende, IDOK), &ok);
  const auto innen = [&](const RECT& r) {
    return r.left >= 0 && r.top >= 0 && r.right <= sb && r.bottom <= sh && r.right > r.left;
  };
  const auto zeigen = [](const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
  };
  pruefen(innen(b), "the box fits the screen: " + zeigen(b));
  pruefen(innen(ok), "its OK button is on the screen: " + zeigen(ok));
  pruefen(fokus() == GetDlgItem(ende, IDOK), "its OK button has the focus");
  Sleep(300);
  knopf_pruefen(GetDlgItem(ende, IDOK), "OK", true);
  taste(VK_RETURN);
  pruefen(warten_bis([] { return kasten() == nullptr; }), "Return closes it");
  pruefen(!aktiv(Element::Button1), "Konvertieren disabled after the run");
}

// Konvertieren while another program may convert the same directory: "bereit" once the question
// is shown, "&Ja" after that many milliseconds; the run either ends in the summary or the error
// box says the directory is locked. Prints "ergebnis: konvertiert" or "ergebnis: belegt".
void nebenher(int warten_ms) {
  HWND frage = frage_stellen();
  if (!frage) return;
  std::printf("bereit\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(warten_ms));
  const ULONGLONG beginn = GetTickCount64();
  HWND ende = ja_und_ende(frage, Antwort::eingabe);
  if (!ende) return;
  std::printf("     %llu ms from \"&Ja\" to the box\n", GetTickCount64() - beginn);
  const std::string titel = win32::schmal(text_von(ende));
  const std::string bericht = win32::schmal(text_von(GetDlgItem(ende, win32::kasten_text_kennung)));
  std::printf("     box: %s: %s\n", titel.c_str(), bericht.c_str());
  const bool konvertiert = titel == fenster::informationen &&
                           bericht.find("konvertiert und geprüft") != std::string::npos;
  const bool belegt =
      titel != fenster::informationen && bericht == fenster::fehlertext(konv::Sperrkonflikt());
  pruefen(konvertiert || belegt, "the summary box or the error box of the lock");
  taste(VK_RETURN);
  pruefen(warten_bis([] { return kasten() == nullptr; }), "Return closes it");
  pruefen(aktiv(Element::Button2), "Beenden enabled after the run");
  if (konvertiert) std::printf("ergebnis: konvertiert\n");
  if (belegt) std::printf("ergebnis: belegt\n");
}

// The question answered "Nein" in each way the keyboard gives: the box goes and nothing runs.
void ablehnen() {
  struct Weg {
    const char* name;
    void (*geben)(HWND frage);
  };
  const Weg wege[] = {
      {"Escape", [](HWND) { taste(VK_ESCAPE, 0x1B); }},
      {"Alt+N",
       [](HWND frage) {
         akkord({VK_MENU, 'N'}, frage);
       }},
      {"Tab, Return",
       [](HWND frage) {
         taste(VK_TAB);
         pruefen(fokus() == GetDlgItem(frage, IDNO), "Tab moves the focus to \"&Nein\"");
         Sleep(300);
         knoepfe_der_frage(frage, IDNO);
         taste(VK_RETURN);
       }},
      {"Right, Return",
       [](HWND frage) {
         taste(VK_RIGHT);
         pruefen(fokus() == GetDlgItem(frage, IDNO), "Right moves the focus to \"&Nein\"");
         taste(VK_RETURN);
       }},
      {"\"&Nein\" made the default, the focus on the text, Return",
       [](HWND frage) {
         SendMessageW(frage, DM_SETDEFID, IDNO, 0);
         const LRESULT id = SendMessageW(frage, DM_GETDEFID, 0, 0);
         pruefen(HIWORD(id) == DC_HASDEFID && LOWORD(id) == IDNO, "DM_GETDEFID gives \"&Nein\"");
         HWND text = GetDlgItem(frage, win32::kasten_text_kennung);
         SendMessageW(frage, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(text), TRUE);
         pruefen(fokus() == text, "the focus on the box's text");
         Sleep(300);
         knoepfe_der_frage(frage, IDNO);  // the default button as a focused one
         taste(VK_RETURN);
       }},
  };
  for (const Weg& weg : wege) {
    std::printf("     %s\n", weg.name);
    HWND frage = frage_stellen();
    if (!frage) return;
    weg.geben(frage);
    pruefen(warten_bis([] { return kasten() == nullptr; }, 5000),
            std::string(weg.name) + " closes the question");
    Sleep(1500);  // a run would show its summary by now or keep Konvertieren disabled
    pruefen(kasten() == nullptr && aktiv(Element::Button1),
            std::string(weg.name) + " answers \"Nein\": no run, Konvertieren still enabled");
  }
}

// Memo1's context menu: opened by Shift+F10, read back item by item, then "Alles markieren"
// and "Kopieren" by their access keys put the help text on the clipboard.
HWND menue() {
  HWND m = nullptr;
  warten_bis(
      [&] {
        m = FindWindowW(L"#32768", nullptr);
        return m && IsWindowVisible(m);
      },
      5000);
  return m && IsWindowVisible(m) ? m : nullptr;
}

// The items of the menu shown by the window's thread (GetMenuString), read inside its process by
// menue_leser.dll; a separator is "-", a disabled item ends in \x01.
std::vector<std::string> menuepunkte(HWND m) {
  wchar_t t[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, t);
  const std::wstring ablage = std::wstring(t) + L"fenster_treiber_menue.txt";
  DeleteFileW(ablage.c_str());
  GetModuleFileNameW(nullptr, t, MAX_PATH);
  std::wstring dll(t);
  dll.erase(dll.find_last_of(L"\\/") + 1);
  dll += L"menue_leser.dll";
  HMODULE leser = LoadLibraryW(dll.c_str());
  const auto haken = leser ? reinterpret_cast<HOOKPROC>(
                                 reinterpret_cast<void*>(GetProcAddress(leser, "menue_haken")))
                           : nullptr;
  HHOOK h = haken ? SetWindowsHookExW(WH_GETMESSAGE, haken, leser, faden) : nullptr;
  std::vector<std::string> punkte;
  if (!h) {
    pruefen(false, "the menu reader hooked");
    return punkte;
  }
  warten_bis(
      [&] {
        PostMessageW(m, WM_NULL, 0, 0);
        return GetFileAttributesW(ablage.c_str()) != INVALID_FILE_ATTRIBUTES;
      },
      5000);
  UnhookWindowsHookEx(h);
  HANDLE d = CreateFileW(ablage.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (d == INVALID_HANDLE_VALUE) return punkte;
  char puffer[4096];
  DWORD n = 0;
  ReadFile(d, puffer, sizeof puffer, &n, nullptr);
  CloseHandle(d);
  DeleteFileW(ablage.c_str());
  std::string zeile;
  for (DWORD i = 0; i < n; ++i) {
    if (puffer[i] != '\n') {
      zeile += puffer[i];
      continue;
    }
    punkte.push_back(zeile);
    zeile.clear();
  }
  return punkte;
}

std::wstring zwischenablage() {
  std::wstring t;
  if (!OpenClipboard(nullptr)) return t;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      t = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return t;
}

void kontextmenue() {
  HWND reiter = steuerelement(Element::PageControl1), memo = steuerelement(Element::Memo1);
  pruefen(tab_bis(reiter), "Tab reaches the page control");
  taste(VK_RIGHT);
  pruefen(tab_bis(memo), "Tab reaches the help text");
  akkord({VK_SHIFT, VK_F10});
  HWND m = menue();
  pruefen(m != nullptr, "Shift+F10 opens a menu");
  if (!m) return;
  const std::vector<std::string> alle = menuepunkte(m);
  std::vector<std::string> punkte;  // the items without separators and the disabled mark
  for (const auto& p : alle)
    if (p != "-") punkte.push_back(p.back() == '\x01' ? p.substr(0, p.size() - 1) : p);
  std::string gesehen;
  for (const auto& p : alle) gesehen += " [" + p + "]";
  std::printf("     menu:%s\n", gesehen.c_str());
  const auto hat = [&](const fenster::Menuepunkt& p) {
    const std::string t = std::string(p.text) + '\t' + std::string(p.kuerzel);
    return std::find(punkte.begin(), punkte.end(), t) != punkte.end();
  };
  pruefen(hat(fenster::menue_kopieren) && hat(fenster::menue_alles_markieren),
          "Kopieren and Alles markieren with their German shortcuts");
  const bool schreibbar = (GetWindowLongPtrW(memo, GWL_STYLE) & ES_READONLY) == 0;
  const std::size_t bearbeiten = hat(fenster::menue_rueckgaengig) +
                                 hat(fenster::menue_ausschneiden) + hat(fenster::menue_einfuegen) +
                                 hat(fenster::menue_loeschen);
  pruefen(
      schreibbar ? bearbeiten == 4 && punkte.size() == 6 : bearbeiten == 0 && punkte.size() == 2,
      schreibbar ? "a writable edit's menu: the six German items"
                 : "a read-only edit's menu: only those two");
  akkord({'M'});  // "Alles &markieren"
  pruefen(warten_bis([] { return menue() == nullptr; }, 3000), "its access key closes the menu");
  DWORD anfang = 1, ende = 0;
  SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&anfang), reinterpret_cast<LPARAM>(&ende));
  const std::wstring text = inhalt_von(memo);
  pruefen(anfang == 0 && ende == text.size(), "Alles markieren selects the whole help text");
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  akkord({VK_APPS});  // the menu key
  pruefen(menue() != nullptr, "the menu key opens it as well");
  akkord({'K'});  // "&Kopieren"
  warten_bis([] { return menue() == nullptr; }, 3000);
  const std::wstring kopiert = zwischenablage();
  pruefen(kopiert == text && !text.empty(),
          "Kopieren puts the help text on the clipboard: " + std::to_string(kopiert.size()) +
              " of " + std::to_string(text.size()) + " characters");
  pruefen(fokus() == memo, "the focus stays in the help text");
  SendMessageW(memo, EM_SETSEL, 0, 0);
  akkord({VK_SHIFT, VK_TAB});
  pruefen(warten_bis([&] { return fokus() == reiter; }, 3000),
          "Shift+Tab back to the page control");
  taste(VK_LEFT);
}

// The window to that outer size in steps, as a hand on its frame does: larger and smaller than
// the end, the last step growing it, so that every edge was painted at other places before.
void groesse(int breite, int hoehe) {
  const int schritte[][2] = {{60, 40}, {-80, -60}, {30, 20}, {-50, -30}, {-20, -12}, {0, 0}};
  for (const auto& d : schritte) {
    SetWindowPos(hauptfenster, nullptr, 0, 0, breite + d[0], hoehe + d[1],
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(150);
  }
  Sleep(400);
  RECT r;
  GetWindowRect(hauptfenster, &r);
  pruefen(r.right - r.left == breite && r.bottom - r.top == hoehe,
          "the window at " + std::to_string(breite) + "x" + std::to_string(hoehe));
}

// Everything painted again from nothing: how the window looks when it starts at its size.
void neu_zeichnen() {
  RedrawWindow(hauptfenster, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(500);
  pruefen(true, "painted again");
}

void beenden() {
  pruefen(tab_bis(steuerelement(Element::Button2)), "Tab reaches Beenden");
  taste(VK_SPACE, L' ');
  pruefen(warten_bis([] { return !IsWindow(hauptfenster); }), "Space on Beenden closes the window");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring schritt = argc > 1 ? argv[1] : L"";
  if (schritt == L"stil") {
    stil();
    if (fehler) return 1;
  }
  if (!warten_bis(
          [] {
            return (hauptfenster = FindWindowW(win32::fensterklasse, nullptr)) != nullptr &&
                   IsWindowVisible(hauptfenster);
          },
          60000)) {
    std::printf("FEHL no window of class TForm1\n");
    return 2;
  }
  faden = GetWindowThreadProcessId(hauptfenster, nullptr);
  warten_bis([] { return fokus() != nullptr; }, 5000);
  if (schritt == L"kette") {
    kette();
    leistenfarbe(true);
  } else if (schritt == L"stil")
    leistenfarbe(false);
  else if (schritt == L"hilfe")
    hilfe();
  else if (schritt == L"knoepfe")
    knoepfe();
  else if (schritt == L"menue")
    kontextmenue();
  else if (schritt == L"groesse" && argc > 3)
    groesse(_wtoi(argv[2]), _wtoi(argv[3]));
  else if (schritt == L"neu")
    neu_zeichnen();
  else if (schritt == L"waehlen")
    waehlen();
  else if (schritt == L"ablehnen")
    ablehnen();
  else if (schritt == L"beschriftungen")
    beschriftungen();
  else if (schritt == L"fehlerbox")
    fehlerbox();
  else if (schritt == L"ueberdeckung")
    ueberdeckung();
  else if (schritt == L"konvertieren") {
    int i = 2;
    Antwort antwort = Antwort::eingabe;
    if (argc > i && std::wstring(argv[i]) == L"alt-j") antwort = Antwort::zugriffstaste, ++i;
    if (argc > i + 1) bildschirm_soll = {_wtoi(argv[i]), _wtoi(argv[i + 1])};
    konvertieren(antwort);
  } else if (schritt == L"nebenher")
    nebenher(argc > 2 ? _wtoi(argv[2]) : 0);
  else if (schritt == L"beenden")
    beenden();
  else {
    std::printf(
        "usage: fenster_treiber kette|stil|hilfe|knoepfe|menue|waehlen|ablehnen|neu|beenden\n"
        "       fenster_treiber beschriftungen|fehlerbox|ueberdeckung\n"
        "       fenster_treiber groesse BREITE HOEHE\n"
        "       fenster_treiber konvertieren [alt-j] [BILDSCHIRMBREITE BILDSCHIRMHOEHE]\n"
        "       fenster_treiber nebenher [MS_VOR_JA]\n");
    return 64;
  }
  std::fflush(stdout);
  return fehler ? 1 : 0;
}
