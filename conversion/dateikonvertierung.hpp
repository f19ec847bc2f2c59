// Converting one data file in place, with "Literatur.Bak" as its backup.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"

namespace konv {

// A conversion that stopped and left the user's data where its message says.
class Konvertierungsfehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Konvert_Beobachter {
 public:
  virtual ~Konvert_Beobachter() = default;
  // The call has run to its end (the window disables "Konvertieren" here).
  virtual void beendet() {}
  // The file of that name is about to be converted.
  virtual void beginnt(const std::string& name) { (void)name; }
  // Record number satz of gesamt is written.
  virtual void fortschritt(std::uint64_t satz, std::uint64_t gesamt) {
    (void)satz;
    (void)gesamt;
  }
  // The new file is complete and durable, the backup still open. An exception thrown here
  // undoes the conversion like any other failure.
  virtual void geschrieben(Dateisystem& fs, const std::string& neu, const std::string& sicherung,
                           const Altsatz_Layout& format) {
    (void)fs;
    (void)neu;
    (void)sicherung;
    (void)format;
  }
};

// What lives for the program's run and serves every file conversion.
struct Konvert_Kontext {
  Dateisystem& fs;
  Satz_3_00_Bild& bild;
  Memo& memo;
  Konvert_Beobachter& beobachter;
};

struct Konvert_Ergebnis {
  bool konvertiert = false;  // false: no file of that name
  std::uint64_t saetze = 0;
};

// Converts pfad + dateiname + ".ltr" from the old format; pfad ends in a separator.
// Nothing is lost: on a failure after the move, the file is put back under its name before
// the error leaves the call. eintrag is the name the directory reported, where its extension
// differs in case from ".ltr" on a file system that tells case apart; the new file is named
// dateiname + ".ltr" all the same.
Konvert_Ergebnis datei_konvertieren(const Konvert_Kontext& k, const std::string& pfad,
                                    const std::string& dateiname, const Altsatz_Layout& format,
                                    const std::string& eintrag = {});

// The names matching "*.ltr" in the order the directory reports them; none when it cannot be read.
std::vector<std::string> daten_namen(Dateisystem& fs, const std::string& pfad);

// Raises the guard's error when "Literatur.Bak" is a file holding data that no data file of pfad
// holds converted: it is then the only complete copy of them.
void sicherung_bewachen(Dateisystem& fs, const std::string& pfad);

// True when some data file of pfad holds the complete conversion of a backup of that many bytes.
bool sicherung_konvertiert(Dateisystem& fs, const std::string& pfad,
                           std::uint64_t sicherung_groesse);

}  // namespace konv
