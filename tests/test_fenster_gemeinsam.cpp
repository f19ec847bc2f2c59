// The window's substance without a toolkit: the layout table, the texts, the placement and the
// conversion command, driven through a recording stand-in for the toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/zahlwort.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"
#include "ui/gemeinsam/formular.hpp"
#include "ui/gemeinsam/gestaltung.hpp"
#include "ui/gemeinsam/kastenmass.hpp"
#include "ui/gemeinsam/platzierung.hpp"
#include "ui/gemeinsam/stilfarben.hpp"
#include "ui/gemeinsam/texte.hpp"

using namespace testhilfe;
using fenster::Element;

namespace {

// The toolkit as the operations see it: answers the question from a list and writes down
// every call in order.
class Testform final : public fenster::Formular {
 public:
  // The file system defaults to the real one. The failure tests pass a Fehlerdateisystem here
  // instead, so that one chosen operation of the command fails.
  explicit Testform(konv::Dateisystem& fs = konv::system_dateisystem()) : Formular(fs) {}

  // Answers handed out to fragen one per call, front first. Once the queue is empty every further
  // question is answered false, which the command takes as No.
  std::deque<bool> antworten;
  std::vector<std::string> protokoll;  // "box:..", "frage", "beginnt", "fortschritt", "endet"
  // The text of every informieren and fehler_zeigen call in order, so one list shows both the
  // notices and the error box.
  std::vector<std::string> boxen;
  // Every progress report as received, without the collapsing that protokoll applies, so a test
  // can check how anteil rises from report to report.
  std::vector<fenster::Fortschritt> stand;
  // Button1 starts disabled, as the layout table has it. Tests that need it enabled before a click
  // set it themselves.
  std::map<Element, bool> aktiv{{Element::Button1, false}};
  // Form1 is no radio button, so a fresh form has no version chosen; the "keine Version" case
  // relies on this.
  Element markiert = Element::Form1;
  // The count every list reports. Setting it to 0 makes the file list look empty.
  int eintraege_ = 1;
  std::map<Element, int> lefts;
  // With 466x307 on 1920x1080 the placement rule gives left (1920 - 466) / 2 = 727 and top (1080 -
  // 307) / 2 = 386 plus 50 = 436, which is what FormCreate is expected to set.
  fenster::Groesse aussen_{466, 307}, bildschirm_{1920, 1080};
  // Screen pixels per toolkit unit, returned by pixel_je_einheit; 2 models a 200 % display.
  double skala = 1.0;
  int links = 0, oben = 0;
  // Starts on TabSheet2 so that the FormCreate test shows FormCreate switching to TabSheet1.
  Element seite = Element::TabSheet2;
  // Receives the only text the form may set; text_setzen fails the test for any element other than
  // Memo2.
  std::u16string memo2;
  bool geschlossen = false;

  void informieren(const std::string& text) override {
    boxen.push_back(text);
    protokoll.push_back("box");
  }
  void fehler_zeigen(const std::string& text) override {
    boxen.push_back(text);
    protokoll.push_back("fehler");
  }
  // Every question the command asks must be exactly fenster::frage. Each call records "frage" and
  // takes one answer from the queue.
  bool fragen(const std::string& text) override {
    EXPECT_EQ(text, fenster::frage);
    protokoll.push_back("frage");
    const bool a = antworten.empty() ? false : antworten.front();
    if (!antworten.empty()) antworten.pop_front();
    return a;
  }
  [[nodiscard]] bool ist_markiert(Element e) const override { return markiert == e; }
  void markieren(Element e) override { markiert = e; }
  [[nodiscard]] int eintraege(Element) const override { return eintraege_; }
  void aktivieren(Element e, bool an) override { aktiv[e] = an; }
  // Widths come from the layout table, not from a toolkit, so button placement is the same on
  // every platform the tests run on.
  [[nodiscard]] int breite(Element e) const override { return fenster::gestaltung(e).breite; }
  void links_setzen(Element e, int l) override { lefts[e] = l; }
  void seite_zeigen(Element s) override { seite = s; }
  void text_setzen(Element e, std::u16string_view t) override {
    EXPECT_EQ(e, Element::Memo2);
    memo2 = t;
  }
  [[nodiscard]] double pixel_je_einheit() const override { return skala; }
  [[nodiscard]] fenster::Groesse bildschirm() const override { return bildschirm_; }
  [[nodiscard]] fenster::Groesse aussen() const override { return aussen_; }
  void fenster_setzen(int l, int o) override {
    links = l;
    oben = o;
  }
  void schliessen() override { geschlossen = true; }
  void arbeit_beginnt() override {
    // The form must already report a running command when the toolkit is told the work begins. The
    // running state is therefore set before this hook is called.
    EXPECT_TRUE(laeuft());
    protokoll.push_back("beginnt");
  }
  void fortschritt(const fenster::Fortschritt& f) override {
    // Consecutive progress calls collapse into one "fortschritt" entry, so the expected call
    // sequences do not depend on how many progress steps a run makes.
    if (protokoll.empty() || protokoll.back() != "fortschritt") protokoll.push_back("fortschritt");
    stand.push_back(f);
  }
  // Recorded so tests can check that the work ends before the summary or the error box appears.
  void arbeit_endet() override { protokoll.push_back("endet"); }
};

class Befehl : public ::testing::Test {
 protected:
  // Points Pfad, the directory the commands work in, at a fresh test directory for each test.
  void SetUp() override { Pfad = tv.pfad(); }
  Testverzeichnis tv;
};

}  // namespace

TEST(Gestaltung, TabelleUndFokuskette) {
  // Walks the layout table once, starting from Form1 as the only known element.
  const auto& t = fenster::gestaltung();
  std::set<Element> gesehen{Element::Form1};
  for (const auto& s : t) {
    // Each entry's parent must appear earlier in the table, so a single pass in table order can
    // create every parent before its children.
    EXPECT_TRUE(gesehen.count(s.eltern)) << s.name << ": parent after child";
    gesehen.insert(s.element);
  }
  // Captions are compared byte for byte, including their doubled blanks.
  EXPECT_EQ(fenster::gestaltung(Element::Form1).text, "Bibloran  in das Format 4.xx konvertieren.");
  EXPECT_EQ(fenster::gestaltung(Element::RadioButton1).text,
            "Version von 1.01 - 1.70  nach Version 4.xx");
  EXPECT_FALSE(fenster::gestaltung(Element::Button1).aktiviert);
  EXPECT_FALSE(fenster::gestaltung(Element::Memo2).sichtbar);

  // Button1, Button2, the page control, RadioButton1, the list, RadioButton2; Memo2 is hidden
  // and Memo1 on the other page.
  EXPECT_EQ(fenster::fokuskette(),
            (std::vector<Element>{Element::Button1, Element::Button2, Element::PageControl1,
                                  Element::RadioButton1, Element::FileListBox1, Element::Memo2,
                                  Element::RadioButton2, Element::Memo1}));
  // The page control's children are its two sheets, in table order.
  EXPECT_EQ(fenster::kinder(Element::PageControl1),
            (std::vector<Element>{Element::TabSheet1, Element::TabSheet2}));
}

