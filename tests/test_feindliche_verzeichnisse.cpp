// Directories that try to trip the converter, through the real ltrkonv. Nothing outside the
// directory changes; inside, every data file is converted or left as it was; nothing hangs.
#include <gtest/gtest.h>

#include <functional>

#include "beispiel/beispieldaten.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace testhilfe;

namespace {

// A file the test expects to find converted after each run, named relative to the inner directory.
struct Datei {
  std::string name;
  Bytes inhalt;  // the old content the file is to be converted from
};

// Old Satz_1_01 data whose record count is 3 plus seed % 4: alt(2) gives 3 + 2 = 5 records,
// alt(99) gives 3 + 3 = 6. The seed is also passed on to altdatei.
Bytes alt(std::uint64_t seed) { return beispiel::altdatei(konv::Satz_1_01, 3 + seed % 4, seed); }

// Writes old files inside and returns them as the files to be converted.
std::vector<Datei> dateien(const std::string& innen, std::vector<std::string> namen) {
  std::vector<Datei> d;
  // Pre-incremented, so the first name gets seed 11 and the second 12, apart from seeds 1, 2 and
  // 99 used for the other files in the test.
  std::uint64_t seed = 10;
  for (auto& n : namen) {
    d.push_back({n, alt(++seed)});
    // innen ends in a separator, so the name is appended as it is.
    schreiben(innen + n, d.back().inhalt);
  }
  return d;
}

// Runs the built ltrkonv binary. The 30-second limit turns a hang into a finished run with zeit_um
// set, instead of a stuck test.
Ergebnis ltrkonv(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), BK_LTRKONV);
  return ausfuehren(argumente, std::chrono::seconds(30));
}

// The backup's file name: the spot where the backup cases place their links.
const std::string bak(konv::sicherung_name);

}  // namespace

