// The copies of the originals: the default folder, putting them back, a copy checked against the
// medium, their space, and copies into a folder given, whole or not at all. The names say which
// safety rule (conversion/journal.hpp) a test proves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "beispiel/beispieldaten.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/speicherdateisystem.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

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
  EXPECT_EQ(kopien_abbild(ordner).size(), 2u);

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
  Speichermemo memo;
  Hoerer h;
  const Konvertkontext k{system_dateisystem(), bild, memo, h};
  const auto vorher = abbild(t.pfad());
  const Wiederherstellung plan = originale_wiederherstellen(k, ordner, t.pfad(), true);
  EXPECT_EQ(abbild(t.pfad()), vorher) << "planning changes nothing";
  const Wiederherstellung w = originale_wiederherstellen(k, ordner, t.pfad(), false);
  ASSERT_EQ(w.dateien.size(), 2u);
  EXPECT_EQ(w.dateien[0].art, Wiederherstellungsdatei::Art::ersetzt);
  EXPECT_EQ(w.dateien[1].art, Wiederherstellungsdatei::Art::abweichend);
  EXPECT_FALSE(w.version_entfernt) << "b.ltr is still new";
  EXPECT_EQ(plan.dateien[0].art, w.dateien[0].art);
  EXPECT_EQ(plan.dateien[1].art, w.dateien[1].art);
  EXPECT_EQ(lesen(t.datei("a.ltr")), a);
  EXPECT_EQ(lesen(t.datei("b.ltr")), bearbeitet);
  EXPECT_TRUE(vorhanden(t.datei(std::string(version_name))));

  // Once b.ltr is back too, nothing is new and the marker goes.
  schreiben(t.datei("b.ltr"), konvertiert(b));
  const Wiederherstellung w2 = originale_wiederherstellen(k, ordner, t.pfad(), false);
  EXPECT_EQ(w2.dateien[0].art, Wiederherstellungsdatei::Art::original);
  EXPECT_EQ(w2.dateien[1].art, Wiederherstellungsdatei::Art::ersetzt);
  EXPECT_TRUE(w2.version_entfernt);
  EXPECT_EQ(lesen(t.datei("b.ltr")), b);
  EXPECT_FALSE(vorhanden(t.datei(std::string(version_name))));
  std::vector<std::string> rest;
  for (const auto& [n, inhalt] : abbild(t.pfad()))
    if (!n.starts_with(originale_praefix)) rest.push_back(n);
  // The restore settled the journal first: the last file's settled backup went.
  EXPECT_EQ(rest, (std::vector<std::string>{"a.ltr", "b.ltr"})) << "no stray file";
}

// An interrupt while the originals go back, in each file's copy or check: the files already
// back are told (and only those), the file at hand keeps its conversion, no new file is left,
// the progress of the bytes put back rises to the interrupt.
TEST(Journal, Regel2_WiederherstellenAbgebrochen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 5, 2);
  const Bytes c = beispiel::altdatei(Satz_1_01, 2, 3);
  struct Abbrecher : Konvertbeobachter {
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
    Speichermemo memo;
    Abbrecher h;
    h.bei = bei;
    const Konvertkontext k{system_dateisystem(), bild, memo, h};
    const Abbruchwaechter waechter;
    std::vector<std::string> zurueck;
    try {
      originale_wiederherstellen(k, befehl.ergebnis.originale, t.pfad(), false);
      ADD_FAILURE() << "not stopped";
    } catch (const Wiederherstellungsabbruch& e) {
      for (const auto& d : e.bisher.dateien) {
        EXPECT_EQ(d.art, Wiederherstellungsdatei::Art::ersetzt);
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
  Speichermemo memo;
  Hoerer h;
  const Konvertkontext k{system_dateisystem(), bild, memo, h};
  const Wiederherstellung w = originale_wiederherstellen(k, c.ergebnis.originale, t.pfad(), false);
  ASSERT_EQ(w.dateien.size(), 1u);
  EXPECT_EQ(w.dateien[0].art, Wiederherstellungsdatei::Art::abweichend);
  EXPECT_EQ(lesen(t.datei("a.ltr")), gekuerzt);
}

// Rule 2: a copy the medium returns otherwise stops the command before any file is moved.
TEST(Journal, Regel2_KopieVomDatentraegerVerglichen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  Fehlerdateisystem fs;
  const std::string ordner = t.pfad() + originale_ordner_name(std::time(nullptr)) + "/";
  fs.verfaelschen(Verfaelschung::schreiben_kippt, ordner + "Kopie1.neu", 100);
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
  Fehlerdateisystem fs;
  fs.art_setzen(Dateisystemart::unbekannt);  // the figures below are for that kind
  const Plan mit = planen(fs, t.pfad(), &Satz_1_01);
  const Plan ohne = planen(fs, t.pfad(), &Satz_1_01, false);
  const std::uint64_t e = mit.bedarf.einheit;
  auto bloecke = [e](std::uint64_t n) { return (n + e - 1) / e * e; };
  EXPECT_EQ(mit.bedarf.dateien, bloecke(200 * 5720));
  // The copies, their list (one unit), and their new folder: on a file system of unknown kind
  // six entries (the copies' names, their temporary ones and the list's two) of 16 to 24 bytes
  // twice over and a unit, two units (the folder's own name still fits the directory's two).
  ASSERT_EQ(mit.bedarf.art, Dateisystemart::unbekannt);
  EXPECT_EQ(mit.benoetigt - ohne.benoetigt, 3 * e + bloecke(a.size()) + bloecke(b.size()));
}

// Rule 2: copies in ZIEL on the same file system with free space exactly the stated need go
// through; when the space is gone once they are made, the run stops before any file is moved
// and takes back the copies and the list it wrote, leaving ZIEL as it was.
TEST(Journal, Regel2_PlatzFuerKopienInZielAufDemselbenDatentraeger) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 2, 2);
  const struct {
    const char* fall;
    bool liste_vorher;  // ZIEL holds the copy and list of an earlier run (of another file)
    bool voll_danach;   // the medium is full once the list has its name
  } faelle[] = {
      {"ZIEL leer, genug", false, false},
      {"ZIEL leer, danach voll", false, true},
      {"ZIEL mit Liste, genug", true, false},
      {"ZIEL mit Liste, danach voll", true, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t, ziel;
    if (f.liste_vorher) {
      Testverzeichnis u;
      schreiben(u.datei("c.ltr"), beispiel::altdatei(Satz_1_01, 1, 3));
      Befehl c;
      ASSERT_EQ(c.ausfuehren(u.pfad(), optionen(ziel.pfad())), std::nullopt);
    }
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    const auto ziel_vorher = abbild(ziel.pfad());
    Fehlerdateisystem fs;
    fs.art_setzen(Dateisystemart::unbekannt);  // the figures below are for that kind
    const Plan p = planen(fs, t.pfad(), &Satz_1_01, false, ziel.pfad());
    const Plan ohne = planen(fs, t.pfad(), &Satz_1_01, false);
    // ZIEL shares the file system: the copies' units, one for the list, and two for six
    // entries of 16 to 24 bytes twice over and a unit (as in the folder above).
    const std::uint64_t e = p.bedarf.einheit;
    EXPECT_EQ(p.benoetigt - ohne.benoetigt, (a.size() + e - 1) / e * e + e + e + 2 * e);
    fs.frei_setzen(p.benoetigt);
    fs.vorher([&](const Aufruf& r) {
      if (f.voll_danach && r.op == Op::umbenennen &&
          r.pfad == ziel.datei(std::string(liste_neu_name)))
        fs.frei_setzen(0);
    });
    const auto vorher = abbild(t.pfad());
    Befehl c;
    const auto meldung = c.ausfuehren(t.pfad(), optionen(ziel.pfad()), fs);
    if (!f.voll_danach) {
      EXPECT_EQ(meldung, std::nullopt);
      EXPECT_TRUE(c.ergebnis.version_geschrieben);
      EXPECT_EQ(lesen(ziel.datei("a.ltr")), a);
      EXPECT_EQ(lesen(ziel.datei("b.ltr")), b);
      continue;
    }
    EXPECT_TRUE(meldung && meldung->ends_with("Es wurde nichts konvertiert."))
        << meldung.value_or("");
    EXPECT_EQ(abbild(t.pfad()), vorher);
    EXPECT_EQ(abbild(ziel.pfad()), ziel_vorher) << "the copies and the list taken back";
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
    Fehlerdateisystem fs;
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
      EXPECT_EQ(kopien_abbild(ziel.pfad()), alle);
      EXPECT_GT(n, 1u) << "some call was failed";
      break;
    }
    EXPECT_TRUE(fehler) << op_name(fs.aufrufe().back().op);
    EXPECT_TRUE(abbild(ziel.pfad()).empty()) << op_name(fs.aufrufe().back().op);
  }

  // Too little space in the target: nothing is copied.
  Testverzeichnis t, ziel;
  schreiben(t.datei("a.ltr"), a);
  Fehlerdateisystem fs;
  const Plan p = planen(fs, t.pfad(), &Satz_1_01);
  fs.frei_setzen(a.size() - 1);
  EXPECT_THROW(originale_sichern(fs, t.pfad(), p, ziel.pfad()), Platzmangel);
  EXPECT_TRUE(abbild(ziel.pfad()).empty());
}