TEST(Gestaltung, AusgerichteteBehaltenIhreKanten) {
  using R = fenster::Rechteck;
  // Each case gives an element, its parent's size and a scale, and the rectangle expected at that
  // size.
  const struct {
    Element e;
    fenster::Groesse eltern;
    double skala;
    R erwartet;
  } faelle[] = {
      {Element::Panel1, {450, 268}, 1, R{0, 218, 450, 50}},
      {Element::Panel1, {600, 400}, 1, R{0, 350, 600, 50}},
      {Element::PageControl1, {600, 400}, 1, R{0, 0, 600, 350}},
      {Element::GroupBox1, {442, 190}, 1, R{278, 0, 164, 190}},
      {Element::GroupBox1, {592, 322}, 1, R{428, 0, 164, 322}},
      {Element::FileListBox1, {164, 190}, 1, R{2, 15, 160, 173}},
      {Element::FileListBox1, {164, 322}, 1, R{2, 15, 160, 305}},
      {Element::Memo1, {592, 322}, 1, R{0, 0, 592, 322}},
      {Element::RadioButton1, {592, 322}, 1, R{8, 88, 260, 18}},
      {Element::Memo2, {442, 190}, 1.5, R{-12, 0, 698, 134}},
      {Element::Panel1, {675, 402}, 1.5, R{0, 327, 675, 75}},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(fenster::anordnen(f.e, f.eltern, f.skala), f.erwartet)
        << fenster::gestaltung(f.e).name << " in " << f.eltern.breite << "x" << f.eltern.hoehe;
}

TEST(Platzierung, Beispiele) {
  const struct {
    // Screen width and height, the window's outer width and height, then the expected left, top
    // and the two buttons' left edges.
    int sb, sh, fb, fh, links, oben, b1, b2;
  } faelle[] = {{1920, 1080, 466, 307, 727, 436, 123, 228},
                {1920, 1080, 467, 307, 726, 436, 123, 228},
                {800, 600, 901, 307, -50, 196, 340, 445},
                {800, 600, 903, 700, -51, 0, 341, 446},
                {1024, 768, 450, 268, 287, 300, 115, 220}};
  for (const auto& f : faelle) {
    // The fifth argument, 100, is the same in every case. At 1080 - 307 the top comes out 386 + 50
    // = 436, half of that value below the middle.
    const Platzierung p = platzierung_berechnen(f.sb, f.sh, f.fb, f.fh, 100);
    EXPECT_EQ(p.links, f.links) << f.fb;
    EXPECT_EQ(p.oben, f.oben) << f.fh;
    EXPECT_EQ(p.button1_links, f.b1) << f.fb;
    EXPECT_EQ(p.button2_links, f.b2) << f.fb;
  }
}

// At every scale the offsets stay screen pixels: the window 50 below the middle, the buttons
// 5 pixels apart as near as whole units of the toolkit place them (4 or 6 at 200 %).
TEST(Platzierung, VersatzInBildschirmpixeln) {
  // The same fields as the plain cases, plus the scale the toolkit reports in pixels per unit.
  const struct {
    int sb, sh, fb, fh;
    double skala;
    int links, oben, b1, b2;
  } faelle[] = {{1920, 1080, 902, 561, 2.0, 509, 309, 121, 223},
                {1920, 1080, 902, 573, 2.0, 509, 303, 121, 223},
                {800, 600, 800, 499, 2.0, 0, 100, 95, 198},
                {1920, 1080, 676, 427, 1.5, 622, 376, 119, 222},
                {1280, 1024, 565, 360, 1.25, 357, 382, 118, 222},
                {1280, 1024, 452, 293, 1.0, 414, 415, 116, 221}};
  for (const auto& f : faelle) {
    // Scale 2.0 with 1080 - 561: (519 / 2 =) 259 + 50 = 309. The offset stays 50 pixels, not 50
    // units of two pixels.
    const Platzierung p = platzierung_berechnen(f.sb, f.sh, f.fb, f.fh, 100, f.skala);
    EXPECT_EQ(p.links, f.links) << f.skala;
    EXPECT_EQ(p.oben, f.oben) << f.skala;
    EXPECT_EQ(p.button1_links, f.b1) << f.skala;
    EXPECT_EQ(p.button2_links, f.b2) << f.skala;
  }
  // The largest window the rule keeps on the screen: its bottom edge then at the screen's.
  const Aussenmass h = hoechstes_aussenmass(800, 600);
  EXPECT_EQ(h.breite, 800);
  EXPECT_EQ(h.hoehe, 500);
  EXPECT_EQ(platzierung_berechnen(800, 600, h.breite, h.hoehe, 100).oben + h.hoehe, 600);
}

namespace {

// A text set in a font of fixed width: each line broken at blanks to the width, a word wider
// than the line within it; its widest line and height.
fenster::Groesse gesetzt(const std::string& text, int zeichen, int zeile, int breite) {
  // At least one character per line, so a width narrower than one character cannot divide down to
  // zero.
  const int je_zeile = std::max(1, breite / zeichen);
  int zeilen = 0, breitest = 0;
  std::istringstream strom(text);
  // Each line of the text starts a new output line, and an empty one still counts as one line of
  // height.
  for (std::string absatz; std::getline(strom, absatz);) {
    int laenge = 0;
    std::istringstream woerter(absatz);
    // For width 60 and 6-pixel characters (10 per line), "ab cdefghijklmnop" sets "ab", breaks
    // before the 14-letter word, splits it into 10 + 4 and ends with 3 lines, the widest 60
    // pixels.
    ++zeilen;
    for (std::string wort; woerter >> wort;) {
      int w = static_cast<int>(wort.size());
      // A word that does not fit after a blank starts a new line; the line just ended may be the
      // widest so far.
      if (laenge > 0 && laenge + 1 + w > je_zeile) {
        breitest = std::max(breitest, laenge);
        ++zeilen;
        laenge = 0;
      }
      // Each full line's worth of an overlong word fills a whole line; only the remainder carries
      // on into the current line.
      while (w > je_zeile) {  // within the word
        ++zeilen;
        w -= je_zeile;
        breitest = je_zeile;
      }
      // A blank is counted only between words, never before the first word of a line.
      laenge += (laenge > 0 ? 1 : 0) + w;
    }
    breitest = std::max(breitest, laenge);
  }
  // The width in pixels is the widest line times the character width; the height is the line count
  // times the line height.
  return {breitest * zeichen, zeilen * zeile};
}

bool innen(const fenster::Rechteck& r, fenster::Groesse g) {
  // Touching the edge still counts as inside, and the rectangle is measured against a size whose
  // origin is 0,0.
  return r.links >= 0 && r.oben >= 0 && r.links + r.breite <= g.breite &&
         r.oben + r.hoehe <= g.hoehe;
}

}  // namespace

// Every box on the screens of a small laptop at 200 % and of a desktop at 100 %: never larger
// than the work area, the text beside the icon, wrapped to the room, its last line shown or
// scrolled to, the buttons below it and inside the box.
TEST(Kastenmass, JedeBoxPasstMitTextUndKnoepfen) {
  // A long path with blanks, embedded by originale_zeile into a summary of ten file lines, so that
  // it breaks across many lines.
  const std::string pfad =
      "/home/benutzer/Dokumente/Bibloran/Daten/Originale vor der "
      "Konvertierung 2026-12-17 17.25.00,123/Unterordner/noch/tiefer";
  std::string lang = "40 Dateien konvertiert und geprüft (120 Sätze).\n" +
                     fenster::originale_zeile(pfad) + "\n\nNicht verändert:";
  for (int i = 0; i < 10; ++i)
    lang +=
        "\nDatei" + std::to_string(i) + ".ltr (nicht im Format der gewählten Version 1.01-1.70)";
  // A long path with no blanks at all, which can only be broken inside the word.
  const std::string fehler =
      "\"Z:\\tmp\\arbeit\\sehr\\langer\\Ordnername\\ohne\\Leerzeichen\\"
      "Konvertierung.lck\": Zugriff verweigert.";
  const struct {
    const char* fall;
    // frei is the work area less the frame. zeichen and zeile are the font's character width and
    // line height. hoechstens_zeilen caps the lines of a fully shown text.
    fenster::Groesse frei;  // the work area less the frame
    double skala;
    const std::string& text;
    int zeichen, zeile;  // the font's
    bool rollt;
    int hoechstens_zeilen;  // of the text, all shown
  } faelle[] = {
      {"question, 800x600 at 200 %", {784, 538}, 2.0, fenster::frage, 12, 26, false, 3},
      {"question, 1280x1024 at 100 %", {1272, 996}, 1.0, fenster::frage, 6, 13, false, 3},
      {"summary, 800x600 at 200 %", {784, 538}, 2.0, lang, 12, 26, true, 0},
      {"summary, 800x600 at 100 %", {792, 570}, 1.0, lang, 6, 13, false, 20},
      {"summary, 1280x1024 at 200 %", {1264, 958}, 2.0, lang, 12, 26, false, 30},
      {"error box, 800x600 at 100 %", {792, 570}, 1.0, fehler, 6, 13, false, 2},
      {"error box, 800x600 at 200 %", {784, 538}, 2.0, fehler, 12, 26, false, 3},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    // The planner calls this with each width it tries, and it returns what the text would need at
    // that width.
    const auto messen = [&](int breite) { return gesetzt(f.text, f.zeichen, f.zeile, breite); };
    const fenster::Kastenplan p =
        fenster::kasten_planen(f.frei, f.skala, messen, {4 * f.zeichen, 6 * f.zeichen}, 17);
    EXPECT_LE(p.client.breite, f.frei.breite);
    EXPECT_LE(p.client.hoehe, f.frei.hoehe);
    // The icon and the text must lie wholly within the client area, with the text starting to the
    // right of the icon.
    EXPECT_TRUE(innen(p.symbol, p.client));
    EXPECT_TRUE(innen(p.text, p.client));
    EXPECT_GE(p.text.links, p.symbol.links + p.symbol.breite);
    EXPECT_EQ(p.rollt, f.rollt) << p.text_inhalt.hoehe << " in " << p.text.hoehe;
    // What the text needs at the width it is drawn at, measured afresh; its room (less the
    // scroll bar) keeps two units right of the widest line for the last letter's ink.
    const int breite = p.text.breite - (p.rollt ? 17 : 0);
    // Measured again at the width the plan stored for the content, not trusted from the plan.
    const fenster::Groesse g = messen(p.text_inhalt.breite);
    // The margin scales: at 2.0 the widest line must leave 4 pixels free.
    EXPECT_LE(g.breite + static_cast<int>(2 * f.skala), breite);
    if (p.rollt) {
      EXPECT_GT(g.hoehe, p.text.hoehe) << "scrolls only what does not fit";
      // When scrolling, the stored content height must be exactly the text's height at that width.
      EXPECT_EQ(p.text_inhalt.hoehe, g.hoehe);
    } else {
      EXPECT_LE(g.hoehe, p.text.hoehe) << "the last line shown";
      // The height divided by the line height gives the number of lines drawn.
      EXPECT_LE(g.hoehe / f.zeile, f.hoechstens_zeilen);
    }
    ASSERT_EQ(p.knoepfe.size(), 2u);
    for (const auto& k : p.knoepfe) {
      EXPECT_TRUE(innen(k, p.client)) << k.links << "," << k.oben;
      EXPECT_GE(k.oben, p.text.oben + p.text.hoehe);
      // Each button is at least 75 units wide, which is 150 pixels at 200 %.
      EXPECT_GE(k.breite, static_cast<int>(75 * f.skala));
    }
    // The first button lies wholly left of the second with a gap, so they never touch.
    EXPECT_LT(p.knoepfe[0].links + p.knoepfe[0].breite, p.knoepfe[1].links);
  }
}

// The box over its owner, kept in the work area even where the owner stands partly off it.
TEST(Kastenmass, OrtImArbeitsbereich) {
  // A work area of 800 x 570 starting at 0,0.
  const fenster::Rechteck arbeit{0, 0, 800, 570};
  const fenster::Rechteck mitte{100, 100, 600, 400}, links_draussen{-300, 500, 500, 300};
  // Centred on the owner: the owner's middle is 400,300, so a 200 x 100 box starts at 300,250.
  EXPECT_EQ(fenster::kasten_ort(arbeit, &mitte, {200, 100}), (fenster::Punkt{300, 250}));
  // Around this owner the box would start at -200,550. It is pushed right to 0, and up to 570 -
  // 200 = 370 so that it ends at the work area's bottom.
  EXPECT_EQ(fenster::kasten_ort(arbeit, &links_draussen, {300, 200}), (fenster::Punkt{0, 370}));
  // Without an owner a box as large as the work area lands at its corner.
  EXPECT_EQ(fenster::kasten_ort(arbeit, nullptr, {800, 570}), (fenster::Punkt{0, 0}));
  // A box larger than the work area is pinned to its top-left corner, here 0,30.
  EXPECT_EQ(fenster::kasten_ort({0, 30, 1280, 994}, nullptr, {2000, 2000}),
            (fenster::Punkt{0, 30}));
}

// The main window at 200 % on 800x600 shrinks its whole layout until it fits the rule's largest
// size; where it fits, it keeps the toolkit's scale.
TEST(Kastenmass, FensterSkalaAufKleinemBildschirm) {
  // rahmen is the frame added to the client size, skala the toolkit's scale and einheit its pixels
  // per unit. kleiner says whether the window must shrink below skala.
  const struct {
    fenster::Groesse bildschirm, rahmen;
    double skala, einheit;
    bool kleiner;
  } faelle[] = {
      {{800, 600}, {16, 62}, 2.0, 1.0, true},  // Win32 at 192 dpi
      {{800, 600}, {2, 24}, 1.0, 2.0, true},   // Qt at 200 %
      {{1280, 1024}, {16, 62}, 2.0, 1.0, false}, {{1280, 1024}, {2, 24}, 1.0, 2.0, false},
      {{800, 600}, {8, 31}, 1.0, 1.0, false},    {{1920, 1080}, {2, 24}, 1.0, 1.5, false}};
  for (const auto& f : faelle) {
    // The layout's own scale, which the test compares with the toolkit's.
    const double g = fenster::fenster_skala(f.bildschirm, f.rahmen, f.skala, f.einheit);
    SCOPED_TRACE(std::to_string(f.bildschirm.breite) + " at " +
                 std::to_string(f.skala * f.einheit));
    EXPECT_EQ(g < f.skala, f.kleiner) << g;
    // The outer size as a toolkit rounds it, on the screen by the rule.
    const int breite = static_cast<int>(450 * g * f.einheit + 0.5) + f.rahmen.breite;
    // The client is 450 x 268 units, scaled by the layout's scale and the pixels per unit, rounded
    // half up, with the frame added.
    const int hoehe = static_cast<int>(268 * g * f.einheit + 0.5) + f.rahmen.hoehe;
    // The resulting outer size goes through the same placement rule as the main window.
    const Platzierung p =
        platzierung_berechnen(f.bildschirm.breite, f.bildschirm.hoehe, breite, hoehe, 100);
    EXPECT_GE(p.links, 0);
    EXPECT_GE(p.oben, 0);
    EXPECT_LE(p.links + breite, f.bildschirm.breite);
    EXPECT_LE(p.oben + hoehe, f.bildschirm.hoehe);
    // The window must be within 3 pixels of the largest size on one side: taller than 600 - 100 -
    // 3 = 497, or wider than 797.
    if (f.kleiner) {  // no smaller than it must: one side at the rule's largest size
      EXPECT_TRUE(hoehe > f.bildschirm.hoehe - 100 - 3 || breite > f.bildschirm.breite - 3)
          << breite << "x" << hoehe;
    }
  }
}

TEST(Programmpfad, VerzeichnisBisZumLetztenTrenner) {
  const struct {
    const char* programm;
    const char* verzeichnis;
  } faelle[] = {
      {"C:\\Daten\\Biblo\\bibloran-konverter.exe", "C:\\Daten\\Biblo\\"},
      {"\\\\server\\freigabe\\k.exe", "\\\\server\\freigabe\\"},
      {"C:k.exe", "C:"},
      {"/home/anna/daten/bibloran-konverter", "/home/anna/daten/"},
      {"k.exe", ""},
  };
  // Everything up to and including the last backslash or slash is kept. "C:k.exe" keeps only "C:",
  // and a bare name gives an empty string.
  for (const auto& f : faelle) EXPECT_EQ(fenster::verzeichnis_von(f.programm), f.verzeichnis);
}

// A sheet as the Qt window reads it: plain colours, borders with a colour among other words,
// gradients, selector lists, comments, states; what it lacks follows what it is drawn on.
TEST(Stilfarben, FarbenRaenderUndVerlaeufe) {
  using F = fenster::Farbe;
  // The sheet mixes comments, a selector list, pseudo-states, an object-name selector, gradient
  // stops and shorthand borders in which the colour sits among other words.
  const std::string blatt =
      R"(/* a comment */ QWidget { background-color: #102030; color: #aAbBcC; }
QPushButton {
  background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #010203, stop:0.5 #777777, stop:1 #FAFBFC);
  border: 1px solid #123456; border-radius: 3px;
}
QPushButton:disabled { color: #222222; border-color: #333333; }
QPushButton:focus { border: 2px solid #444444; }
QListWidget, QPlainTextEdit { background-color: #555555; selection-background-color: #666666; color: #0a0b0c; }
QFrame#Panel1 { border-top: 1px solid #FFFFFF; border-bottom: 1px solid #9C88BC; }
QRadioButton { background-color: transparent; color: #abcdef; }
QGroupBox { color: #fedcba; }
QLabel { color: #12345; }
)";
  // The values for colours that neither the sheet nor another colour supplies; in this sheet that
  // is only the selection text, marked with 1,2,3.
  fenster::Stilfarben fehlend{};
  fehlend.auswahl_text = {1, 2, 3};
  // Missing colours fall back along the chains the cases below name, for example the list focus to
  // the list border, the list border to the list text, and progress to the selection.
  const auto s = fenster::stilfarben_lesen(blatt, fehlend);
  const struct {
    const char* was;
    F ist, soll;
  } faelle[] = {
      {"window", s.flaeche, F{0x10, 0x20, 0x30}},
      {"text, mixed case", s.text, F{0xAA, 0xBB, 0xCC}},
      {"a page without its rule: the window's", s.seite, F{0x10, 0x20, 0x30}},
      {"the bar without its colour: the window's", s.leiste, F{0x10, 0x20, 0x30}},
      {"the bar's top border", s.leiste_oben, F{0xFF, 0xFF, 0xFF}},
      {"the bar's bottom border", s.leiste_unten, F{0x9C, 0x88, 0xBC}},
      {"gradient, first stop", s.knopf_oben, F{1, 2, 3}},
      {"gradient, last stop", s.knopf_unten, F{0xFA, 0xFB, 0xFC}},
      {"button text: the window's", s.knopf_text, F{0xAA, 0xBB, 0xCC}},
      {"button border among words", s.knopf_rand, F{0x12, 0x34, 0x56}},
      {"pressed without a rule: the gradient's end", s.knopf_gedrueckt, F{0xFA, 0xFB, 0xFC}},
      {"disabled text", s.knopf_aus_text, F{0x22, 0x22, 0x22}},
      {"disabled border", s.knopf_aus_rand, F{0x33, 0x33, 0x33}},
      {"focus border", s.knopf_fokus, F{0x44, 0x44, 0x44}},
      {"list from a selector list", s.feld, F{0x55, 0x55, 0x55}},
      {"selection", s.auswahl, F{0x66, 0x66, 0x66}},
      {"selection text missing: fehlend's", s.auswahl_text, F{1, 2, 3}},
      {"list border missing: its text's", s.feld_rand, F{0x0A, 0x0B, 0x0C}},
      {"list focus missing: its border's", s.feld_fokus, F{0x0A, 0x0B, 0x0C}},
      {"progress missing: the selection's", s.fortschritt, F{0x66, 0x66, 0x66}},
      {"radio text, transparent ignored", s.beschriftung, F{0xAB, 0xCD, 0xEF}},
      {"radio focus missing: its text's", s.optionsfeld_fokus, F{0xAB, 0xCD, 0xEF}},
      {"group frame missing: its caption's", s.gruppe_rand, F{0xFE, 0xDC, 0xBA}},
      {"boxes missing: the window's", s.kasten, F{0x10, 0x20, 0x30}},
  };
  // Colours are compared with == and printed as numbers, since Farbe has no printer for the test
  // output.
  for (const auto& f : faelle)
    EXPECT_TRUE(f.ist == f.soll) << f.was << ": " << int(f.ist.rot) << "," << int(f.ist.gruen)
                                 << "," << int(f.ist.blau);
  // Halfway, each channel is rounded half up: (0 + 255) / 2 = 127.5 gives 128, (100 + 0) / 2 gives
  // 50, (255 + 0) / 2 gives 128.
  EXPECT_TRUE(fenster::verlauf({0, 100, 255}, {255, 0, 0}, 0.5) == (F{128, 50, 128}));
}

// The style both windows carry gives every colour the Win32 window draws: none falls back.
TEST(Stilfarben, DerMitgelieferteStilGibtJedeFarbe) {
  // BK_STILBLATT is the path of the shipped sheet, given by the build. The file is read raw, byte
  // for byte.
  std::ifstream datei(BK_STILBLATT, std::ios::binary);
  ASSERT_TRUE(datei) << BK_STILBLATT;
  const std::string blatt{std::istreambuf_iterator<char>(datei), {}};
  const fenster::Farbe kenner{1, 2, 3};  // in no sheet of ours
  fenster::Stilfarben fehlend;
  // Every field starts as the marker colour, so any field that still holds it after parsing was
  // filled from fehlend rather than from the sheet.
  fehlend.flaeche = fehlend.text = fehlend.seite = fehlend.leiste = fehlend.leiste_oben =
      fehlend.leiste_unten = fehlend.feld = fehlend.feld_text = fehlend.feld_rand =
          fehlend.feld_fokus = fehlend.auswahl = fehlend.auswahl_text = fehlend.beschriftung =
              fehlend.optionsfeld_fokus = fehlend.gruppe = fehlend.gruppe_rand =
                  fehlend.knopf_oben = fehlend.knopf_unten = fehlend.knopf_text =
                      fehlend.knopf_rand = fehlend.knopf_gedrueckt = fehlend.knopf_aus_text =
                          fehlend.knopf_aus_rand = fehlend.knopf_fokus = fehlend.fortschritt =
                              fehlend.kasten = kenner;
  const auto s = fenster::stilfarben_lesen(blatt, fehlend);
  // Listed in a fixed order, so the index in a failure message names the field.
  const fenster::Farbe alle[] = {s.flaeche,
                                 s.text,
                                 s.seite,
                                 s.leiste,
                                 s.leiste_oben,
                                 s.leiste_unten,
                                 s.feld,
                                 s.feld_text,
                                 s.feld_rand,
                                 s.feld_fokus,
                                 s.auswahl,
                                 s.auswahl_text,
                                 s.beschriftung,
                                 s.optionsfeld_fokus,
                                 s.gruppe,
                                 s.gruppe_rand,
                                 s.knopf_oben,
                                 s.knopf_unten,
                                 s.knopf_text,
                                 s.knopf_rand,
                                 s.knopf_gedrueckt,
                                 s.knopf_aus_text,
                                 s.knopf_aus_rand,
                                 s.knopf_fokus,
                                 s.fortschritt,
                                 s.kasten};
  // Each of the 26 colours must differ from the marker.
  for (std::size_t i = 0; i < std::size(alle); ++i)
    EXPECT_FALSE(alle[i] == kenner) << "colour " << i << " is not in the sheet";
  // Each state has a colour of its own, so that the selection, a disabled button and the focus
  // show.
  EXPECT_FALSE(s.auswahl == s.feld);
  EXPECT_FALSE(s.knopf_aus_rand == s.knopf_rand);
  EXPECT_FALSE(s.knopf_fokus == s.knopf_rand);
  EXPECT_FALSE(s.feld_fokus == s.feld_rand);
  EXPECT_FALSE(s.optionsfeld_fokus == s.beschriftung);
}

TEST(Texte, FrageUndHilfe) {
  // Characters, not bytes: "ö" and "ä" take two bytes each.
  std::size_t zeichen = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per character.
  for (unsigned char c : fenster::frage) zeichen += (c & 0xC0) != 0x80;
  EXPECT_EQ(zeichen, 158u);
  // Exactly three line breaks, none of them with a carriage return, and the text ends with 54
  // blanks before its last newline.
  EXPECT_EQ(std::count(fenster::frage.begin(), fenster::frage.end(), '\n'), 3);
  EXPECT_EQ(fenster::frage.find('\r'), std::string::npos);
  EXPECT_TRUE(fenster::frage.ends_with(std::string(54, ' ') + "\n"));
  // The listed help lines, numbered from 1, keep a trailing blank as part of their text.
  for (std::size_t z : {4, 5, 9, 10, 11, 14, 17})
    EXPECT_TRUE(fenster::hilfetext[z - 1].ends_with(' ')) << "line " << z;
  EXPECT_EQ(fenster::hilfetext[0], std::string(54, ' ') + "Bibloran");
  // The missing-style message embeds the style's name in quotes.
  EXPECT_EQ(fenster::stil_fehlt(fenster::stil_name), "Stil 'Lavender Classico' nicht gefunden");
}

TEST(Texte, Fehlerbox) {
  const struct {
    const char* ein;
    const char* aus;
  } faelle[] = {{"", ""},
                {"E/A-Fehler 103", "E/A-Fehler 103."},
                {"Fertig.", "Fertig."},
                {"Halt!", "Halt!"},
                {"(so)", "(so)"},
                {"a, ", "a, "},
                {"x-", "x-"},
                {"erneut", "erneut."},
                {"Kapazität", "Kapazität."},
                {"a/", "a/."}};
  for (const auto& f : faelle) EXPECT_EQ(fenster::mit_punkt(f.ein), f.aus) << f.ein;

  // An I/O error with a path gives the code line with a period, then the quoted path and the
  // message. Without a path the second line says no file was opened. Any other exception gives its
  // what() with a period.
  EXPECT_EQ(fenster::fehlertext(konv::EA_Fehler(103, "/d/a.ltr", "Zugriff verweigert")),
            "E/A-Fehler 103.\n\"/d/a.ltr\": Zugriff verweigert");
  EXPECT_EQ(fenster::fehlertext(konv::EA_Fehler(103)), "E/A-Fehler 103.\nDatei nicht geöffnet");
  EXPECT_EQ(fenster::fehlertext(std::runtime_error("Halt")), "Halt.");
}

TEST(Texte, Zusammenfassung) {
  using konv::Befund;
  // Builds an entry result from a name, a finding and a record count, which is 0 where none is
  // given.
  auto e = [](const char* name, Befund b, std::uint64_t saetze = 0) {
    konv::Eintragsergebnis r;
    r.name = name;
    r.befund = b;
    r.saetze = saetze;
    return r;
  };
  // One file and one record take the singular forms of both words.
  EXPECT_EQ(fenster::zusammenfassung({e("a.ltr", Befund::konvertieren, 1)}, konv::Satz_1_01, true),
            "1 Datei konvertiert und geprüft (1 Satz).");
  // Of 3 + 4 = 7 records in two files; b.ltr is listed as left alone, counted as a file of the
  // other version with instructions, and the marker file is reported as not written.
  EXPECT_EQ(fenster::zusammenfassung(
                {e("a.ltr", Befund::konvertieren, 3), e("b.ltr", Befund::anderes_format),
                 e("c.ltr", Befund::konvertieren, 4)},
                konv::Satz_1_01, false),
            std::string("2 Dateien konvertiert und geprüft (7 Sätze).\n\nNicht verändert:\n"
                        "b.ltr (nicht im Format der gewählten Version ") +
                konv::Satz_1_01.version +
                ")\n\n1 Datei ist im Format der anderen Version 1.00: Wählen Sie \"Version von "
                "1.00 nach Version 4.xx\", markieren Sie eine Datei und klicken Sie noch einmal "
                "auf \"Konvertieren\".\n\n\"Version.ver\" wurde nicht geschrieben, da nicht alle "
                "Dateien im Format der Version 4.xx vorliegen.");
  // No results at all still produce the counts line in the plural, and nothing after it.
  EXPECT_EQ(fenster::zusammenfassung({}, konv::Satz_1_00, false),
            "0 Dateien konvertiert und geprüft (0 Sätze).");
  // Only a link stayed (rule 6): it is named as the reason, not a file in an old format.
  konv::Eintragsergebnis link = e("v.ltr", Befund::verknuepfung);
  // With a link among the files left alone, the link becomes the reason the marker file was not
  // written.
  link.ursache = konv::ursache_verknuepfung;
  EXPECT_EQ(
      fenster::zusammenfassung({e("a.ltr", Befund::konvertieren, 1), link}, konv::Satz_1_01, false),
      "1 Datei konvertiert und geprüft (1 Satz).\n\nNicht verändert:\n"
      "v.ltr (ist eine Verknüpfung; nicht konvertiert)\n\n\"Version.ver\" wurde nicht "
      "geschrieben, da eine Verknüpfung nicht konvertiert wurde.");
  // When anything else is also left alone, the general reason replaces the link-specific one.
  EXPECT_TRUE(fenster::zusammenfassung({link, e("b.ltr", Befund::unklar)}, konv::Satz_1_01, false)
                  .ends_with("da nicht alle Dateien im Format der Version 4.xx vorliegen."));

  // The folder of the originals right below the figures, without its trailing separator; the
  // code page's note after the marker's line, the close last.
  const std::string hinweis = "1 Text enthielt Bytes ohne Zeichen in der ANSI-Codepage 1250.";
  // A file already in the new format, 5720 bytes long.
  konv::Eintragsergebnis neu = e("b.ltr", Befund::bereits_neu);
  neu.eintrag.groesse = 5720;
  // Each Abschluss field is set, to show the order: the originals line, the list, the marker line,
  // the code-page note, then the closing line.
  EXPECT_EQ(fenster::zusammenfassung(
                {e("a.ltr", Befund::konvertieren, 2), neu}, konv::Satz_1_01, false,
                {.originale = "C:\\Daten\\Originale vor der Konvertierung 2026-12-17 14.05\\",
                 .codepage = hinweis,
                 .schliesst = true,
                 .bericht = {}}),
            "1 Datei konvertiert und geprüft (2 Sätze).\n"
            "Die Originale liegen unverändert im Ordner "
            "\"C:\\Daten\\Originale vor der Konvertierung 2026-12-17 14.05\".\n\n"
            "Nicht verändert:\nb.ltr (bereits im Format der Version 4.xx)\n\n"
            "\"Version.ver\" wurde nicht geschrieben, da nicht alle Dateien im Format der "
            "Version 4.xx vorliegen.\n\n" +
                hinweis + "\n\nDas Fenster wird nach der Konvertierung geschlossen.");
  // The trailing slash is dropped just as the trailing backslash is above.
  EXPECT_EQ(fenster::originale_zeile("/d/Originale vor der Konvertierung 2026-12-17 14.05/"),
            "Die Originale liegen unverändert im Ordner "
            "\"/d/Originale vor der Konvertierung 2026-12-17 14.05\".");
}

// After 80 files left alone the box stays short enough for 800x600: ten of them and the rest
// counted, the marker's line and OK below; figures with their digits grouped.
TEST(Texte, ZusammenfassungPasstAufDenBildschirm) {
  // One converted file with 300100 records, then 80 files named f100 to f179 that are already new.
  std::vector<konv::Eintragsergebnis> ergebnisse;
  konv::Eintragsergebnis k;
  k.name = "gross.ltr";
  k.befund = konv::Befund::konvertieren;
  k.saetze = 300100;
  ergebnisse.push_back(k);
  for (int i = 0; i < 80; ++i) {
    konv::Eintragsergebnis e;
    e.name = std::to_string(100 + i);
    e.name.insert(0, 1, 'f');
    e.name += ".ltr";
    e.befund = konv::Befund::bereits_neu;
    e.eintrag.groesse = 5720;
    ergebnisse.push_back(e);
  }
  fenster::Abschluss schliesst;
  schliesst.schliesst = true;
  const std::string text = fenster::zusammenfassung(ergebnisse, konv::Satz_1_01, false, schliesst);
  std::vector<std::string> zeilen;
  std::istringstream strom(text);
  for (std::string z; std::getline(strom, z);) zeilen.push_back(z);
  // 18 lines: counts, blank, heading, ten names, the rest counted, blank, marker line, blank,
  // closing line.
  ASSERT_EQ(zeilen.size(), 18u) << text;
  EXPECT_EQ(zeilen[0], "1 Datei konvertiert und geprüft (300.100 Sätze).");
  EXPECT_EQ(zeilen[2], "Nicht verändert:");
  EXPECT_EQ(zeilen[3], "f100.ltr (bereits im Format der Version 4.xx)");
  EXPECT_EQ(zeilen[12], "f109.ltr (bereits im Format der Version 4.xx)");
  // 80 files left alone, less the 10 named, gives 70.
  EXPECT_EQ(zeilen[13], "und 70 weitere.");
  EXPECT_TRUE(zeilen[15].starts_with("\"Version.ver\" wurde nicht geschrieben")) << zeilen[15];
  EXPECT_EQ(zeilen[17], "Das Fenster wird nach der Konvertierung geschlossen.");

  // Exactly ten: all named, no count.
  ergebnisse.resize(11);
  // Keeping the converted entry and f100 to f109 leaves exactly ten files left alone.
  EXPECT_EQ(fenster::zusammenfassung(ergebnisse, konv::Satz_1_01, false).find("weitere"),
            std::string::npos);
}

TEST(Texte, ZahlenGruppiert) {
  // Digits are grouped by threes with a period, up to the largest 64-bit value.
  const std::pair<std::uint64_t, const char*> zahlen[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {300100, "300.100"},
      {18446744073709551615u, "18.446.744.073.709.551.615"}};
  for (const auto& [n, text] : zahlen) EXPECT_EQ(konv::zahl_text(n), text);
  const std::pair<std::uint64_t, const char*> groessen[] = {
      {0, "0 B"},        {499, "499 B"},         {28 * 1024, "28 KB"},       {512 * 1024, "0,5 MB"},
      {1048575, "1 MB"}, {1288490189, "1,2 GB"}, {2000ull << 30, "2.000 GB"}};
  for (const auto& [n, text] : groessen) EXPECT_EQ(konv::groesse_text(n), text) << n;
}

TEST_F(Befehl, FormCreatePlatziertNachAussenmass) {
  // With the default outer size and screen, FormCreate must place the window as the first
  // placement case does.
  Testform f;
  f.FormCreate(&f);
  EXPECT_EQ(f.links, 727);
  EXPECT_EQ(f.oben, 436);
  EXPECT_EQ(f.lefts[Element::Button1], 123);
  EXPECT_EQ(f.lefts[Element::Button2], 228);
  // FormCreate shows the first sheet and chooses the first version.
  EXPECT_EQ(f.seite, Element::TabSheet1);
  EXPECT_EQ(f.markiert, Element::RadioButton1);
  // A click in the file list enables the convert button, and Button2 closes the form.
  f.FileListBox1Click(&f);
  EXPECT_TRUE(f.aktiv[Element::Button1]);
  f.Button2Click(&f);
  EXPECT_TRUE(f.geschlossen);
}

TEST_F(Befehl, FormCreatePlatziertInBildschirmpixeln) {
  Testform f;
  // These values match the first case of the scaled placement test, so FormCreate must pass the
  // toolkit's scale through to the placement rule.
  f.skala = 2;
  f.aussen_ = {902, 561};
  f.FormCreate(&f);
  EXPECT_EQ(f.links, 509);
  EXPECT_EQ(f.oben, 309) << "50 pixels below the middle, not 100";
  // 451 - 210 and 451 - 5 pixels, in units of two pixels: 5 pixels apart as near as they go.
  EXPECT_EQ(f.lefts[Element::Button1], 121);
  EXPECT_EQ(f.lefts[Element::Button2], 223);
}

TEST_F(Befehl, HinweiseUndNein) {
  // One old file of three records, and a snapshot of the directory before the clicks.
  const Bytes daten = beispiel::altdatei(konv::Satz_1_01, 3);
  schreiben(tv.datei("a.ltr"), daten);
  const auto vorher = abbild(tv.pfad());
  const struct {
    const char* fall;
    Element markiert;
    int eintraege;
    std::vector<std::string> protokoll;
    std::vector<std::string> boxen;
  } faelle[] = {
      {"keine Version", Element::Form1, 1, {"box"}, {std::string(fenster::version_hinweis)}},
      {"leere Liste", Element::RadioButton1, 0, {"box"}, {std::string(fenster::daten_hinweis)}},
      {"Nein", Element::RadioButton2, 1, {"frage"}, {}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.fall);
    Testform f;
    f.markiert = fall.markiert;
    f.eintraege_ = fall.eintraege;
    // Button1 is enabled first, so the check below shows that none of these paths disables it.
    f.aktiv[Element::Button1] = true;
    f.Button1Click(&f);
    EXPECT_EQ(f.protokoll, fall.protokoll);
    EXPECT_EQ(f.boxen, fall.boxen);
    EXPECT_TRUE(f.aktiv[Element::Button1]);
    // No case changes anything in the directory.
    EXPECT_EQ(abbild(tv.pfad()), vorher);
  }
}

TEST_F(Befehl, JaKonvertiertInNamensfolgeMitFortschritt) {
  // More records than one step of the progress, so that it shows inside a file too.
  const std::uint64_t gross = 2 * fenster::fortschritt_schritt + 5;
  // b.ltr has 2 * step + 5 records, so progress reports must also come from inside it. c.ltr is in
  // the 1.00 format and so stays out of a 1.01 run.
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, gross, 1));
  schreiben(tv.datei("A.LTR"), beispiel::altdatei(konv::Satz_1_01, 3, 2));
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(konv::Satz_1_00, 4, 3));
  Testform f;
  // FormCreate chooses the first version, and the list click enables the button.
  f.FormCreate(&f);
  f.FileListBox1Click(&f);
  f.antworten = {true};
  f.Button1Click(&f);

  // Progress is collapsed into one entry, so this sequence holds whatever the number of steps.
  EXPECT_EQ(f.protokoll,
            (std::vector<std::string>{"frage", "beginnt", "fortschritt", "endet", "box"}))
      << "the question is answered before the work begins, the summary after it ends";
  ASSERT_EQ(f.boxen.size(), 1u);
  // The records of A.LTR (3) and b.ltr (gross) are summed and grouped as zahl_text writes them.
  EXPECT_TRUE(f.boxen[0].starts_with("2 Dateien konvertiert und geprüft (" +
                                     konv::zahl_text(gross + 3) + " Sätze)."))
      << f.boxen[0];
  EXPECT_NE(f.boxen[0].find("c.ltr (nicht im Format"), std::string::npos) << f.boxen[0];
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver"))) << "c.ltr is still old";
  // The button is disabled after the run.
  EXPECT_FALSE(f.aktiv[Element::Button1]);
  // Dateiname holds the last entry processed, without its extension.
  EXPECT_EQ(Dateiname, "c") << "the last entry in name order";

  const auto& e = f.ergebnisse();
  ASSERT_EQ(e.size(), 3u);
  // Name order ignores case: A.LTR comes before b.ltr.
  EXPECT_EQ(e[0].name, "A.LTR");
  EXPECT_EQ(e[1].name, "b.ltr");
  EXPECT_EQ(lesen(tv.datei("A.ltr")).size(), 3u * 5720u);
  EXPECT_EQ(lesen(tv.datei("b.ltr")).size(), gross * 5720u);

  // Between files and inside the large one, rising to the whole run.
  std::size_t in_b = 0;
  // anteil must never fall from one report to the next. Every report counts two files, since c.ltr
  // is not converted.
  double vorher = -1;
  for (const auto& s : f.stand) {
    EXPECT_EQ(s.dateien, 2u);
    EXPECT_GE(s.anteil, vorher);
    vorher = s.anteil;
    in_b += s.datei == "b.ltr";
  }
  // At least four reports carry b.ltr's name, so progress shows within that file.
  EXPECT_GE(in_b, 4u);
  EXPECT_DOUBLE_EQ(f.stand.back().anteil, 1.0);
  EXPECT_EQ(f.stand.front().datei, "A.LTR");
  EXPECT_EQ(f.stand.back().datei_nr, 2u);
  EXPECT_NE(f.memo2, u"Memo2") << "Memo2 holds the last long text";

  // The other version for the rest: the marker once nothing old is left.
  f.markieren(Element::RadioButton2);
  // With the other version chosen, c.ltr's four records are converted; nothing old is left, so
  // Version.ver is written.
  f.antworten = {true};
  f.Button1Click(&f);
  EXPECT_EQ(lesen(tv.datei("Version.ver")).size(), 104u);
  EXPECT_TRUE(f.boxen.back().starts_with("1 Datei konvertiert und geprüft (4 Sätze)."));
}

TEST_F(Befehl, JournalInEigenerBoxVorDerArbeit) {
  // The backup file holds b.ltr's four records. b.ltr itself is empty, and the lock file carries a
  // line naming b.ltr with the size of its four records.
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  const Bytes b = beispiel::altdatei(konv::Satz_1_01, 4, 2);
  schreiben(tv.datei(std::string(konv::sicherung_name)), b);
  schreiben(tv.datei("b.ltr"), Bytes{});
  schreiben(tv.datei(std::string(konv::sperr_name)),
            zeile_bytes(konv::vermerk_zeile("b.ltr", 4 * konv::Satz_1_01.groesse)));
  Testform f;
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  f.Button1Click(&f);
  // The restore notice comes after the question and before the work begins.
  EXPECT_EQ(f.protokoll,
            (std::vector<std::string>{"frage", "box", "beginnt", "fortschritt", "endet", "box"}));
  ASSERT_EQ(f.boxen.size(), 2u);
  EXPECT_EQ(f.boxen[0],
            "Die Datei \"b.ltr\" war nur teilweise konvertiert und wurde aus \"Literatur.Bak\" "
            "wiederhergestellt.");
  // 2 records of a.ltr plus the 4 restored of b.ltr.
  EXPECT_TRUE(f.boxen[1].starts_with("2 Dateien konvertiert und geprüft (6 Sätze)."));
  EXPECT_EQ(lesen(tv.datei("Version.ver")).size(), 104u);
}

// An unfinished folder of originals is named with what it lacks, an empty one of a stopped
// command removed, each in a box of its own before the work, as ltrkonv's notices.
TEST_F(Befehl, UnfertigerOrdnerInEigenerBoxVorDerArbeit) {
  // One folder of originals is left empty; the other holds a copy but no list file.
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 2, 1);
  schreiben(tv.datei("a.ltr"), a);
  const std::string leer = "Originale vor der Konvertierung 2020-01-01 09.00";
  const std::string ohne_liste = "Originale vor der Konvertierung 2020-01-01 10.00";
  std::filesystem::create_directory(als_pfad(tv.datei(leer)));
  std::filesystem::create_directory(als_pfad(tv.datei(ohne_liste)));
  // The directory path ends with its separator, and its last character serves as the separator for
  // the paths built below.
  const std::string trenner(1, tv.pfad().back());
  schreiben(tv.datei(ohne_liste) + trenner + "a.ltr", a);
  Testform f;
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  f.Button1Click(&f);
  // The two notices come in this order, between the question and the work.
  EXPECT_EQ(f.protokoll, (std::vector<std::string>{"frage", "box", "box", "beginnt", "fortschritt",
                                                   "endet", "box"}));
  ASSERT_EQ(f.boxen.size(), 3u);
  EXPECT_EQ(f.boxen[0], "Der leere Ordner \"" + tv.datei(leer) + trenner +
                            "\" eines unterbrochenen Befehls wurde entfernt.");
  EXPECT_EQ(f.boxen[1], "Der Ordner der Originale \"" + tv.datei(ohne_liste) + trenner +
                            "\" ist unvollständig: ihm fehlt die Liste \"Originale.lst\". Nur "
                            "die Dateien, die seine Liste mit Länge und Prüfsumme nennt, sind "
                            "ganze Originale.");
  EXPECT_TRUE(f.boxen[2].starts_with("1 Datei konvertiert und geprüft (2 Sätze)."));
  // The empty folder is removed, while the copy in the incomplete one stays unchanged.
  EXPECT_FALSE(vorhanden(tv.datei(leer)));
  EXPECT_EQ(lesen(tv.datei(ohne_liste) + trenner + "a.ltr"), a) << "left as it is";
}

// Rule 2 through the window's flow: the originals in one new folder, without asking.
TEST_F(Befehl, Regel2_OriginaleOhneFrageImOrdner) {
  // Two 1.00 files; with RadioButton2 marked, the second version converts them both.
  const Bytes a = beispiel::altdatei(konv::Satz_1_00, 3, 1);
  const Bytes b = beispiel::altdatei(konv::Satz_1_00, 2, 2);
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei("B.LTR"), b);
  Testform f;
  f.markieren(Element::RadioButton2);
  f.antworten = {true};
  f.Button1Click(&f);
  EXPECT_EQ(f.protokoll.front(), "frage");
  // Moving the originals aside asks nothing beyond the one question.
  EXPECT_EQ(std::count(f.protokoll.begin(), f.protokoll.end(), "frage"), 1) << "only the one";
  const auto ordner = konv::originale_ordner(konv::system_dateisystem(), tv.pfad());
  ASSERT_EQ(ordner.size(), 1u);
  EXPECT_EQ(lesen(tv.datei(ordner[0] + "/a.ltr")), a);
  EXPECT_EQ(lesen(tv.datei(ordner[0] + "/B.LTR")), b);
  // The folder holds exactly the two copies, as kopien_abbild lists them.
  EXPECT_EQ(kopien_abbild(tv.datei(ordner[0])).size(), 2u);
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(), 3u * 5720u);
  // The summary names the folder by its full path.
  ASSERT_EQ(f.boxen.size(), 1u);
  // The summary gives the folder's full path on its own line.
  EXPECT_NE(f.boxen[0].find("\nDie Originale liegen unverändert im Ordner \"" +
                            tv.datei(ordner[0]) + "\"."),
            std::string::npos)
      << f.boxen[0];

  // A run that converts nothing makes no folder and names none.
  f.antworten = {true};
  // Everything is already new on the second run, so no second folder is made.
  f.Button1Click(&f);
  ASSERT_EQ(f.boxen.size(), 2u);
  EXPECT_EQ(f.boxen[1].find("Originale"), std::string::npos) << f.boxen[1];
  EXPECT_EQ(konv::originale_ordner(konv::system_dateisystem(), tv.pfad()).size(), 1u);
}

