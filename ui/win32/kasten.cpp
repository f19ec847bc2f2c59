#include "ui/win32/kasten.hpp"

#include <commctrl.h>

#include <algorithm>

#include "ui/win32/dpi.hpp"
#include "ui/win32/stil.hpp"

namespace win32 {

namespace {

// 96-dpi measures of the box.
constexpr int rand = 11, symbol_groesse = 32, abstand = 10, text_breite_max = 420;
constexpr int knopf_breite = 75, knopf_hoehe = 23, knopf_abstand = 6, knopf_innen = 16;

struct Kasten {
  HWND besitzer;
  const std::wstring& titel;
  const std::wstring& text;
  Symbol symbol;
  const std::vector<Knopf>& knoepfe;
  int standard;
  HFONT schrift = nullptr;
  HICON bild = nullptr;
  HBRUSH pinsel = nullptr;
  RECT bild_ort{};
};

// The system's icon drawn for that size (common controls 6), else its usual image scaled.
HICON systemsymbol(PCWSTR name, int groesse) {
  using Laden = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  HMODULE cc = GetModuleHandleW(L"comctl32.dll");
  const auto laden = cc ? reinterpret_cast<Laden>(
                              reinterpret_cast<void*>(GetProcAddress(cc, "LoadIconWithScaleDown")))
                        : nullptr;
  HICON h = nullptr;
  if (laden && SUCCEEDED(laden(nullptr, name, groesse, groesse, &h))) return h;
  return CopyIcon(LoadIconW(nullptr, name));
}

constexpr UINT textformat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

HFONT nachrichtenschrift(UINT dpi) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  const UINT system_dpi = dpi_von(nullptr);
  m.lfMessageFont.lfHeight =
      MulDiv(m.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi));
  return CreateFontIndirectW(&m.lfMessageFont);
}

SIZE textgroesse(HWND fenster, HFONT schrift, const std::wstring& text, int breite_max,
                 UINT format) {
  HDC dc = GetDC(fenster);
  HGDIOBJ alt = SelectObject(dc, schrift);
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

void aufbauen(HWND dlg, Kasten& k) {
  const UINT dpi = dpi_von(k.besitzer ? k.besitzer : dlg);
  const auto s = [dpi](int v) { return skaliert(v, dpi); };
  k.schrift = nachrichtenschrift(dpi);
  SetWindowTextW(dlg, k.titel.c_str());
  k.bild =
      systemsymbol(k.symbol == Symbol::fehler ? IDI_ERROR : IDI_INFORMATION, s(symbol_groesse));
  if (aktiver_stil) k.pinsel = CreateSolidBrush(farbe(aktiver_stil->kasten));

  const SIZE text = textgroesse(dlg, k.schrift, k.text, s(text_breite_max), textformat);
  const int text_links = s(rand) + s(symbol_groesse) + s(abstand);
  const int oben_hoehe = std::max<int>(s(symbol_groesse), text.cy);

  std::vector<int> breiten;
  int reihe = 0;
  for (const Knopf& kn : k.knoepfe) {
    const SIZE t = textgroesse(dlg, k.schrift, kn.text, 10000, DT_SINGLELINE);
    breiten.push_back(std::max<int>(s(knopf_breite), t.cx + s(knopf_innen)));
    reihe += breiten.back() + (reihe ? s(knopf_abstand) : 0);
  }
  const int breite = std::max<int>(text_links + text.cx + s(rand), reihe + 2 * s(rand));
  const int knopf_oben = s(rand) + oben_hoehe + s(rand);
  const int hoehe = knopf_oben + s(knopf_hoehe) + s(rand);

  k.bild_ort = {s(rand), s(rand), s(rand) + s(symbol_groesse), s(rand) + s(symbol_groesse)};
  // Drawn by us with the font and the flags it was measured with, so that no letter is cut
  // where the system's static wraps or extends a line differently (Wine's fonts).
  HWND t = kind(dlg, L"STATIC", k.text, SS_OWNERDRAW, kasten_text_kennung, k.schrift);
  MoveWindow(t, text_links, s(rand) + (oben_hoehe - text.cy) / 2, text.cx, text.cy, FALSE);
  int x = (breite - reihe) / 2;
  HWND fokus = nullptr;
  for (std::size_t i = 0; i < k.knoepfe.size(); ++i) {
    const Knopf& kn = k.knoepfe[i];
    const bool standard = kn.kennung == k.standard;
    HWND b = kind(dlg, L"BUTTON", kn.text,
                  WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                      static_cast<DWORD>(standard ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                  kn.kennung, k.schrift);
    MoveWindow(b, x, knopf_oben, breiten[i], s(knopf_hoehe), FALSE);
    x += breiten[i] + s(knopf_abstand);
    if (standard || !fokus) fokus = b;
  }
  SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(k.standard), 0);

  // The frame around that client area, centred over the owner, kept on its monitor.
  const DWORD stil = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE));
  const DWORD stil_ex = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE));
  const RECT aussen = rahmen_fuer({0, 0, breite, hoehe}, stil, stil_ex, dpi);
  const int w = aussen.right - aussen.left, h = aussen.bottom - aussen.top;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(k.besitzer ? k.besitzer : dlg, MONITOR_DEFAULTTOPRIMARY), &mi);
  RECT ueber = mi.rcWork;
  if (k.besitzer && IsWindowVisible(k.besitzer)) GetWindowRect(k.besitzer, &ueber);
  int links = (ueber.left + ueber.right - w) / 2, oben = (ueber.top + ueber.bottom - h) / 2;
  links =
      std::clamp<int>(links, mi.rcWork.left, std::max<int>(mi.rcWork.left, mi.rcWork.right - w));
  oben = std::clamp<int>(oben, mi.rcWork.top, std::max<int>(mi.rcWork.top, mi.rcWork.bottom - h));
  const HWND ebene = k.besitzer && (GetWindowLongPtrW(k.besitzer, GWL_EXSTYLE) & WS_EX_TOPMOST)
                         ? HWND_TOPMOST
                         : HWND_TOP;
  SetWindowPos(dlg, ebene, links, oben, w, h, SWP_NOACTIVATE);
  SetForegroundWindow(dlg);
  SetFocus(fokus);
}

