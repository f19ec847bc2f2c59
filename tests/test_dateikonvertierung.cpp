#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/dateikonvertierung.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak_name(sicherung_name);
const std::string unveraendert = "\" wurde nicht konvertiert und ist unverändert: ";

struct Zaehler : Konvertbeobachter {
  int beendet_aufrufe = 0;
  void beendet() override { ++beendet_aufrufe; }
};

// Converts the entry name of pfad through a whole run (lock, journal, recognition), leaving the
// other entries alone; the message of the error that left, if any.
std::optional<std::string> in_lauf_konvertieren(const Konvertkontext& k, const std::string& pfad,
                                                const std::string& name,
                                                const Altsatzlayout& format,
                                                Konvertergebnis* ergebnis = nullptr) {
  try {
    Konvertierungslauf lauf(k, pfad);
    for (const auto& e : lauf.planen(format).eintraege) {
      if (e.name != name) continue;
      const Eintragsergebnis r = lauf.datei(e, format);
      if (ergebnis) *ergebnis = {r.befund == Befund::konvertieren, r.saetze};
    }
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

class Einzeldatei : public ::testing::Test {
 protected:
  // Converts dateiname + ".ltr"; the message of the error that left the call, if any.
  std::optional<std::string> konvertieren(const std::string& dateiname,
                                          const Altsatzlayout& format = Satz_1_01,
                                          Dateisystem& fs = system_dateisystem()) {
    ergebnis = {};
    return in_lauf_konvertieren({fs, bild, memo, zaehler}, tv.pfad(), dateiname + ".ltr", format,
                                &ergebnis);
  }

  std::optional<std::string> konvertieren_in(const Testverzeichnis& t,
                                             const std::string& dateiname) {
    ergebnis = {};
    return in_lauf_konvertieren({system_dateisystem(), bild, memo, zaehler}, t.pfad(),
                                dateiname + ".ltr", Satz_1_01, &ergebnis);
  }

  // The new file holds the complete conversion of the old content, judged by the oracle.
  static void ist_konvertierung(const Bytes& neu, const Bytes& alt, const Altsatzlayout& format) {
    EXPECT_TRUE(testhilfe::ist_konvertierung(neu, alt, format));
  }

  Testverzeichnis tv;
  Satz_3_00_Bild bild;
  Speichermemo memo;
  Zaehler zaehler;
  Konvertergebnis ergebnis;
};

}  // namespace

TEST_F(Einzeldatei, DreiSaetzeUndEinEndstueck) {
  Bytes alt = beispiel::altdatei(Satz_1_01, 3);
  alt.resize(alt.size() + 100, 0x55);
  schreiben(tv.datei("A.ltr"), alt);

  EXPECT_EQ(konvertieren("A"), std::nullopt);
  const Bytes neu = lesen(tv.datei("A.ltr"));
  EXPECT_EQ(neu.size(), 17160u);
  for (std::int32_t k = 0; k < 3; ++k)
    EXPECT_EQ(int32_lesen({neu.data() + k * 5720, 5720}, Satz_3_00.Satznummer), k + 1);
  ist_konvertierung(neu, alt, Satz_1_01);
  EXPECT_EQ(lesen(tv.datei(bak_name)), alt) << "the backup holds all 2068 bytes";
  EXPECT_TRUE(ergebnis.konvertiert);
  EXPECT_EQ(ergebnis.saetze, 3u);
  EXPECT_EQ(zaehler.beendet_aufrufe, 1);
}

TEST_F(Einzeldatei, Version100) {
  const Bytes alt = beispiel::altdatei(Satz_1_00, 4, 7);
  schreiben(tv.datei("alt.ltr"), alt);
  EXPECT_EQ(konvertieren("alt", Satz_1_00), std::nullopt);
  ist_konvertierung(lesen(tv.datei("alt.ltr")), alt, Satz_1_00);
}

TEST_F(Einzeldatei, LeereDateiKeineDateiUndVerzeichnis) {
  // An empty file holds no record in any format: nothing to convert, nothing moved.
  schreiben(tv.datei("leer.ltr"), {});
  verzeichnis_anlegen(tv.datei("v.ltr"));
  ASSERT_EQ(konvertieren("x"), std::nullopt);  // takes the lock once; its file may stay
  const auto vorher = abbild(tv.pfad());
  for (const char* name : {"leer", "fehlt", "v"}) {
    EXPECT_EQ(konvertieren(name), std::nullopt) << name;
    EXPECT_FALSE(ergebnis.konvertiert) << name;
  }
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  EXPECT_EQ(zaehler.beendet_aufrufe, 2) << "for each entry the run reached";
}

TEST_F(Einzeldatei, ZweiDateienNacheinander) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 5, 2);
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei("b.ltr"), b);
  EXPECT_EQ(konvertieren("a"), std::nullopt);
  EXPECT_EQ(konvertieren("b"), std::nullopt);
  EXPECT_EQ(lesen(tv.datei(bak_name)), b);
  ist_konvertierung(lesen(tv.datei("a.ltr")), a, Satz_1_01);
  ist_konvertierung(lesen(tv.datei("b.ltr")), b, Satz_1_01);
}

