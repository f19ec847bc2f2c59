// ltrkonv killed at any moment: every record stays recoverable, and the next run completes or
// stops with the backup's message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace testhilfe;

namespace {

struct Original {
  std::string name;
  Bytes inhalt;
};

// Every file is its original or its complete conversion, or its original is in the backup.
// Returns how many are only in the backup.
int wiederherstellbar(const Testverzeichnis& tv, const std::vector<Original>& orig) {
  const std::string bak = tv.datei(std::string(konv::sicherung_name));
  const Bytes sicherung = vorhanden(bak) ? lesen(bak) : Bytes{};
  int nur_gesichert = 0;
  for (const auto& o : orig) {
    const std::string datei = tv.datei(o.name);
    if (vorhanden(datei)) {
      const Bytes jetzt = lesen(datei);
      if (jetzt == o.inhalt || ist_konvertierung(jetzt, o.inhalt, konv::Satz_1_01)) continue;
    }
    EXPECT_EQ(sicherung, o.inhalt) << o.name << " is not recoverable";
    ++nur_gesichert;
  }
  return nur_gesichert;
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
  int mitten_drin = 0, angehalten = 0;
  for (int i = 0; i < laeufe; ++i) {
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
      laeufe, dauer, mitten_drin, angehalten);
}
