// Where FormCreate puts the window and the two buttons. Integer halves truncate toward zero.
#pragma once

struct Platzierung {
  int links, oben;                   // the window's outer top-left corner
  int button1_links, button2_links;  // in Panel1's coordinates
};

constexpr Platzierung platzierung_berechnen(int bildschirm_breite, int bildschirm_hoehe,
                                            int fenster_breite, int fenster_hoehe,
                                            int button1_breite) {
  const double dx_halb = (bildschirm_breite - fenster_breite) / 2.0;
  const double dy_halb = (bildschirm_hoehe - fenster_hoehe) / 2.0;
  const double halb = fenster_breite / 2.0;
  return {static_cast<int>(dx_halb), static_cast<int>(dy_halb) + 50,
          static_cast<int>(halb) - (button1_breite + 10), static_cast<int>(halb) - 5};
}

static_assert(platzierung_berechnen(1920, 1080, 466, 307, 100).links == 727);