TEST_F(Einzeldatei, SchreibgeschuetzteDateiKommtZurueck) {
  const Bytes alt = beispiel::altdatei(Satz_1_01, 2);
  schreiben(tv.datei("r.ltr"), alt);
  schreibschutz(tv.datei("r.ltr"));
  EXPECT_EQ(konvertieren("r"), "E/A-Fehler 103");
  EXPECT_EQ(lesen(tv.datei("r.ltr")), alt);
  EXPECT_TRUE(schreibgeschuetzt(tv.datei("r.ltr"))) << "back with its attributes";
  EXPECT_FALSE(vorhanden(tv.datei(bak_name)));
  EXPECT_EQ(zaehler.beendet_aufrufe, 0);
}

TEST_F(Einzeldatei, SicherungAlsVerzeichnisOderSchreibgeschuetzt) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 3, 2);
  schreiben(tv.datei("b.ltr"), b);

  verzeichnis_anlegen(tv.datei(bak_name));
  auto vorher = abbild(tv.pfad());
  EXPECT_EQ(konvertieren("b"), "E/A-Fehler 103");
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  entfernen(tv.datei(bak_name));

  schreiben(tv.datei("a.ltr"), a);
  ASSERT_EQ(konvertieren("a"), std::nullopt);
  schreibschutz(tv.datei(bak_name));
  vorher = abbild(tv.pfad());
  // Rule 4: its bytes are as checked, whatever the mode's change did to its times; a backup that
  // cannot be written cannot go.
  EXPECT_EQ(konvertieren("b"), "E/A-Fehler 103");
  EXPECT_EQ(abbild(tv.pfad()), vorher);
}

#ifdef _WIN32
TEST_F(Einzeldatei, VersteckteOderSystemSicherungHaeltAn) {
  for (const DWORD attribut : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), beispiel::altdatei(Satz_1_01, 2, 1));
    schreiben(t.datei("b.ltr"), beispiel::altdatei(Satz_1_01, 3, 2));
    ASSERT_EQ(konvertieren_in(t, "a"), std::nullopt);
    const std::wstring bak = als_pfad(t.datei(bak_name)).wstring();
    SetFileAttributesW(bak.c_str(), GetFileAttributesW(bak.c_str()) | attribut);
    const auto vorher = abbild(t.pfad());
    EXPECT_EQ(konvertieren_in(t, "b"), "E/A-Fehler 103") << attribut;
    EXPECT_EQ(abbild(t.pfad()), vorher);
    SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}
#endif

