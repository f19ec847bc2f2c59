/*
 * Keeps the main window's layout as one constant table, indexed by Element, and derives from it
 * each control's children, the focus chain and each control's rectangle at a given scale. A
 * compile-time check ties the row order to the enum, so a lookup is a plain index. Child order,
 * the focus chain and the remaining-space alignment all go through kinder, so the tab orders in
 * the table decide all three.
 */
#include "ui/gemeinsam/gestaltung.hpp"

#include <algorithm>

namespace fenster {

namespace {

using enum Element;
// The font colour of every control on the two pages.
constexpr Farbe braun = kastanienbraun;

// clang-format off
constexpr std::array<Steuerelement, element_anzahl> tabelle{{
    // element, name, kind, parent, left, top, width, height, alignment, text, font colour,
    // background, tab order, visible, enabled
    {Form1, "Form1", Art::fenster, Form1, 192, 124, 450, 268, Ausrichtung::keine,
     "Bibloran  in das Format 4.xx konvertieren.", {}, fensterfarbe, -1},
    {Panel1, "Panel1", Art::panel, Form1, 0, 218, 450, 50, Ausrichtung::unten,
     "", {}, leistenfarbe, 0},
    {Button1, "Button1", Art::knopf, Panel1, 128, 8, 100, 35, Ausrichtung::keine,
     "Konvertieren", {}, {}, 0, true, false},
    {Button2, "Button2", Art::knopf, Panel1, 240, 8, 100, 35, Ausrichtung::keine,
     "Beenden", {}, {}, 1},
    {PageControl1, "PageControl1", Art::seitenregister, Form1, 0, 0, 450, 218, Ausrichtung::rest,
     "", {}, {}, 1},
    // The pages' client area as laid out; the page control places them.
    {TabSheet1, "TabSheet1", Art::seite, PageControl1, 4, 24, 442, 190, Ausrichtung::rest,
     "Bibloran konvertieren", {}, {}, 0},
    {TabSheet2, "TabSheet2", Art::seite, PageControl1, 4, 24, 442, 190, Ausrichtung::rest,
     "Hilfe", {}, {}, 1},
    {RadioButton2, "RadioButton2", Art::optionsfeld, TabSheet1, 8, 56, 260, 18, Ausrichtung::keine,
     "Version von 1.00 nach Version 4.xx", braun, {}, 3},
    {RadioButton1, "RadioButton1", Art::optionsfeld, TabSheet1, 8, 88, 260, 18, Ausrichtung::keine,
     "Version von 1.01 - 1.70  nach Version 4.xx", braun, {}, 0},
    {Label1, "Label1", Art::beschriftung, TabSheet1, 8, 144, 204, 13, Ausrichtung::keine,
     "Version 2.xx muss nicht konvertiert werden.", braun, {}, -1},
    {Label2, "Label2", Art::beschriftung, TabSheet1, 8, 160, 230, 13, Ausrichtung::keine,
     "Die Daten werden  von der Version 4.xx erkannt.", braun, {}, -1},
    {GroupBox1, "GroupBox1", Art::gruppe, TabSheet1, 278, 0, 164, 190, Ausrichtung::rechts,
     "Zu konvertierende Dateien", braun, {}, 1},
    {FileListBox1, "FileListBox1", Art::dateiliste, GroupBox1, 2, 15, 160, 173, Ausrichtung::rechts,
     "", braun, fensterfarbe, 0},
    {Memo2, "Memo2", Art::memo, TabSheet1, -8, 0, 465, 89, Ausrichtung::keine,
     "Memo2", braun, {}, 2, false},
    {Memo1, "Memo1", Art::memo, TabSheet2, 0, 0, 442, 190, Ausrichtung::rest,
     "", braun, fensterfarbe, 0},
}};
// clang-format on

constexpr bool tabelle_geordnet() {
  // Row i must hold the element whose value is i, because gestaltung(e) indexes by that value; a
  // row out of place would return another control's layout.
  for (std::size_t i = 0; i < tabelle.size(); ++i)
    if (static_cast<std::size_t>(tabelle[i].element) != i) return false;
  return true;
}
static_assert(tabelle_geordnet(), "the rows follow the order of Element");

// The window, panels, pages, labels and group boxes are no stops themselves; only their
// descendants can be.
bool nimmt_fokus(Art a) {
  return a == Art::knopf || a == Art::seitenregister || a == Art::optionsfeld ||
         a == Art::dateiliste || a == Art::memo;
}

// Each child is appended before its own children, so a subtree's stops stay together.
void anhaengen(Element eltern, std::vector<Element>& kette) {
  for (Element k : kinder(eltern)) {
    if (nimmt_fokus(gestaltung(k).art)) kette.push_back(k);
    anhaengen(k, kette);
  }
}

}  // namespace

const std::array<Steuerelement, element_anzahl>& gestaltung() { return tabelle; }

// This is a direct index, which holds only because of the ordering check above.
const Steuerelement& gestaltung(Element e) { return tabelle[static_cast<std::size_t>(e)]; }

std::vector<Element> kinder(Element eltern) {
  std::vector<Element> k;
  // The window is its own parent in the table, so it is excluded; otherwise it would be its own
  // child and the recursion would not end.
  for (const auto& s : tabelle)
    if (s.eltern == eltern && s.element != Form1) k.push_back(s.element);
  // Pages keep their order; the rest go by tab order, controls without one last.
  std::stable_sort(k.begin(), k.end(), [](Element a, Element b) {
    const int ta = gestaltung(a).tab_reihenfolge, tb = gestaltung(b).tab_reihenfolge;
    // A tab order of -1 counts as 1000 and sorts last; the stable sort keeps table order among
    // equals, so Label1 stays before Label2.
    return (ta < 0 ? 1000 : ta) < (tb < 0 ? 1000 : tb);
  });
  return k;
}

Rechteck anordnen(Element e, Groesse eltern, double skala) {
  // Rounds half away from zero: 450 at 1.25 gives 562.5, which becomes 563, and -8 at 1.25 gives
  // -10.
  auto s = [skala](int wert) { return static_cast<int>(wert * skala + (wert < 0 ? -0.5 : 0.5)); };
  const Steuerelement& st = gestaltung(e);
  const Steuerelement& p = gestaltung(st.eltern);
  switch (st.ausrichtung) {
    case Ausrichtung::keine:
      break;
    case Ausrichtung::unten:
      // Panel1 in a 450×268 client area at scale 1 gets {0, 218, 450, 50}.
      return {0, eltern.hoehe - s(st.hoehe), eltern.breite, s(st.hoehe)};
    case Ausrichtung::rest: {
      int unten = 0;
      // Takes whatever the bottom-aligned siblings leave: PageControl1 in 450×268 gets 268−50 =
      // 218 rows; a page has no such sibling and gets the whole area.
      for (Element k : kinder(st.eltern))
        if (gestaltung(k).ausrichtung == Ausrichtung::unten) unten += s(gestaltung(k).hoehe);
      return {0, 0, eltern.breite, eltern.hoehe - unten};
    }
    case Ausrichtung::rechts: {
      // The margins come from the laid-out sizes: FileListBox1 in GroupBox1 (164×190) keeps right
      // 164−2−160 = 2 and bottom 190−15−173 = 2, so in 164×190 it gets {2, 15, 160, 173}.
      const int rechts = s(p.breite - st.links - st.breite);
      const int unten = s(p.hoehe - st.oben - st.hoehe);
      return {eltern.breite - rechts - s(st.breite), s(st.oben), s(st.breite),
              eltern.hoehe - s(st.oben) - unten};
    }
  }
  // Unaligned controls keep their laid-out place and size, only scaled.
  return {s(st.links), s(st.oben), s(st.breite), s(st.hoehe)};
}

std::vector<Element> fokuskette() {
  std::vector<Element> kette;
  // From Form1 the chain runs Button1, Button2, PageControl1, RadioButton1, FileListBox1, Memo2,
  // RadioButton2, Memo1.
  anhaengen(Form1, kette);
  return kette;
}

}  // namespace fenster
