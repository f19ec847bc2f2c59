// Converts a generated file of 100,000 records with ltrkonv and compares with dd writing the
// same number of bytes, fsync included. Prints figures; judges nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "beispiel/beispieldaten.hpp"

namespace {

struct Messung {
  double sekunden;
  long max_rss_kb;
  int status;
};

Messung messen(const std::vector<std::string>& befehl) {
  std::vector<char*> argv;
  for (const auto& a : befehl) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto beginn = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
      ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - beginn;
  return {d.count(), ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::uint64_t saetze = argc > 2 ? std::stoull(argv[2]) : 100000;
  const fs::path exe = fs::canonical("/proc/self/exe").parent_path();
  const std::string ltrkonv = (exe / "ltrkonv").string();
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ltrkonv-bench";
  const int runden = 3;

  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string datei = (dir / "gross.ltr").string();
  const double mb = static_cast<double>(saetze) * 5720.0 / 1e6;

  std::printf(
      "ltrkonv benchmark: %llu records of 1.01-1.70 (%.1f MB in, %.1f MB out), %d rounds, in %s\n",
      static_cast<unsigned long long>(saetze), static_cast<double>(saetze) * 656.0 / 1e6, mb,
      runden, dir.c_str());
  double best_konv = 1e9, best_dd = 1e9, best_dd_mb = 1e9;
  long rss = 0;
  for (int r = 0; r < runden; ++r) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!beispiel::altdatei_schreiben(datei, konv::Satz_1_01, saetze)) return 2;
    ::sync();
    const Messung k = messen({ltrkonv, "konvertiere", "--quelle", "1.01", dir.string()});
    if (k.status != 0) {
      std::fprintf(stderr, "ltrkonv failed with status %d\n", k.status);
      return 2;
    }
    best_konv = std::min(best_konv, k.sekunden);
    rss = std::max(rss, k.max_rss_kb);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::sync();
    const std::string ziel = "of=" + (dir / "dd.out").string();
    const Messung d = messen(
        {"dd", "if=/dev/zero", ziel, "bs=5720", "count=" + std::to_string(saetze), "conv=fsync"});
    best_dd = std::min(best_dd, d.sekunden);
    fs::remove(dir / "dd.out");
    ::sync();
    const Messung d2 = messen(
        {"dd", "if=/dev/zero", ziel, "bs=1M",
         "count=" + std::to_string(static_cast<long>(mb * 1e6 / 1048576.0 + 0.5)), "conv=fsync"});
    best_dd_mb = std::min(best_dd_mb, d2.sekunden);
  }
  fs::remove_all(dir);

  std::printf("conversion (read, map, write, fsync, read back and check): %.3f s (best of %d)\n",
              best_konv, runden);
  std::printf("  records per second:        %.0f\n", static_cast<double>(saetze) / best_konv);
  std::printf("  megabytes written per sec: %.1f\n", mb / best_konv);
  std::printf("  peak memory (max RSS):     %.1f MB\n", static_cast<double>(rss) / 1024.0);
  std::printf("dd bs=5720 count=%llu conv=fsync:  %.3f s -> ratio %.2f (goal <= 1.3)\n",
              static_cast<unsigned long long>(saetze), best_dd, best_konv / best_dd);
  std::printf("dd bs=1M conv=fsync, same bytes:   %.3f s -> ratio %.2f\n", best_dd_mb,
              best_konv / best_dd_mb);
  return 0;
}
