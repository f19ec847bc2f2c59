/*
 * Works out the layout of a message box and the scale of the main window from integer sizes, so
 * both toolkits follow one rule. kasten_planen scales the 96-dpi measures by skala, measures the
 * text through the caller's callback, and switches to a scrolling text area when the box would be
 * taller than the room. kasten_ort places the finished frame, and fenster_skala caps the layout
 * scale using the placement rule's largest outer size.
 */
#include "ui/gemeinsam/kastenmass.hpp"

#include <algorithm>

#include "ui/gemeinsam/platzierung.hpp"

namespace fenster {

Kastenplan kasten_planen(Groesse frei, double skala, const Textmessung& messen,
                         const std::vector<int>& knopf_texte, int rollbalken) {
  using M = Kastenmasse;
  // Rounds half up. For example, 11 at skala 1.25 gives 13.75 + 0.5, which truncates to 14.
  const auto s = [skala](int v) { return static_cast<int>(v * skala + 0.5); };
  Kastenplan p;
  const int text_links = s(M::rand) + s(M::symbol) + s(M::abstand);
  // The minimum wins over a narrower room. With frei.breite 300 at skala 1, text_links is 53 and
  // the room gives 300 - 53 - 11 = 236, which lies within 120..420.
  const int breite_max =
      std::max(s(M::text_breite_min),
               std::min(s(M::text_breite_max), frei.breite - text_links - s(M::rand)));

  std::vector<int> breiten;
  int reihe = 0;
  for (int t : knopf_texte) {
    breiten.push_back(std::max(s(M::knopf_breite), t + s(M::knopf_innen)));
    // The gap is added only between buttons, because reihe is still 0 for the first one. Two
    // 75-wide buttons give 75 + 6 + 75 = 156.
    reihe += breiten.back() + (reihe ? s(M::knopf_abstand) : 0);
  }
  const int unter_text = s(M::rand) + s(M::knopf_hoehe) + s(M::rand);  // below the text

  const int ueberhang = s(M::ueberhang);
  // Wraps to a width narrower by the overhang, so the last letter's overhang still fits inside
  // breite_max.
  Groesse t = messen(breite_max - ueberhang);
  t.breite = std::min(t.breite, breite_max - ueberhang);
  int oben = std::max(s(M::symbol), t.hoehe);
  p.text_inhalt = t;
  int text_hoehe = t.hoehe, text_breite = t.breite + ueberhang;
  // The box would be taller than the room.
  if (s(M::rand) + oben + unter_text > frei.hoehe) {
    // The text scrolls in what is left, wrapped beside its scroll bar.
    p.rollt = true;
    const int rest = breite_max - rollbalken - ueberhang;
    p.text_inhalt = messen(rest);
    p.text_inhalt.breite = std::min(p.text_inhalt.breite, rest);
    text_breite = p.text_inhalt.breite + ueberhang + rollbalken;
    // The text area takes the height that is left, but never less than the icon.
    oben = std::max(s(M::symbol), frei.hoehe - s(M::rand) - unter_text);
    text_hoehe = oben;
  }
  // The box is as wide as the wider of two things: the icon-and-text column or the button row,
  // each with its margins.
  const int breite = std::max(text_links + text_breite + s(M::rand), reihe + 2 * s(M::rand));
  p.client = {breite, s(M::rand) + oben + unter_text};
  p.symbol = {s(M::rand), s(M::rand), s(M::symbol), s(M::symbol)};
  // Centres the text vertically in the top row. A 32-pixel icon beside 16 pixels of text puts the
  // text 8 pixels lower.
  p.text = {text_links, s(M::rand) + (oben - text_hoehe) / 2, text_breite, text_hoehe};
  int x = (breite - reihe) / 2;
  const int knopf_oben = s(M::rand) + oben + s(M::rand);
  for (int b : breiten) {
    p.knoepfe.push_back({x, knopf_oben, b, s(M::knopf_hoehe)});
    x += b + s(M::knopf_abstand);
  }
  return p;
}

Punkt kasten_ort(Rechteck a, const Rechteck* besitzer, Groesse aussen) {
  const Rechteck ueber = besitzer ? *besitzer : a;
  const int links = ueber.links + (ueber.breite - aussen.breite) / 2;
  const int oben = ueber.oben + (ueber.hoehe - aussen.hoehe) / 2;
  // The std::max keeps the upper bound at or above the lower one. A frame larger than the work
  // area is therefore pinned to the area's left or top edge, as std::clamp needs lo <= hi.
  return {std::clamp(links, a.links, std::max(a.links, a.links + a.breite - aussen.breite)),
          std::clamp(oben, a.oben, std::max(a.oben, a.oben + a.hoehe - aussen.hoehe))};
}

double fenster_skala(Groesse bildschirm, Groesse rahmen, double skala, double pixel_je_einheit) {
  const Aussenmass h = hoechstes_aussenmass(bildschirm.breite, bildschirm.hoehe);
  const Steuerelement& form = gestaltung(Element::Form1);
  // Pixels of the client area the rule leaves, less half a pixel for the rounding of sizes.
  const double breite = (h.breite - rahmen.breite - 0.5) / (form.breite * pixel_je_einheit);
  const double hoehe = (h.hoehe - rahmen.hoehe - 0.5) / (form.hoehe * pixel_je_einheit);
  // The scale never goes below 0.25, however small the screen.
  return std::max(0.25, std::min({skala, breite, hoehe}));
}

}  // namespace fenster
