/*
 * Tests satz_abbilden, which turns one old record (layout Satz_1_00 or Satz_1_01) into a Satz_3_00
 * image. Length-prefixed fields are copied byte for byte, and the long text becomes 16-bit
 * little-endian units with line ends written as CR LF and a closing zero unit. The record number
 * is stored, fields with no old source are emptied and gaps are left alone. Further tests check
 * that langtext_speichern cuts text to the area, that a small Speichermemo raises
 * Memokapazitaetsfehler, and that satz_abweichung names the field whose bytes differ from the
 * mapping.
 */
#include <gtest/gtest.h>

#include <string>

#include "beispiel/beispieldaten.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzpruefung.hpp"

using namespace konv;
using Bytes = std::vector<unsigned char>;

namespace {

// All zero, so every length byte of the record reads 0 until a test sets it.
Bytes leerer_altsatz(const Altsatzlayout& f) { return Bytes(f.groesse, 0); }

// Writes text as a length-prefixed string at the layout's Langtext offset; the tests pass at most
// 255 bytes, the most one length byte can hold.
void langtext_setzen(Bytes& alt, const Altsatzlayout& f, const Bytes& text) {
  alt[f.Langtext.offset] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), alt.begin() + static_cast<long>(f.Langtext.offset) + 1);
}

// Bytes from Satz_3_00.Langtext.offset on, so the expected bytes of a case include the zero unit
// and can be compared directly.
Bytes text_bereich(const Satz_3_00_Bild& neu, std::size_t n) {
  const auto* p = neu.bytes.data() + Satz_3_00.Langtext.offset;
  return Bytes(p, p + n);
}

}  // namespace

// LF alone, CR alone and CR LF each become one CR LF pair, so "LF CR" gives two pairs. A NUL byte
// ends the text, so a leading NUL leaves only the zero unit. In "1252" the byte 0xE4 becomes unit
// 0x00E4 and 0x80 becomes 0x20AC, each stored low byte first.
TEST(Satzabbildung, Textschritt) {
  const struct {
    const char* fall;
    Bytes alt;
    Bytes neu;  // the text area from byte 485 on, zero unit included
  } faelle[] = {
      {"leer", {}, {0, 0}},
      {"LF", {0x61, 0x0A, 0x62}, {0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0, 0, 0}},
      {"CR", {0x61, 0x0D, 0x62}, {0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0, 0, 0}},
      {"CR LF", {0x61, 0x0D, 0x0A, 0x62}, {0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0, 0, 0}},
      {"LF CR", {0x0A, 0x0D}, {0x0D, 0, 0x0A, 0, 0x0D, 0, 0x0A, 0, 0, 0}},
      {"NUL schneidet", {0x61, 0x00, 0x62}, {0x61, 0, 0, 0}},
      {"erstes Byte NUL", {0x00, 0x61, 0x62}, {0, 0}},
      {"1252", {0xE4, 0x80}, {0xE4, 0x00, 0xAC, 0x20, 0, 0}},
  };
  // Both old layouts must give the same text area for the same old text.
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    for (const auto& f : faelle) {
      SCOPED_TRACE(std::string(format->version) + ": " + f.fall);
      Bytes alt = leerer_altsatz(*format);
      langtext_setzen(alt, *format, f.alt);
      Satz_3_00_Bild neu;
      // 0xEE marks bytes the mapping did not write, so a missing zero unit shows in the
      // comparison.
      neu.bytes.fill(0xEE);
      Speichermemo memo;
      satz_abbilden(*format, alt, 1, neu, memo);
      EXPECT_EQ(text_bereich(neu, f.neu.size()), f.neu);
    }
  }
}

