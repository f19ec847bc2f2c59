// Telling the formats of a data file apart, which the files themselves do not record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/dateisystem.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

// The length bytes of Feld_1 .. Feld_7 and Kurzfeld_1 lie within their capacities.
bool satz_plausibel(std::span<const unsigned char> satz, const Altsatz_Layout& format);

// A Satz_3_00 record at position (from 0) as this program writes it: numbered position + 1,
// its gaps and byte 5487 zero.
bool neusatz_stimmig(std::span<const unsigned char> satz, std::uint64_t position);

enum class Einordnung {
  umzuwandeln,     // to be converted from the chosen format
  bereits_neu,     // empty, or already in the new format
  anderes_format,  // clearly in the other old format
  keine_datei      // not a regular file: never opened
};

// Reads a file lazily and answers the questions of the recognition; each is asked once.
class Formatbefund {
 public:
  Formatbefund(Dateisystem& fs, const std::string& datei);
  ~Formatbefund();
  Formatbefund(const Formatbefund&) = delete;
  Formatbefund& operator=(const Formatbefund&) = delete;

  [[nodiscard]] bool ist_datei() const { return handle_.has_value(); }
  [[nodiscard]] std::uint64_t groesse() const { return groesse_; }
  bool ist_neu();
  bool alle_plausibel(const Altsatz_Layout& format);
  Einordnung einordnen(const Altsatz_Layout& gewaehlt);
  // The old format the file is plausible in and the other is not; nullptr when it is new, no
  // file, or plausible in both or neither.
  const Altsatz_Layout* altformat();

 private:
  // Calls pruefe for every whole record of that size in turn; false once it says false.
  template <class F>
  bool alle_saetze(std::size_t satzgroesse, F pruefe);

  Dateisystem& fs_;
  std::optional<Datei_Handle> handle_;
  std::uint64_t groesse_ = 0;
  std::optional<bool> neu_, plausibel_100_, plausibel_101_;
};

// The other old format.
const Altsatz_Layout& anderes_altformat(const Altsatz_Layout& format);

}  // namespace konv
