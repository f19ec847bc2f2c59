/*
 * Turns one record of an old layout into the Satz_3_00 image. Counted strings and the three value
 * fields are copied at the offsets both layouts give. The text is decoded from the old bytes, its
 * line breaks are made CR LF, and it is stored as UTF-16LE through the memo. The record number and
 * the emptied extra fields are written last. int32_lesen and int32_schreiben handle the 32-bit
 * little-endian fields used here and by the record check.
 */
#include "conversion/satzabbildung.hpp"

#include <array>
#include <cstring>

#include "conversion/codepage.hpp"
#include "conversion/shortstr.hpp"

namespace konv {

namespace {

// Every bounded copy reads at most the target's capacity, and stays inside the old record.
constexpr bool kopien_im_satz(const Altsatzlayout& alt) {
  // For Satz_1_00, Feld_7 sits at offset 176, so 176 + 1 + 60 must not pass 536, and Kurzfeld_1 at
  // 156 needs 156 + 1 + 10.
  for (std::size_t i = 0; i < alt.Feld.size(); ++i)
    if (alt.Feld[i].offset + 1 + Satz_3_00.Feld[i].kapazitaet > alt.groesse) return false;
  return alt.Kurzfeld_1.offset + 1 + Satz_3_00.Kurzfeld[0].kapazitaet <= alt.groesse;
}
// Checked at compile time, so a capacity changed in the layouts stops the build instead of letting
// a copy read past an old record.
static_assert(kopien_im_satz(Satz_1_00) && kopien_im_satz(Satz_1_01));

}  // namespace

// Least significant byte first: bytes 01 00 00 00 give 1, and FF FF FF FF give -1 after the cast.
std::int32_t int32_lesen(std::span<const unsigned char> satz, Bytefeld feld) {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t{satz[feld.offset + i]} << (8 * i);
  return static_cast<std::int32_t>(w);
}

void int32_schreiben(std::span<unsigned char> satz, Bytefeld feld, std::int32_t wert) {
  const auto w = static_cast<std::uint32_t>(wert);
  for (std::size_t i = 0; i < 4; ++i)
    satz[feld.offset + i] = static_cast<unsigned char>(w >> (8 * i));
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF: "a\rb\nc\r\n" (7 units) gives 9
// units.
std::size_t zeilenumbrueche_normieren(std::u16string_view ein, std::span<char16_t> aus) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < ein.size(); ++i) {
    const char16_t c = ein[i];
    if (c == u'\r') {
      aus[n++] = u'\r';
      aus[n++] = u'\n';
      // A CR followed by LF consumes both units, so the pair does not become two breaks.
      if (i + 1 < ein.size() && ein[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      aus[n++] = u'\r';
      aus[n++] = u'\n';
    } else {
      aus[n++] = c;
    }
  }
  return n;
}

// Longer text is cut at 2500 units. 2500 units and the zero unit take 5002 of the area's 5003
// bytes; the last byte is never written here.
void langtext_speichern(std::u16string_view text, Satz_3_00_Bild& neu) {
  const std::size_t n = std::min(text.size(), Satz_3_00.langtext_max_einheiten);
  unsigned char* p = neu.bytes.data() + Satz_3_00.Langtext.offset;
  for (std::size_t i = 0; i < n; ++i) {
    *p++ = static_cast<unsigned char>(text[i] & 0xFF);
    *p++ = static_cast<unsigned char>(text[i] >> 8);
  }
  *p++ = 0;
  *p = 0;
}

std::u16string langtext_lesen(std::span<const unsigned char> neu) {
  std::u16string text;
  const std::size_t anfang = Satz_3_00.Langtext.offset;
  // Stops at a zero unit or the area's end; with 5003 bytes the unpaired last byte is never read.
  for (std::size_t i = 0; i + 1 < Satz_3_00.Langtext.groesse; i += 2) {
    const auto c = static_cast<char16_t>(neu[anfang + i] | (neu[anfang + i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void satz_abbilden(const Altsatzlayout& format, std::span<const unsigned char> alt,
                   std::int32_t satznummer, Satz_3_00_Bild& neu, Memo& memo) {
  const std::span<unsigned char> ziel(neu.bytes);

  // Field i of the old layout goes to field i of the new one, so both arrays must keep the same
  // order.
  for (std::size_t i = 0; i < format.Feld.size(); ++i)
    shortstr_kopieren(alt, format.Feld[i], ziel, Satz_3_00.Feld[i]);
  shortstr_kopieren(alt, format.Kurzfeld_1, ziel, Satz_3_00.Kurzfeld[0]);
  // The value bytes are copied unchanged, with no change of byte order.
  for (std::size_t i = 0; i < format.Wert.size(); ++i)
    std::memcpy(ziel.data() + Satz_3_00.Wert[i].offset, alt.data() + format.Wert[i].offset,
                wert_groesse);

  // The text: decoded, line breaks made CR LF, passed through the control and stored.
  std::array<char16_t, langtext_alt_kapazitaet> dekodiert;
  std::array<char16_t, langtext_alt_max_einheiten> normiert;
  // The old Langtext's first byte is its length, so at most 255 bytes after it go to the decoder.
  const std::size_t laenge = alt[format.Langtext.offset];
  const std::size_t n = ansi_dekodieren(alt.subspan(format.Langtext.offset + 1, laenge), dekodiert);
  // At most 2 * 255 = 510 units come out, which fits normiert and stays under the 2500 units that
  // can be stored.
  const std::size_t m = zeilenumbrueche_normieren({dekodiert.data(), n}, normiert);
  memo.text_setzen({normiert.data(), m});
  // The text is stored from memo.text(), so whatever the memo keeps after text_setzen is what goes
  // into the record.
  langtext_speichern(memo.text(), neu);

  // Fields the old formats lack are set explicitly, as an image reused for the next record would
  // otherwise keep the previous record's values.
  int32_schreiben(ziel, Satz_3_00.Satznummer, satznummer);
  for (std::size_t i = 1; i < Satz_3_00.Kurzfeld.size(); ++i)
    shortstr_leeren(ziel, Satz_3_00.Kurzfeld[i]);
  for (const auto& z : Satz_3_00.Zusatzfeld) shortstr_leeren(ziel, z);
  for (const auto& z : Satz_3_00.Zusatzwert) int32_schreiben(ziel, z, 0);
}

}  // namespace konv
