// Checks a written Satz_3_00 record against the old record it was made from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "conversion/dateisystem.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

// The read-back check found the written file unlike its source, or the source changed while it
// was converted; the text says which ("Prüfung: ...").
class Pruefungsfehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compares every byte that carries meaning, and the bytes that must be zero; bytes past a
// counted string's length and past the text's zero unit are ignored. Returns the first
// difference as German text, or nothing when the record is right.
std::optional<std::string> satz_abweichung(const Altsatzlayout& format,
                                           std::span<const unsigned char> alt,
                                           std::int32_t satznummer,
                                           std::span<const unsigned char> neu);

// The same, with an image and a control of the caller's for the expected record, for long runs.
std::optional<std::string> satz_abweichung(const Altsatzlayout& format,
                                           std::span<const unsigned char> alt,
                                           std::int32_t satznummer,
                                           std::span<const unsigned char> neu,
                                           Satz_3_00_Bild& soll_bild, Memo& memo);

// Reads a converted, durable file back from the medium and checks every record against its
// source in the backup; a difference raises Pruefungsfehler naming the record. fortschritt hears of
// every record checked and may throw to stop.
void konvertierung_pruefen(
    Dateisystem& fs, const std::string& neu, const std::string& sicherung,
    const Altsatzlayout& format,
    const std::function<void(std::uint64_t satz, std::uint64_t gesamt)>& fortschritt = {});

}  // namespace konv
