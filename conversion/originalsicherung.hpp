// The copies of the originals that a conversion command keeps (rule 2), and putting them back.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/dateisystem.hpp"

namespace konv {

// The beginning of the default folder's name; the date and time follow.
inline constexpr std::string_view originale_praefix = "Originale vor der Konvertierung ";

// "Originale vor der Konvertierung YYYY-MM-DD HH.MM" in local time.
std::string originale_ordner_name(std::time_t zeit);
// Creates a new folder of that name in pfad, with " (2)", " (3)", ... when the name is taken,
// never an existing one, and makes its entry durable. Returns its path with a separator.
std::string originale_ordner_anlegen(Dateisystem& fs, const std::string& pfad, std::time_t zeit);
// The default folders present in pfad (bare names, in name order).
std::vector<std::string> originale_ordner(Dateisystem& fs, const std::string& pfad);

// Compares two files byte for byte; b is read from the medium past the system's cache when
// vom_datentraeger (it must be durable).
bool dateien_gleich(Dateisystem& fs, const std::string& a, const std::string& b,
                    bool vom_datentraeger);

// What putting one original back did, or would do.
struct Wiederherstellung_Datei {
  enum class Art {
    ersetzt,     // the data file was the original's exact conversion: it holds the original now
    original,    // the data file already equals the original
    abweichend,  // the data file is not the original's conversion (edited since): left alone
    fehlt        // no data file of that name: nothing put there
  };
  std::string name;  // the original's name in the folder
  Art art = Art::fehlt;
};

struct Wiederherstellung {
  std::vector<Wiederherstellung_Datei> dateien;  // in name order
  bool version_entfernt = false;                 // "Version.ver" removed (or would be)
};

// An interrupt stopped the restore while it put files back: bisher tells what was done (the
// files put back and those left as they were); the others are as they were.
class Wiederherstellung_Abgebrochen : public Abgebrochen {
 public:
  explicit Wiederherstellung_Abgebrochen(Wiederherstellung b)
      : Abgebrochen({}), bisher(std::move(b)) {}
  Wiederherstellung bisher;
};

// Puts every original of the folder ordner back in pfad (both end in a separator) where the
// data file is still exactly its conversion: under the lock, each written to a new file, made
// durable, compared as the medium returns it and renamed over the data file. Removes
// "Version.ver" once no data file is in the new format. nur_planen: changes nothing, takes no
// lock, and says what it would do.
Wiederherstellung originale_wiederherstellen(const Konvert_Kontext& k, const std::string& ordner,
                                             const std::string& pfad, bool nur_planen);

}  // namespace konv
