// "Version.ver": written as a whole into a new file and moved over the old name, never through
// a link, and left as it was when writing fails.
#include <gtest/gtest.h>

#include <functional>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/versionsdatei.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

const std::string marker_name(version_name);

}  // namespace

TEST(Versionsdatei, WirdErsetztNieDurchschrieben) {
  // The expected record is 104 zero bytes except for the two at offsets 16 and 17. Every write
  // checked below must produce exactly these bytes, whatever stood at the name before.
  Bytes erwartet(104, 0);
  erwartet[16] = 0x2C;
  erwartet[17] = 0x01;

  Testverzeichnis tv;
  const std::string datei = tv.datei(marker_name);
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "none before";
  // 300 bytes, longer than the record. Writing in place without truncating would leave bytes past
  // 104, so the read equals the record only if the file was replaced as a whole.
  schreiben(datei, Bytes(300, 0xAB));
  version_anlegen(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "any content before";
  schreiben(datei, Bytes(300, 0xAB));
  // version_speichern has to replace the file the same way version_anlegen does.
  version_speichern(system_dateisystem(), tv.pfad());
  EXPECT_EQ(lesen(datei), erwartet) << "replaced as a whole";
}

// A link of that name is replaced; what it leads to stays as it was.
TEST(Versionsdatei, LinkWirdErsetzt) {
  Bytes erwartet(104, 0);
  erwartet[16] = 0x2C;
  erwartet[17] = 0x01;
  // nicht_hier gathers the link kinds this system cannot make. The skip comes only after the loop,
  // so the kinds it can make are still checked.
  std::string nicht_hier;
  Testverzeichnis draussen;
  schreiben(draussen.datei("fremd"), Bytes(50, 1));
  for (const bool hart : {true, false}) {
    SCOPED_TRACE(hart ? "hard link" : "symbolic link");
    Testverzeichnis t;
    // The link is made inside t and points out to draussen's file, so writing through it would
    // change that file.
    const bool da = hart ? hardlink_anlegen(draussen.datei("fremd"), t.datei(marker_name))
                         : symlink_anlegen(draussen.datei("fremd"), t.datei(marker_name));
    if (!da) {
      nicht_hier += hart ? "hard link; " : "symbolic link";
      continue;
    }
    version_anlegen(system_dateisystem(), t.pfad());
    EXPECT_EQ(lesen(t.datei(marker_name)), erwartet);
    // The file the link led to still holds its 50 bytes of 1.
    EXPECT_EQ(lesen(draussen.datei("fremd")), Bytes(50, 1));
  }
  if (!nicht_hier.empty()) GTEST_SKIP() << "not on this system: " << nicht_hier;
}

TEST(Versionsdatei, Fehler) {
  // Each case puts something at the marker's name that cannot be replaced: a read-only file or a
  // directory.
  const struct {
    const char* fall;
    std::function<void(const std::string&)> aufbau;
  } faelle[] = {
      {"schreibgeschützt",
       [](const std::string& d) {
         schreiben(d, Bytes(10, 5));
         schreibschutz(d);
       }},
      {"Verzeichnis", [](const std::string& d) { verzeichnis_anlegen(d); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    Testverzeichnis tv;
    f.aufbau(tv.datei(marker_name));
    // vorher is a snapshot of the whole directory. Each failing call, anlegen first and then
    // speichern, must throw EA_Fehler with code 103 and leave that snapshot unchanged.
    const auto vorher = abbild(tv.pfad());
    for (const bool speichern : {false, true}) {
      try {
        if (speichern)
          version_speichern(system_dateisystem(), tv.pfad());
        else
          version_anlegen(system_dateisystem(), tv.pfad());
        // Reached only when the call returned without throwing.
        ADD_FAILURE() << "no error";
      } catch (const EA_Fehler& e) {
        EXPECT_EQ(e.code(), 103);
      }
      EXPECT_EQ(abbild(tv.pfad()), vorher);
    }
  }

  // A full disk, at each step of writing the record: the previous marker stays as it was.
  for (const Op op : {Op::anlegen, Op::schreiben, Op::sichern, Op::umbenennen}) {
    SCOPED_TRACE(op_name(op));
    Testverzeichnis tv;
    schreiben(tv.datei(marker_name), Bytes(104, 9));
    Fehlerdateisystem fs;
    // Makes the given step of writing fail with code::voll, so each of the four steps is tried as
    // the point of failure in turn.
    fs.fehler_bei(op, 1, code::voll);
    EXPECT_THROW(version_anlegen(fs, tv.pfad()), EA_Fehler);
    // Only the old marker with its 104 bytes of 9 may remain: no half-written record and no new
    // file left beside it.
    EXPECT_EQ(abbild(tv.pfad()),
              (std::vector<std::pair<std::string, Bytes>>{{marker_name, Bytes(104, 9)}}));
  }
}
