#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehler_dateisystem.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

Bytes neue_datei(std::size_t n) {
  Bytes d(n * Satz_3_00.groesse, 0);
  for (std::size_t k = 0; k < n; ++k)
    d[k * Satz_3_00.groesse + Satz_3_00.Satznummer.offset] = static_cast<unsigned char>(k + 1);
  return d;
}

}  // namespace

TEST(Formaterkennung, Einordnung) {
  Testverzeichnis tv;
  Bytes neu_mit_luecke = neue_datei(2);
  neu_mit_luecke[5720 + 411] = 1;
  Bytes neu_falsch_nummeriert = neue_datei(2);
  neu_falsch_nummeriert[5720 + 5488] = 7;

  const struct {
    const char* fall;
    std::function<void(const std::string&)> aufbau;
    Einordnung als_100, als_101;
  } faelle[] = {
      {"leer", [](const std::string& d) { schreiben(d, {}); }, Einordnung::bereits_neu,
       Einordnung::bereits_neu},
      {"neu", [](const std::string& d) { schreiben(d, neue_datei(3)); }, Einordnung::bereits_neu,
       Einordnung::bereits_neu},
      {"neu mit Lücke", [&](const std::string& d) { schreiben(d, neu_mit_luecke); },
       Einordnung::umzuwandeln, Einordnung::umzuwandeln},
      {"neu falsch nummeriert", [&](const std::string& d) { schreiben(d, neu_falsch_nummeriert); },
       Einordnung::umzuwandeln, Einordnung::umzuwandeln},
      {"1.00", [](const std::string& d) { schreiben(d, beispiel::altdatei(Satz_1_00, 50)); },
       Einordnung::umzuwandeln, Einordnung::anderes_format},
      {"1.01", [](const std::string& d) { schreiben(d, beispiel::altdatei(Satz_1_01, 50)); },
       Einordnung::anderes_format, Einordnung::umzuwandeln},
      {"Nullen", [](const std::string& d) { schreiben(d, Bytes(656 * 536, 0)); },
       Einordnung::umzuwandeln, Einordnung::umzuwandeln},
      {"kürzer als ein Satz", [](const std::string& d) { schreiben(d, Bytes(100, 200)); },
       Einordnung::umzuwandeln, Einordnung::umzuwandeln},
      {"Verzeichnis", [](const std::string& d) { verzeichnis_anlegen(d); }, Einordnung::keine_datei,
       Einordnung::keine_datei},
      {"FIFO", [](const std::string& d) { fifo_anlegen(d); }, Einordnung::keine_datei,
       Einordnung::keine_datei},
      {"Link ins Leere", [](const std::string& d) { symlink_anlegen("nirgends", d); },
       Einordnung::keine_datei, Einordnung::keine_datei},
  };
  int i = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::string datei = tv.datei(std::to_string(i++) + ".ltr");
    f.aufbau(datei);
    if (!vorhanden(datei)) continue;  // no FIFOs or links on this system
    Formatbefund b(system_dateisystem(), datei);
    EXPECT_EQ(b.einordnen(Satz_1_00), f.als_100);
    EXPECT_EQ(b.einordnen(Satz_1_01), f.als_101);
  }
}