// A restore stopped while it wrote its new file leaves "Original.neu", whatever part of an
// original it holds; the next one takes it back and restores every file. A file of the name an
// older restore wrote beside the data file is not this one's and stays. The plan forecasts the
// same.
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
  } faelle[] = {{"leer", {}},
                {"halb", Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2))},
                {"ganz", b},
                {"ein Byte mehr", laenger},
                {"anderes Byte", anders}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    schreiben(t.datei(std::string(original_neu_name)), f.neu);
    schreiben(t.datei("b.ltr.neu"), f.neu);
    Satz_3_00_Bild bild;
    Speichermemo memo;
    Hoerer h;
    const Konvertkontext k{system_dateisystem(), bild, memo, h};
    const std::string ordner = c.ergebnis.originale;
    const auto vorher = abbild(t.pfad());
    const Wiederherstellung plan = originale_wiederherstellen(k, ordner, t.pfad(), true);
    EXPECT_EQ(abbild(t.pfad()), vorher);
    const Wiederherstellung w = originale_wiederherstellen(k, ordner, t.pfad(), false);
    ASSERT_EQ(w.dateien.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(w.dateien[i].art, Wiederherstellungsdatei::Art::ersetzt);
      EXPECT_EQ(plan.dateien[i].art, w.dateien[i].art);
    }
    EXPECT_EQ(lesen(t.datei("a.ltr")), a);
    EXPECT_EQ(lesen(t.datei("b.ltr")), b);
    EXPECT_FALSE(vorhanden(t.datei(std::string(original_neu_name))));
    EXPECT_EQ(lesen(t.datei("b.ltr.neu")), f.neu);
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
    Fehlerdateisystem fs;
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
      EXPECT_EQ(kopien_abbild(ziel.pfad()), alle);
      break;
    }
    EXPECT_TRUE(fehler) << op_name(fs.aufrufe().back().op);
    EXPECT_EQ(abbild(ziel.pfad()), nur_a) << op_name(fs.aufrufe().back().op);
  }
}

