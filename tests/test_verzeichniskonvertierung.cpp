#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/journal.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehler_dateisystem.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak_name(sicherung_name);
const std::string marker_name(version_name);

// A file in the new format as another program might have written it: numbered as given.
Bytes neue_datei(std::initializer_list<int> nummern) {
  Bytes d(nummern.size() * Satz_3_00.groesse, 0);
  std::size_t k = 0;
  for (const int n : nummern)
    d[k++ * Satz_3_00.groesse + Satz_3_00.Satznummer.offset] = static_cast<unsigned char>(n);
  return d;
}

struct Hoerer : Konvert_Beobachter {
  std::vector<std::string> hinweise;
  void hinweis(const std::string& text) override { hinweise.push_back(text); }
};

// Runs the whole command; the message of the error that left it, if any.
struct Befehl {
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Hoerer hoerer;
  Befehl_Ergebnis ergebnis;

  std::optional<std::string> ausfuehren(const std::string& pfad,
                                        const Altsatz_Layout& format = Satz_1_01,
                                        Dateisystem& fs = system_dateisystem()) {
    try {
      ergebnis = verzeichnis_konvertieren({fs, bild, memo, hoerer}, pfad, format);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }
  Befund befund(const std::string& name) const {
    for (const auto& e : ergebnis.eintraege)
      if (e.name == name) return e.befund;
    ADD_FAILURE() << "no entry " << name;
    return Befund::keine_datei;
  }
};

// The conversion of an old file, made by a run in a directory of its own.
Bytes konvertiert(const Bytes& alt, const Altsatz_Layout& format) {
  Testverzeichnis t;
  schreiben(t.datei("k.ltr"), alt);
  Befehl b;
  EXPECT_EQ(b.ausfuehren(t.pfad(), format), std::nullopt);
  return lesen(t.datei("k.ltr"));
}

// The new file holds the complete conversion of the old one, judged by the oracle.
::testing::AssertionResult ist_konvertierung_von(const Bytes& neu, const Bytes& alt,
                                                 const Altsatz_Layout& format) {
  if (const auto f = orakel::abweichung(neu, alt, format.art))
    return ::testing::AssertionFailure() << *f;
  return ::testing::AssertionSuccess();
}

Bytes verbunden(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(Formaterkennung, NachStrukturUndLaenge) {
  Testverzeichnis tv;
  Bytes luecke = neue_datei({1, 2});
  luecke[5720 + 411] = 1;
  Bytes byte_5487 = neue_datei({1, 2});
  byte_5487[5720 + 5487] = 1;
  Bytes kapazitaet = neue_datei({1, 2});
  kapazitaet[5720 + Satz_3_00.Feld[0].offset] = 61;
  const Bytes ein_satz_100 = beispiel::altdatei(Satz_1_00, 1, 3);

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
    bool (*aufbau)(const std::string&);
  } faelle[] = {
      {"FIFO", [](const std::string& d) { return fifo_anlegen(d); }},
      {"Link ins Leere", [](const std::string& d) { return symlink_anlegen("nirgends", d); }}};
  std::string nicht_hier;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::string datei = tv.datei(std::string(f.fall) + ".ltr");
    if (!f.aufbau(datei)) {
      nicht_hier += std::string(nicht_hier.empty() ? "" : ", ") + f.fall;
      continue;
    }
    Formatbefund b(system_dateisystem(), datei);
    EXPECT_EQ(b.einordnen(Satz_1_00), Befund::keine_datei);
    EXPECT_EQ(b.einordnen(Satz_1_01), Befund::keine_datei);
  }
  if (!nicht_hier.empty()) GTEST_SKIP() << "not on this system: " << nicht_hier;
}