INT_PTR CALLBACK kasten_prozedur(HWND dlg, UINT nachricht, WPARAM w, LPARAM l) {
  auto* k = reinterpret_cast<Kasten*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (nachricht) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, l);
      aufbauen(dlg, *reinterpret_cast<Kasten*>(l));
      return FALSE;  // the focus is set
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      if (k && k->bild)
        DrawIconEx(dc, k->bild_ort.left, k->bild_ort.top, k->bild,
                   k->bild_ort.right - k->bild_ort.left, k->bild_ort.bottom - k->bild_ort.top, 0,
                   nullptr, DI_NORMAL);
      EndPaint(dlg, &ps);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (!k || d->CtlID != static_cast<UINT>(kasten_text_kennung)) return FALSE;
      FillRect(d->hDC, &d->rcItem, k->pinsel ? k->pinsel : GetSysColorBrush(COLOR_3DFACE));
      SetTextColor(d->hDC, k->pinsel ? farbe(aktiver_stil->text) : GetSysColor(COLOR_WINDOWTEXT));
      SetBkMode(d->hDC, TRANSPARENT);
      HGDIOBJ alt = SelectObject(d->hDC, k->schrift);
      RECT r = d->rcItem;
      DrawTextW(d->hDC, k->text.c_str(), static_cast<int>(k->text.size()), &r, textformat);
      SelectObject(d->hDC, alt);
      return TRUE;
    }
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
      const bool bekannt =
          id == IDCANCEL || std::any_of(k->knoepfe.begin(), k->knoepfe.end(),
                                        [id](const Knopf& kn) { return kn.kennung == id; });
      if (bekannt) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_DESTROY:
      if (k) {
        DeleteObject(k->schrift);
        if (k->bild) DestroyIcon(k->bild);
        if (k->pinsel) DeleteObject(k->pinsel);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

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
  const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &vorlage.kopf, besitzer,
                                            kasten_prozedur, reinterpret_cast<LPARAM>(&k));
  return r <= 0 ? IDCANCEL : static_cast<int>(r);
}

}  // namespace win32
