/*
 * Reads colours out of a style sheet whose selectors name Qt widgets. regeln_lesen splits the
 * sheet into blocks and maps each comma-separated selector and each property to the #RRGGBB
 * colours found in its value. stilfarben_lesen then looks up a fixed list of selector and property
 * pairs, starting from fehlend. The order of its steps matters, because many members first copy a
 * member set earlier and are then overwritten only when the sheet names them. verlauf blends two
 * gradient stops channel by channel.
 */
#include "ui/gemeinsam/stilfarben.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace fenster {

namespace {

// Strips spaces, tabs and line ends at both ends. A view that is all blanks becomes empty.
std::string_view beschnitten(std::string_view s) {
  const auto anfang = s.find_first_not_of(" \t\r\n");
  if (anfang == std::string_view::npos) return {};
  const auto ende = s.find_last_not_of(" \t\r\n");
  return s.substr(anfang, ende - anfang + 1);
}

// Returns -1 for any character that is not a hexadecimal digit, which is how callers reject it.
int hexziffer(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "#RRGGBB" of a value in its order: one for a colour or a border, the stops of a gradient.
std::vector<Farbe> farben(std::string_view wert) {
  std::vector<Farbe> f;
  // Scans every '#' in the value, including ones that turn out to be invalid.
  for (auto p = wert.find('#'); p != std::string_view::npos; p = wert.find('#', p + 1)) {
    // Six digits must follow the '#', so p + 7 may not pass the end. A '#' too near the end stops
    // the scan.
    if (p + 7 > wert.size()) break;
    int v[6];
    bool gut = true;
    for (int i = 0; i < 6; ++i)
      gut = gut && (v[i] = hexziffer(wert[p + 1 + static_cast<std::size_t>(i)])) >= 0;
    // Skips a '#' followed by more than six hex digits, so "#AABBCCDD" yields nothing, and skips
    // one with fewer than six, such as "#abc".
    if (!gut || (p + 7 < wert.size() && hexziffer(wert[p + 7]) >= 0)) continue;
    // Each pair of digits forms one byte. For example, "1F" gives 1 * 16 + 15 = 31.
    f.push_back({static_cast<unsigned char>(v[0] * 16 + v[1]),
                 static_cast<unsigned char>(v[2] * 16 + v[3]),
                 static_cast<unsigned char>(v[4] * 16 + v[5])});
  }
  return f;
}

// selector -> property -> the colours of its value.
using Regeln =
    std::map<std::string, std::map<std::string, std::vector<Farbe>, std::less<>>, std::less<>>;

Regeln regeln_lesen(std::string_view blatt) {
  Regeln r;
  std::size_t pos = 0;
  while (pos < blatt.size()) {
    const auto auf = blatt.find('{', pos);
    // A block without its '{' or '}' ends the reading. What came before it is kept.
    if (auf == std::string_view::npos) break;
    const auto zu = blatt.find('}', auf);
    if (zu == std::string_view::npos) break;
    std::string_view kopf = blatt.substr(pos, auf - pos);
    if (const auto kommentar = kopf.rfind("*/"); kommentar != std::string_view::npos)
      kopf.remove_prefix(kommentar + 2);
    const std::string_view rumpf = blatt.substr(auf + 1, zu - auf - 1);
    std::vector<std::string> waehler;
    // Uses <= so that the piece after the last comma is read too. "QWidget, QFrame" gives two
    // selectors; an empty header gives one empty selector.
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
        // A declaration with no valid colour stores nothing, so a value such as a width leaves no
        // entry.
        const auto f = farben(decl.substr(doppelpunkt + 1));
        if (!f.empty())
          for (const auto& w : waehler)
            r[w][std::string(beschnitten(decl.substr(0, doppelpunkt)))] = f;
      }
      a = e + 1;
    }
    pos = zu + 1;
  }
  return r;
}

const std::vector<Farbe>* suchen(const Regeln& r, std::string_view waehler,
                                 std::string_view eigenschaft) {
  const auto w = r.find(waehler);
  if (w == r.end()) return nullptr;
  const auto e = w->second.find(eigenschaft);
  return e == w->second.end() ? nullptr : &e->second;
}

