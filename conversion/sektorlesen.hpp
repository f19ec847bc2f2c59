// Reading a file opened past the system's cache, which takes whole aligned sectors: offsets,
// sizes and addresses in multiples of 4096 bytes fit drives of 512 and of 4096 bytes a sector.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

namespace konv {

inline constexpr std::size_t sektor = 4096;
// The buffer for the parts that are not aligned.
inline constexpr std::size_t sektorpuffer_groesse = std::size_t{1} << 20;

// A buffer's bytes for a file of that length: whole sectors, at least one, at most hoechstens.
// A small file's buffer comes from the heap, not mapped and unmapped again for each file.
inline std::size_t sektorpuffer_fuer(std::uint64_t laenge,
                                     std::size_t hoechstens = sektorpuffer_groesse) {
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>((laenge + sektor - 1) / sektor * sektor, sektor, hoechstens));
}

// Memory aligned to a sector, not zeroed.
class Sektorspeicher {
 public:
  explicit Sektorspeicher(std::size_t groesse)
      : bytes_(static_cast<unsigned char*>(::operator new (groesse, std::align_val_t{sektor}))),
        groesse_(groesse) {}
  Sektorspeicher(const Sektorspeicher&) = delete;
  Sektorspeicher& operator=(const Sektorspeicher&) = delete;
  ~Sektorspeicher() { ::operator delete (bytes_, std::align_val_t{sektor}); }

  [[nodiscard]] unsigned char* bytes() const { return bytes_; }
  [[nodiscard]] std::size_t groesse() const { return groesse_; }

 private:
  unsigned char* bytes_;
  std::size_t groesse_;
};

// Reads daten at pos in whole aligned sectors: what is aligned in the file and in memory goes
// straight into daten, the rest through puffer (a multiple of the sector). roh(ziel, p) reads
// ziel.size() bytes at p, both aligned, fewer only at the end of the file. Returns fewer bytes
// than asked only at the end of the file.
template <class Roh>
std::size_t sektorweise_lesen(const Sektorspeicher& puffer, std::uint64_t pos,
                              std::span<unsigned char> daten, Roh roh) {
  std::size_t gelesen = 0;
  while (gelesen < daten.size()) {
    const std::uint64_t p = pos + gelesen;
    unsigned char* ziel = daten.data() + gelesen;
    const std::size_t offen = daten.size() - gelesen;
    if (p % sektor == 0 && reinterpret_cast<std::uintptr_t>(ziel) % sektor == 0 &&
        offen >= sektor) {
      const std::size_t wunsch = offen / sektor * sektor;
      const std::size_t n = roh(std::span<unsigned char>(ziel, wunsch), p);
      gelesen += n;
      if (n < wunsch) break;
      continue;
    }
    const std::uint64_t anfang = p / sektor * sektor;
    const auto versatz = static_cast<std::size_t>(p - anfang);
    const std::size_t wunsch =
        std::min(puffer.groesse(), (versatz + offen + sektor - 1) / sektor * sektor);
    const std::size_t n = roh(std::span<unsigned char>(puffer.bytes(), wunsch), anfang);
    if (n <= versatz) break;
    const std::size_t neu = std::min(n - versatz, offen);
    std::memcpy(ziel, puffer.bytes() + versatz, neu);
    gelesen += neu;
    if (n < wunsch) break;
  }
  return gelesen;
}

}  // namespace konv
