/*
 * Implements Satzdatei on Dateisystem. Without a buffer, each read and write goes straight to fs_
 * at position_. With one, reads fill lesepuffer_ with whole records from position_, writes collect
 * in schreibpuffer_ while each continues where the last one ended, and laenge_ tracks the length
 * so that anzahl needs no system call. Pending writes are flushed before a buffered read, by
 * sichern and by schliessen, and every buffered write empties the read-ahead.
 */
#include "conversion/satzdatei.hpp"

#include <algorithm>
#include <cstring>

#include "conversion/ea_fehler.hpp"

namespace konv {

// Calls fs_.schliessen directly rather than schliessen(), so schreibpuffer_ is not written.
Satzdatei::~Satzdatei() {
  if (handle_) {
    try {
      fs_.schliessen(*handle_);
    } catch (const EA_Fehler&) {
      // Nothing to report from a destructor; the data are already written or given up.
    }
  }
}

// Every operation goes through this, so using an object with no file open fails with nicht_offen.
Dateihandle Satzdatei::handle() const {
  if (!handle_) throw EA_Fehler(EA_Fehler::nicht_offen, pfad_);
  return *handle_;
}

// lese_gueltig_ = 0 makes the next buffered read refill; schreib_anfang_ needs no reset, as the
// first write into an empty buffer sets it.
void Satzdatei::zuruecksetzen() {
  position_ = 0;
  schreibpuffer_.clear();
  lese_gueltig_ = 0;
}

void Satzdatei::oeffnen(const std::string& pfad, Zugriff zugriff) {
  // If this close throws, pfad_ and the handle remain those of the old file's state.
  if (handle_) schliessen();
  pfad_ = pfad;
  geoeffnet(fs_.oeffnen(pfad, zugriff));
}

void Satzdatei::vom_datentraeger_oeffnen(const std::string& pfad) {
  if (handle_) schliessen();
  pfad_ = pfad;
  geoeffnet(fs_.vom_datentraeger_oeffnen(pfad));
}

// Only a buffered object keeps the length. handle_ is set after the query, so a failed query
// leaves the object closed and the new handle closed.
void Satzdatei::geoeffnet(Dateihandle h) {
  if (puffer_groesse_ > 0) {
    try {
      laenge_ = fs_.laenge(h);  // part of opening: a failure leaves the file not open
    } catch (const EA_Fehler&) {
      try {
        fs_.schliessen(h);
      } catch (const EA_Fehler&) {
        // The length's failure is the one to report.
      }
      throw;
    }
  }
  handle_ = h;
  zuruecksetzen();
}

void Satzdatei::anlegen(const std::string& pfad, Anlegen art) {
  if (handle_) schliessen();
  pfad_ = pfad;
  handle_ = fs_.anlegen(pfad, art);
  zuruecksetzen();
  // A file just created or truncated is empty, so the length is known without asking fs_.
  laenge_ = 0;
}

std::uint64_t Satzdatei::laenge_mit_puffer() const {
  const Dateihandle h = handle();
  if (puffer_groesse_ == 0) return fs_.laenge(h);
  // Counts records still in the buffer: laenge_ 1000, schreib_anfang_ 1000 and three pending
  // 100-byte records give 1300.
  return std::max(laenge_, schreib_anfang_ + schreibpuffer_.size());
}

std::uint64_t Satzdatei::laenge() const { return laenge_mit_puffer(); }

std::uint64_t Satzdatei::anzahl() const { return laenge_mit_puffer() / satzgroesse_; }

// With 100-byte records and 250 bytes, anzahl is 2, so position 200 is already the end.
bool Satzdatei::am_ende() const { return position_ / satzgroesse_ >= anzahl(); }

// The buffer is cleared even after a short write, so a failed block is not retried; laenge_ grows
// only by what was written.
void Satzdatei::puffer_schreiben() {
  if (schreibpuffer_.empty()) return;
  const std::size_t n = fs_.schreiben(handle(), schreib_anfang_, schreibpuffer_);
  laenge_ = std::max(laenge_, schreib_anfang_ + n);
  const bool ganz = n == schreibpuffer_.size();
  schreibpuffer_.clear();
  if (!ganz) throw EA_Fehler(EA_Fehler::schreibfehler, pfad_);
}

void Satzdatei::lesen(std::span<unsigned char> bild) {
  const Dateihandle h = handle();
  if (puffer_groesse_ == 0) {
    const std::size_t n = fs_.lesen(h, position_, bild.first(satzgroesse_));
    // The position moves past the bytes read even when the record is incomplete.
    position_ += n;
    if (n < satzgroesse_) throw EA_Fehler(EA_Fehler::lesefehler, pfad_);
    return;
  }
  // Pending writes go out first, so a record just written is read from the file.
  puffer_schreiben();
  const bool im_puffer =
      position_ >= lese_anfang_ && position_ + satzgroesse_ <= lese_anfang_ + lese_gueltig_;
  if (!im_puffer) {
    // Whole records up to the buffer's size, and no more than the file still holds, so that
    // a small file costs no large buffer.
    const std::uint64_t rest = laenge_ > position_ ? laenge_ - position_ : 0;
    // rest 250 with 100-byte records gives 3 records, 300 bytes; rest 0 still asks for one record
    // so that the short read is reported, and a buffer smaller than a record still holds one.
    const std::uint64_t saetze =
        std::clamp<std::uint64_t>((rest + satzgroesse_ - 1) / satzgroesse_, 1,
                                  std::max<std::uint64_t>(puffer_groesse_ / satzgroesse_, 1));
    const auto wunsch = static_cast<std::size_t>(saetze) * satzgroesse_;
    // A larger buffer is kept for later, smaller reads.
    if (!lesepuffer_ || wunsch > lesepuffer_->groesse())
      lesepuffer_ = std::make_unique<Sektorspeicher>(wunsch);
    lese_anfang_ = position_;
    lese_gueltig_ = fs_.lesen(h, position_, {lesepuffer_->bytes(), wunsch});
    // Less than one record came back: as without a buffer, the position moves past it, and the
    // buffer is marked empty.
    if (lese_gueltig_ < satzgroesse_) {
      position_ += lese_gueltig_;
      lese_gueltig_ = 0;
      throw EA_Fehler(EA_Fehler::lesefehler, pfad_);
    }
  }
  std::memcpy(bild.data(), lesepuffer_->bytes() + (position_ - lese_anfang_), satzgroesse_);
  position_ += satzgroesse_;
}

void Satzdatei::gehe_zu(std::uint64_t satz) {
  handle();
  // The position is not checked against the length.
  position_ = satz * satzgroesse_;
}

void Satzdatei::schreiben(std::span<const unsigned char> bild) {
  const Dateihandle h = handle();
  const auto satz = bild.first(satzgroesse_);
  if (puffer_groesse_ == 0) {
    const std::size_t n = fs_.schreiben(h, position_, satz);
    position_ += n;
    if (n < satzgroesse_) throw EA_Fehler(EA_Fehler::schreibfehler, pfad_);
    return;
  }
  // The read-ahead may hold bytes this write replaces.
  lese_gueltig_ = 0;
  // A write is appended only where the buffer ends; after gehe_zu elsewhere, the buffer is written
  // first, so it always covers one run of bytes.
  if (!schreibpuffer_.empty() && position_ != schreib_anfang_ + schreibpuffer_.size())
    puffer_schreiben();
  if (schreibpuffer_.empty()) schreib_anfang_ = position_;
  schreibpuffer_.insert(schreibpuffer_.end(), satz.begin(), satz.end());
  position_ += satzgroesse_;
  if (schreibpuffer_.size() >= puffer_groesse_) puffer_schreiben();
}

void Satzdatei::sichern() {
  // Buffered records are written first, so the flush to stable storage includes them.
  puffer_schreiben();
  fs_.sichern(handle());
}

void Satzdatei::rechte_uebernehmen(const Eintrag& von) { fs_.rechte_uebernehmen(handle(), von); }

void Satzdatei::schliessen() {
  const Dateihandle h = handle();
  try {
    puffer_schreiben();
  } catch (const EA_Fehler&) {
    // handle_ is reset before the handle is closed on both paths, so even a failed close leaves
    // the object closed, and the destructor does not close the handle a second time.
    handle_.reset();
    try {
      fs_.schliessen(h);
    } catch (const EA_Fehler&) {
      // The write's failure is the one to report.
    }
    throw;
  }
  handle_.reset();
  fs_.schliessen(h);
}

}  // namespace konv
