// ltrkonv killed at any moment: every record stays recoverable, and the next run completes or
// stops with the backup's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/originalsicherung.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/stichprobe.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace testhilfe;

namespace {

// Every file is its original or its complete conversion, or its original is in the backup.
// Returns how many are only in the backup.
int wiederherstellbar(const Testverzeichnis& tv, const std::vector<Original>& orig,
                      const konv::Altsatzlayout& format = konv::Satz_1_01) {
  std::vector<std::string> nur_gesichert;
  EXPECT_TRUE(nichts_verloren(tv, orig, format, &nur_gesichert)) << "not recoverable";
  return static_cast<int>(nur_gesichert.size());
}

}  // namespace

TEST(Abbruch, GetoetetZuJedemZeitpunkt) {
  const std::vector<Original> orig = {{"gross.ltr", beispiel::altdatei(konv::Satz_1_01, 20000, 1)},
                                      {"klein.ltr", beispiel::altdatei(konv::Satz_1_01, 40, 2)},
                                      {"winzig.ltr", beispiel::altdatei(konv::Satz_1_01, 3, 3)}};
  auto aufbauen = [&](const Testverzeichnis& tv) {
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
  };
  auto befehl = [](const Testverzeichnis& tv) {
    return std::vector<std::string>{BK_LTRKONV, "konvertiere", "--quelle", "1.01", tv.pfad()};
  };

  // How long an undisturbed run takes.
  double dauer = 0;
  {
    Testverzeichnis tv;
    aufbauen(tv);
    const auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(ausfuehren(befehl(tv)).status, 0);
    dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }

  constexpr int laeufe = 12;
  int genommene = 0, mitten_drin = 0, angehalten = 0;
  for (int i = 0; i < laeufe; ++i) {
    if (!genommen(static_cast<std::size_t>(i))) continue;
    ++genommene;
    const double verzoegerung = dauer * (i + 0.5) / (laeufe - 2);  // the last ones after the end
    SCOPED_TRACE("killed after " + std::to_string(verzoegerung) + " s");
    Testverzeichnis tv;
    aufbauen(tv);
    const pid_t pid = starten(befehl(tv));
    std::this_thread::sleep_for(std::chrono::duration<double>(verzoegerung));
    toeten(pid);
    mitten_drin += wiederherstellbar(tv, orig);

    const Ergebnis weiter = ausfuehren(befehl(tv));
    ASSERT_FALSE(weiter.zeit_um);
    if (weiter.status == 0) {
      for (const auto& o : orig)
        EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(o.name)), o.inhalt, konv::Satz_1_01))
            << o.name;
    } else {
      EXPECT_EQ(weiter.status, 2) << weiter.fehler;
      EXPECT_NE(weiter.fehler.find("\"Literatur.Bak\" enthält Daten"), std::string::npos)
          << weiter.fehler;
      EXPECT_FALSE(vorhanden(tv.datei(std::string(konv::version_name))));
      EXPECT_EQ(wiederherstellbar(tv, orig), 1);
      ++angehalten;
    }
  }
  std::printf(
      "[ covered  ] %d kill runs over %.2f s; %d caught a file mid-way, %d next runs stopped at "
      "the backup\n",
      genommene, dauer, mitten_drin, angehalten);
}

