/*
 * Decides whether a data file is already in the new record format, or in which of two old formats
 * it is, by checking every whole record's length bytes and zero gaps. Formatbefund opens the entry
 * once. ist_neu and passt each read the file through alle_saetze and cache their answer, so each
 * question reads the file at most once. einordnen and altformat combine these answers and ask
 * about the new format before the old ones.
 */
#include "conversion/formaterkennung.hpp"

#include <algorithm>
#include <vector>

#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"

namespace konv {

namespace {

// A counted field fails when the length byte at its offset exceeds its capacity; the record must
// reach that offset.
bool innerhalb(std::span<const unsigned char> satz, ShortStr_Feld f) {
  return satz[f.offset] <= f.kapazitaet;
}

}  // namespace

bool satz_plausibel(std::span<const unsigned char> satz, const Altsatzlayout& format) {
  return std::all_of(format.Feld.begin(), format.Feld.end(),
                     [&](ShortStr_Feld f) { return innerhalb(satz, f); }) &&
         innerhalb(satz, format.Kurzfeld_1);
}

bool neusatz_stimmig(std::span<const unsigned char> satz) {
  auto null = [&](Bytefeld f) {
    return std::all_of(satz.begin() + static_cast<std::ptrdiff_t>(f.offset),
                       satz.begin() + static_cast<std::ptrdiff_t>(f.ende()),
                       [](unsigned char b) { return b == 0; });
  };
  auto alle = [&](const auto& felder) {
    return std::all_of(felder.begin(), felder.end(),
                       [&](ShortStr_Feld f) { return innerhalb(satz, f); });
  };
  return int32_lesen(satz, Satz_3_00.Satznummer) > 0 && null(Satz_3_00.Luecke_1) &&
         null(Satz_3_00.Luecke_2) && satz[Satz_3_00.Langtext.ende() - 1] == 0 &&
         alle(Satz_3_00.Feld) && alle(Satz_3_00.Kurzfeld) && alle(Satz_3_00.Zusatzfeld);
}

Formatbefund::Formatbefund(Dateisystem& fs, const std::string& datei) : fs_(fs) {
  eintrag_ = fs.eintrag(datei);
  // A link is opened only when existiert reports it present; otherwise handle_ stays empty and
  // ist_datei is false.
  if (eintrag_.art != Eintragsart::datei &&
      !(eintrag_.art == Eintragsart::link && fs.existiert(datei)))
    return;  // directories, devices, FIFOs are never opened
  handle_ = fs.oeffnen(datei, Zugriff::lesen);
  // Closed here because the destructor does not run when the constructor throws.
  try {
    groesse_ = fs.laenge(*handle_);
  } catch (...) {
    fs.schliessen(*handle_);
    throw;
  }
}

Formatbefund::~Formatbefund() {
  if (!handle_) return;
  try {
    fs_.schliessen(*handle_);
  } catch (const EA_Fehler&) {
    // Only read; nothing is lost.
  }
}

template <class F>
bool Formatbefund::alle_saetze(std::size_t satzgroesse, F pruefe) {
  constexpr std::size_t block_saetze = 128;
  // Bytes after the last whole record are never checked: with groesse_ 1000 and satzgroesse 300,
  // anzahl is 3 and 100 bytes stay unread.
  const std::uint64_t anzahl = groesse_ / satzgroesse;
  std::vector<unsigned char> puffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(block_saetze, anzahl)) * satzgroesse);
  for (std::uint64_t k = 0; k < anzahl; k += block_saetze) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block_saetze, anzahl - k));
    const std::size_t gelesen =
        fs_.lesen(*handle_, k * satzgroesse, std::span(puffer).first(n * satzgroesse));
    // A short read throws rather than answering false, so a read problem is never taken for a
    // format mismatch.
    if (gelesen < n * satzgroesse) throw EA_Fehler(EA_Fehler::lesefehler);
    for (std::size_t i = 0; i < n; ++i)
      if (!pruefe(std::span<const unsigned char>(puffer).subspan(i * satzgroesse, satzgroesse)))
        return false;
  }
  return true;
}

bool Formatbefund::ist_neu() {
  if (!neu_)
    neu_ = ist_datei() && groesse_ >= Satz_3_00.groesse &&
           alle_saetze(Satz_3_00.groesse, [](auto s) { return neusatz_stimmig(s); });
  return *neu_;
}

bool Formatbefund::passt(const Altsatzlayout& format) {
  // Any art other than v1_00 shares the passt_101_ cache.
  auto& wert = format.art == Altformat::v1_00 ? passt_100_ : passt_101_;
  if (!wert)
    wert = ist_datei() && groesse_ >= format.groesse &&
           alle_saetze(format.groesse, [&](auto s) { return satz_plausibel(s, format); });
  return *wert;
}

const Altsatzlayout* Formatbefund::altformat() {
  if (!ist_datei() || ist_neu()) return nullptr;
  const bool p100 = passt(Satz_1_00), p101 = passt(Satz_1_01);
  if (p100 == p101) return nullptr;
  return p100 ? &Satz_1_00 : &Satz_1_01;
}

Befund Formatbefund::einordnen(const Altsatzlayout& gewaehlt) {
  if (!ist_datei()) return Befund::keine_datei;
  // An empty file counts as already new.
  if (groesse_ == 0 || ist_neu()) return Befund::bereits_neu;
  const Altsatzlayout& andere = anderes_altformat(gewaehlt);
  if (passt(gewaehlt)) return Befund::konvertieren;  // the user's choice decides
  if (passt(andere)) return Befund::anderes_format;
  // A damaged record of the chosen format (a length byte above capacity, say).
  if (groesse_ % gewaehlt.groesse == 0 && groesse_ % andere.groesse != 0)
    return Befund::konvertieren;
  return Befund::unklar;
}

}  // namespace konv
