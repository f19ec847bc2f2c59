/*
 * Builds expected new-format files from old ones and checks converted files against them, using
 * its own offset tables for the two old layouts and the new one. konvertiert writes each record
 * through satz_schreiben into one reused image. satz_abweichung compares one record field by
 * field, and abweichung and ist_teilkonvertierung apply it over whole files. Writer and checker
 * both take the text from text_von, which decodes through cp1252 and normalizes line breaks.
 */
#include "tests/support/orakel.hpp"

#include <string>
#include <utility>
#include <vector>

namespace testhilfe::orakel {

namespace {

// A counted string: the count byte at offset, then room for kapazitaet bytes.
struct Zaehlstring {
  std::size_t offset, kapazitaet;
};

// An old record: where each field the mapping reads begins.
struct Alt {
  std::size_t groesse;
  // In both old layouts the seventh field lies after the short field, hence its out-of-order
  // offset.
  Zaehlstring feld[7];  // Feld_1 .. Feld_7
  Zaehlstring kurzfeld;
  // Offsets of three four-byte values, copied byte for byte.
  std::size_t wert[3];
  // Offset of the text's count byte; the text's bytes follow it.
  std::size_t langtext;
};

constexpr Alt alt_1_00 = {536,
                          {{0, 25}, {26, 25}, {52, 25}, {78, 25}, {104, 25}, {130, 25}, {176, 40}},
                          {156, 7},
                          {164, 168, 172},
                          217};
constexpr Alt alt_1_01 = {656,
                          {{0, 40}, {41, 40}, {82, 40}, {123, 40}, {164, 40}, {205, 40}, {264, 40}},
                          {246, 5},
                          {252, 256, 260},
                          305};

// The new record, Satz_3_00.
constexpr std::size_t neu_groesse = 5720;
// Each field takes its count byte plus 60 bytes, so the next starts 61 later; field 7 follows the
// values, which end at 423.
constexpr Zaehlstring neu_feld[7] = {{0, 60},   {61, 60},  {122, 60}, {183, 60},
                                     {244, 60}, {305, 60}, {424, 60}};
constexpr Zaehlstring neu_kurzfeld[4] = {{366, 10}, {377, 10}, {388, 10}, {399, 10}};
constexpr std::size_t neu_wert[3] = {412, 416, 420};
constexpr std::size_t neu_langtext = 485;        // to 5487
constexpr std::size_t neu_langtext_ende = 5488;  // the first byte after the area
constexpr std::size_t neu_satznummer = 5488;
constexpr std::size_t neu_zusatzwert[5] = {5492, 5496, 5500, 5504, 5508};
constexpr Zaehlstring neu_zusatzfeld[5] = {
    {5512, 40}, {5553, 40}, {5594, 40}, {5635, 40}, {5676, 40}};
// Half-open ranges that no field covers: 410–411 after the last short field (399 plus 11), and
// 5717–5719 after the last extra field (5676 plus 41).
constexpr std::pair<std::size_t, std::size_t> neu_luecken[] = {{410, 412}, {5717, 5720}};
// The longest text an old record gives, 510 units and the zero unit, ends at byte 1506.
constexpr std::size_t neu_text_nie_erreicht = 1507;

// Any format other than v1_00 is read with the 1.01 layout.
const Alt& alt_von(konv::Altformat f) { return f == konv::Altformat::v1_00 ? alt_1_00 : alt_1_01; }

// Code page 1252 from 80 to 9F, from the code page's published table.
constexpr std::pair<unsigned char, char16_t> cp1252_tabelle[] = {
    {0x80, u'\u20AC'}, {0x82, u'\u201A'}, {0x83, u'\u0192'}, {0x84, u'\u201E'}, {0x85, u'\u2026'},
    {0x86, u'\u2020'}, {0x87, u'\u2021'}, {0x88, u'\u02C6'}, {0x89, u'\u2030'}, {0x8A, u'\u0160'},
    {0x8B, u'\u2039'}, {0x8C, u'\u0152'}, {0x8E, u'\u017D'}, {0x91, u'\u2018'}, {0x92, u'\u2019'},
    {0x93, u'\u201C'}, {0x94, u'\u201D'}, {0x95, u'\u2022'}, {0x96, u'\u2013'}, {0x97, u'\u2014'},
    {0x98, u'\u02DC'}, {0x99, u'\u2122'}, {0x9A, u'\u0161'}, {0x9B, u'\u203A'}, {0x9C, u'\u0153'},
    {0x9E, u'\u017E'}, {0x9F, u'\u0178'},
};

std::uint32_t u32(const unsigned char* p) {
  // Little-endian: bytes 01 00 00 00 read as 1.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// The text the new record holds for an old Langtext: decoded, every line break made CR LF,
// cut at the first NUL.
std::u16string text_von(const unsigned char* alt, const Alt& a) {
  // The count byte caps the raw text at 255 bytes.
  const unsigned char laenge = alt[a.langtext];
  std::u16string roh;
  for (std::size_t i = 0; i < laenge; ++i) roh += cp1252(alt[a.langtext + 1 + i]);
  std::u16string text;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    // A CR LF pair stays one break, and a lone CR or LF also becomes CR LF. So 255 bytes give at
    // most 510 units, and with the zero unit these end at byte 485 + 1022 - 1 = 1506.
    if (roh[i] == u'\r' && i + 1 < roh.size() && roh[i + 1] == u'\n') {
      text += u"\r\n";
      ++i;
    } else if (roh[i] == u'\r' || roh[i] == u'\n') {
      text += u"\r\n";
    } else {
      text += roh[i];
    }
  }
  // The cut comes after decoding, so a NUL among the counted bytes ends the text there.
  const auto nul = text.find(u'\0');
  return nul == std::u16string::npos ? text : text.substr(0, nul);
}

void satz_schreiben(unsigned char* bild, const unsigned char* alt, const Alt& a, std::int32_t nr) {
  auto kopie = [&](Zaehlstring von, Zaehlstring nach) {
    // A count byte larger than the new capacity is cut to it, and only that many bytes are copied.
    const std::size_t n = std::min<std::size_t>(alt[von.offset], nach.kapazitaet);
    bild[nach.offset] = static_cast<unsigned char>(n);
    for (std::size_t i = 0; i < n; ++i) bild[nach.offset + 1 + i] = alt[von.offset + 1 + i];
  };
  for (std::size_t i = 0; i < 7; ++i) kopie(a.feld[i], neu_feld[i]);
  kopie(a.kurzfeld, neu_kurzfeld[0]);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t b = 0; b < 4; ++b) bild[neu_wert[i] + b] = alt[a.wert[i] + b];
  // Each unit goes low byte first, followed by a zero unit; bytes beyond are left as the previous
  // record wrote them.
  std::size_t p = neu_langtext;
  for (const char16_t c : text_von(alt, a)) {
    bild[p++] = static_cast<unsigned char>(c & 0xFF);
    bild[p++] = static_cast<unsigned char>(c >> 8);
  }
  bild[p] = bild[p + 1] = 0;
  const auto n = static_cast<std::uint32_t>(nr);
  for (std::size_t b = 0; b < 4; ++b)
    bild[neu_satznummer + b] = static_cast<unsigned char>(n >> (8U * b));
  // Only the count bytes of the unused short and extra fields are zeroed; their contents stay as
  // they were, zero in a fresh image.
  for (std::size_t i = 1; i < 4; ++i) bild[neu_kurzfeld[i].offset] = 0;
  for (const auto& z : neu_zusatzfeld) bild[z.offset] = 0;
  for (const auto z : neu_zusatzwert)
    for (std::size_t b = 0; b < 4; ++b) bild[z + b] = 0;
}

// Checks the half-open range [von, bis).
bool alle_null(const unsigned char* p, std::size_t von, std::size_t bis) {
  for (std::size_t i = von; i < bis; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

char16_t cp1252(unsigned char byte) {
  for (const auto& [b, c] : cp1252_tabelle)
    if (b == byte) return c;
  // A byte that is not in the table maps to the code point of the same value.
  return byte;
}

Bytes konvertiert(const Bytes& alt, konv::Altformat format) {
  const Alt& a = alt_von(format);
  // A trailing piece shorter than one old record is ignored; records are numbered from 1.
  const std::size_t n = alt.size() / a.groesse;
  // One image is reused for all records, so bytes a record leaves beyond its counted lengths carry
  // into the next.
  Bytes bild(neu_groesse, 0);
  Bytes neu;
  for (std::size_t k = 0; k < n; ++k) {
    satz_schreiben(bild.data(), alt.data() + k * a.groesse, a, static_cast<std::int32_t>(k + 1));
    neu.insert(neu.end(), bild.begin(), bild.end());
  }
  return neu;
}

std::optional<std::string> satz_abweichung(const unsigned char* neu, const unsigned char* alt,
                                           konv::Altformat format, std::int32_t satz) {
  const Alt& a = alt_von(format);
  auto zaehlstring = [&](Zaehlstring von, Zaehlstring nach) {
    const std::size_t n = std::min<std::size_t>(alt[von.offset], nach.kapazitaet);
    if (neu[nach.offset] != n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (neu[nach.offset + 1 + i] != alt[von.offset + 1 + i]) return false;
    return true;
  };
  for (int i = 0; i < 7; ++i)
    if (!zaehlstring(a.feld[i], neu_feld[i])) return "Feld_" + std::to_string(i + 1);
  if (!zaehlstring(a.kurzfeld, neu_kurzfeld[0])) return "Kurzfeld_1";
  // Unused short fields must be zero throughout, the count byte and all 10 bytes, hence the
  // 11-byte span.
  for (int i = 1; i < 4; ++i)
    if (!alle_null(neu, neu_kurzfeld[i].offset, neu_kurzfeld[i].offset + 11))
      return "Kurzfeld_" + std::to_string(i + 1);
  for (int i = 0; i < 3; ++i)
    if (u32(neu + neu_wert[i]) != u32(alt + a.wert[i])) return "Wert_" + std::to_string(i + 1);
  const std::u16string text = text_von(alt, a);
  std::size_t p = neu_langtext;
  for (const char16_t c : text) {
    if (neu[p] != (c & 0xFF) || neu[p + 1] != (c >> 8)) return "Langtext";
    p += 2;
  }
  // The text must end with a two-byte zero unit.
  if (neu[p] != 0 || neu[p + 1] != 0) return "Langtext ohne Null am Ende";
  // Past the longest possible text, every byte of the area must be zero; bytes between the
  // terminator and 1507 are not looked at.
  if (!alle_null(neu, neu_text_nie_erreicht, neu_langtext_ende)) return "Langtext hinter 1506";
  if (u32(neu + neu_satznummer) != static_cast<std::uint32_t>(satz)) return "Satznummer";
  for (int i = 0; i < 5; ++i)
    if (u32(neu + neu_zusatzwert[i]) != 0) return "Zusatzwert_" + std::to_string(i + 1);
  // 41 bytes: the count byte plus 40.
  for (int i = 0; i < 5; ++i)
    if (!alle_null(neu, neu_zusatzfeld[i].offset, neu_zusatzfeld[i].offset + 41))
      return "Zusatzfeld_" + std::to_string(i + 1);
  for (const auto& [von, bis] : neu_luecken)
    if (!alle_null(neu, von, bis)) return "Lücke bei " + std::to_string(von);
  return std::nullopt;
}

std::optional<std::string> abweichung(const Bytes& neu, const Bytes& alt, konv::Altformat format) {
  const std::size_t groesse = alt_von(format).groesse;
  const std::size_t n = alt.size() / groesse;
  // The size must match exactly; 2 old records need 11440 bytes.
  if (neu.size() != n * neu_groesse)
    return std::to_string(neu.size()) + " Bytes für " + std::to_string(n) + " Sätze";
  for (std::size_t k = 0; k < n; ++k)
    if (auto f = satz_abweichung(neu.data() + k * neu_groesse, alt.data() + k * groesse, format,
                                 static_cast<std::int32_t>(k + 1)))
      return "Satz " + std::to_string(k + 1) + ": " + *f;
  return std::nullopt;
}

bool ist_teilkonvertierung(const Bytes& neu, const Bytes& alt, konv::Altformat format) {
  const std::size_t groesse = alt_von(format).groesse;
  const std::size_t n = alt.size() / groesse, m = neu.size() / neu_groesse;
  // A file as long as the complete conversion, or longer, never counts as partial. An empty neu
  // with a non-empty alt gives true (m is 0), and a torn tail after the whole records is not
  // looked at.
  if (neu.size() >= n * neu_groesse) return false;
  for (std::size_t k = 0; k < m; ++k)
    if (satz_abweichung(neu.data() + k * neu_groesse, alt.data() + k * groesse, format,
                        static_cast<std::int32_t>(k + 1)))
      return false;
  return true;
}

}  // namespace testhilfe::orakel