// "Literatur.Bak" as the journal: every state a stopped run or a user can leave, and what the
// next command makes of it. Three data files of the same record count throughout.
TEST(Journal, DerNaechsteBefehlKlaertDieSicherung) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 4, 1), b = beispiel::altdatei(Satz_1_01, 4, 2),
              c = beispiel::altdatei(Satz_1_01, 4, 3);
  const Bytes ka = konvertiert(a, Satz_1_01), kb = konvertiert(b, Satz_1_01),
              kc = konvertiert(c, Satz_1_01);
  const Bytes b100 = beispiel::altdatei(Satz_1_00, 5, 2);
  const Bytes kb100 = konvertiert(b100, Satz_1_00);
  auto teil = [](const Bytes& k, std::size_t bytes) {
    return Bytes(k.begin(), k.begin() + static_cast<long>(bytes));
  };

  enum class Ausgang { weiter, wiederhergestellt, haelt_an };
  const struct {
    const char* fall;
    Bytes sicherung;
    std::map<std::string, Bytes> dateien;  // beside it
    std::string vermerk;                   // the name the stopped run recorded
    Ausgang ausgang;
    Journalzustand zustand;
  } faelle[] = {
      {"keine", {}, {{"a.ltr", a}}, "", Ausgang::weiter, Journalzustand::fehlt},
      {"leer", Bytes{}, {{"a.ltr", a}}, "", Ausgang::weiter, Journalzustand::leer},
      {"vollständig konvertiert, neben gleich langen",
       b,
       {{"a.ltr", ka}, {"b.ltr", kb}, {"c.ltr", c}},
       "",
       Ausgang::weiter,
       Journalzustand::konvertiert},
      {"vollständig aus 1.00",
       b100,
       {{"a.ltr", a}, {"b.ltr", kb100}},
       "",
       Ausgang::weiter,
       Journalzustand::konvertiert},
      {"zwei Sätze geschrieben",
       b,
       {{"a.ltr", ka}, {"b.ltr", teil(kb, 2 * 5720)}, {"c.ltr", c}},
       "b.ltr",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      {"Satz zerrissen, ohne Vermerk",
       b,
       {{"a.ltr", ka}, {"b.ltr", teil(kb, 2 * 5720 + 1000)}, {"c.ltr", c}},
       "",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      {"neue Datei noch leer",
       b,
       {{"a.ltr", ka}, {"b.ltr", Bytes{}}, {"c.ltr", c}},
       "b.ltr",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      {"Datendatei fehlt, vermerkt",
       b,
       {{"a.ltr", ka}, {"c.ltr", c}},
       "b.ltr",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      // A copy of the file, already converted, is not the file: the recorded name decides.
      {"Datendatei fehlt, vermerkt, ihre Kopie konvertiert",
       b,
       {{"a.ltr", ka}, {"d.ltr", kb}},
       "b.ltr",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      {"neue Datei noch leer, ihre Kopie konvertiert",
       b,
       {{"a.ltr", ka}, {"b.ltr", Bytes{}}, {"d.ltr", kb}},
       "b.ltr",
       Ausgang::wiederhergestellt,
       Journalzustand::teilweise},
      {"Datendatei fehlt, ohne Vermerk",
       b,
       {{"a.ltr", ka}, {"c.ltr", c}},
       "",
       Ausgang::haelt_an,
       Journalzustand::unklar},
      // The conversion of another file of the same record count does not hold it.
      {"gleich lange Konvertierungen anderer Dateien",
       b,
       {{"a.ltr", ka}, {"c.ltr", kc}},
       "",
       Ausgang::haelt_an,
       Journalzustand::unklar},
      {"ein Satz 1.00 neben einer leeren und einer anderen leeren Datei",
       beispiel::altdatei(Satz_1_00, 1, 4),
       {{"a.ltr", Bytes{}}, {"b.ltr", Bytes{}}},
       "",
       Ausgang::haelt_an,
       Journalzustand::unklar},
      {"letzter Satz falsch nummeriert",
       b,
       {{"a.ltr", ka},
        {"b.ltr",
         [&] {
           Bytes x = kb;
           x[3 * 5720 + 5488] = 9;
           return x;
         }()}},
       "",
       Ausgang::haelt_an,
       Journalzustand::unklar},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    if (f.zustand != Journalzustand::fehlt) schreiben(t.datei(bak_name), f.sicherung);
    for (const auto& [name, inhalt] : f.dateien) schreiben(t.datei(name), inhalt);
    if (!f.vermerk.empty())
      schreiben(t.datei(std::string(sperr_name)), zeile_bytes(vermerk_zeile(f.vermerk, f.sicherung.size())));

    const Plan p = planen(system_dateisystem(), t.pfad(), Satz_1_01);
    EXPECT_EQ(p.journal.zustand, f.zustand);
    const auto vorher = abbild(t.pfad());
    Befehl befehl;
    const auto meldung = befehl.ausfuehren(t.pfad());
    switch (f.ausgang) {
      case Ausgang::haelt_an:
        ASSERT_TRUE(meldung);
        EXPECT_NE(meldung->find("Es wurde nichts verändert."), std::string::npos) << *meldung;
        EXPECT_NE(meldung->find(gruppiert(f.sicherung.size()) + " Bytes"), std::string::npos);
        EXPECT_EQ(abbild(t.pfad()), vorher);
        break;
      case Ausgang::wiederhergestellt:
        ASSERT_EQ(meldung, std::nullopt);
        ASSERT_EQ(befehl.hoerer.hinweise.size(), 1u);
        EXPECT_EQ(befehl.hoerer.hinweise[0],
                  "Die Datei \"b.ltr\" war nur teilweise konvertiert und wurde aus "
                  "\"Literatur.Bak\" wiederhergestellt.");
        [[fallthrough]];
      case Ausgang::weiter:
        ASSERT_EQ(meldung, std::nullopt);
        EXPECT_TRUE(befehl.ergebnis.version_geschrieben);
        // Every original is now its complete conversion.
        for (const auto& [name, inhalt] : f.dateien) {
          const Bytes jetzt = lesen(t.datei(name));
          if (name == "a.ltr") {
            EXPECT_TRUE(ist_konvertierung_von(jetzt, a, Satz_1_01)) << name;
          }
          if (name == "c.ltr") {
            EXPECT_TRUE(ist_konvertierung_von(jetzt, c, Satz_1_01)) << name;
          }
        }
        if (f.ausgang == Ausgang::wiederhergestellt) {
          EXPECT_TRUE(ist_konvertierung_von(lesen(t.datei("b.ltr")), b, Satz_1_01));
        }
        break;
    }
  }
}

#ifndef _WIN32
// X.LTR, stopped while its conversion X.ltr was half written: the backup goes back as X.LTR and
// the partial X.ltr goes, so that nothing is left beside it.
TEST(Journal, TeilweiseNeueDateiAndererSchreibweise) {
  const Bytes x = beispiel::altdatei(Satz_1_01, 3, 8);
  const Bytes kx = konvertiert(x, Satz_1_01);
  Testverzeichnis t;
  schreiben(t.datei(bak_name), x);
  schreiben(t.datei("X.ltr"), Bytes(kx.begin(), kx.begin() + 5720));
  schreiben(t.datei(std::string(sperr_name)), zeile_bytes(vermerk_zeile("X.LTR", x.size())));
  Befehl befehl;
  ASSERT_EQ(befehl.ausfuehren(t.pfad()), std::nullopt);
  EXPECT_EQ(lesen(t.datei("X.ltr")), kx);
  EXPECT_FALSE(vorhanden(t.datei("X.LTR")));
  EXPECT_EQ(lesen(t.datei(bak_name)), x);
}
#endif

TEST(Verzeichniskonvertierung, NamensfolgeUndJedeDateiEinmal) {
  Testverzeichnis tv;
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 2, 2);
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(Satz_1_00, 4, 3));
  schreiben(tv.datei("B.LTR"), b);
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei(".ltr"), b);
  schreiben(tv.datei("d.ltr"), neue_datei({1, 2}));
  schreiben(tv.datei("notiz.txt"), {1});
  verzeichnis_anlegen(tv.datei("v.ltr"));

  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Konvert_Beobachter beobachter;
  std::vector<std::string> gemeldet;
  const auto erg =
      verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01,
                               [&](const Eintrag_Ergebnis& e) { gemeldet.push_back(e.name); });
  EXPECT_EQ(gemeldet,
            (std::vector<std::string>{".ltr", "a.ltr", "B.LTR", "c.ltr", "d.ltr", "v.ltr"}))
      << "by name without regard to case";
  std::map<std::string, Befund> befund;
  for (const auto& e : erg.eintraege) befund[e.name] = e.befund;
  EXPECT_EQ(befund["a.ltr"], Befund::konvertieren);
  EXPECT_EQ(befund["B.LTR"], Befund::konvertieren);
  EXPECT_EQ(befund[".ltr"], Befund::konvertieren);
  EXPECT_EQ(befund["c.ltr"], Befund::anderes_format);
  EXPECT_EQ(befund["d.ltr"], Befund::bereits_neu);
  EXPECT_EQ(befund["v.ltr"], Befund::keine_datei);
  EXPECT_FALSE(erg.version_geschrieben);
  EXPECT_FALSE(vorhanden(tv.datei(marker_name)));
  EXPECT_TRUE(vorhanden(tv.datei("B.ltr"))) << "written anew with the extension in small letters";
  EXPECT_EQ(lesen(tv.datei("d.ltr")), neue_datei({1, 2}));
  EXPECT_EQ(lesen(tv.datei("c.ltr")), beispiel::altdatei(Satz_1_00, 4, 3));
  EXPECT_EQ(lesen(tv.datei(bak_name)), b) << "the backup holds the file converted last";
}

