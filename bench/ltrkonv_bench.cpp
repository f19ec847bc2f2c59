// The conversion against the limit of the medium: ltrkonv converts a generated file, and in the
// same rounds dd writes the same bytes (bs=1M conv=fsync) and reads them back past the cache
// (iflag=direct), which is the least any conversion with a read-back check must do. Then peak
// memory at two file sizes; many small files against the least durable work of the same job
// (each original copied with fsync, the new file written with fsync, renamed over it, the
// directory flushed), with the fsyncs per file as strace counts them; and the delay of the
// first output on a terminal, in VERZEICHNIS and, where given, in a directory on a throttled
// medium (bench/gedrosselt.sh sets one up). Prints figures; judges nothing.
//
//   ltrkonv_bench [VERZEICHNIS] [SAETZE] [KLEINE_DATEIEN...]   (a count of 0 skips them)
//   LTRKONV_BENCH_GEDROSSELT=DIR LTRKONV_BENCH_CGROUP=TASKS_FILE: the throttled medium
//   LTRKONV_BENCH_NUR_ERSTE=1: the first output only
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
#include "conversion/journal.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzabbildung.hpp"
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

class Stoppuhr final : public konv::Konvertbeobachter {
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
    konv::Speichermemo memo;
    const konv::Konvertkontext k{konv::system_dateisystem(), bild, memo, uhr};
    uhr.t[anfang] = Uhr::now();
    konv::Befehlsoptionen o;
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

// n files of 1 to 10 records each, on disk.
void kleine_dateien(const fs::path& dir, std::uint64_t n) {
  neu_anlegen(dir);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<unsigned char> bytes = beispiel::altdatei(konv::Satz_1_01, i % 10 + 1);
    char name[32];
    std::snprintf(name, sizeof name, "d%06llu.ltr", static_cast<unsigned long long>(i));
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ruhe();
}

void schreiben_sichern(const fs::path& pfad, const unsigned char* daten, std::size_t n) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, daten, n) != static_cast<ssize_t>(n) || ::fsync(fd) != 0) std::exit(2);
  ::close(fd);
}

void verzeichnis_sichern(const fs::path& pfad) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::exit(2);
  ::close(fd);
}

// The least durable work of the same job: each original copied with fsync into a new folder
// (kopien), the folder flushed; each file mapped, written anew with fsync, renamed over the
// original, the directory flushed.
double minimum_messen(const fs::path& dir, bool kopien) {
  const auto beginn = Uhr::now();
  std::vector<fs::path> dateien;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".ltr") dateien.push_back(e.path());
  std::sort(dateien.begin(), dateien.end());
  const fs::path ordner = dir / "Originale";
  if (kopien) {
    fs::create_directory(ordner);
    verzeichnis_sichern(dir);
  }
  std::vector<std::vector<unsigned char>> inhalte;
  for (const auto& d : dateien) {
    std::ifstream ein(d, std::ios::binary);
    inhalte.emplace_back(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
    if (kopien)
      schreiben_sichern(ordner / d.filename(), inhalte.back().data(), inhalte.back().size());
  }
  if (kopien) verzeichnis_sichern(ordner);
  konv::Satz_3_00_Bild bild;
  konv::Speichermemo memo;
  std::vector<unsigned char> neu;
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    const auto& alt = inhalte[i];
    neu.clear();
    std::int32_t nr = 1;
    for (std::size_t p = 0; p + konv::Satz_1_01.groesse <= alt.size();
         p += konv::Satz_1_01.groesse) {
      konv::satz_abbilden(konv::Satz_1_01, std::span(alt).subspan(p, konv::Satz_1_01.groesse), nr++,
                          bild, memo);
      neu.insert(neu.end(), bild.bytes.begin(), bild.bytes.end());
    }
    const fs::path tmp = dateien[i].string() + ".neu";
    schreiben_sichern(tmp, neu.data(), neu.size());
    fs::rename(tmp, dateien[i]);
    verzeichnis_sichern(dir);
  }
  return sekunden(beginn, Uhr::now());
}

