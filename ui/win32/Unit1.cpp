/*
 * Builds the Win32 main window by hand from the shared layout table: it registers two window
 * classes and creates the top-level window first to learn its monitor's DPI. Then it creates each
 * control scaled by skala_, orders the focus chain, sets the font and contents, and lays out the
 * aligned controls. h_ maps each Element to its HWND and element() maps an HWND back, so messages
 * from children reach per-element logic. Containers forward their children's notifications to the
 * main window procedure, which handles commands, colours, owner-drawn items, DPI changes and
 * closing. A subclass gives buttons, radio buttons, the list and the memo dialog-like keys and
 * styled borders, while warten pumps messages during work and drops input.
 */
#include "ui/win32/Unit1.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "ui/gemeinsam/kastenmass.hpp"
#include "ui/win32/dpi.hpp"
#include "ui/win32/kasten.hpp"
#include "ui/win32/kennungen.hpp"
#include "ui/win32/stil.hpp"
#include "ui/win32/text.hpp"

using fenster::Art;
using fenster::Ausrichtung;
using fenster::Element;
using fenster::gestaltung;
using win32::farbe;

namespace {

// Class name of every container (panels, pages, groups), registered with behaelterprozedur in
// klassen_anmelden.
constexpr wchar_t behaelterklasse[] = L"TPanel";

// Element values index h_ directly, and element() relies on the same numbering to map an HWND
// back.
std::size_t index(Element e) { return static_cast<std::size_t>(e); }

// The control drawn without the visual styles. UxTheme is no KnownDLL: imported, a copy beside
// the program would be loaded before the system's; taken from System32 at run time instead.
void ohne_thema(HWND w) {
  using Themawahl = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  // Resolved once on first call; if uxtheme.dll or its export is missing, the pointer stays null
  // and controls keep their theme.
  static const Themawahl setzen = []() -> Themawahl {
    const HMODULE m = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m == nullptr) return nullptr;
    return reinterpret_cast<Themawahl>(
        reinterpret_cast<void (*)()>(GetProcAddress(m, "SetWindowTheme")));
  }();
  // Empty strings for both arguments switch the visual style off for this one window.
  if (setzen != nullptr) setzen(w, L"", L"");
}

// The window class of a control of the layout, its styles and whether it shows its text.
struct Klasse {
  // The defaults describe a static control; the kinds that keep this name (fenster, beschriftung)
  // stay STATIC.
  const wchar_t* name = L"STATIC";
  DWORD ws = 0;
  DWORD ex = 0;
  bool mit_text = true;
};

Klasse klasse_von(const fenster::Steuerelement& st) {
  Klasse k;
  // Visibility and enabled state come from the layout entry, and every control clips its siblings
  // so that overlapping controls do not paint over each other.
  k.ws = WS_CHILD | WS_CLIPSIBLINGS | (st.sichtbar ? WS_VISIBLE : 0u) |
         (st.aktiviert ? 0u : static_cast<DWORD>(WS_DISABLED));
  switch (st.art) {
    case Art::fenster:
      break;
    case Art::panel:
    case Art::seite:
      k.name = behaelterklasse;
      k.ws |= WS_CLIPCHILDREN;
      k.ex |= WS_EX_CONTROLPARENT;
      k.mit_text = false;
      // Pages start hidden; seite_zeigen shows the active one after creation.
      if (st.art == Art::seite) k.ws &= ~static_cast<DWORD>(WS_VISIBLE);
      break;
    case Art::knopf:  // drawn by us in a style: the system's theme would paint them white
      k.name = L"BUTTON";
      // Without an active style the system's push button is used; owner-drawn buttons are painted
      // in WM_DRAWITEM by knopf_zeichnen.
      k.ws |= (win32::aktiver_stil ? BS_OWNERDRAW : BS_PUSHBUTTON) | WS_TABSTOP;
      break;
    case Art::seitenregister:
      k.name = WC_TABCONTROLW;
      k.ws |= WS_TABSTOP;
      break;
    case Art::optionsfeld:
      k.name = L"BUTTON";
      // BS_RADIOBUTTON is not the automatic kind: checking is done by markieren, which also moves
      // the tab stop.
      k.ws |= BS_RADIOBUTTON;
      break;
    case Art::beschriftung:
      k.ws |= SS_LEFT | SS_NOPREFIX;
      break;
    case Art::gruppe:  // drawn by us, so that it takes its colours on every system
      k.name = behaelterklasse;
      k.ws |= WS_CLIPCHILDREN;
      k.ex |= WS_EX_CONTROLPARENT;
      break;
    case Art::dateiliste:
      k.name = L"LISTBOX";
      k.ws |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
      // Owner-drawn rows still need LBS_HASSTRINGS so that LB_GETTEXT returns the names in
      // zeile_zeichnen.
      if (win32::aktiver_stil)
        k.ws |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;  // the selection's colours
      k.ex |= WS_EX_CLIENTEDGE;
      k.mit_text = false;
      break;
    case Art::memo:
      k.name = L"EDIT";
      k.ws |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
      k.ex |= WS_EX_CLIENTEDGE;
      break;
  }
  return k;
}

// The width of text in w's font f.
LONG textbreite(HWND w, HFONT f, const std::wstring& text) {
  // Measured on a DC of w with f selected, and the old object is restored before release; if
  // measuring fails, the width is 0 because g starts zeroed.
  HDC dc = GetDC(w);
  HGDIOBJ alt = SelectObject(dc, f);
  SIZE g{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &g);
  SelectObject(dc, alt);
  ReleaseDC(w, dc);
  return g.cx;
}

}  // namespace

TForm1::TForm1() = default;

// The font and every cached brush belong to the form and are deleted with it.
TForm1::~TForm1() {
  if (schrift_) DeleteObject(schrift_);
  for (auto& [f, p] : pinsel_) DeleteObject(p);
}

// Scales a design value to device pixels, rounded to the nearest: at skala_ 1.5, 13 becomes 20
// (19.5 rounds away from zero).
int TForm1::s(int wert) const { return static_cast<int>(std::lround(wert * skala_)); }