// A dictionary's order: without regard to case, "Ä" with "A", "ß" as "ss"; equal so, the
// unaccented name first.
TEST(Verzeichniskonvertierung, NamenInDerFolgeEinesWoerterbuchs) {
  const std::vector<std::string> folge{
      "Abend.ltr", "Ärger.ltr", "Arm.ltr", "Éclair.ltr", "Eis.ltr",  "Masse.ltr", "maße.ltr",
      "Mast.ltr",  "Oel.ltr",   "Öl.ltr",  "olive.ltr",  "Zulu.ltr", "zulu.ltr",  "\xC4.ltr"};
  for (std::size_t i = 0; i < folge.size(); ++i)
    for (std::size_t j = 0; j < folge.size(); ++j)
      EXPECT_EQ(vor_im_namen(folge[i], folge[j]), i < j) << folge[i] << " / " << folge[j];

  // The batch and the list take it.
  Testverzeichnis tv;
  for (const char* n : {"Zulu.ltr", "Ä.ltr", "ab.ltr", "Straße.ltr", "Strasse2.ltr"})
    schreiben(tv.datei(n), beispiel::altdatei(Satz_1_01, 1, 1));
  const std::vector<std::string> erwartet{"Ä.ltr", "ab.ltr", "Straße.ltr", "Strasse2.ltr",
                                          "Zulu.ltr"};
  EXPECT_EQ(listen_namen(system_dateisystem(), tv.pfad()), erwartet);
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Konvert_Beobachter beobachter;
  std::vector<std::string> gemeldet;
  verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01,
                           [&](const Eintrag_Ergebnis& e) { gemeldet.push_back(e.name); });
  EXPECT_EQ(gemeldet, erwartet);
}

