// The source versions as users write them, against the formats they name.
#include <gtest/gtest.h>

#include "conversion/quellversion.hpp"

using namespace konv;

TEST(Quellversion, SchreibweisenDerVersionen) {
  // Each case pairs a written version with the layout expected back; nullptr means the spelling is
  // rejected. Comma or dot, one or two decimals, and a "1.01-1.70" range with hyphen or en dash
  // all map to a layout, while 1.71 upward, a leading space or three decimals do not.
  const struct {
    const char* eingabe;
    const Altsatzlayout* format;
  } faelle[] = {
      {"1.00", &Satz_1_00},
      {"1.0", &Satz_1_00},
      {"1,00", &Satz_1_00},
      {"1.01", &Satz_1_01},
      {"1.1", &Satz_1_01},
      {"1.5", &Satz_1_01},
      {"1.50", &Satz_1_01},
      {"1,50", &Satz_1_01},
      {"1.7", &Satz_1_01},
      {"1.70", &Satz_1_01},
      {"1.01-1.70", &Satz_1_01},
      {"1.01–1.70", &Satz_1_01},
      {"1.71", nullptr},
      {"1.8", nullptr},
      {"1.99", nullptr},
      {"2.00", nullptr},
      {"4.00", nullptr},
      {"0.50", nullptr},
      {"", nullptr},
      {"1", nullptr},
      {"1.", nullptr},
      {"1.000", nullptr},
      {"1.0a", nullptr},
      {"1-01", nullptr},
      {" 1.01", nullptr},
      {"1.01-1.7", nullptr},
      {"1.+1", nullptr},
  };
  // EXPECT_EQ compares addresses, so the same layout object must be returned, and the streamed
  // input names any failing case.
  for (const auto& f : faelle)
    EXPECT_EQ(format_der_version(f.eingabe), f.format) << '"' << f.eingabe << '"';
  // Compiles only if format_der_version can be evaluated as a constant expression.
  static_assert(format_der_version("1.3") == &Satz_1_01, "usable at compile time");
}