namespace {

// The hash the folder's list holds, written down anew: FNV-1a 64 over the bytes taken as
// little-endian words of eight, the last ones byte by byte.
std::uint64_t fnv_worte(const Bytes& b) {
  std::uint64_t h = 14695981039346656037ull;
  std::size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    std::uint64_t w = 0;
    for (std::size_t k = 8; k-- > 0;) w = w << 8 | b[i + k];
    h = (h ^ w) * 1099511628211ull;
  }
  for (; i < b.size(); ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

const std::string liste_name(originale_liste_name);

struct Kontext {
  Satz_3_00_Bild bild;
  Speichermemo memo;
  Hoerer h;
  Konvertkontext k;
  explicit Kontext(Dateisystem& fs = system_dateisystem()) : k{fs, bild, memo, h} {}
};

bool enthaelt_hinweis(const Hoerer& h, const std::string& teil) {
  return std::any_of(h.hinweise.begin(), h.hinweise.end(),
                     [&](const std::string& s) { return s.find(teil) != std::string::npos; });
}

}  // namespace

// Rule 1 for the folder: each copy under a temporary name, durable and compared from the medium
// before it takes its name, the names durable before the list, the list last and durable; the
// list names each copy with its length and the hash of its bytes.
TEST(Journal, Regel2_ListeZuletztUndDauerhaft) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Bytes b = beispiel::altdatei(Satz_1_00, 2, 2);
  b.resize(b.size() + 12, 0x41);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("B.LTR"), b);
  Fehlerdateisystem fs;
  Befehl c;
  ASSERT_EQ(c.ausfuehren(t.pfad(), optionen({}, false, nullptr), fs), std::nullopt);
  const std::string& o = c.ergebnis.originale;
  ASSERT_FALSE(o.empty());
  const auto& x = fs.aufrufe();
  const auto erster = [&](Op op, const std::string& pfad, std::size_t ab = 0) {
    for (std::size_t i = ab; i < x.size(); ++i)
      if (x[i].op == op && x[i].pfad == pfad) return i;
    return x.size();
  };
  const std::size_t liste = erster(Op::anlegen, o + std::string(liste_neu_name));
  ASSERT_LT(liste, x.size());
  std::size_t kopien = 0;
  for (const char* tmp : {"Kopie1.neu", "Kopie2.neu"}) {
    const std::string neu = o + tmp;
    const std::size_t anlegen = erster(Op::anlegen, neu);
    if (anlegen >= liste) continue;
    ++kopien;
    const std::size_t sichern = erster(Op::sichern, neu, anlegen);
    const std::size_t gelesen = erster(Op::vom_datentraeger_oeffnen, neu, anlegen);
    const std::size_t name = erster(Op::umbenennen, neu, anlegen);
    EXPECT_LT(sichern, gelesen) << "durable before it is read from the medium";
    EXPECT_LT(gelesen, name) << "compared before it takes its name";
    EXPECT_LT(erster(Op::verzeichnis_sichern, o, name), liste) << "its name durable first";
  }
  EXPECT_EQ(kopien, 2u);
  const std::size_t liste_sichern = erster(Op::sichern, o + std::string(liste_neu_name), liste);
  const std::size_t liste_name_ = erster(Op::umbenennen, o + std::string(liste_neu_name), liste);
  EXPECT_LT(liste_sichern, liste_name_);
  EXPECT_LT(erster(Op::verzeichnis_sichern, o, liste_name_),
            erster(Op::umbenennen, t.datei("a.ltr")))
      << "the list durable before the first file is moved";

  const auto l = liste_lesen(system_dateisystem(), o);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->dateien.size(), 2u);
  for (const auto& [name, inhalt] : {std::pair{"a.ltr", a}, std::pair{"B.LTR", b}}) {
    const auto* d = l->finden(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->inhalt.laenge, inhalt.size()) << name;
    EXPECT_EQ(d->inhalt.pruefsumme, fnv_worte(inhalt)) << name;
  }
  // Its last line: the same hash over the list's bytes before it.
  const Bytes text = lesen(o + liste_name);
  ASSERT_GT(text.size(), 22u);
  const Bytes vorher(text.begin(), text.end() - 22);
  char zeile[32];
  std::snprintf(zeile, sizeof zeile, "ende %016llx\n",
                static_cast<unsigned long long>(fnv_worte(vorher)));
  EXPECT_EQ(std::string(text.end() - 22, text.end()), zeile);
  EXPECT_EQ(ordner_unfertig(system_dateisystem(), o, true), "");
  for (const auto& [n, inhalt] : abbild(o))
    EXPECT_TRUE(n == liste_name || n == "a.ltr" || n == "B.LTR") << "left in the folder: " << n;
}