// Entries the command leaves alone, named, and what that means for the marker.
TEST(Verzeichniskonvertierung, WasUnveraendertBleibt) {
  {
    SCOPED_TRACE("no data file: no marker");
    Testverzeichnis t;
    verzeichnis_anlegen(t.datei("v.ltr"));
    Befehl b;
    ASSERT_EQ(b.ausfuehren(t.pfad()), std::nullopt);
    EXPECT_FALSE(b.ergebnis.version_geschrieben);
    EXPECT_FALSE(vorhanden(t.datei(marker_name)));
  }
#ifndef _WIN32
  {
    SCOPED_TRACE("x.LTR beside x.ltr");
    Testverzeichnis t;
    const Bytes gross = beispiel::altdatei(Satz_1_01, 2, 1),
                klein = beispiel::altdatei(Satz_1_01, 2, 2);
    schreiben(t.datei("x.LTR"), gross);
    schreiben(t.datei("x.ltr"), klein);
    schreiben(t.datei("y.ltr"), klein);
    Befehl b;
    ASSERT_EQ(b.ausfuehren(t.pfad()), std::nullopt);
    EXPECT_EQ(b.befund("x.LTR"), Befund::namenskonflikt);
    EXPECT_EQ(b.ergebnis.eintraege[0].ursache, "eine Datei \"x.ltr\" besteht bereits");
    EXPECT_EQ(lesen(t.datei("x.LTR")), gross);
    EXPECT_EQ(b.befund("x.ltr"), Befund::konvertieren);
    EXPECT_EQ(b.befund("y.ltr"), Befund::konvertieren) << "the batch goes on";
    EXPECT_FALSE(b.ergebnis.version_geschrieben);
  }
#endif
  {
    SCOPED_TRACE("an entry that cannot be examined");
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), beispiel::altdatei(Satz_1_01, 2, 1));
    schreiben(t.datei("b.ltr"), beispiel::altdatei(Satz_1_01, 2, 2));
    std::size_t k = 0;
    {
      Testverzeichnis probe;
      schreiben(probe.datei("a.ltr"), beispiel::altdatei(Satz_1_01, 2, 1));
      schreiben(probe.datei("b.ltr"), beispiel::altdatei(Satz_1_01, 2, 2));
      Fehler_Dateisystem fs;
      Befehl b;
      ASSERT_EQ(b.ausfuehren(probe.pfad(), Satz_1_01, fs), std::nullopt);
      // The recognition's first look at b.ltr, after the journal's.
      const auto& aufrufe = fs.aufrufe();
      std::size_t gesehen = 0;
      for (std::size_t i = 0; i < aufrufe.size() && k == 0; ++i)
        if (aufrufe[i].op == Op::eintrag && aufrufe[i].pfad.ends_with("/b.ltr") && ++gesehen == 1)
          k = i + 1;
      ASSERT_GT(k, 0u);
    }
    Fehler_Dateisystem fs;
