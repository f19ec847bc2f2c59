// Nothing is lost: whatever file operation fails, and in what way, every file's data stay whole
// under its own name or in "Literatur.Bak", and the message says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/stichprobe.hpp"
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

std::vector<Original> originale(const Altsatzlayout& format) {
  Bytes mit_rest = beispiel::altdatei(format, 4, 3);
  mit_rest.resize(mit_rest.size() + 17, 0x42);  // a trailing piece, which stays in the backup
  return {{"eins.ltr", beispiel::altdatei(format, 6, 1)},
          {"zwei.ltr", beispiel::altdatei(format, 1, 2)},
          {"drei.ltr", mit_rest}};
}

// Every file is its original or its complete conversion; else its whole original is in the
// backup, and the message says so. The message is one of those the user is meant to see.
void nichts_verloren_gemeldet(const Testverzeichnis& tv, const std::vector<Original>& orig,
                              const Altsatzlayout& format,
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
  Fehlerdateisystem fs;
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
  const std::size_t schritt = jede_nte();
  for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
    const auto orig = originale(*format);
    std::vector<Aufruf> sauber;
    {
      Testverzeichnis tv;
      for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
      Fehlerdateisystem fs;
      ASSERT_EQ(konvertieren(fs, tv.pfad(), *format), std::nullopt);
      sauber = fs.aufrufe();
    }
    operationen += sauber.size();
    for (std::size_t art_nr = 0; art_nr < std::size(arten); ++art_nr) {
      const auto& art = arten[art_nr];
      // Every n-th call only (BK_JEDE_NTE), each kind of failure at another offset.
      for (std::size_t k = 1 + art_nr % schritt; k <= sauber.size(); k += schritt) {
        if (art.fehlerart == Fehlerart::kurz && sauber[k - 1].op != Op::schreiben) continue;
        SCOPED_TRACE(std::string(format->version) + ", " + art.art + ", call " + std::to_string(k) +
                     " " + op_name(sauber[k - 1].op) + " " + sauber[k - 1].pfad);
        ++laeufe;
        Testverzeichnis tv;
        for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
        Fehlerdateisystem fs;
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

// A flush that fails is never a success: whichever flush of a command fails, the command ends
// with a message and loses nothing. On Linux a failed fsync marks the pages clean, so that a
// later flush of the same file succeeds on data that never reached the medium. (The core's
// steps are the same on Windows, where these runs would take minutes under Wine.)
#ifndef _WIN32
TEST(Verlustfreiheit, GescheitertesSichernIstNieErfolg) {
  const auto orig = originale(Satz_1_01);
  Testverzeichnis ablage;
  auto vorbereiten = [&](const Testverzeichnis& tv) {
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
  };
  // The command before: all converted, the last backup settled; then a new file.
  auto nach_einem_lauf = [&](const Testverzeichnis& tv) {
    vorbereiten(tv);
    ASSERT_EQ(konvertieren(system_dateisystem(), tv.pfad(), Satz_1_01), std::nullopt);
    schreiben(tv.datei("vier.ltr"), beispiel::altdatei(Satz_1_01, 2, 4));
  };
  auto mit_vier = orig;
  mit_vier.push_back({"vier.ltr", beispiel::altdatei(Satz_1_01, 2, 4)});
  using Lauf = std::function<std::optional<std::string>(Dateisystem&, const Testverzeichnis&)>;
  const Lauf befehl = [](Dateisystem& fs, const Testverzeichnis& tv) {
    return konvertieren(fs, tv.pfad(), Satz_1_01);
  };
  const struct {
    const char* fall;
    std::function<void(const Testverzeichnis&)> aufbau;
    Lauf lauf;
    const std::vector<Original>& dateien;
  } faelle[] = {
      {"the folder of originals beside the data", vorbereiten, befehl, orig},
      {"--sicherung ZIEL",
       [&](const Testverzeichnis& tv) {
         vorbereiten(tv);
         for (const auto& o : orig) std::filesystem::remove(ablage.datei(o.name));
         std::filesystem::remove(ablage.datei(std::string(originale_liste_name)));
       },
       [&](Dateisystem& fs, const Testverzeichnis& tv) -> std::optional<std::string> {
         Befehl b;
         return b.ausfuehren(tv.pfad(), optionen(ablage.pfad()), fs);
       },
       orig},
      // A leftover settled backup goes before the new file's hot record.
      {"a settled backup of the command before", nach_einem_lauf, befehl, mit_vier},
      // The journal puts a partial file back first.
      {"a partial file put back",
       [&](const Testverzeichnis& tv) {
         vorbereiten(tv);
         const Bytes k = konvertiert(orig[2].inhalt);
         std::filesystem::rename(tv.datei(orig[2].name), tv.datei(bak));
         schreiben(tv.datei(orig[2].name), Bytes(k.begin(), k.begin() + 5720 + 99));
         schreiben(tv.datei(std::string(sperr_name)),
                   zeile_bytes(vermerk_zeile(orig[2].name, orig[2].inhalt.size())));
       },
       befehl, orig},
      {"the restore of the originals",
       [&](const Testverzeichnis& tv) {
         vorbereiten(tv);
         ASSERT_EQ(konvertieren(system_dateisystem(), tv.pfad(), Satz_1_01), std::nullopt);
       },
       [](Dateisystem& fs, const Testverzeichnis& tv) -> std::optional<std::string> {
         Satz_3_00_Bild bild;
         Speichermemo memo;
         Konvertbeobachter stumm;
         try {
           const auto ordner = originale_ordner(fs, tv.pfad());
           if (ordner.size() != 1) return "no folder";
           originale_wiederherstellen({fs, bild, memo, stumm}, tv.pfad() + ordner[0] + "/",
                                      tv.pfad(), false);
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::nullopt;
       },
       orig},
  };
  std::size_t laeufe = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    std::vector<Aufruf> sauber;
    {
      Testverzeichnis tv;
      f.aufbau(tv);
      Fehlerdateisystem fs;
      ASSERT_EQ(f.lauf(fs, tv), std::nullopt);
      sauber = fs.aufrufe();
    }
    for (const Op op : {Op::sichern, Op::verzeichnis_sichern}) {
      const auto n = static_cast<std::size_t>(
          std::count_if(sauber.begin(), sauber.end(), [&](const Aufruf& a) { return a.op == op; }));
      EXPECT_GT(n, 0u);
      for (std::size_t k = 1; k <= n; ++k) {
        SCOPED_TRACE(std::string(op_name(op)) + " " + std::to_string(k) + " of " +
                     std::to_string(n));
        ++laeufe;
        Testverzeichnis tv;
        f.aufbau(tv);
        Fehlerdateisystem fs;
        fs.fehler_bei(op, k, code::eio);
        const auto meldung = f.lauf(fs, tv);
        EXPECT_TRUE(fs.ausgeloest());
        EXPECT_TRUE(meldung) << "a failed flush ended as success";
        EXPECT_TRUE(nichts_verloren(tv, f.dateien, Satz_1_01));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("[ covered  ] %zu failing flushes\n", laeufe);
}
#endif

// Four races between a check and its step: another program changes the directory right before
// the step, after the check passed. The step's own guard holds: the command stops with a message,
// nothing of the other program's bytes or of an original is lost, and no marker is written.
TEST(Verlustfreiheit, ZweiteWacheJedesWettlaufs) {
#ifdef _WIN32
  // Two of the four cannot happen on Windows, and the others took minutes under Wine.
  GTEST_SKIP() << "natively only";
#endif
  const Bytes a = beispiel::altdatei(Satz_1_01, 3, 1), b = beispiel::altdatei(Satz_1_01, 2, 2);
  // The other program's bytes: a file of its own, or bytes appended, fewer than a record so
  // that the check of the records alone does not see them.
  const Bytes fremd(700, 0x5a), stueck(100, 0x5b);
  struct Fall {
    const char* fall;
    std::string datei;         // the file of the command
    bool abgeschlossen_davor;  // a command before left b.ltr's backup settled
    Op op;                     // the step, on the path of
    std::string an;
    // The change, on the data directory, and where the other program's bytes are afterwards
    std::function<void(const Testverzeichnis&)> aendern;
    std::function<bool(const Testverzeichnis&)> fremdes_da;
  };
  auto anhaengen = [&](const Testverzeichnis& t, const std::string& name) {
    Bytes x = lesen(t.datei(name));
    x.insert(x.end(), stueck.begin(), stueck.end());
    schreiben(t.datei(name), x);
  };
  auto endet_mit_fremdem = [&](const Testverzeichnis& t, const std::string& name) {
    if (!vorhanden(t.datei(name))) return false;
    const Bytes x = lesen(t.datei(name));
    return x.size() >= stueck.size() &&
           std::equal(stueck.begin(), stueck.end(), x.end() - static_cast<long>(stueck.size()));
  };
  const Fall faelle[] = {
      // Rule 4: the settled backup, judged at the start, changed before the first move needs
      // its name.
      {"the settled backup changed after the journal's check", "a.ltr", true, Op::anlegen,
       "Kopie1.neu", [&](const Testverzeichnis& t) { anhaengen(t, bak); },
       [&](const Testverzeichnis& t) { return endet_mit_fremdem(t, bak); }},
      // Rule 7: the backup written to while its file is converted (POSIX: Windows lets no
      // other handle write it meanwhile).
      {"the backup changed while its file is converted", "a.ltr", false, Op::sichern, "a.ltr",
       [&](const Testverzeichnis& t) { anhaengen(t, bak); },
       [&](const Testverzeichnis& t) {
         return endet_mit_fremdem(t, "a.ltr") || endet_mit_fremdem(t, bak);
       }},
      // The new name, free when planned, taken before the new file is created (POSIX: one
      // name for both spellings on Windows).
      {"the new name taken before the new file", "A.LTR", false, Op::anlegen, "A.ltr",
       [&](const Testverzeichnis& t) { schreiben(t.datei("A.ltr"), fremd); },
       [&](const Testverzeichnis& t) {
         return vorhanden(t.datei("A.ltr")) && lesen(t.datei("A.ltr")) == fremd;
       }},
      // The backup's name, free after the removal, taken before the move.
      {"the backup's name taken before the move", "a.ltr", false, Op::umbenennen, "a.ltr",
       [&](const Testverzeichnis& t) { schreiben(t.datei(bak), fremd); },
       [&](const Testverzeichnis& t) {
         return vorhanden(t.datei(bak)) && lesen(t.datei(bak)) == fremd;
       }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis t;
    std::vector<Original> orig = {{f.datei, a}};
    if (f.abgeschlossen_davor) {
      schreiben(t.datei("b.ltr"), b);
      ASSERT_EQ(konvertieren(system_dateisystem(), t.pfad(), Satz_1_01), std::nullopt);
      orig.push_back({"b.ltr", b});
    }
    schreiben(t.datei(f.datei), a);
    Fehlerdateisystem fs;
    bool geaendert = false;
    fs.vorher([&](const Aufruf& x) {
      if (geaendert || x.op != f.op || !x.pfad.ends_with("/" + f.an)) return;
      geaendert = true;
      f.aendern(t);
    });
    const auto meldung = konvertieren(fs, t.pfad(), Satz_1_01);
    ASSERT_TRUE(geaendert) << "the step was not reached";
    EXPECT_TRUE(meldung) << "the command went on as if nothing had changed";
    EXPECT_TRUE(f.fremdes_da(t)) << "the other program's bytes are lost";
    EXPECT_EQ(vorhanden(t.datei(std::string(version_name))), f.abgeschlossen_davor)
        << "a marker written by this command";
    std::vector<std::string> nur_gesichert;
    for (const auto& o : orig) {
      const std::string jetzt = t.datei(o.name);
      const bool da =
          (vorhanden(jetzt) &&
           (lesen(jetzt) == o.inhalt || ist_konvertierung(lesen(jetzt), o.inhalt, Satz_1_01))) ||
          (vorhanden(t.datei(bak)) && lesen(t.datei(bak)) == o.inhalt);
      bool kopie = false;
      for (const auto& ordner : originale_ordner(system_dateisystem(), t.pfad()))
        kopie = kopie || (vorhanden(t.datei(ordner + "/" + o.name)) &&
                          lesen(t.datei(ordner + "/" + o.name)) == o.inhalt);
      EXPECT_TRUE(da || kopie) << o.name << " lost";
    }
  }
}
