/*
 * Shows a modal message box built from an empty in-memory dialog template, so the dialog manager
 * handles focus, Return, Escape and access keys while every control is placed in pixels.
 * kasten_zeigen hands a Kasten by pointer through WM_INITDIALOG. kasten_prozedur stores it, and
 * aufbauen creates the font, icons, brush, text window and buttons from the plan of kasten_planen,
 * then sizes and places the box. The text has its own window class, whose Textstand is allocated
 * at creation and freed at destruction. The GDI objects in Kasten are released on WM_DESTROY.
 */
#include "ui/win32/kasten.hpp"

#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "ui/gemeinsam/kastenmass.hpp"
#include "ui/win32/dpi.hpp"
#include "ui/win32/stil.hpp"

namespace win32 {

namespace {

// Lives on kasten_zeigen's stack for the whole modal loop, so the reference members bind to its
// arguments. The handles are filled by aufbauen and released in WM_DESTROY.
struct Kasten {
  HWND besitzer;
  const std::wstring& titel;
  const std::wstring& text;
  Symbol symbol;
  const std::vector<Knopf>& knoepfe;
  int standard;
  HFONT schrift = nullptr;
  HICON bild = nullptr;
  HICON programmbild = nullptr, programmbild_gross = nullptr;
  HBRUSH pinsel = nullptr;
  RECT bild_ort{};
};

// The system's icon drawn for that size (common controls 6), else its usual image scaled.
HICON systemsymbol(PCWSTR name, int groesse) {
  using Laden = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  // Looked up on each call. Without the export the stock icon is copied, so the handle the caller
  // destroys is its own and not the shared one.
  HMODULE cc = GetModuleHandleW(L"comctl32.dll");
  const auto laden = cc ? reinterpret_cast<Laden>(
                              reinterpret_cast<void*>(GetProcAddress(cc, "LoadIconWithScaleDown")))
                        : nullptr;
  HICON h = nullptr;
  if (laden && SUCCEEDED(laden(nullptr, name, groesse, groesse, &h))) return h;
  return CopyIcon(LoadIconW(nullptr, name));
}

// A word wider than the line is broken within it, so that no line is wider than measured.
constexpr UINT textformat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

HFONT nachrichtenschrift(UINT dpi) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  const UINT system_dpi = dpi_von(nullptr);
  // The metrics are at the system density, so the height is rescaled: lfHeight -12 at 96 system
  // dpi becomes -18 on a 144-dpi monitor.
  m.lfMessageFont.lfHeight =
      MulDiv(m.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi));
  return CreateFontIndirectW(&m.lfMessageFont);
}

SIZE textgroesse(HWND fenster, HFONT schrift, const std::wstring& text, int breite_max,
                 UINT format) {
  HDC dc = GetDC(fenster);
  HGDIOBJ alt = SelectObject(dc, schrift);
  // Zero height: DT_CALCRECT grows the bottom to fit the lines as wrapped within breite_max.
  RECT r{0, 0, breite_max, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  SelectObject(dc, alt);
  ReleaseDC(fenster, dc);
  return {r.right - r.left, r.bottom - r.top};
}

HWND kind(HWND eltern, const wchar_t* klasse, const std::wstring& text, DWORD stil, int kennung,
          HFONT schrift) {
  HWND h = CreateWindowExW(0, klasse, text.c_str(), WS_CHILD | WS_VISIBLE | stil, 0, 0, 0, 0,
                           eltern, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kennung)),
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(schrift), FALSE);
  return h;
}

// The box's text: drawn with the font and the flags it was measured with, so that no letter is
// cut where the system's static wraps a line differently (Wine's fonts); with a scroll bar when
// it is taller than its room. Its window text is the whole text.
constexpr wchar_t textklasse[] = L"BibloranKastentext";

struct Textstand {
  HFONT schrift = nullptr;
  COLORREF farbe = 0;
  HBRUSH pinsel = nullptr;
  int oben = 0;    // scrolled by so many pixels
  int hoehe = 0;   // the whole text's, as measured
  int breite = 0;  // the width it was wrapped to, drawn at the same
};