#ifdef ENAMETOOLONG
    fs.fehler_bei(k, ENAMETOOLONG);
#else
    fs.fehler_bei(k, code::eio);
#endif
    Befehl b;
    ASSERT_EQ(b.ausfuehren(t.pfad(), Satz_1_01, fs), std::nullopt);
    EXPECT_EQ(b.befund("a.ltr"), Befund::konvertieren);
    EXPECT_EQ(b.befund("b.ltr"), Befund::nicht_lesbar);
    EXPECT_FALSE(b.ergebnis.eintraege[1].ursache.empty());
    EXPECT_EQ(lesen(t.datei("b.ltr")), beispiel::altdatei(Satz_1_01, 2, 2));
    EXPECT_FALSE(b.ergebnis.version_geschrieben) << "never counts as absent";
  }
}

TEST(Verzeichniskonvertierung, EinLaufZurZeit) {
  Testverzeichnis t;
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1);
  schreiben(t.datei("a.ltr"), a);
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Konvert_Beobachter beobachter;
  const Konvert_Kontext k{system_dateisystem(), bild, memo, beobachter};
  {
    Konvertierungslauf erster(k, t.pfad());
    const auto vorher = abbild(t.pfad());
    Befehl zweiter;
    EXPECT_EQ(zweiter.ausfuehren(t.pfad()),
              "In diesem Verzeichnis läuft bereits eine Konvertierung.");
    EXPECT_EQ(abbild(t.pfad()), vorher);
  }
  Befehl danach;
  EXPECT_EQ(danach.ausfuehren(t.pfad()), std::nullopt) << "the lock ends with the run";
}

