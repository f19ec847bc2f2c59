// The lock file's record (rule 3). Any bytes: the parser finds a record or none, and a record
// it finds is written back as the same record. A record built from the input: it reads back as
// written, padded to its block as on disk, and no torn piece of it reads as a record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/journal.hpp"

using namespace konv;

namespace {

bool gleich(const Vermerk& a, const Vermerk& b) {
  return a.art == b.art && a.name == b.name && a.stand == b.stand && a.inhalt == b.inhalt;
}

// The next 8 bytes of the input as a number (fewer at its end).
std::uint64_t zahl(std::string_view& rest) {
  std::uint64_t z = 0;
  const std::size_t n = rest.size() < 8 ? rest.size() : 8;
  std::memcpy(&z, rest.data(), n);
  rest.remove_prefix(n);
  return z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string_view bytes(reinterpret_cast<const char*>(daten), groesse);

  const Vermerk gelesen = vermerk_aus_bytes(bytes);
  if (gelesen.art == Vermerk::Art::keiner) {
    if (!gelesen.name.empty() || gelesen.inhalt) std::abort();
  } else {
    if (gelesen.name.size() > groesse) std::abort();
    if (gelesen.art == Vermerk::Art::heiss && gelesen.inhalt) std::abort();
    if (!gleich(vermerk_aus_bytes(vermerk_zeile(gelesen)), gelesen)) std::abort();
  }

  // The input as a record: its kind, its numbers, the rest its name (any bytes).
  if (groesse == 0) return 0;
  std::string_view rest = bytes.substr(1);
  Vermerk v;
  v.art = daten[0] % 2 == 0 ? Vermerk::Art::heiss : Vermerk::Art::abgeschlossen;
  v.stand.groesse = zahl(rest);
  if (v.art == Vermerk::Art::abgeschlossen && daten[0] % 4 == 1) {
    v.inhalt = zahl(rest);
  } else if (v.art == Vermerk::Art::abgeschlossen) {
    v.stand.geaendert = static_cast<std::int64_t>(zahl(rest));
    v.stand.status_geaendert = static_cast<std::int64_t>(zahl(rest));
  }
  v.name = std::string(rest);
  const std::string zeile = vermerk_zeile(v);
  if (!gleich(vermerk_aus_bytes(zeile), v)) std::abort();
  if (zeile.size() <= vermerk_block) {
    std::string block = zeile;
    block.resize(vermerk_block, '\n');  // as the lock's file holds it
    if (!gleich(vermerk_aus_bytes(block), v)) std::abort();
  }
  // A first write torn anywhere, the rest of the new file zeros.
  for (std::size_t k = 0; k < zeile.size() && zeile.size() <= 1024; ++k) {
    std::string zerrissen = zeile.substr(0, k);
    zerrissen.resize(zeile.size(), '\0');
    if (vermerk_aus_bytes(zerrissen).art != Vermerk::Art::keiner) std::abort();
  }
  return 0;
}
