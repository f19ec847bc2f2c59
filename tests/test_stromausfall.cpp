// A power cut after every step of a batch: the files keep what was made durable and, of what
// was not, all, none or the first half. The next command on that state loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/speicherdateisystem.hpp"
#include "tests/support/stichprobe.hpp"
#include "tests/support/vergleich.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string pfad = "/strom/";

}  // namespace

TEST(Stromausfall, NachJedemSchritt) {
  std::size_t zustaende = 0, vollendet = 0, schritte = 0;
  // Three files of the same record count, and of different counts (one of more than one write,
  // one with a trailing piece); a name in capitals, which is written anew in small letters.
  const struct {
    const char* fall;
    std::uint64_t saetze[3];
  } verzeichnisse[] = {{"gleiche Satzzahl", {3, 3, 3}}, {"verschiedene Satzzahl", {200, 3, 1}}};
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    for (const auto& v : verzeichnisse) {
      std::vector<Original> orig;
      const char* dateinamen[] = {"a.ltr", "B.LTR", "c.ltr"};
      for (std::size_t i = 0; i < 3; ++i)
        orig.push_back({dateinamen[i], beispiel::altdatei(*format, v.saetze[i], i + 1)});
      orig[2].inhalt.resize(orig[2].inhalt.size() + 11, 0x42);
      Speicherdateisystem lauf(pfad);
      for (const auto& o : orig) lauf.datei_setzen(o.name, o.inhalt);
      lauf.bilder_aufnehmen(true);
      ASSERT_EQ(konvertieren(lauf, pfad, *format), std::nullopt);
      // The default folder holds every original byte for byte.
      const auto ordner = originale_ordner(lauf, pfad);
      ASSERT_EQ(ordner.size(), 1u);
      for (const auto& o : orig) EXPECT_EQ(lauf.datei(ordner[0] + "/" + o.name), o.inhalt);
      const std::size_t versatz = schritte;
      schritte += lauf.bilder();

      for (std::size_t i = 0; i < lauf.bilder(); ++i) {
        if (!genommen(i, versatz)) continue;
        for (const Rest namen : {Rest::alles, Rest::nichts, Rest::anfang}) {
          for (const Rest daten : {Rest::alles, Rest::nichts, Rest::anfang}) {
            SCOPED_TRACE(std::string(format->version) + ", " + v.fall + ", cut after step " +
                         std::to_string(i) + ", names: " + rest_name(namen) +
                         ", data: " + rest_name(daten));
            ++zustaende;
            Speicherdateisystem fs = lauf.nach_stromausfall(i, namen, daten);
            // Rule 2: once any original is touched, every copy is durable in its folder.
            const bool beruehrt = std::any_of(orig.begin(), orig.end(), [&](const Original& o) {
              return fs.datei(o.name) != o.inhalt;
            });
            if (beruehrt) {
              const auto jetzt_ordner = originale_ordner(fs, pfad);
              ASSERT_EQ(jetzt_ordner.size(), 1u);
              for (const auto& o : orig)
                EXPECT_EQ(fs.datei(jetzt_ordner[0] + "/" + o.name), o.inhalt)
                    << "copy of " << o.name;
            }
            const auto meldung = konvertieren(fs, pfad, *format);
            vollendet += meldung ? 0 : 1;
            const auto sicherung = fs.datei(std::string(sicherung_name));
            // Every state our own steps leave is clear: the next command completes.
            EXPECT_EQ(meldung, std::nullopt);
            // Nothing stray: the data files under their names, the backup, the marker, the
            // lock's file and folders of copies.
            for (const auto& n : fs.verzeichnis_lesen(pfad, "*")) {
              const bool bekannt =
                  n == sicherung_name || n == version_name || n == sperr_name ||
                  n.starts_with(originale_praefix) ||
                  std::any_of(orig.begin(), orig.end(), [&](const Original& o) {
                    return n == (meldung ? o.name : neuer_name(o.name)) || n == o.name;
                  });
              EXPECT_TRUE(bekannt) << "stray " << n;
            }
            for (const auto& o : orig) {
              const auto jetzt =
                  fs.datei(neuer_name(o.name)) ? fs.datei(neuer_name(o.name)) : fs.datei(o.name);
              const bool da = jetzt && !orakel::abweichung(*jetzt, o.inhalt, format->art);
              if (!meldung) {
                // Each name holds the conversion of its own original: no backup under a wrong one.
                EXPECT_TRUE(da) << o.name << " is not converted, and the command said nothing";
              } else if (!da && !(jetzt && *jetzt == o.inhalt)) {
                EXPECT_TRUE(sicherung && *sicherung == o.inhalt) << o.name << " is lost";
              }
            }
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
  std::printf(
      "[ covered  ] %zu steps (every %zu. cut after), %zu crash states; the next command completed "
      "on %zu\n",
      schritte, jede_nte(), zustaende, vollendet);
}

// What two FUSE drivers do: fusefat takes only the first write of each handle into a file of
// one cluster, so that the lock's file kept the batch's first record; on ntfs-3g a move is a
// hard link and an unlink, so that a file may have its old name and the backup's at once.
// Killed or cut off after any step, the next command on that medium completes.
TEST(Stromausfall, WasFuseTreiberHinterlassen) {
  const std::vector<Original> orig = {{"a.ltr", beispiel::altdatei(Satz_1_01, 3, 1)},
                                      {"B.LTR", beispiel::altdatei(Satz_1_01, 1, 2)}};
  const struct {
    const char* treiber;
    std::uint64_t cluster;
    bool ueber_link;
  } treiber[] = {{"fusefat", vermerk_block, false}, {"ntfs-3g", 0, true}};
  for (const auto& t : treiber) {
    SCOPED_TRACE(t.treiber);
    auto wie_der_treiber = [&](Speicherdateisystem& fs) {
      fs.wie_fusefat(t.cluster);
      fs.umbenennen_ueber_link(t.ueber_link);
    };
    Speicherdateisystem lauf(pfad);
    wie_der_treiber(lauf);
    for (const auto& o : orig) lauf.datei_setzen(o.name, o.inhalt);
    lauf.bilder_aufnehmen(true);
    ASSERT_EQ(konvertieren(lauf, pfad, Satz_1_01), std::nullopt);
    const auto sperre = lauf.datei(std::string(sperr_name));
    ASSERT_TRUE(sperre);
    const Vermerk zuletzt = vermerk_aus_bytes(
        std::string_view(reinterpret_cast<const char*>(sperre->data()), sperre->size()));
    EXPECT_EQ(zuletzt.art, Vermerk::Art::abgeschlossen);
    EXPECT_EQ(zuletzt.name, "B.LTR") << "the last record, not the first";

    for (std::size_t i = 0; i < lauf.bilder(); ++i) {
      for (const Rest rest : {Rest::alles, Rest::nichts}) {
        SCOPED_TRACE("after step " + std::to_string(i) + ", not yet durable: " + rest_name(rest));
        Speicherdateisystem fs = lauf.nach_stromausfall(i, rest, rest);
        wie_der_treiber(fs);
        EXPECT_EQ(konvertieren(fs, pfad, Satz_1_01), std::nullopt);
        for (const auto& o : orig) {
          const auto jetzt = fs.datei(neuer_name(o.name));
          EXPECT_TRUE(jetzt && !orakel::abweichung(*jetzt, o.inhalt, Satz_1_01.art)) << o.name;
        }
        for (const auto& n : fs.verzeichnis_lesen(pfad, "*"))
          EXPECT_TRUE(n == sperr_name || n == sicherung_name || n == version_name ||
                      n.starts_with(originale_praefix) || n == neuer_name(orig[0].name) ||
                      n == neuer_name(orig[1].name))
              << "stray " << n;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Power cuts that keep the changes not yet durable out of order: each kept, dropped or torn on
// its own, as FAT, which has no journal to order its directory updates, may leave them. Every
// combination where there are few, else the known patterns and random ones with a fixed seed.
namespace {

constexpr std::size_t alle_bis = 4096;    // every combination up to this many
constexpr std::size_t stichproben = 160;  // else this many

struct Zaehlung {
  std::size_t schritte = 0, zustaende = 0, gemeldet = 0;
};

// pruefen(fs, geordnet) for each distinct state a cut after any step of lauf leaves; geordnet:
// each file's writes survived in order. false stops.
template <class Pruefen>
void nach_jedem_ausfall(const Speicherdateisystem& lauf, Zaehlung& z, Pruefen pruefen) {
  std::mt19937 zufall(28);
  std::set<std::size_t> gesehen;
  const std::size_t versatz = z.schritte;
  z.schritte += lauf.bilder();
  for (std::size_t i = 0; i < lauf.bilder(); ++i) {
    if (!genommen(i, versatz)) continue;
    for (const auto& wahl : schicksale(lauf.offene_aenderungen(i), alle_bis, zufall)) {
      Speicherdateisystem fs = lauf.nach_stromausfall(i, wahl);
      if (!gesehen.insert(std::hash<std::string>{}(fs.abbild())).second) continue;
      ++z.zustaende;
      SCOPED_TRACE("cut after step " + std::to_string(i) + ", fates " + schicksal_text(wahl));
      if (!pruefen(fs, lauf.daten_in_reihenfolge(i, wahl)) || ::testing::Test::HasFailure()) return;
    }
  }
}

// Where the bytes of an original are now: under its name, as the backup, or as a copy in a
// folder (default folders and ablage).
bool original_da(Speicherdateisystem& fs, const Original& o, const std::string& ablage = {}) {
  if (fs.datei(o.name) == o.inhalt || fs.datei(std::string(sicherung_name)) == o.inhalt)
    return true;
  std::vector<std::string> ordner = originale_ordner(fs, pfad);
  if (!ablage.empty()) ordner.push_back(ablage);
  return std::any_of(ordner.begin(), ordner.end(),
                     [&](const std::string& d) { return fs.datei(d + "/" + o.name) == o.inhalt; });
}

bool ist_konvertiert(Speicherdateisystem& fs, const Original& o, const Altsatzlayout& format) {
  const auto jetzt = fs.datei(neuer_name(o.name));
  return jetzt && !orakel::abweichung(*jetzt, o.inhalt, format.art);
}

std::vector<Original> kleine_originale() {
  std::vector<Original> orig = {{"a.ltr", beispiel::altdatei(Satz_1_01, 2, 1)},
                                {"B.LTR", beispiel::altdatei(Satz_1_01, 1, 2)}};
  orig[1].inhalt.resize(orig[1].inhalt.size() + 7, 0x42);
  return orig;
}

}  // namespace

// The next command after the cut: it converts every file and says nothing, or it stops with a
// message and every original is still whole somewhere; never "complete" with one not converted.
TEST(Stromausfall, InBeliebigerReihenfolge) {
  const std::string ablage = "Ablage";
  // A file of more records than one buffer writes at once, whose new file takes several writes.
  std::vector<Original> lang = kleine_originale();
  lang.push_back({"c.ltr", beispiel::altdatei(Satz_1_01, 200, 3)});
  // Two files of the same bytes, so that the backup's bytes alone cannot tell the settled
  // backup of the one from the original of the other; one of the same length but other bytes.
  std::vector<Original> gleich = kleine_originale();
  gleich.insert(gleich.begin() + 1, {"a2.ltr", gleich[0].inhalt});
  Bytes anders = gleich[0].inhalt;
  anders[40] ^= 0x01;
  gleich.push_back({"d.ltr", anders});
  // A backup the command before left: settled, or with a record that no longer counts (its
  // file holds the whole conversion), which the first move needs gone durably first.
  enum class Vorher { nichts, abgeschlossen, ohne_vermerk };
  const std::vector<Original> schon = {{"d.ltr", beispiel::altdatei(Satz_1_01, 3, 4)}};
  const struct {
    const char* fall;
    bool eigene_ablage, ohne;
    std::vector<Original> orig;
    Vorher vorher = Vorher::nichts;
  } faelle[] = {{"folder of copies beside the data", false, false, kleine_originale()},
                {"--sicherung ZIEL", true, false, kleine_originale()},
                {"a file of several writes", false, false, lang},
                {"--ohne-sicherung", false, true, kleine_originale()},
                {"--ohne-sicherung, files of the same bytes and length", false, true, gleich},
                {"a settled backup of the command before", false, false, kleine_originale(),
                 Vorher::abgeschlossen},
                {"a settled backup of the command before, --ohne-sicherung", false, true,
                 kleine_originale(), Vorher::abgeschlossen},
                {"a backup of the command before without a record", false, false,
                 kleine_originale(), Vorher::ohne_vermerk}};
  Zaehlung z;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    std::vector<Original> orig = f.orig;
    Speicherdateisystem lauf(pfad);
    const Befehlsoptionen opt =
        optionen(f.eigene_ablage ? pfad + ablage + "/" : std::string(), f.ohne, &Satz_1_01);
    if (f.vorher != Vorher::nichts) {
      for (const auto& o : schon) lauf.datei_setzen(o.name, o.inhalt);
      Befehl davor;
      ASSERT_EQ(davor.ausfuehren(pfad, opt, lauf), std::nullopt);
      ASSERT_EQ(lauf.datei(std::string(sicherung_name)), schon.back().inhalt);
      // A lock's file of no valid record: the journal judges the backup by the files alone.
      if (f.vorher == Vorher::ohne_vermerk)
        lauf.datei_setzen(std::string(sperr_name), Bytes(vermerk_block, '\n'));
      orig.insert(orig.end(), schon.begin(), schon.end());
    }
    for (const auto& o : f.orig) lauf.datei_setzen(o.name, o.inhalt);
    if (f.eigene_ablage) {
      lauf.verzeichnis_anlegen(pfad + ablage);
      lauf.verzeichnis_sichern(pfad);
    }
    lauf.bilder_aufnehmen(true);
    Befehl erster;
    ASSERT_EQ(erster.ausfuehren(pfad, opt, lauf), std::nullopt);
    nach_jedem_ausfall(lauf, z, [&](Speicherdateisystem& fs, bool geordnet) {
      // Before the first original is touched its copy is whole where the command keeps them.
      const bool beruehrt = std::any_of(f.orig.begin(), f.orig.end(), [&](const Original& o) {
        return fs.datei(o.name) != o.inhalt;
      });
      for (const auto& o : f.orig) {
        if (!beruehrt || f.ohne) break;
        const std::vector<std::string> ordner =
            f.eigene_ablage ? std::vector<std::string>{ablage} : originale_ordner(fs, pfad);
        EXPECT_TRUE(std::any_of(
            ordner.begin(), ordner.end(),
            [&](const std::string& d) { return fs.datei(d + "/" + o.name) == o.inhalt; }))
            << "no durable copy of " << o.name << " once an original is touched";
      }
      // Rule 2: a folder with a whole list holds under each name it lists that original.
      std::vector<std::string> ordner = originale_ordner(fs, pfad);
      if (f.eigene_ablage) ordner.push_back(ablage);
      for (const auto& d : ordner) {
        const auto liste = liste_lesen(fs, pfad + d + "/");
        for (const auto& e : liste ? liste->dateien : std::vector<Originalliste::Datei>{}) {
          const auto o = std::find_if(orig.begin(), orig.end(),
                                      [&](const Original& x) { return x.name == e.name; });
          EXPECT_TRUE(o != orig.end() && fs.datei(d + "/" + e.name) == o->inhalt)
              << d << " lists " << e.name << " without holding it";
        }
      }
      // (The marker of the command before says nothing of this one.)
      const bool markiert =
          f.vorher == Vorher::nichts && fs.datei(std::string(version_name)).has_value();
      Befehl naechster;
      const auto meldung = naechster.ausfuehren(pfad, opt, fs);
      // Rule 1: once the marker is durable so is every file's settled record: nothing goes back.
      for (const auto& o : orig) {
        for (const bool unlesbar : {false, true}) {
          EXPECT_FALSE(markiert && std::count(naechster.hoerer.hinweise.begin(),
                                              naechster.hoerer.hinweise.end(),
                                              wiederhergestellt_meldung(o.name, unlesbar)) > 0)
              << o.name << " put back after the marker";
        }
      }
      if (meldung) {
        ++z.gemeldet;
        for (const auto& o : orig)
          EXPECT_TRUE(ist_konvertiert(fs, o, Satz_1_01) || original_da(fs, o, ablage))
              << o.name << " is lost; the command said: " << *meldung;
        // A stop is owed only to a file whose writes a cut kept out of order (the journal
        // cannot tie it to its backup), or to a torn copy in ZIEL before any original was
        // touched.
        EXPECT_TRUE(!geordnet || (!beruehrt && f.eigene_ablage))
            << "stopped where it could go on: " << *meldung;
        return true;
      }
      for (const auto& o : orig)
        EXPECT_TRUE(ist_konvertiert(fs, o, Satz_1_01))
            << o.name << " is not converted, and the command said nothing";
      // Written, or left as the whole record a run before wrote.
      EXPECT_TRUE(
          (naechster.ergebnis.version_geschrieben || naechster.ergebnis.version_unveraendert) &&
          fs.datei(std::string(version_name)));
      if (naechster.ergebnis.version_unveraendert) {
        EXPECT_EQ(fs.datei(std::string(version_name))->size(), Versionssatz.groesse);
      }
      return true;
    });
  }
  std::printf(
      "[ covered  ] %zu steps (every %zu. cut after), %zu distinct states, %zu stopped with a "
      "message\n",
      z.schritte, jede_nte(), z.zustaende, z.gemeldet);
}

// A restore cut off at any point: the next restore puts every original back and says nothing
// else, or stops with a message while each data file is still its original or its conversion;
// the folder of copies is never touched.
TEST(Stromausfall, WiederherstellenInBeliebigerReihenfolge) {
  const std::vector<Original> orig = kleine_originale();
  Speicherdateisystem lauf(pfad);
  for (const auto& o : orig) lauf.datei_setzen(o.name, o.inhalt);
  Befehl erster;
  ASSERT_EQ(erster.ausfuehren(pfad, optionen({}, false, &Satz_1_01), lauf), std::nullopt);
  const std::string ordner = erster.ergebnis.originale;
  ASSERT_FALSE(ordner.empty());
  lauf.bilder_aufnehmen(true);
  Satz_3_00_Bild bild;
  Speichermemo memo;
  Konvertbeobachter beobachter;
  originale_wiederherstellen({lauf, bild, memo, beobachter}, ordner, pfad, false);
  for (const auto& o : orig) ASSERT_EQ(lauf.datei(o.name), o.inhalt);
  Zaehlung z;
  const std::string ordner_name = ordner.substr(pfad.size(), ordner.size() - pfad.size() - 1);
  nach_jedem_ausfall(lauf, z, [&](Speicherdateisystem& fs, bool) {
    std::optional<std::string> meldung;
    Wiederherstellung w;
    try {
      w = originale_wiederherstellen({fs, bild, memo, beobachter}, ordner, pfad, false);
    } catch (const std::exception& e) {
      meldung = e.what();
    }
    for (const auto& o : orig)
      EXPECT_EQ(fs.datei(ordner_name + "/" + o.name), o.inhalt) << "copy of " << o.name;
    if (meldung) {
      ++z.gemeldet;
      for (const auto& o : orig)
        EXPECT_TRUE(fs.datei(o.name) == o.inhalt || ist_konvertiert(fs, o, Satz_1_01))
            << o.name << " is neither original nor converted; the restore said: " << *meldung;
      return true;
    }
    for (const auto& d : w.dateien)
      EXPECT_TRUE(d.art == Wiederherstellungsdatei::Art::ersetzt ||
                  d.art == Wiederherstellungsdatei::Art::original)
          << d.name << " called edited or missing";
    for (const auto& o : orig) EXPECT_EQ(fs.datei(o.name), o.inhalt) << o.name << " not put back";
    EXPECT_FALSE(fs.datei(std::string(version_name))) << "the marker stays";
    return true;
  });
  std::printf(
      "[ covered  ] %zu steps (every %zu. cut after), %zu distinct states, %zu stopped with a "
      "message\n",
      z.schritte, jede_nte(), z.zustaende, z.gemeldet);
}