#ifndef _WIN32
// Every spelling of one directory meets the same lock: ".", "..", a link to it, and a link
// to one of its parents.
TEST(Verzeichniskonvertierung, EineSperreJeVerzeichnis) {
  Testverzeichnis oben;
  const std::string d = oben.datei("Daten/");
  ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
  ASSERT_EQ(::symlink("Daten", oben.datei("verweis").c_str()), 0);
  ASSERT_EQ(::symlink(".", oben.datei("hier").c_str()), 0);
  Dateisystem& fs = system_dateisystem();
  const Verzeichnissperre erste(fs, d);
  for (const std::string& andere :
       {d + "./", d + "../Daten/", oben.datei("verweis/"), oben.datei("hier/Daten/"),
        oben.datei("hier/verweis/./")}) {
    EXPECT_THROW((Verzeichnissperre{fs, andere}), Sperre_Belegt) << andere;
    EXPECT_TRUE(sperre_belegt(fs, andere)) << andere;
  }
  EXPECT_FALSE(vorhanden(oben.datei(std::string(sperr_name))))
      << "no lock's file in the directory above";
}
#endif

TEST(Verzeichniskonvertierung, PlatzWirdVorherGeprueft) {
  Testverzeichnis t;
  const Bytes a = beispiel::altdatei(Satz_1_01, 200, 1);
  schreiben(t.datei("a.ltr"), a);
  const auto vorher = abbild(t.pfad());
  Fehler_Dateisystem vier_k;
  vier_k.einheit_setzen(4096);
  const std::uint64_t n = planen(vier_k, t.pfad(), Satz_1_01).benoetigt;
  // Rule 2: the new file and the copy of the original beside it.
  ASSERT_GE(n, 200u * 5720 + a.size());
  EXPECT_LT(planen(vier_k, t.pfad(), &Satz_1_01, false).benoetigt, 200u * 5720 + a.size());
  const struct {
    std::uint64_t frei;
    std::string meldung;
  } faelle[] = {
      {1'000'000, "Für die Konvertierung werden 1,2 MB benötigt; frei sind 1 MB."},
      // Too close for MB: the bytes.
      {n - 1, "Für die Konvertierung werden " + gruppiert(n) + " Bytes benötigt; frei sind " +
                  gruppiert(n - 1) + " Bytes."},
  };
  for (const auto& f : faelle) {
    Fehler_Dateisystem fs;
    fs.frei_setzen(f.frei);
    fs.einheit_setzen(4096);
    Befehl b;
    const auto meldung = b.ausfuehren(t.pfad(), Satz_1_01, fs);
    ASSERT_TRUE(meldung);
    EXPECT_EQ(*meldung, f.meldung);
    EXPECT_EQ(abbild(t.pfad()), vorher);
  }
  // Figures that suffice never read as too few.
  EXPECT_EQ(platz_meldung("x", 1'363'968, 1'925'120),
            "Für x werden 1,3 MB benötigt; frei sind 1,8 MB.");
  EXPECT_EQ(platz_meldung("x", 1'460'000, 1'450'000),
            "Für x werden 1.460.000 Bytes benötigt; frei sind 1.450.000 Bytes.");
}