// Every file operation of a conversion failed in turn: nothing is lost, and the message is the
// one for the stage that failed.
TEST_F(Einzeldatei, JederSchrittScheitertEinmal) {
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 3, 2);

  // A clean run records the calls: an earlier backup is removed, then b is converted.
  auto aufbauen = [&](Testverzeichnis& t) {
    schreiben(t.datei("a.ltr"), a);
    Satz_3_00_Bild bild2;
    Speichermemo memo2;
    Zaehler z;
    ASSERT_EQ(
        in_lauf_konvertieren({system_dateisystem(), bild2, memo2, z}, t.pfad(), "a.ltr", Satz_1_01),
        std::nullopt);
    schreiben(t.datei("b.ltr"), b);
  };
  std::vector<Aufruf> sauber;
  {
    Testverzeichnis t;
    aufbauen(t);
    Fehlerdateisystem fs;
    Satz_3_00_Bild bild2;
    Zaehler z;
    ASSERT_EQ(in_lauf_konvertieren({fs, bild2, memo, z}, t.pfad(), "b.ltr", Satz_1_01),
              std::nullopt);
    sauber = fs.aufrufe();
  }
  std::size_t verschieben = 0, oeffnen = 0;
  for (std::size_t i = 0; i < sauber.size(); ++i) {
    if (sauber[i].op == Op::umbenennen && sauber[i].pfad.ends_with("b.ltr") && verschieben == 0)
      verschieben = i + 1;
    if (sauber[i].op == Op::oeffnen && sauber[i].pfad.ends_with(bak_name) && verschieben > 0 &&
        oeffnen == 0)
      oeffnen = i + 1;
  }
  // With its buffer the backup's length is read as part of opening it.
  if (sauber[oeffnen].op == Op::laenge && sauber[oeffnen].pfad.ends_with(bak_name)) ++oeffnen;
  ASSERT_GT(oeffnen, verschieben);
  for (const Op op : {Op::anlegen, Op::lesen, Op::schreiben, Op::sichern, Op::schliessen,
                      Op::verzeichnis_sichern})
    EXPECT_TRUE(std::any_of(sauber.begin() + static_cast<long>(oeffnen), sauber.end(),
                            [&](const Aufruf& x) { return x.op == op; }))
        << "after the open the run covers " << op_name(op);

  const struct {
    const char* art;
    int code;
    Fehlerart fehlerart;
    std::string ursache;
  } arten[] = {
      {"code::eio einmal", code::eio, Fehlerart::einmal, EA_Fehler::system(code::eio, {}).what()},
      {"Platte voll", code::voll, Fehlerart::dauerhaft, "Datenträger voll"},
      {"kurz", 0, Fehlerart::kurz, "Datenträger voll"}};
  std::size_t laeufe = 0;
  for (const auto& art : arten) {
    for (std::size_t k = 1; k <= sauber.size(); ++k) {
      if (art.fehlerart == Fehlerart::kurz && sauber[k - 1].op != Op::schreiben) continue;
      SCOPED_TRACE(std::string(art.art) + ", call " + std::to_string(k) + ": " +
                   op_name(sauber[k - 1].op));
      ++laeufe;
      Testverzeichnis t;
      aufbauen(t);
      const Bytes bak_vorher = lesen(t.datei(bak_name));
      Fehlerdateisystem fs;
      fs.fehler_bei(k, art.code, art.fehlerart);
      Satz_3_00_Bild bild2;
      Zaehler z;
      const std::optional<std::string> meldung =
          in_lauf_konvertieren({fs, bild2, memo, z}, t.pfad(), "b.ltr", Satz_1_01);
      ist_konvertierung(lesen(t.datei("a.ltr")), a, Satz_1_01);
      if (!meldung) {  // the exists test failed quietly, or a failure came too late to matter
        const Bytes neu = lesen(t.datei("b.ltr"));
        if (neu != b) ist_konvertierung(neu, b, Satz_1_01);
        continue;
      }
      EXPECT_EQ(lesen(t.datei("b.ltr")), b);
      EXPECT_EQ(z.beendet_aufrufe, 0);
      if (k < verschieben) {
        // The old backup stays, perhaps truncated: a.ltr holds its conversion.
        if (vorhanden(t.datei(bak_name)) && !lesen(t.datei(bak_name)).empty()) {
          EXPECT_EQ(lesen(t.datei(bak_name)), bak_vorher);
        }
      } else if (k <= oeffnen) {
        EXPECT_EQ(*meldung, "E/A-Fehler 103");
        // A move that failed has not replaced a.ltr's settled backup, which the hot record
        // stands for; after the move b.ltr's backup went back under its name.
        if (k == verschieben)
          EXPECT_EQ(lesen(t.datei(bak_name)), bak_vorher);
        else
          EXPECT_FALSE(vorhanden(t.datei(bak_name)));
      } else {
        EXPECT_TRUE(meldung->starts_with("Die Datei \"b.ltr" + unveraendert + art.ursache))
            << *meldung;
        EXPECT_FALSE(vorhanden(t.datei(bak_name)));
      }
    }
  }
  std::printf("[ covered  ] %zu file operations of a conversion, %zu failing runs\n", sauber.size(),
              laeufe);
}

