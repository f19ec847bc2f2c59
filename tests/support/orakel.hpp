// The old-to-new record mapping, written down a second time from the record tables alone, as
// the judge of converted files. It shares no code with the conversion: its offsets, its code
// page table and its text rules are its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/satzformate.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace testhilfe::orakel {

// Code page 1252 as Windows decodes it; bytes without a character stand for themselves.
char16_t cp1252(unsigned char byte);

// The bytes a conversion writes for the old file alt when it starts from a fresh (zeroed)
// record image, the bytes each record leaves behind for the next included.
Bytes konvertiert(const Bytes& alt, konv::Altformat format);

// The first difference in meaning between record satz (from 1) of neu and the conversion of
// the old record alt, or nothing. Bytes past a counted string's length and past the text's zero
// unit carry no meaning and are not looked at.
std::optional<std::string> satz_abweichung(const unsigned char* neu, const unsigned char* alt,
                                           konv::Altformat format, std::int32_t satz);

// The first difference between neu and the complete conversion of alt, or nothing.
std::optional<std::string> abweichung(const Bytes& neu, const Bytes& alt, konv::Altformat format);

// neu holds whole records 1..m of alt's conversion (m from 0 up to all of them), possibly
// followed by a torn piece shorter than one record, and is not the complete conversion.
bool ist_teilkonvertierung(const Bytes& neu, const Bytes& alt, konv::Altformat format);

}  // namespace testhilfe::orakel
