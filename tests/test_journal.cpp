// The states the journal meets, through the core and the system's file layer: what it puts back,
// what it removes, where it stops; the default folder of originals and putting them back. The
// names say which safety rule (conversion/journal.hpp) a test proves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehler_dateisystem.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak(sicherung_name);
const std::string sperre(sperr_name);

struct Hoerer : Konvert_Beobachter {
  std::vector<std::string> hinweise;
  void hinweis(const std::string& text) override { hinweise.push_back(text); }
};

Befehl_Optionen optionen(std::string sicherung = {}, bool ohne = false,
                         const Altsatz_Layout* format = &Satz_1_01) {
  Befehl_Optionen o;
  o.format = format;
  o.sicherung = std::move(sicherung);
  o.ohne_sicherung = ohne;
  return o;
}

struct Befehl {
  Satz_3_00_Bild bild;
  Speicher_Memo memo;
  Hoerer hoerer;
  Befehl_Ergebnis ergebnis;
  std::optional<std::string> ausfuehren(const std::string& pfad, Befehl_Optionen o = optionen(),
                                        Dateisystem& fs = system_dateisystem()) {
    try {
      ergebnis = verzeichnis_konvertieren({fs, bild, memo, hoerer}, pfad, o);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }
};

Bytes konvertiert(const Bytes& alt, const Altsatz_Layout& format = Satz_1_01) {
  Testverzeichnis t;
  schreiben(t.datei("k.ltr"), alt);
  Befehl b;
  EXPECT_EQ(b.ausfuehren(t.pfad(), optionen({}, true, &format)), std::nullopt);
  return lesen(t.datei("k.ltr"));
}

bool ist_konvertierung(const Bytes& neu, const Bytes& alt, const Altsatz_Layout& f = Satz_1_01) {
  return !orakel::abweichung(neu, alt, f.art);
}

Bytes anfang(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

void heiss(const Testverzeichnis& t, const std::string& name, std::uint64_t laenge) {
  schreiben(t.datei(sperre), zeile_bytes(vermerk_zeile(name, laenge)));
}

std::vector<std::string> ordner_in(const Testverzeichnis& t) {
  return originale_ordner(system_dateisystem(), t.pfad());
}

}  // namespace

// Rule 3: any name bytes, and a record whose check fails counts as none.
TEST(Journal, Regel3_VermerkMitJedemNamenUndPruefsumme) {
  for (const std::string& name :
       {std::string("a.ltr"), std::string("zeile\nbruch\t.ltr"), std::string("\0\xff x.ltr", 8),
        std::string(255, 'n') + ".ltr"}) {
    const Vermerk v{Vermerk::Art::abgeschlossen, name, {12345, -7, 99}};
    const std::string z = vermerk_zeile(v);
    const Vermerk w = vermerk_aus_bytes(z);
    EXPECT_EQ(w.art, Vermerk::Art::abgeschlossen);
    EXPECT_EQ(w.name, name);
    EXPECT_EQ(w.stand, v.stand);
    // A longer old record behind the new one does not matter; every torn or changed byte does.
    EXPECT_EQ(vermerk_aus_bytes(z + "alter Rest\n").name, name);
    for (std::size_t i = 0; i < z.size(); ++i) {
      std::string kaputt = z;
      kaputt[i] = static_cast<char>(kaputt[i] ^ 0x01);
      EXPECT_EQ(vermerk_aus_bytes(kaputt).art, Vermerk::Art::keiner) << "byte " << i;
      EXPECT_EQ(vermerk_aus_bytes(z.substr(0, i)).art, Vermerk::Art::keiner) << "torn at " << i;
    }
  }
}

// Rules 4 to 6: the states a stopped or finished command, a user or another program leaves.
TEST(Journal, Regeln4bis6_ZustaendeDurchDenKern) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 4, 2);
  const Bytes ka = konvertiert(a), kb = konvertiert(b);
  Testverzeichnis draussen;
  schreiben(draussen.datei("fremd"), a);

  enum class Ausgang { weiter, wiederhergestellt, haelt_an };
  const struct {
    const char* fall;
    std::function<bool(const Testverzeichnis&)> aufbau;  // false: not on this system
    Ausgang ausgang;
    std::function<void(const Testverzeichnis&, const Befehl&)> danach;
  } faelle[] = {
      {"Link auf eine Datei draußen, vermerkt und mit Sicherung",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), a);
         heiss(t, "l.ltr", a.size());
         return symlink_anlegen(draussen.datei("fremd"), t.datei("l.ltr"));
       },
       Ausgang::haelt_an, {}},
      {"Link auf die Nachbardatei",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei("a.ltr"), a);
         return symlink_anlegen("a.ltr", t.datei("b.ltr"));
       },
       Ausgang::weiter,
       [&](const Testverzeichnis& t, const Befehl& c) {
         EXPECT_TRUE(ist_konvertierung(lesen(t.datei("a.ltr")), a));
         EXPECT_EQ(system_dateisystem().eintrag(t.datei("b.ltr")).art, Eintragsart::link);
         EXPECT_FALSE(c.ergebnis.version_geschrieben) << "a link is left: not complete";
         EXPECT_FALSE(vorhanden(t.datei(std::string(version_name))));
       }},
      {"neue kleine Datei unter dem letzten Namen nach einem vollständigen Lauf",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei("b.ltr"), b);
         Befehl c;
         if (const auto m = c.ausfuehren(t.pfad())) {
           ADD_FAILURE() << "cannot set up: " << *m;
           return false;
         }
         schreiben(t.datei("b.ltr"), anfang(a, 100));  // the user's, less than one record
         return true;
       },
       Ausgang::weiter,
       [&](const Testverzeichnis& t, const Befehl&) {
         EXPECT_EQ(lesen(t.datei("b.ltr")), anfang(a, 100)) << "the user's file stays";
         EXPECT_FALSE(vorhanden(t.datei(bak))) << "the settled backup went";
       }},
      {"letzte Datei nach einem vollständigen Lauf in 4.xx bearbeitet",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei("b.ltr"), b);
         Befehl c;
         if (const auto m = c.ausfuehren(t.pfad())) {
           ADD_FAILURE() << "cannot set up: " << *m;
           return false;
         }
         schreiben(t.datei("b.ltr"), anfang(kb, 2 * 5720));  // its last records deleted
         return true;
       },
       Ausgang::weiter,
       [&](const Testverzeichnis& t, const Befehl&) {
         EXPECT_EQ(lesen(t.datei("b.ltr")), anfang(kb, 2 * 5720));
         EXPECT_FALSE(vorhanden(t.datei(bak)));
       }},
      {"fremde Sicherung neben einer leeren Datei",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         schreiben(t.datei("e.ltr"), {});
         return true;
       },
       Ausgang::haelt_an, {}},
      {"fremde Sicherung neben zwei leeren Dateien",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         schreiben(t.datei("e.ltr"), {});
         schreiben(t.datei("f.ltr"), {});
         return true;
       },
       Ausgang::haelt_an, {}},
      {"zerrissenes Stück anderer Bytes unter dem vermerkten Namen",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size());
         Bytes stueck = anfang(kb, 1000);
         stueck[1] ^= 0x20;  // a letter of Feld_1
         schreiben(t.datei("b.ltr"), stueck);
         return true;
       },
       Ausgang::haelt_an, {}},
      {"zerrissenes Stück der Konvertierung unter dem vermerkten Namen",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size());
         schreiben(t.datei("b.ltr"), anfang(kb, 1000));
         return true;
       },
       Ausgang::wiederhergestellt, {}},
      {"Name mit Zeilenumbruch und Tabulator, nach dem Verschieben abgebrochen",
       [&](const Testverzeichnis& t) {
#ifdef _WIN32
         (void)t;
         return false;  // Windows allows neither character in a name
#else
         schreiben(t.datei(bak), b);
         heiss(t, "b\n\t.ltr", b.size());
         return true;
#endif
       },
       Ausgang::wiederhergestellt,
       [&](const Testverzeichnis& t, const Befehl& c) {
         EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b\n\t.ltr")), b));
         ASSERT_EQ(c.hoerer.hinweise.size(), 1u);
         EXPECT_NE(c.hoerer.hinweise[0].find("b\n\t.ltr"), std::string::npos);
       }},
      {"Sicherung einer anderen Länge als vermerkt",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size() + 1);
         return true;
       },
       Ausgang::haelt_an, {}},
      {"ohne Vermerk: vollständige Konvertierung, Sicherung mit Bytes nach dem letzten Satz",
       [&](const Testverzeichnis& t) {
         Bytes mit_rest = b;
         mit_rest.resize(b.size() + 11, 0x42);
         schreiben(t.datei(bak), mit_rest);
         schreiben(t.datei("b.ltr"), kb);
         return true;
       },
       Ausgang::haelt_an, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    if (!f.aufbau(t)) {
      std::printf("[ skipped  ] %s: not on this system\n", f.fall);
      continue;
    }
    const auto vorher = abbild(t.pfad());
    const Plan p = planen(system_dateisystem(), t.pfad(), &Satz_1_01);
    Befehl c;
    const auto meldung = c.ausfuehren(t.pfad());
    switch (f.ausgang) {
      case Ausgang::haelt_an:
        ASSERT_TRUE(meldung);
        EXPECT_EQ(*meldung, p.halt()) << "pruefe said the same";
        EXPECT_TRUE(meldung->ends_with("Es wurde nichts verändert.")) << *meldung;
        EXPECT_EQ(meldung->find("Namen der Datendatei"), std::string::npos) << *meldung;
        EXPECT_EQ(abbild(t.pfad()), vorher);
        break;
      case Ausgang::wiederhergestellt:
        EXPECT_EQ(c.hoerer.hinweise.size(), 1u);
        [[fallthrough]];
      case Ausgang::weiter:
        EXPECT_EQ(meldung, std::nullopt);
        EXPECT_EQ(p.halt(), "");
        break;
    }
    if (f.danach) f.danach(t, c);
  }
}

