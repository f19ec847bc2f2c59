// Nothing is lost: whatever file operation fails, and in what way, every file's data stay whole
// under its own name or in "Literatur.Bak", and the message says which.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehler_dateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string bak(sicherung_name);
// The guard's message on a backup it cannot assign to any file: its figures, then this.
bool bewacht(const std::string& meldung) {
  return meldung.starts_with("\"Literatur.Bak\" (") &&
         meldung.find(
             ") enthält Daten, die sich keiner Datendatei dieses Verzeichnisses "
             "eindeutig zuordnen lassen. ") != std::string::npos &&
         meldung.ends_with(" Es wurde nichts verändert.");
}
const std::string nur_in_bak = "Ihre Daten stehen vollständig in \"Literatur.Bak\"";

std::vector<Original> originale(const Altsatz_Layout& format) {
  Bytes mit_rest = beispiel::altdatei(format, 4, 3);
  mit_rest.resize(mit_rest.size() + 17, 0x42);  // a trailing piece, which stays in the backup
  return {{"eins.ltr", beispiel::altdatei(format, 6, 1)},
          {"zwei.ltr", beispiel::altdatei(format, 1, 2)},
          {"drei.ltr", mit_rest}};
}

// Every file is its original or its complete conversion; else its whole original is in the
// backup, and the message says so. The message is one of those the user is meant to see.
void nichts_verloren_gemeldet(const Testverzeichnis& tv, const std::vector<Original>& orig,
                              const Altsatz_Layout& format,
                              const std::optional<std::string>& meldung) {
  if (meldung) {
    const bool bekannt =
        *meldung == "E/A-Fehler 103" || bewacht(*meldung) ||
        // a failure of the system before anything changed, in its own words
        *meldung == EA_Fehler::system(code::eio, {}).what() ||
        *meldung == EA_Fehler::system(code::voll, {}).what() ||
        *meldung == EA_Fehler::system(code::verweigert, {}).what() ||
        (meldung->starts_with("Die Datei \"") &&
         (meldung->find("wurde nicht konvertiert und ist unverändert: ") != std::string::npos ||
          meldung->find(nur_in_bak) != std::string::npos));
    EXPECT_TRUE(bekannt) << *meldung;
  }
  std::vector<std::string> nur_gesichert;
  EXPECT_TRUE(nichts_verloren(tv, orig, format, &nur_gesichert));
  for (const auto& name : nur_gesichert)
    EXPECT_TRUE(meldung && (meldung->find(nur_in_bak) != std::string::npos || bewacht(*meldung)))
        << name << " is only in the backup, and the message does not say so: "
        << meldung.value_or("(none)");
}

}  // namespace

// A backup is removed only after the file converted from it is flushed and its directory entry
// made durable.
TEST(Verlustfreiheit, SicherungFaelltErstNachDemSichern) {
  Testverzeichnis tv;
  for (const auto& o : originale(Satz_1_01)) schreiben(tv.datei(o.name), o.inhalt);
  Fehler_Dateisystem fs;
  ASSERT_EQ(konvertieren(fs, tv.pfad(), Satz_1_01), std::nullopt);
  const auto& a = fs.aufrufe();
  int entfernt = 0;
  bool verschoben = false;  // a file was moved onto the backup's name: a later move replaces it
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool ersetzt = a[i].op == Op::umbenennen && a[i].nach == tv.datei(bak) && verschoben;
    verschoben = verschoben || (a[i].op == Op::umbenennen && a[i].nach == tv.datei(bak));
    const bool sicherung_weg = ersetzt || ((a[i].op == Op::loeschen || a[i].op == Op::anlegen) &&
                                           a[i].pfad == tv.datei(bak));
    if (!sicherung_weg) continue;
    if (a[i].op != Op::anlegen) ++entfernt;  // truncated, then deleted: one removal
    // The file converted last before this point: the last one written.
    std::string zuletzt;
    std::size_t geschrieben = 0;
    for (std::size_t j = 0; j < i; ++j)
      if (a[j].op == Op::schreiben && !a[j].pfad.ends_with(sperr_name) &&
          a[j].pfad.find(originale_praefix) == std::string::npos) {
        zuletzt = a[j].pfad;
        geschrieben = j;
      }
    ASSERT_FALSE(zuletzt.empty());
    std::size_t gesichert = 0, verzeichnis = 0;
    for (std::size_t j = geschrieben; j < i; ++j) {
      if (a[j].op == Op::sichern && a[j].pfad == zuletzt) gesichert = j;
      if (a[j].op == Op::verzeichnis_sichern && gesichert != 0) verzeichnis = j;
    }
    EXPECT_GT(gesichert, geschrieben) << zuletzt << " flushed after its last write";
    EXPECT_GT(verzeichnis, gesichert) << "the directory made durable after that";
  }
  EXPECT_EQ(entfernt, 2) << "two backups, each replaced by the next move or deleted";
}

