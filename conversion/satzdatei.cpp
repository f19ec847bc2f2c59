#include "conversion/satzdatei.hpp"

#include "conversion/ea_fehler.hpp"

namespace konv {

Satzdatei::~Satzdatei() {
  if (handle_) {
    try {
      fs_.schliessen(*handle_);
    } catch (const EA_Fehler&) {
      // Nothing to report from a destructor; the data are already written or given up.
    }
  }
}

Datei_Handle Satzdatei::handle() const {
  if (!handle_) throw EA_Fehler(EA_Fehler::nicht_offen);
  return *handle_;
}

void Satzdatei::oeffnen(const std::string& pfad, Zugriff zugriff) {
  if (handle_) schliessen();
  handle_ = fs_.oeffnen(pfad, zugriff);
  position_ = 0;
}

void Satzdatei::anlegen(const std::string& pfad, Anlegen art) {
  if (handle_) schliessen();
  handle_ = fs_.anlegen(pfad, art);
  position_ = 0;
}

std::uint64_t Satzdatei::laenge() const { return fs_.laenge(handle()); }

std::uint64_t Satzdatei::anzahl() const { return laenge() / satzgroesse_; }

bool Satzdatei::am_ende() const {
  const Datei_Handle h = handle();
  return position_ / satzgroesse_ >= fs_.laenge(h) / satzgroesse_;
}

void Satzdatei::lesen(std::span<unsigned char> bild) {
  const std::size_t n = fs_.lesen(handle(), position_, bild.first(satzgroesse_));
  position_ += n;
  if (n < satzgroesse_) throw EA_Fehler(EA_Fehler::lesefehler);
}

void Satzdatei::gehe_zu(std::uint64_t satz) {
  handle();
  position_ = satz * satzgroesse_;
}

void Satzdatei::schreiben(std::span<const unsigned char> bild) {
  const std::size_t n = fs_.schreiben(handle(), position_, bild.first(satzgroesse_));
  position_ += n;
  if (n < satzgroesse_) throw EA_Fehler(EA_Fehler::schreibfehler);
}

void Satzdatei::sichern() { fs_.sichern(handle()); }

void Satzdatei::schliessen() {
  const Datei_Handle h = handle();
  handle_.reset();
  fs_.schliessen(h);
}

}  // namespace konv
