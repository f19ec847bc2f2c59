// The states the journal meets, through the core and the system's file layer: what it puts back,
// what it removes, where it stops. The names say which safety rule (conversion/journal.hpp) a
// test proves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/journal.hpp"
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
const std::string sperre(sperr_name);

Bytes anfang(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

void heiss(const Testverzeichnis& t, const std::string& name, std::uint64_t laenge) {
  schreiben(t.datei(sperre), zeile_bytes(vermerk_zeile(name, laenge)));
}

// A complete run over the one file b.ltr, which leaves its backup settled; false when it stopped.
bool abgeschlossen_nach_lauf(const Testverzeichnis& t, const Bytes& b) {
  schreiben(t.datei("b.ltr"), b);
  Befehl c;
  if (const auto m = c.ausfuehren(t.pfad())) {
    ADD_FAILURE() << "cannot set up: " << *m;
    return false;
  }
  return vorhanden(t.datei(bak));
}

// The backup's time of change moved by that much, as another system's clock or unit reads it.
void zeit_verschieben(const Testverzeichnis& t, std::chrono::seconds um) {
  const std::filesystem::path p = t.datei(bak);
  std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + um);
}

}  // namespace

// Rule 3: any name bytes, and a record whose check fails counts as none.
TEST(Journal, Regel3_VermerkMitJedemNamenUndPruefsumme) {
  for (const std::string& name : {std::string("a.ltr"), std::string("zeile\nbruch\t.ltr"),
                                  std::string("\0\xff x.ltr", 8), std::string(255, 'n') + ".ltr"}) {
    // The older settled form with the times, the present one with the hash of the bytes, and a
    // hot one that stands for the settled one before it.
    for (const Vermerk& v :
         {Vermerk{Vermerk::Art::abgeschlossen, name, {12345, -7, 99}},
          Vermerk{Vermerk::Art::abgeschlossen, name, {12345, 0, 0}, 0xfedcba9876543210ull},
          Vermerk{Vermerk::Art::heiss,
                  "v.ltr",
                  {12345, 0, 0},
                  0x0123456789abcdefull,
                  Vermerk::Vorgaenger{name, 678, 0xfedcba9876543210ull}}}) {
      const std::string z = vermerk_zeile(v);
      const Vermerk w = vermerk_aus_bytes(z);
      EXPECT_EQ(w.art, v.art);
      EXPECT_EQ(w.name, v.name);
      EXPECT_EQ(w.stand, v.stand);
      EXPECT_EQ(w.inhalt, v.inhalt);
      ASSERT_EQ(w.vorher.has_value(), v.vorher.has_value());
      if (v.vorher) {
        EXPECT_EQ(w.vorher->name, name);
        EXPECT_EQ(w.vorher->laenge, v.vorher->laenge);
        EXPECT_EQ(w.vorher->inhalt, v.vorher->inhalt);
      }
      // A longer old record behind the new one does not matter; every torn or changed byte does.
      EXPECT_EQ(vermerk_aus_bytes(z + "alter Rest\n").name, v.name);
      for (std::size_t i = 0; i < z.size(); ++i) {
        std::string kaputt = z;
        kaputt[i] = static_cast<char>(kaputt[i] ^ 0x01);
        EXPECT_EQ(vermerk_aus_bytes(kaputt).art, Vermerk::Art::keiner) << "byte " << i;
        EXPECT_EQ(vermerk_aus_bytes(z.substr(0, i)).art, Vermerk::Art::keiner) << "torn at " << i;
      }
    }
  }
}