// A backup that belongs to no file stops the command with the guard's message; every file keeps
// its data, and a file whose data are only in that backup is named by it.
TEST(Verlustfreiheit, FremdeSicherungWirdBewacht) {
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    SCOPED_TRACE(format->version);
    const auto orig = originale(*format);
    Testverzeichnis tv;
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
    schreiben(tv.datei(bak), Bytes(1000, 0x33));
    const auto meldung = konvertieren(system_dateisystem(), tv.pfad(), *format);
    ASSERT_TRUE(meldung);
    EXPECT_TRUE(bewacht(*meldung)) << *meldung;
    nichts_verloren_gemeldet(tv, orig, *format, meldung);
    EXPECT_EQ(lesen(tv.datei(bak)), Bytes(1000, 0x33));
  }
}

TEST(Verlustfreiheit, JedeOperationScheitertDerReiheNach) {
  const struct {
    const char* art;
    int code;
    Fehlerart fehlerart;
  } arten[] = {{"E/A-Fehler einmal", code::eio, Fehlerart::einmal},
               {"E/A-Fehler von da an", code::eio, Fehlerart::dauerhaft},
               {"Datenträger voll", code::voll, Fehlerart::dauerhaft},
               {"Zugriff verweigert", code::verweigert, Fehlerart::einmal},
               {"kurzes Schreiben", 0, Fehlerart::kurz}};
  std::size_t laeufe = 0, operationen = 0;
  const char* nte = std::getenv("BK_JEDE_NTE");
  const std::size_t schritt =
      nte != nullptr && std::atoi(nte) > 1 ? static_cast<std::size_t>(std::atoi(nte)) : 1;
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    const auto orig = originale(*format);
    std::vector<Aufruf> sauber;
    {
      Testverzeichnis tv;
      for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
      Fehler_Dateisystem fs;
      ASSERT_EQ(konvertieren(fs, tv.pfad(), *format), std::nullopt);
      sauber = fs.aufrufe();
    }
    operationen += sauber.size();
    for (std::size_t art_nr = 0; art_nr < std::size(arten); ++art_nr) {
      const auto& art = arten[art_nr];
      // BK_JEDE_NTE: only every n-th call, each kind of failure at another offset, where a
      // system's emulation makes each run slow (the Windows build under Wine).
      for (std::size_t k = 1 + art_nr % schritt; k <= sauber.size(); k += schritt) {
        if (art.fehlerart == Fehlerart::kurz && sauber[k - 1].op != Op::schreiben) continue;
        SCOPED_TRACE(std::string(format->version) + ", " + art.art + ", call " + std::to_string(k) +
                     " " + op_name(sauber[k - 1].op) + " " + sauber[k - 1].pfad);
        ++laeufe;
        Testverzeichnis tv;
        for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
        Fehler_Dateisystem fs;
        fs.fehler_bei(k, art.code, art.fehlerart);
        const auto meldung = konvertieren(fs, tv.pfad(), *format);
        nichts_verloren_gemeldet(tv, orig, *format, meldung);

        // A second run completes the rest, or stops with a message; it loses nothing.
        const auto zweite = konvertieren(system_dateisystem(), tv.pfad(), *format);
        nichts_verloren_gemeldet(tv, orig, *format, zweite);
        if (!zweite) {
          for (const auto& o : orig)
            EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(o.name)), o.inhalt, *format)) << o.name;
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf(
      "[ covered  ] %zu file operations of two batches, %zu failing runs, every %zu. call\n",
      operationen, laeufe, schritt);
}
