// ltrbeispiel: writes a generated data file of an old format, for the demo and the benchmark.
#include <iostream>
#include <string>

#include "beispiel/beispieldaten.hpp"
#include "conversion/quellversion.hpp"

namespace {

constexpr const char* aufruf_text =
    "Aufruf: ltrbeispiel [--format 1.00|1.01] [--saetze N] [--seed S] DATEI\n";

}  // namespace

int main(int argc, char** argv) {
  // Defaults: format 1.01, 300 records, seed 1.
  const konv::Altsatzlayout* format = &konv::Satz_1_01;
  std::uint64_t saetze = 300, seed = 1;
  std::string datei;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // Takes the option's value and advances i past it; a missing value throws, which ends up in
      // the usage message.
      auto wert = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(a);
        return argv[++i];
      };
      if (a == "--help" || a == "-h") {
        std::cout << aufruf_text
                  << "Schreibt eine erzeugte Datendatei im alten Format (Vorgabe: 1.01, 300 "
                     "Sätze).\n";
        return 0;
      }
      if (a == "--format") {
        format = konv::format_der_version(wert());
        // A version with no layout is rejected like an unknown option.
        if (format == nullptr) throw std::invalid_argument(a);
      } else if (a == "--saetze") {
        // `stoull` throws on a non-number, which also leads to the usage message.
        saetze = std::stoull(wert());
      } else if (a == "--seed") {
        seed = std::stoull(wert());
      } else if (a.starts_with('-') || !datei.empty()) {
        throw std::invalid_argument(a);  // an unknown option, or a second file
      } else {
        datei = a;
      }
    }
  } catch (const std::exception&) {
    // Any parse error clears the file name, so the usage text is printed below.
    datei.clear();
  }
  if (datei.empty()) {
    std::cerr << aufruf_text;
    // Exit 64 for a bad command line, 2 when the file cannot be written.
    return 64;
  }
  if (!beispiel::altdatei_schreiben(datei, *format, saetze, seed)) {
    std::cerr << "ltrbeispiel: kann '" << datei << "' nicht schreiben\n";
    return 2;
  }
  return 0;
}