namespace {

// The system calls that change files; an open counts when it may write.
constexpr const char* aendernde_aufrufe[] = {
    "openat",   "write",     "pwrite64", "rename",    "renameat", "renameat2", "unlink",
    "unlinkat", "ftruncate", "fsync",    "fdatasync", "fchmod",   "fchown"};

// LeakSanitizer cannot work under a tracer; a sanitizer build runs traced without it.
const std::string ohne_lsan = "ASAN_OPTIONS=detect_leaks=0";

std::string strace_pfad() {
  const char* path = std::getenv("PATH");
  std::istringstream teile(path ? path : "/usr/bin:/bin");
  std::string teil;
  while (std::getline(teile, teil, ':')) {
    const std::string p = teil + "/strace";
    if (!teil.empty() && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// For each call name, the numbers (from 1, as strace counts them) of its calls in an undisturbed
// run that change a file: opens that may write, writes other than to the output.
std::map<std::string, std::vector<int>> aendernde_aufrufe_zaehlen(const std::string& protokoll) {
  std::map<std::string, int> gezaehlt;
  std::map<std::string, std::vector<int>> punkte;
  std::ifstream ein(protokoll);
  std::string zeile;
  const std::regex aufruf(R"(^\d+\s+(\w+)\((\S*?)[,)](.*))");
  std::smatch m;
  while (std::getline(ein, zeile)) {
    if (!std::regex_search(zeile, m, aufruf)) continue;  // signals, exits, resumed calls
    const std::string name = m[1];
    const int k = ++gezaehlt[name];
    const std::string rest = m[3];
    if (name == "openat" && rest.find("O_WRONLY") == std::string::npos &&
        rest.find("O_RDWR") == std::string::npos && rest.find("O_CREAT") == std::string::npos &&
        rest.find("O_TRUNC") == std::string::npos)
      continue;
    if (name == "write" && (m[2] == "1" || m[2] == "2")) continue;
    punkte[name].push_back(k);
  }
  return punkte;
}

}  // namespace

// A SIGKILL before every call that changes a file, one kill point at a time, in directories of
// three files with the same and with different record counts, in both old formats. After the
// kill, after the next run and after one more run with a new file, every original is itself, its
// complete conversion, or in "Literatur.Bak"; no run exits 0 unless all are converted.
TEST(Abbruch, GetoetetVorJedemAenderndenAufruf) {
  const std::string strace = strace_pfad();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (ausfuehren({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  std::string liste;
  for (const char* a : aendernde_aufrufe) liste += std::string(liste.empty() ? "" : ",") + a;

  // 200 records make a new file of more than one write.
  const struct {
    const char* fall;
    std::uint64_t saetze[3];
  } verzeichnisse[] = {{"gleiche Satzzahl", {200, 200, 200}},
                       {"verschiedene Satzzahl", {200, 17, 1}}};
  int punkte = 0, mitten_in_datei = 0, nur_gesichert = 0;
  for (const auto* format : {&konv::Satz_1_00, &konv::Satz_1_01}) {
    for (const auto& v : verzeichnisse) {
      std::vector<Original> orig;
      for (std::uint64_t i = 0; i < 3; ++i)
        orig.push_back({"datei" + std::to_string(i) + ".ltr",
                        beispiel::altdatei(*format, v.saetze[i], 10 + i)});
      const Original neu_dazu{"dazu.ltr", beispiel::altdatei(*format, 3, 20)};
      auto aufbauen = [&](const Testverzeichnis& tv) {
        for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
      };
      auto ltrkonv = [&](const Testverzeichnis& tv) {
        return std::vector<std::string>{BK_LTRKONV, "konvertiere", "--quelle", format->version,
                                        tv.pfad()};
      };
      auto alle_konvertiert = [&](const Testverzeichnis& tv, const std::vector<Original>& o) {
        for (const auto& d : o)
          EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(d.name)), d.inhalt, *format)) << d.name;
      };

      std::map<std::string, std::vector<int>> aufrufe;
      {
        Testverzeichnis tv, log;
        aufbauen(tv);
        auto befehl = ltrkonv(tv);
        befehl.insert(befehl.begin(), {strace, "-f", "-qq", "-E", ohne_lsan, "-e", "trace=" + liste,
                                       "-o", log.datei("p")});
        ASSERT_EQ(ausfuehren(befehl).status, 0);
        aufrufe = aendernde_aufrufe_zaehlen(log.datei("p"));
      }
      for (const auto& [name, nummern] : aufrufe) {
        for (const int k : nummern) {
          SCOPED_TRACE(std::string(format->version) + ", " + v.fall + ": killed before " + name +
                       " #" + std::to_string(k));
          ++punkte;
          Testverzeichnis tv;
          aufbauen(tv);
          auto befehl = ltrkonv(tv);
          befehl.insert(
              befehl.begin(),
              {strace, "-f", "-qq", "-E", ohne_lsan, "-o", "/dev/null", "-e", "trace=" + name, "-e",
               "inject=" + name + ":signal=KILL:when=" + std::to_string(k)});
          const Ergebnis getoetet = ausfuehren(befehl);
          ASSERT_NE(getoetet.status, 0) << "the kill point was not reached";
          nur_gesichert += wiederherstellbar(tv, orig, *format);
          for (const auto& o : orig)
            if (vorhanden(tv.datei(o.name)) &&
                orakel::ist_teilkonvertierung(lesen(tv.datei(o.name)), o.inhalt, format->art) &&
                !lesen(tv.datei(o.name)).empty()) {
              ++mitten_in_datei;
              break;
            }

          const Ergebnis weiter = ausfuehren(ltrkonv(tv));
          wiederherstellbar(tv, orig, *format);
          EXPECT_EQ(weiter.status, 0) << weiter.aus << weiter.fehler;
          if (weiter.status == 0) alle_konvertiert(tv, orig);

          schreiben(tv.datei(neu_dazu.name), neu_dazu.inhalt);
          const Ergebnis dazu = ausfuehren(ltrkonv(tv));
          EXPECT_EQ(dazu.status, 0) << dazu.aus << dazu.fehler;
          auto alle = orig;
          alle.push_back(neu_dazu);
          if (dazu.status == 0) alle_konvertiert(tv, alle);
          EXPECT_EQ(wiederherstellbar(tv, alle, *format), 0);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  std::printf(
      "[ covered  ] %d kill points; %d landed inside a data file, %d left an original only in "
      "the backup\n",
      punkte, mitten_in_datei, nur_gesichert);
  EXPECT_GT(mitten_in_datei, 0) << "no kill landed inside a file";
  EXPECT_GT(nur_gesichert, 0) << "no kill left an original in the backup alone";
}

// A flush of the real file layer that fails, one at a time (strace makes the k-th fsync fail
// with EIO): ltrkonv never exits 0 after it, every original is itself, its conversion or in
// "Literatur.Bak", and the next run completes. Linux marks the pages clean after a failed
// fsync, so that an error passed over is data that may never reach the medium.
TEST(Abbruch, GescheitertesFsyncEndetNieMitErfolg) {
  const std::string strace = strace_pfad();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (ausfuehren({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  const std::vector<Original> orig = {{"a.ltr", beispiel::altdatei(konv::Satz_1_01, 3, 1)},
                                      {"b.ltr", beispiel::altdatei(konv::Satz_1_01, 1, 2)}};
  auto aufbauen = [&](const Testverzeichnis& tv) {
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
  };
  auto ltrkonv = [](const Testverzeichnis& tv) {
    return std::vector<std::string>{BK_LTRKONV, "konvertiere", "--quelle", "1.01", tv.pfad()};
  };
  std::map<std::string, std::vector<int>> aufrufe;
  {
    Testverzeichnis tv, log;
    aufbauen(tv);
    auto befehl = ltrkonv(tv);
    befehl.insert(befehl.begin(), {strace, "-f", "-qq", "-E", ohne_lsan, "-e",
                                   "trace=fsync,fdatasync", "-o", log.datei("p")});
    ASSERT_EQ(ausfuehren(befehl).status, 0);
    aufrufe = aendernde_aufrufe_zaehlen(log.datei("p"));
  }
  ASSERT_GT(aufrufe["fsync"].size(), 0u);
  int punkte = 0;
  for (const auto& [name, nummern] : aufrufe) {
    for (const int k : nummern) {
      SCOPED_TRACE(name + " #" + std::to_string(k) + " fails");
      ++punkte;
      Testverzeichnis tv;
      aufbauen(tv);
      auto befehl = ltrkonv(tv);
      befehl.insert(befehl.begin(),
                    {strace, "-f", "-qq", "-E", ohne_lsan, "-o", "/dev/null", "-e", "trace=" + name,
                     "-e", "inject=" + name + ":error=EIO:when=" + std::to_string(k)});
      const Ergebnis gescheitert = ausfuehren(befehl);
      EXPECT_EQ(gescheitert.status, 2) << gescheitert.aus << gescheitert.fehler;
      EXPECT_NE(gescheitert.fehler.find("Ein-/Ausgabefehler des Datenträgers"), std::string::npos)
          << gescheitert.fehler;
      wiederherstellbar(tv, orig);
      const Ergebnis weiter = ausfuehren(ltrkonv(tv));
      EXPECT_EQ(weiter.status, 0) << weiter.aus << weiter.fehler;
      for (const auto& o : orig)
        EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(o.name)), o.inhalt, konv::Satz_1_01))
            << o.name;
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::printf("[ covered  ] %d failing flushes of ltrkonv\n", punkte);
}

// Rule 1 in the real file layer: in a trace of ltrkonv, every rename, create, unlink and mkdir
// in the data directory or the folder of copies is followed by an fsync of that directory
// before the next flush of the lock's record, before a backup may go, and before the end; and
// every file created there (a new file, a copy, the new marker) by an fsync of its own before
// its directory's next fsync and the lock's next record, unless it is removed first; and the
// lock's record is flushed after its last write before each move to the backup.
TEST(Abbruch, Regel1_JedeVerzeichnisaenderungWirdGesichert) {
  const std::string strace = strace_pfad();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (ausfuehren({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  Testverzeichnis t, aus;
  for (const char* n : {"a.ltr", "B.LTR", "c.ltr"})
    schreiben(t.datei(n), beispiel::altdatei(konv::Satz_1_01, 3, n[0]));
  const std::string protokoll = aus.datei("spur");
  const Ergebnis e = ausfuehren({strace, "-f", "-qq", "-y", "-E", ohne_lsan, "-o", protokoll, "-e",
                                 "trace=openat,rename,renameat,renameat2,unlink,unlinkat,mkdir,"
                                 "mkdirat,linkat,fsync,fdatasync,pwrite64",
                                 BK_LTRKONV, "konvertiere", "--quelle", "1.01", t.pfad()});
  ASSERT_EQ(e.status, 0) << e.fehler;
  std::string dir = t.pfad();
  dir.pop_back();
  auto verzeichnis_von = [](const std::string& pfad) { return pfad.substr(0, pfad.rfind('/')); };
  std::set<std::string> offen;  // directories with changes not yet flushed
  std::ifstream ein(protokoll);
  std::string zeile;
  // A name, after the directory's descriptor it is relative to where there is one.
  const std::regex pfad_re(R"re((?:\d+<([^>]*)>, )?"([^"]*)")re");
  // fsync or fdatasync; strace pads to a column
  const std::regex fsync_re(R"re(f(?:data)?sync\(\d+<([^>]*)>\) += 0)re");
  const std::regex schreiben_re(R"re(pwrite64\(\d+<([^>]*)>)re");
  std::size_t aenderungen = 0, sicherungen = 0, dateien = 0, verschoben = 0;
  std::set<std::string> daten_offen;  // files created whose data is not yet flushed
  bool vermerk_offen = false;         // the lock's record written, not yet flushed
  std::smatch m;
  while (std::getline(ein, zeile)) {
    if (zeile.find(" = -1 ") != std::string::npos) continue;
    if (std::regex_search(zeile, m, schreiben_re)) {
      if (m[1].str().ends_with(std::string(konv::sperr_name))) vermerk_offen = true;
      continue;
    }
    if (zeile.find("rename") != std::string::npos &&
        zeile.find("\"" + std::string(konv::sicherung_name) + "\"") != std::string::npos) {
      EXPECT_FALSE(vermerk_offen) << "moved before the record is flushed: " << zeile;
      ++verschoben;
    }
    if (std::regex_search(zeile, m, fsync_re)) {
      const std::string p = m[1];
      if (daten_offen.erase(p)) ++dateien;
      for (const auto& d : daten_offen)
        EXPECT_NE(verzeichnis_von(d), p) << "directory flushed before its new file " << d;
      if (offen.erase(p)) ++sicherungen;
      if (p.ends_with(std::string(konv::sperr_name))) {
        vermerk_offen = false;
        EXPECT_TRUE(offen.empty()) << "the record flushed while a change of "
                                   << (offen.empty() ? "" : *offen.begin()) << " is not: " << zeile;
        EXPECT_TRUE(daten_offen.empty())
            << "the record flushed while the data of "
            << (daten_offen.empty() ? "" : *daten_offen.begin()) << " is not: " << zeile;
      }
      continue;
    }
    const bool aendert =
        zeile.find("rename") != std::string::npos || zeile.find("unlink") != std::string::npos ||
        zeile.find("mkdir") != std::string::npos || zeile.find("linkat") != std::string::npos ||
        (zeile.find("openat") != std::string::npos && zeile.find("O_CREAT") != std::string::npos);
    if (!aendert) continue;
    std::vector<std::string> pfade;
    for (auto it = std::sregex_iterator(zeile.begin(), zeile.end(), pfad_re);
         it != std::sregex_iterator(); ++it) {
      const std::string p = (*it)[1].matched ? (*it)[1].str() + "/" + (*it)[2].str() : (*it)[2];
      if (!p.starts_with(dir + "/") || p.ends_with(std::string(konv::sperr_name))) continue;
      offen.insert(verzeichnis_von(p));
      pfade.push_back(p);
      ++aenderungen;
    }
    if (pfade.empty()) continue;
    if (zeile.find("O_CREAT") != std::string::npos &&
        zeile.find("O_DIRECTORY") == std::string::npos)
      daten_offen.insert(pfade[0]);
    else if (zeile.find("unlink") != std::string::npos)
      daten_offen.erase(pfade[0]);
    else if (zeile.find("rename") != std::string::npos && pfade.size() == 2 &&
             daten_offen.erase(pfade[0]))
      daten_offen.insert(pfade[1]);
  }
  EXPECT_TRUE(offen.empty()) << "not flushed at the end: " << (offen.empty() ? "" : *offen.begin());
  EXPECT_TRUE(daten_offen.empty())
      << "data not flushed at the end: " << (daten_offen.empty() ? "" : *daten_offen.begin());
  // The three new files, their three copies and the new marker.
  EXPECT_GE(dateien, 7u);
  EXPECT_GT(aenderungen, 10u);
  EXPECT_GT(sicherungen, 5u);
  EXPECT_EQ(verschoben, 3u) << "each data file moved to the backup once";
  std::printf("[ covered  ] %zu directory changes, %zu directory flushes\n", aenderungen,
              sicherungen);
}

// Copies into a folder given, killed while they are made or a file is converted: the next run
// puts the file back, keeps the whole copies it finds there as they are and completes; a copy
// the kill cut short never holds an original's name; a foreign file of such a name stops it,
// without claiming that nothing changed once a file was put back.
TEST(Abbruch, GetoetetNachDenSicherungskopien) {
  const std::string strace = strace_pfad();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (ausfuehren({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  std::vector<Original> orig;
  for (std::uint64_t i = 0; i < 3; ++i)
    orig.push_back(
        {"datei" + std::to_string(i) + ".ltr", beispiel::altdatei(konv::Satz_1_01, 200, 30 + i)});
  const std::string wieder = "wurde aus \"Literatur.Bak\" wiederhergestellt";
  int wiederhergestellt = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at ftruncate #" + std::to_string(k));
    bool erreicht = false;
    for (const bool fremd : {false, true}) {
      Testverzeichnis tv, z;
      for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
      const std::vector<std::string> befehl = {BK_LTRKONV,    "konvertiere", "--quelle", "auto",
                                               "--sicherung", z.pfad(),      tv.pfad()};
      auto getoetet = befehl;
      getoetet.insert(getoetet.begin(), {strace, "-f", "-qq", "-E", ohne_lsan, "-o", "/dev/null",
                                         "-e", "trace=ftruncate", "-e",
                                         "inject=ftruncate:signal=KILL:when=" + std::to_string(k)});
      if (ausfuehren(getoetet).status == 0) break;
      erreicht = true;
      wiederherstellbar(tv, orig);
      // A copy cut short by the kill never takes its original's name: what the folder holds
      // under a name is whole.
      for (const auto& o : orig) {
        if (vorhanden(z.datei(o.name))) {
          EXPECT_EQ(lesen(z.datei(o.name)), o.inhalt) << o.name;
        }
      }
      // The foreign file takes the name of the last one, which is copied while it is still old.
      const Original& letzte = orig.back();
      if (fremd && ist_konvertierung(lesen(tv.datei(letzte.name)), letzte.inhalt, konv::Satz_1_01))
        continue;
      if (fremd) schreiben(z.datei(letzte.name), {'x'});
      const Ergebnis weiter = ausfuehren(befehl);
      wiederherstellbar(tv, orig);
      const bool zurueck = weiter.aus.find(wieder) != std::string::npos ||
                           weiter.fehler.find(wieder) != std::string::npos;
      if (!fremd) {
        EXPECT_EQ(weiter.status, 0) << weiter.aus << weiter.fehler;
        for (const auto& o : orig) {
          EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(o.name)), o.inhalt, konv::Satz_1_01))
              << o.name;
          EXPECT_EQ(lesen(z.datei(o.name)), o.inhalt) << o.name;
        }
        EXPECT_EQ(konv::ordner_unfertig(konv::system_dateisystem(), z.pfad(), true), "");
        wiederhergestellt += zurueck;
        continue;
      }
      EXPECT_EQ(weiter.status, 2) << weiter.aus << weiter.fehler;
      EXPECT_NE(weiter.fehler.find("besteht bereits \"" + letzte.name), std::string::npos)
          << weiter.fehler;
      EXPECT_EQ(weiter.fehler.find("Es wurde nichts verändert.") == std::string::npos, zurueck)
          << weiter.aus << weiter.fehler;
      EXPECT_EQ(lesen(z.datei(letzte.name)), Bytes{'x'});
    }
    if (!erreicht) break;
  }
  EXPECT_GT(wiederhergestellt, 0) << "no kill point left a file to put back";
}

namespace {

// The default folders of copies in tv, as full paths ending in "/".
std::vector<std::string> ordner_der_originale(const Testverzeichnis& tv) {
  std::vector<std::string> o;
  for (const auto& e : std::filesystem::directory_iterator(tv.pfad()))
    if (e.is_directory() && e.path().filename().string().starts_with(konv::originale_praefix))
      o.push_back(e.path().string() + "/");
  std::sort(o.begin(), o.end());
  return o;
}

// Every original that is no longer itself under its name is held byte for byte by a folder that
// the tool calls finished; and every file such a folder holds is an original, as a copy back by
// hand would take it. Returns how many folders are finished.
int gesichert_in_fertigem_ordner(const Testverzeichnis& tv, const std::vector<Original>& orig) {
  int fertig = 0;
  std::set<std::string> gehalten;
  for (const auto& o : ordner_der_originale(tv)) {
    if (!konv::ordner_unfertig(konv::system_dateisystem(), o, true).empty()) continue;
    ++fertig;
    for (const auto& [name, inhalt] : abbild(o)) {
      if (name == konv::originale_liste_name) continue;
      // A restore stopped before it gave a file its old spelling leaves the spelling ".ltr".
      const auto it = std::find_if(orig.begin(), orig.end(), [&](const Original& x) {
        return konv::klein(x.name) == konv::klein(name);
      });
      EXPECT_TRUE(it != orig.end() && it->inhalt == inhalt)
          << o << name << " is no original, yet its folder is called finished";
      if (it != orig.end() && it->inhalt == inhalt) gehalten.insert(it->name);
    }
  }
  for (const auto& x : orig)
    if (!vorhanden(tv.datei(x.name)) || lesen(tv.datei(x.name)) != x.inhalt) {
      EXPECT_TRUE(gehalten.contains(x.name)) << x.name << " changed, and no finished folder has it";
    }
  return fertig;
}

// A restore from ordner that exits 0 leaves every original the folder holds as it was, and no
// file of its own.
void nur_originale(const Testverzeichnis& tv, const std::vector<Original>& orig,
                   const std::string& ordner) {
  for (const auto& x : orig)
    if (vorhanden(ordner + x.name)) {
      EXPECT_TRUE(vorhanden(tv.datei(x.name)) && lesen(tv.datei(x.name)) == x.inhalt) << x.name;
    }
  EXPECT_FALSE(vorhanden(tv.datei(std::string(konv::original_neu_name))));
  EXPECT_FALSE(vorhanden(tv.datei(std::string(konv::version_neu_name))));
}

void kopieren_nach(const Testverzeichnis& von, const Testverzeichnis& nach) {
  std::filesystem::copy(
      von.pfad(), nach.pfad(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// A SIGKILL before every call that changes a file, first of a conversion (the copies, their list,
// the files) and then of a restore, each followed by every command a user runs next: the restore
// of each folder, the conversion, the restore after the conversion. After each, every original
// that is changed is in a folder the tool calls finished, whose files are all originals; every
// restore that exits 0 leaves originals only; the conversion completes and leaves no file of a
// restore behind.
TEST(Abbruch, SicherungUndWiederherstellenGetoetet) {
  const std::string strace = strace_pfad();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (ausfuehren({strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  std::string liste;
  for (const char* a : aendernde_aufrufe) liste += std::string(liste.empty() ? "" : ",") + a;
  Bytes b = beispiel::altdatei(konv::Satz_1_01, 5, 41);
  b.resize(b.size() + 12, 0x20);  // bytes after the last record, which no conversion keeps
  const std::vector<Original> orig = {{"B.LTR", b},
                                      {"a.ltr", beispiel::altdatei(konv::Satz_1_01, 30, 40)},
                                      {"c.ltr", beispiel::altdatei(konv::Satz_1_01, 1, 42)}};
  const auto konvertiere = [](const Testverzeichnis& tv) {
    return std::vector<std::string>{BK_LTRKONV, "konvertiere", "--quelle", "1.01", tv.pfad()};
  };
  const auto wiederherstellen = [](const std::string& ordner) {
    return std::vector<std::string>{BK_LTRKONV, "wiederherstellen", ordner};
  };
  const auto aufbauen = [&](const Testverzeichnis& tv, bool konvertiert) {
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
    if (konvertiert) {
      ASSERT_EQ(ausfuehren(konvertiere(tv)).status, 0);
    }
  };
  const auto verlauf = [&](const std::vector<std::string>& befehl) {
    Testverzeichnis log;
    auto b2 = befehl;
    b2.insert(b2.begin(),
              {strace, "-f", "-qq", "-E", ohne_lsan, "-e", "trace=" + liste, "-o", log.datei("p")});
    EXPECT_EQ(ausfuehren(b2).status, 0);
    return aendernde_aufrufe_zaehlen(log.datei("p"));
  };

  int punkte = 0, fertige = 0, wiederhergestellt = 0;
  std::size_t punkt = 0;
  for (const bool beim_wiederherstellen : {false, true}) {
    std::map<std::string, std::vector<int>> aufrufe;
    {
      Testverzeichnis tv;
      aufbauen(tv, beim_wiederherstellen);
      aufrufe = beim_wiederherstellen ? verlauf(wiederherstellen(ordner_der_originale(tv)[0]))
                                      : verlauf(konvertiere(tv));
    }
    for (const auto& [name, nummern] : aufrufe) {
      for (const int k : nummern) {
        if (!genommen(punkt++)) continue;
        SCOPED_TRACE(std::string(beim_wiederherstellen ? "wiederherstellen" : "konvertiere") +
                     " killed before " + name + " #" + std::to_string(k));
        ++punkte;
        Testverzeichnis tv;
        aufbauen(tv, beim_wiederherstellen);
        const auto o = ordner_der_originale(tv);
        auto befehl = beim_wiederherstellen ? wiederherstellen(o[0]) : konvertiere(tv);
        befehl.insert(
            befehl.begin(),
            {strace, "-f", "-qq", "-E", ohne_lsan, "-o", "/dev/null", "-e", "trace=" + name, "-e",
             "inject=" + name + ":signal=KILL:when=" + std::to_string(k)});
        ASSERT_NE(ausfuehren(befehl).status, 0) << "the kill point was not reached";
        fertige += gesichert_in_fertigem_ordner(tv, orig);

        // Next: the restore of each folder, in a copy of the directory.
        {
          Testverzeichnis kopie;
          kopieren_nach(tv, kopie);
          for (const auto& ordner : ordner_der_originale(kopie)) {
            const Ergebnis w = ausfuehren(wiederherstellen(ordner));
            EXPECT_NE(w.status, 2) << w.aus << w.fehler;
            if (w.status == 0) {
              SCOPED_TRACE("restored after the kill: " + w.aus + w.fehler);
              nur_originale(kopie, orig, ordner);
              ++wiederhergestellt;
            }
            gesichert_in_fertigem_ordner(kopie, orig);
          }
        }
        // Next: the conversion, then the restore of the folder it names.
        const Ergebnis weiter = ausfuehren(konvertiere(tv));
        EXPECT_EQ(weiter.status, 0) << weiter.aus << weiter.fehler;
        for (const auto& x : orig) {
          const std::string neu = tv.datei(konv::neuer_name(x.name));
          EXPECT_TRUE(vorhanden(neu) && ist_konvertierung(lesen(neu), x.inhalt, konv::Satz_1_01))
              << x.name;
        }
        EXPECT_FALSE(vorhanden(tv.datei(std::string(konv::original_neu_name))));
        EXPECT_GT(gesichert_in_fertigem_ordner(tv, orig), 0);
        std::string ausgaben;
        bool alle_null = true;
        for (const auto& ordner : ordner_der_originale(tv)) {
          const Ergebnis w = ausfuehren(wiederherstellen(ordner));
          ausgaben += w.aus + w.fehler;
          SCOPED_TRACE("restored after the next conversion: " + ausgaben);
          if (w.status == 0) nur_originale(tv, orig, ordner);
          EXPECT_NE(w.status, 2);
          alle_null = alle_null && w.status == 0;
        }
        // Every folder restored: every original is back.
        if (alle_null) {
          SCOPED_TRACE(ausgaben);
          for (const auto& x : orig) EXPECT_EQ(lesen(tv.datei(x.name)), x.inhalt) << x.name;
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf(
      "[ covered  ] %d kill points of the copies and the restore (every %zu. of %zu); %d finished "
      "folders judged, %d restores after a kill exited 0\n",
      punkte, jede_nte(), punkt, fertige, wiederhergestellt);
  EXPECT_GT(wiederhergestellt, 0);
}