void TForm1::skala_bestimmen() {
  // Frame for an empty client rectangle at the current DPI, which is just the borders and caption;
  // its size goes to fenster_skala together with the screen size and the ratio to the design DPI.
  const RECT r =
      win32::rahmen_fuer({0, 0, 0, 0}, static_cast<DWORD>(GetWindowLongPtrW(fenster(), GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongPtrW(fenster(), GWL_EXSTYLE)), dpi_);
  skala_ = fenster::fenster_skala(bildschirm(), {r.right - r.left, r.bottom - r.top},
                                  static_cast<double>(dpi_) / win32::dpi_entwurf);
}

Element TForm1::element(HWND w) const {
  // Linear search; an HWND not in h_ maps to Form1, so colour queries then use the window's
  // colours.
  for (std::size_t i = 0; i < h_.size(); ++i)
    if (h_[i] == w) return static_cast<Element>(i);
  return Element::Form1;
}

void TForm1::schrift_erzeugen() {
  if (schrift_) DeleteObject(schrift_);
  // A negative height asks for a character height in pixels at the current scale; the previous
  // font is deleted first, so each call replaces it.
  schrift_ = CreateFontW(-s(fenster::schrift_pixel), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, win32::breit(fenster::schriftarten[0]).c_str());
  // Every created child gets the new font and redraws; the main window and still-null entries are
  // skipped.
  for (HWND w : h_)
    if (w && w != fenster()) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(schrift_), TRUE);
}

void TForm1::klassen_anmelden(HINSTANCE inst) {
  WNDCLASSEXW k{};
  k.cbSize = sizeof k;
  k.lpfnWndProc = fensterprozedur;
  k.hInstance = inst;
  // Resource 1 is the program's icon, loaded at both the large and the small system size.
  k.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  k.hIconSm = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON), 0));
  k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  k.lpszClassName = win32::fensterklasse;
  RegisterClassExW(&k);
  // The same structure is reused for the container class; only the procedure, class style, icons
  // and name change.
  k.lpfnWndProc = behaelterprozedur;
  k.style = CS_HREDRAW | CS_VREDRAW;  // bevels and frames are drawn from the whole size
  k.hIcon = k.hIconSm = nullptr;
  k.lpszClassName = behaelterklasse;
  RegisterClassExW(&k);
}