// Rules 4 and 5: a hot record that stands for the settled one before it, whose backup the move
// replaces. The next command tells by the backup's bytes whether the move happened.
TEST(Journal, Regeln4und5_HeisserVermerkStehtFuerDenAbgeschlossenen) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1), b = beispiel::altdatei(Satz_1_01, 3, 2),
              c = beispiel::altdatei(Satz_1_01, 3, 3);
  const Bytes ka = konvertiert(a, Satz_1_01);
  const struct {
    const char* fall;
    Bytes sicherung;
    bool a_da, b_da;  // a.ltr converted, b.ltr its original
    Journalzustand zustand;
    std::string datei;
  } faelle[] = {
      {"the move not durable: still a.ltr's settled backup", a, true, true,
       Journalzustand::konvertiert, "a.ltr"},
      {"the move durable: b.ltr's original, its name empty", b, true, false,
       Journalzustand::teilweise, "b.ltr"},
      {"the bytes of neither", c, true, true, Journalzustand::unklar, ""},
      {"the settled backup, but a.ltr gone since", a, false, true, Journalzustand::unklar, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei(bak), f.sicherung);
    if (f.a_da) schreiben(t.datei("a.ltr"), ka);
    if (f.b_da) schreiben(t.datei("b.ltr"), b);
    // The record the run wrote before b.ltr's move: b's hash, and a's settled record.
    auto hash = [&](const Bytes& inhalt) {
      schreiben(t.datei("h.bin"), inhalt);
      const std::uint64_t h = inhalt_lesen(system_dateisystem(), t.datei("h.bin")).pruefsumme;
      std::filesystem::remove(t.datei("h.bin"));
      return h;
    };
    Vermerk v{Vermerk::Art::heiss, "b.ltr", {b.size(), 0, 0}, hash(b)};
    v.vorher = Vermerk::Vorgaenger{"a.ltr", a.size(), hash(a)};
    schreiben(t.datei(sperre), zeile_bytes(vermerk_zeile(v)));

    const Plan p = planen(system_dateisystem(), t.pfad(), Satz_1_01);
    EXPECT_EQ(p.journal.zustand, f.zustand);
    EXPECT_EQ(p.journal.datei, f.datei);
    const auto vorher = abbild(t.pfad());
    Befehl befehl;
    const auto meldung = befehl.ausfuehren(t.pfad(), optionen({}, true, &Satz_1_01));
    if (f.zustand == Journalzustand::unklar) {
      ASSERT_TRUE(meldung);
      EXPECT_EQ(abbild(t.pfad()), vorher) << "a stop changes nothing";
      continue;
    }
    ASSERT_EQ(meldung, std::nullopt);
    // Each file its own conversion; no backup left of a file that is not converted.
    if (f.a_da) {
      EXPECT_EQ(lesen(t.datei("a.ltr")), ka);
    }
    EXPECT_EQ(lesen(t.datei("b.ltr")), konvertiert(b, Satz_1_01));
  }
}