TEST(Satzabbildung, LaengsterTextUndGrenzeDesBereichs) {
  // 255 line feeds: 510 units, the zero unit at bytes 1505 and 1506.
  Bytes alt = leerer_altsatz(Satz_1_01);
  langtext_setzen(alt, Satz_1_01, Bytes(255, 0x0A));
  Satz_3_00_Bild neu;
  Speichermemo memo;
  satz_abbilden(Satz_1_01, alt, 1, neu, memo);
  EXPECT_EQ(langtext_lesen(neu.bytes).size(), 510u);
  // 485 + 2 · 510 = 1505: the last line feed's low byte is at 1503 and the zero unit follows at
  // 1505.
  EXPECT_EQ(neu.bytes[1503], 0x0A);
  EXPECT_EQ(neu.bytes[1505], 0);
  EXPECT_EQ(neu.bytes[1506], 0);

  // 2500 units fill the area: the zero unit at 5485/5486, byte 5487 and Satznummer untouched.
  Satz_3_00_Bild voll;
  // 5488 is the first Satznummer byte, so the marker proves the text write stops before it.
  voll.bytes[5488] = 0x77;
  // 2600 units are cut to 2500: 485 + 2 · 2500 = 5485, where the zero unit goes, so the last 'x'
  // sits at 5483.
  langtext_speichern(std::u16string(2600, u'x'), voll);
  EXPECT_EQ(voll.bytes[5483], 'x');
  EXPECT_EQ(voll.bytes[5484], 0);
  EXPECT_EQ(voll.bytes[5485], 0);
  EXPECT_EQ(voll.bytes[5486], 0);
  EXPECT_EQ(voll.bytes[5487], 0);
  EXPECT_EQ(voll.bytes[5488], 0x77);
  EXPECT_EQ(langtext_lesen(voll.bytes).size(), 2500u);
}

// Both layouts put Feld_1 at offset 0, so the six bytes go to bytes 1 to 6 behind length 6. The
// sample record supplies the other fields, and number 42 must come back through int32_lesen.
TEST(Satzabbildung, FelderWerteUndNummer) {
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    SCOPED_TRACE(format->version);
    Bytes alt = beispiel::altsatz(*format, 3);
    const Bytes mueller = {0x4D, 0xFC, 0x6C, 0x6C, 0x65, 0x72};
    alt[format->Feld[0].offset] = 6;
    std::copy(mueller.begin(), mueller.end(), alt.begin() + 1);
    const Bytes wert = {1, 2, 3, 4};
    std::copy(wert.begin(), wert.end(), alt.begin() + static_cast<long>(format->Wert[0].offset));

    Satz_3_00_Bild neu;
    neu.bytes.fill(0xEE);
    Speichermemo memo;
    satz_abbilden(*format, alt, 42, neu, memo);

    EXPECT_EQ(neu.bytes[0], 6);
    // The field bytes are compared with the old ones unchanged; unlike the long text they go
    // through no code page.
    EXPECT_EQ(Bytes(neu.bytes.begin() + 1, neu.bytes.begin() + 7), mueller) << "not decoded";
    EXPECT_EQ(Bytes(neu.bytes.begin() + 412, neu.bytes.begin() + 416), wert);
    EXPECT_EQ(int32_lesen(neu.bytes, Satz_3_00.Satznummer), 42);
    for (std::size_t i = 0; i < 7; ++i) {
      const auto q = format->Feld[i], z = Satz_3_00.Feld[i];
      // ASSERT stops at a wrong length before std::equal compares that many bytes.
      ASSERT_EQ(neu.bytes[z.offset], alt[q.offset]) << "Feld_" << i + 1;
      EXPECT_TRUE(std::equal(alt.begin() + static_cast<long>(q.offset) + 1,
                             alt.begin() + static_cast<long>(q.offset) + 1 + alt[q.offset],
                             neu.bytes.begin() + static_cast<long>(z.offset) + 1));
    }
    EXPECT_EQ(neu.bytes[Satz_3_00.Kurzfeld[0].offset], alt[format->Kurzfeld_1.offset]);
    // Only the length byte is checked for the fields the old record has no source for.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(neu.bytes[Satz_3_00.Kurzfeld[i].offset], 0);
    for (const auto& z : Satz_3_00.Zusatzfeld) EXPECT_EQ(neu.bytes[z.offset], 0);
    for (const auto& z : Satz_3_00.Zusatzwert) EXPECT_EQ(int32_lesen(neu.bytes, z), 0);
    EXPECT_EQ(neu.bytes[Satz_3_00.Luecke_2.offset], 0xEE) << "the gaps are never written";
  }
}

