#include <cstring>

#include "conversion/dateisystem.hpp"

namespace konv {

namespace {

unsigned wort(std::span<const unsigned char> s, std::size_t i) {
  return static_cast<unsigned>(s[i]) | static_cast<unsigned>(s[i + 1]) << 8;
}

bool kennung(std::span<const unsigned char> s, const char* k) {
  return std::memcmp(s.data() + 3, k, 8) == 0;
}

bool zweierpotenz(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

std::uint64_t einheit_des_formats(std::span<const unsigned char> s) {
  if (s.size() < 512 || s[510] != 0x55 || s[511] != 0xAA) return 0;
  if (kennung(s, "EXFAT   ")) {
    // Shifts: bytes per sector 2^9 to 2^12, a cluster at most 32 MiB.
    const unsigned sektor = s[108], cluster = s[109];
    if (sektor < 9 || sektor > 12 || sektor + cluster > 25) return 0;
    return std::uint64_t{1} << (sektor + cluster);
  }
  const std::uint64_t bps = wort(s, 11);
  if (bps < 512 || bps > 4096 || !zweierpotenz(bps)) return 0;
  if (kennung(s, "NTFS    ")) {
    // Above 0x80 the byte is a negative shift of the cluster's bytes.
    const unsigned spc = s[13];
    if (spc > 0x80) return 256 - spc <= 31 ? std::uint64_t{1} << (256 - spc) : 0;
    return zweierpotenz(spc) ? bps * spc : 0;
  }
  // FAT: sectors per cluster 1 to 128, reserved sectors, and one or two tables.
  const unsigned spc = s[13];
  if (!zweierpotenz(spc) || spc > 128 || wort(s, 14) == 0 || s[16] == 0 || s[16] > 2) return 0;
  return bps * spc;
}

Dateisystemart art_des_formats(std::span<const unsigned char> s) {
  if (einheit_des_formats(s) == 0) return Dateisystemart::unbekannt;
  if (kennung(s, "EXFAT   ")) return Dateisystemart::exfat;
  if (kennung(s, "NTFS    ")) return Dateisystemart::ntfs;
  return Dateisystemart::fat;
}

}  // namespace konv