// The fsyncs and fdatasyncs of one ltrkonv run, as strace counts them; -1 without strace.
long fsyncs_zaehlen(const std::string& ltrkonv, const fs::path& dir, bool kopien) {
  const fs::path log = dir.parent_path() / "ltrkonv-bench-strace.txt";
  std::vector<std::string> b = {
      "strace", "-f",          "-c",       "-o",  log.string(), "-e", "trace=fsync,fdatasync",
      ltrkonv,  "konvertiere", "--quelle", "1.01"};
  if (!kopien) b.emplace_back("--ohne-sicherung");
  b.push_back(dir.string());
  if (messen(b).status != 0) return -1;
  std::ifstream ein(log);
  long summe = 0;
  for (std::string zeile; std::getline(ein, zeile);) {
    long aufrufe = 0;
    char name[32] = {};
    double a = 0, c = 0;
    long d = 0;
    if (std::sscanf(zeile.c_str(), "%lf %lf %ld %ld %*s %31s", &a, &c, &d, &aufrufe, name) == 5 &&
        (std::string(name) == "fsync" || std::string(name) == "fdatasync"))
      summe += aufrufe;
    else if (std::sscanf(zeile.c_str(), "%lf %lf %ld %ld %31s", &a, &c, &d, &aufrufe, name) == 5 &&
             (std::string(name) == "fsync" || std::string(name) == "fdatasync"))
      summe += aufrufe;
  }
  fs::remove(log);
  return summe;
}

// Seconds from the start of ltrkonv on a terminal to its first byte of output; tasks: a
// cgroup's tasks file the child joins first (a throttled medium), or empty.
double erste_ausgabe(const std::string& ltrkonv, const fs::path& dir, const std::string& tasks) {
  int master = -1;
  std::fflush(stdout);
  const auto beginn = Uhr::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!tasks.empty()) std::ofstream(tasks) << ::getpid() << '\n';
    ::execl(ltrkonv.c_str(), ltrkonv.c_str(), "konvertiere", "--quelle", "1.01", dir.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  double erste = -1;
  char puffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) < 0) break;
    if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = ::read(master, puffer, sizeof puffer);
    if (n <= 0) break;
    if (erste < 0) erste = sekunden(beginn, Uhr::now());
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return erste;
}

