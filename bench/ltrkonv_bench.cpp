// The conversion against the limit of the medium: ltrkonv converts a generated file, and in the
// same rounds dd writes the same bytes (bs=1M conv=fsync) and reads them back past the cache
// (iflag=direct), which is the least any conversion with a read-back check must do. Then peak
// memory at two file sizes, and many small files. Prints figures; judges nothing.
//
//   ltrkonv_bench [VERZEICHNIS] [SAETZE] [KLEINE_DATEIEN...]   (a count of 0 skips them)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "beispiel/beispieldaten.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/memo.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace fs = std::filesystem;

namespace {

using Uhr = std::chrono::steady_clock;

double sekunden(Uhr::time_point von, Uhr::time_point bis) {
  return std::chrono::duration<double>(bis - von).count();
}

struct Messung {
  double sekunden = 0;
  double max_rss_mb = 0;
  double gelesen_mb = 0;  // read from storage
  double cpu = 0;         // user and system seconds
  int status = -1;
};

Messung auswerten(pid_t pid, Uhr::time_point beginn) {
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  Messung m;
  m.sekunden = sekunden(beginn, Uhr::now());
  m.max_rss_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  m.gelesen_mb = static_cast<double>(ru.ru_inblock) * 512.0 / 1e6;
  const auto zeit = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  m.cpu = zeit(ru.ru_utime) + zeit(ru.ru_stime);
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

Messung messen(const std::vector<std::string>& befehl) {
  std::vector<char*> argv;
  for (const auto& a : befehl) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto beginn = Uhr::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
      ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return auswerten(pid, beginn);
}

// The moments of one file's conversion through the core, as its observer hears them.
enum Zeitpunkt { anfang, beginnt, geschrieben, gesichert, geprueft, ende, zeitpunkte };

class Stoppuhr final : public konv::Konvert_Beobachter {
 public:
  std::array<Uhr::time_point, zeitpunkte> t{};
  void beginnt(const std::string&) override { t[Zeitpunkt::beginnt] = Uhr::now(); }
  void fortschritt(konv::Phase phase, std::uint64_t satz, std::uint64_t gesamt) override {
    if (phase == konv::Phase::sichern) t[satz == 0 ? geschrieben : gesichert] = Uhr::now();
    if (phase == konv::Phase::pruefen && satz == gesamt) t[geprueft] = Uhr::now();
  }
};

// The phases of one conversion in seconds, in a child of its own so that its memory and reads
// are its own: lock, plan and backup (vor), read-map-write, fsync, read back and check, marker.
struct Phasen {
  std::array<double, 5> s{};
  Messung m;
};

// kopien: with the default folder of the originals' copies.
Phasen phasen_messen(const std::string& dir, bool kopien) {
  int rohr[2];
  if (::pipe(rohr) != 0) std::exit(2);
  std::fflush(stdout);
  const auto beginn = Uhr::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(rohr[0]);
    Stoppuhr uhr;
    konv::Satz_3_00_Bild bild;
    konv::Speicher_Memo memo;
    const konv::Konvert_Kontext k{konv::system_dateisystem(), bild, memo, uhr};
    uhr.t[anfang] = Uhr::now();
    konv::Befehl_Optionen o;
    o.format = &konv::Satz_1_01;
    o.ohne_sicherung = !kopien;
    konv::verzeichnis_konvertieren(k, dir + "/", o);
    uhr.t[ende] = Uhr::now();
    std::array<double, 5> s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = sekunden(uhr.t[i], uhr.t[i + 1]);
    const bool ok = ::write(rohr[1], s.data(), sizeof s) == static_cast<ssize_t>(sizeof s);
    ::_exit(ok ? 0 : 2);
  }
  ::close(rohr[1]);
  Phasen p;
  const bool ok = ::read(rohr[0], p.s.data(), sizeof p.s) == static_cast<ssize_t>(sizeof p.s);
  ::close(rohr[0]);
  p.m = auswerten(pid, beginn);
  if (!ok || p.m.status != 0) {
    std::fprintf(stderr, "the conversion through the core failed\n");
    std::exit(2);
  }
  return p;
}

// Before each measured run: everything on disk, then a pause, so that no run pays for the
// device still writing what the one before it left.
void ruhe() {
  ::sync();
  ::sleep(2);
}

void neu_anlegen(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

// A directory with one generated file of n records, on disk.
void grosse_datei(const fs::path& dir, std::uint64_t n) {
  neu_anlegen(dir);
  if (!beispiel::altdatei_schreiben((dir / "gross.ltr").string(), konv::Satz_1_01, n)) std::exit(2);
  ::sync();
}

Messung ltrkonv_messen(const std::string& ltrkonv, const fs::path& dir) {
  const Messung m = messen({ltrkonv, "konvertiere", "--quelle", "1.01", dir.string()});
  if (m.status != 0) {
    std::fprintf(stderr, "ltrkonv failed with status %d\n", m.status);
    std::exit(2);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ltrkonv-bench";
  const std::uint64_t saetze = argc > 2 ? std::stoull(argv[2]) : 100000;
  std::vector<std::uint64_t> klein_anzahlen;
  for (int i = 3; i < argc; ++i) klein_anzahlen.push_back(std::stoull(argv[i]));
  if (argc <= 3) klein_anzahlen = {10000, 50000};
  const std::string ltrkonv = (fs::canonical("/proc/self/exe").parent_path() / "ltrkonv").string();
  const int runden = 5;
  const std::uint64_t bytes = saetze * konv::Satz_3_00.groesse;
  const double mb = static_cast<double>(bytes) / 1e6;
  const std::string dd_datei = (dir / "dd.out").string();

  std::printf("ltrkonv benchmark in %s, best of %d rounds\n", dir.c_str(), runden);
  std::printf(
      "\n%llu records of 1.01-1.70: %.1f MB in (written and synced just before, so in "
      "the cache), %.1f MB out\n",
      static_cast<unsigned long long>(saetze),
      static_cast<double>(saetze * konv::Satz_1_01.groesse) / 1e6, mb);
  Messung best_konv{1e9}, best_schreiben{1e9}, best_lesen{1e9};
  double best_grenze = 1e9, rss_gross = 0;
  Phasen best_phasen, best_ohne;
  best_phasen.m.sekunden = best_ohne.m.sekunden = 1e9;
  for (int r = 0; r < runden; ++r) {
    // Alternating, so that neither side always runs after the other's clean-up.
    auto konvertieren = [&] {
      grosse_datei(dir, saetze);
      const Messung k = ltrkonv_messen(ltrkonv, dir);
      if (k.sekunden < best_konv.sekunden) best_konv = k;
      rss_gross = std::max(rss_gross, k.max_rss_mb);
      grosse_datei(dir, saetze);
      const Phasen p = phasen_messen(dir.string(), true);
      if (p.m.sekunden < best_phasen.m.sekunden) best_phasen = p;
      grosse_datei(dir, saetze);
      const Phasen o = phasen_messen(dir.string(), false);
      if (o.m.sekunden < best_ohne.m.sekunden) best_ohne = o;
    };
    auto grenze = [&] {
      neu_anlegen(dir);
      ruhe();
      const Messung w =
          messen({"dd", "if=/dev/zero", "of=" + dd_datei, "bs=1M", "count=" + std::to_string(bytes),
                  "iflag=count_bytes", "conv=fsync"});
      const Messung l = messen({"dd", "if=" + dd_datei, "of=/dev/null", "bs=1M", "iflag=direct"});
      if (w.status != 0 || l.status != 0) {
        std::fprintf(stderr, "dd failed\n");
        std::exit(2);
      }
      if (w.sekunden + l.sekunden < best_grenze) {
        best_grenze = w.sekunden + l.sekunden;
        best_schreiben = w;
        best_lesen = l;
      }
    };
    if (r % 2 == 0) {
      konvertieren();
      grenze();
    } else {
      grenze();
      konvertieren();
    }
  }
  std::printf("limit: dd bs=1M conv=fsync           %.3f s (%.0f MB/s)\n", best_schreiben.sekunden,
              mb / best_schreiben.sekunden);
  std::printf("       dd iflag=direct bs=1M         %.3f s (%.0f MB/s, %.1f MB from storage)\n",
              best_lesen.sekunden, mb / best_lesen.sekunden, best_lesen.gelesen_mb);
  std::printf("       together                      %.3f s\n", best_grenze);
  std::printf(
      "ltrkonv konvertiere, check included  %.3f s (%.0f records/s, %.1f MB from "
      "storage)\n",
      best_konv.sekunden, static_cast<double>(saetze) / best_konv.sekunden, best_konv.gelesen_mb);
  std::printf("  ratio to the limit:                %.2f\n", best_konv.sekunden / best_grenze);
  std::printf("  CPU (user and system):             %.3f s\n", best_konv.cpu);
  const auto& s = best_phasen.s;
  std::printf("the same through the core, by phase  %.3f s (%.1f MB from storage)\n",
              best_phasen.m.sekunden, best_phasen.m.gelesen_mb);
  std::printf("  lock, journal, plan, copies:       %.3f s\n", s[0]);
  std::printf("  read, map, write:                  %.3f s\n", s[1]);
  std::printf("  fsync, directory sync:             %.3f s\n", s[2]);
  std::printf("  read back from storage and check:  %.3f s\n", s[3]);
  std::printf("  backup removed, Version.ver:       %.3f s\n", s[4]);
  std::printf("the same without the copies         %.3f s (lock, journal, plan %.3f s)\n",
              best_ohne.m.sekunden, best_ohne.s[0]);
  std::printf("  cost of the default copy:          %.3f s (%.0f %% of the run without it)\n",
              best_phasen.m.sekunden - best_ohne.m.sekunden,
              100.0 * (best_phasen.m.sekunden - best_ohne.m.sekunden) / best_ohne.m.sekunden);

  const std::uint64_t wenige = std::max<std::uint64_t>(saetze / 10, 1);
  grosse_datei(dir, wenige);
  const Messung klein = ltrkonv_messen(ltrkonv, dir);
  std::printf("\npeak memory (max RSS) of ltrkonv: %.1f MB with %llu records, %.1f MB with %llu\n",
              klein.max_rss_mb, static_cast<unsigned long long>(wenige), rss_gross,
              static_cast<unsigned long long>(saetze));

  // Many small files of two records each; ltrkonv once per count (they take long).
  const std::vector<unsigned char> zwei = beispiel::altdatei(konv::Satz_1_01, 2);
  std::printf("\nsmall files of 2 records, ltrkonv konvertiere once each:\n");
  double erste_ms = 0, erste_cpu_ms = 0;
  std::printf(
      "(the time per file is mostly fsync, which waits for the device; the CPU time is the "
      "program's own work)\n");
  for (const std::uint64_t n : klein_anzahlen) {
    if (n == 0) continue;
    neu_anlegen(dir);
    for (std::uint64_t i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "d%06llu.ltr", static_cast<unsigned long long>(i));
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(zwei.data()),
                 static_cast<std::streamsize>(zwei.size()));
    }
    ruhe();
    const Messung m = ltrkonv_messen(ltrkonv, dir);
    const double ms = m.sekunden * 1000.0 / static_cast<double>(n);
    const double cpu_ms = m.cpu * 1000.0 / static_cast<double>(n);
    if (erste_ms == 0) {
      erste_ms = ms;
      erste_cpu_ms = cpu_ms;
    }
    std::printf(
        "  %6llu files: %7.1f s, %6.0f files/s, %.2f ms per file (%.2f x the first), "
        "CPU %.2f ms per file (%.2f x the first)\n",
        static_cast<unsigned long long>(n), m.sekunden, static_cast<double>(n) / m.sekunden, ms,
        ms / erste_ms, cpu_ms, cpu_ms / erste_cpu_ms);
  }
  fs::remove_all(dir);
  return 0;
}
