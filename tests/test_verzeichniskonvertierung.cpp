// The directory command: its order of names, what it leaves alone, its lock, its space check,
// a stop in the middle and the rights it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak_name(sicherung_name);
const std::string marker_name(version_name);

}  // namespace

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
  Speichermemo memo;
  Konvertbeobachter beobachter;
  std::vector<std::string> gemeldet;
  const auto erg =
      verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01,
                               [&](const Eintragsergebnis& e) { gemeldet.push_back(e.name); });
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
  Speichermemo memo;
  Konvertbeobachter beobachter;
  std::vector<std::string> gemeldet;
  verzeichnis_konvertieren({system_dateisystem(), bild, memo, beobachter}, tv.pfad(), Satz_1_01,
                           [&](const Eintragsergebnis& e) { gemeldet.push_back(e.name); });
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
      Fehlerdateisystem fs;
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
    Fehlerdateisystem fs;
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
  Speichermemo memo;
  Konvertbeobachter beobachter;
  const Konvertkontext k{system_dateisystem(), bild, memo, beobachter};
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
  for (const std::string& andere : {d + "./", d + "../Daten/", oben.datei("verweis/"),
                                    oben.datei("hier/Daten/"), oben.datei("hier/verweis/./")}) {
    EXPECT_THROW((Verzeichnissperre{fs, andere}), Sperrkonflikt) << andere;
    EXPECT_TRUE(sperre_belegt(fs, andere)) << andere;
  }
  EXPECT_FALSE(vorhanden(oben.datei(std::string(sperr_name))))
      << "no lock's file in the directory above";
}
#endif

TEST(Verzeichniskonvertierung, PlatzWirdVorherGeprueft) {
  Testverzeichnis t;
  const Bytes a = beispiel::altdatei(Satz_1_01, 199, 1);
  schreiben(t.datei("a.ltr"), a);
  const auto vorher = abbild(t.pfad());
  Fehlerdateisystem vier_k;
  vier_k.einheit_setzen(4096);
  vier_k.art_setzen(Dateisystemart::unbekannt);
  const std::uint64_t n = planen(vier_k, t.pfad(), Satz_1_01).benoetigt;
  // Rule 2: the new file and the copy of the original beside it.
  ASSERT_GE(n, 199u * 5720 + a.size());
  EXPECT_EQ(n, 317u * 4096) << "as counted below";
  EXPECT_LT(planen(vier_k, t.pfad(), &Satz_1_01, false).benoetigt, 199u * 5720 + a.size());
  const std::string wo =
      " Gerechnet in Zuordnungseinheiten von 4 KB auf dem Datenträger von \"" + t.pfad() + "\".";
  const struct {
    std::uint64_t frei;
    std::string meldung;
  } faelle[] = {
      // 278 units for the new file, 32 for the copy, one each for its list, the marker's new
      // file and the lock's, two for the directory and two for the folder: 317, 1,2 MB (200
      // records would need 1,25 MB exactly, which rounds apart from a byte less).
      {1'000'000, "Für die Konvertierung werden 1,2 MB benötigt; frei sind 1 MB." + wo},
      // Too close for MB: the bytes.
      {n - 1, "Für die Konvertierung werden " + gruppiert(n) + " Bytes benötigt; frei sind " +
                  gruppiert(n - 1) + " Bytes." + wo},
  };
  for (const auto& f : faelle) {
    Fehlerdateisystem fs;
    fs.frei_setzen(f.frei);
    fs.einheit_setzen(4096);
    fs.art_setzen(Dateisystemart::unbekannt);
    Befehl b;
    const auto meldung = b.ausfuehren(t.pfad(), Satz_1_01, fs);
    ASSERT_TRUE(meldung);
    EXPECT_EQ(*meldung, f.meldung);
    EXPECT_EQ(abbild(t.pfad()), vorher);
  }
  // Figures that suffice never read as too few.
  EXPECT_EQ(platz_meldung("x", 1'363'968, 1'925'120),
            "Für x werden 1,3 MB benötigt; frei sind 1,8 MB.");
  // Near figures in one unit: "0,5 MB" beside "504 KB" would read as enough.
  EXPECT_EQ(platz_meldung("x", 512 * 1024, 504 * 1024),
            "Für x werden 512 KB benötigt; frei sind 504 KB.");
  EXPECT_EQ(platz_meldung("x", 504 * 1024, 3 << 20),
            "Für x werden 504 KB benötigt; frei sind 3.072 KB.");
  EXPECT_EQ(platz_meldung("x", 1'460'000, 1'450'000),
            "Für x werden 1.460.000 Bytes benötigt; frei sind 1.450.000 Bytes.");
}