// Each file in whole allocation units, the marker's new file, the lock's file and a unit for the
// directory: figures worked out by hand from the record sizes (656 bytes old, 5720 new).
TEST(Verzeichniskonvertierung, PlatzNachZuordnungseinheit) {
  constexpr std::uint64_t k128 = 128 * 1024;
  const struct {
    std::uint64_t einheit;
    std::vector<std::uint64_t> saetze;
    std::uint64_t benoetigt;
  } faelle[] = {
      // 23 records: 131560 bytes new, two 128 KiB clusters; marker, lock, directory one each.
      {k128, {23}, 5 * k128},
      // Then 100 records (572000 bytes, 5 clusters) while the first original (15088 bytes,
      // one cluster) has gone: 2 + 5 - 1 = 6 at the peak.
      {k128, {23, 100}, 9 * k128},
      // The same with 4 KiB blocks: 33 blocks new, 4 for the original; the second file's 140
      // blocks at the peak: 33 + 140 - 4 = 169.
      {4096, {23}, (33 + 3) * 4096},
      {4096, {23, 100}, (169 + 3) * 4096},
      // 512-byte units: the lock's record fills a block of 4096 bytes, eight units.
      {512, {23}, (257 + 1 + 8 + 1) * 512},
  };
  for (const auto& f : faelle) {
    Testverzeichnis t;
    for (std::size_t i = 0; i < f.saetze.size(); ++i)
      schreiben(t.datei(std::string(1, static_cast<char>('a' + i)) + ".ltr"),
                beispiel::altdatei(Satz_1_01, f.saetze[i], i + 1));
    Fehler_Dateisystem fs;
    fs.einheit_setzen(f.einheit);
    EXPECT_EQ(planen(fs, t.pfad(), &Satz_1_01, false).benoetigt, f.benoetigt)
        << f.einheit << " bytes a unit, " << f.saetze.size() << " files";
  }
}

TEST(Verzeichniskonvertierung, AbbruchLegtDieDateiZurueck) {
  struct Abbrecher : Konvert_Beobachter {
    Phase phase;
    void fortschritt(Phase p, std::uint64_t satz, std::uint64_t) override {
      if (p == phase && satz == 2) abbruch_anfordern();
    }
  };
  for (const Phase phase : {Phase::schreiben, Phase::pruefen}) {
    Testverzeichnis t;
    const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 5, 2);
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Satz_3_00_Bild bild;
    Speicher_Memo memo;
    Abbrecher abbrecher;
    abbrecher.phase = phase;
    try {
      verzeichnis_konvertieren({system_dateisystem(), bild, memo, abbrecher}, t.pfad(), Satz_1_01);
      ADD_FAILURE() << "not stopped";
    } catch (const Abgebrochen& e) {
      EXPECT_STREQ(e.what(), "Abgebrochen: die Datei \"a.ltr\" ist unverändert.");
    }
    abbruch_zuruecksetzen();
    EXPECT_EQ(lesen(t.datei("a.ltr")), a);
    EXPECT_EQ(lesen(t.datei("b.ltr")), b);
    EXPECT_FALSE(vorhanden(t.datei(bak_name)));
  }
}