void TForm1::hauptfenster_anlegen(HINSTANCE inst) {
  // The window first, to learn the density of its monitor; then everything at that density.
  const auto& form = gestaltung(Element::Form1);
  const DWORD stil = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD stil_ex = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
  // Created at the unscaled design size, with this passed through lpCreateParams so
  // fensterprozedur can attach the form during WM_NCCREATE.
  h_[index(Element::Form1)] = CreateWindowExW(
      stil_ex, win32::fensterklasse, win32::breit(form.text).c_str(), stil, CW_USEDEFAULT,
      CW_USEDEFAULT, form.breite, form.hoehe, nullptr, nullptr, inst, this);
  dpi_ = win32::dpi_von(fenster());
  skala_bestimmen();
  // The scaled design client size is turned into an outer size with the frame for this DPI; the
  // position stays where the system put it.
  const RECT r = win32::rahmen_fuer({0, 0, s(form.breite), s(form.hoehe)}, stil, stil_ex, dpi_);
  SetWindowPos(fenster(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::steuerelement_anlegen(const fenster::Steuerelement& st, HINSTANCE inst) {
  // Pages stand beside their register, over its display area, so that the register stays
  // a stop of the focus chain of its own.
  HWND eltern = st.art == Art::seite ? GetParent(h(st.eltern)) : h(st.eltern);
  // Only classes that show text get it; containers and the list are created with empty text.
  const Klasse k = klasse_von(st);
  const std::wstring text = k.mit_text ? win32::breit(st.text) : std::wstring();
  // The control ID from kennung is how befehl recognises WM_COMMAND sources; this reaches
  // behaelterprozedur through lpCreateParams for containers.
  HWND w = CreateWindowExW(
      k.ex, k.name, text.c_str(), k.ws, s(st.links), s(st.oben), s(st.breite), s(st.hoehe), eltern,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kennung(st.element))), inst, this);
  h_[index(st.element)] = w;
  if (st.art == Art::seitenregister) {
    TCITEMW t{};
    t.mask = TCIF_TEXT;
    int i = 0;
    // One tab per page, in the order given by kinder; seite_zeigen and the TCN_SELCHANGE handler
    // rely on tab index i matching that order.
    for (Element seite : fenster::kinder(st.element)) {
      std::wstring reiter = win32::breit(gestaltung(seite).text);
      t.pszText = reiter.data();
      SendMessageW(w, TCM_INSERTITEMW, static_cast<WPARAM>(i++), reinterpret_cast<LPARAM>(&t));
    }
  }
  if (st.art == Art::optionsfeld) ohne_thema(w);  // themed, they would take no colour of ours
  // Subclass ID 1 with this as reference data; unterklasse removes it on WM_NCDESTROY.
  if (st.art == Art::knopf || st.art == Art::optionsfeld || st.art == Art::dateiliste ||
      st.art == Art::memo)
    SetWindowSubclass(w, unterklasse, 1, reinterpret_cast<DWORD_PTR>(this));
  if (st.art == Art::knopf) win32::knopf_einrichten(w);
}

void TForm1::fokuskette_ordnen() {
  // The order of the focus chain is the order of the siblings: each parent's children in their
  // tab order; the pages, which stand beside their register, after the window's other children.
  for (const auto& st : gestaltung()) {
    // The register's layout children are the pages, which are not its window children; they are
    // ordered among Form1's children below.
    if (st.art == Art::seitenregister) continue;
    auto kinder = fenster::kinder(st.element);
    if (st.element == Element::Form1)
      for (Element seite : fenster::kinder(Element::PageControl1)) kinder.push_back(seite);
    // Each sibling is placed directly after the previous one in z-order, starting at the top, and
    // GetNextDlgTabItem follows that order.
    HWND davor = HWND_TOP;
    for (Element e : kinder) {
      SetWindowPos(h(e), davor, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      davor = h(e);
    }
  }
}

void TForm1::inhalte_setzen() {
  for (Element e : {Element::Label1, Element::Label2})  // their width follows the text
    SetWindowPos(h(e), nullptr, 0, 0, textbreite(h(e), schrift_, win32::breit(gestaltung(e).text)),
                 s(gestaltung(e).hoehe), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND liste = h(Element::FileListBox1);
  // Row height for the list; for owner-drawn rows it is also given in WM_MEASUREITEM during
  // creation.
  SendMessageW(liste, LB_SETITEMHEIGHT, 0, s(fenster::zeilenhoehe));
  // A name wider than the list scrolls it sideways, measured in the list's font.
  const auto listenschrift = reinterpret_cast<HFONT>(SendMessageW(liste, WM_GETFONT, 0, 0));
  LONG breitester = 0;
  for (const auto& name : konv::listen_namen(konv::system_dateisystem(), Pfad)) {
    const std::wstring n = win32::breit(name);
    SendMessageW(liste, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    breitester = std::max(breitester, textbreite(liste, listenschrift, n));
  }
  // Example: a widest name of 240 pixels at skala_ 1.0 gives an extent of 246; with no names the
  // extent is just the 6-pixel margin.
  SendMessageW(liste, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(breitester + s(6)), 0);
  std::wstring hilfe;
  // The help lines are joined with CRLF, the line break a multi-line edit needs, followed by a
  // blank line and the version line.
  for (const auto& zeile : fenster::hilfetext) {
    if (!hilfe.empty()) hilfe += L"\r\n";
    hilfe += win32::breit(zeile);
  }
  hilfe += L"\r\n\r\n" + win32::breit(fenster::versionszeile());
  SetWindowTextW(h(Element::Memo1), hilfe.c_str());
}

// The order matters: classes before windows, the main window before the controls so s() knows the
// DPI, controls before the focus chain and the font, the font before labels are measured, and
// layout last.
void TForm1::erzeugen() {
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  klassen_anmelden(inst);
  hauptfenster_anlegen(inst);
  for (const auto& st : gestaltung())
    if (st.element != Element::Form1) steuerelement_anlegen(st, inst);
  fokuskette_ordnen();
  schrift_erzeugen();
  inhalte_setzen();
  seite_zeigen(fenster::aktive_seite);
  anordnen();
}

// Returns at once while no main window handle exists yet.
void TForm1::anordnen() {
  if (!fenster()) return;
  for (const auto& st : gestaltung()) {  // parents before their children
    if (st.element == Element::Form1 || st.ausrichtung == Ausrichtung::keine) continue;
    HWND w = h(st.element);
    RECT p;
    if (st.art == Art::seite) {  // the register's display area
      HWND reg = h(st.eltern);
      GetClientRect(reg, &p);
      TabCtrl_AdjustRect(reg, FALSE, &p);
      // The display area is mapped from the register's client coordinates into the page's parent,
      // because pages are siblings of the register.
      MapWindowPoints(reg, GetParent(w), reinterpret_cast<POINT*>(&p), 2);
      MoveWindow(w, p.left, p.top, p.right - p.left, p.bottom - p.top, TRUE);
      continue;
    }
    GetClientRect(GetParent(w), &p);
    // Position and size come from the shared layout rules for the parent's current client size at
    // skala_.
    const auto r = fenster::anordnen(st.element, {p.right, p.bottom}, skala_);
    MoveWindow(w, r.links, r.oben, r.breite, r.hoehe, TRUE);
    // The register's window region depends on its display area, so it is rebuilt after each move.
    if (st.art == Art::seitenregister) register_ausschneiden();
  }
  // Runs after every aligned control has moved, because it clips against their final rectangles.
  neben_ausgerichteten();
}

// A control laid out where an aligned sibling stands in a narrow window (RadioButton1 under
// GroupBox1) paints only beside it, never over the sibling's frame or list.
void TForm1::neben_ausgerichteten() {
  // Only visible, non-aligned controls inside a container are considered; controls placed directly
  // on Form1 are skipped.
  for (const auto& st : gestaltung()) {
    if (st.element == Element::Form1 || st.ausrichtung != Ausrichtung::keine || !st.sichtbar ||
        st.eltern == Element::Form1)
      continue;
    HWND w = h(st.element);
    RECT eigen;
    GetWindowRect(w, &eigen);
    // The region is in the control's own window coordinates and starts as its whole rectangle;
    // each visible aligned sibling that overlaps it is cut out.
    HRGN rgn = CreateRectRgn(0, 0, eigen.right - eigen.left, eigen.bottom - eigen.top);
    bool beschnitten = false;
    for (Element g : fenster::kinder(st.eltern)) {
      if (gestaltung(g).ausrichtung == Ausrichtung::keine ||
          !(GetWindowLongPtrW(h(g), GWL_STYLE) & WS_VISIBLE))
        continue;
      RECT r, x;
      GetWindowRect(h(g), &r);
      if (!IntersectRect(&x, &eigen, &r)) continue;
      OffsetRect(&x, -eigen.left, -eigen.top);
      HRGN loch = CreateRectRgnIndirect(&x);
      CombineRgn(rgn, rgn, loch, RGN_DIFF);
      DeleteObject(loch);
      beschnitten = true;
    }
    if (beschnitten) {
      SetWindowRgn(w, rgn, TRUE);  // the system owns rgn now
    } else {
      DeleteObject(rgn);
      // When nothing overlaps, any earlier region is removed so the control paints fully again.
      if (GetWindowRgnBox(w, &eigen) != ERROR) SetWindowRgn(w, nullptr, TRUE);
    }
  }
}

// The register never paints over the pages that stand on its display area.
void TForm1::register_ausschneiden() {
  HWND reg = h(Element::PageControl1);
  RECT c, innen;
  GetClientRect(reg, &c);
  innen = c;
  TabCtrl_AdjustRect(reg, FALSE, &innen);
  // The client area minus the display area leaves the tab strip and border, and the pages show
  // through the hole.
  HRGN rgn = CreateRectRgnIndirect(&c);
  HRGN loch = CreateRectRgnIndirect(&innen);
  CombineRgn(rgn, rgn, loch, RGN_DIFF);
  DeleteObject(loch);
  SetWindowRgn(reg, rgn, TRUE);  // the system owns rgn now
}

// --- what Formular asks of the toolkit

void TForm1::informieren(const std::string& text) {
  // Modal box with the information title and a single OK button; the window is updated at once
  // where the box covered it.
  win32::kasten_zeigen(fenster(), win32::breit(fenster::informationen), win32::breit(text),
                       win32::Symbol::information, {{win32::breit(fenster::knopf_ok), IDOK}}, IDOK);
  UpdateWindow(fenster());
}

bool TForm1::fragen(const std::string& text) {
  const int r = win32::kasten_zeigen(
      fenster(), win32::breit(fenster::informationen), win32::breit(text),
      win32::Symbol::information,
      {{win32::breit(fenster::knopf_ja), IDYES}, {win32::breit(fenster::knopf_nein), IDNO}}, IDYES);
  // Forces a synchronous repaint of the window and every child after the box closes.
  RedrawWindow(fenster(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Only IDYES counts as yes.
  return r == IDYES;
}

void TForm1::fehler_zeigen(const std::string& text) {
  // Errors use the application title and the error symbol instead of the information title.
  win32::kasten_zeigen(fenster(), win32::anwendungstitel(), win32::breit(text),
                       win32::Symbol::fehler, {{win32::breit(fenster::knopf_ok), IDOK}}, IDOK);
}

bool TForm1::ist_markiert(Element optionsfeld) const {
  return SendMessageW(h(optionsfeld), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::markieren(Element optionsfeld) {
  // The radio buttons of a parent form one group: one checked, and only that one a stop.
  for (Element e : fenster::kinder(gestaltung(optionsfeld).eltern)) {
    if (gestaltung(e).art != Art::optionsfeld) continue;
    const bool an = e == optionsfeld;
    SendMessageW(h(e), BM_SETCHECK, an ? BST_CHECKED : BST_UNCHECKED, 0);
    LONG_PTR ws = GetWindowLongPtrW(h(e), GWL_STYLE);
    // Only the checked button keeps WS_TABSTOP, so Tab enters the group at the selected one, and
    // arrow keys move within it (see unterklasse).
    ws = an ? (ws | WS_TABSTOP) : (ws & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(h(e), GWL_STYLE, ws);
  }
}

int TForm1::eintraege(Element liste) const {
  return static_cast<int>(SendMessageW(h(liste), LB_GETCOUNT, 0, 0));
}

void TForm1::aktivieren(Element e, bool an) {
  HWND w = h(e);
  if (!an && GetFocus() == w) {  // the focus moves on along the chain
    HWND weiter = GetNextDlgTabItem(fenster(), w, FALSE);
    // If there is no other stop, the next item may be w itself or null; the focus then goes to the
    // main window.
    SetFocus(weiter && weiter != w ? weiter : fenster());
  }
  EnableWindow(w, an ? TRUE : FALSE);
}

int TForm1::breite(Element e) const {
  RECT r;
  GetWindowRect(h(e), &r);
  return r.right - r.left;
}

void TForm1::links_setzen(Element e, int links) {
  HWND w = h(e);
  RECT r;
  GetWindowRect(w, &r);
  // The screen rectangle is mapped into the parent's client coordinates to keep the current top;
  // links is already in parent pixels.
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(w, nullptr, links, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::seite_zeigen(Element seite) {
  const auto seiten = fenster::kinder(gestaltung(seite).eltern);
  for (std::size_t i = 0; i < seiten.size(); ++i) {
    // The register's selection follows the shown page, and every other page of the same register
    // is hidden.
    if (seiten[i] == seite) SendMessageW(h(gestaltung(seite).eltern), TCM_SETCURSEL, i, 0);
    ShowWindow(h(seiten[i]), seiten[i] == seite ? SW_SHOW : SW_HIDE);
  }
}

void TForm1::text_setzen(Element e, std::u16string_view text) {
  // Copies UTF-16 units directly into wchar_t, which is 16 bits wide on Windows.
  const std::wstring t(text.begin(), text.end());
  SetWindowTextW(h(e), t.c_str());
}

fenster::Groesse TForm1::bildschirm() const {
  // Size of the primary monitor in pixels.
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

fenster::Groesse TForm1::aussen() const {
  RECT r;
  GetWindowRect(fenster(), &r);
  return {r.right - r.left, r.bottom - r.top};
}

void TForm1::fenster_setzen(int links, int oben) {
  SetWindowPos(fenster(), nullptr, links, oben, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Posted, so closing goes through WM_CLOSE and FormCloseQuery after the current handler returns.
void TForm1::schliessen() { PostMessageW(fenster(), WM_CLOSE, 0, 0); }

void TForm1::arbeit_beginnt() {
  // While beschaeftigt_ is set, WM_SETCURSOR keeps the wait cursor over the client area; anteil_ 0
  // starts an empty bar.
  beschaeftigt_ = true;
  anteil_ = 0;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  warten();
}

void TForm1::fortschritt(const fenster::Fortschritt& f) {
  anteil_ = f.anteil;
  HWND leiste = h(Element::Panel1);
  RECT r;
  GetClientRect(leiste, &r);
  // Only the strip at the bottom of Panel1 where the bar lies is invalidated, without erasing, and
  // warten then paints it.
  r.top = r.bottom - s(fenster::fortschritt_hoehe);
  InvalidateRect(leiste, &r, FALSE);
  warten();
}

void TForm1::arbeit_endet() {
  beschaeftigt_ = false;
  // -1 means no bar, so leiste_zeichnen draws none; the whole panel is repainted.
  anteil_ = -1;
  InvalidateRect(h(Element::Panel1), nullptr, TRUE);
  POINT p;
  GetCursorPos(&p);
  // Moving the cursor to where it already is makes the system send WM_SETCURSOR again, so the
  // control beneath picks its own cursor.
  SetCursorPos(p.x, p.y);  // the cursor of what lies under it again
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void TForm1::warten() {
  MSG m;
  // Drains the queue during long work: keyboard and mouse input is dropped so nothing can be
  // clicked or typed, except Alt+F4, which still reaches the window.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    const bool eingabe = (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                         (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST);
    const bool alt_f4 = m.message == WM_SYSKEYDOWN && m.wParam == VK_F4;
    if (eingabe && !alt_f4) continue;
    // WM_QUIT is posted again so the main loop still sees it, and draining stops.
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Pending paints, including the progress bar, are carried out at once.
  RedrawWindow(fenster(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// --- colours

HBRUSH TForm1::pinsel(COLORREF f) {
  // One brush per colour, created on first use and kept until the destructor; the map reference is
  // filled in place.
  auto& p = pinsel_[f];
  if (!p) p = CreateSolidBrush(f);
  return p;
}

COLORREF TForm1::hintergrund(Element e) const {
  const auto& st = gestaltung(e);
  // With a style, the colour follows the control's kind; other kinds take their parent's
  // background, and a register takes its window's.
  if (win32::aktiver_stil) {
    const auto& s = *win32::aktiver_stil;
    switch (st.art) {
      case Art::fenster:
        return farbe(s.flaeche);
      case Art::panel:
        return farbe(s.leiste);
      case Art::seite:
        return farbe(s.seite);
      case Art::dateiliste:
      case Art::memo:
        return farbe(s.feld);
      default:
        return hintergrund(st.art == Art::seitenregister ? Element::Form1 : st.eltern);
    }
  }
  // Without a style, the layout's own colour is used, otherwise it is inherited up the parents to
  // Form1's system button face; a page asks Form1 directly because its layout parent is the
  // register.
  if (st.hintergrund) return farbe(*st.hintergrund);
  if (e == Element::Form1) return GetSysColor(COLOR_BTNFACE);
  return hintergrund(st.art == Art::seite ? Element::Form1 : st.eltern);
}

COLORREF TForm1::schriftfarbe(Element e) const {
  const auto& st = gestaltung(e);
  if (win32::aktiver_stil) {
    const auto& s = *win32::aktiver_stil;
    switch (st.art) {
      case Art::optionsfeld:
      case Art::beschriftung:
        return farbe(s.beschriftung);
      case Art::gruppe:
        return farbe(s.gruppe);
      case Art::dateiliste:
      case Art::memo:
        return farbe(s.feld_text);
      default:
        return farbe(s.text);
    }
  }
  // Without a style, the layout's text colour is used, or else the system's window text colour.
  return st.schrift ? farbe(*st.schrift) : GetSysColor(COLOR_WINDOWTEXT);
}

LRESULT TForm1::farben_setzen(HDC dc, HWND steuerelement) {
  // The returned brush paints the control's background; it stays owned by pinsel_, so the control
  // must not delete it.
  const Element e = element(steuerelement);
  const COLORREF grund = hintergrund(e);
  SetTextColor(dc, schriftfarbe(e));
  SetBkColor(dc, grund);
  return reinterpret_cast<LRESULT>(pinsel(grund));
}

void TForm1::leiste_zeichnen(HWND w, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  // The background is filled first, then either the style's 1-pixel top and bottom lines or a
  // raised and sunken edge, and then the bar inside that border.
  FillRect(dc, &r, pinsel(hintergrund(Element::Panel1)));
  const auto& stil = win32::aktiver_stil;
  RECT b = r;
  if (stil) {  // a line along the top and one along the bottom, as the style's borders
    RECT oben{r.left, r.top, r.right, r.top + 1}, unten{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &oben, pinsel(farbe(stil->leiste_oben)));
    FillRect(dc, &unten, pinsel(farbe(stil->leiste_unten)));
    InflateRect(&b, 0, -1);
  } else {
    DrawEdge(dc, &r, BDR_RAISEDOUTER | BDR_SUNKENINNER, BF_RECT);
    InflateRect(&b, -2, -2);
  }
  if (anteil_ >= 0) {
    b.top = b.bottom - s(fenster::fortschritt_hoehe);
    // Example: an inner width of 300 with anteil_ 0.4 fills 120 pixels; values outside 0 to 1 are
    // clamped.
    b.right = b.left + static_cast<int>((b.right - b.left) * std::clamp(anteil_, 0.0, 1.0));
    FillRect(dc, &b, stil ? pinsel(farbe(stil->fortschritt)) : GetSysColorBrush(COLOR_HIGHLIGHT));
  }
}

// A row of the list: the style's selection, the focus rectangle on the focused row.
void TForm1::zeile_zeichnen(const DRAWITEMSTRUCT& d) {
  const auto& stil = *win32::aktiver_stil;
  HDC dc = d.hDC;
  // itemID -1 means an empty list, which gets no row but can still get the focus rectangle below.
  if (d.itemID != static_cast<UINT>(-1)) {
    const bool gewaehlt = (d.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &d.rcItem, pinsel(farbe(gewaehlt ? stil.auswahl : stil.feld)));
    const auto laenge = SendMessageW(d.hwndItem, LB_GETTEXTLEN, d.itemID, 0);
    // The buffer holds the reported length plus the terminator; a negative result such as LB_ERR
    // leaves an empty string after the resize.
    std::wstring t(static_cast<std::size_t>(std::max<LRESULT>(laenge, 0)) + 1, L'\0');
    t.resize(static_cast<std::size_t>(std::max<LRESULT>(
        SendMessageW(d.hwndItem, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(t.data())), 0)));
    HGDIOBJ alt = SelectObject(dc, schrift_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, farbe(gewaehlt ? stil.auswahl_text : stil.feld_text));
    RECT r = d.rcItem;
    r.left += s(2);
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, alt);
  }
  // The focused row gets a focus rectangle whether or not it holds an item, drawn after the field
  // colours are set.
  if (d.itemState & ODS_FOCUS) {
    SetTextColor(dc, farbe(stil.feld_text));
    SetBkColor(dc, farbe(stil.feld));
    DrawFocusRect(dc, &d.rcItem);
  }
}

void TForm1::gruppe_zeichnen(HWND w, HDC dc) {
  const Element e = element(w);
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, pinsel(hintergrund(e)));
  HGDIOBJ alt = SelectObject(dc, schrift_);
  const std::wstring t = win32::breit(gestaltung(e).text);
  SIZE g{};
  GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &g);
  RECT rahmen = r;
  // The frame starts at half the text height, so the caption sits centred on its top line.
  rahmen.top = g.cy / 2;
  if (win32::aktiver_stil)
    win32::rahmen(dc, rahmen, farbe(win32::aktiver_stil->gruppe_rand), 1);
  else
    DrawEdge(dc, &rahmen, EDGE_ETCHED, BF_RECT);
  // The caption's box is cleared with the background to break the frame line: it starts 8 scaled
  // pixels in and is 4 wider than the text.
  RECT text{s(8), 0, s(8) + g.cx + s(4), g.cy};
  FillRect(dc, &text, pinsel(hintergrund(e)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, schriftfarbe(e));
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &text,
            DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, alt);
}

// --- messages

void TForm1::befehl(int id, int code) {
  // A click reported while Button1 is disabled is ignored; the click handlers run through
  // ausfuehren.
  if (id == win32::kennung(Element::Button1) && code == BN_CLICKED) {
    if (IsWindowEnabled(h(Element::Button1)))
      ausfuehren([this] { Button1Click(h(Element::Button1)); });
  } else if (id == win32::kennung(Element::Button2) && code == BN_CLICKED) {
    ausfuehren([this] { Button2Click(h(Element::Button2)); });
  } else if (id == win32::kennung(Element::FileListBox1) && code == LBN_SELCHANGE) {
    ausfuehren([this] { FileListBox1Click(h(Element::FileListBox1)); });
  } else if (code == BN_CLICKED) {
    for (Element e : {Element::RadioButton1, Element::RadioButton2})
      if (id == win32::kennung(e)) markieren(e);
  }
}

LRESULT CALLBACK TForm1::fensterprozedur(HWND w, UINT n, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE comes before CreateWindowExW returns; the form pointer is stored in the window's
  // user data and the handle in h_ already then.
  if (n == WM_NCCREATE) {
    auto* f = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
    f->h_[index(Element::Form1)] = w;
  }
  auto* f = reinterpret_cast<TForm1*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE find no form and go to the default procedure.
  return f ? f->nachricht(n, wp, lp) : DefWindowProcW(w, n, wp, lp);
}

LRESULT TForm1::nachricht(UINT n, WPARAM wp, LPARAM lp) {
  HWND w = fenster();
  switch (n) {
    case WM_COMMAND:
      befehl(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_NOTIFY: {
      const auto* kopf = reinterpret_cast<const NMHDR*>(lp);
      if (kopf->hwndFrom == h(Element::PageControl1) && kopf->code == TCN_SELCHANGE) {
        const auto seiten = fenster::kinder(Element::PageControl1);
        // The tab index is mapped to its page; an out-of-range index, such as -1 for no selection
        // cast to size_t, is ignored.
        const auto i = static_cast<std::size_t>(SendMessageW(kopf->hwndFrom, TCM_GETCURSEL, 0, 0));
        if (i < seiten.size()) seite_zeigen(seiten[i]);
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return farben_setzen(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_MEASUREITEM: {  // the list's rows, asked while it is created
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Only list rows are measured; other owner-drawn controls get the default answer.
      if (m->CtlType != ODT_LISTBOX) break;
      m->itemHeight = static_cast<UINT>(s(fenster::zeilenhoehe));
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // Without a style nothing is owner-drawn, so the default procedure handles the message.
      if (!win32::aktiver_stil) break;
      if (d->CtlType == ODT_BUTTON)
        win32::knopf_zeichnen(*d, *win32::aktiver_stil, schrift_);
      else if (d->CtlType == ODT_LISTBOX)
        zeile_zeichnen(*d);
      return TRUE;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(w, &r);
      // Erases with the window's background brush and returns 1, so the system does not erase
      // again.
      FillRect(reinterpret_cast<HDC>(wp), &r, pinsel(hintergrund(Element::Form1)));
      return 1;
    }
    case WM_SIZE:
      anordnen();
      return 0;
    case WM_SETCURSOR:
      // The wait cursor is shown only over the client area; the frame and caption keep their own
      // cursors.
      if (beschaeftigt_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND fokus = GetFocus();
        // The focused child is remembered on deactivation so that activation can restore it.
        if (fokus && IsChild(w, fokus)) fokus_ = fokus;
      } else {  // the focus back where it was, at first the chain's first stop
        // A remembered control that has since been destroyed, disabled or hidden is replaced by
        // the first tab stop.
        if (!fokus_ || !IsWindow(fokus_) || !IsWindowEnabled(fokus_) || !IsWindowVisible(fokus_))
          fokus_ = GetNextDlgTabItem(w, nullptr, FALSE);
        if (fokus_) {
          SetFocus(fokus_);
          return 0;
        }
      }
      break;
    case WM_DPICHANGED: {
      const double alt = skala_;
      // The new DPI is in the high word of wParam; lParam points to the window rectangle the
      // system suggests.
      dpi_ = HIWORD(wp);
      skala_bestimmen();
      // Every control keeps its place at the new density; the aligned ones follow the frame.
      for (const auto& st : gestaltung()) {
        HWND c = h(st.element);
        if (st.element == Element::Form1 || st.ausrichtung != Ausrichtung::keine) continue;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
        // Example: from skala_ 1.0 to 1.5, a control at left 40 with width 75 moves to 60 with
        // width 113 (112.5 rounded).
        const auto um = [&](LONG v) { return static_cast<int>(std::lround(v * skala_ / alt)); };
        MoveWindow(c, um(r.left), um(r.top), um(r.right - r.left), um(r.bottom - r.top), FALSE);
      }
      schrift_erzeugen();
      // The font and row height are renewed at the new scale before the window takes the suggested
      // rectangle, and anordnen then places the aligned controls for it.
      SendMessageW(h(Element::FileListBox1), LB_SETITEMHEIGHT, 0, s(fenster::zeilenhoehe));
      const auto* neu = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(w, nullptr, neu->left, neu->top, neu->right - neu->left, neu->bottom - neu->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      anordnen();
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    }
    case WM_CLOSE: {
      // FormCloseQuery can clear CanClose to refuse; otherwise the window is destroyed, and
      // WM_DESTROY ends the loop.
      bool CanClose = true;
      FormCloseQuery(this, CanClose);
      if (CanClose) DestroyWindow(w);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, n, wp, lp);
}

LRESULT CALLBACK TForm1::behaelterprozedur(HWND w, UINT n, WPARAM wp, LPARAM lp) {
  // Same pattern as fensterprozedur, but only the form pointer is stored; steuerelement_anlegen
  // puts the container's handle into h_ after creation.
  if (n == WM_NCCREATE)
    SetWindowLongPtrW(
        w, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  auto* f = reinterpret_cast<TForm1*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  return f ? f->behaelter(w, n, wp, lp) : DefWindowProcW(w, n, wp, lp);
}

// Panel1 and the pages: their own background; what their children report goes to the window.
LRESULT TForm1::behaelter(HWND w, UINT n, WPARAM wp, LPARAM lp) {
  switch (n) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // Forwarded so that a control on a panel or page is coloured, drawn and handled the same way
      // as one on the main window.
      return SendMessageW(fenster(), n, wp, lp);
    case WM_CLOSE:
      // Escape in an edit, Ctrl+W, Alt+F4 on a child: the window's close rule, never the
      // container alone.
      return SendMessageW(fenster(), WM_CLOSE, 0, 0);
    case WM_ERASEBKGND:
      // Erasing is skipped because WM_PAINT fills the whole client area itself, which avoids
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (w == h(Element::Panel1)) {
        leiste_zeichnen(w, dc);
      } else if (gestaltung(element(w)).art == Art::gruppe) {
        gruppe_zeichnen(w, dc);
      } else {
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, pinsel(hintergrund(element(w))));
      }
      EndPaint(w, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(w, n, wp, lp);
  }
}

void TForm1::rand_zeichnen(HWND w, bool fokus) {
  const auto& stil = *win32::aktiver_stil;
  RECT r;
  GetWindowRect(w, &r);
  OffsetRect(&r, -r.left, -r.top);
  // The list gets a thick border in the focus colour while focused; otherwise, and always for the
  // memo, it gets a 1-pixel border line and the rest of the edge width in the field colour.
  const bool liste = gestaltung(element(w)).art == Art::dateiliste;
  const int kante = GetSystemMetrics(SM_CXEDGE);
  // A window DC covers the non-client area, where the client edge lies.
  HDC dc = GetWindowDC(w);
  if (fokus && liste) {
    win32::rahmen(dc, r, farbe(stil.feld_fokus), kante);
  } else {
    win32::rahmen(dc, r, farbe(stil.feld_rand), 1);
    InflateRect(&r, -1, -1);
    win32::rahmen(dc, r, farbe(stil.feld), kante - 1);
  }
  ReleaseDC(w, dc);
}

// The edit's own commands under German names, at the mouse or, from the keyboard, at the caret.
void TForm1::kontextmenue(HWND edit, LPARAM wo) {
  POINT p{GET_X_LPARAM(wo), GET_Y_LPARAM(wo)};
  // A position of -1 means the menu was opened from the keyboard; it then opens at the start of
  // the selection, or at the edit's corner if that position is unknown.
  if (wo == -1) {
    DWORD anfang = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&anfang), 0);
    const LRESULT ort = SendMessageW(edit, EM_POSFROMCHAR, anfang, 0);
    p = {static_cast<short>(LOWORD(ort)), static_cast<short>(HIWORD(ort))};
    if (ort == -1) p = {0, 0};
    ClientToScreen(edit, &p);
  }
  DWORD anfang = 0, ende = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&anfang), reinterpret_cast<LPARAM>(&ende));
  // Selection, writability and length decide which items are enabled; a read-only edit shows only
  // copy and select all.
  const bool auswahl = ende > anfang;
  const bool schreibbar = (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) == 0;
  const int laenge = GetWindowTextLengthW(edit);
  enum : UINT { rueckgaengig = 1, ausschneiden, kopieren, einfuegen, loeschen, alles };
  HMENU m = CreatePopupMenu();
  const auto punkt = [m](UINT id, const fenster::Menuepunkt& eintrag, bool an) {
    const std::wstring t = win32::breit(eintrag.text) + L'\t' + win32::breit(eintrag.kuerzel);
    AppendMenuW(m, MF_STRING | (an ? MF_ENABLED : MF_GRAYED), id, t.c_str());
  };
  if (schreibbar) {
    punkt(rueckgaengig, fenster::menue_rueckgaengig, SendMessageW(edit, EM_CANUNDO, 0, 0) != 0);
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    punkt(ausschneiden, fenster::menue_ausschneiden, auswahl);
  }
  punkt(kopieren, fenster::menue_kopieren, auswahl);
  if (schreibbar) {
    punkt(einfuegen, fenster::menue_einfuegen, IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
    punkt(loeschen, fenster::menue_loeschen, auswahl);
  }
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  punkt(alles, fenster::menue_alles_markieren,
        laenge > 0 && !(anfang == 0 && ende == static_cast<DWORD>(laenge)));
  SetFocus(edit);
  // TPM_RETURNCMD returns the chosen ID instead of posting WM_COMMAND; 0 for a dismissed menu
  // falls through to the default case.
  const UINT befehl = static_cast<UINT>(TrackPopupMenu(
      m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, edit, nullptr));
  DestroyMenu(m);
  switch (befehl) {
    case rueckgaengig:
      SendMessageW(edit, EM_UNDO, 0, 0);
      break;
    case ausschneiden:
      SendMessageW(edit, WM_CUT, 0, 0);
      break;
    case kopieren:
      SendMessageW(edit, WM_COPY, 0, 0);
      break;
    case einfuegen:
      SendMessageW(edit, WM_PASTE, 0, 0);
      break;
    case loeschen:
      SendMessageW(edit, WM_CLEAR, 0, 0);
      break;
    case alles:
      SendMessageW(edit, EM_SETSEL, 0, -1);
      break;
    default:
      break;
  }
}

// Returns true when a Tab message for the memo was handled: Tab inserts a tab character, while
// Shift+Tab and Ctrl+Tab move the focus back or forward.
bool TForm1::tab_im_memo(const MSG& m) {
  HWND memo = h(Element::Memo1);
  if (m.hwnd != memo || m.wParam != VK_TAB) return false;
  if (m.message == WM_CHAR) return true;  // typed on the key itself
  if (m.message != WM_KEYDOWN) return false;
  const bool zurueck = GetKeyState(VK_SHIFT) < 0;
  if (zurueck || GetKeyState(VK_CONTROL) < 0) {
    if (HWND naechstes = GetNextDlgTabItem(fenster(), memo, zurueck)) SetFocus(naechstes);
  } else {
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\t"));
  }
  return true;
}

LRESULT CALLBACK TForm1::unterklasse(HWND w, UINT n, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR daten) {
  // Static entry point; daten is the form pointer passed to SetWindowSubclass.
  return reinterpret_cast<TForm1*>(daten)->unterklasse(w, n, wp, lp);
}

// The keyboard as on Windows' own dialogs, for controls that are not in a dialog.
LRESULT TForm1::unterklasse(HWND w, UINT n, WPARAM wp, LPARAM lp) {
  const Element e = element(w);
  const Art art = gestaltung(e).art;
  switch (n) {
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(w, n, wp, lp);
      const auto* m = reinterpret_cast<const MSG*>(lp);
      // Radio buttons ask for the arrow keys, which WM_KEYDOWN handles.
      if (art == Art::optionsfeld) code |= DLGC_WANTARROWS;
      if (art == Art::memo) {
        // Tab types a tab and Return a line; Shift+Tab, Ctrl+Tab and Escape are the window's.
        // Reached by Tab, the text is not selected (a key would replace all of it).
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_HASSETSEL);
        const bool tab = m && m->message == WM_KEYDOWN && m->wParam == VK_TAB &&
                         GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0;
        // DLGC_WANTMESSAGE is requested only for a plain Tab or Return key-down, so dialog-style
        // navigation leaves those keys to the memo.
        if (tab || (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN))
          code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (art == Art::knopf && !win32::aktiver_stil)  // owner-drawn, they show it themselves
        SendMessageW(w, BM_SETSTYLE, n == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      if (win32::aktiver_stil && (art == Art::optionsfeld || art == Art::dateiliste)) {
        // The default handling runs first; then the radio button is repainted for its focus mark,
        // or the list's border is redrawn in the matching colour.
        const LRESULT r = DefSubclassProc(w, n, wp, lp);
        if (art == Art::optionsfeld) InvalidateRect(w, nullptr, TRUE);
        if (art == Art::dateiliste) rand_zeichnen(w, n == WM_SETFOCUS);
        return r;
      }
      break;
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
      if (art == Art::optionsfeld && win32::aktiver_stil) {  // painted again with its focus
        const LRESULT r = DefSubclassProc(w, n, wp, lp);
        InvalidateRect(w, nullptr, TRUE);
        return r;
      }
      break;
    case WM_PAINT:
      if (art == Art::optionsfeld && win32::aktiver_stil && GetFocus() == w) {
        // After the default painting, a dotted rectangle in the style's focus colour is drawn
        // around the focused radio button; the pen is deleted once it is deselected.
        const LRESULT r = DefSubclassProc(w, n, wp, lp);
        HDC dc = GetDC(w);
        RECT c;
        GetClientRect(w, &c);
        HPEN stift = CreatePen(PS_DOT, 1, farbe(win32::aktiver_stil->optionsfeld_fokus));
        HGDIOBJ alt_stift = SelectObject(dc, stift);
        HGDIOBJ alt_pinsel = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, c.left, c.top, c.right, c.bottom);
        SelectObject(dc, alt_pinsel);
        DeleteObject(SelectObject(dc, alt_stift));
        ReleaseDC(w, dc);
        return r;
      }
      break;
    case WM_NCPAINT:
      if ((art == Art::dateiliste || art == Art::memo) && win32::aktiver_stil) {
        const LRESULT r = DefSubclassProc(w, n, wp, lp);
        // The default non-client painting runs first, then the styled border is drawn over the
        // client edge.
        rand_zeichnen(w, GetFocus() == w);
        return r;
      }
      break;
    case WM_CONTEXTMENU:
      if (art == Art::memo) {
        kontextmenue(w, lp);
        return 0;
      }
      break;
    case WM_CHAR:
      // A multi-line edit closes its parent on Escape; the tab is typed on the key itself.
      if (art == Art::memo && (wp == VK_ESCAPE || wp == VK_TAB)) return 0;
      break;
    case WM_KEYDOWN:
      if (art == Art::memo && wp == VK_ESCAPE) return 0;
      if (art == Art::memo && wp == VK_TAB) {
        if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) {
          // Shift reverses the direction; Ctrl+Tab alone moves forward.
          SetFocus(GetNextDlgTabItem(fenster(), w, GetKeyState(VK_SHIFT) < 0));
        } else {
          SendMessageW(w, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\t"));
        }
        return 0;
      }
      if (art == Art::optionsfeld &&
          (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT)) {
        // Any arrow key moves to the first other radio button of the same parent and checks and
        // focuses it; with two buttons that toggles between them.
        for (Element o : fenster::kinder(gestaltung(e).eltern))
          if (o != e && gestaltung(o).art == Art::optionsfeld) {
            markieren(o);
            SetFocus(h(o));
            break;
          }
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (art == Art::dateiliste) {  // clicking the selected entry again counts as well
        const LRESULT r = DefSubclassProc(w, n, wp, lp);
        // A high word of 0 means the point lies on an item; the click acts again only when that
        // item is already selected, since no LBN_SELCHANGE follows then.
        const LRESULT treffer = SendMessageW(w, LB_ITEMFROMPOINT, 0, lp);
        if (HIWORD(treffer) == 0 &&
            SendMessageW(w, LB_GETCURSEL, 0, 0) == static_cast<LRESULT>(LOWORD(treffer)))
          ausfuehren([this] { FileListBox1Click(h(Element::FileListBox1)); });
        return r;
      }
      break;
    case WM_NCDESTROY:
      // The subclass is removed as the window is destroyed, and the default procedure still
      // receives WM_NCDESTROY.
      RemoveWindowSubclass(w, unterklasse, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(w, n, wp, lp);
}
