// A data file read and written in whole records of one size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "conversion/sektorlesen.hpp"

namespace konv {

// With a buffer, records are read ahead and written behind in blocks of about that many bytes,
// and the file length is taken when the file is opened and kept by the writes through this
// object; a failed write is then reported by a later write, by sichern or by schliessen. Data
// still in the buffer when the object is destroyed unclosed are given up.
class Satzdatei {
 public:
  static constexpr std::size_t standard_puffer = std::size_t{1} << 20;

  Satzdatei(Dateisystem& fs, std::size_t satzgroesse, std::size_t puffer = 0)
      : fs_(fs), satzgroesse_(satzgroesse), puffer_groesse_(puffer) {}
  Satzdatei(const Satzdatei&) = delete;
  Satzdatei& operator=(const Satzdatei&) = delete;
  ~Satzdatei();  // closes quietly

  // Opens an existing file; the position is record 0.
  void oeffnen(const std::string& pfad, Zugriff zugriff = Zugriff::lesen_schreiben);
  // Opens a durable file for reading from the medium (see Dateisystem).
  void vom_datentraeger_oeffnen(const std::string& pfad);
  // Creates the file, or truncates it (see Anlegen), for reading and writing.
  void anlegen(const std::string& pfad, Anlegen art = Anlegen::ueberschreiben);

  // The file length divided by the record size, rounded down.
  [[nodiscard]] std::uint64_t anzahl() const;
  // The file length in bytes.
  [[nodiscard]] std::uint64_t laenge() const;
  // True when the position, in whole records, has reached the record count.
  [[nodiscard]] bool am_ende() const;
  // Reads the next whole record; fewer bytes than a record fail with 100.
  void lesen(std::span<unsigned char> bild);
  void gehe_zu(std::uint64_t satz);
  // Writes one whole record at the position; fewer bytes stored fail with 101.
  void schreiben(std::span<const unsigned char> bild);
  // Flushes the file to stable storage.
  void sichern();
  // Gives the file the permissions of that entry (see Dateisystem).
  void rechte_uebernehmen(const Eintrag& von);
  // Closing a file that is not open fails with 103.
  void schliessen();

  [[nodiscard]] bool offen() const { return handle_.has_value(); }
  [[nodiscard]] std::size_t satzgroesse() const { return satzgroesse_; }
  [[nodiscard]] const std::string& pfad() const { return pfad_; }

 private:
  Dateihandle handle() const;
  void geoeffnet(Dateihandle h);
  std::uint64_t laenge_mit_puffer() const;
  void puffer_schreiben();
  void zuruecksetzen();

  Dateisystem& fs_;
  std::size_t satzgroesse_;
  std::string pfad_;  // of the last file opened, for the messages
  std::optional<Dateihandle> handle_;
  std::uint64_t position_ = 0;  // in bytes
  std::uint64_t laenge_ = 0;    // with a buffer: the length as this object knows it
  std::size_t puffer_groesse_;
  std::vector<unsigned char> schreibpuffer_;  // bytes from schreib_anfang_ on
  std::uint64_t schreib_anfang_ = 0;
  // lese_gueltig_ bytes from lese_anfang_ on, in memory aligned to a sector so that a file
  // opened past the cache is read straight into it
  std::unique_ptr<Sektorspeicher> lesepuffer_;
  std::size_t lese_gueltig_ = 0;
  std::uint64_t lese_anfang_ = 0;
};

}  // namespace konv