// The move back fails too: the data stay whole in the backup, and the next command puts them
// back under their name before it goes on.
TEST_F(Einzeldatei, ZuruecklegenScheitertAuch) {
  const Bytes alt = beispiel::altdatei(Satz_1_01, 3);
  schreiben(tv.datei("x.ltr"), alt);
  Fehlerdateisystem fs;
  // The first block; the writes before are the copy of the original, the folder's list and the
  // lock's record; the renames before the move back are the copy's, the list's and the move.
  fs.fehler_bei(Op::schreiben, 4, code::eio);
  fs.fehler_bei(Op::umbenennen, 4, code::eio);  // the move back
  const auto meldung = konvertieren("x", Satz_1_01, fs);
  ASSERT_TRUE(meldung);
  EXPECT_TRUE(
      meldung->starts_with("Die Datei \"x.ltr\" wurde nicht konvertiert. Ihre Daten "
                           "stehen vollständig in \"Literatur.Bak\""))
      << *meldung;
  EXPECT_EQ(lesen(tv.datei(bak_name)), alt);

  struct : Zaehler {
    std::vector<std::string> hinweise;
    void hinweis(const std::string& text) override { hinweise.push_back(text); }
  } hoerer;
  schreiben(tv.datei("y.ltr"), beispiel::altdatei(Satz_1_01, 1, 5));
  ASSERT_EQ(in_lauf_konvertieren({system_dateisystem(), bild, memo, hoerer}, tv.pfad(), "y.ltr",
                                 Satz_1_01),
            std::nullopt);
  ASSERT_EQ(hoerer.hinweise.size(), 1u);
  EXPECT_EQ(hoerer.hinweise[0],
            "Die Datei \"x.ltr\" war nur teilweise konvertiert und wurde aus \"Literatur.Bak\" "
            "wiederhergestellt.");
  EXPECT_EQ(lesen(tv.datei("x.ltr")), alt);
}

TEST_F(Einzeldatei, LinksWerdenNieDurchschrieben) {
  Testverzeichnis draussen;
  const Bytes fremd = beispiel::altdatei(Satz_1_01, 2, 4);
  schreiben(draussen.datei("fremd"), fremd);
  const Bytes alt = beispiel::altdatei(Satz_1_01, 2, 5);

  const struct {
    const char* fall;
    std::function<void(const Testverzeichnis&)> aufbau;
  } faelle[] = {
      {"Sicherung als Link auf eine fremde Datei",
       [&](const Testverzeichnis& t) {
         symlink_anlegen(draussen.datei("fremd"), t.datei(bak_name));
       }},
      {"Sicherung als Link ins Leere",
       [&](const Testverzeichnis& t) { symlink_anlegen("nirgends", t.datei(bak_name)); }},
      {"Sicherung als Link auf ein Verzeichnis",
       [&](const Testverzeichnis& t) { symlink_anlegen(draussen.pfad(), t.datei(bak_name)); }},
      {"Sicherung als Link auf sich selbst",
       [&](const Testverzeichnis& t) { symlink_anlegen(bak_name, t.datei(bak_name)); }},
      {"Sicherung als harter Link auf eine fremde Datei, deren Konvertierung vorliegt",
       [&](const Testverzeichnis& t) {
         Testverzeichnis kopie;
         schreiben(kopie.datei("fertig.ltr"), fremd);
         Satz_3_00_Bild b;
         Speichermemo m;
         Zaehler z;
         in_lauf_konvertieren({system_dateisystem(), b, m, z}, kopie.pfad(), "fertig.ltr",
                              Satz_1_01);
         schreiben(t.datei("fertig.ltr"), lesen(kopie.datei("fertig.ltr")));
         hardlink_anlegen(draussen.datei("fremd"), t.datei(bak_name));
       }},
  };
  std::string nicht_hier;  // rows this system cannot set up
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    f.aufbau(t);
    if (!vorhanden(t.datei(bak_name))) {
      nicht_hier += std::string(nicht_hier.empty() ? "" : "; ") + f.fall;
      continue;
    }
    schreiben(t.datei("d.ltr"), alt);
    EXPECT_EQ(konvertieren_in(t, "d"), std::nullopt);
    ist_konvertierung(lesen(t.datei("d.ltr")), alt, Satz_1_01);
    EXPECT_EQ(lesen(t.datei(bak_name)), alt);
    EXPECT_EQ(lesen(draussen.datei("fremd")), fremd);
  }

  // Rule 6: a data file that is a link is left as it is, and so is what it leads to.
  Testverzeichnis t;
  if (symlink_anlegen(draussen.datei("fremd"), t.datei("l.ltr"))) {
    EXPECT_EQ(konvertieren_in(t, "l"), std::nullopt);
    EXPECT_EQ(system_dateisystem().eintrag(t.datei("l.ltr")).art, Eintragsart::link);
    EXPECT_EQ(lesen(draussen.datei("fremd")), fremd);
  } else {
    nicht_hier += std::string(nicht_hier.empty() ? "" : "; ") + "Datendatei als Link";
  }
  if (!nicht_hier.empty()) GTEST_SKIP() << "not on this system: " << nicht_hier;
}

