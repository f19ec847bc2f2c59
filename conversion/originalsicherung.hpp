// The copies of the originals that a conversion command keeps (rule 2), and putting them back.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/journal.hpp"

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

// The list of a folder of originals: each copy's name as stored, its length and the hash of its
// bytes as copied (inhalt_lesen).
struct Originalliste {
  struct Datei {
    std::string name;
    Inhalt inhalt;
  };
  std::vector<Datei> dateien;
  [[nodiscard]] const Datei* finden(const std::string& name) const;
  void setzen(const std::string& name, const Inhalt& inhalt);
};
// The folder's list; nothing when it has none or its bytes are not a whole list.
std::optional<Originalliste> liste_lesen(Dateisystem& fs, const std::string& ordner);
// Writes the list under a temporary name, durably, and renames it over the list (rule 1).
void liste_schreiben(Dateisystem& fs, const std::string& ordner, const Originalliste& liste);
// Why the folder of originals is not finished, in words ("ihm fehlt ..."); empty when it is:
// its list is whole, names every copy it holds, each with its length (inhalte: and its hash),
// and no temporary copy is left.
std::string ordner_unfertig(Dateisystem& fs, const std::string& ordner, bool inhalte);
// The notice for an unfinished folder.
std::string unfertig_meldung(const std::string& ordner, const std::string& grund);
// The directory is a folder of originals (it holds their list, or has the default folder's
// name): a conversion command refuses it before any change, with this message.
bool ist_ordner_der_originale(Dateisystem& fs, const std::string& pfad);
std::string ordner_der_originale_meldung(const std::string& pfad);
// The default folders of pfad that are not finished: their temporary copies removed, an empty
// one removed (aufraeumen, under the lock), the others named. The notices, in name order.
std::vector<std::string> unfertige_ordner(Dateisystem& fs, const std::string& pfad,
                                          bool aufraeumen);

// Removes the folder's list and the temporary files a stopped call left, before an empty
// folder goes.
void liste_und_reste_entfernen(Dateisystem& fs, const std::string& ordner);

// Copies the file von into ordner under name: under kopie_neu_name first, with rechte's mode
// (never wider), durable, compared as the medium returns it, then renamed to name (replacing
// only when ersetzen). Returns what the copy holds.
Inhalt kopie_anlegen(Dateisystem& fs, const std::string& von, const std::string& ordner,
                     const std::string& name, const Eintrag& rechte, bool ersetzen);

// Compares two files byte for byte; b is read from the medium past the system's cache when
// vom_datentraeger (it must be durable).
bool dateien_gleich(Dateisystem& fs, const std::string& a, const std::string& b,
                    bool vom_datentraeger);

// What putting one original back did, or would do.
struct Wiederherstellungsdatei {
  enum class Art {
    ersetzt,       // the data file was the original's exact conversion: it holds the original now
    original,      // the data file already equals the original
    abweichend,    // the data file is not the original's conversion (edited since): left alone
    fehlt,         // no data file of that name: nothing put there
    ungelistet,    // the copy is not as the folder's list holds it (an unfinished copy): refused
    kein_original  // the copy is in the format of 4.xx: no original, refused
  };
  std::string name;  // the original's name in the folder
  Art art = Art::fehlt;
};

// Why a file of the folder is not put back, in words; empty for ersetzt and original.
std::string nicht_wiederhergestellt_grund(Wiederherstellungsdatei::Art art);

struct Wiederherstellung {
  std::vector<Wiederherstellungsdatei> dateien;  // in name order
  bool version_entfernt = false;                 // "Version.ver" removed (or would be)
};

// An interrupt stopped the restore while it put files back: bisher tells what was done (the
// files put back and those left as they were); the others are as they were.
// A name the copies need is taken in the folder that was to receive them; nothing was changed.
class Zielkonflikt : public Konvertierungsfehler {
 public:
  Zielkonflikt(const std::string& meldung, std::string ordner)
      : Konvertierungsfehler(meldung), ziel(std::move(ordner)) {}
  std::string ziel;  // the folder, as the message names it
};

class Wiederherstellungsabbruch : public Abgebrochen {
 public:
  explicit Wiederherstellungsabbruch(Wiederherstellung b) : Abgebrochen({}), bisher(std::move(b)) {}
  Wiederherstellung bisher;
};

// Puts every original of the folder ordner back in pfad (both end in a separator) where the
// data file is still exactly its conversion: under the lock, with the journal settled first as
// every conversion command does, each written to a new file, made durable, compared as the
// medium returns it and renamed over the data file. Only copies the folder's list holds as they
// are count. Removes "Version.ver" once no data file is in the new format. nur_planen: changes
// nothing, takes no lock, and says what it would do. A folder that another user owns or that
// others may write is refused. gemeldet hears of each file in name order once it is done (or
// planned).
using Wiederherstellungsmeldung = std::function<void(const Wiederherstellungsdatei&)>;
Wiederherstellung originale_wiederherstellen(const Konvertkontext& k, const std::string& ordner,
                                             const std::string& pfad, bool nur_planen,
                                             const Wiederherstellungsmeldung& gemeldet = {});

}  // namespace konv
