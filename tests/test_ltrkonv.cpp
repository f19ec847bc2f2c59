// ltrkonv through the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace testhilfe;

namespace {

struct Lauf {
  int status;
  std::string aus, fehler;
};

std::string datei_text(const std::string& datei) {
  std::ifstream ein(datei);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

Lauf ltrkonv(const std::string& argumente) {
  Testverzeichnis ausgabe;
  const std::string befehl = std::string(BK_LTRKONV) + " " + argumente + " >" +
                             ausgabe.datei("aus") + " 2>" + ausgabe.datei("fehler") + " </dev/null";
  const int rc = std::system(befehl.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, datei_text(ausgabe.datei("aus")),
          datei_text(ausgabe.datei("fehler"))};
}

std::size_t zeilen(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::string bak(konv::sicherung_name);

}  // namespace

TEST(Ltrkonv, KonvertiertEinVerzeichnisUndEinZweiterLaufAendertNichts) {
  Testverzeichnis tv;
  schreiben(tv.datei("eins.ltr"), beispiel::altdatei(konv::Satz_1_01, 20, 1));
  schreiben(tv.datei("ZWEI.LTR"), beispiel::altdatei(konv::Satz_1_01, 7, 2));
  schreiben(tv.datei(".ltr"), beispiel::altdatei(konv::Satz_1_01, 1, 3));
  schreiben(tv.datei(".versteckt.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 4));
  ::mkdir(tv.datei("x.ltr").c_str(), 0755);

  const Lauf l = ltrkonv("konvertiere --quelle 1.70 " + tv.pfad());
  EXPECT_EQ(l.status, 0) << l.aus << l.fehler;
  EXPECT_NE(l.aus.find("eins.ltr: 20 Sätze konvertiert und geprüft"), std::string::npos) << l.aus;
  EXPECT_NE(l.aus.find("ZWEI.LTR: 7 Sätze konvertiert und geprüft"), std::string::npos);
  EXPECT_NE(l.aus.find(".versteckt.ltr: 2 Sätze konvertiert"), std::string::npos);
  EXPECT_NE(l.aus.find("x.ltr: keine Datei, übersprungen"), std::string::npos);
  EXPECT_NE(l.aus.find("Version.ver geschrieben."), std::string::npos);
  EXPECT_EQ(lesen(tv.datei("ZWEI.ltr")).size(), 7u * 5720u);
  EXPECT_EQ(lesen(tv.datei(".ltr")).size(), 5720u);
  EXPECT_EQ(lesen(tv.datei("Version.ver")).size(), 104u);

  const auto vorher = abbild(tv.pfad());
  const Lauf zweiter = ltrkonv("konvertiere --quelle 1.01 --json " + tv.pfad());
  EXPECT_EQ(zweiter.status, 0);
  EXPECT_EQ(abbild(tv.pfad()), vorher) << "no byte changed";
  std::istringstream zeilen_strom(zweiter.aus);
  std::string zeile;
  int neu = 0;
  while (std::getline(zeilen_strom, zeile))
    neu += zeile.find("\"ergebnis\":\"bereits_neu\"") != std::string::npos;
  EXPECT_EQ(neu, 4) << zweiter.aus;
  EXPECT_NE(zweiter.aus.find("\"version_ver\":true"), std::string::npos);
}

TEST(Ltrkonv, AnderesFormatBleibtUndDieMarkeFehlt) {
  Testverzeichnis tv;
  const Bytes alt100 = beispiel::altdatei(konv::Satz_1_00, 30, 1);
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 30, 2));
  schreiben(tv.datei("b.ltr"), alt100);
  const Lauf l = ltrkonv("konvertiere --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(l.status, 1) << l.aus << l.fehler;
  EXPECT_NE(l.aus.find("b.ltr: nicht im Format der gewählten Version 1.01-1.70, nicht verändert"),
            std::string::npos)
      << l.aus;
  EXPECT_EQ(lesen(tv.datei("b.ltr")), alt100);
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));

  const Lauf rest = ltrkonv("konvertiere --quelle=1.00 " + tv.pfad());
  EXPECT_EQ(rest.status, 0) << rest.aus << rest.fehler;
  EXPECT_EQ(lesen(tv.datei(bak)), alt100);
  EXPECT_TRUE(vorhanden(tv.datei("Version.ver")));
}

TEST(Ltrkonv, PruefeAendertNichts) {
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  schreiben(tv.datei(bak), beispiel::altdatei(konv::Satz_1_00, 2));
  const auto vorher = abbild(tv.pfad());
  const Lauf l = ltrkonv("pruefe " + tv.pfad());
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  EXPECT_NE(
      l.aus.find("a.ltr: 1968 Bytes, 3 Sätze als 1.00, 3 Sätze als 1.01-1.70, erkannt: 1.01-1.70"),
      std::string::npos)
      << l.aus;
  EXPECT_NE(
      l.aus.find("mit --quelle 1.00: bliebe unverändert (nicht im Format der gewählten Version)"),
      std::string::npos);
  EXPECT_NE(l.aus.find("Literatur.Bak: gehört zu keiner Datendatei eindeutig; die Konvertierung "
                       "würde anhalten"),
            std::string::npos);
  const Lauf j = ltrkonv("pruefe --json " + tv.pfad());
  EXPECT_EQ(zeilen(j.aus), 2u) << j.aus;
  EXPECT_NE(j.aus.find("\"zustand\":\"haelt_an\""), std::string::npos);

  // ... and konvertiere stops there, saying what the backup holds, exit 2.
  const Lauf k = ltrkonv("konvertiere --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(k.status, 2);
  EXPECT_TRUE(
      k.fehler.starts_with("ltrkonv: \"Literatur.Bak\" (1072 Bytes, 2 Sätze als 1.00, 1 "
                           "Satz als 1.01–1.70) enthält Daten"))
      << k.fehler;
  EXPECT_TRUE(k.fehler.ends_with("Es wurde nichts verändert.\n")) << k.fehler;
  EXPECT_EQ(abbild(tv.pfad()), vorher);
}

TEST(Ltrkonv, ZeigeUndAufruf) {
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  const Lauf vorher = ltrkonv("zeige --satz 2 " + tv.datei("a.ltr"));
  EXPECT_EQ(vorher.status, 0) << vorher.fehler;
  EXPECT_NE(vorher.aus.find("Satz 2 (1.01-1.70)"), std::string::npos) << vorher.aus;
  ASSERT_EQ(ltrkonv("konvertiere --quelle 1.01 " + tv.pfad()).status, 0);
  const Lauf nachher = ltrkonv("zeige --satz 2 " + tv.datei("a.ltr"));
  EXPECT_NE(nachher.aus.find("Satz 2 (4.xx)"), std::string::npos) << nachher.aus;
  EXPECT_NE(nachher.aus.find("Satznummer: 2"), std::string::npos);
  // The fields read the same before and after.
  const auto felder = [](const std::string& s) {
    return s.substr(s.find('\n'), s.find("  Satznummer") - s.find('\n'));
  };
  EXPECT_EQ(felder(nachher.aus), felder(vorher.aus + "  Satznummer"));

  const struct {
    const char* argumente;
    int status;
    const char* meldung;
  } aufrufe[] = {
      {"", 64, "ltrkonv: kein Befehl angegeben"},
      {"konvertiere", 64, "ltrkonv: die Option '--quelle' fehlt"},
      {"konvertiere --quelle 2.0", 64, "ltrkonv: unbekannte Quellversion '2.0'"},
      {"konvertiere --quelle", 64, "ltrkonv: die Option '--quelle' braucht einen Wert"},
      {"pruefe --satz 3", 64, "ltrkonv: die Option '--satz' gilt nicht für 'pruefe'"},
      {"wandle", 64, "ltrkonv: unbekannter Befehl 'wandle'"},
      {"zeige /nirgends/x.ltr --format 1.00", 2, "ltrkonv: Datei nicht gefunden"},
      {"pruefe /nirgends", 2, "ltrkonv: '/nirgends' ist kein Verzeichnis"},
      {"--help", 0, ""},
      {"--version", 0, ""},
  };
  for (const auto& a : aufrufe) {
    const Lauf l = ltrkonv(a.argumente);
    EXPECT_EQ(l.status, a.status) << a.argumente;
    EXPECT_TRUE(l.fehler.starts_with(a.meldung)) << a.argumente << ": " << l.fehler;
  }
  EXPECT_TRUE(ltrkonv("--help").aus.starts_with("Aufruf: ltrkonv"));
}