// Where the system cannot tell a file's links, a backup is deleted and never truncated: another
// name may hold the same data.
TEST_F(Einzeldatei, UnbekannteLinksWerdenNieGekuerzt) {
  Testverzeichnis draussen;
  const Bytes fremd = beispiel::altdatei(Satz_1_01, 2, 4);
  schreiben(draussen.datei("fremd"), fremd);
  if (!hardlink_anlegen(draussen.datei("fremd"), tv.datei(bak_name)))
    GTEST_SKIP() << "no hard links on this system";
  // Its conversion is there, so the backup may go.
  schreiben(tv.datei("fertig.ltr"), orakel::konvertiert(fremd, Altformat::v1_01));
  const Bytes alt = beispiel::altdatei(Satz_1_01, 2, 5);
  schreiben(tv.datei("d.ltr"), alt);
  Fehlerdateisystem fs;
  fs.links_unbekannt();
  EXPECT_EQ(konvertieren("d", Satz_1_01, fs), std::nullopt);
  ist_konvertierung(lesen(tv.datei("d.ltr")), alt, Satz_1_01);
  EXPECT_EQ(lesen(draussen.datei("fremd")), fremd);
  for (const auto& a : fs.aufrufe())
    EXPECT_FALSE(a.op == Op::anlegen && a.pfad == tv.datei(bak_name)) << "the backup truncated";
}

// Named fixtures: old files and their conversions, byte for byte, the bytes without meaning
// that one record leaves to the next included. "harte_faelle" holds length bytes above capacity,
// NUL and a lone CR in the text, and records shorter than the one before. The oracle gives the
// same bytes, so neither it nor the conversion can drift alone.
TEST_F(Einzeldatei, BekannteDateienGebenBekannteBytes) {
  for (const char* name : {"drei_saetze", "harte_faelle"}) {
    for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
      const std::string stamm = std::string(BK_TESTDATEN) + "/" + name + "_" +
                                (format->art == Altformat::v1_00 ? "1_00" : "1_01");
      SCOPED_TRACE(stamm);
      const Bytes alt = lesen(stamm + ".ltr");
      const Bytes erwartet = lesen(stamm + ".4xx");
      EXPECT_EQ(orakel::konvertiert(alt, format->art), erwartet);
      Testverzeichnis t;
      schreiben(t.datei("f.ltr"), alt);
      Satz_3_00_Bild frisch;  // a fresh image, as at the start of a run
      Speichermemo m;
      ASSERT_EQ(in_lauf_konvertieren({system_dateisystem(), frisch, m, zaehler}, t.pfad(), "f.ltr",
                                     *format),
                std::nullopt);
      EXPECT_EQ(lesen(t.datei("f.ltr")), erwartet);
      EXPECT_EQ(lesen(t.datei(bak_name)), alt);
    }
  }
}
