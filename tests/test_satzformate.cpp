/*
 * Checks field offsets, sizes and capacities of the old layouts Satz_1_00 and Satz_1_01 and of the
 * new Satz_3_00 against fixed tables. Also tested are shortstr_kopieren and shortstr_leeren on
 * length-prefixed strings. pruefen compares each entry's actual value with the expected one and
 * names the field on a mismatch.
 */
#include <gtest/gtest.h>

#include "conversion/satzformate.hpp"
#include "conversion/shortstr.hpp"

using namespace konv;

namespace {

struct Erwartet {
  const char* feld;
  std::size_t offset;
  // The value read from the layout, compared with offset.
  std::size_t ist;
};

void pruefen(const std::vector<Erwartet>& tabelle) {
  for (const auto& e : tabelle) EXPECT_EQ(e.ist, e.offset) << e.feld;
}

}  // namespace

TEST(Satzformate, AlteSaetzeStehenAnDenOffsetsDerTabelle) {
  for (const auto* s : {&Satz_1_00, &Satz_1_01}) {
    SCOPED_TRACE(s->version);
    // v100 picks, for each field, the first of the two expected offsets.
    const bool v100 = s == &Satz_1_00;
    pruefen({{"Feld_1", 0, s->Feld[0].offset},
             {"Feld_2", v100 ? 26u : 41u, s->Feld[1].offset},
             {"Feld_6", v100 ? 130u : 205u, s->Feld[5].offset},
             {"Kurzfeld_1", v100 ? 156u : 246u, s->Kurzfeld_1.offset},
             {"Wert_1", v100 ? 164u : 252u, s->Wert[0].offset},
             {"Wert_3", v100 ? 172u : 260u, s->Wert[2].offset},
             {"Feld_7", v100 ? 176u : 264u, s->Feld[6].offset},
             {"Langtext", v100 ? 217u : 305u, s->Langtext.offset},
             {"Rest", v100 ? 473u : 561u, s->Rest.offset},
             {"Groesse", v100 ? 536u : 656u, s->groesse}});
  }
}

TEST(Satzformate, NeuerSatzStehtAnDenOffsetsDerTabelle) {
  const auto& s = Satz_3_00;
  pruefen({{"Feld_2", 61, s.Feld[1].offset},
           {"Feld_6", 305, s.Feld[5].offset},
           {"Kurzfeld_1", 366, s.Kurzfeld[0].offset},
           {"Kurzfeld_4", 399, s.Kurzfeld[3].offset},
           {"Luecke_1", 410, s.Luecke_1.offset},
           {"Wert_1", 412, s.Wert[0].offset},
           {"Wert_3", 420, s.Wert[2].offset},
           {"Feld_7", 424, s.Feld[6].offset},
           {"Langtext", 485, s.Langtext.offset},
           {"Satznummer", 5488, s.Satznummer.offset},
           {"Zusatzwert_1", 5492, s.Zusatzwert[0].offset},
           {"Zusatzwert_5", 5508, s.Zusatzwert[4].offset},
           {"Zusatzfeld_1", 5512, s.Zusatzfeld[0].offset},
           {"Zusatzfeld_5", 5676, s.Zusatzfeld[4].offset},
           {"Luecke_2", 5717, s.Luecke_2.offset},
           {"Groesse", 5720, s.groesse}});
  EXPECT_EQ(s.Feld[0].kapazitaet, 60u);
  EXPECT_EQ(s.Kurzfeld[0].kapazitaet, 10u);
  EXPECT_EQ(s.Zusatzfeld[0].kapazitaet, 40u);
}

TEST(ShortStr, BegrenzteKopieUndLeeren) {
  // Feld_1 of a 1.00 record whose length byte reads 30: its 25 bytes, then Feld_2's length
  // byte and first four characters.
  std::vector<unsigned char> alt(Satz_1_00.groesse, 0);
  alt[0] = 30;
  for (unsigned char i = 1; i <= 25; ++i) alt[i] = static_cast<unsigned char>('A' + i % 26);
  alt[26] = 4;
  alt[27] = 'w';
  alt[28] = 'x';
  alt[29] = 'y';
  alt[30] = 'z';
  std::vector<unsigned char> neu(Satz_3_00.groesse, 0xEE);
  // The length byte of 30 is taken as it stands, since 30 is within the target's capacity of 60,
  // so the copy reaches into Feld_2.
  shortstr_kopieren(alt, Satz_1_00.Feld[0], neu, Satz_3_00.Feld[0]);
  EXPECT_EQ(neu[0], 30);
  EXPECT_TRUE(std::equal(neu.begin() + 1, neu.begin() + 31, alt.begin() + 1));
  EXPECT_EQ(neu[31], 0xEE) << "bytes past the length are left as they were";

  // A length byte beyond the target's capacity is cut to it.
  alt[0] = 200;
  // 200 exceeds the target's 60, so the length written is 60.
  shortstr_kopieren(alt, Satz_1_00.Feld[0], neu, Satz_3_00.Feld[0]);
  EXPECT_EQ(neu[0], 60);

  // Full fields keep their length: ShortStr[25] into [60], ShortStr[7] into [10].
  alt[0] = 25;
  alt[Satz_1_00.Kurzfeld_1.offset] = 7;
  shortstr_kopieren(alt, Satz_1_00.Feld[0], neu, Satz_3_00.Feld[0]);
  shortstr_kopieren(alt, Satz_1_00.Kurzfeld_1, neu, Satz_3_00.Kurzfeld[0]);
  EXPECT_EQ(neu[Satz_3_00.Feld[0].offset], 25);
  EXPECT_EQ(neu[Satz_3_00.Kurzfeld[0].offset], 7);

  // Only the length byte becomes 0; the old characters stay behind it.
  shortstr_leeren(neu, Satz_3_00.Feld[0]);
  EXPECT_EQ(neu[0], 0);
  EXPECT_EQ(neu[1], alt[1]) << "setting empty touches the length byte only";
}