void rollen_auf(HWND w, Textstand& t, int ziel) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(w, SB_VERT, &si)) return;
  // The highest position that still fills the page. A 500-pixel text (nMax 499) in a 200-pixel
  // page stops at 300, showing pixels 300 to 499.
  const int hoechstens = std::max(0, si.nMax - static_cast<int>(si.nPage) + 1);
  ziel = std::clamp(ziel, 0, hoechstens);
  if (ziel == t.oben) return;
  t.oben = ziel;
  si.fMask = SIF_POS;
  si.nPos = ziel;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  InvalidateRect(w, nullptr, TRUE);
}

LRESULT CALLBACK textprozedur(HWND w, UINT n, WPARAM wp, LPARAM lp) {
  auto* t = reinterpret_cast<Textstand*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (n) {
    case WM_NCCREATE:
      // t is null until this point, which is why the other cases check it.
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Textstand));
      break;
    case WM_NCDESTROY:
      delete t;
      SetWindowLongPtrW(w, GWLP_USERDATA, 0);
      break;
    case WM_SETFONT:
      // Only the handle is kept; Kasten deletes the font.
      if (t) t->schrift = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area, so erasing first is not needed.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT c;
      GetClientRect(w, &c);
      FillRect(dc, &c, t && t->pinsel ? t->pinsel : GetSysColorBrush(COLOR_3DFACE));
      if (t) {
        const int laenge = GetWindowTextLengthW(w);
        // One extra place for the null GetWindowTextW writes; the string is then cut to the count
        // it returns.
        std::wstring text(static_cast<std::size_t>(laenge) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(w, text.data(), laenge + 1)));
        SetTextColor(dc, t->farbe);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ alt = SelectObject(dc, t->schrift);
        RECT r = c;
        // Shifted up by the scroll position. The bottom is set far below, so the text is laid out
        // over its whole height and not cut at the window's.
        OffsetRect(&r, 0, -t->oben);
        r.bottom = r.top + 1000000;
        if (t->breite > 0) r.right = r.left + t->breite;  // the room right of it for the ink
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, textformat);
        SelectObject(dc, alt);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_VSCROLL: {
      if (!t) break;
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      GetScrollInfo(w, SB_VERT, &si);
      // A line step is a fixed 16 pixels, a page step the visible height.
      const int zeile = 16, seite = static_cast<int>(si.nPage);
      int ziel = t->oben;
      switch (LOWORD(wp)) {
        case SB_LINEUP:
          ziel -= zeile;
          break;
        case SB_LINEDOWN:
          ziel += zeile;
          break;
        case SB_PAGEUP:
          ziel -= seite;
          break;
        case SB_PAGEDOWN:
          ziel += seite;
          break;
        case SB_TOP:
          ziel = 0;
          break;
        case SB_BOTTOM:
          // nMax lies past the last page; rollen_auf clamps it to the highest position.
          ziel = si.nMax;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // nTrackPos comes from the SIF_ALL query and gives the thumb's place while it is
          // dragged.
          ziel = si.nTrackPos;
          break;
        default:
          break;
      }
      rollen_auf(w, *t, ziel);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Each 120-unit notch moves 48 pixels, and turning forward scrolls toward the top. A delta
      // smaller than one notch divides to zero and does not move.
      if (t) rollen_auf(w, *t, t->oben - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 48);
      return 0;
    case WM_KEYDOWN:
      if (!t) break;
      if (wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT || wp == VK_HOME ||
          wp == VK_END) {
        const WORD was = wp == VK_UP      ? SB_LINEUP
                         : wp == VK_DOWN  ? SB_LINEDOWN
                         : wp == VK_PRIOR ? SB_PAGEUP
                         : wp == VK_NEXT  ? SB_PAGEDOWN
                         : wp == VK_HOME  ? SB_TOP
                                          : SB_BOTTOM;
        // The keys reuse the scroll bar's steps, so both behave alike; other keys go to
        // DefWindowProcW.
        SendMessageW(w, WM_VSCROLL, was, 0);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // The dialog manager then passes the arrow keys here instead of moving the focus with them.
      return DLGC_WANTARROWS;
    // Answers a query for the text's extent in pixels: with wp 0 the whole text's height,
    // otherwise the bottom of the part in view. Without a scroll bar the view's bottom is the
    // client height, and the whole height is the measured one where it is known.
    case kasten_text_rollstand: {
      RECT c;
      GetClientRect(w, &c);
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      if (!(GetWindowLongPtrW(w, GWL_STYLE) & WS_VSCROLL) || !GetScrollInfo(w, SB_VERT, &si))
        return wp == 0 ? t && t->hoehe ? t->hoehe : c.bottom : c.bottom;
      return wp == 0 ? si.nMax + 1 : si.nPos + static_cast<int>(si.nPage);
    }
    default:
      break;
  }
  return DefWindowProcW(w, n, wp, lp);
}