// A folder that is not whole says so, and a restore takes nothing from it that its list does
// not hold as it is: a copy cut in the bytes after the last record (whose conversion compares
// equal), one missing from the list, a folder without its list, a torn list, a leftover
// temporary copy.
TEST(Journal, Regel2_UnfertigerOrdner) {
  Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  a.resize(a.size() + 12, 0x20);
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  const Bytes a_kurz(a.begin(), a.end() - 12);
  using Art = Wiederherstellungsdatei::Art;
  const struct {
    const char* fall;
    std::function<void(const std::string& ordner)> verderben;
    std::string grund;
    Art art_a, art_b;
  } faelle[] = {
      {"ganz", [](const std::string&) {}, "", Art::ersetzt, Art::ersetzt},
      {"gekuerzte Kopie", [&](const std::string& o) { schreiben(o + "a.ltr", a_kurz); },
       "\"a.ltr\" gleicht seiner Liste nicht", Art::ungelistet, Art::ersetzt},
      {"ohne Liste", [&](const std::string& o) { std::filesystem::remove(o + liste_name); },
       "ihm fehlt die Liste \"Originale.lst\"", Art::ungelistet, Art::ungelistet},
      {"zerrissene Liste",
       [&](const std::string& o) {
         Bytes l = lesen(o + liste_name);
         l.resize(l.size() - 3);
         schreiben(o + liste_name, l);
       },
       "ihm fehlt die Liste \"Originale.lst\"", Art::ungelistet, Art::ungelistet},
      {"bearbeitete Liste",
       [&](const std::string& o) {
         Bytes l = lesen(o + liste_name);
         const auto n = std::search(l.begin(), l.end(), std::begin("b.ltr"), std::end("b.ltr") - 1);
         ASSERT_NE(n, l.end());
         *n = 'c';
         schreiben(o + liste_name, l);
       },
       "ihm fehlt die Liste \"Originale.lst\"", Art::ungelistet, Art::ungelistet},
      {"unfertige Kopie",
       [&](const std::string& o) { schreiben(o + std::string(kopie_neu_name), a_kurz); },
       "er hält eine unfertige Kopie \"Kopie.neu\"", Art::ersetzt, Art::ersetzt},
      {"fremde Datei", [&](const std::string& o) { schreiben(o + "c.ltr", b); },
       "\"c.ltr\" steht nicht in seiner Liste", Art::ersetzt, Art::ersetzt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    const std::string o = c.ergebnis.originale;
    f.verderben(o);
    const Bytes neu_a = lesen(t.datei("a.ltr")), neu_b = lesen(t.datei("b.ltr"));
    EXPECT_EQ(ordner_unfertig(system_dateisystem(), o, true), f.grund);
    // Every command names it: the next conversion and pruefe's list, and the restore.
    if (!f.grund.empty()) {
      const auto m = unfertige_ordner(system_dateisystem(), t.pfad(), false);
      ASSERT_EQ(m.size(), 1u);
      EXPECT_EQ(m[0], unfertig_meldung(o, f.grund));
    }
    Kontext x;
    const Wiederherstellung w = originale_wiederherstellen(x.k, o, t.pfad(), false);
    EXPECT_EQ(enthaelt_hinweis(x.h, "ist unvollständig"), !f.grund.empty());
    std::map<std::string, Art> arten;
    for (const auto& d : w.dateien) arten[d.name] = d.art;
    EXPECT_EQ(arten["a.ltr"], f.art_a);
    EXPECT_EQ(arten["b.ltr"], f.art_b);
    EXPECT_EQ(lesen(t.datei("a.ltr")), f.art_a == Art::ersetzt ? a : neu_a);
    EXPECT_EQ(lesen(t.datei("b.ltr")), f.art_b == Art::ersetzt ? b : neu_b);
  }
}

// Rule 8 for the restore: it settles the journal first, under the lock. Right after a
// conversion stopped in a file (its original in "Literatur.Bak", a part of its conversion under
// its name), the file goes back from the backup and every other one from the folder; the plan
// forecasts the same without a change.
TEST(Journal, Regel8_WiederherstellenKlaertZuerstDasJournal) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 4, 2);
  for (const bool halb : {false, true}) {
    SCOPED_TRACE(halb ? "ein Satz geschrieben" : "leer");
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    const std::string o = c.ergebnis.originale;
    // b.ltr converted once more after an edit in 4.xx was undone: stopped in its first record.
    std::filesystem::remove(t.datei(bak));
    schreiben(t.datei(bak), b);
    const Bytes neu = konvertiert(b);
    schreiben(t.datei("b.ltr"),
              halb ? Bytes(neu.begin(), neu.begin() + Satz_3_00.groesse) : Bytes{});
    {
      Verzeichnissperre s(system_dateisystem(), t.pfad());
      s.vermerken({Vermerk::Art::heiss, "b.ltr", {b.size(), 0, 0}});
    }
    const auto vorher = abbild(t.pfad());
    Kontext p;
    const Wiederherstellung plan = originale_wiederherstellen(p.k, o, t.pfad(), true);
    EXPECT_EQ(abbild(t.pfad()), vorher) << "planning changes nothing";
    Kontext x;
    const Wiederherstellung w = originale_wiederherstellen(x.k, o, t.pfad(), false);
    ASSERT_EQ(w.dateien.size(), 2u);
    EXPECT_EQ(w.dateien[0].art, Wiederherstellungsdatei::Art::ersetzt);
    EXPECT_EQ(w.dateien[1].art, Wiederherstellungsdatei::Art::original);
    ASSERT_EQ(plan.dateien.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(plan.dateien[i].art, w.dateien[i].art) << i;
    EXPECT_TRUE(enthaelt_hinweis(x.h, "wiederhergestellt")) << "the journal's put-back is told";
    EXPECT_EQ(lesen(t.datei("a.ltr")), a);
    EXPECT_EQ(lesen(t.datei("b.ltr")), b);
    EXPECT_FALSE(vorhanden(t.datei(bak)));
    EXPECT_TRUE(w.version_entfernt);
  }
}

// Rule 2: the folder holds what is converted. Another program appends to a file after the
// copies were made: before its turn, between the last compare and its move aside, or after the
// move (through the handle it holds). The folder's list and copy are the bytes converted, the
// summary says so, and the restore gives them back.
TEST(Journal, Regel2_GeaendertZwischenKopieUndKonvertierung) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  Bytes b_neu = b;
  const Bytes dazu = beispiel::altdatei(Satz_1_01, 1, 7);
  b_neu.insert(b_neu.end(), dazu.begin(), dazu.end());
  enum class Wann { vor_der_reihe, vor_dem_verschieben, nach_dem_verschieben };
  struct Schreiber : Befehlsschritte {
    std::string pfad;
    Bytes inhalt;
    bool an = false;
    Eintragsergebnis datei(Konvertierungslauf& lauf, const Eintragsergebnis& geplant) override {
      if (an && geplant.name == "b.ltr") schreiben(pfad, inhalt);  // as the other program appends
      return lauf.datei(geplant);
    }
  };
  for (const Wann wann :
       {Wann::vor_der_reihe, Wann::vor_dem_verschieben, Wann::nach_dem_verschieben}) {
    for (const bool eigener_ordner : {true, false}) {
      SCOPED_TRACE(static_cast<int>(wann));
      SCOPED_TRACE(eigener_ordner ? "Standardordner" : "Ordner gegeben");
      Testverzeichnis t, ziel;
      schreiben(t.datei("a.ltr"), a);
      schreiben(t.datei("b.ltr"), b);
      Schreiber s;
      s.pfad = t.datei("b.ltr");
      s.inhalt = b_neu;
      s.an = wann == Wann::vor_der_reihe;
      // Right before the call that moves b.ltr aside, or right after it.
      Fehlerdateisystem fs;
      bool verschoben = false;
      fs.vorher([&](const Aufruf& x) {
        if (verschoben && wann == Wann::nach_dem_verschieben) {
          schreiben(t.datei(bak), b_neu);
          verschoben = false;
        }
        if (x.op != Op::umbenennen || x.pfad != t.datei("b.ltr")) return;
        if (wann == Wann::vor_dem_verschieben) schreiben(t.datei("b.ltr"), b_neu);
        verschoben = true;
      });
      Befehlsoptionen opt = optionen(eigener_ordner ? std::string() : ziel.pfad());
      opt.schritte = &s;
      Befehl c;
      ASSERT_EQ(c.ausfuehren(t.pfad(), opt, fs), std::nullopt);
      const std::string o = c.ergebnis.originale;
      EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b_neu, Satz_1_01))
          << "the new bytes are converted";
      EXPECT_EQ(lesen(o + "b.ltr"), b_neu) << "and kept";
      EXPECT_EQ(lesen(o + "a.ltr"), a);
      EXPECT_EQ(ordner_unfertig(system_dateisystem(), o, true), "");
      EXPECT_TRUE(
          enthaelt_hinweis(c.hoerer, "\"b.ltr\" wurde seit dem Anlegen der Sicherungskopien"));
      Kontext x;
      const Wiederherstellung w = originale_wiederherstellen(x.k, o, t.pfad(), false);
      ASSERT_EQ(w.dateien.size(), 2u);
      EXPECT_EQ(w.dateien[1].art, Wiederherstellungsdatei::Art::ersetzt);
      EXPECT_EQ(lesen(t.datei("b.ltr")), b_neu);
    }
  }
