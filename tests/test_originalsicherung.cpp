// The copies of the originals: the default folder, putting them back, a copy checked against the
// medium, their space, and copies into a folder given, whole or not at all. The names say which
// safety rule (conversion/journal.hpp) a test proves.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include "beispiel/beispieldaten.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehler_dateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak(sicherung_name);

std::vector<std::string> ordner_in(const Testverzeichnis& t) {
  return originale_ordner(system_dateisystem(), t.pfad());
}

}  // namespace

// Rule 2: every original in a new folder, byte for byte, bytes after the last record too; the
// copies counted; none for a command that converts nothing; never an existing folder.
TEST(Journal, Regel2_OriginaleImNeuenOrdner) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Bytes c = beispiel::altdatei(Satz_1_01, 2, 3);
  c.resize(c.size() + 11, 0x42);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("C.LTR"), c);
  const std::string belegt = originale_ordner_name(std::time(nullptr));
  verzeichnis_anlegen(t.datei(belegt));
  schreiben(t.datei(belegt + "/a.ltr"), {1, 2, 3});
  Befehl erster;
  ASSERT_EQ(erster.ausfuehren(t.pfad()), std::nullopt);
  ASSERT_FALSE(erster.ergebnis.originale.empty());
  const std::string& ordner = erster.ergebnis.originale;
  EXPECT_TRUE(ordner.starts_with(t.pfad() + std::string(originale_praefix))) << ordner;
  EXPECT_NE(ordner, t.datei(belegt) + "/") << "never an existing folder";
  EXPECT_EQ(lesen(t.datei(belegt + "/a.ltr")), (Bytes{1, 2, 3}));
  EXPECT_EQ(lesen(ordner + "a.ltr"), a);
  EXPECT_EQ(lesen(ordner + "C.LTR"), c) << "with the bytes after its last record";
  EXPECT_EQ(abbild(ordner).size(), 2u);

  const auto ordner_vorher = ordner_in(t);
  Befehl zweiter;
  ASSERT_EQ(zweiter.ausfuehren(t.pfad()), std::nullopt);
  EXPECT_EQ(zweiter.ergebnis.originale, "");
  EXPECT_EQ(ordner_in(t), ordner_vorher) << "no folder for a command that converts nothing";

  // Without copies, or elsewhere: no default folder.
  Testverzeichnis u, ziel;
  schreiben(u.datei("a.ltr"), a);
  Befehl dritter;
  ASSERT_EQ(dritter.ausfuehren(u.pfad(), optionen(ziel.pfad())), std::nullopt);
  EXPECT_EQ(dritter.ergebnis.originale, ziel.pfad());
  EXPECT_EQ(lesen(ziel.datei("a.ltr")), a);
  EXPECT_TRUE(ordner_in(u).empty());
}

// Rule 2 and restoring: a wrong version chosen for a file that fits both formats, put back
// from the folder; an edited file is left and named; the marker goes once no file is new.
TEST(Journal, Regel2_WiederherstellenAusDemOrdner) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), b);
  Befehl c;
  ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
  const std::string ordner = c.ergebnis.originale;
  Bytes bearbeitet = lesen(t.datei("b.ltr"));
  bearbeitet[1] ^= 0x20;  // edited since in 4.xx
  schreiben(t.datei("b.ltr"), bearbeitet);

  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Hoerer h;
  const Konvert_Kontext k{system_dateisystem(), bild, memo, h};
  const auto vorher = abbild(t.pfad());
  const Wiederherstellung plan = originale_wiederherstellen(k, ordner, t.pfad(), true);
  EXPECT_EQ(abbild(t.pfad()), vorher) << "planning changes nothing";
  const Wiederherstellung w = originale_wiederherstellen(k, ordner, t.pfad(), false);
  ASSERT_EQ(w.dateien.size(), 2u);
  EXPECT_EQ(w.dateien[0].art, Wiederherstellung_Datei::Art::ersetzt);
  EXPECT_EQ(w.dateien[1].art, Wiederherstellung_Datei::Art::abweichend);
  EXPECT_FALSE(w.version_entfernt) << "b.ltr is still new";
  EXPECT_EQ(plan.dateien[0].art, w.dateien[0].art);
  EXPECT_EQ(plan.dateien[1].art, w.dateien[1].art);
  EXPECT_EQ(lesen(t.datei("a.ltr")), a);
  EXPECT_EQ(lesen(t.datei("b.ltr")), bearbeitet);
  EXPECT_TRUE(vorhanden(t.datei(std::string(version_name))));

  // Once b.ltr is back too, nothing is new and the marker goes.
  schreiben(t.datei("b.ltr"), konvertiert(b));
  const Wiederherstellung w2 = originale_wiederherstellen(k, ordner, t.pfad(), false);
  EXPECT_EQ(w2.dateien[0].art, Wiederherstellung_Datei::Art::original);
  EXPECT_EQ(w2.dateien[1].art, Wiederherstellung_Datei::Art::ersetzt);
  EXPECT_TRUE(w2.version_entfernt);
  EXPECT_EQ(lesen(t.datei("b.ltr")), b);
  EXPECT_FALSE(vorhanden(t.datei(std::string(version_name))));
  std::vector<std::string> rest;
  for (const auto& [n, inhalt] : abbild(t.pfad()))
    if (!n.starts_with(originale_praefix)) rest.push_back(n);
  EXPECT_EQ(rest, (std::vector<std::string>{"Literatur.Bak", "a.ltr", "b.ltr"})) << "no stray file";
}