TEST(Versionsdatei, AnlegenUndSpeichern) {
  Bytes erwartet(104, 0);
  erwartet[16] = 0x2C;
  erwartet[17] = 0x01;

  Testverzeichnis tv;
  const std::string datei = tv.datei(std::string(version_name));
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "none before";

  schreiben(datei, Bytes(300, 0xAB));
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "any content before";

  schreiben(datei, Bytes(300, 0xAB));
  version_speichern(system_dateisystem(), tv.pfad());
  Bytes rest = erwartet;
  rest.resize(300, 0xAB);
  EXPECT_EQ(lesen(datei), rest) << "version_speichern alone keeps the bytes past 104";

  entfernen(datei);
  version_speichern(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "missing: created";
}

TEST(Versionsdatei, Fehler) {
  Testverzeichnis draussen;
  schreiben(draussen.datei("fremd"), Bytes(50, 1));
  const struct {
    const char* fall;
    std::function<void(const std::string&)> aufbau;
  } faelle[] = {
      {"schreibgeschützt",
       [](const std::string& d) {
         schreiben(d, Bytes(10, 5));
         schreibschutz(d);
       }},
      {"Verzeichnis", [](const std::string& d) { verzeichnis_anlegen(d); }},
      {"Link nach draußen",
       [&](const std::string& d) { symlink_anlegen(draussen.datei("fremd"), d); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis tv;
    f.aufbau(tv.datei(std::string(version_name)));
    if (!vorhanden(tv.datei(std::string(version_name)))) continue;
    const auto vorher = abbild(tv.pfad());
    for (const bool speichern : {false, true}) {
      try {
        if (speichern)
          version_speichern(system_dateisystem(), tv.pfad());
        else
          version_anlegen(system_dateisystem(), tv.pfad());
        ADD_FAILURE() << "no error";
      } catch (const EA_Fehler& e) {
        EXPECT_EQ(e.code(), 103);
      }
      EXPECT_EQ(abbild(tv.pfad()), vorher);
    }
  }
  EXPECT_EQ(lesen(draussen.datei("fremd")), Bytes(50, 1));

  // A failed write of the record is reported, not absorbed.
  Testverzeichnis tv;
  Fehler_Dateisystem fs;
  fs.fehler_bei(Op::schreiben, 1, code::voll);
  try {
    version_anlegen(fs, tv.pfad());
    ADD_FAILURE() << "no error";
  } catch (const EA_Fehler& e) {
    EXPECT_EQ(e.code(), code::voll);
  }
}

TEST(Verzeichniskonvertierung, JedeDateiEinmalInDerReihenfolgeDesVerzeichnisses) {
  Testverzeichnis tv;
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 2, 2);
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei("B.LTR"), b);
  schreiben(tv.datei(".ltr"), b);
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(Satz_1_00, 4, 3));
  schreiben(tv.datei("d.ltr"), neue_datei(2));
  schreiben(tv.datei("notiz.txt"), {1});
  verzeichnis_anlegen(tv.datei("v.ltr"));

  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Konvert_Beobachter beobachter;
  std::vector<std::string> gemeldet;
  const auto reihenfolge = daten_namen(system_dateisystem(), tv.pfad());
  const auto erg =
      verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01,
                               [&](const Eintrag_Ergebnis& e) { gemeldet.push_back(e.name); });
  EXPECT_EQ(gemeldet, reihenfolge) << "as the directory reported them";
  ASSERT_EQ(erg.size(), 6u);
  std::map<std::string, Befund> befund;
  for (const auto& e : erg) befund[e.name] = e.befund;
  EXPECT_EQ(befund["a.ltr"], Befund::konvertiert);
  EXPECT_EQ(befund["B.LTR"], Befund::konvertiert);
  EXPECT_EQ(befund[".ltr"], Befund::konvertiert);
  EXPECT_EQ(befund["c.ltr"], Befund::anderes_format);
  EXPECT_EQ(befund["d.ltr"], Befund::bereits_neu);
  EXPECT_EQ(befund["v.ltr"], Befund::keine_datei);
  EXPECT_FALSE(nichts_alt_geblieben(erg));
  std::vector<std::string> namen;
  for (const auto& [name, inhalt] : abbild(tv.pfad())) namen.push_back(name);
  EXPECT_NE(std::find(namen.begin(), namen.end(), "B.ltr"), namen.end())
      << "written anew with the extension in small letters";
  EXPECT_EQ(std::find(namen.begin(), namen.end(), "B.LTR"), namen.end());
  EXPECT_EQ(lesen(tv.datei("d.ltr")), neue_datei(2));
  EXPECT_EQ(lesen(tv.datei("c.ltr")), beispiel::altdatei(Satz_1_00, 4, 3));

  // The backup holds the old content of the file converted last.
  std::string letzte;
  for (const auto& e : erg)
    if (e.befund == Befund::konvertiert) letzte = e.name;
  EXPECT_EQ(lesen(tv.datei(std::string(sicherung_name))), letzte == "a.ltr" ? a : b);
}

// A run broken off while writing leaves a shorter new file that looks converted, and the whole
// old content in the backup. The next batch stops before it changes anything.
TEST(Verzeichniskonvertierung, AbgebrochenerLaufHaeltDenNaechstenAn) {
  Testverzeichnis tv;
  const Bytes alt = beispiel::altdatei(Satz_1_01, 5);
  schreiben(tv.datei(std::string(sicherung_name)), alt);
  schreiben(tv.datei("x.ltr"), neue_datei(2));
  const auto vorher = abbild(tv.pfad());
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Konvert_Beobachter beobachter;
  try {
    verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01);
    FAIL() << "no error";
  } catch (const Konvertierungsfehler& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("\"Literatur.Bak\" enthält Daten")) << e.what();
  }
  EXPECT_EQ(abbild(tv.pfad()), vorher);
}