// Rules 4 to 6: the states a stopped or finished command, a user or another program leaves.
TEST(Journal, Regeln4bis6_ZustaendeDurchDenKern) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 4, 2);
  const Bytes ka = konvertiert(a), kb = konvertiert(b);
  Testverzeichnis draussen;
  schreiben(draussen.datei("fremd"), a);

  enum class Ausgang { weiter, wiederhergestellt, haelt_an, haelt_veraendert };
  // Rule 4: a settled backup goes when a conversion needs its name; a command that converts
  // nothing leaves it.
  auto sicherung_weg = [&](const Testverzeichnis& t, const Befehl&) {
    EXPECT_TRUE(vorhanden(t.datei(bak))) << "the settled backup stays";
    EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b, Satz_1_01));
  };
  // The lock's record as the release before wrote it: the backup's times as this system reads
  // them, shifted by versatz nanoseconds.
  auto alte_form = [&](const Testverzeichnis& t, std::int64_t versatz) {
    Stand s = stand_von(system_dateisystem().eintrag(t.datei(bak)));
    s.geaendert += versatz;
    schreiben(t.datei(sperre),
              zeile_bytes(vermerk_zeile({Vermerk::Art::abgeschlossen, "b.ltr", s})));
  };
  const struct {
    const char* fall;
    std::function<bool(const Testverzeichnis&)> aufbau;  // false: not on this system
    Ausgang ausgang;
    std::function<void(const Testverzeichnis&, const Befehl&)> danach;
  } faelle[] = {
      // Rule 4: the bytes decide, whatever times another system records or reads.
      {"abgeschlossene Sicherung, andere Zeiten, dieselben Bytes",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         zeit_verschieben(t, std::chrono::hours(-3));
         return true;
       },
       Ausgang::weiter, sicherung_weg},
      {"abgeschlossene Sicherung, gleich lang, ein Byte anders, Zeit wie zuvor",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         const auto zeit = std::filesystem::last_write_time(t.datei(bak));
         Bytes x = lesen(t.datei(bak));
         x[Satz_1_01.groesse + 7] ^= 0x01;  // a byte of the second record
         schreiben(t.datei(bak), x);
         std::filesystem::last_write_time(t.datei(bak), zeit);
         return true;
       },
       Ausgang::haelt_veraendert,
       {}},
      // Rule 4: the file it was checked against gone or empty again: the backup may be its only
      // copy.
      {"abgeschlossene Sicherung, ihre Datei seither leer",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         schreiben(t.datei("b.ltr"), {});
         return true;
       },
       Ausgang::haelt_an,
       {}},
      {"abgeschlossene Sicherung, ihre Datei seither fort",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         std::filesystem::remove(t.datei("b.ltr"));
         return true;
       },
       Ausgang::haelt_an,
       {}},
      // Rule 3: a lock's file with a second name (a snapshot by hard links) may hold another
      // directory's record; it counts as none, and the partial file goes back.
      {"Sperrdatei mit zweitem Namen, Datei nur teilweise",
       [&](const Testverzeichnis& t) {
#ifdef _WIN32
         (void)t;
         return false;  // the held lock's file tells no link count
#else
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         schreiben(t.datei("b.ltr"), Bytes(kb.begin(), kb.begin() + Satz_3_00.groesse));
         std::filesystem::create_hard_link(t.datei(sperre), draussen.datei("sperre-zwei"));
         return true;
#endif
       },
       Ausgang::wiederhergestellt,
       [&](const Testverzeichnis& t, const Befehl&) {
         EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b, Satz_1_01));
         std::filesystem::remove(draussen.datei("sperre-zwei"));
       }},
      {"abgeschlossen in alter Form, Zeiten wie vermerkt",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         alte_form(t, 0);
         return true;
       },
       Ausgang::weiter, sicherung_weg},
      {"abgeschlossen in alter Form, Zeit anders als vermerkt, dieselben Bytes",
       [&](const Testverzeichnis& t) {
         if (!abgeschlossen_nach_lauf(t, b)) return false;
         alte_form(t, 1);
         return true;
       },
       Ausgang::haelt_veraendert,
       {}},
      {"Link auf eine Datei draußen, vermerkt und mit Sicherung",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), a);
         heiss(t, "l.ltr", a.size());
         return symlink_anlegen(draussen.datei("fremd"), t.datei("l.ltr"));
       },
       Ausgang::haelt_an,
       {}},
      {"Link auf die Nachbardatei",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei("a.ltr"), a);
         return symlink_anlegen("a.ltr", t.datei("b.ltr"));
       },
       Ausgang::weiter,
       [&](const Testverzeichnis& t, const Befehl& c) {
         EXPECT_TRUE(ist_konvertierung(lesen(t.datei("a.ltr")), a, Satz_1_01));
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
         EXPECT_TRUE(vorhanden(t.datei(bak))) << "the settled backup stays";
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
         EXPECT_TRUE(vorhanden(t.datei(bak)));
       }},
      {"fremde Sicherung neben einer leeren Datei",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         schreiben(t.datei("e.ltr"), {});
         return true;
       },
       Ausgang::haelt_an,
       {}},
      {"fremde Sicherung neben zwei leeren Dateien",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         schreiben(t.datei("e.ltr"), {});
         schreiben(t.datei("f.ltr"), {});
         return true;
       },
       Ausgang::haelt_an,
       {}},
      {"zerrissenes Stück anderer Bytes unter dem vermerkten Namen",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size());
         Bytes stueck = anfang(kb, 1000);
         stueck[1] ^= 0x20;  // a letter of Feld_1
         schreiben(t.datei("b.ltr"), stueck);
         return true;
       },
       Ausgang::haelt_an,
       {}},
      {"zerrissenes Stück der Konvertierung unter dem vermerkten Namen",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size());
         schreiben(t.datei("b.ltr"), anfang(kb, 1000));
         return true;
       },
       Ausgang::wiederhergestellt,
       {}},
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
         EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b\n\t.ltr")), b, Satz_1_01));
         ASSERT_EQ(c.hoerer.hinweise.size(), 1u);
         EXPECT_NE(c.hoerer.hinweise[0].find("b\n\t.ltr"), std::string::npos);
       }},
      {"Sicherung einer anderen Länge als vermerkt",
       [&](const Testverzeichnis& t) {
         schreiben(t.datei(bak), b);
         heiss(t, "b.ltr", b.size() + 1);
         return true;
       },
       Ausgang::haelt_an,
       {}},
      {"ohne Vermerk: vollständige Konvertierung, Sicherung mit Bytes nach dem letzten Satz",
       [&](const Testverzeichnis& t) {
         Bytes mit_rest = b;
         mit_rest.resize(b.size() + 11, 0x42);
         schreiben(t.datei(bak), mit_rest);
         schreiben(t.datei("b.ltr"), kb);
         return true;
       },
       Ausgang::haelt_an,
       {}},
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
      case Ausgang::haelt_veraendert:
        EXPECT_EQ(meldung, veraendert_meldung());
        [[fallthrough]];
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
    Fehlerdateisystem zaehler;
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
  Fehlerdateisystem fs;
  fs.fehler_bei(Op::oeffnen, n, code::eio);
  Befehl c;
  EXPECT_EQ(c.ausfuehren(t.pfad(), optionen(), fs), std::nullopt);
  EXPECT_TRUE(fs.ausgeloest());
  ASSERT_EQ(c.hoerer.hinweise.size(), 1u);
  EXPECT_EQ(c.hoerer.hinweise[0], wiederhergestellt_meldung("b.ltr", true));
  EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b, Satz_1_01));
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
  EXPECT_EQ(planen(system_dateisystem(), t.pfad(), Satz_1_01).halt(), veraendert_meldung())
      << "the forecast stops there too";
  Befehl zweiter;
  EXPECT_EQ(zweiter.ausfuehren(t.pfad()), veraendert_meldung());
  EXPECT_EQ(abbild(t.pfad()), vorher);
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
    if (f.zustand != Journalzustand::fehlt) schreiben(t.datei(bak), f.sicherung);
    for (const auto& [name, inhalt] : f.dateien) schreiben(t.datei(name), inhalt);
    if (!f.vermerk.empty())
      schreiben(t.datei(std::string(sperr_name)),
                zeile_bytes(vermerk_zeile(f.vermerk, f.sicherung.size())));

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
            EXPECT_TRUE(ist_konvertierung(jetzt, a, Satz_1_01)) << name;
          }
          if (name == "c.ltr") {
            EXPECT_TRUE(ist_konvertierung(jetzt, c, Satz_1_01)) << name;
          }
        }
        if (f.ausgang == Ausgang::wiederhergestellt) {
          EXPECT_TRUE(ist_konvertierung(lesen(t.datei("b.ltr")), b, Satz_1_01));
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
  schreiben(t.datei(bak), x);
  schreiben(t.datei("X.ltr"), Bytes(kx.begin(), kx.begin() + 5720));
  schreiben(t.datei(std::string(sperr_name)), zeile_bytes(vermerk_zeile("X.LTR", x.size())));
  Befehl befehl;
  ASSERT_EQ(befehl.ausfuehren(t.pfad()), std::nullopt);
  EXPECT_EQ(lesen(t.datei("X.ltr")), kx);
  EXPECT_FALSE(vorhanden(t.datei("X.LTR")));
  EXPECT_EQ(lesen(t.datei(bak)), x);
}
#endif