#ifndef _WIN32
  // Changed once more while the backup is copied anew: not what was converted, so the file goes
  // back as it is now, unconverted, and the folder holds that. Windows lets no other program
  // write the backup while it is open for the copy.
  Bytes b_drei = b_neu;
  b_drei.insert(b_drei.end(), dazu.begin(), dazu.end());
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), b);
  Fehlerdateisystem fs;
  bool verschoben = false;
  std::string o;
  fs.vorher([&](const Aufruf& x) {
    if (verschoben) schreiben(t.datei(bak), b_neu);
    verschoben = x.op == Op::umbenennen && x.pfad == t.datei("b.ltr");
    if (x.op == Op::anlegen && !o.empty() && x.pfad == o + std::string(kopie_neu_name))
      schreiben(t.datei(bak), b_drei);
  });
  struct Ordner : Befehlsschritte {
    std::string* o;
    Eintragsergebnis datei(Konvertierungslauf& lauf, const Eintragsergebnis& geplant) override {
      const Eintragsergebnis e = lauf.datei(geplant);
      *o = lauf.originale();
      return e;
    }
  } schritte;
  schritte.o = &o;
  Befehlsoptionen opt = optionen();
  opt.schritte = &schritte;
  Befehl c;
  const auto fehler = c.ausfuehren(t.pfad(), opt, fs);
  ASSERT_TRUE(fehler);
  EXPECT_NE(fehler->find(waehrend_veraendert), std::string::npos) << *fehler;
  EXPECT_EQ(lesen(t.datei("b.ltr")), b_drei) << "back under its name as it is";
  EXPECT_EQ(lesen(o + "b.ltr"), b_drei) << "and kept so";
  EXPECT_EQ(ordner_unfertig(system_dateisystem(), o, true), "");
  EXPECT_FALSE(vorhanden(t.datei(bak)));
#endif
}

// A command that converts nothing takes its copies back only where the data file still holds
// the copy's bytes: a file changed meanwhile keeps its copy, and the folder with it.
TEST(Journal, Regel2_NichtsKonvertiertKopienNurWoGleich) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  // Once the copies are made and a.ltr's turn begins, another program rewrites b.ltr and a.ltr
  // becomes a link: nothing is converted.
  struct Stoerer : Hoerer {
    const Testverzeichnis* t = nullptr;
    void beginnt(const std::string& name) override {
      if (name != "a.ltr") return;
      schreiben(t->datei("b.ltr"), {1, 2, 3});
      std::filesystem::rename(t->datei("a.ltr"), t->datei("a.alt"));
      symlink_anlegen("a.alt", t->datei("a.ltr"));
    }
  };
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), b);
  Stoerer s;
  s.t = &t;
  Satz_3_00_Bild bild;
  Speichermemo memo;
  const Konvertkontext k{system_dateisystem(), bild, memo, s};
  {
    Konvertierungslauf lauf(k, t.pfad());
    const Plan& p = lauf.planen(&Satz_1_01);
    ASSERT_EQ(p.eintraege.size(), 2u);
    EXPECT_THROW(lauf.datei(p.eintraege[0]), Konvertierungsfehler);
  }
  const auto ordner = ordner_in(t);
  ASSERT_EQ(ordner.size(), 1u);
  EXPECT_EQ(lesen(t.datei(ordner[0] + "/b.ltr")), b) << "b's only copy of its old bytes";
}

// Commands for data directories refuse a folder of originals before any change (the default
// folder by its name, a folder given by its list) and point to the restore's plan.
TEST(Journal, Regel2_OrdnerDerOriginaleWirdNichtKonvertiert) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t, ziel;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), a);
  Befehl c;
  ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
  Testverzeichnis u;
  schreiben(u.datei("a.ltr"), a);
  Befehl d;
  ASSERT_EQ(d.ausfuehren(u.pfad(), optionen(ziel.pfad())), std::nullopt);
  for (const std::string& o : {c.ergebnis.originale, ziel.pfad()}) {
    SCOPED_TRACE(o);
    const auto vorher = abbild(o);
    Befehl e;
    const auto m = e.ausfuehren(o);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, ordner_der_originale_meldung(o));
    EXPECT_NE(m->find("wiederherstellen --pruefe"), std::string::npos) << *m;
    EXPECT_THROW(planen(system_dateisystem(), o, &Satz_1_01), Konvertierungsfehler);
    EXPECT_EQ(abbild(o), vorher);
  }
  EXPECT_FALSE(ist_ordner_der_originale(system_dateisystem(), t.pfad()));
}

// A folder of files in 4.xx holds no original: none counts as one, none is put anywhere.
TEST(Journal, Regel2_OrdnerMitKonvertiertenDateien) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t, o;
  schreiben(t.datei("a.ltr"), konvertiert(a));
  schreiben(o.datei("a.ltr"), konvertiert(a));
  // Listed as whole, as a folder converted by mistake and listed anew would be.
  Originalliste l;
  l.setzen("a.ltr", {konvertiert(a).size(), fnv_worte(konvertiert(a))});
  liste_schreiben(system_dateisystem(), o.pfad(), l);
  for (const bool nur_planen : {true, false}) {
    Kontext x;
    const Wiederherstellung w = originale_wiederherstellen(x.k, o.pfad(), t.pfad(), nur_planen);
    ASSERT_EQ(w.dateien.size(), 1u);
    EXPECT_EQ(w.dateien[0].art, Wiederherstellungsdatei::Art::kein_original);
    EXPECT_FALSE(w.version_entfernt);
  }
}

