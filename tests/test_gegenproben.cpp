// Faults that only a check of content finds: a disk that corrupts a write or a read, a journal
// that trusts a record number it should compare, names that differ only in case.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak(sicherung_name);

}  // namespace

// The read-back check catches what the disk changed, says so, and puts the original back; a
// data file written in capitals leaves no new file of the other spelling beside it.
TEST(Gegenprobe, PlatteVerfaelscht) {
  constexpr std::size_t satz = 5720;
  const struct {
    const char* fall;
    Verfaelschung art;
    std::uint64_t offset;
    std::string meldung;
  } faelle[] = {
      {"ein Zeichen von Feld_1 im Satz 1", Verfaelschung::schreiben_kippt, 3,
       "Prüfung: Satz 1 weicht ab"},
      {"die Satznummer des Satzes 2", Verfaelschung::schreiben_kippt, satz + 5488,
       "Prüfung: Satz 2 weicht ab"},
      {"die Lücke am Ende des Satzes 3", Verfaelschung::schreiben_kippt, 2 * satz + 5718,
       "Prüfung: Satz 3 weicht ab"},
      {"ein Byte zu viel", Verfaelschung::schreiben_haengt, 0,
       "Prüfung: die neue Datei hat nicht so viele Sätze wie die alte"},
      {"kurz gelesen im Satz 2", Verfaelschung::lesen_kurz, satz + 100,
       ea_fehlertext(EA_Fehler::lesefehler)},
      {"der Langtext im Satz 1 anders gelesen", Verfaelschung::lesen_kippt, 486,
       "Prüfung: Satz 1 weicht ab"},
  };
  const Bytes alt = beispiel::altdatei(Satz_1_01, 3, 5);
  for (const char* name : {"x.ltr", "X.LTR"}) {
    for (const auto& f : faelle) {
      SCOPED_TRACE(std::string(name) + ": " + f.fall);
      Testverzeichnis tv;
      schreiben(tv.datei(name), alt);
      Fehlerdateisystem fs;
      fs.verfaelschen(f.art, tv.datei(neuer_name(name)), f.offset);
      const auto meldung = konvertieren(fs, tv.pfad());
      EXPECT_TRUE(fs.verfaelscht());
      ASSERT_TRUE(meldung.has_value());
      std::string erwartet = "\"";
      erwartet += name;
      erwartet += "\" wurde nicht konvertiert und ist unverändert";
      EXPECT_NE(meldung->find(erwartet), std::string::npos) << *meldung;
      EXPECT_NE(meldung->find(f.meldung), std::string::npos) << *meldung;
      // The original alone, under its own name; no backup, no marker. The copy of the original
      // goes with its folder when it equals the original, which a disk that changes what is read
      // may not let it tell; then it stays, and holds the original.
      auto jetzt = abbild(tv.pfad());
      const auto ordner = std::find_if(jetzt.begin(), jetzt.end(), [](const auto& e) {
        return e.first.starts_with(originale_praefix);
      });
      if (ordner != jetzt.end()) {
        EXPECT_TRUE(f.art == Verfaelschung::lesen_kippt || f.art == Verfaelschung::lesen_kurz)
            << ordner->first;
        EXPECT_EQ(lesen(tv.pfad() + ordner->first + name), alt);
        jetzt.erase(ordner);
      }
      EXPECT_EQ(jetzt, (std::vector<std::pair<std::string, Bytes>>{{name, alt}}));
    }
  }
}

// The read-back check tells what it found by its own type: a record unlike its source or a count
// unlike the backup's; a new file it cannot open is a failure of the file layer.
TEST(Gegenprobe, PruefungsfehlerVonEigenemTyp) {
  constexpr std::size_t satz = 5720;
  const Bytes alt = beispiel::altdatei(Satz_1_01, 3, 5);
  const Bytes neu = orakel::konvertiert(alt, Altformat::v1_01);
  Bytes gekippt = neu;
  gekippt[satz + 3] ^= 1;  // a character of Feld_1 in record 2
  enum class Erwartet { nichts, pruefung, ea };
  const struct {
    const char* fall;
    std::optional<Bytes> neu;
    Erwartet erwartet;
  } faelle[] = {
      {"wie die alte", neu, Erwartet::nichts},
      {"ein Zeichen im Satz 2", gekippt, Erwartet::pruefung},
      {"ein Satz zu wenig", Bytes(neu.begin(), neu.end() - satz), Erwartet::pruefung},
      {"keine neue Datei", std::nullopt, Erwartet::ea},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis tv;
    schreiben(tv.datei(bak), alt);
    if (f.neu) schreiben(tv.datei("x.ltr"), *f.neu);
    Erwartet gefunden = Erwartet::nichts;
    try {
      konvertierung_pruefen(system_dateisystem(), tv.datei("x.ltr"), tv.datei(bak), Satz_1_01);
    } catch (const Pruefungsfehler& e) {
      gefunden = Erwartet::pruefung;
      EXPECT_TRUE(std::string_view(e.what()).starts_with("Prüfung: ")) << e.what();
    } catch (const EA_Fehler&) {
      gefunden = Erwartet::ea;
    }
    EXPECT_EQ(gefunden, f.erwartet);
  }
}

