// "Literatur.Bak" as the journal of a conversion: what it holds tells whether a command that
// stopped half-way left a file to put back, and every conversion command settles it first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

enum class Journalzustand {
  fehlt,        // no backup
  leer,         // an empty file: nothing to keep
  link,         // a link holds no data of its own: removed, never written through
  keine_datei,  // a directory or the like: the conversion meets it and stops
  konvertiert,  // a data file holds its complete conversion: it may go
  teilweise,    // a data file holds a part of its conversion or is missing: it goes back
  unklar        // it belongs to no data file clearly: the command stops before any change
};

struct Journalbefund {
  Journalzustand zustand = Journalzustand::fehlt;
  Eintrag eintrag;                  // of the backup
  std::string datei;                // konvertiert, teilweise: the data file's name
  std::string teil_neu;             // teilweise: a partial new file of another name, to be removed
  std::optional<Altformat> format;  // konvertiert, teilweise: the format it was read in

  // The backup must not be removed.
  [[nodiscard]] bool haelt_daten() const {
    return zustand == Journalzustand::teilweise || zustand == Journalzustand::unklar;
  }
};

// How a data file stands to the backup read in one old format. angefangen: no whole record
// yet, but some bytes, which only the recorded name can tie to the backup.
enum class Vergleich { fremd, angefangen, teilweise, vollstaendig };

// Compares every whole record of the data file with the conversion of the backup's records,
// from the first on; vollstaendig when it holds all of them and nothing else.
Vergleich mit_sicherung_vergleichen(Dateisystem& fs, const std::string& daten,
                                    const std::string& sicherung, const Altsatz_Layout& format);

// Examines the backup of pfad against the data files namen (as the directory lists them).
// vermerk is the name the interrupted command recorded before it moved its file aside.
Journalbefund journal_pruefen(Dateisystem& fs, const std::string& pfad,
                              const std::vector<std::string>& namen, const std::string& vermerk);

// Puts a backup that holds a partial conversion back under its data file's name, durably.
void journal_zurueckrollen(Dateisystem& fs, const std::string& pfad, const Journalbefund& b);

// The message of a restored file.
std::string wiederhergestellt_meldung(const std::string& name);
// The message when the backup belongs to no data file clearly.
std::string unklar_meldung(const Eintrag& sicherung);

// The lock of a directory's conversion, in a file of its own that the data pattern does not
// match; it also records the name of the file being converted.
class Verzeichnissperre {
 public:
  // Fails with Sperre_Belegt while another conversion holds it.
  Verzeichnissperre(Dateisystem& fs, const std::string& pfad);
  ~Verzeichnissperre();
  Verzeichnissperre(const Verzeichnissperre&) = delete;
  Verzeichnissperre& operator=(const Verzeichnissperre&) = delete;

  // The name recorded by the last holder, if any.
  [[nodiscard]] const std::string& vermerk() const { return vermerk_; }
  // Records the name durably, before its file is moved aside.
  void vermerken(const std::string& name);

 private:
  Dateisystem& fs_;
  Datei_Handle h_;
  std::string vermerk_;
};

// Another conversion holds the lock of pfad. Asks only when the lock's file exists, and
// creates nothing.
bool sperre_belegt(Dateisystem& fs, const std::string& pfad);

// The lock file's record of a name, as vermerken writes it.
std::string vermerk_zeile(const std::string& name);

// Reads the recorded name without taking the lock; empty when there is none.
std::string vermerk_lesen(Dateisystem& fs, const std::string& pfad);

}  // namespace konv