// Each file in whole allocation units, the marker's new file, the lock's file and two units for
// the directory of a file system of unknown kind (its names' entries twice over and one unit):
// figures worked out by hand from the record sizes (656 bytes old, 5720 new).
TEST(Verzeichniskonvertierung, PlatzNachZuordnungseinheit) {
  constexpr std::uint64_t k128 = 128 * 1024;
  const struct {
    std::uint64_t einheit;
    std::vector<std::uint64_t> saetze;
    std::uint64_t benoetigt;
    bool zweiter_name = false;  // "a.ltr" has a hard link beside it
  } faelle[] = {
      // 23 records: 131560 bytes new, two 128 KiB clusters; marker and lock one each.
      {k128, {23}, 6 * k128},
      // Then 100 records (572000 bytes, 5 clusters) while the first original (15088 bytes,
      // one cluster) has gone: 2 + 5 - 1 = 6 at the peak.
      {k128, {23, 100}, 10 * k128},
      // The same with 4 KiB blocks: 33 blocks new, 4 for the original; the second file's 140
      // blocks at the peak: 33 + 140 - 4 = 169.
      {4096, {23}, (33 + 4) * 4096},
      {4096, {23, 100}, (169 + 4) * 4096},
      // 512-byte units: the lock's record fills a block of 4096 bytes, eight units; the five
      // names' entries (24, 28, 20, 20 and 16 bytes) twice over take one unit.
      {512, {23}, (257 + 1 + 8 + 2) * 512},
      // The first file has a second name: its blocks stay taken when its backup goes, so the
      // peak is 33 + 140.
      {4096, {23, 100}, (173 + 4) * 4096, true},
  };
  for (const auto& f : faelle) {
    Testverzeichnis t;
    for (std::size_t i = 0; i < f.saetze.size(); ++i)
      schreiben(t.datei(std::string(1, static_cast<char>('a' + i)) + ".ltr"),
                beispiel::altdatei(Satz_1_01, f.saetze[i], i + 1));
    if (f.zweiter_name) {
      ASSERT_TRUE(hardlink_anlegen(t.datei("a.ltr"), t.datei("a.zweitname")));
    }
    Fehlerdateisystem fs;
    fs.einheit_setzen(f.einheit);
    fs.art_setzen(Dateisystemart::unbekannt);
    EXPECT_EQ(planen(fs, t.pfad(), &Satz_1_01, false).benoetigt, f.benoetigt)
        << f.einheit << " bytes a unit, " << f.saetze.size() << " files"
        << (f.zweiter_name ? ", a second name" : "");
  }
}