TEST_F(Befehl, FehlerVerlaesstDenBefehlNachDemArbeitsende) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 2));
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 3));
  const Bytes c = lesen(tv.datei("c.ltr"));
  Fehlerdateisystem fs;
  // b.ltr moved aside, after the renames of the three copies, of their list and of a.ltr.
  fs.fehler_bei(Op::umbenennen, 6, code::verweigert);
  Testform f(fs);
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  try {
    // The error leaves Button1Click as an EA_Fehler.
    f.Button1Click(&f);
    ADD_FAILURE() << "no failure left the command";
  } catch (const konv::EA_Fehler& e) {
    const std::string text = fenster::fehlertext(e);
    EXPECT_TRUE(text.starts_with("E/A-Fehler 103.\n\"" + tv.datei("b.ltr"))) << text;
  }
  // arbeit_endet has run before the exception reached the test, and the form no longer reports a
  // running command.
  EXPECT_EQ(f.protokoll.back(), "endet") << "the wait cursor goes before the error box";
  EXPECT_FALSE(f.laeuft());
  // a.ltr stays converted, c.ltr is untouched and no marker file is written.
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(), 2u * 5720u);
  EXPECT_EQ(lesen(tv.datei("c.ltr")), c);
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));

  // The lock went with the run: the next command goes through.
  Testform g;
  g.markieren(Element::RadioButton1);
  g.antworten = {true};
  g.Button1Click(&g);
  EXPECT_EQ(lesen(tv.datei("c.ltr")).size(), 2u * 5720u);
}

