/*
 * Checks converted records by building the expected Satz_3_00 image from the old record with
 * satz_abbilden, then comparing the written record with it field by field and naming the first
 * field that differs. konvertierung_pruefen runs this over a whole file. The old records come
 * buffered from the backup through Satzdatei, and the new bytes come in blocks from a Vorausleser
 * on a handle opened from the medium. A record split across two blocks is joined in an image of
 * its own. Records are numbered from 1, the same satznummer satz_abbilden writes.
 */
#include "conversion/satzpruefung.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/vorauslesen.hpp"

namespace konv {

namespace {

bool shortstr_gleich(std::span<const unsigned char> a, std::span<const unsigned char> b,
                     ShortStr_Feld f) {
  // A length above the capacity counts as different even when both records agree, e.g. 70 in a
  // 60-byte field.
  const std::size_t n = a[f.offset];
  return n == b[f.offset] && n <= f.kapazitaet &&
         std::memcmp(a.data() + f.offset + 1, b.data() + f.offset + 1, n) == 0;
}

// True when every byte in [von, bis) is zero; an empty range is true.
bool null(std::span<const unsigned char> s, std::size_t von, std::size_t bis) {
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(von),
                     s.begin() + static_cast<std::ptrdiff_t>(bis),
                     [](unsigned char b) { return b == 0; });
}

// The same units up to and including the zero unit.
bool langtext_gleich(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  // Pairs are compared until a's zero unit, so bytes after it may differ; 2501 matching pairs with
  // no zero count as equal.
  for (std::size_t i = Satz_3_00.Langtext.offset; i + 1 < Satz_3_00.Langtext.ende(); i += 2) {
    if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    if (a[i] == 0 && a[i + 1] == 0) return true;
  }
  return true;
}

}  // namespace

std::optional<std::string> satz_abweichung(const Altsatzlayout& format,
                                           std::span<const unsigned char> alt,
                                           std::int32_t satznummer,
                                           std::span<const unsigned char> neu) {
  // A fresh image and memo for each call.
  Speichermemo memo;
  Satz_3_00_Bild soll;
  return satz_abweichung(format, alt, satznummer, neu, soll, memo);
}

std::optional<std::string> satz_abweichung(const Altsatzlayout& format,
                                           std::span<const unsigned char> alt,
                                           std::int32_t satznummer,
                                           std::span<const unsigned char> neu,
                                           Satz_3_00_Bild& soll_bild, Memo& memo) {
  // satz_abbilden writes every field compared below, so whatever an image reused across records
  // still holds elsewhere does not matter.
  satz_abbilden(format, alt, satznummer, soll_bild, memo);
  const std::span<const unsigned char> s(soll_bild.bytes);

  for (std::size_t i = 0; i < Satz_3_00.Feld.size(); ++i)
    if (!shortstr_gleich(s, neu, Satz_3_00.Feld[i])) return "Feld_" + std::to_string(i + 1);
  for (std::size_t i = 0; i < Satz_3_00.Kurzfeld.size(); ++i)
    if (!shortstr_gleich(s, neu, Satz_3_00.Kurzfeld[i])) return "Kurzfeld_" + std::to_string(i + 1);
  for (std::size_t i = 0; i < Satz_3_00.Wert.size(); ++i)
    if (std::memcmp(s.data() + Satz_3_00.Wert[i].offset, neu.data() + Satz_3_00.Wert[i].offset,
                    wert_groesse) != 0)
      return "Wert_" + std::to_string(i + 1);
  if (!langtext_gleich(s, neu)) return "Langtext";
  // The record number and the extra fields are checked against fixed values, not against the
  // image.
  if (int32_lesen(neu, Satz_3_00.Satznummer) != satznummer) return "Satznummer";
  for (std::size_t i = 0; i < Satz_3_00.Zusatzwert.size(); ++i)
    if (int32_lesen(neu, Satz_3_00.Zusatzwert[i]) != 0)
      return "Zusatzwert_" + std::to_string(i + 1);
  // Only each Zusatzfeld's length byte must be zero.
  for (std::size_t i = 0; i < Satz_3_00.Zusatzfeld.size(); ++i)
    if (neu[Satz_3_00.Zusatzfeld[i].offset] != 0) return "Zusatzfeld_" + std::to_string(i + 1);
  // The gaps and the last Langtext byte, which langtext_gleich never reaches, are checked in neu
  // alone.
  if (!null(neu, Satz_3_00.Luecke_1.offset, Satz_3_00.Luecke_1.ende()) ||
      !null(neu, Satz_3_00.Luecke_2.offset, Satz_3_00.Luecke_2.ende()) ||
      neu[Satz_3_00.Langtext.ende() - 1] != 0)
    return "Lücke";
  return std::nullopt;
}