// A directory's growth by the names written into it, worked out by hand from each format's
// entries: FAT 32 bytes and a long-name slot per 13 UTF-16 units, exFAT two entries and one per
// 15 units, NTFS an index entry of 82 bytes and the name in UTF-16, 8-aligned.
TEST(Verzeichniskonvertierung, VerzeichnisWaechstUmDieNamen) {
  std::vector<std::string> lang;
  for (int i = 0; i < 60; ++i)
    lang.push_back("Literaturverzeichnis_Abteilung_Nummer_" + std::to_string(10 + i) + ".ltr");
  using A = Dateisystemart;
  const struct {
    A art;
    std::uint64_t einheit;
    std::vector<std::string> namen;
    bool neu;
    std::uint64_t bytes;
  } faelle[] = {
      // 44 units: 4 slots and the short entry, 160 bytes; 9600 for 60: three clusters.
      {A::fat, 4096, lang, false, 3 * 4096},
      {A::fat, 32768, lang, true, 32768},
      {A::fat, 4096, {}, true, 4096},  // "." and ".." alone
      {A::fat, 4096, {}, false, 0},
      {A::fat, 32, {"abcdefghi.ltr"}, false, 64},
      {A::fat, 32, {"abcdefghij.ltr"}, false, 96},
      {A::fat, 32, {"Übersicht.ltr"}, false, 64},  // 13 units in 14 bytes
      // File and stream entry and three name entries: 160 bytes, the same 9600.
      {A::exfat, 4096, lang, false, 3 * 4096},
      {A::exfat, 131072, lang, true, 131072},
      {A::exfat, 32, {"abcdefghijk.ltr"}, false, 96},
      {A::exfat, 32, {"abcdefghijkl.ltr"}, false, 128},
      // 176 bytes an entry, 10560 twice over, an index block, 60 file records: 22 clusters.
      {A::ntfs, 4096, lang, false, 22 * 4096},
      // 52 bytes an entry, 3120 twice over and a unit: three.
      {A::unbekannt, 4096, lang, false, 3 * 4096},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(verzeichnis_wachstum(f.art, f.einheit, f.namen, f.neu), f.bytes)
        << static_cast<int>(f.art) << ", unit " << f.einheit << ", " << f.namen.size() << " names"
        << (f.neu ? ", new" : "");
}

// pruefe and konvertiere state one figure: the run counts the lock's file as pruefe does, from
// before it was taken, and copies to a folder of the same file system count in both.
TEST(Verzeichniskonvertierung, PruefeUndLaufRechnenGleich) {
  Testverzeichnis t;
  schreiben(t.datei("a.ltr"), beispiel::altdatei(Satz_1_01, 3, 1));
  Fehlerdateisystem messen;
  messen.einheit_setzen(4096);
  const Plan p = planen(messen, t.pfad(), Satz_1_01);
  ASSERT_GT(p.benoetigt, 0u);
  // --sicherung ZIEL on the same file system: the copy (one unit), its list (one) and ZIEL's
  // growth by the names of both and their temporary ones (16 to 24 bytes, 84 twice over and a
  // unit: two), as the default folder's copies count.
  Testverzeichnis ziel;
  const std::uint64_t ohne = planen(messen, t.pfad(), &Satz_1_01, false).benoetigt;
  EXPECT_EQ(planen(messen, t.pfad(), &Satz_1_01, false, ziel.pfad()).benoetigt, ohne + 4 * 4096);
  const auto vorher = abbild(t.pfad());
  for (const std::uint64_t frei : {p.benoetigt - 1, p.benoetigt}) {
    Fehlerdateisystem fs;
    fs.einheit_setzen(4096);
    fs.frei_setzen(frei);
    fs.sperre_kostet(4096);
    Befehl b;
    const auto meldung = b.ausfuehren(t.pfad(), Satz_1_01, fs);
    if (frei == p.benoetigt) {
      EXPECT_EQ(meldung, std::nullopt) << "pruefe's figure free, and refused";
    } else {
      ASSERT_TRUE(meldung);
      EXPECT_NE(meldung->find(gruppiert(p.benoetigt) + " Bytes benötigt"), std::string::npos)
          << *meldung;
      EXPECT_EQ(abbild(t.pfad()), vorher);
    }
  }
}

namespace {

// What a run tells its observer: each progress report, and the interrupt's notice.
struct Protokoll : Konvertbeobachter {
  struct Meldung {
    Phase phase;
    std::uint64_t satz, gesamt;
  };
  std::vector<Meldung> meldungen;
  std::vector<std::string> abbrueche;
  std::optional<Phase> abbrechen_in;  // asks to stop at the first report of that phase
  std::size_t meldungen_beim_abbruch = 0;
  void fortschritt(Phase p, std::uint64_t satz, std::uint64_t gesamt) override {
    meldungen.push_back({p, satz, gesamt});
    if (abbrechen_in == p) abbruch_anfordern();
  }
  void abbruch(const std::string& name) override {
    abbrueche.push_back(name);
    meldungen_beim_abbruch = meldungen.size();
  }
  // The reports of that phase, in order.
  [[nodiscard]] std::vector<std::size_t> von(Phase p) const {
    std::vector<std::size_t> i;
    for (std::size_t k = 0; k < meldungen.size(); ++k)
      if (meldungen[k].phase == p) i.push_back(k);
    return i;
  }
};

}  // namespace

// Every phase of a command reports from its start to its end: the files recognised, the bytes
// of the originals copied and then checked, before the first file's records.
TEST(Verzeichniskonvertierung, FortschrittInJederPhase) {
  Testverzeichnis t;
  std::uint64_t bytes = 0;
  for (const auto& [name, saetze] : {std::pair{"a.ltr", 3}, {"b.ltr", 5}, {"c.ltr", 1}}) {
    const Bytes b = beispiel::altdatei(Satz_1_01, static_cast<std::uint64_t>(saetze), 1);
    schreiben(t.datei(name), b);
    bytes += b.size();
  }
  Satz_3_00_Bild bild;
  Speichermemo memo;
  Protokoll p;
  verzeichnis_konvertieren({system_dateisystem(), bild, memo, p}, t.pfad(), Satz_1_01);
  struct Soll {
    Phase phase;
    std::uint64_t gesamt;
  };
  std::size_t vorher = 0;
  for (const Soll s : {Soll{Phase::erkennen, 3}, Soll{Phase::kopieren, bytes},
                       Soll{Phase::kopien_pruefen, bytes}}) {
    const auto i = p.von(s.phase);
    ASSERT_FALSE(i.empty()) << static_cast<int>(s.phase);
    EXPECT_GE(i.front(), vorher) << "after the phase before";
    vorher = i.back();
    std::uint64_t stand = 0;
    for (const std::size_t k : i) {
      EXPECT_EQ(p.meldungen[k].gesamt, s.gesamt) << static_cast<int>(s.phase);
      EXPECT_GE(p.meldungen[k].satz, stand) << "rising";
      stand = p.meldungen[k].satz;
    }
    EXPECT_EQ(stand, s.gesamt) << "to the end of phase " << static_cast<int>(s.phase);
  }
  EXPECT_LT(vorher, p.von(Phase::schreiben).front()) << "the copies before the first record";
  EXPECT_TRUE(p.abbrueche.empty());
}

// An interrupt in any phase: the observer hears at once which file goes back (none while the
// copies are made), nothing is reported after that, and the directory is as it was.
TEST(Verzeichniskonvertierung, AbbruchInJederPhaseMeldetSichSofort) {
  struct Fall {
    Phase phase;
    const char* zurueck;
  };
  for (const Fall f : {Fall{Phase::kopieren, ""}, Fall{Phase::kopien_pruefen, ""},
                       Fall{Phase::schreiben, "a.ltr"}, Fall{Phase::pruefen, "a.ltr"}}) {
    Testverzeichnis t;
    const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 5, 2);
    schreiben(t.datei("a.ltr"), a);
    schreiben(t.datei("b.ltr"), b);
    Satz_3_00_Bild bild;
    Speichermemo memo;
    Protokoll p;
    p.abbrechen_in = f.phase;
    EXPECT_THROW(
        verzeichnis_konvertieren({system_dateisystem(), bild, memo, p}, t.pfad(), Satz_1_01),
        Abgebrochen);
    abbruch_zuruecksetzen();
    ASSERT_EQ(p.abbrueche.size(), 1u) << static_cast<int>(f.phase);
    EXPECT_EQ(p.abbrueche[0], f.zurueck);
    EXPECT_EQ(p.meldungen_beim_abbruch, p.meldungen.size()) << "nothing reported after it";
    EXPECT_EQ(lesen(t.datei("a.ltr")), a);
    EXPECT_EQ(lesen(t.datei("b.ltr")), b);
    EXPECT_FALSE(vorhanden(t.datei(bak_name)));
    EXPECT_TRUE(originale_ordner(system_dateisystem(), t.pfad()).empty()) << "no copies left";
  }
}