#ifndef _WIN32
TEST(Verzeichniskonvertierung, RechteBleiben) {
  Testverzeichnis t;
  schreiben(t.datei("p.ltr"), beispiel::altdatei(Satz_1_01, 2, 1));
  ASSERT_EQ(::chmod(t.datei("p.ltr").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(t.datei("p.ltr").c_str(), 4321, 8765), 0);
  }
  Befehl b;
  ASSERT_EQ(b.ausfuehren(t.pfad()), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(t.datei("p.ltr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
  }
}
#endif

TEST(Versionsdatei, WirdErsetztNieDurchschrieben) {
  Bytes erwartet(104, 0);
  erwartet[16] = 0x2C;
  erwartet[17] = 0x01;

  Testverzeichnis tv;
  const std::string datei = tv.datei(marker_name);
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "none before";
  schreiben(datei, Bytes(300, 0xAB));
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "any content before";
  schreiben(datei, Bytes(300, 0xAB));
  version_speichern(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "replaced as a whole";
}

// A link of that name is replaced; what it leads to stays as it was.
TEST(Versionsdatei, LinkWirdErsetzt) {
  Bytes erwartet(104, 0);
  erwartet[16] = 0x2C;
  erwartet[17] = 0x01;
  std::string nicht_hier;
  Testverzeichnis draussen;
  schreiben(draussen.datei("fremd"), Bytes(50, 1));
  for (const bool hart : {true, false}) {
    SCOPED_TRACE(hart ? "hard link" : "symbolic link");
    Testverzeichnis t;
    const bool da = hart ? hardlink_anlegen(draussen.datei("fremd"), t.datei(marker_name))
                         : symlink_anlegen(draussen.datei("fremd"), t.datei(marker_name));
    if (!da) {
      nicht_hier += hart ? "hard link; " : "symbolic link";
      continue;
    }
    version_anlegen(system_dateisystem(), t.pfad());
    EXPECT_EQ(lesen(t.datei(marker_name)), erwartet);
    EXPECT_EQ(lesen(draussen.datei("fremd")), Bytes(50, 1));
  }
  if (!nicht_hier.empty()) GTEST_SKIP() << "not on this system: " << nicht_hier;
}

TEST(Versionsdatei, Fehler) {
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
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis tv;
    f.aufbau(tv.datei(marker_name));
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

  // A full disk, at each step of writing the record: the previous marker stays as it was.
  for (const Op op : {Op::anlegen, Op::schreiben, Op::sichern, Op::umbenennen}) {
    SCOPED_TRACE(op_name(op));
    Testverzeichnis tv;
    schreiben(tv.datei(marker_name), Bytes(104, 9));
    Fehler_Dateisystem fs;
    fs.fehler_bei(op, 1, code::voll);
    EXPECT_THROW(version_anlegen(fs, tv.pfad()), EA_Fehler);
    EXPECT_EQ(abbild(tv.pfad()),
              (std::vector<std::pair<std::string, Bytes>>{{marker_name, Bytes(104, 9)}}));
  }
}

TEST(Verzeichniskonvertierung, SicherungskopienGanzOderGarNicht) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 30, 1), b = beispiel::altdatei(Satz_1_00, 20, 2);
  const std::vector<std::pair<std::string, Bytes>> alle = {{"B.ltr", b}, {"a.ltr", a}};
  // Every operation of the copies failed in turn: the data as they were, and no copy left
  // behind; without a failure every copy equals its original.
  for (std::size_t n = 1;; ++n) {
    Testverzeichnis t, ziel;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("B.ltr"), b);
    Fehler_Dateisystem fs;
    const Plan p = planen(fs, t.pfad(), nullptr);
    fs.fehler_bei(fs.aufrufe().size() + n, EIO);
    const auto vorher = abbild(t.pfad());
    bool fehler = false;
    try {
      originale_sichern(fs, t.pfad(), p, ziel.pfad());
    } catch (const std::exception&) {
      fehler = true;
    }
    EXPECT_EQ(abbild(t.pfad()), vorher) << n;
    if (!fs.ausgeloest()) {
      EXPECT_FALSE(fehler);
      EXPECT_EQ(abbild(ziel.pfad()), alle);
      EXPECT_GT(n, 1u) << "some call was failed";
      break;
    }
    EXPECT_TRUE(fehler) << op_name(fs.aufrufe().back().op);
    EXPECT_TRUE(abbild(ziel.pfad()).empty()) << op_name(fs.aufrufe().back().op);
  }

  // Too little space in the target: nothing is copied.
  Testverzeichnis t, ziel;
  schreiben(t.datei("a.ltr"), a);
  Fehler_Dateisystem fs;
  const Plan p = planen(fs, t.pfad(), &Satz_1_01);
  fs.frei_setzen(a.size() - 1);
  EXPECT_THROW(originale_sichern(fs, t.pfad(), p, ziel.pfad()), Platz_Fehlt);
  EXPECT_TRUE(abbild(ziel.pfad()).empty());
}