// The restore writes each original beside its file under a short name of its own, durable and
// compared from the medium before it is renamed over the data file, whose entry is made durable
// after; a name as long as the system allows is restored as every other.
TEST(Journal, Regel1_WiederherstellenDauerhaftUndVomDatentraeger) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const std::string lang = std::string(251, 'l') + ".ltr";  // 255 bytes
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei(lang), a);
  Befehl c;
  ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
  Fehlerdateisystem fs;
  Kontext x(fs);
  const Wiederherstellung w =
      originale_wiederherstellen(x.k, c.ergebnis.originale, t.pfad(), false);
  ASSERT_EQ(w.dateien.size(), 2u);
  for (const auto& d : w.dateien) EXPECT_EQ(d.art, Wiederherstellungsdatei::Art::ersetzt) << d.name;
  EXPECT_EQ(lesen(t.datei("a.ltr")), a);
  EXPECT_EQ(lesen(t.datei(lang)), a);
  const std::string neu = t.datei(std::string(original_neu_name));
  EXPECT_FALSE(vorhanden(neu));
  const auto& y = fs.aufrufe();
  std::size_t umbenannt = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (y[i].op != Op::umbenennen || y[i].pfad != neu) continue;
    ++umbenannt;
    std::size_t j = i;
    while (j > 0 && !(y[j].op == Op::anlegen && y[j].pfad == neu)) --j;
    const auto vorher = [&](Op op, const std::string& pfad) {
      return std::any_of(y.begin() + static_cast<long>(j), y.begin() + static_cast<long>(i),
                         [&](const Aufruf& z) { return z.op == op && z.pfad == pfad; });
    };
    EXPECT_TRUE(vorher(Op::sichern, neu));
    EXPECT_TRUE(vorher(Op::vom_datentraeger_oeffnen, neu)) << "compared past the cache";
    ASSERT_LT(i + 1, y.size());
    bool gesichert = false;
    for (std::size_t k = i + 1; k < y.size() && !gesichert; ++k) {
      if (y[k].op == Op::anlegen) break;  // the next file's new file
      gesichert = y[k].op == Op::verzeichnis_sichern && y[k].pfad == t.pfad();
    }
    EXPECT_TRUE(gesichert) << "the rename durable before the next file";
  }
  EXPECT_EQ(umbenannt, 2u);
}

// Leftovers of a stopped restore ("Original.neu") or marker write ("Version.neu") and an empty
// default folder of a command stopped before its first copy are taken back by the next command,
// which says so; the restore and the conversion alike.
TEST(Journal, Regel2_UebrigeDateienGehen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  for (const bool wiederherstellen : {true, false}) {
    SCOPED_TRACE(wiederherstellen ? "wiederherstellen" : "konvertiere");
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    schreiben(t.datei(std::string(original_neu_name)), Bytes(a.begin(), a.begin() + 10));
    schreiben(t.datei(std::string(version_neu_name)), Bytes(20, 0));
    const std::string leer = t.datei(originale_ordner_name(0));
    verzeichnis_anlegen(leer);
    Kontext x;
    if (wiederherstellen) {
      originale_wiederherstellen(x.k, c.ergebnis.originale, t.pfad(), false);
      EXPECT_EQ(lesen(t.datei("a.ltr")), a);
    } else {
      Konvertierungslauf lauf(x.k, t.pfad());
      EXPECT_FALSE(vorhanden(leer));
      EXPECT_TRUE(enthaelt_hinweis(x.h, "Der leere Ordner"));
    }
    EXPECT_FALSE(vorhanden(t.datei(std::string(original_neu_name))));
    EXPECT_FALSE(vorhanden(t.datei(std::string(version_neu_name))));
    EXPECT_TRUE(
        enthaelt_hinweis(x.h, "\"Original.neu\" eines unterbrochenen Befehls wurde entfernt"));
    EXPECT_TRUE(
        enthaelt_hinweis(x.h, "\"Version.neu\" eines unterbrochenen Befehls wurde entfernt"));
  }
}

#ifndef _WIN32
// The copies are no more open than their originals, whatever the umask, and the folder no more
// than the data directory; a restored file takes its data file's mode.
TEST(Journal, Regel2_KopienNichtOffenerAlsIhreOriginale) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const mode_t alt = ::umask(0);
  Testverzeichnis t;
  ASSERT_EQ(::chmod(t.pfad().c_str(), 0710), 0);
  // z.ltr, read-only, is not converted; its copy is made with the others.
  const std::pair<const char*, mode_t> dateien[] = {
      {"a.ltr", 0600}, {"c.ltr", 0640}, {"z.ltr", 0444}};
  for (const auto& [n, m] : dateien) {
    schreiben(t.datei(n), a);
    ASSERT_EQ(::chmod(t.datei(n).c_str(), m), 0);
  }
  Befehl c;
  const auto meldung = c.ausfuehren(t.pfad());
  ::umask(alt);
  ASSERT_TRUE(meldung);
  const auto ordner = ordner_in(t);
  ASSERT_EQ(ordner.size(), 1u);
  const std::string o = t.datei(ordner[0]) + "/";
  const auto modus = [](const std::string& p) {
    struct stat s {};
    EXPECT_EQ(::lstat(p.c_str(), &s), 0) << p;
    return s.st_mode & 07777;
  };
  EXPECT_EQ(modus(o), 0710u);
  for (const auto& [n, m] : dateien) EXPECT_EQ(modus(o + n), m) << n;
  EXPECT_EQ(modus(o + liste_name) & 0077, 0u) << "the list no wider than the folder's owner";
  // The restore: each file as its data file was.
  ASSERT_EQ(::chmod(t.datei("c.ltr").c_str(), 0600), 0);
  Kontext x;
  ::umask(0);
  originale_wiederherstellen(x.k, o, t.pfad(), false);
  ::umask(alt);
  EXPECT_EQ(lesen(t.datei("c.ltr")), a);
  EXPECT_EQ(modus(t.datei("c.ltr")), 0600u);
  EXPECT_EQ(modus(t.datei("a.ltr")), 0600u);
}

