/*
 * Checks that cp1252_dekodieren turns single bytes into the expected UTF-16 units: once against a
 * fixed list of cases, and once for all 256 byte values against the oracle's table.
 */
#include <gtest/gtest.h>

#include "conversion/codepage.hpp"
#include "tests/support/orakel.hpp"

using namespace konv;

TEST(Codepage, Cp1252WieWindows) {
  const struct {
    unsigned char byte;
    char16_t zeichen;
  } faelle[] = {{0x41, u'A'},   {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0x80, 0x20AC},
                {0x84, 0x201E}, {0x93, 0x201C}, {0x9F, 0x0178}, {0x8A, 0x0160},
                {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
                {0x9D, 0x009D}, {0x00, 0x0000}, {0xA0, 0x00A0}, {0xFF, 0x00FF}};
  for (const auto& f : faelle) {
    char16_t aus = 0;
    // Each case decodes a one-byte span into a one-unit span and expects exactly one unit written.
    EXPECT_EQ(cp1252_dekodieren({&f.byte, 1}, {&aus, 1}), 1u);
    EXPECT_EQ(aus, f.zeichen) << std::hex << int{f.byte};
  }
}

// Every byte, against the oracle's own table of the code page.
TEST(Codepage, JedesByteWieDieTabelle) {
  // b is unsigned, not unsigned char, so it can reach 256 and end the loop.
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    char16_t aus = 0;
    // The count is not checked here; only the decoded unit is compared.
    cp1252_dekodieren({&byte, 1}, {&aus, 1});
    EXPECT_EQ(aus, testhilfe::orakel::cp1252(byte)) << std::hex << b;
  }
}
