// The colours of the style sheet both windows use (ui/gemeinsam/stile), read for a toolkit that
// draws its controls itself: plain colours, the colour of a border, the stops of a gradient.
#pragma once

#include <string_view>

#include "ui/gemeinsam/gestaltung.hpp"

namespace fenster {

struct Stilfarben {
  Farbe flaeche, text;                      // the window and what has no colour of its own
  Farbe seite;                              // the pages
  Farbe leiste, leiste_oben, leiste_unten;  // the bar with the buttons and its edges
  Farbe feld, feld_text, feld_rand;         // the list and the edit controls
  Farbe feld_fokus;                         // the list's border while it has the focus
  Farbe auswahl, auswahl_text;              // the selected row
  Farbe beschriftung;                       // radio buttons and labels
  Farbe optionsfeld_fokus;                  // the dotted frame of the focused radio button
  Farbe gruppe, gruppe_rand;                // the group box's caption and frame
  Farbe knopf_oben, knopf_unten;            // a push button's gradient, top to bottom
  Farbe knopf_text, knopf_rand;
  Farbe knopf_gedrueckt;                 // its face while pressed
  Farbe knopf_aus_text, knopf_aus_rand;  // disabled
  Farbe knopf_fokus;                     // the border of the focused button
  Farbe fortschritt;                     // the bar of a run's progress
  Farbe kasten;                          // the boxes
};

// The colours of a style sheet. What it does not give follows what it is drawn on (a page the
// window, a border its control's text) or, at last, the value of fehlend.
Stilfarben stilfarben_lesen(std::string_view blatt, const Stilfarben& fehlend);

// A gradient's colour at that share of its way (0 the first stop, 1 the last), each channel
// rounded to the nearest.
Farbe verlauf(Farbe von, Farbe bis, double anteil);

}  // namespace fenster
