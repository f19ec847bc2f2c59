// Recognising a data file's format from its structure and length, and entries that are no
// regular file.
#include <gtest/gtest.h>

#include <functional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/formaterkennung.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

// Appends b to the copy of a taken by value and returns it; the case with trailing bytes uses it
// to put 100 bytes of 7 after two whole new records.
Bytes verbunden(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Each case builds one file, then classifies it once as old format 1.00 and once as 1.01, because
// a length or byte pattern can fit one old format and not the other.
TEST(Formaterkennung, NachStrukturUndLaenge) {
  Testverzeichnis tv;
  Bytes luecke = neue_datei({1, 2});
  // 5720 is the length of one new record, so this sets byte 411 of record 2; the file is then
  // expected to be converted rather than recognised as new.
  luecke[5720 + 411] = 1;
  Bytes byte_5487 = neue_datei({1, 2});
  byte_5487[5720 + 5487] = 1;
  Bytes kapazitaet = neue_datei({1, 2});
  // Writes 61 at the offset of Satz_3_00's first field in record 2; the case below expects this to
  // count against the file being new.
  kapazitaet[5720 + Satz_3_00.Feld[0].offset] = 61;
  // Holds exactly one 1.00 record, which the case below expects to be rejected as 1.01 data.
  const Bytes ein_satz_100 = beispiel::altdatei(Satz_1_00, 1, 3);

  // Holds the case name, a builder that creates the entry at the given path, and the verdict
  // expected for each old format.
  const struct {
    const char* fall;
    std::function<void(const std::string&)> aufbau;
    Befund als_100, als_101;
  } faelle[] = {
      {"leer", [](const std::string& d) { schreiben(d, {}); }, Befund::bereits_neu,
       Befund::bereits_neu},
      {"neu",
       [](const std::string& d) {
         schreiben(d, neue_datei({1, 2, 3}));
       },
       Befund::bereits_neu, Befund::bereits_neu},
      {"neu, ein Satz gelöscht",
       [](const std::string& d) {
         schreiben(d, neue_datei({1, 3, 4}));
       },
       Befund::bereits_neu, Befund::bereits_neu},
      {"neu mit angehängten Bytes",
       [](const std::string& d) {
         schreiben(d, verbunden(neue_datei({1, 2}), Bytes(100, 7)));
       },
       Befund::bereits_neu, Befund::bereits_neu},
      // Not new by structure; as old data, these bytes are plausible in either format.
      {"neu mit Lücke", [&](const std::string& d) { schreiben(d, luecke); }, Befund::konvertieren,
       Befund::konvertieren},
      {"neu mit Byte 5487", [&](const std::string& d) { schreiben(d, byte_5487); },
       Befund::konvertieren, Befund::konvertieren},
      {"neu mit Länge über Kapazität", [&](const std::string& d) { schreiben(d, kapazitaet); },
       Befund::konvertieren, Befund::konvertieren},
      {"neu mit Satznummer 0",
       [](const std::string& d) {
         schreiben(d, neue_datei({1, 0}));
       },
       Befund::konvertieren, Befund::konvertieren},
      {"1.00", [](const std::string& d) { schreiben(d, beispiel::altdatei(Satz_1_00, 50)); },
       Befund::konvertieren, Befund::anderes_format},
      {"1.01", [](const std::string& d) { schreiben(d, beispiel::altdatei(Satz_1_01, 50)); },
       Befund::anderes_format, Befund::konvertieren},
      {"ein Satz 1.00: kein ganzer Satz 1.01",
       [&](const std::string& d) { schreiben(d, ein_satz_100); }, Befund::konvertieren,
       Befund::anderes_format},
      {"kürzer als ein Satz", [](const std::string& d) { schreiben(d, Bytes(100, 200)); },
       Befund::unklar, Befund::unklar},
      {"beschädigt, Länge ein Vielfaches von 656",
       [](const std::string& d) { schreiben(d, Bytes(3 * 656, 0xFF)); }, Befund::unklar,
       Befund::konvertieren},
      {"Verzeichnis", [](const std::string& d) { verzeichnis_anlegen(d); }, Befund::keine_datei,
       Befund::keine_datei},
  };
  int i = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    // The running index makes each case's file name distinct; the fifth case, for example, writes
    // "4.ltr".
    const std::string datei = tv.datei(std::to_string(i++) + ".ltr");
    f.aufbau(datei);
    Formatbefund b(system_dateisystem(), datei);
    EXPECT_EQ(b.einordnen(Satz_1_00), f.als_100);
    EXPECT_EQ(b.einordnen(Satz_1_01), f.als_101);
  }
}

// Entries that are no regular file are never opened; skipped where the system makes none.
TEST(Formaterkennung, FifoUndLinkInsLeere) {
  Testverzeichnis tv;
  const struct {
    const char* fall;
    // A plain function pointer suffices because the lambdas capture nothing; a false return means
    // the system could not create that kind of entry.
    bool (*aufbau)(const std::string&);
  } faelle[] = {
      {"FIFO", [](const std::string& d) { return fifo_anlegen(d); }},
      {"Link ins Leere", [](const std::string& d) { return symlink_anlegen("nirgends", d); }}};
  // Collects the names of the cases that could not be built, so the skip message can list them.
  std::string nicht_hier;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::string datei = tv.datei(std::string(f.fall) + ".ltr");
    if (!f.aufbau(datei)) {
      // Only the first name has no separator before it; if both builders fail, this gives "FIFO,
      // Link ins Leere".
      nicht_hier += std::string(nicht_hier.empty() ? "" : ", ") + f.fall;
      continue;
    }
    Formatbefund b(system_dateisystem(), datei);
    EXPECT_EQ(b.einordnen(Satz_1_00), Befund::keine_datei);
    EXPECT_EQ(b.einordnen(Satz_1_01), Befund::keine_datei);
  }
  // The skip comes after the loop, so any case the system could build has already been checked.
  if (!nicht_hier.empty()) GTEST_SKIP() << "not on this system: " << nicht_hier;
}
