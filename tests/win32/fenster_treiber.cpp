// Drives the Win32 window of another process as a user at the keyboard would: the keys go to
// the focused control through the window's own message loop; what the window shows is read
// back through the controls' identifiers. One step per call, so that a script can take a picture
// in between. Exit status 0 when everything the step expects was seen.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "ui/gemeinsam/gestaltung.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/win32/kasten.hpp"
#include "ui/win32/kennungen.hpp"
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
  wchar_t t[2048] = {};
  GetWindowTextW(w, t, 2048);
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

void waehlen() {
  HWND liste = steuerelement(Element::FileListBox1);
  pruefen(!aktiv(Element::Button1), "Konvertieren disabled before a selection");
  pruefen(tab_bis(liste), "Tab reaches the file list");
  taste(VK_DOWN);
  pruefen(SendMessageW(liste, LB_GETCURSEL, 0, 0) == 0, "Down selects the first entry");
  pruefen(aktiv(Element::Button1), "selecting by key enables Konvertieren");
}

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
  return frage;
}

// "&Ja" by its access key; the box the run ends in, null when none came.
HWND ja_und_ende(HWND frage) {
  taste('J', L'j');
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

void konvertieren() {
  HWND frage = frage_stellen();
  if (!frage) return;
  HWND ende = ja_und_ende(frage);
  if (!ende) return;
  const std::string bericht = win32::schmal(text_von(GetDlgItem(ende, win32::kasten_text_kennung)));
  std::printf("     box: %s\n", bericht.c_str());
  pruefen(bericht.find("konvertiert und geprüft") != std::string::npos, "the summary box");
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
  HWND ende = ja_und_ende(frage);
  if (!ende) return;
  std::printf("     %llu ms from \"&Ja\" to the box\n", GetTickCount64() - beginn);
  const std::string titel = win32::schmal(text_von(ende));
  const std::string bericht = win32::schmal(text_von(GetDlgItem(ende, win32::kasten_text_kennung)));
  std::printf("     box: %s: %s\n", titel.c_str(), bericht.c_str());
  const bool konvertiert = titel == fenster::informationen &&
                           bericht.find("konvertiert und geprüft") != std::string::npos;
  const bool belegt =
      titel != fenster::informationen && bericht == fenster::fehlertext(konv::Sperre_Belegt());
  pruefen(konvertiert || belegt, "the summary box or the error box of the lock");
  taste(VK_RETURN);
  pruefen(warten_bis([] { return kasten() == nullptr; }), "Return closes it");
  pruefen(aktiv(Element::Button2), "Beenden enabled after the run");
  if (konvertiert) std::printf("ergebnis: konvertiert\n");
  if (belegt) std::printf("ergebnis: belegt\n");
}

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
  else if (schritt == L"waehlen")
    waehlen();
  else if (schritt == L"konvertieren")
    konvertieren();
  else if (schritt == L"nebenher")
    nebenher(argc > 2 ? std::stoi(argv[2]) : 0);
  else if (schritt == L"beenden")
    beenden();
  else {
    std::printf(
        "usage: fenster_treiber kette|stil|hilfe|waehlen|konvertieren|nebenher [ms]|beenden\n");
    return 64;
  }
  std::fflush(stdout);
  return fehler ? 1 : 0;
}