void uebernehmen(const Regeln& r, std::string_view waehler, std::string_view eigenschaft,
                 Farbe& ziel) {
  // Takes the first colour of the value. When the sheet does not give the pair, ziel keeps its
  // value; front() is never called on an empty list, since only non-empty ones are stored.
  if (const auto* f = suchen(r, waehler, eigenschaft)) ziel = f->front();
}

}  // namespace

Stilfarben stilfarben_lesen(std::string_view blatt, const Stilfarben& fehlend) {
  const Regeln r = regeln_lesen(blatt);
  Stilfarben s = fehlend;
  uebernehmen(r, "QWidget", "background-color", s.flaeche);
  uebernehmen(r, "QWidget", "color", s.text);
  // Pages follow the window's surface unless the pane is given its own colour.
  s.seite = s.flaeche;
  uebernehmen(r, "QTabWidget::pane", "background-color", s.seite);
  s.leiste = s.flaeche;
  uebernehmen(r, "QFrame#Panel1", "background-color", s.leiste);
  // Both edges follow the bar's colour unless a border names one.
  s.leiste_oben = s.leiste_unten = s.leiste;
  uebernehmen(r, "QFrame#Panel1", "border-top", s.leiste_oben);
  uebernehmen(r, "QFrame#Panel1", "border-bottom", s.leiste_unten);

  uebernehmen(r, "QListWidget", "background-color", s.feld);
  uebernehmen(r, "QListWidget", "color", s.feld_text);
  // The list's border follows its text colour, and the focused border then follows that border.
  s.feld_rand = s.feld_text;
  uebernehmen(r, "QListWidget", "border", s.feld_rand);
  s.feld_fokus = s.feld_rand;
  uebernehmen(r, "QListWidget:focus", "border", s.feld_fokus);
  uebernehmen(r, "QListWidget", "selection-background-color", s.auswahl);
  uebernehmen(r, "QListWidget", "selection-color", s.auswahl_text);

  uebernehmen(r, "QRadioButton", "color", s.beschriftung);
  s.optionsfeld_fokus = s.beschriftung;
  uebernehmen(r, "QRadioButton:focus", "border", s.optionsfeld_fokus);
  uebernehmen(r, "QGroupBox", "color", s.gruppe);
  s.gruppe_rand = s.gruppe;
  uebernehmen(r, "QGroupBox", "border", s.gruppe_rand);

  s.knopf_oben = s.knopf_unten = s.flaeche;
  // Uses the gradient's first and last stops. A plain colour gives both ends the same value.
  if (const auto* f = suchen(r, "QPushButton", "background-color")) {
    s.knopf_oben = f->front();
    s.knopf_unten = f->back();
  }
  s.knopf_text = s.text;
  uebernehmen(r, "QPushButton", "color", s.knopf_text);
  s.knopf_rand = s.knopf_text;
  uebernehmen(r, "QPushButton", "border", s.knopf_rand);
  // The pressed face defaults to the gradient's bottom stop.
  s.knopf_gedrueckt = s.knopf_unten;
  uebernehmen(r, "QPushButton:pressed", "background-color", s.knopf_gedrueckt);
  // The disabled text has no fallback chain and keeps fehlend's colour when the sheet is silent.
  uebernehmen(r, "QPushButton:disabled", "color", s.knopf_aus_text);
  s.knopf_aus_rand = s.knopf_rand;
  uebernehmen(r, "QPushButton:disabled", "border-color", s.knopf_aus_rand);
  s.knopf_fokus = s.knopf_rand;
  uebernehmen(r, "QPushButton:focus", "border", s.knopf_fokus);

  s.fortschritt = s.auswahl;
  uebernehmen(r, "QFrame#Fortschrittsleiste", "background-color", s.fortschritt);
  s.kasten = s.flaeche;
  uebernehmen(r, "QMessageBox", "background-color", s.kasten);
  return s;
}

Farbe verlauf(Farbe von, Farbe bis, double anteil) {
  const auto kanal = [anteil](unsigned char a, unsigned char b) {
    // The subtraction is done in int, so it may be negative. From 0 to 255 at 0.5 gives 127.5,
    // which rounds to 128.
    return static_cast<unsigned char>(std::lround(a + (b - a) * anteil));
  };
  return {kanal(von.rot, bis.rot), kanal(von.gruen, bis.gruen), kanal(von.blau, bis.blau)};
}

}  // namespace fenster
