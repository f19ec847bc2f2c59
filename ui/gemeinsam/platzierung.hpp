// Where FormCreate puts the window and the two buttons. Integer halves truncate toward zero.
#pragma once

struct Platzierung {
  int links, oben;                   // the window's outer top-left corner, in screen pixels
  int button1_links, button2_links;  // in Panel1's coordinates, in the toolkit's units
};

// The window's rows below the screen's middle, in screen pixels at every scale.
inline constexpr int platzierung_tiefer = 50;

// Screen and window (frame included) in screen pixels; Button1's width and the buttons' places in
// the toolkit's units, skala screen pixels each, so that the gap between the buttons follows the
// layout's scale while the window's offset stays in pixels.
constexpr Platzierung platzierung_berechnen(int bildschirm_breite, int bildschirm_hoehe,
                                            int fenster_breite, int fenster_hoehe,
                                            int button1_breite, double skala = 1.0) {
  const double dx_halb = (bildschirm_breite - fenster_breite) / 2.0;
  const double dy_halb = (bildschirm_hoehe - fenster_hoehe) / 2.0;
  const double halb = fenster_breite / skala / 2.0;
  return {static_cast<int>(dx_halb), static_cast<int>(dy_halb) + platzierung_tiefer,
          static_cast<int>(halb) - (button1_breite + 10), static_cast<int>(halb) - 5};
}

static_assert(platzierung_berechnen(1920, 1080, 466, 307, 100).links == 727);

struct Aussenmass {
  int breite, hoehe;
};

// The largest window (frame included) that the rule above keeps wholly on a screen of that
// size: as wide as the screen, twice the offset lower.
constexpr Aussenmass hoechstes_aussenmass(int bildschirm_breite, int bildschirm_hoehe) {
  return {bildschirm_breite, bildschirm_hoehe - 2 * platzierung_tiefer};
}
