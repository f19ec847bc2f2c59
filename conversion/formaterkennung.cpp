#include "conversion/formaterkennung.hpp"

#include <algorithm>
#include <vector>

#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"

namespace konv {

bool satz_plausibel(std::span<const unsigned char> satz, const Altsatz_Layout& format) {
  for (const auto& f : format.Feld)
    if (satz[f.offset] > f.kapazitaet) return false;
  return satz[format.Kurzfeld_1.offset] <= format.Kurzfeld_1.kapazitaet;
}

bool neusatz_stimmig(std::span<const unsigned char> satz, std::uint64_t position) {
  auto null = [&](Bytefeld f) {
    return std::all_of(satz.begin() + static_cast<std::ptrdiff_t>(f.offset),
                       satz.begin() + static_cast<std::ptrdiff_t>(f.ende()),
                       [](unsigned char b) { return b == 0; });
  };
  return static_cast<std::uint64_t>(int32_lesen(satz, Satz_3_00.Satznummer)) == position + 1 &&
         null(Satz_3_00.Luecke_1) && null(Satz_3_00.Luecke_2) &&
         satz[Satz_3_00.Langtext.ende() - 1] == 0;
}

const Altsatz_Layout& anderes_altformat(const Altsatz_Layout& format) {
  return &format == &Satz_1_00 ? Satz_1_01 : Satz_1_00;
}

Formatbefund::Formatbefund(Dateisystem& fs, const std::string& datei) : fs_(fs) {
  if (!fs.existiert(datei)) return;  // directories, devices, FIFOs are never opened
  handle_ = fs.oeffnen(datei, Zugriff::lesen);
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
  std::vector<unsigned char> puffer(block_saetze * satzgroesse);
  const std::uint64_t anzahl = groesse_ / satzgroesse;
  for (std::uint64_t k = 0; k < anzahl; k += block_saetze) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block_saetze, anzahl - k));
    const std::size_t gelesen =
        fs_.lesen(*handle_, k * satzgroesse, std::span(puffer).first(n * satzgroesse));
    if (gelesen < n * satzgroesse) throw EA_Fehler(EA_Fehler::lesefehler);
    for (std::size_t i = 0; i < n; ++i)
      if (!pruefe(std::span<const unsigned char>(puffer).subspan(i * satzgroesse, satzgroesse),
                  k + i))
        return false;
  }
  return true;
}

bool Formatbefund::ist_neu() {
  if (!neu_) {
    neu_ = ist_datei() && (groesse_ == 0 || (groesse_ % Satz_3_00.groesse == 0 &&
                                             alle_saetze(Satz_3_00.groesse, neusatz_stimmig)));
  }
  return *neu_;
}

bool Formatbefund::alle_plausibel(const Altsatz_Layout& format) {
  auto& wert = &format == &Satz_1_00 ? plausibel_100_ : plausibel_101_;
  if (!wert) {
    wert = ist_datei() &&
           alle_saetze(format.groesse, [&](std::span<const unsigned char> s, std::uint64_t) {
             return satz_plausibel(s, format);
           });
  }
  return *wert;
}

const Altsatz_Layout* Formatbefund::altformat() {
  if (!ist_datei() || ist_neu()) return nullptr;
  const bool p100 = alle_plausibel(Satz_1_00), p101 = alle_plausibel(Satz_1_01);
  if (p100 == p101) return nullptr;
  return p100 ? &Satz_1_00 : &Satz_1_01;
}

Einordnung Formatbefund::einordnen(const Altsatz_Layout& gewaehlt) {
  if (!ist_datei()) return Einordnung::keine_datei;
  if (ist_neu()) return Einordnung::bereits_neu;
  // The other format first: for a file of the chosen one it fails at once, mostly.
  if (alle_plausibel(anderes_altformat(gewaehlt)) && !alle_plausibel(gewaehlt))
    return Einordnung::anderes_format;
  return Einordnung::umzuwandeln;
}

}  // namespace konv
