// Telling the formats of a data file apart, which the files themselves do not record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/dateisystem.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

// What became of a directory entry, or what would become of it.
enum class Befund {
  konvertieren,    // converted from the chosen format and checked (planned: to be converted)
  bereits_neu,     // empty, or already in the new format
  anderes_format,  // fits only the other old format
  unklar,          // fits no format clearly
  keine_datei,     // not a regular file: never opened
  nicht_lesbar,    // could not be examined; the cause is given
  namenskonflikt,  // its new name belongs to another data file
  verknuepfung     // a link (or junction): never converted, moved or removed
};

// Left as it was in an old format (or as a link): keeps "Version.ver" from being written.
constexpr bool bleibt_alt(Befund b) {
  return b != Befund::konvertieren && b != Befund::bereits_neu && b != Befund::keine_datei;
}

// The length bytes of Feld_1 .. Feld_7 and Kurzfeld_1 lie within their capacities.
bool satz_plausibel(std::span<const unsigned char> satz, const Altsatzlayout& format);

// A Satz_3_00 record by its structure: gaps and byte 5487 zero, counted lengths within their
// capacities, a record number above 0.
bool neusatz_stimmig(std::span<const unsigned char> satz);

// Reads a file lazily and answers the questions of the recognition; each is asked once.
class Formatbefund {
 public:
  // Examines the entry itself first: only a regular file (or a link to one) is opened.
  Formatbefund(Dateisystem& fs, const std::string& datei);
  ~Formatbefund();
  Formatbefund(const Formatbefund&) = delete;
  Formatbefund& operator=(const Formatbefund&) = delete;

  [[nodiscard]] bool ist_datei() const { return handle_.has_value(); }
  [[nodiscard]] std::uint64_t groesse() const { return groesse_; }
  [[nodiscard]] const Eintrag& eintrag() const { return eintrag_; }
  // At least one whole Satz_3_00 record, and every whole one a Satz_3_00 by its structure.
  bool ist_neu();
  // At least one whole record of the format, and every whole one plausible in it.
  bool passt(const Altsatzlayout& format);
  Befund einordnen(const Altsatzlayout& gewaehlt);
  // The old format the file fits and the other does not; nullptr when it is new, no file, or
  // fits both or neither.
  const Altsatzlayout* altformat();
  // Bytes after the last whole record of that size.
  [[nodiscard]] std::uint64_t rest(std::size_t satzgroesse) const { return groesse_ % satzgroesse; }

 private:
  // Calls pruefe for every whole record of that size in turn; false once it says false.
  template <class F>
  bool alle_saetze(std::size_t satzgroesse, F pruefe);

  Dateisystem& fs_;
  Eintrag eintrag_;
  std::optional<Dateihandle> handle_;
  std::uint64_t groesse_ = 0;
  std::optional<bool> neu_, passt_100_, passt_101_;
};

}  // namespace konv
