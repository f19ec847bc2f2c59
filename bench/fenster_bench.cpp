// The conversion through the window against ltrkonv, on the same generated file of 100,000
// records. Prints figures; judges nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "beispiel/beispieldaten.hpp"
#include "ui/qt/Unit1.hpp"
#include "ui/qt/anwendung.hpp"

namespace fs = std::filesystem;

namespace {

double sekunden_seit(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void vorbereiten(const fs::path& dir, std::uint64_t saetze) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  beispiel::altdatei_schreiben((dir / "gross.ltr").string(), konv::Satz_1_01, saetze);
  ::sync();
}

}  // namespace

int main(int argc, char** argv) {
  // Lets Qt create the form without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::uint64_t saetze = argc > 1 ? std::stoull(argv[1]) : 100000;
  const fs::path dir = fs::temp_directory_path() / "fenster-bench";
  // Finds `ltrkonv` in the directory of this benchmark's own executable, through Linux's /proc.
  const std::string ltrkonv = (fs::canonical("/proc/self/exe").parent_path() / "ltrkonv").string();
  // Only the program name reaches Qt, so the benchmark's record count is not taken as a Qt
  // argument.
  int qt_argc = 1;
  Anwendung app(qt_argc, argv);

  // Both start high so the first run replaces them; each keeps the best of four runs.
  double fenster = 1e9, cli = 1e9;
  auto durch_fenster = [&] {
    vorbereiten(dir, saetze);
    // The form reads this global and the `Form1` pointer, so both are set before `FormCreate`.
    Pfad = dir.string() + "/";
    TForm1 form;
    Form1 = &form;
    form.FormCreate(&form);
    const auto t = std::chrono::steady_clock::now();
    // Only the conversion is timed; file generation and form setup are outside the interval.
    form.Dir_konvert_3_0_lesen();
    fenster = std::min(fenster, sekunden_seit(t));
  };
  auto durch_ltrkonv = [&] {
    vorbereiten(dir, saetze);
    const auto t = std::chrono::steady_clock::now();
    const std::string befehl =
        ltrkonv + " konvertiere --quelle 1.01 " + dir.string() + " >/dev/null";
    // A failing `ltrkonv` ends the benchmark with 2 before a bogus time is reported.
    if (std::system(befehl.c_str()) != 0) std::exit(2);
    cli = std::min(cli, sekunden_seit(t));
  };
  // Alternating, so that neither side always follows the other's clean-up.
  for (int runde = 0; runde < 4; ++runde) {
    if (runde % 2 == 0) {
      durch_fenster();
      durch_ltrkonv();
    } else {
      durch_ltrkonv();
      durch_fenster();
    }
  }
  fs::remove_all(dir);
  std::printf("window vs ltrkonv, %llu records of 1.01-1.70, best of 4\n",
              static_cast<unsigned long long>(saetze));
  std::printf("  through TForm1::Dir_konvert_3_0_lesen: %.3f s\n", fenster);
  std::printf("  ltrkonv konvertiere:                   %.3f s\n", cli);
  // Below 1 means the window was faster.
  std::printf("  window / ltrkonv:                      %.2f (goal: within 5 %%)\n", fenster / cli);
  return 0;
}
