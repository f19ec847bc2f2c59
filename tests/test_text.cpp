// The command line's text helpers, against bytes worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "cli/text.hpp"

using namespace ltrkonv;

// Each result is the UTF-8 encoding of the input's code points. An unpaired high or low surrogate
// becomes one U+FFFD replacement character rather than being dropped.
TEST(Text, Utf8AusUtf16Und1252) {
  EXPECT_EQ(utf8(u"A\u00c4\u20ac"), "A\xC3\x84\xE2\x82\xAC");
  EXPECT_EQ(utf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80") << "a surrogate pair";
  EXPECT_EQ(utf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx") << "a lone surrogate";
  EXPECT_EQ(utf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  // utf8_aus_1252 maps each Windows-1252 byte to its code point, so bytes above 0x7F grow to
  // multibyte sequences while ASCII passes through unchanged.
  EXPECT_EQ(utf8_aus_1252("\x80\xE4\xDF z"), "\xE2\x82\xAC\xC3\xA4\xC3\x9F z");
}

TEST(Text, JsonUndGueltigesUtf8) {
  // In the invalid rows each rejected byte yields its own replacement character: the overlong pair
  // gives two, the encoded surrogate three, and the sequence above U+10FFFF four.
  const struct {
    std::string_view ein;
    const char* json;
    bool gueltig;
  } faelle[] = {
      {"", "\"\"", true},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", true},
      {"\n\r\t", "\"\\n\\r\\t\"", true},
      {std::string_view("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\"", true},
      {"\xC3\xA4", "\"\xC3\xA4\"", true},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\"", true},
      {"\xFF", "\"\xEF\xBF\xBD\"", false},
      {"x\xC3", "\"x\xEF\xBF\xBD\"", false},
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", false},                  // too long a form
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", false},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(json(f.ein), f.json) << hex_bytes(f.ein);
    EXPECT_EQ(gueltiges_utf8(f.ein), f.gueltig) << hex_bytes(f.ein);
  }
}

TEST(Text, HexMaskiertGekuerzt) {
  EXPECT_EQ(hex_bytes(std::string_view("\x00\xAB\x7F", 3)), "00ab7f");
  EXPECT_EQ(hex_bytes(""), "");
  EXPECT_EQ(maskiert("a\x1b[31m\x7f\xC2\x85\xC2\xA0\xC3\xA4"),
            "a\\x1B[31m\\x7F\\u0085\xC2\xA0\xC3\xA4");
  EXPECT_EQ(maskiert("Zeile\nZwei"), "Zeile\\x0AZwei");
  // zeichenzahl counts code points, not bytes: one-, two-, three- and four-byte sequences give 4.
  EXPECT_EQ(zeichenzahl("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
  // gekuerzt counts columns by code points. When text is cut, the last column goes to the
  // ellipsis, so 5 columns keep four letters and 1 keeps only the ellipsis. Text that already fits
  // is left whole.
  const struct {
    const char* ein;
    std::size_t spalten;
    const char* aus;
  } kuerzungen[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "abcd…"},
      {"abcdef", 1, "…"},
      {"abcdef", 0, ""},
      {"", 0, ""},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4…"},
      {"\xC3\xA4\xC3\xB6", 2, "\xC3\xA4\xC3\xB6"},
  };
  for (const auto& k : kuerzungen)
    EXPECT_EQ(gekuerzt(k.ein, k.spalten), k.aus) << k.ein << " to " << k.spalten;
}