void konvertierung_pruefen(
    Dateisystem& fs, const std::string& neu, const std::string& sicherung,
    const Altsatzlayout& format,
    const std::function<void(std::uint64_t satz, std::uint64_t gesamt)>& fortschritt) {
  Satzdatei a(fs, format.groesse, Satzdatei::standard_puffer);
  a.oeffnen(sicherung, Zugriff::lesen);
  // The new file is read through its own handle and the Vorausleser, not through a Satzdatei.
  const Dateihandle h = fs.vom_datentraeger_oeffnen(neu);
  // Closes h on every way out, also after a Pruefungsfehler; a failed close is ignored, as nothing
  // was written.
  struct Schliessen {
    Dateisystem& fs;
    Dateihandle h;
    ~Schliessen() {
      try {
        fs.schliessen(h);
      } catch (const EA_Fehler&) {
        // Only read.
      }
    }
  } schliessen{fs, h};
  const std::uint64_t laenge = fs.laenge(h);
  // Ten old records need exactly 57200 bytes; a partial record at the end of the backup is not
  // counted, as anzahl rounds down.
  if (laenge != a.anzahl() * Satz_3_00.groesse)
    throw Pruefungsfehler("Prüfung: die neue Datei hat nicht so viele Sätze wie die alte");
  // Blocks of whole sectors, read from the medium straight into the buffer, the next one while
  // this one is compared; a record across two blocks is joined in a buffer of its own.
  Vorausleser leser(fs, h, laenge, Satzdatei::standard_puffer);
  std::vector<unsigned char> altsatz(format.groesse);
  Satz_3_00_Bild soll, stueck;
  std::size_t im_stueck = 0;
  Speichermemo memo;
  const std::uint64_t gesamt = a.anzahl();
  std::int32_t k = 1;
  // Reads the next old record for each new record, so both files are walked in step.
  const auto vergleichen = [&](std::span<const unsigned char> neusatz) {
    a.lesen(altsatz);
    if (const auto feld = satz_abweichung(format, altsatz, k, neusatz, soll, memo))
      throw Pruefungsfehler("Prüfung: Satz " + std::to_string(k) + " weicht ab (" + *feld + ")");
    if (fortschritt) fortschritt(static_cast<std::uint64_t>(k), gesamt);
    ++k;
  };
  constexpr std::size_t groesse = Satz_3_00.groesse;
  for (auto block = leser.naechster(); !block.empty(); block = leser.naechster()) {
    if (leser.kurz()) throw EA_Fehler(EA_Fehler::lesefehler, neu);
    std::size_t i = 0;
    // If a block held 1048576 bytes, 183 records (1046760 bytes) would fit, the last 1816 would be
    // kept, and the next block would give the other 3904.
    if (im_stueck > 0) {
      i = std::min(groesse - im_stueck, block.size());
      std::memcpy(stueck.bytes.data() + im_stueck, block.data(), i);
      im_stueck += i;
      // A block shorter than what the piece still needs only extends it.
      if (im_stueck < groesse) continue;
      vergleichen(stueck.bytes);
      im_stueck = 0;
    }
    for (; i + groesse <= block.size(); i += groesse) vergleichen(block.subspan(i, groesse));
    im_stueck = block.size() - i;
    std::memcpy(stueck.bytes.data(), block.data() + i, im_stueck);
  }
  // Bytes left after the last block mean the file ended inside a record.
  if (im_stueck > 0) throw EA_Fehler(EA_Fehler::lesefehler, neu);
}

}  // namespace konv