// An interrupt while the originals go back, in each file's copy or check: the files already
// back are told (and only those), the file at hand keeps its conversion, no new file is left,
// the progress of the bytes put back rises to the interrupt.
TEST(Journal, Regel2_WiederherstellenAbgebrochen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 5, 2);
  const Bytes c = beispiel::altdatei(Satz_1_01, 2, 3);
  struct Abbrecher : Konvert_Beobachter {
    std::string bei;  // stops at that file's first report
    std::string datei;
    std::uint64_t zuletzt = 0, gesamt = 0;
    bool gehoert = false;
    void beginnt(const std::string& name) override { datei = name; }
    void fortschritt(Phase p, std::uint64_t satz, std::uint64_t g) override {
      if (p != Phase::zurueckschreiben) return;
      EXPECT_GE(satz, zuletzt);
      zuletzt = satz;
      gesamt = g;
      if (datei == bei) abbruch_anfordern();
    }
    void abbruch(const std::string&) override { gehoert = true; }
  };
  for (const char* bei : {"a.ltr", "b.ltr", "c.ltr"}) {
    SCOPED_TRACE(bei);
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    schreiben(t.datei("c.ltr"), c);
    Befehl befehl;
    ASSERT_EQ(befehl.ausfuehren(t.pfad()), std::nullopt);
    const Bytes umgewandelt = lesen(t.datei(bei));
    Satz_3_00_Bild bild;
    Speicher_Memo memo;
    Abbrecher h;
    h.bei = bei;
    const Konvert_Kontext k{system_dateisystem(), bild, memo, h};
    const Abbruch_Waechter waechter;
    std::vector<std::string> zurueck;
    try {
      originale_wiederherstellen(k, befehl.ergebnis.originale, t.pfad(), false);
      ADD_FAILURE() << "not stopped";
    } catch (const Wiederherstellung_Abgebrochen& e) {
      for (const auto& d : e.bisher.dateien) {
        EXPECT_EQ(d.art, Wiederherstellung_Datei::Art::ersetzt);
        zurueck.push_back(d.name);
      }
    }
    abbruch_zuruecksetzen();
    EXPECT_TRUE(h.gehoert);
    EXPECT_EQ(h.gesamt, a.size() + b.size() + c.size());
    std::vector<std::string> soll;
    for (const auto& [name, original] : {std::pair{"a.ltr", &a}, {"b.ltr", &b}, {"c.ltr", &c}}) {
      if (std::string(name) == bei) break;
      soll.push_back(name);
      EXPECT_EQ(lesen(t.datei(name)), *original) << name << " is back";
    }
    EXPECT_EQ(zurueck, soll);
    EXPECT_EQ(lesen(t.datei(bei)), umgewandelt) << "the file at hand as the command left it";
    EXPECT_FALSE(vorhanden(t.datei(std::string(bei) + ".neu")));
  }
}

// A file that lost its last record in 4.xx holds only part of its original's conversion: it is
// an edit, left alone, not a conversion to undo.
TEST(Journal, Regel2_GekuerzteDateiBleibt) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  Befehl c;
  ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
  Bytes gekuerzt = lesen(t.datei("a.ltr"));
  gekuerzt.resize(gekuerzt.size() - Satz_3_00.groesse);
  schreiben(t.datei("a.ltr"), gekuerzt);
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Hoerer h;
  const Konvert_Kontext k{system_dateisystem(), bild, memo, h};
  const Wiederherstellung w = originale_wiederherstellen(k, c.ergebnis.originale, t.pfad(), false);
  ASSERT_EQ(w.dateien.size(), 1u);
  EXPECT_EQ(w.dateien[0].art, Wiederherstellung_Datei::Art::abweichend);
  EXPECT_EQ(lesen(t.datei("a.ltr")), gekuerzt);
}

// Rule 2: a copy the medium returns otherwise stops the command before any file is moved.
TEST(Journal, Regel2_KopieVomDatentraegerVerglichen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  Fehler_Dateisystem fs;
  const std::string ordner = t.pfad() + originale_ordner_name(std::time(nullptr)) + "/";
  fs.verfaelschen(Verfaelschung::schreiben_kippt, ordner + "a.ltr", 100);
  Befehl c;
  const auto meldung = c.ausfuehren(t.pfad(), optionen(), fs);
  ASSERT_TRUE(meldung);
  EXPECT_NE(meldung->find("gleicht ihrem Original nicht"), std::string::npos) << *meldung;
  EXPECT_EQ(lesen(t.datei("a.ltr")), a);
  EXPECT_FALSE(vorhanden(t.datei(bak)));
}