TEST(FeindlicheVerzeichnisse, NichtsAusserhalbAendertSich) {
  // Each case builds a hostile layout inside innen, with any link targets in aussen. It returns
  // the files that must end up converted; an empty list means no file is expected to be converted.
  const struct {
    const char* fall;
    std::function<std::vector<Datei>(const std::string& innen, const std::string& aussen)> aufbau;
  } faelle[] = {
      {"Leerzeichen",
       [](auto& i, auto&) {
         // " .ltr" is a name made only of a space and the extension.
         return dateien(i, {"mit Leerzeichen.ltr", " .ltr"});
       }},
      {"UTF-8", [](auto& i, auto&) { return dateien(i, {"Müller – Bücher.ltr"}); }},
      {"ungültiges UTF-8", [](auto& i, auto&) { return dateien(i, {"\xff\xfe\x80.ltr"}); }},
      {"Name an der Längengrenze",
       [](auto& i, auto&) { return dateien(i, {std::string(251, 'n') + ".ltr"}); }},
      {"Minus am Anfang",
       [](auto& i, auto&) {
         // Names that begin like command-line options, while the directory itself is passed after
         // the options.
         return dateien(i, {"-x.ltr", "--quelle.ltr"});
       }},
      {"Zeilenumbruch", [](auto& i, auto&) { return dateien(i, {"zeile\numbruch.ltr"}); }},
      // Rule 6: the link stays a link and is named, and no run ends as complete.
      {"Datendatei als Link nach draußen",
       [](auto& i, auto& a) {
         // The outside target is a real old data file, so following the link would convert it and
         // change aussen.
         schreiben(a + "fremd.ltr", alt(1));
         symlink_anlegen(a + "fremd.ltr", i + "link.ltr");
         return std::vector<Datei>{};
       }},
      {"FIFO",
       [](auto& i, auto&) {
         // A FIFO named like a data file. Opening it for reading blocks until a writer appears, so
         // it tests the "nothing hangs" rule.
         fifo_anlegen(i + "x.ltr");
         return dateien(i, {"a.ltr"});
       }},
      {"Sicherung als Link auf eine Datei draußen",
       [](auto& i, auto& a) {
         schreiben(a + "fremd", alt(2));
         // Writing, renaming or removing through this backup name would reach the file outside.
         symlink_anlegen(a + "fremd", i + bak);
         return dateien(i, {"a.ltr", "b.ltr"});
       }},
      {"Sicherung als Link auf ein Verzeichnis",
       [](auto& i, auto& a) {
         // Here the backup name points at the whole outside directory.
         symlink_anlegen(a, i + bak);
         return dateien(i, {"a.ltr"});
       }},
      {"Sicherung als Link ins Leere",
       [](auto& i, auto& a) {
         // A dangling link: its target does not exist.
         symlink_anlegen(a + "gibt-es-nicht", i + bak);
         return dateien(i, {"a.ltr"});
       }},
      {"Sicherung als Schleife",
       [](auto& i, auto&) {
         // A relative link to its own name, so resolving it loops.
         symlink_anlegen(bak, i + bak);
         return dateien(i, {"a.ltr"});
       }},
      {"harter Link von draußen auf eine Datendatei",
       [](auto& i, auto& a) {
         auto d = dateien(i, {"hart.ltr"});
         // The outside name is a second hard link to the same file, so a change in place to
         // hart.ltr would show outside too. The snapshot of aussen must still match after each
         // run.
         hardlink_anlegen(i + "hart.ltr", a + "hart");
         return d;
       }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    // Fresh outside and base directories for each case, so no case sees another case's leftovers.
    Testverzeichnis aussen, basis;
    // The inner directory's own name holds a non-ASCII letter and spaces.
    const std::string innen = basis.datei("Daten ä mit Leerzeichen/");
    verzeichnis_anlegen(innen);
    const auto zu_konvertieren = f.aufbau(innen, aussen.pfad());
    // Both snapshots are taken after setup and before any run, and compared after the runs.
    const auto draussen = abbild(aussen.pfad());
    const auto drinnen = abbild(innen);

    // Only the outside-link case expects a run that does not end as complete, with status 1; every
    // other case expects 0.
    const bool link = std::string(f.fall) == "Datendatei als Link nach draußen";
    const int fertig = link ? 1 : 0;
    // pruefe with JSON output must leave the directory exactly as it was.
    const Ergebnis p = ltrkonv({"pruefe", "--json", innen});
    EXPECT_EQ(p.status, fertig) << p.fehler;
    EXPECT_EQ(abbild(innen), drinnen) << "pruefe changes nothing";

    const Ergebnis k = ltrkonv({"konvertiere", "--quelle", "1.01", innen});
    EXPECT_FALSE(k.zeit_um) << "nothing hangs";
    EXPECT_EQ(k.status, fertig) << k.aus << k.fehler;
    if (link) {
      // The link is named in the output and refused.
      EXPECT_NE(k.aus.find("link.ltr: ist eine Verknüpfung; nicht konvertiert"), std::string::npos)
          << k.aus;
      // No Version.ver marker is written, since the run did not complete.
      EXPECT_FALSE(vorhanden(innen + "Version.ver"));
    }
    EXPECT_EQ(abbild(aussen.pfad()), draussen) << "nothing outside is written";
    // Each returned file must now be a conversion of its old content.
    for (const auto& d : zu_konvertieren)
      EXPECT_TRUE(ist_konvertierung(lesen(innen + d.name), d.inhalt, konv::Satz_1_01)) << d.name;

    // A further file makes the next run remove the backup: still nothing outside changes.
    schreiben(innen + "noch eine.ltr", alt(99));
    // The second run, with one more file; the outside snapshot must still match after it.
    const Ergebnis weiter = ltrkonv({"konvertiere", "--quelle", "1.01", innen});
    EXPECT_EQ(weiter.status, fertig) << weiter.fehler;
    if (link) {
      // The link is still a link after the second run, not replaced by a file.
      EXPECT_EQ(konv::system_dateisystem().eintrag(innen + "link.ltr").art,
                konv::Eintragsart::link);
    }
    EXPECT_EQ(abbild(aussen.pfad()), draussen);
    EXPECT_TRUE(ist_konvertierung(lesen(innen + "noch eine.ltr"), alt(99), konv::Satz_1_01));
    // Checked on the first pruefe output: the name's line feed must appear as the two-character
    // escape \n.
    if (std::string(f.fall) == "Zeilenumbruch") {
      EXPECT_NE(p.aus.find("\"zeile\\numbruch.ltr\""), std::string::npos)
          << "JSON escapes the line feed";
    }
  }
}
