// Where FormCreate puts the window and the two buttons. Integer halves truncate toward zero.
#pragma once

struct Platzierung {
  int links, oben;                   // the window's outer top-left corner, in screen pixels
  int button1_links, button2_links;  // in Panel1's coordinates, in the toolkit's units
};

// The window's rows below the screen's middle, in screen pixels at every scale.
inline constexpr int platzierung_tiefer = 50;

// Screen and window (frame included) in screen pixels; Button1's width and the buttons' places in
// the toolkit's units, skala screen pixels each. The rule's offsets (50, 10, 5) are screen
// pixels at every scale; the buttons' places are worked out in pixels and given in the nearest
// whole units, the finest a toolkit that scales by skala can place.
constexpr Platzierung platzierung_berechnen(int bildschirm_breite, int bildschirm_hoehe,
                                            int fenster_breite, int fenster_hoehe,
                                            int button1_breite, double skala = 1.0) {
  const double dx_halb = (bildschirm_breite - fenster_breite) / 2.0;
  const double dy_halb = (bildschirm_hoehe - fenster_hoehe) / 2.0;
  const int halb = static_cast<int>(fenster_breite / 2.0);
  auto einheiten = [skala](double pixel) {
    const double e = pixel / skala;
    return static_cast<int>(e < 0 ? e - 0.5 : e + 0.5);
  };
  return {static_cast<int>(dx_halb), static_cast<int>(dy_halb) + platzierung_tiefer,
          einheiten(halb - (button1_breite * skala + 10)), einheiten(halb - 5)};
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
