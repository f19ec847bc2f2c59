#include "ui/win32/stil.hpp"

#include <cwctype>
#include <map>
#include <vector>

namespace win32 {

std::optional<Stilfarben> aktiver_stil;

namespace {

std::string_view beschnitten(std::string_view s) {
  const auto anfang = s.find_first_not_of(" \t\r\n");
  if (anfang == std::string_view::npos) return {};
  const auto ende = s.find_last_not_of(" \t\r\n");
  return s.substr(anfang, ende - anfang + 1);
}

std::optional<COLORREF> farbe(std::string_view wert) {
  wert = beschnitten(wert);
  if (wert.size() != 7 || wert[0] != '#') return std::nullopt;
  unsigned v = 0;
  for (char c : wert.substr(1)) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// selector -> property -> colour, for every plain colour of the sheet.
using Regeln = std::map<std::string, std::map<std::string, COLORREF>, std::less<>>;

Regeln regeln_lesen(std::string_view blatt) {
  Regeln r;
  std::size_t pos = 0;
  while (pos < blatt.size()) {
    const auto auf = blatt.find('{', pos);
    if (auf == std::string_view::npos) break;
    const auto zu = blatt.find('}', auf);
    if (zu == std::string_view::npos) break;
    std::string_view kopf = blatt.substr(pos, auf - pos);
    if (const auto kommentar = kopf.rfind("*/"); kommentar != std::string_view::npos)
      kopf.remove_prefix(kommentar + 2);
    const std::string_view rumpf = blatt.substr(auf + 1, zu - auf - 1);
    std::vector<std::string> waehler;
    for (std::size_t a = 0; a <= kopf.size();) {
      auto e = kopf.find(',', a);
      if (e == std::string_view::npos) e = kopf.size();
      waehler.emplace_back(beschnitten(kopf.substr(a, e - a)));
      a = e + 1;
    }
    for (std::size_t a = 0; a < rumpf.size();) {
      auto e = rumpf.find(';', a);
      if (e == std::string_view::npos) e = rumpf.size();
      const std::string_view decl = rumpf.substr(a, e - a);
      if (const auto doppelpunkt = decl.find(':'); doppelpunkt != std::string_view::npos) {
        if (const auto f = farbe(decl.substr(doppelpunkt + 1)))
          for (const auto& w : waehler)
            r[w][std::string(beschnitten(decl.substr(0, doppelpunkt)))] = *f;
      }
      a = e + 1;
    }
    pos = zu + 1;
  }
  return r;
}

void uebernehmen(const Regeln& r, std::string_view waehler, std::string_view eigenschaft,
                 COLORREF& ziel) {
  const auto w = r.find(waehler);
  if (w == r.end()) return;
  const auto e = w->second.find(std::string(eigenschaft));
  if (e != w->second.end()) ziel = e->second;
}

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

BOOL CALLBACK ressource_pruefen(HMODULE modul, LPCWSTR typ, LPWSTR name, LONG_PTR param) {
  auto& suche = *reinterpret_cast<Suche*>(param);
  if (IS_INTRESOURCE(name) || ohne_blanks_gross(name) != suche.gesucht) return TRUE;
  HRSRC r = FindResourceW(modul, name, typ);
  HGLOBAL h = r ? LoadResource(modul, r) : nullptr;
  const void* daten = h ? LockResource(h) : nullptr;
  if (!daten) return TRUE;
  suche.blatt.emplace(static_cast<const char*>(daten), SizeofResource(modul, r));
  return FALSE;
}

}  // namespace

Stilfarben stilfarben_lesen(std::string_view blatt, const Stilfarben& fehlend) {
  const Regeln r = regeln_lesen(blatt);
  Stilfarben s = fehlend;
  uebernehmen(r, "QWidget", "background-color", s.flaeche);
  uebernehmen(r, "QWidget", "color", s.text);
  s.seite = s.flaeche;
  uebernehmen(r, "QTabWidget::pane", "background-color", s.seite);
  s.leiste = s.flaeche;
  uebernehmen(r, "QFrame#Panel1", "background-color", s.leiste);
  uebernehmen(r, "QListWidget", "background-color", s.feld);
  uebernehmen(r, "QListWidget", "color", s.feld_text);
  uebernehmen(r, "QRadioButton", "color", s.beschriftung);
  uebernehmen(r, "QGroupBox", "color", s.gruppe);
  s.kasten = s.flaeche;
  uebernehmen(r, "QMessageBox", "background-color", s.kasten);
  return s;
}

std::optional<std::string> stilblatt_finden(std::wstring_view name) {
  Suche suche{ohne_blanks_gross(name), std::nullopt};
  EnumResourceNamesW(nullptr, RT_RCDATA, ressource_pruefen, reinterpret_cast<LONG_PTR>(&suche));
  return suche.blatt;
}

}  // namespace win32