void textklasse_anmelden() {
  // The static initialiser registers the class once per process, on the first box.
  static const bool angemeldet = [] {
    WNDCLASSEXW k{};
    k.cbSize = sizeof k;
    k.lpfnWndProc = textprozedur;
    k.hInstance = GetModuleHandleW(nullptr);
    k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    k.lpszClassName = textklasse;
    return RegisterClassExW(&k) != 0;
  }();
  (void)angemeldet;
}

// The work area of the monitor the box opens on: its owner's, else the primary one.
RECT arbeitsflaeche(HWND besitzer) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(besitzer, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcWork;
}

// From edges to origin and size: {10,20,110,70} gives left 10, top 20, width 100, height 50.
fenster::Rechteck rechteck(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void aufbauen(HWND dlg, Kasten& k) {
  using M = fenster::Kastenmasse;
  // The owner's monitor decides the density, since the box opens over it.
  const UINT dpi = dpi_von(k.besitzer ? k.besitzer : dlg);
  const auto s = [dpi](int v) { return skaliert(v, dpi); };
  k.schrift = nachrichtenschrift(dpi);
  SetWindowTextW(dlg, k.titel.c_str());
  // The program's icon on the box's frame and in the task switcher.
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  // Icon resource 1 of the executable, at the small and the large size for this density. Where a
  // load gives null, that icon is not set.
  k.programmbild =
      static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, s(16), s(16), 0));
  k.programmbild_gross =
      static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, s(32), s(32), 0));
  if (k.programmbild)
    SendMessageW(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(k.programmbild));
  if (k.programmbild_gross)
    SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(k.programmbild_gross));
  // Only the error symbol differs; every other Symbol shows the information icon.
  k.bild = systemsymbol(k.symbol == Symbol::fehler ? IDI_ERROR : IDI_INFORMATION, s(M::symbol));
  // Only a style creates the brush. Without one, pinsel stays null, and the other handlers test it
  // to keep the system's colours.
  if (aktiver_stil) k.pinsel = CreateSolidBrush(farbe(aktiver_stil->kasten));

  // The room on the box's monitor for its client area.
  const DWORD stil = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE));
  const DWORD stil_ex = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE));
  // An empty client rectangle grows by the frame alone, so its width and height are the total
  // thickness of frame and caption.
  const RECT rahmen = rahmen_fuer({0, 0, 0, 0}, stil, stil_ex, dpi);
  const RECT arbeit = arbeitsflaeche(k.besitzer ? k.besitzer : dlg);
  // frei is the largest client area whose frame still fits the work area.
  const fenster::Groesse frei{(arbeit.right - arbeit.left) - (rahmen.right - rahmen.left),
                              (arbeit.bottom - arbeit.top) - (rahmen.bottom - rahmen.top)};
  std::vector<int> knopf_texte;
  for (const Knopf& kn : k.knoepfe)
    knopf_texte.push_back(textgroesse(dlg, k.schrift, kn.text, 10000, DT_SINGLELINE).cx);
  const fenster::Textmessung messen = [&](int breite) {
    const SIZE g = textgroesse(dlg, k.schrift, k.text, breite, textformat);
    return fenster::Groesse{g.cx, g.cy};
  };
  // The scale is 1.5 at 144 dpi. The scroll bar's width is the system metric rescaled: 17 pixels
  // at 96 system dpi becomes 25 on a 144-dpi monitor.
  const fenster::Kastenplan p = fenster::kasten_planen(
      frei, dpi / static_cast<double>(dpi_entwurf), messen, knopf_texte,
      GetSystemMetrics(SM_CXVSCROLL) * static_cast<int>(dpi) / static_cast<int>(dpi_von(nullptr)));

  k.bild_ort = {p.symbol.links, p.symbol.oben, p.symbol.links + p.symbol.breite,
                p.symbol.oben + p.symbol.hoehe};
  textklasse_anmelden();
  HWND t = kind(dlg, textklasse, k.text, p.rollt ? WS_VSCROLL : 0, kasten_text_kennung, k.schrift);
  // The Textstand was allocated by WM_NCCREATE inside CreateWindowExW. The brush is shared with
  // Kasten, which deletes it.
  if (auto* ts = reinterpret_cast<Textstand*>(GetWindowLongPtrW(t, GWLP_USERDATA))) {
    ts->pinsel = k.pinsel;
    // pinsel is set only when aktiver_stil exists, so the style is there when it is read here.
    ts->farbe = k.pinsel ? farbe(aktiver_stil->text) : GetSysColor(COLOR_WINDOWTEXT);
    ts->hoehe = p.text_inhalt.hoehe;
    ts->breite = p.text_inhalt.breite;
  }
  MoveWindow(t, p.text.links, p.text.oben, p.text.breite, p.text.hoehe, FALSE);
  if (p.rollt) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range 0 to height-1 covers every pixel of the text. The page is the window's height, so
    // the thumb shows the share in view.
    si.nMax = p.text_inhalt.hoehe - 1;
    si.nPage = static_cast<UINT>(p.text.hoehe);
    SetScrollInfo(t, SB_VERT, &si, FALSE);
  }
  HWND fokus = nullptr;
  for (std::size_t i = 0; i < k.knoepfe.size(); ++i) {
    const Knopf& kn = k.knoepfe[i];
    const bool standard = kn.kennung == k.standard;
    // In the style drawn as the main window's; the default one is then DM_SETDEFID's alone.
    const DWORD art = aktiver_stil ? BS_OWNERDRAW : standard ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // Only the first button carries WS_GROUP, so all the buttons form one group.
    HWND b = kind(dlg, L"BUTTON", kn.text, WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | art, kn.kennung,
                  k.schrift);
    if (aktiver_stil) knopf_einrichten(b);
    const fenster::Rechteck& r = p.knoepfe[i];
    MoveWindow(b, r.links, r.oben, r.breite, r.hoehe, FALSE);
    // The focus goes to the default button, or to the first button when none has the id standard.
    if (standard || !fokus) fokus = b;
  }
  // Return then presses the button with that id.
  SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(k.standard), 0);

  // The frame around that client area, centred over the owner, kept in the work area.
  const RECT aussen = rahmen_fuer({0, 0, p.client.breite, p.client.hoehe}, stil, stil_ex, dpi);
  const fenster::Groesse a{aussen.right - aussen.left, aussen.bottom - aussen.top};
  std::optional<fenster::Rechteck> ueber;
  // A hidden or absent owner leaves kasten_ort only the work area to place the box in.
  if (k.besitzer && IsWindowVisible(k.besitzer)) {
    RECT b;
    GetWindowRect(k.besitzer, &b);
    ueber = rechteck(b);
  }
  const fenster::Punkt ort = fenster::kasten_ort(rechteck(arbeit), ueber ? &*ueber : nullptr, a);
  // A topmost owner makes the box topmost too, so it is not hidden behind its owner.
  const HWND ebene = k.besitzer && (GetWindowLongPtrW(k.besitzer, GWL_EXSTYLE) & WS_EX_TOPMOST)
                         ? HWND_TOPMOST
                         : HWND_TOP;
  SetWindowPos(dlg, ebene, ort.x, ort.y, a.breite, a.hoehe, SWP_NOACTIVATE);
  SetForegroundWindow(dlg);
  SetFocus(fokus);
}