// An interrupt puts the file back; when that fails, the message says where its data are, never
// that the file is unchanged, and the next run puts it back.
TEST(Verzeichniskonvertierung, AbbruchLegtDieDateiZurueck) {
  struct Abbrecher : Konvertbeobachter {
    Phase phase;
    void fortschritt(Phase p, std::uint64_t satz, std::uint64_t) override {
      if (p == phase && satz == 2) abbruch_anfordern();
    }
  };
  for (const bool zuruecklegen_scheitert : {false, true})
    for (const Phase phase : {Phase::schreiben, Phase::pruefen}) {
      SCOPED_TRACE(zuruecklegen_scheitert);
      Testverzeichnis t;
      const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 5, 2);
      schreiben(t.datei("a.ltr"), a);
      schreiben(t.datei("b.ltr"), b);
      Fehlerdateisystem fs;
      // The move back from the backup fails once the interrupt is asked for.
      if (zuruecklegen_scheitert)
        fs.vorher([&](const testhilfe::Aufruf& c) {
          if (c.op == Op::umbenennen && abbruch_angefordert() && c.pfad == t.datei(bak_name))
            fs.fehler_bei(Op::umbenennen, fs.anzahl(Op::umbenennen), code::eio);
        });
      Satz_3_00_Bild bild;
      Speichermemo memo;
      Abbrecher abbrecher;
      abbrecher.phase = phase;
      try {
        verzeichnis_konvertieren({fs, bild, memo, abbrecher}, t.pfad(), Satz_1_01);
        ADD_FAILURE() << "not stopped";
      } catch (const std::exception& e) {
        if (zuruecklegen_scheitert) {
          EXPECT_EQ(std::string(e.what()).rfind(
                        "Die Datei \"a.ltr\" wurde nicht konvertiert. Ihre Daten stehen "
                        "vollständig in \"Literatur.Bak\"; der nächste Aufruf der "
                        "Konvertierung stellt sie wieder her",
                        0),
                    0u)
              << e.what();
          EXPECT_EQ(lesen(t.datei(bak_name)), a);
        } else {
          EXPECT_STREQ(e.what(), "Abgebrochen: Die Datei \"a.ltr\" ist unverändert.");
        }
      }
      abbruch_zuruecksetzen();
      if (zuruecklegen_scheitert) {
        Befehl nochmal;
        EXPECT_EQ(nochmal.ausfuehren(t.pfad(), Satz_1_01), std::nullopt);
        EXPECT_EQ(lesen(t.datei("a.ltr")), orakel::konvertiert(a, Altformat::v1_01));
        continue;
      }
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

#ifdef _WIN32
// A directory's flush is asked of the system, through the hold while a lock holds it: one that is
// not there fails with its name, held or not.
TEST(Verzeichniskonvertierung, VerzeichnisseGesichertDurchIhrenHalt) {
  Testverzeichnis t;
  ASSERT_TRUE(CreateDirectoryW(als_pfad(t.datei("unter")).wstring().c_str(), nullptr));
  Dateisystem& fs = system_dateisystem();
  const struct {
    const char* fall;
    std::string pfad;
    bool gesperrt, da;
  } faelle[] = {
      {"the data directory", t.pfad(), false, true},
      {"the data directory, held", t.pfad(), true, true},
      {"a folder in it, held", t.datei("unter"), true, true},
      {"a folder that is not there", t.datei("fehlt"), false, false},
      {"a folder that is not there, in the held directory", t.datei("fehlt"), true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    std::optional<Verzeichnissperre> sperre;
    if (f.gesperrt) sperre.emplace(fs, t.pfad());
    if (f.da) {
      EXPECT_NO_THROW(fs.verzeichnis_sichern(f.pfad));
      continue;
    }
    try {
      fs.verzeichnis_sichern(f.pfad);
      ADD_FAILURE() << "flushed a directory that is not there";
    } catch (const EA_Fehler& e) {
      EXPECT_EQ(e.pfad(), f.pfad);
      EXPECT_TRUE(e.systemcode() == ERROR_FILE_NOT_FOUND || e.systemcode() == ERROR_PATH_NOT_FOUND)
          << e.systemcode();
    }
  }
}

// While the lock holds the directory a file opens only as the one first seen at its name: one
// put there behind the layer's back is refused before a byte is read; one the layer itself
// renamed there, or made anew after deleting the first, is not.
TEST(Verzeichniskonvertierung, DateiNurAlsDieZuerstGesehene) {
  using Schritt = std::function<void(Dateisystem&, const Testverzeichnis&)>;
  const auto fremd_ersetzt = [](Dateisystem&, const Testverzeichnis& t) {
    ASSERT_TRUE(MoveFileExW(als_pfad(t.datei("b.ltr")).wstring().c_str(),
                            als_pfad(t.datei("a.ltr")).wstring().c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  };
  const auto selbst_ersetzt = [](Dateisystem& fs, const Testverzeichnis& t) {
    fs.umbenennen(t.datei("b.ltr"), t.datei("a.ltr"), true);
  };
  const auto neu_angelegt = [](Dateisystem& fs, const Testverzeichnis& t) {
    fs.loeschen(t.datei("a.ltr"));
    fs.schliessen(fs.anlegen(t.datei("a.ltr"), Anlegen::exklusiv));
  };
  const struct {
    const char* fall;
    Schritt schritt;
    bool verweigert;
  } faelle[] = {
      {"left as it was", [](Dateisystem&, const Testverzeichnis&) {}, false},
      {"replaced by another program", fremd_ersetzt, true},
      {"replaced by the layer's own rename", selbst_ersetzt, false},
      {"deleted and made anew by the layer", neu_angelegt, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    schreiben(t.datei("a.ltr"), beispiel::altdatei(Satz_1_01, 2, 1));
    schreiben(t.datei("b.ltr"), beispiel::altdatei(Satz_1_01, 3, 2));
    Dateisystem& fs = system_dateisystem();
    const Verzeichnissperre sperre(fs, t.pfad());
    ASSERT_EQ(fs.eintrag(t.datei("a.ltr")).art, Eintragsart::datei);
    ASSERT_EQ(fs.eintrag(t.datei("b.ltr")).art, Eintragsart::datei);
    f.schritt(fs, t);
    try {
      fs.schliessen(fs.oeffnen(t.datei("a.ltr"), Zugriff::lesen));
      EXPECT_FALSE(f.verweigert) << "opened a file put there by another";
    } catch (const EA_Fehler& e) {
      EXPECT_TRUE(f.verweigert) << e.what();
      EXPECT_EQ(e.ursache(), ursache_ausgetauscht);
    }
  }
}

// The hidden and system attributes a backup took with its data file are its own: cleared, it
// goes before the next file moves and at the next command's start, as pruefe's plan says.
TEST(Verzeichniskonvertierung, EigeneAttributeDerSicherungGehenMitIhr) {
  Testverzeichnis t;
  const Bytes a = beispiel::altdatei(Satz_1_01, 2, 1);
  const Bytes b = beispiel::altdatei(Satz_1_01, 3, 2);
  schreiben(t.datei("a.ltr"), a);
  schreiben(t.datei("b.ltr"), b);
  constexpr DWORD vs = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const auto attribute = [&](const std::string& name) {
    return GetFileAttributesW(als_pfad(t.datei(name)).wstring().c_str()) & vs;
  };
  for (const char* name : {"a.ltr", "b.ltr"})
    SetFileAttributesW(als_pfad(t.datei(name)).wstring().c_str(), vs);
  if (attribute("a.ltr") != vs) GTEST_SKIP() << "the file system keeps no hidden attribute";

  Befehl lauf;
  ASSERT_EQ(lauf.ausfuehren(t.pfad()), std::nullopt) << "a's backup went before b moved";
  for (const auto& [name, alt] : {std::pair{"a.ltr", a}, std::pair{"b.ltr", b}}) {
    EXPECT_EQ(orakel::abweichung(lesen(t.datei(name)), alt, Altformat::v1_01), std::nullopt);
    EXPECT_EQ(attribute(name), vs) << name;
  }
  EXPECT_EQ(attribute(bak_name), vs) << "b's backup, still as it was moved";
  const Plan p = planen(system_dateisystem(), t.pfad(), Satz_1_01);
  EXPECT_TRUE(p.sicherung_attribute.versteckt && p.sicherung_attribute.system);

  // A command that converts nothing leaves the settled backup, attributes and all.
  Befehl zweiter;
  ASSERT_EQ(zweiter.ausfuehren(t.pfad()), std::nullopt);
  ASSERT_TRUE(vorhanden(t.datei(bak_name)));
  EXPECT_EQ(attribute(bak_name), vs);
  EXPECT_EQ(orakel::abweichung(lesen(t.datei("b.ltr")), b, Altformat::v1_01), std::nullopt);
  EXPECT_EQ(attribute("b.ltr"), vs);
}
#endif