// A folder given to the restore belongs to the caller or root and is not writable by others
// where they may not replace the data files themselves; else nothing is put back, and the
// message says why. A data directory as open as the folder (a medium without permissions shows
// every directory so) is restored from.
TEST(Journal, Regel2_FremderOrdnerWirdAbgelehnt) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const struct {
    const char* fall;
    bool anderer_besitzer;
    mode_t modus;
    const char* grund;  // nullptr: restored
    mode_t daten_modus = 0700;
  } faelle[] = {
      {"für alle schreibbar", false, 0777, "ist für alle Benutzer schreibbar"},
      {"mit Sticky-Bit für alle schreibbar", false, 01777, "ist für alle Benutzer schreibbar"},
      {"eines anderen Benutzers", true, 0755, "gehört einem anderen Benutzer"},
      {"wie das Datenverzeichnis für alle schreibbar", false, 0777, nullptr, 0777},
      {"für alle schreibbar, das Datenverzeichnis mit Sticky-Bit", false, 0777,
       "ist für alle Benutzer schreibbar", 01777},
      {"eines anderen Benutzers, beide für alle schreibbar", true, 0777,
       "gehört einem anderen Benutzer", 0777}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    if (f.anderer_besitzer && ::geteuid() != 0) continue;  // only root gives a folder away
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), a);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    const std::string o = c.ergebnis.originale;
    ASSERT_EQ(::chmod(o.c_str(), f.modus), 0);
    const uid_t ich = ::geteuid();
    if (f.anderer_besitzer) {
      ASSERT_EQ(::chown(o.c_str(), ich + 4711, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod(t.pfad().c_str(), f.daten_modus), 0);
    const auto vorher = abbild(t.pfad());
    for (const bool nur_planen : {true, false}) {
      Kontext x;
      try {
        originale_wiederherstellen(x.k, o, t.pfad(), nur_planen);
        if (f.grund != nullptr) ADD_FAILURE() << "restored from " << o;
      } catch (const Konvertierungsfehler& e) {
        if (f.grund == nullptr) {
          ADD_FAILURE() << e.what();
        } else {
          EXPECT_NE(std::string(e.what()).find(f.grund), std::string::npos) << e.what();
        }
      }
    }
    if (f.grund == nullptr) {
      EXPECT_EQ(lesen(t.datei("a.ltr")), a) << "the original put back";
    } else {
      EXPECT_EQ(abbild(t.pfad()), vorher);
    }
    ASSERT_EQ(::chmod(t.pfad().c_str(), 0700), 0);
  }
}
#endif

// The restore gives a file the original's spelling by a rename of its case alone, which a
// driver may botch (fusefat keeps the first cluster of the file): the file as the medium returns
// it after that rename is the original, else the original is written anew under that spelling.
// For a file put back and for one already the original under the converted name.
TEST(Journal, Regel1_WiederherstellenSchreibweiseBeschaedigt) {
  Bytes a = beispiel::altdatei(Satz_1_01, 8, 1);
  a.resize(a.size() + 7, 0x20);
  ASSERT_GT(a.size(), 4096u);
  for (const bool schon_original : {false, true}) {
    SCOPED_TRACE(schon_original ? "schon das Original" : "konvertiert");
    Testverzeichnis t;
    schreiben(t.datei("A.LTR"), a);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(t.pfad()), std::nullopt);
    const std::string o = c.ergebnis.originale;
    ASSERT_TRUE(vorhanden(t.datei("A.ltr")));
    if (schon_original) schreiben(t.datei("A.ltr"), a);
    Fehlerdateisystem fs;
    std::size_t beschaedigt = 0;
    fs.vorher([&](const Aufruf& x) {
      if (x.op != Op::umbenennen || x.pfad != t.datei("A.ltr")) return;
      Bytes b = lesen(x.pfad);
      b.resize(4096);
      schreiben(x.pfad, b);
      ++beschaedigt;
    });
    Kontext k(fs);
    const Wiederherstellung w = originale_wiederherstellen(k.k, o, t.pfad(), false);
    ASSERT_EQ(w.dateien.size(), 1u);
    EXPECT_EQ(w.dateien[0].art, schon_original ? Wiederherstellungsdatei::Art::original
                                               : Wiederherstellungsdatei::Art::ersetzt);
    EXPECT_EQ(beschaedigt, 1u);
    EXPECT_TRUE(lesen(t.datei("A.LTR")) == a) << "the original's bytes";
    // One entry of that name: where names differ in case alone, the converted spelling is gone.
    int eintraege = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.pfad())) {
      std::string n = e.path().filename().string();
      std::transform(n.begin(), n.end(), n.begin(),
                     [](unsigned char z) { return std::tolower(z); });
      eintraege += n == "a.ltr";
    }
    EXPECT_EQ(eintraege, 1);
    EXPECT_FALSE(vorhanden(t.datei(std::string(original_neu_name))));
  }
}

// The restore gives A.LTR back its spelling on every medium, and where a rename of case alone
// damages the file (FAT through FUSE) it makes none: the copy takes the spelling in its own
// rename over the converted file. A second restore finds each file the original. For a file put
// back and for one already the original under the converted name (a restore stopped before the
// spelling).
TEST(Journal, Regel1_WiederherstellenSchreibweiseJeMedium) {
  const std::string pfad = "/medium/";
  Bytes a = beispiel::altdatei(Satz_1_01, 8, 1);
  a.resize(a.size() + 7, 0x20);
  ASSERT_GT(a.size(), 4096u) << "more than the cluster the rename of case alone keeps";
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  const struct {
    const char* medium;
    bool ohne_fall, fuse;
  } medien[] = {{"Groß und klein verschieden", false, false},
                {"FAT", true, false},
                {"FAT über FUSE", true, true}};
  for (const auto& m : medien) {
    for (const bool schon_original : {false, true}) {
      SCOPED_TRACE(std::string(m.medium) + (schon_original ? ", schon das Original" : ""));
      Speicherdateisystem fs(pfad);
      if (m.ohne_fall) fs.ohne_gross_klein(m.fuse);
      fs.datei_setzen("A.LTR", a);
      fs.datei_setzen("b.ltr", b);
      Befehl c;
      ASSERT_EQ(c.ausfuehren(pfad, optionen({}, false, &Satz_1_01), fs), std::nullopt);
      ASSERT_TRUE(fs.datei("A.ltr")) << "converted under the new spelling";
      ASSERT_FALSE(fs.datei("A.LTR"));
      if (schon_original) fs.datei_setzen("A.ltr", a);
      const std::size_t vorher = fs.schreibweise_umbenannt();
      Kontext x(fs);
      const Wiederherstellung w =
          originale_wiederherstellen(x.k, c.ergebnis.originale, pfad, false);
      std::map<std::string, Wiederherstellungsdatei::Art> arten;
      for (const auto& d : w.dateien) arten[d.name] = d.art;
      EXPECT_EQ(arten["A.LTR"], schon_original ? Wiederherstellungsdatei::Art::original
                                               : Wiederherstellungsdatei::Art::ersetzt);
      EXPECT_EQ(arten["b.ltr"], Wiederherstellungsdatei::Art::ersetzt);
      EXPECT_TRUE(fs.datei("A.LTR") == a) << "the original's bytes under its spelling";
      EXPECT_FALSE(fs.datei("A.ltr")) << "the converted spelling is gone";
      EXPECT_TRUE(fs.datei("b.ltr") == b);
      EXPECT_FALSE(fs.datei(std::string(original_neu_name)));
      if (m.fuse) {
        EXPECT_EQ(fs.schreibweise_umbenannt(), vorher) << "a rename of case alone";
      }
      // Once more: every file found as the original it is, read by its stored spelling.
      Kontext y(fs);
      const Wiederherstellung noch =
          originale_wiederherstellen(y.k, c.ergebnis.originale, pfad, false);
      for (const auto& d : noch.dateien)
        EXPECT_EQ(d.art, Wiederherstellungsdatei::Art::original) << d.name;
      EXPECT_TRUE(fs.datei("A.LTR") == a);
    }
  }
}