#ifndef _WIN32
// Rules 3 and 5 on a system that tells case apart: the backup of X.LTR beside files of both
// spellings, ours and another's, whole and partial, with the hot record and without, one
// candidate and two. Only our own partial file goes; another's file stays byte for byte; a name
// taken again, or two candidates, stop before any change.
TEST(Journal, Regel5_ZweiSchreibweisenEinesNamens) {
  const Bytes x = beispiel::altdatei(Satz_1_01, 3, 8), y = beispiel::altdatei(Satz_1_01, 3, 9);
  const Bytes kx = konvertiert(x), ky = konvertiert(y);
  const std::size_t satz = Satz_3_00.groesse;
  using Dateien = std::map<std::string, Bytes>;
  enum class Ausgang { weiter, haelt_an };
  const struct {
    const char* fall;
    Dateien dateien;  // beside the backup of X.LTR
    bool vermerkt;    // a hot record names X.LTR
    Journalzustand zustand;
    Ausgang ausgang;
    Dateien danach;  // weiter: every data file afterwards
  } faelle[] = {
      {"X.ltr unsere, teilweise",
       {{"X.ltr", anfang(kx, satz)}},
       true,
       Journalzustand::teilweise,
       Ausgang::weiter,
       {{"X.ltr", kx}}},
      {"X.ltr unsere, ganz, vor dem Abschluss",
       {{"X.ltr", kx}},
       true,
       Journalzustand::teilweise,
       Ausgang::weiter,
       {{"X.ltr", kx}}},
      // The original goes back; the other file keeps the new name, so X.LTR stays as it was.
      {"X.ltr fremd, ganz",
       {{"X.ltr", ky}},
       true,
       Journalzustand::teilweise,
       Ausgang::weiter,
       {{"X.LTR", x}, {"X.ltr", ky}}},
      {"X.ltr fremd, teilweise",
       {{"X.ltr", anfang(ky, satz + 100)}},
       true,
       Journalzustand::teilweise,
       Ausgang::weiter,
       {{"X.LTR", x}, {"X.ltr", anfang(ky, satz + 100)}}},
      {"X.LTR wieder belegt, X.ltr unsere, teilweise",
       {{"X.LTR", y}, {"X.ltr", anfang(kx, satz)}},
       true,
       Journalzustand::unklar,
       Ausgang::haelt_an,
       {}},
      {"X.LTR wieder belegt, X.ltr fremd",
       {{"X.LTR", y}, {"X.ltr", ky}},
       true,
       Journalzustand::unklar,
       Ausgang::haelt_an,
       {}},
      {"ohne Vermerk, ein Kandidat X.ltr",
       {{"X.ltr", anfang(kx, 2 * satz)}},
       false,
       Journalzustand::teilweise,
       Ausgang::weiter,
       {{"X.ltr", kx}}},
      {"ohne Vermerk, zwei Kandidaten X.LTR und X.ltr",
       {{"X.LTR", anfang(kx, satz)}, {"X.ltr", anfang(kx, 2 * satz)}},
       false,
       Journalzustand::unklar,
       Ausgang::haelt_an,
       {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei(bak), x);
    for (const auto& [name, inhalt] : f.dateien) schreiben(t.datei(name), inhalt);
    if (f.vermerkt) heiss(t, "X.LTR", x.size());
    const Plan p = planen(system_dateisystem(), t.pfad(), Satz_1_01);
    EXPECT_EQ(p.journal.zustand, f.zustand);
    const auto vorher = abbild(t.pfad());
    Befehl c;
    const auto meldung = c.ausfuehren(t.pfad());
    if (f.ausgang == Ausgang::haelt_an) {
      EXPECT_TRUE(meldung);
      if (!meldung) continue;
      EXPECT_EQ(*meldung, p.halt()) << "pruefe said the same";
      EXPECT_TRUE(meldung->ends_with("Es wurde nichts verändert.")) << *meldung;
      EXPECT_EQ(abbild(t.pfad()), vorher);
      continue;
    }
    EXPECT_EQ(meldung, std::nullopt);
    EXPECT_EQ(c.hoerer.hinweise.size(), 1u) << "the file put back is named";
    Dateien jetzt;
    for (const auto& n : daten_namen(system_dateisystem(), t.pfad())) jetzt[n] = lesen(t.datei(n));
    EXPECT_TRUE(jetzt == f.danach) << "data files afterwards differ";
    // The original is converted or back as it was, never only in a backup of another name.
    EXPECT_TRUE(jetzt.contains("X.LTR") || jetzt.at("X.ltr") == kx);
  }
}
#endif

// Rules 3 and 5 where the directory ignores case (FAT, exFAT, NTFS; scripts/medien-test runs it
// there through TMPDIR): the hot record names X.LTR and the one entry of that name is spelled
// X.ltr or X.LTR. Our own part or whole conversion is replaced by the backup and converted
// again; another's file, whole or partial, under that name stops before any change, as do two
// partial candidates without a record.
TEST(Journal, Regel5_EinNameOhneGrossKlein) {
  // Names in small letters, as a driver may list them (lowntfs-3g -o ignore_case), the lock's
  // file aside.
  auto gefaltet = [](const std::string& pfad) {
    std::map<std::string, Bytes> m;
    for (auto [name, inhalt] : abbild(pfad)) {
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char z) { return static_cast<char>(std::tolower(z)); });
      if (name != "konvertierung.lck") m[name] = std::move(inhalt);
    }
    return m;
  };
  {
    Testverzeichnis probe;
    schreiben(probe.datei("probe.ltr"), {1});
    if (!vorhanden(probe.datei("PROBE.LTR")))
      GTEST_SKIP() << "the test directory tells case apart: " << probe.pfad();
  }
  const Bytes x = beispiel::altdatei(Satz_1_01, 3, 8), y = beispiel::altdatei(Satz_1_01, 3, 9);
  const Bytes kx = konvertiert(x), ky = konvertiert(y);
  const std::size_t satz = Satz_3_00.groesse;
  using Dateien = std::map<std::string, Bytes>;
  const struct {
    const char* fall;
    Dateien dateien;  // beside the backup of X.LTR
    bool vermerkt;    // a hot record names X.LTR
    Journalzustand zustand;
  } faelle[] = {
      {"X.ltr unsere, teilweise", {{"X.ltr", anfang(kx, satz)}}, true, Journalzustand::teilweise},
      {"X.ltr unsere, ganz, vor dem Abschluss", {{"X.ltr", kx}}, true, Journalzustand::teilweise},
      {"X.LTR unsere, teilweise",
       {{"X.LTR", anfang(kx, 2 * satz)}},
       true,
       Journalzustand::teilweise},
      {"X.ltr fremd, ganz", {{"X.ltr", ky}}, true, Journalzustand::unklar},
      {"X.ltr fremd, teilweise", {{"X.ltr", anfang(ky, satz + 100)}}, true, Journalzustand::unklar},
      {"X.LTR fremd, alt", {{"X.LTR", y}}, true, Journalzustand::unklar},
      {"ohne Vermerk, ein Kandidat X.ltr",
       {{"X.ltr", anfang(kx, 2 * satz)}},
       false,
       Journalzustand::teilweise},
      {"ohne Vermerk, zwei Kandidaten X.ltr und Y.ltr",
       {{"X.ltr", anfang(kx, satz)}, {"Y.ltr", anfang(kx, 2 * satz)}},
       false,
       Journalzustand::unklar},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei(bak), x);
    for (const auto& [name, inhalt] : f.dateien) schreiben(t.datei(name), inhalt);
    if (f.vermerkt) heiss(t, "X.LTR", x.size());
    const Plan p = planen(system_dateisystem(), t.pfad(), Satz_1_01);
    EXPECT_EQ(p.journal.zustand, f.zustand);
    const auto vorher = gefaltet(t.pfad());
    Befehl c;
    const auto meldung = c.ausfuehren(t.pfad());
    if (f.zustand == Journalzustand::unklar) {
      EXPECT_TRUE(meldung);
      if (!meldung) continue;
      EXPECT_EQ(*meldung, p.halt()) << "pruefe said the same";
      EXPECT_TRUE(meldung->ends_with("Es wurde nichts verändert.")) << *meldung;
      EXPECT_EQ(gefaltet(t.pfad()), vorher);
      continue;
    }
    EXPECT_EQ(meldung, std::nullopt);
    EXPECT_EQ(c.hoerer.hinweise.size(), 1u) << "the file put back is named";
    EXPECT_TRUE(c.ergebnis.version_geschrieben);
    auto jetzt = gefaltet(t.pfad());
    std::erase_if(jetzt, [](const auto& e) { return e.first.find('/') != std::string::npos; });
    jetzt.erase("version.ver");  // and the folder of copies: other tests prove them
    EXPECT_TRUE((jetzt == Dateien{{"literatur.bak", x}, {"x.ltr", kx}}))
        << "the original converted, its backup beside it";
  }
}

