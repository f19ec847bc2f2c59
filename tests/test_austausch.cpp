// Another user who may write the data directory swaps an entry the command listed or made,
// right before the command reaches it again: for a link to a file or folder of root's outside
// the directory, or for another name (hard link) of such a file. Nothing outside the directory
// is read, written or given away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzformate.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/lauf.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace {

using namespace testhilfe;
namespace fs = std::filesystem;

// fremder_ordner: a folder of the other user's in place of the one the run made.
enum class Tausch { link, harter_link, ordner_link, fremder_ordner };
const char* tausch_name(Tausch t) {
  switch (t) {
    case Tausch::link:
      return "link";
    case Tausch::harter_link:
      return "hard link";
    case Tausch::ordner_link:
      return "folder link";
    case Tausch::fremder_ordner:
      return "folder of another user";
  }
  return "?";
}

// What lies outside: a root-only file with a text of its own, and an empty folder.
struct Draussen {
  Testverzeichnis t;
  std::string datei = t.datei("geheim");
  std::string ordner = t.datei("ordner");
  const std::string text = "GEHEIM-4711-nur-fuer-root";
  struct stat vorher {};

  Draussen() {
    Bytes b(4096, '#');  // one block, the size of a small data file
    std::copy(text.begin(), text.end(), b.begin());
    schreiben(datei, b);
    ::chmod(datei.c_str(), 0600);
    fs::create_directory(ordner);
    ::stat(datei.c_str(), &vorher);
  }

  // The swap of the entry at pfad (moved aside, so nothing of it is lost to the check).
  void tauschen(const std::string& pfad, Tausch art, int nr) {
    const std::string weg = t.datei("weg" + std::to_string(nr));
    std::error_code f;
    fs::rename(pfad, weg, f);
    if (art == Tausch::link) fs::create_symlink(datei, pfad, f);
    if (art == Tausch::harter_link) fs::create_hard_link(datei, pfad, f);
    if (art == Tausch::ordner_link) fs::create_directory_symlink(ordner, pfad, f);
    if (art == Tausch::fremder_ordner && fs::create_directory(pfad, f)) {
      (void)::chown(pfad.c_str(), 4711, 4711);
      fremd = pfad;
    }
  }
  std::string fremd;

  // The file is as it was, the folder empty, and no file of the data directory holds the text
  // but the file itself under another name.
  void unberuehrt(const std::string& verzeichnis) const {
    struct stat jetzt {};
    ASSERT_EQ(::stat(datei.c_str(), &jetzt), 0);
    EXPECT_EQ(jetzt.st_uid, vorher.st_uid) << "given away";
    EXPECT_EQ(jetzt.st_gid, vorher.st_gid) << "given away";
    EXPECT_EQ(jetzt.st_mode, vorher.st_mode) << "opened to others";
    EXPECT_EQ(jetzt.st_size, vorher.st_size) << "written";
    const Bytes inhalt = lesen(datei);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), inhalt.begin())) << "written";
    EXPECT_TRUE(fs::is_empty(ordner)) << "copies went outside";
    std::error_code f;
    if (!fremd.empty() && fs::is_directory(fremd, f)) {
      EXPECT_TRUE(fs::is_empty(fremd)) << "copies went to the other user's folder";
    }
    for (const auto& e : fs::recursive_directory_iterator(verzeichnis)) {
      if (!e.is_regular_file() || e.is_symlink()) continue;
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0 || st.st_ino == vorher.st_ino) continue;
      const Bytes b = lesen(e.path().string());
      EXPECT_EQ(std::search(b.begin(), b.end(), text.begin(), text.end()), b.end())
          << "read into " << e.path();
    }
  }
};

bool ist_root() { return ::geteuid() == 0; }

// The data directory as a run finds it: two old files.
void anlegen(const Testverzeichnis& tv) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3, 'a'));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 'b'));
}

// The calls that reach an entry the run listed or made before, with the swaps that fit them.
bool greift_zu(const Aufruf& a) {
  return a.op == Op::oeffnen || a.op == Op::anlegen || a.op == Op::rechte_uebernehmen ||
         a.op == Op::eintrag;
}

}  // namespace