// Another program changes a converted file after the restore judged it and before the rename
// over it (while its original is copied, or while the copy is compared): the file keeps what that
// program wrote and is named as changed; the other files are put back; no temporary file stays.
// For a file put back and for one already the original under the converted spelling on a
// medium that writes it anew for its spelling (FAT through FUSE).
TEST(Journal, Regel7_WiederherstellenGeaendertNachDemUrteil) {
  const std::string pfad = "/medium/";
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 2, 2);
  const Bytes dazu = {0x41, 0x42, 0x43};
  const struct {
    const char* wann;
    bool beim_anlegen;  // else as the copy is opened to be compared
    bool schon_original;
  } faelle[] = {{"beim Anlegen der Kopie", true, false},
                {"beim Vergleich der Kopie", false, false},
                {"beim Anlegen, schon das Original", true, true},
                {"beim Vergleich, schon das Original", false, true}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.wann);
    Speicherdateisystem fs(pfad);
    fs.ohne_gross_klein(true);
    fs.datei_setzen("A.LTR", a);
    fs.datei_setzen("b.ltr", b);
    Befehl c;
    ASSERT_EQ(c.ausfuehren(pfad, optionen({}, false, &Satz_1_01), fs), std::nullopt);
    if (f.schon_original) fs.datei_setzen("A.ltr", a);
    Bytes geaendert = *fs.datei("A.ltr");
    geaendert.insert(geaendert.end(), dazu.begin(), dazu.end());
    // The other program, through a layer that only watches the restore's calls.
    struct Beobachtet final : public Dateisystem {
      Speicherdateisystem& fs;
      std::function<void(bool, const std::string&)> vorher;
      explicit Beobachtet(Speicherdateisystem& f) : fs(f) {}
      Eintrag eintrag(const std::string& p) override { return fs.eintrag(p); }
      bool existiert(const std::string& p) override { return fs.existiert(p); }
      Dateihandle oeffnen(const std::string& p, Zugriff z) override {
        vorher(false, p);
        return fs.oeffnen(p, z);
      }
      Dateihandle anlegen(const std::string& p, Anlegen art) override {
        vorher(true, p);
        return fs.anlegen(p, art);
      }
      std::size_t lesen(Dateihandle h, std::uint64_t pos, std::span<unsigned char> d) override {
        return fs.lesen(h, pos, d);
      }
      std::size_t schreiben(Dateihandle h, std::uint64_t pos,
                            std::span<const unsigned char> d) override {
        return fs.schreiben(h, pos, d);
      }
      std::uint64_t laenge(Dateihandle h) override { return fs.laenge(h); }
      void sichern(Dateihandle h) override { fs.sichern(h); }
      void rechte_uebernehmen(Dateihandle h, const Eintrag& e) override {
        fs.rechte_uebernehmen(h, e);
      }
      void schliessen(Dateihandle h) override { fs.schliessen(h); }
      void umbenennen(const std::string& v, const std::string& n, bool ersetzen) override {
        fs.umbenennen(v, n, ersetzen);
      }
      void loeschen(const std::string& p) override { fs.loeschen(p); }
      void verzeichnis_anlegen(const std::string& p) override { fs.verzeichnis_anlegen(p); }
      void verzeichnis_entfernen(const std::string& p) override { fs.verzeichnis_entfernen(p); }
      void verzeichnis_sichern(const std::string& p) override { fs.verzeichnis_sichern(p); }
      std::vector<std::string> verzeichnis_lesen(const std::string& p,
                                                 std::string_view m) override {
        return fs.verzeichnis_lesen(p, m);
      }
      std::uint64_t freier_platz(const std::string& p) override { return fs.freier_platz(p); }
      bool schreibweise_umbenennbar(const std::string& p) override {
        return fs.schreibweise_umbenennbar(p);
      }
      Dateihandle sperren(const std::string& p) override { return fs.sperren(p); }
    } beobachtet(fs);
    bool geschrieben = false;
    beobachtet.vorher = [&](bool anlegen, const std::string& p) {
      if (p != pfad + std::string(original_neu_name) || anlegen != f.beim_anlegen || geschrieben)
        return;
      fs.datei_setzen("A.ltr", geaendert);  // as the other program writes
      geschrieben = true;
    };
    Kontext x(beobachtet);
    const Wiederherstellung w = originale_wiederherstellen(x.k, c.ergebnis.originale, pfad, false);
    EXPECT_TRUE(geschrieben) << "the other program wrote";
    std::map<std::string, Wiederherstellungsdatei::Art> arten;
    for (const auto& d : w.dateien) arten[d.name] = d.art;
    EXPECT_EQ(arten["A.LTR"], Wiederherstellungsdatei::Art::abweichend);
    EXPECT_EQ(arten["b.ltr"], Wiederherstellungsdatei::Art::ersetzt);
    EXPECT_TRUE(fs.datei("A.ltr") == geaendert) << "what the other program wrote";
    EXPECT_TRUE(fs.datei("b.ltr") == b);
    EXPECT_FALSE(fs.datei(std::string(original_neu_name)));
  }
}