TEST_F(Befehl, BesetztesVerzeichnis) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  // A lock held on the directory by another object for the whole test.
  const konv::Verzeichnissperre andere(konv::system_dateisystem(), tv.pfad());
  Testform f;
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  // The conflict leaves the command after the question and before the work begins; a.ltr keeps its
  // two records of 656 bytes.
  EXPECT_THROW(f.Button1Click(&f), konv::Sperrkonflikt);
  EXPECT_EQ(f.protokoll, std::vector<std::string>{"frage"});
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(), 2u * 656u);
}

TEST_F(Befehl, DateikonvertierungAllein) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_00, 2, 1));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_00, 2, 2));
  Testform f;
  // Dateiname picks the file by its name without the extension, and only b.ltr is converted.
  Dateiname = "b";
  f.konvert1_00_3_00();
  EXPECT_EQ(lesen(tv.datei("b.ltr")).size(), 2u * 5720u);
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(), 2u * 536u);
  // Button1 is disabled even after this direct conversion.
  EXPECT_FALSE(f.aktiv[Element::Button1]);
}

// A run stopped at b.ltr: the error box names a.ltr as converted with its figures, where its
// original lies, and c.ltr as not reached.
TEST_F(Befehl, AbbruchNenntKonvertierteUndNichtErreichte) {
  // Three 1.01 files; the same refusal at the sixth rename stops the run at b.ltr.
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 2));
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 3));
  Fehlerdateisystem fs;
  // b.ltr moved aside, after the renames of the three copies, of their list and of a.ltr.
  fs.fehler_bei(Op::umbenennen, 6, code::verweigert);
  Testform f(fs);
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  // ausfuehren catches the error and shows it through fehler_zeigen, which makes it the last call
  // and the only box.
  f.ausfuehren([&f] { f.Button1Click(&f); });
  ASSERT_EQ(f.boxen.size(), 1u);
  ASSERT_EQ(f.protokoll.back(), "fehler");
  const std::string& text = f.boxen[0];
  const auto ordner = konv::originale_ordner(konv::system_dateisystem(), tv.pfad());
  ASSERT_EQ(ordner.size(), 1u);
  // The converted file is listed with its records and the folder of its originals.
  EXPECT_NE(text.find("\n\nBereits konvertiert ist 1 Datei:\na.ltr: 2 Sätze konvertiert und "
                      "geprüft\nDie Originale liegen unverändert im Ordner \"" +
                      tv.datei(ordner[0]) + "\"."),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(
      "\n\nNicht verändert:\nc.ltr: nicht erreicht, da die Konvertierung vorher angehalten hat"))
      << text;
  // b.ltr is not listed as not reached, because the error message itself names it.
  EXPECT_EQ(text.find("b.ltr: nicht erreicht"), std::string::npos) << "the message names it";
}

