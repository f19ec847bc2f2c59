// The size and parts of a box (summary, question, error, style missing) on the screen it opens
// on, and the scale of the main window's layout on a screen smaller than it: one rule for both
// toolkits. Figures are the toolkit's units unless named pixels; the 96-dpi measures are scaled
// by skala units each.
#pragma once

#include <functional>
#include <vector>

#include "ui/gemeinsam/gestaltung.hpp"

namespace fenster {

// 96-dpi measures of a box.
struct Kastenmasse {
  static constexpr int rand = 11, symbol = 32, abstand = 10, text_breite_max = 420;
  static constexpr int text_breite_min = 120;
  // A line's last letter may reach that far past its measured width: room kept right of it.
  static constexpr int ueberhang = 2;
  static constexpr int knopf_breite = 75, knopf_hoehe = 23, knopf_abstand = 6, knopf_innen = 16;
};

struct Kastenplan {
  Groesse client;       // the box's client area
  Rechteck symbol;      // the icon
  Rechteck text;        // what shows of the text, its scroll bar included when it scrolls
  Groesse text_inhalt;  // the whole text wrapped to its width: draw it at that width
  bool rollt = false;   // taller than the room: the text scrolls, the buttons stay
  std::vector<Rechteck> knoepfe;
};

// The text of that width wrapped (words, and a word wider than the line within it): its size.
using Textmessung = std::function<Groesse(int breite)>;

// frei: the room for the client area, the work area of the box's screen less its frame.
// knopf_texte: each button's caption width. rollbalken: a vertical scroll bar's width. The
// text wraps to the width the room leaves beside the icon (at most text_breite_max) and
// scrolls when the box would be taller than the room; the box is never larger than the room.
Kastenplan kasten_planen(Groesse frei, double skala, const Textmessung& messen,
                         const std::vector<int>& knopf_texte, int rollbalken);

// Where the box's frame stands: centred over the owner (or the work area when there is none),
// kept wholly in the work area; all in pixels of one screen.
struct Punkt {
  int x, y;
  friend constexpr bool operator==(Punkt, Punkt) = default;
};
Punkt kasten_ort(Rechteck arbeitsflaeche, const Rechteck* besitzer, Groesse aussen);

// The scale of the main window's layout: the toolkit's own (skala), or less so that the window
// with its frame (rahmen, pixels beyond the client area) fits the largest outer size the
// placement rule keeps on a screen of that size. pixel_je_einheit: screen pixels per unit.
double fenster_skala(Groesse bildschirm, Groesse rahmen, double skala,
                     double pixel_je_einheit = 1.0);

}  // namespace fenster