// Each call of a conversion that reaches an entry again, each kind of swap right before it.
TEST(Austausch, KonvertierungBleibtImVerzeichnis) {
  std::vector<Aufruf> sauber;
  {
    Testverzeichnis tv;
    anlegen(tv);
    Fehlerdateisystem fs;
    ASSERT_EQ(konvertieren(fs, tv.pfad()), std::nullopt);
    sauber = fs.aufrufe();
  }
  std::size_t laeufe = 0, gestoppt = 0;
  for (std::size_t k = 0; k < sauber.size(); ++k) {
    const Aufruf& a = sauber[k];
    // A call on an entry in the folder of originals, or the first after the folder was made:
    // the folder itself is swapped.
    const auto vorn = a.pfad.find(konv::originale_praefix);
    const bool im_ordner =
        (vorn != std::string::npos && a.pfad.find('/', vorn) != std::string::npos) ||
        (k > 0 && sauber[k - 1].op == Op::verzeichnis_anlegen);
    if ((!greift_zu(a) && !im_ordner) || a.pfad.ends_with(std::string(konv::sperr_name))) continue;
    for (const Tausch art :
         {Tausch::link, Tausch::harter_link, Tausch::ordner_link, Tausch::fremder_ordner}) {
      if ((art == Tausch::ordner_link || art == Tausch::fremder_ordner) != im_ordner) continue;
      SCOPED_TRACE("call " + std::to_string(k + 1) + " " + op_name(a.op) + " " + a.pfad + ", " +
                   tausch_name(art));
      Testverzeichnis tv;
      anlegen(tv);
      Draussen d;
      Fehlerdateisystem fs;
      std::size_t n = 0;
      bool ins_fremde = false;
      std::string gemacht;  // the folder the run made
      fs.vorher([&](const Aufruf& jetzt) {
        std::error_code f;
        if (!d.fremd.empty() && !fs::is_empty(d.fremd, f)) ins_fremde = true;
        if (jetzt.op == Op::verzeichnis_anlegen) gemacht = jetzt.pfad;
        if (n++ != k) return;
        const std::string ziel = im_ordner ? gemacht : jetzt.pfad;
        if (fs::exists(fs::symlink_status(ziel))) d.tauschen(ziel, art, 1);
      });
      const auto meldung = konvertieren(fs, tv.pfad());
      ++laeufe;
      if (meldung) ++gestoppt;
      d.unberuehrt(tv.pfad());
      EXPECT_FALSE(ins_fremde) << "a copy went to the other user's folder";
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(laeufe, 10u);
  std::printf("[ covered  ] %zu swaps, %zu runs stopped\n", laeufe, gestoppt);
}

// The restore: the new file beside the data file swapped after it was made, before it gets the
// data file's owner and mode and again before it is compared and renamed; an original in the
// folder swapped before it is copied.
TEST(Austausch, WiederherstellungGibtNichtsWeg) {
  if (!ist_root()) GTEST_SKIP() << "giving a file away needs root";
  std::size_t laeufe = 0;
  for (const Op op : {Op::rechte_uebernehmen, Op::sichern, Op::oeffnen, Op::umbenennen}) {
    for (const Tausch art : {Tausch::link, Tausch::harter_link}) {
      for (std::size_t welcher = 1; welcher <= 3; ++welcher) {
        SCOPED_TRACE(std::string(op_name(op)) + " #" + std::to_string(welcher) + ", " +
                     tausch_name(art));
        Testverzeichnis tv;
        anlegen(tv);
        Befehl c;
        ASSERT_EQ(c.ausfuehren(tv.pfad()), std::nullopt);
        // The data files belong to another user, whose owner the restore hands on.
        for (const char* n : {"a.ltr", "b.ltr"}) {
          ASSERT_EQ(::chown(tv.datei(n).c_str(), 4711, 4711), 0);
          ASSERT_EQ(::chmod(tv.datei(n).c_str(), 0666), 0);
        }
        Draussen d;
        Fehlerdateisystem fs;
        std::size_t n = 0;
        fs.vorher([&](const Aufruf& jetzt) {
          if (jetzt.op != op || ++n != welcher || jetzt.pfad.empty()) return;
          if (jetzt.pfad.ends_with(std::string(konv::sperr_name))) return;
          if (fs::exists(fs::symlink_status(jetzt.pfad))) d.tauschen(jetzt.pfad, art, 1);
        });
        konv::Satz_3_00_Bild bild;
        konv::Speichermemo memo;
        Hoerer h;
        const konv::Konvertkontext k{fs, bild, memo, h};
        try {
          (void)konv::originale_wiederherstellen(k, c.ergebnis.originale, tv.pfad(), false);
        } catch (const std::exception&) {
        }
        ++laeufe;
        d.unberuehrt(tv.pfad());
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("[ covered  ] %zu swaps during restores\n", laeufe);
}

// The lock's record goes to the lock's own file, whatever takes its name meanwhile.
TEST(Austausch, VermerkNurInDieSperre) {
  for (const Tausch art : {Tausch::link, Tausch::harter_link}) {
    for (std::size_t welcher = 1; welcher <= 4; ++welcher) {
      SCOPED_TRACE(std::string(tausch_name(art)) + ", record " + std::to_string(welcher));
      Testverzeichnis tv;
      anlegen(tv);
      Draussen d;
      Fehlerdateisystem fs;
      std::size_t n = 0;
      fs.vorher([&](const Aufruf& jetzt) {
        if (jetzt.op == Op::oeffnen && jetzt.pfad.ends_with(std::string(konv::sperr_name)) &&
            ++n == welcher)
          d.tauschen(jetzt.pfad, art, static_cast<int>(welcher));
      });
      const auto meldung = konvertieren(fs, tv.pfad());
      d.unberuehrt(tv.pfad());
      EXPECT_EQ(meldung, std::nullopt) << "the record has its own handle to go to";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// While a lock is held, no name in its directory or below is followed when it is a link, and a
// file is opened only as the one first seen at its name.
TEST(Austausch, GesperrtesVerzeichnisFolgtKeinemLink) {
  Testverzeichnis tv;
  Draussen d;
  fs::create_symlink(d.datei, tv.datei("x.ltr"));
  fs::create_hard_link(d.datei, tv.datei("h.ltr"));
  fs::create_directory_symlink(d.ordner, tv.datei("ordner"));
  schreiben(tv.datei("a.ltr"), Bytes(100, 1));
  konv::Dateisystem& echt = konv::system_dateisystem();
  const konv::Dateihandle sperre = echt.sperren(tv.datei(std::string(konv::sperr_name)));
  EXPECT_EQ(echt.eintrag(tv.datei("a.ltr")).art, konv::Eintragsart::datei);
  d.tauschen(tv.datei("a.ltr"), Tausch::harter_link, 1);
  const struct {
    const char* was;
    std::function<konv::Dateihandle()> aufruf;
    const char* ursache;
  } faelle[] = {
      {"read a link", [&] { return echt.oeffnen(tv.datei("x.ltr"), konv::Zugriff::lesen); },
       konv::ursache_link},
      {"write a link",
       [&] { return echt.oeffnen(tv.datei("x.ltr"), konv::Zugriff::lesen_schreiben); },
       konv::ursache_link},
      {"read a link past the cache",
       [&] { return echt.vom_datentraeger_oeffnen(tv.datei("x.ltr")); }, konv::ursache_link},
      {"truncate a link",
       [&] { return echt.anlegen(tv.datei("x.ltr"), konv::Anlegen::ueberschreiben); },
       konv::ursache_link},
      {"truncate a file of other names",
       [&] { return echt.anlegen(tv.datei("h.ltr"), konv::Anlegen::ueberschreiben); },
       konv::ursache_ausgetauscht},
      {"create in a linked folder",
       [&] { return echt.anlegen(tv.datei("ordner/neu.ltr"), konv::Anlegen::exklusiv); },
       konv::ursache_link},
      {"read a file swapped since it was seen",
       [&] { return echt.oeffnen(tv.datei("a.ltr"), konv::Zugriff::lesen); },
       konv::ursache_ausgetauscht},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    try {
      echt.schliessen(f.aufruf());
      ADD_FAILURE() << "opened";
    } catch (const konv::EA_Fehler& e) {
      EXPECT_EQ(e.ursache(), f.ursache);
    }
  }
  EXPECT_THROW((void)echt.verzeichnis_lesen(tv.datei("ordner/"), "*"), konv::EA_Fehler);
  EXPECT_EQ(echt.eintrag(tv.datei("x.ltr")).art, konv::Eintragsart::link);
  echt.schliessen(sperre);
  d.unberuehrt(tv.pfad());
}