// Rule 3: records as releases wrote them, kept in tests/data with their check (FNV-1a 32 over
// the line) and the settled record's hash (FNV-1a 64 over little-endian words, the last five of
// the 13 bytes one by one) worked out by a program of their own; a changed check constant, byte
// order or field would read them as no record.
TEST(Journal, Regel3_GespeicherteVermerkeJederFassung) {
  auto gelesen = [](const char* name) {
    const Bytes b = lesen(std::string(BK_TESTDATEN) + "/" + name);
    return std::string(b.begin(), b.end());
  };
  const std::uint64_t hash = 0x83e0c6b8ac867177ull;
  const struct {
    const char* datei;
    Vermerk vermerk;
  } faelle[] = {
      {"vermerk_heiss", {Vermerk::Art::heiss, "Zeitschriften.ltr", {1312, 0, 0}}},
      {"vermerk_abgeschlossen",
       {Vermerk::Art::abgeschlossen, "Zeitschriften.ltr", {13, 0, 0}, hash}},
      {"vermerk_aelter",
       {Vermerk::Art::abgeschlossen,
        "Zeitschriften.ltr",
        {13, 1734445200123456789, 1734445201987654321}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.datei);
    const std::string zeile = gelesen(f.datei);
    const Vermerk v = vermerk_aus_bytes(zeile);
    EXPECT_EQ(v.art, f.vermerk.art);
    EXPECT_EQ(v.name, f.vermerk.name);
    EXPECT_EQ(v.stand, f.vermerk.stand);
    EXPECT_EQ(v.inhalt, f.vermerk.inhalt);
    EXPECT_EQ(vermerk_zeile(f.vermerk), zeile) << "written as the release wrote it";
  }
  // The hash of 13 bytes covers each of them, the last five too; the settled record holds for
  // them only.
  Testverzeichnis t;
  const Bytes inhalt = lesen(std::string(BK_TESTDATEN) + "/inhalt_13");
  ASSERT_EQ(inhalt.size(), 13u);
  schreiben(t.datei("bak"), inhalt);
  EXPECT_EQ(inhalt_lesen(system_dateisystem(), t.datei("bak")), (Inhalt{13, hash}));
  const Vermerk abgeschlossen = vermerk_aus_bytes(gelesen("vermerk_abgeschlossen"));
  for (std::size_t i = 0; i < inhalt.size(); ++i) {
    Bytes anders = inhalt;
    anders[i] ^= 0x01;
    schreiben(t.datei("bak"), anders);
    EXPECT_FALSE(sicherung_unveraendert(system_dateisystem(), t.datei("bak"),
                                        system_dateisystem().eintrag(t.datei("bak")),
                                        abgeschlossen))
        << "byte " << i << " changed unseen";
  }
}

// Rule 1, the marker last: a settled record may wait, unflushed, for the next file's hot record,
// but never past the marker. Whenever "Version.ver" is durable, so is the last file's settled
// record: a cut then leaves nothing that puts a file back under a marker that calls it new.
TEST(Journal, Regel1_MarkeNachDemLetztenAbschluss) {
  const std::string pfad = "/strom/";
  Speicherdateisystem lauf(pfad);
  lauf.datei_setzen("a.ltr", beispiel::altdatei(Satz_1_01, 3, 1));
  lauf.datei_setzen("b.ltr", beispiel::altdatei(Satz_1_01, 2, 2));
  lauf.bilder_aufnehmen(true);
  ASSERT_EQ(konvertieren(lauf, pfad, Satz_1_01), std::nullopt);
  std::size_t mit_marke = 0;
  for (std::size_t i = 0; i < lauf.bilder(); ++i) {
    Speicherdateisystem fs = lauf.nach_stromausfall(i, Rest::nichts, Rest::nichts);
    if (!fs.datei(std::string(version_name))) continue;
    ++mit_marke;
    const Vermerk v = vermerk_lesen(fs, pfad);
    EXPECT_EQ(v.art, Vermerk::Art::abgeschlossen) << "cut after step " << i;
    EXPECT_EQ(v.name, "b.ltr") << "cut after step " << i;
  }
  EXPECT_GT(mit_marke, 0u) << "the marker became durable";
}
