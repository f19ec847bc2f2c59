#include "tests/support/vergleich.hpp"

#include "conversion/satzpruefung.hpp"

namespace testhilfe {

bool ist_konvertierung(const Bytes& neu, const Bytes& alt, const konv::Altsatz_Layout& format) {
  const std::size_t n = alt.size() / format.groesse;
  if (neu.size() != n * konv::Satz_3_00.groesse) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (konv::satz_abweichung(format, {alt.data() + k * format.groesse, format.groesse},
                              static_cast<std::int32_t>(k + 1),
                              {neu.data() + k * konv::Satz_3_00.groesse, konv::Satz_3_00.groesse}))
      return false;
  return true;
}

}  // namespace testhilfe