// Rule 5: a partial file that cannot be read, named by a hot record, is our own: replaced.
TEST(Journal, Regel5_UnlesbareTeildateiWirdErsetzt) {
  const Bytes b = beispiel::altdatei(Satz_1_01, 4, 2);
  const Bytes teil = anfang(konvertiert(b), 2 * 5720);
  auto aufbau = [&](const Testverzeichnis& t) {
    schreiben(t.datei(bak), b);
    schreiben(t.datei("b.ltr"), teil);
    heiss(t, "b.ltr", b.size());
  };
  // The journal's first open of the partial file, counted in a run on the same state.
  std::size_t n = 0;
  {
    Testverzeichnis probe;
    aufbau(probe);
    Fehler_Dateisystem zaehler;
    Befehl c;
    ASSERT_EQ(c.ausfuehren(probe.pfad(), optionen(), zaehler), std::nullopt);
    for (const auto& a : zaehler.aufrufe()) {
      if (a.op != Op::oeffnen) continue;
      ++n;
      if (a.pfad == probe.datei("b.ltr")) break;
    }
  }
  Testverzeichnis t;
  aufbau(t);
  Fehler_Dateisystem fs;
  fs.fehler_bei(Op::oeffnen, n, code::eio);
  Befehl c;
  EXPECT_EQ(c.ausfuehren(t.pfad(), optionen(), fs), std::nullopt);
  EXPECT_TRUE(fs.ausgeloest());
  ASSERT_EQ(c.hoerer.hinweise.size(), 1u);
  EXPECT_EQ(c.hoerer.hinweise[0], wiederhergestellt_meldung("b.ltr", true));
  EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b));
}

// Rules 4 and 7: a backup changed after its check stays, and the command says so.
TEST(Journal, Regel4_AngehaengteSicherungBleibt) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), a);
  Befehl erster;
  ASSERT_EQ(erster.ausfuehren(t.pfad()), std::nullopt);
  Bytes mehr = lesen(t.datei(bak));
  ASSERT_EQ(mehr, a);
  mehr.resize(a.size() + 500, 0x41);  // another program appends
  schreiben(t.datei(bak), mehr);
  schreiben(t.datei("z.ltr"), a);
  const auto vorher = abbild(t.pfad());
  Befehl zweiter;
  EXPECT_EQ(zweiter.ausfuehren(t.pfad()), veraendert_meldung());
  EXPECT_EQ(abbild(t.pfad()), vorher);
}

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
  EXPECT_EQ(mit.benoetigt - ohne.benoetigt, e + bloecke(a.size()) + bloecke(b.size()));
}