// Rule 2: the space counts the new files at their peak, not at the last file, and the copies.
TEST(Journal, Regel2_PlatzFuerDieSpitzeUndDieKopien) {
  Testverzeichnis t;
  const Bytes a = beispiel::altdatei(Satz_1_01, 200, 1), b = beispiel::altdatei(Satz_1_01, 1, 2);
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), b);
  // After a: its new file, its original in the backup; after b less, as a's original is gone.
  const Plan mit = planen(system_dateisystem(), t.pfad(), &Satz_1_01);
  const Plan ohne = planen(system_dateisystem(), t.pfad(), &Satz_1_01, false);
  const std::uint64_t e = mit.bedarf.einheit;
  auto bloecke = [e](std::uint64_t n) { return (n + e - 1) / e * e; };
  EXPECT_EQ(mit.bedarf.dateien, bloecke(200 * 5720));
  // The copies, and their new folder: on a file system of unknown kind two entries of 16 bytes
  // twice over and a unit, two units (the folder's own name still fits the directory's two).
  ASSERT_EQ(mit.bedarf.art, Dateisystemart::unbekannt);
  EXPECT_EQ(mit.benoetigt - ohne.benoetigt, 2 * e + bloecke(a.size()) + bloecke(b.size()));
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

// A restore stopped while it wrote its new file leaves it; the next one takes it back when it
// holds a beginning of the original, and stops before any change on any other file there. The
// plan forecasts the same.
TEST(Journal, Regel2_WiederherstellenNachAbbruch) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 5, 2);
  Bytes laenger = b;
  laenger.push_back(0);
  Bytes anders(b.begin(), b.begin() + 100);
  anders[99] ^= 1;
  const struct {
    const char* fall;
    Bytes neu;
    bool unser;
  } faelle[] = {
      {"leer", {}, true},
      {"halb", Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2)), true},
      {"ganz", b, true},
      {"ein Byte mehr", laenger, false},
      {"anderes Byte", anders, false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    schreiben(t.datei("b.ltr.neu"), f.neu);
    Satz_3_00_Bild bild;
    Speicher_Memo memo;
    Hoerer h;
    const Konvert_Kontext k{system_dateisystem(), bild, memo, h};
    const auto vorher = abbild(t.pfad());
    const std::string ordner = c.ergebnis.originale;
    if (f.unser) {
      const Wiederherstellung plan = originale_wiederherstellen(k, ordner, t.pfad(), true);
      const Wiederherstellung w = originale_wiederherstellen(k, ordner, t.pfad(), false);
      ASSERT_EQ(w.dateien.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(w.dateien[i].art, Wiederherstellung_Datei::Art::ersetzt);
        EXPECT_EQ(plan.dateien[i].art, w.dateien[i].art);
      }
      EXPECT_EQ(lesen(t.datei("a.ltr")), a);
      EXPECT_EQ(lesen(t.datei("b.ltr")), b);
      EXPECT_FALSE(vorhanden(t.datei("b.ltr.neu")));
      continue;
    }
    for (const bool nur_planen : {true, false}) {
      try {
        originale_wiederherstellen(k, ordner, t.pfad(), nur_planen);
        ADD_FAILURE() << "a foreign file is no restore's own; planen " << nur_planen;
      } catch (const Konvertierungsfehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\"" + t.datei("b.ltr.neu") + "\" besteht bereits; es wurde nichts verändert.");
      }
      EXPECT_EQ(abbild(t.pfad()), vorher) << "not even a.ltr, before it";
    }
  }
}

// A copy that a stopped command made stays as it is: the next one copies the rest, and a
// failure of its own takes back only what it made.
TEST(Verzeichniskonvertierung, SicherungskopieVomAbgebrochenenBefehl) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 30, 1), b = beispiel::altdatei(Satz_1_00, 20, 2);
  const std::vector<std::pair<std::string, Bytes>> nur_a = {{"a.ltr", a}},
                                                   alle = {{"B.ltr", b}, {"a.ltr", a}};
  for (std::size_t n = 1;; ++n) {
    Testverzeichnis t, ziel;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("B.ltr"), b);
    schreiben(ziel.datei("a.ltr"), a);
    Fehler_Dateisystem fs;
    const Plan p = planen(fs, t.pfad(), nullptr);
    fs.fehler_bei(fs.aufrufe().size() + n, EIO);
    bool fehler = false;
    try {
      originale_sichern(fs, t.pfad(), p, ziel.pfad());
    } catch (const std::exception&) {
      fehler = true;
    }
    if (!fs.ausgeloest()) {
      EXPECT_FALSE(fehler);
      EXPECT_EQ(abbild(ziel.pfad()), alle);
      break;
    }
    EXPECT_TRUE(fehler) << op_name(fs.aufrufe().back().op);
    EXPECT_EQ(abbild(ziel.pfad()), nur_a) << op_name(fs.aufrufe().back().op);
  }
}
