// The window program runs no code but Qt's and its own: a plugin planted in the folders Qt
// would search beside the program (a data folder, a shared folder) is never loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/prozess.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace {

using namespace testhilfe;
namespace fs = std::filesystem;

TEST(Fremdcode, PluginNebenDemFensterBleibtUngeladen) {
  Testverzeichnis ordner, aus;
  const std::string programm = ordner.datei("bibloran-konverter");
  fs::copy_file(BK_FENSTER_PROGRAMM, programm);
  fs::permissions(programm, fs::perms::owner_all);
  for (const char* unter :
       {"imageformats", "iconengines", "styles", "platformthemes", "platforms"}) {
    fs::create_directory(ordner.datei(unter));
    fs::copy_file(BK_FALLE, ordner.datei(std::string(unter) + "/libfalle.so"));
  }
  const std::string spur = aus.datei("geladen");
  Start s({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "QT_DEBUG_PLUGINS=1",
           "BK_FALLE_SPUR=" + spur, "QT_PLUGIN_PATH=", programm});
  s.verzeichnis = ordner.pfad();                              // the current directory too
  const Ergebnis e = ausfuehren(s, std::chrono::seconds(4));  // the window stays open: killed
  EXPECT_FALSE(vorhanden(spur)) << "the planted plugin ran";
  std::string dir = ordner.pfad();
  dir.pop_back();
  EXPECT_EQ(e.fehler.find("\"" + dir), std::string::npos) << "Qt searched the program's folder";
  EXPECT_NE(e.fehler.find("checking directory path"), std::string::npos)
      << "Qt searched no folder at all: the window did not start\n"
      << e.fehler;
}

}  // namespace
