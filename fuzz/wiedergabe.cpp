// A fuzz target without libFuzzer: feeds every file given, and every file of a folder given, to
// LLVMFuzzerTestOneInput once, in name order. A finding aborts; no input at all fails.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> dateien;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& e : fs::directory_iterator(argv[i]))
        if (e.is_regular_file()) dateien.push_back(e.path());
    } else {
      dateien.emplace_back(argv[i]);
    }
  }
  std::sort(dateien.begin(), dateien.end());
  for (const auto& d : dateien) {
    std::ifstream ein(d, std::ios::binary);
    if (!ein) {
      std::fprintf(stderr, "cannot read %s\n", d.string().c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(ein)),
                                          std::istreambuf_iterator<char>());
    std::printf("%s: %zu bytes\n", d.filename().string().c_str(), bytes.size());
    std::fflush(stdout);  // named before a finding aborts
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%zu inputs replayed\n", dateien.size());
  return dateien.empty() ? 1 : 0;
}