// The first output on a terminal, for a file of that many records: in dir and on the
// throttled medium, if one is given.
void erste_ausgaben(const std::string& ltrkonv, const fs::path& dir, std::uint64_t saetze) {
  std::printf("\nfirst output of ltrkonv konvertiere on a terminal, %.1f MB file:\n",
              static_cast<double>(saetze * konv::Satz_1_01.groesse) / 1e6);
  grosse_datei(dir, saetze);
  std::printf("  in %s: %.2f s\n", dir.c_str(), erste_ausgabe(ltrkonv, dir, {}));
  const char* gedrosselt = std::getenv("LTRKONV_BENCH_GEDROSSELT");
  const char* tasks = std::getenv("LTRKONV_BENCH_CGROUP");
  if (gedrosselt != nullptr && tasks != nullptr) {
    const fs::path g = fs::path(gedrosselt) / "ltrkonv-bench";
    grosse_datei(g, saetze);
    std::printf("  on the throttled medium in %s: %.2f s\n", g.c_str(),
                erste_ausgabe(ltrkonv, g, tasks));
    fs::remove_all(g);
  } else {
    std::printf("  no throttled medium given (bench/gedrosselt.sh sets one up)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ltrkonv-bench";
  const std::uint64_t saetze = argc > 2 ? std::stoull(argv[2]) : 100000;
  std::vector<std::uint64_t> klein_anzahlen;
  for (int i = 3; i < argc; ++i) klein_anzahlen.push_back(std::stoull(argv[i]));
  if (argc <= 3) klein_anzahlen = {1000, 10000};
  const std::string ltrkonv = (fs::canonical("/proc/self/exe").parent_path() / "ltrkonv").string();
  const int runden = 5;
  const std::uint64_t bytes = saetze * konv::Satz_3_00.groesse;
  const double mb = static_cast<double>(bytes) / 1e6;
  const std::string dd_datei = (dir / "dd.out").string();

  if (std::getenv("LTRKONV_BENCH_NUR_ERSTE") != nullptr) {  // the first output only
    erste_ausgaben(ltrkonv, dir, saetze);
    fs::remove_all(dir);
    return 0;
  }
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

  // Many small files of 1 to 10 records, against the least durable work of the same job, in
  // alternating order; the fsyncs per file from a run of its own under strace.
  std::printf(
      "\nsmall files of 1-10 records, against the least durable work of the same job (copy "
      "with fsync, new file with fsync, rename, directory flush), each measured once:\n");
  double syncs_je_datei[2] = {0, 0};
  for (const std::uint64_t n : klein_anzahlen) {
    if (n == 0) continue;
    for (const bool kopien : {true, false}) {
      std::vector<std::string> befehl = {ltrkonv, "konvertiere", "--quelle", "1.01"};
      if (!kopien) befehl.emplace_back("--ohne-sicherung");
      befehl.push_back(dir.string());
      kleine_dateien(dir, n);
      const Messung m = messen(befehl);
      if (m.status != 0) std::exit(2);
      kleine_dateien(dir, n);
      const double min = minimum_messen(dir, kopien);
      // The count per file is the same at every size: traced at the first size only.
      if (n == klein_anzahlen.front()) {
        kleine_dateien(dir, n);
        syncs_je_datei[kopien] =
            static_cast<double>(fsyncs_zaehlen(ltrkonv, dir, kopien)) / static_cast<double>(n);
      }
      const double syncs = syncs_je_datei[kopien] * static_cast<double>(n);
      std::printf(
          "  %6llu files %-17s ltrkonv %7.2f s (%5.0f files/s, CPU %.2f ms per file), minimum "
          "%7.2f s (%5.0f files/s): %.2f x; fsyncs per file %.2f (minimum %.2f)\n",
          static_cast<unsigned long long>(n),
          kopien ? "with copies:" : "--ohne-sicherung:", m.sekunden,
          static_cast<double>(n) / m.sekunden, m.cpu * 1000.0 / static_cast<double>(n), min,
          static_cast<double>(n) / min, m.sekunden / min, syncs / static_cast<double>(n),
          kopien ? 3.0 + 2.0 / static_cast<double>(n) : 2.0);
    }
  }

  // The compare before each file is moved: its bytes hashed once more (as the folder's list
  // holds them), through the cache as the run reads them, against the whole run with copies.
  std::printf(
      "\ncompare of each file with its copy right before it is moved (one more read and "
      "hash of the file):\n");
  {
    konv::Dateisystem& dfs = konv::system_dateisystem();
    grosse_datei(dir, saetze);
    fs::path gross;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".ltr") gross = e.path();
    double best = 1e9;
    for (int runde = 0; runde < 3; ++runde) {
      const auto t = Uhr::now();
      (void)konv::inhalt_lesen(dfs, gross.string());
      best = std::min(best, std::chrono::duration<double>(Uhr::now() - t).count());
    }
    std::printf("  %llu records: %.3f s, %.1f %% of the run with copies (%.3f s)\n",
                static_cast<unsigned long long>(saetze), best,
                100.0 * best / best_phasen.m.sekunden, best_phasen.m.sekunden);
    constexpr std::uint64_t klein_n = 10000;
    kleine_dateien(dir, klein_n);
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".ltr") namen.push_back(e.path().string());
    const auto t = Uhr::now();
    for (const auto& n : namen) (void)konv::inhalt_lesen(dfs, n);
    const double dauer = std::chrono::duration<double>(Uhr::now() - t).count();
    const Messung m = ltrkonv_messen(ltrkonv, dir);
    std::printf(
        "  %llu small files: %.3f s (%.1f us per file), %.1f %% of the run with copies "
        "(%.2f s)\n",
        static_cast<unsigned long long>(klein_n), dauer, dauer * 1e6 / static_cast<double>(klein_n),
        100.0 * dauer / m.sekunden, m.sekunden);
  }

  erste_ausgaben(ltrkonv, dir, saetze);
  fs::remove_all(dir);
  return 0;
}
