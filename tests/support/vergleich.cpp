#include "tests/support/vergleich.hpp"

#include "tests/support/orakel.hpp"

namespace testhilfe {

bool ist_konvertierung(const Bytes& neu, const Bytes& alt, const konv::Altsatz_Layout& format) {
  return !orakel::abweichung(neu, alt, format.art);
}

}  // namespace testhilfe
