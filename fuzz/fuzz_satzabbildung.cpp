// Any old record, mapped: the result matches its source as the test oracle (written apart from
// the mapping) reads it, every length lies within its capacity, every line break is CR LF, and
// nothing is written past the longest text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conversion/satzabbildung.hpp"
#include "conversion/satzpruefung.hpp"
#include "tests/support/orakel.hpp"

using namespace konv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  const Altsatzlayout& format = (daten[0] & 1) ? Satz_1_01 : Satz_1_00;
  std::vector<unsigned char> alt(format.groesse, 0);
  std::copy_n(daten + 1, std::min(groesse - 1, format.groesse), alt.begin());

  static Satz_3_00_Bild bild;  // one image for all inputs, as for a run
  static Speichermemo memo;
  satz_abbilden(format, alt, 7, bild, memo);

  const Altformat welches = (daten[0] & 1) ? Altformat::v1_01 : Altformat::v1_00;
  if (testhilfe::orakel::satz_abweichung(bild.bytes.data(), alt.data(), welches, 7)) std::abort();
  for (const auto& f : Satz_3_00.Feld)
    if (bild.bytes[f.offset] > f.kapazitaet) std::abort();
  const std::u16string text = langtext_lesen(bild.bytes);
  if (text.size() > langtext_alt_max_einheiten) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) std::abort();
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) std::abort();
  }
  const std::size_t text_ende = Satz_3_00.Langtext.offset + 2 * (langtext_alt_max_einheiten + 1);
  if (!std::all_of(bild.bytes.begin() + static_cast<std::ptrdiff_t>(text_ende),
                   bild.bytes.begin() + static_cast<std::ptrdiff_t>(Satz_3_00.Langtext.ende()),
                   [](unsigned char b) { return b == 0; }))
    std::abort();
  return 0;
}