INT_PTR CALLBACK kasten_prozedur(HWND dlg, UINT nachricht, WPARAM w, LPARAM l) {
  // Null until WM_INITDIALOG stores the Kasten pointer; messages sent earlier find no state, hence
  // the checks below.
  auto* k = reinterpret_cast<Kasten*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (nachricht) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, l);
      aufbauen(dlg, *reinterpret_cast<Kasten*>(l));
      // FALSE keeps the dialog manager from moving the focus to the first tab stop, so the button
      // aufbauen focused keeps it.
      return FALSE;  // the focus is set
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      // The icon is painted straight onto the dialog at the planned place; no child control holds
      // it.
      if (k && k->bild)
        DrawIconEx(dc, k->bild_ort.left, k->bild_ort.top, k->bild,
                   k->bild_ort.right - k->bild_ort.left, k->bild_ort.bottom - k->bild_ort.top, 0,
                   nullptr, DI_NORMAL);
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (k && d->CtlType == ODT_BUTTON && aktiver_stil) {
        knopf_zeichnen(*d, *aktiver_stil, k->schrift);
        return TRUE;
      }
      return FALSE;
    }
    // The dialog's background and the static children both take the style's colours; FALSE leaves
    // the system's.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      if (k && k->pinsel) {
        SetTextColor(reinterpret_cast<HDC>(w), farbe(aktiver_stil->text));
        SetBkColor(reinterpret_cast<HDC>(w), farbe(aktiver_stil->kasten));
        return reinterpret_cast<INT_PTR>(k->pinsel);
      }
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      if (!k) return FALSE;
      // IDCANCEL ends the box as well, since Escape and the close button send it even when no
      // button has that id. Other ids are taken without closing.
      const bool bekannt =
          id == IDCANCEL || std::any_of(k->knoepfe.begin(), k->knoepfe.end(),
                                        [id](const Knopf& kn) { return kn.kennung == id; });
      // The button's id becomes kasten_zeigen's return value.
      if (bekannt) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_DESTROY:
      if (k) {
        // The text window and the buttons were given only the handles of these objects, so the
        // objects are deleted here, once.
        DeleteObject(k->schrift);
        if (k->bild) DestroyIcon(k->bild);
        if (k->pinsel) DeleteObject(k->pinsel);
        if (k->programmbild) DestroyIcon(k->programmbild);
        if (k->programmbild_gross) DestroyIcon(k->programmbild_gross);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// The executable's file name without directory and extension: a path ending in \dir\prog.exe gives
// prog. Only the last dot counts, so a.b.exe gives a.b.
std::wstring anwendungstitel() {
  wchar_t pfad[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, pfad, MAX_PATH);
  std::wstring name(pfad);
  if (const auto t = name.find_last_of(L"\\/:"); t != std::wstring::npos) name.erase(0, t + 1);
  if (const auto p = name.rfind(L'.'); p != std::wstring::npos) name.resize(p);
  return name;
}

int kasten_zeigen(HWND besitzer, const std::wstring& titel, const std::wstring& text, Symbol symbol,
                  const std::vector<Knopf>& knoepfe, int standard) {
  // An empty template: the dialog manager gives focus handling, Return, Escape and access keys;
  // the controls are laid out in pixels once the density is known.
  struct alignas(4) Vorlage {
    DLGTEMPLATE kopf;
    WORD menue, klasse, titel;
  } vorlage{};
  vorlage.kopf.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  vorlage.kopf.dwExtendedStyle = WS_EX_DLGMODALFRAME;
  Kasten k{besitzer, titel, text, symbol, knoepfe, standard};
  // Runs the dialog's modal loop until EndDialog, so k stays valid throughout.
  const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &vorlage.kopf, besitzer,
                                            kasten_prozedur, reinterpret_cast<LPARAM>(&k));
  // Failure (-1) and 0 both map to IDCANCEL, so callers see a failed box as cancelled.
  return r <= 0 ? IDCANCEL : static_cast<int>(r);
}

}  // namespace win32
