// The main window's layout: the window itself and each control with its kind, parent, place,
// size, alignment, caption, colours and tab order. All figures are pixels at 96 dpi.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace fenster {

// The controls, in the order of the table below.
enum class Element : std::size_t {
  Form1,
  Panel1,
  Button1,
  Button2,
  PageControl1,
  TabSheet1,
  TabSheet2,
  RadioButton2,
  RadioButton1,
  Label1,
  Label2,
  GroupBox1,
  FileListBox1,
  Memo2,
  Memo1,
};
inline constexpr std::size_t element_anzahl = static_cast<std::size_t>(Element::Memo1) + 1;

enum class Art {
  fenster,
  panel,
  knopf,
  seitenregister,
  seite,
  optionsfeld,
  beschriftung,
  gruppe,
  dateiliste,
  memo
};

// How a control keeps its edge when its parent changes size.
enum class Ausrichtung { keine, unten, rest, rechts };

struct Groesse {
  int breite, hoehe;
};

struct Rechteck {
  int links, oben, breite, hoehe;
  friend constexpr bool operator==(Rechteck, Rechteck) = default;
};

struct Farbe {
  unsigned char rot, gruen, blau;
  friend constexpr bool operator==(Farbe, Farbe) = default;
};

inline constexpr Farbe fensterfarbe{219, 234, 132};
inline constexpr Farbe leistenfarbe{221, 253, 179};
inline constexpr Farbe kastanienbraun{128, 0, 0};

struct Steuerelement {
  Element element;
  std::string_view name;
  Art art;
  Element eltern;  // Form1 for the window itself
  int links, oben, breite, hoehe;
  Ausrichtung ausrichtung;
  std::string_view text;         // caption, tab text or content
  std::optional<Farbe> schrift;  // none: the system's window text
  std::optional<Farbe> hintergrund;
  int tab_reihenfolge;  // within the parent; -1: no tab stop of its own
  bool sichtbar = true;
  bool aktiviert = true;
};

// The window, then every control, parents before their children.
const std::array<Steuerelement, element_anzahl>& gestaltung();
const Steuerelement& gestaltung(Element e);

// The window's font: "Microsoft Sans Serif", 8 points (11 pixels high), and the families that
// stand in for it where it is missing.
inline constexpr std::array<std::string_view, 3> schriftarten{"Microsoft Sans Serif", "Arial",
                                                              "Liberation Sans"};
inline constexpr int schrift_punkte = 8;
inline constexpr int schrift_pixel = 11;

// Rows of the file list, in pixels.
inline constexpr int zeilenhoehe = 13;

// The page the layout names active; FormCreate shows the first.
inline constexpr Element aktive_seite = Element::TabSheet2;

// The progress of a run: a bar this high along the bottom edge inside Panel1.
inline constexpr int fortschritt_hoehe = 6;

// The one focus chain: every control that takes the focus, each parent's children in their
// tab order, depth first. Of the radio buttons only the checked one is a stop at run time.
std::vector<Element> fokuskette();

// The children of a control: pages in their order, the others in tab order, those without one
// last.
std::vector<Element> kinder(Element eltern);

// Where a control stands in its parent's client area of that size, figures scaled by skala:
// an aligned control keeps its edges (its margins of the layout to the parent's edges it is
// aligned to), any other its place and size as laid out.
Rechteck anordnen(Element e, Groesse eltern, double skala = 1.0);

}  // namespace fenster