// One image serves both records. The second record's Feld_1 of length 3 overwrites bytes 1 to 3
// only, so '4' to '7' stay. Its one-unit text puts the zero unit at 487 and 488, so the first
// text's 'c' at 489 stays.
TEST(Satzabbildung, ResteDesVorigenSatzesBleibenJenseitsDerLaenge) {
  Bytes erster = leerer_altsatz(Satz_1_01);
  erster[0] = 7;
  for (int i = 1; i <= 7; ++i)
    erster[static_cast<std::size_t>(i)] = static_cast<unsigned char>('0' + i);
  langtext_setzen(erster, Satz_1_01, {'a', 'b', 'c', 'd'});
  Bytes zweiter = leerer_altsatz(Satz_1_01);
  zweiter[0] = 3;
  zweiter[1] = 'x';
  zweiter[2] = 'y';
  zweiter[3] = 'z';
  langtext_setzen(zweiter, Satz_1_01, {'q'});

  Satz_3_00_Bild neu;  // one image for both records, as in a run
  Speichermemo memo;
  satz_abbilden(Satz_1_01, erster, 1, neu, memo);
  satz_abbilden(Satz_1_01, zweiter, 2, neu, memo);
  EXPECT_EQ(neu.bytes[0], 3);
  EXPECT_EQ(Bytes(neu.bytes.begin() + 1, neu.bytes.begin() + 8),
            (Bytes{'x', 'y', 'z', '4', '5', '6', '7'}));
  EXPECT_EQ(langtext_lesen(neu.bytes), u"q");
  EXPECT_EQ(neu.bytes[485 + 4], 'c') << "past the zero unit the first text remains";
  // satz_abweichung ignores bytes past a field's length and past the zero unit.
  EXPECT_FALSE(satz_abweichung(Satz_1_01, zweiter, 2, neu.bytes)) << "leftovers carry no meaning";
}

TEST(Satzabbildung, MemoZuKleinScheitertMitSeinerMeldung) {
  Bytes alt = leerer_altsatz(Satz_1_01);
  langtext_setzen(alt, Satz_1_01, {'a', 0x0A, 'b'});
  Satz_3_00_Bild neu;
  // 'a', LF, 'b' become 'a', CR, LF, 'b': four units for a capacity of three.
  Speichermemo memo(3);  // CR LF makes the text 4 units long
  try {
    satz_abbilden(Satz_1_01, alt, 1, neu, memo);
    FAIL() << "no error";
  } catch (const Memokapazitaetsfehler& e) {
    EXPECT_STREQ(e.what(), "Text überschreitet Memo-Kapazität");
  }
}

// Each case flips one bit in a copy of a correct image, so the cases do not affect one another.
// The byte offsets come from the Satz_3_00 table, and 5487 lies between the text area and
// Satznummer.
TEST(Satzpruefung, FindetJedeVeraenderung) {
  const Bytes alt = beispiel::altsatz(Satz_1_00, 5);
  Satz_3_00_Bild neu;
  Speichermemo memo;
  satz_abbilden(Satz_1_00, alt, 9, neu, memo);
  ASSERT_FALSE(satz_abweichung(Satz_1_00, alt, 9, neu.bytes));
  EXPECT_EQ(satz_abweichung(Satz_1_00, alt, 8, neu.bytes), "Satznummer");
  const struct {
    std::size_t byte;
    const char* feld;
  } faelle[] = {{1, "Feld_1"},   {366, "Kurzfeld_1"},    {377, "Kurzfeld_2"},
                {410, "Lücke"},  {413, "Wert_1"},        {485, "Langtext"},
                {5487, "Lücke"}, {5492, "Zusatzwert_1"}, {5512, "Zusatzfeld_1"},
                {5719, "Lücke"}};
  for (const auto& f : faelle) {
    Satz_3_00_Bild falsch = neu;
    falsch.bytes[f.byte] ^= 0x01;
    EXPECT_EQ(satz_abweichung(Satz_1_00, alt, 9, falsch.bytes), f.feld) << f.byte;
  }
}