#ifndef _WIN32
namespace {

// The lines ltrkonv konvertiere prints for the entries of that directory.
std::vector<std::string> ltrkonv_zeilen(const std::string& verzeichnis, const char* quelle) {
  // The tool's path and the directory are wrapped in single quotes for the shell, and its error
  // output is discarded.
  const std::string befehl = std::string("'") + BK_LTRKONV + "' konvertiere --quelle " + quelle +
                             " '" + verzeichnis + "' 2>/dev/null";
  std::vector<std::string> zeilen;
  FILE* p = ::popen(befehl.c_str(), "r");
  // An empty list if the process cannot be started, which makes the count check of the caller
  // fail.
  if (p == nullptr) return zeilen;
  std::string alles;
  char puffer[4096];
  // All output is read before the pipe is closed, then split into lines.
  for (std::size_t n; (n = std::fread(puffer, 1, sizeof puffer, p)) > 0;) alles.append(puffer, n);
  ::pclose(p);
  std::istringstream strom(alles);
  for (std::string z; std::getline(strom, z);)
    if (z.find(".ltr: ") != std::string::npos) zeilen.push_back(z);
  return zeilen;
}

}  // namespace

// After more entries than the box names, the report file beside the data files holds one line
// per entry, each as ltrkonv tells that entry of the same directory, and the summary names it;
// a cut last record is named in the box too, and the way on for files of the other version.
TEST_F(Befehl, BerichtDateiWieLtrkonv) {
  // A second directory gets the same bytes, for the command-line converter to process.
  Testverzeichnis vergleich;
  for (int i = 0; i < 24; ++i) {
    // Even indexes are in the 1.01 format and odd ones in 1.00, so 12 of the 24 files are in the
    // other version.
    const auto& format = i % 2 ? konv::Satz_1_00 : konv::Satz_1_01;
    Bytes daten = beispiel::altdatei(format, 2 + static_cast<std::uint64_t>(i), i + 1);
    if (i == 4) daten.resize(daten.size() + 100);  // bytes after the last record
    // Names are zero-padded, so name order matches index order.
    const std::string name = "Datei" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ltr";
    schreiben(tv.datei(name), daten);
    schreiben(vergleich.datei(name), daten);
  }
  Testform f;
  f.markieren(Element::RadioButton1);
  f.antworten = {true};
  f.ausfuehren([&f] { f.Button1Click(&f); });
  ASSERT_EQ(f.boxen.size(), 1u);
  const std::string bericht = tv.datei(std::string(fenster::bericht_name));
  ASSERT_TRUE(vorhanden(bericht));
  // Datei04's 100 extra bytes appear in the box as well as in the report.
  EXPECT_NE(f.boxen[0].find("\nDatei04.ltr: 100 Bytes nach dem letzten Satz werden nicht "
                            "übernommen."),
            std::string::npos)
      << f.boxen[0];
  EXPECT_NE(f.boxen[0].find("und 3 weitere."), std::string::npos) << f.boxen[0];
  EXPECT_NE(f.boxen[0].find("\n\nJede Datei mit ihrem Ergebnis steht in \"" + bericht + "\"."),
            std::string::npos)
      << f.boxen[0];
  EXPECT_NE(f.boxen[0].find("12 Dateien sind im Format der anderen Version 1.00: Wählen Sie "
                            "\"Version von 1.00 nach Version 4.xx\""),
            std::string::npos)
      << f.boxen[0];

  const Bytes inhalt = lesen(bericht);
  std::vector<std::string> zeilen;
  std::istringstream strom(std::string(inhalt.begin(), inhalt.end()));
  for (std::string z; std::getline(strom, z);)
    if (z.find(".ltr: ") != std::string::npos) zeilen.push_back(z);
  // The converter runs on the copy with the same source version, 1.01, as RadioButton1.
  const auto erwartet = ltrkonv_zeilen(vergleich.pfad(), "1.01");
  ASSERT_EQ(erwartet.size(), 24u);
  // Line for line and in the same order, the report must match what the converter prints for the
  // same 24 entries.
  EXPECT_EQ(zeilen, erwartet);
}
#endif
