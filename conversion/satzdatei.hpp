// A data file read and written in whole records of one size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/dateisystem.hpp"

namespace konv {

class Satzdatei {
 public:
  Satzdatei(Dateisystem& fs, std::size_t satzgroesse) : fs_(fs), satzgroesse_(satzgroesse) {}
  Satzdatei(const Satzdatei&) = delete;
  Satzdatei& operator=(const Satzdatei&) = delete;
  ~Satzdatei();  // closes quietly

  // Opens an existing file; the position is record 0.
  void oeffnen(const std::string& pfad, Zugriff zugriff = Zugriff::lesen_schreiben);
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
  // Closing a file that is not open fails with 103.
  void schliessen();

  [[nodiscard]] bool offen() const { return handle_.has_value(); }
  [[nodiscard]] std::size_t satzgroesse() const { return satzgroesse_; }

 private:
  Datei_Handle handle() const;

  Dateisystem& fs_;
  std::size_t satzgroesse_;
  std::optional<Datei_Handle> handle_;
  std::uint64_t position_ = 0;  // in bytes
};

}  // namespace konv
