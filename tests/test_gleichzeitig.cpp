// Two conversions of one directory at the same time: two ltrkonv, and the window's batch through
// the core together with ltrkonv. One of them refuses; nothing is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace testhilfe;

namespace {

// The lock's refusal must carry this sentence in the process's error output;
// verweigert_oder_fertig searches for it there.
const std::string belegt = "In diesem Verzeichnis läuft bereits eine Konvertierung.";
// Each test repeats its race this many times, because a single round may never overlap; the final
// EXPECT_GT needs at least one round with a refusal.
constexpr int runden = 50;

// Three files whose sizes change from round to round, from one record to some hundreds.
std::vector<Original> dateien(int runde, const konv::Altsatzlayout& format) {
  std::vector<Original> o;
  for (int i = 0; i < 3; ++i) {
    // Record counts run from 1 to 350. For example, round 0 with file 0 gives 0 % 350 + 1 = 1
    // record, and round 2 with file 1 gives (194 + 61) % 350 + 1 = 256 records.
    const auto n = static_cast<std::uint64_t>((runde * 97 + i * 61) % 350 + 1);
    std::string name = "f0.ltr";
    // Overwriting the digit yields f0.ltr, f1.ltr and f2.ltr.
    name[1] = static_cast<char>('0' + i);
    // The seed runde * 3 + i gives each file of each round its own content.
    o.push_back({name, beispiel::altdatei(format, n, static_cast<std::uint64_t>(runde * 3 + i))});
  }
  return o;
}

std::vector<std::string> ltrkonv(const Testverzeichnis& tv, const konv::Altsatzlayout& format) {
  // The command line for ltrkonv: the subcommand, the source format's version, and the directory.
  return {BK_LTRKONV, "konvertiere", "--quelle", format.version, tv.pfad()};
}

// Refused with the lock's message and nothing else, or completed.
void verweigert_oder_fertig(const Ergebnis& e, bool& verweigert) {
  // Only status 2 counts as a refusal; any other nonzero status fails the EXPECT_EQ on 0.
  verweigert = e.status == 2;
  if (verweigert)
    EXPECT_NE(e.fehler.find(belegt), std::string::npos) << e.fehler;
  else
    EXPECT_EQ(e.status, 0) << e.aus << e.fehler;
}

void alle_konvertiert(const Testverzeichnis& tv, const std::vector<Original>& orig,
                      const konv::Altsatzlayout& format) {
  for (const auto& o : orig)
    EXPECT_TRUE(ist_konvertierung(lesen(tv.datei(o.name)), o.inhalt, format)) << o.name;
  EXPECT_TRUE(vorhanden(tv.datei(std::string(konv::version_name))));
}

}  // namespace

TEST(Gleichzeitig, ZweiMalLtrkonv) {
  int verweigert = 0;
  for (int r = 0; r < runden; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    // The two formats alternate by round; round 0 uses Satz_1_01.
    const auto& format = r % 2 ? konv::Satz_1_00 : konv::Satz_1_01;
    Testverzeichnis tv;
    const auto orig = dateien(r, format);
    // The originals are in place before either thread starts, so both runs see the same directory.
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
    Ergebnis a, b;
    // The threads write a and b by reference; these are read only after both joins.
    std::thread ta([&] { a = ausfuehren(ltrkonv(tv, format)); });
    std::thread tb([&] { b = ausfuehren(ltrkonv(tv, format)); });
    ta.join();
    tb.join();
    bool va = false, vb = false;
    verweigert_oder_fertig(a, va);
    verweigert_oder_fertig(b, vb);
    // If both refused, nothing would have converted the files.
    EXPECT_FALSE(va && vb) << "both refused";
    verweigert += va || vb;
    alle_konvertiert(tv, orig, format);
    // Stops at the first failing round instead of repeating the same failure in the later rounds.
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("[ covered  ] %d rounds of two ltrkonv; in %d one refused\n", runden, verweigert);
  EXPECT_GT(verweigert, 0) << "the runs never overlapped";
}

TEST(Gleichzeitig, FensterUndLtrkonv) {
  int verweigert = 0;
  for (int r = 0; r < runden; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    // The format order is swapped against ZweiMalLtrkonv, so round 0 uses Satz_1_00 here.
    const auto& format = r % 2 ? konv::Satz_1_01 : konv::Satz_1_00;
    Testverzeichnis tv;
    // Seeds shifted by runden keep these files apart from those of the first test.
    const auto orig = dateien(r + runden, format);
    for (const auto& o : orig) schreiben(tv.datei(o.name), o.inhalt);
    std::optional<std::string> fenster;  // the window's failure, if any
    bool fenster_verweigert = false;
    // The window's batch: one run, every planned entry, the marker when nothing old is left.
    std::thread tf([&] {
      konv::Satz_3_00_Bild bild;
      konv::Speichermemo memo;
      konv::Konvertbeobachter beobachter;
      const konv::Konvertkontext k{konv::system_dateisystem(), bild, memo, beobachter};
      // A Sperrkonflikt anywhere in the batch counts as the window refusing; any other exception
      // is kept in fenster and fails the round.
      try {
        std::vector<konv::Eintragsergebnis> ergebnisse;
        konv::Konvertierungslauf lauf(k, tv.pfad());
        for (const auto& e : lauf.planen(format).eintraege)
          ergebnisse.push_back(lauf.datei(e, format));
        // While the lock is held, as the window's command writes it.
        lauf.abschliessen();
        // The marker is written only after abschliessen, and only if no entry stayed old.
        if (konv::nichts_alt_geblieben(ergebnisse))
          konv::version_anlegen(konv::system_dateisystem(), tv.pfad());
      } catch (const konv::Sperrkonflikt&) {
        fenster_verweigert = true;
      } catch (const std::exception& e) {
        fenster = e.what();
      }
    });
    // ltrkonv runs on this thread while tf runs the window's batch.
    const Ergebnis l = ausfuehren(ltrkonv(tv, format));
    tf.join();
    // Refusal is the only acceptable way for the window's batch to end without completing.
    EXPECT_EQ(fenster, std::nullopt);
    bool vl = false;
    verweigert_oder_fertig(l, vl);
    EXPECT_FALSE(vl && fenster_verweigert) << "both refused";
    verweigert += vl || fenster_verweigert;
    alle_konvertiert(tv, orig, format);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("[ covered  ] %d rounds of the window's batch with ltrkonv; in %d one refused\n",
              runden, verweigert);
  EXPECT_GT(verweigert, 0) << "the runs never overlapped";
}