// A 4.xx file whose first record was deleted (so it begins with record number 2) is no partial
// conversion of a backup of the same records, and nothing is put back over it.
TEST(Gegenprobe, JournalVergleichtAuchDieErsteSatznummer) {
  const Bytes satz = beispiel::altsatz(Satz_1_01, 0, 9);
  Bytes zweimal = satz;
  zweimal.insert(zweimal.end(), satz.begin(), satz.end());
  const Bytes neu = orakel::konvertiert(zweimal, Altformat::v1_01);
  const Bytes ohne_ersten(neu.begin() + 5720, neu.end());  // numbered 2

  Testverzeichnis tv;
  schreiben(tv.datei(bak), zweimal);
  schreiben(tv.datei("x.ltr"), ohne_ersten);
  const auto vorher = abbild(tv.pfad());
  const auto meldung = konvertieren(system_dateisystem(), tv.pfad());
  ASSERT_TRUE(meldung.has_value());
  EXPECT_NE(meldung->find("Es wurde nichts verändert."), std::string::npos) << *meldung;
  EXPECT_EQ(abbild(tv.pfad()), vorher);
}

// The file list of the window: data files only, by name without regard to case.
TEST(Gegenprobe, DateilisteOhneRuecksichtAufSchreibweise) {
  Testverzeichnis tv;
  for (const char* n : {"b.ltr", "C.LTR", "a.ltr", "B2.ltr"}) schreiben(tv.datei(n), {1});
  schreiben(tv.datei("notiz.txt"), {1});
  verzeichnis_anlegen(tv.datei("v.ltr"));
  EXPECT_EQ(listen_namen(system_dateisystem(), tv.pfad()),
            (std::vector<std::string>{"a.ltr", "b.ltr", "B2.ltr", "C.LTR"}));
}

// A record that the read-back check's blocks cut in two is joined before it is compared: the
// file passes as it is, and a change on either side of the cut is found in that record.
TEST(Gegenprobe, SatzUeberDieBlockgrenze) {
  constexpr std::size_t satz = 5720, block = std::size_t{1} << 20;
  const Bytes alt = beispiel::altdatei(Satz_1_01, 400, 7);
  const Bytes neu = orakel::konvertiert(alt, Altformat::v1_01);
  const std::size_t geteilt = block / satz;  // from 0: the record across the first cut
  ASSERT_LT(geteilt * satz, block);
  ASSERT_GT((geteilt + 1) * satz, block);
  const struct {
    const char* fall;
    std::size_t byte;  // flipped, or none
    std::string meldung;
  } faelle[] = {
      {"wie die alte", 0, ""},
      {"vor dem Schnitt", geteilt * satz + Satz_3_00.Feld[0].offset, "Satz 184 weicht ab"},
      {"nach dem Schnitt", geteilt * satz + Satz_3_00.Satznummer.offset, "Satz 184 weicht ab"},
      {"nach dem zweiten Schnitt", (2 * block / satz) * satz + Satz_3_00.Satznummer.offset,
       "Satz 367 weicht ab"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis tv;
    schreiben(tv.datei(bak), alt);
    Bytes n = neu;
    if (f.byte > 0) n[f.byte] ^= 1;
    schreiben(tv.datei("x.ltr"), n);
    std::string gefunden;
    try {
      konvertierung_pruefen(system_dateisystem(), tv.datei("x.ltr"), tv.datei(bak), Satz_1_01);
    } catch (const Pruefungsfehler& e) {
      gefunden = e.what();
    }
    if (f.meldung.empty())
      EXPECT_EQ(gefunden, "");
    else
      EXPECT_NE(gefunden.find(f.meldung), std::string::npos) << gefunden;
  }
}
