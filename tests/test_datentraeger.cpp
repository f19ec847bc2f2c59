// What real media need of the core: the unit their format declares, a lock's record that never
// grows its file, and a command that works on the directory as the file system names it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/journal.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using testhilfe::Bytes;
using testhilfe::Fehlerdateisystem;
using testhilfe::Testverzeichnis;

namespace {

// The first sector of an image that the formatting tool wrote.
Bytes startsektor(const std::string& bild) {
  Bytes s(512);
  std::ifstream f(bild, std::ios::binary);
  f.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size()));
  return s;
}

}  // namespace

// The cluster each tool was told to make is what the boot sector declares.
TEST(Datentraeger, EinheitWieDasFormatSieAngibt) {
  struct Fall {
    std::vector<std::string> aufruf;  // the tool and its options; the image follows
    std::uint64_t einheit;
  };
  const std::vector<Fall> faelle = {
      {{"mkfs.vfat", "-F", "32", "-s", "8"}, 4096}, {{"mkfs.vfat", "-F", "32", "-s", "1"}, 512},
      {{"mkfs.vfat", "-F", "16", "-s", "4"}, 2048}, {{"mkfs.exfat", "-c", "128K"}, 131072},
      {{"mkfs.exfat", "-c", "4K"}, 4096},           {{"mkntfs", "-Q", "-F", "-c", "8192"}, 8192},
      {{"mkntfs", "-Q", "-F", "-c", "4096"}, 4096},
  };
  Testverzeichnis tv;
  int gepruefte = 0;
  for (const auto& f : faelle) {
    std::vector<std::string> aufruf = f.aufruf;
    aufruf[0] = testhilfe::im_pfad(aufruf[0]);
    if (aufruf[0].empty()) continue;
    const std::string bild = tv.datei("bild");
    std::remove(bild.c_str());
    std::ofstream(bild).close();
    ASSERT_EQ(::truncate(bild.c_str(), 40 << 20), 0);
    aufruf.push_back(bild);
    std::string zeile;
    for (const auto& w : aufruf) zeile += w + " ";
    const testhilfe::Ergebnis e = testhilfe::ausfuehren(aufruf);
    ASSERT_EQ(e.status, 0) << zeile << "\n" << e.aus << e.fehler;
    EXPECT_EQ(einheit_des_formats(startsektor(bild)), f.einheit) << zeile;
    ++gepruefte;
  }
  if (gepruefte == 0) GTEST_SKIP() << "no mkfs.vfat, mkfs.exfat or mkntfs";

  // Bytes of no such format, and a sector too short, tell nothing.
  EXPECT_EQ(einheit_des_formats(Bytes(512, 0)), 0u);
  Bytes zufall(512);
  for (std::size_t i = 0; i < zufall.size(); ++i)
    zufall[i] = static_cast<unsigned char>(i * 37 + 11);
  zufall[510] = 0x55;
  zufall[511] = 0xAA;
  zufall[11] = 0x00;
  zufall[12] = 0x03;  // 768 bytes a sector: no format has that
  EXPECT_EQ(einheit_des_formats(zufall), 0u);
  EXPECT_EQ(einheit_des_formats(Bytes(100, 0x55)), 0u);
}

// Records of different lengths, one after the other, overwrite one block: the file never grows
// after the first (a driver that misplaces growing writes keeps the old record else), and what
// is read back is the last record.
TEST(Datentraeger, VermerkUeberschreibtEinenBlock) {
  Testverzeichnis tv;
  Dateisystem& fs = system_dateisystem();
  const std::string datei = tv.datei(std::string(sperr_name));
  const std::vector<Vermerk> folge = {
      {Vermerk::Art::heiss, "a.ltr", {656, 0, 0}},
      {Vermerk::Art::abgeschlossen,
       std::string(200, 'n') + ".ltr",
       {1968, 1797479320000000000, 1797479320000000001}},
      {Vermerk::Art::heiss, "b.ltr", {7, 0, 0}},
  };
  Verzeichnissperre sperre(fs, tv.pfad());
  for (const auto& v : folge) {
    sperre.vermerken(v);
    struct stat st {};
    ASSERT_EQ(::stat(datei.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), vermerk_block) << v.name;
    const Vermerk r = vermerk_aus_bytes(std::string_view(
        reinterpret_cast<const char*>(testhilfe::lesen(datei).data()), vermerk_block));
    EXPECT_EQ(r.art, v.art);
    EXPECT_EQ(r.name, v.name);
    EXPECT_EQ(r.stand, v.stand);
  }
}

// Through a link and through "." and "..", every call the command makes names the directory as
// the file system does: a driver that gives each spelling its own cache sees one spelling.
TEST(Datentraeger, BefehlArbeitetAmAufgeloestenPfad) {
  Testverzeichnis tv;
  ASSERT_EQ(::mkdir(tv.datei("daten").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("daten", tv.datei("verweis").c_str()), 0);
  char* echt = ::realpath(tv.datei("daten").c_str(), nullptr);
  ASSERT_NE(echt, nullptr);
  const std::string aufgeloest = std::string(echt) + "/";
  std::free(echt);

  for (const std::string spelling : {"verweis/", "daten/../verweis/./"}) {
    for (const char* n : {"A.LTR", "b.Ltr"})
      testhilfe::schreiben(tv.datei("daten/") + n, beispiel::altdatei(Satz_1_01, 3, 1));
    Fehlerdateisystem fs;
    Satz_3_00_Bild bild;
    Speichermemo memo;
    Konvertbeobachter beobachter;
    const auto erg = verzeichnis_konvertieren({fs, bild, memo, beobachter}, tv.datei(spelling),
                                              Befehlsoptionen{&Satz_1_01, {}}, {});
    EXPECT_TRUE(erg.version_geschrieben) << spelling;
    std::size_t im_verzeichnis = 0;
    for (const auto& a : fs.aufrufe()) {
      if (a.pfad.empty()) continue;
      EXPECT_TRUE(a.pfad.starts_with(aufgeloest))
          << spelling << ": " << testhilfe::op_name(a.op) << " " << a.pfad;
      ++im_verzeichnis;
    }
    EXPECT_GT(im_verzeichnis, 10u);
    for (const auto& e : std::filesystem::directory_iterator(tv.datei("daten")))
      std::filesystem::remove_all(e.path());
  }
}
