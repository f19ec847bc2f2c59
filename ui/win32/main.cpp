// Start: Pfad from the executable, the style, the window, the event loop.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "conversion/prozessstart.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/win32/Unit1.hpp"
#include "ui/win32/kasten.hpp"
#include "ui/win32/stil.hpp"
#include "ui/win32/text.hpp"

TForm1* Form1 = nullptr;

namespace {

// The directory of the running executable, as UTF-8, ending in its separator.
std::string programmpfad() {
  std::wstring pfad(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, pfad.data(), static_cast<DWORD>(pfad.size()));
    if (n == 0) return {};
    if (n < pfad.size()) {
      pfad.resize(n);
      break;
    }
    pfad.resize(pfad.size() * 2);  // cut: again with more room
  }
  return fenster::verzeichnis_von(win32::schmal(pfad));
}

// The style of that name among the executable's resources, else the box that says it is missing.
void stil_aktivieren(std::string_view name) {
  if (const auto blatt = win32::stilblatt_finden(win32::breit(name))) {
    win32::aktiver_stil = fenster::stilfarben_lesen(*blatt, {});
    return;
  }
  win32::kasten_zeigen(nullptr, win32::anwendungstitel(), win32::breit(fenster::stil_fehlt(name)),
                       win32::Symbol::fehler, {{win32::breit(fenster::knopf_schliessen), IDCLOSE}},
                       IDCLOSE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int anzeige) {
  konv::nur_systembibliotheken();
  konv::standardkanaele_sichern();  // a GUI program starts without standard handles
  Pfad = programmpfad();            // before any window exists
  const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                                 ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  stil_aktivieren(fenster::stil_name);

  TForm1 form;  // built hidden
  Form1 = &form;
  form.erzeugen();
  form.ausfuehren([&] { form.FormCreate(&form); });
  ShowWindow(form.fenster(), anzeige);
  UpdateWindow(form.fenster());

  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (form.tab_im_memo(m)) continue;
    if (IsDialogMessageW(form.fenster(), &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}
