// Converting one data file in place, with "Literatur.Bak" as its backup.
#pragma once

#include <cstdint>
#include <functional>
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

// Stopped on request; the file being converted is as it was.
class Abgebrochen : public Konvertierungsfehler {
 public:
  explicit Abgebrochen(const std::string& name)
      : Konvertierungsfehler(name.empty()
                                 ? std::string("Abgebrochen.")
                                 : "Abgebrochen: Die Datei \"" + name + "\" ist unverändert.") {}
};

// The parts of a command, each with its own progress: of one file's conversion (in records;
// sichern 0 of 1, then 1 of 1), of the files recognised (satz: the files begun), and of the
// bytes of all files that its copies of the originals take (kopieren, kopien_pruefen) or that
// are put back from them (zurueckschreiben).
enum class Phase {
  schreiben,
  sichern,
  pruefen,
  erkennen,
  kopieren,
  kopien_pruefen,
  zurueckschreiben
};

class Konvertbeobachter {
 public:
  virtual ~Konvertbeobachter() = default;
  // The call has run to its end (the window disables "Konvertieren" here).
  virtual void beendet() {}
  // The file of that name is about to be converted.
  virtual void beginnt(const std::string& name) { (void)name; }
  // satz of gesamt is done in that phase.
  virtual void fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) {
    (void)phase;
    (void)satz;
    (void)gesamt;
  }
  // An interrupt stops the command; the file of that name (none: no file) is being put back.
  virtual void abbruch(const std::string& name) { (void)name; }
  // A notice of the command for the user, such as a file put back from the backup.
  virtual void hinweis(const std::string& text) { (void)text; }
  // A settled backup went as the first conversion needed its name; text tells it in words.
  virtual void sicherung_entfernt(const std::string& text) { hinweis(text); }
  // The data file name was put back from the backup before the run; text tells it in words.
  virtual void wiederhergestellt(const std::string& name, const std::string& text) {
    (void)name;
    hinweis(text);
  }
};

// What lives for the program's run and serves every file conversion.
struct Konvertkontext {
  Dateisystem& fs;
  Satz_3_00_Bild& bild;
  Memo& memo;
  Konvertbeobachter& beobachter;
};

struct Konvertergebnis {
  bool konvertiert = false;  // false: no file of that name
  std::uint64_t saetze = 0;
};

// The check's cause when the moved file changed while it was converted (rule 7).
inline constexpr const char* waehrend_veraendert =
    "ein anderes Programm hat die Datei während der Konvertierung verändert";

// One data file's conversion: the file is moved to "Literatur.Bak", written anew under its
// name (dateiname + ".ltr"), made durable, given the original's permissions and read back and
// checked record by record. Any failure after the move puts the original back before the error
// leaves; if even that fails, the message says that the data are whole in "Literatur.Bak".
class Dateikonvertierung {
 public:
  // eintrag: the name as the directory lists it; original: its entry.
  Dateikonvertierung(const Konvertkontext& k, std::string pfad, std::string eintrag,
                     const Altsatzlayout& format, const Eintrag& original);

  // vor_verschieben runs right before the move (the run records the name there); abgeschlossen
  // after the check, with the backup's Stand, which was the same since the move (rule 7), and
  // the hash of its bytes as read then (inhalt_lesen); a failure of either puts the original
  // back.
  using Abschluss = std::function<void(const Stand&, std::uint64_t pruefsumme)>;
  Konvertergebnis ausfuehren(const std::function<void()>& vor_verschieben = {},
                             const Abschluss& abgeschlossen = {});
  // Called by vor_verschieben: the move replaces the settled backup, for which the hot record
  // just made durable stands (rule 4).
  void ueber_sicherung() { ueber_sicherung_ = true; }

 private:
  void schreiben_und_pruefen(Konvertergebnis& ergebnis, const Abschluss& abgeschlossen);
  // Puts the original back under its name; false when it stays in the backup.
  bool zuruecklegen();
  [[noreturn]] void nicht_zurueck(const std::string& ursache);

  const Konvertkontext& k_;
  std::string pfad_, name_, daten_, ziel_, bak_;
  const Altsatzlayout& format_;
  Eintrag original_;
  bool war_offen_ = false;     // the backup was opened
  bool neu_angelegt_ = false;  // the new file exists
  bool ueber_sicherung_ = false;
  Stand verschoben_;  // of the backup right after the move
};

// The names matching "*.ltr" in the order the directory reports them.
std::vector<std::string> daten_namen(Dateisystem& fs, const std::string& pfad);

// The hidden and system attributes of the backup that are its own: it took them with its
// data file daten, whose conversion took them over too. None when it carries one that daten
// lacks (set by another), when it is read-only, when daten is empty or either is no file.
struct Eigenattribute {
  bool versteckt = false;
  bool system = false;
  [[nodiscard]] bool keine() const { return !versteckt && !system; }
};
Eigenattribute eigene_attribute(Dateisystem& fs, const std::string& pfad, const std::string& daten);

// Removes a backup that no longer holds the only copy of anything: truncated, then deleted
// (a backup with several names or links is only deleted). Its own attributes (as the backup of
// daten) are cleared first; any other read-only, hidden or system attribute stops it. A failure
// leaves as I/O error 103.
void sicherung_entfernen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout& format,
                         const std::string& daten = {});

}  // namespace konv
