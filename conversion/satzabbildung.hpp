// One old record becomes one Satz_3_00 record.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

// Maps an old record into the image neu. Sets only the bytes of the mapping; the rest of the
// image keeps what the previous record left there. Fails only in the text step (Memo).
void satz_abbilden(const Altsatzlayout& format, std::span<const unsigned char> alt,
                   std::int32_t satznummer, Satz_3_00_Bild& neu, Memo& memo);

// Makes every line break a CR LF pair; aus needs room for 2 * ein.size() units.
std::size_t zeilenumbrueche_normieren(std::u16string_view ein, std::span<char16_t> aus);

// Stores a text in the Langtext area: at most 2500 units, then the zero unit.
void langtext_speichern(std::u16string_view text, Satz_3_00_Bild& neu);

// Reads the text of a Langtext area up to its zero unit.
std::u16string langtext_lesen(std::span<const unsigned char> neu);

std::int32_t int32_lesen(std::span<const unsigned char> satz, Bytefeld feld);
void int32_schreiben(std::span<unsigned char> satz, Bytefeld feld, std::int32_t wert);

}  // namespace konv
