// Converting every data file "*.ltr" of a directory from one old format: one run at a time,
// the journal settled first, each file recognised, converted and checked, the marker last.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/abbruch.hpp"
#include "conversion/dateikonvertierung.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"

namespace konv {

// The file system lacks the space the command needs; nothing was changed.
class Platzmangel : public Konvertierungsfehler {
 public:
  Platzmangel(const std::string& meldung, std::uint64_t benoetigt_bytes, std::uint64_t frei_bytes)
      : Konvertierungsfehler(meldung), benoetigt(benoetigt_bytes), frei(frei_bytes) {}
  std::uint64_t benoetigt, frei;  // bytes the step needs, and free where it needs them
};

// What became of one entry, or what would become of it.
struct Eintragsergebnis {
  std::string name;  // as the directory lists it
  Befund befund = Befund::keine_datei;
  std::uint64_t saetze = 0;  // konvertieren: records (planned: whole records of the source)
  std::uint64_t rest = 0;    // konvertieren: bytes after the last whole record, not taken over
  std::string ursache;       // nicht_lesbar, namenskonflikt: why
  Eintrag eintrag;           // of the data file
  const Altsatzlayout* format = nullptr;  // konvertieren: the old format it is read in
  // Planned konvertieren: why the run would stop at this file: the path and the cause.
  std::string hindernis;
};

using Eintragsmeldung = std::function<void(const Eintragsergebnis&)>;

// The space a batch takes at its peak beyond what it frees, each file rounded up to the file
// system's allocation unit.
struct Platzbedarf {
  std::uint64_t einheit = 0;        // the allocation unit
  bool einheit_angenommen = false;  // assumed, not told (Dateisystem::einheit_angenommen)
  Dateisystemart art = Dateisystemart::unbekannt;
  std::uint64_t dateien = 0;      // the new files at their peak, less the originals removed
  std::uint64_t ende = 0;         // the same after the last file, whose backup stays
  std::uint64_t marke = 0;        // "Version.neu" beside the marker at the end
  std::uint64_t sperre = 0;       // the lock's file, when it holds no unit yet
  std::uint64_t verzeichnis = 0;  // the directory's growth by the names written into it
  // Copies of the originals kept on the same file system, with the growth of their folder's
  // entries (and of the directory by the folder's name).
  std::uint64_t originale = 0;
  // Nothing when no file is converted.
  [[nodiscard]] std::uint64_t summe() const;
};

// Where and why a command would stop.
struct Halt {
  enum class Art {
    keiner,     // it runs through
    gesperrt,   // another conversion holds the directory
    sperre,     // the lock's file cannot be the lock
    sicherung,  // "Literatur.Bak" belongs to no data file clearly
    platz,      // the file system lacks the space
    eintrag,    // at the entry of that index, after converting the ones before it
    marke       // "Version.ver" cannot be replaced, after every file
  };
  Art art = Art::keiner;
  std::size_t eintrag = 0;  // Art::eintrag: the index in Plan::eintraege
  std::string ursache;      // the message the command stops with
  // Before the first entry: no file is converted.
  [[nodiscard]] bool vorher() const {
    return art != Art::keiner && art != Art::eintrag && art != Art::marke;
  }
};

// Bytes of a directory that grows by entries for namen, in units of einheit: on FAT a short
// entry and a long-name slot per 13 UTF-16 units of each name (neu: a new directory, with "."
// and ".."), on exFAT a file and a stream entry and a name entry per 15 units, on NTFS each
// name's index entry twice over (index blocks split half full) and one index block, and a file
// record of 1 KiB for each new file; elsewhere an entry of 8 bytes and the name, twice over,
// and one unit. At least one unit for a new directory.
std::uint64_t verzeichnis_wachstum(Dateisystemart art, std::uint64_t einheit,
                                   const std::vector<std::string>& namen, bool neu);

// What a conversion command would do, asked before any change; the run does just this.
struct Plan {
  std::string ort;  // the directory whose file system gives the space
  Journalbefund journal;
  std::vector<Eintragsergebnis> eintraege;  // in name order
  std::uint64_t benoetigt = 0;         // bytes the batch needs at its peak beyond what it frees
  std::uint64_t kopien = 0;            // of benoetigt: the default folder of the originals' copies
  std::uint64_t frei = 0;              // bytes free on the directory's file system
  Platzbedarf bedarf;                  // what benoetigt is made of
  bool gesperrt = false;               // another conversion holds the directory
  std::string sperre_hindernis;        // the lock's file cannot be the lock: path and cause
  std::string marke_hindernis;         // "Version.ver" cannot be replaced: path and cause
  Eigenattribute sicherung_attribute;  // cleared before the backup of a converted file goes
  bool sicherung_haelt = false;        // the first conversion stops at "Literatur.Bak" (read-only)
  // Nothing to convert, nothing old, and "Version.ver" holds the record: left as it is.
  bool marke_bleibt = false;
  // Asked for, a settled backup goes though nothing takes its name (sicherung_entfernen_planen);
  // entfernen_hindernis: it cannot go (path and cause), the command stops before any change.
  bool sicherung_auf_wunsch = false;
  std::string entfernen_hindernis;
  [[nodiscard]] bool platz_reicht() const { return benoetigt <= frei; }
  // Where and why the command would stop (the lock, the backup, the space, a file it cannot
  // convert, the marker), in the order the run meets them.
  [[nodiscard]] Halt stop() const;
  // Its cause; empty when it would run through.
  [[nodiscard]] std::string halt() const { return stop().ursache; }
  // The run comes to entry i, converting it or leaving it as planned.
  [[nodiscard]] bool erreicht(std::size_t i) const;
};

// The plan for pfad and the chosen format, without the lock and without any change. A backup
// holding a partial conversion is taken for the file it belongs to, as the run puts it back.
// format nullptr: each file in the old format recognition finds clearly; the others are left.
// mit_originalen: the space counts the default folder of copies (rule 2); else the copies in
// ziel when it lies on the same file system (none when ziel is empty).
Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout* format,
            bool mit_originalen = true, const std::string& ziel = {});
Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout& format);

// The user asks that a settled backup go even where no conversion takes its name: planned where
// the journal judges it settled and nothing is to be converted.
void sicherung_entfernen_planen(Dateisystem& fs, const std::string& pfad, Plan& p);

// The order of names everywhere, a dictionary's: without regard to case, "Ä" with "A" (and the
// other accented Latin letters with their base letter), "ß" as "ss"; names equal so come
// unaccented first, then by bytes.
bool vor_im_namen(const std::string& a, const std::string& b);

// The names a file list shows: data files (not directories), neither hidden nor system files;
// in name order.
std::vector<std::string> listen_namen(Dateisystem& fs, const std::string& pfad);

// The space message: "Für die Konvertierung werden 28 KB benötigt; frei sind 1,2 GB.", then
// where and in which unit: " Gerechnet in Zuordnungseinheiten von 4 KB auf dem Datenträger von
// "/daten/"." (sizes as groesse_text writes them; in bytes where rounding would hide that space
// lacks; "angenommenen Zuordnungseinheiten" when the unit is assumed)
std::string platz_meldung(const Plan& p);
std::string platz_meldung(const Plan& p, std::uint64_t frei);
// The same for what: "Für <wofuer> werden ... benötigt; frei sind ...."
std::string platz_meldung(const std::string& wofuer, std::uint64_t benoetigt, std::uint64_t frei);
// Bytes a file of that length takes on disk in whole allocation units.
std::uint64_t platz_fuer(std::uint64_t bytes, std::uint64_t einheit);
// The space the entries to be converted take in the directory at the peak of the batch. Copies
// of the originals that go to the same file system are added to originale by their caller.
// sperre_neu: the lock's file is to be created (counted as absent).
Platzbedarf platzbedarf_schaetzen(Dateisystem& fs, const std::string& pfad,
                                  const std::vector<Eintragsergebnis>& eintraege, bool sperre_neu);

// One conversion command on a directory. While it lives it holds the directory's lock, and
// SIGINT, SIGTERM and SIGHUP stop it at the next record (the file is put back).
class Konvertierungslauf {
 public:
  // Takes the lock (Sperrkonflikt when another run holds it) and settles "Literatur.Bak": a
  // partial conversion is rolled back (told through the observer's hinweis), a settled backup
  // goes right before the first conversion (rule 4), one that belongs to no data file clearly stops
  // the command before any change. Unless told otherwise, the originals are copied into a new
  // folder of the directory right before the first file is converted (rule 2).
  Konvertierungslauf(const Konvertkontext& k, std::string pfad);
  ~Konvertierungslauf();
  Konvertierungslauf(const Konvertierungslauf&) = delete;
  Konvertierungslauf& operator=(const Konvertierungslauf&) = delete;

  // The entries of the directory in name order, recognised for that format (nullptr: each in
  // its own); refuses when the file system lacks the space the batch needs.
  const Plan& planen(const Altsatzlayout* format);
  const Plan& planen(const Altsatzlayout& format) { return planen(&format); }
  // Copies every file the plan converts into the directory ziel, durably, and compares the
  // copies byte for byte (see originale_sichern); then checks the space again, and takes the
  // copies back when it lacks. Before the first file is converted.
  void originale_sichern(const std::string& ziel);
  // No default folder: the caller copies elsewhere (originale_sichern) or keeps no copies. Before
  // planen.
  void ohne_standardordner() { standardordner_ = false; }
  // The copies go to ziel (see originale_sichern); the plan counts them where ziel shares the
  // directory's file system. Before planen.
  void sicherung_nach(std::string ziel) {
    standardordner_ = false;
    ziel_ = std::move(ziel);
  }
  // The folder that received the copies; empty while none did.
  [[nodiscard]] const std::string& originale() const { return originale_; }
  // Converts one entry of the plan if it is to be converted (in its planned format, else in
  // format), after removing the backup of the file converted before it; a failure leaves as
  // the file conversion's error.
  Eintragsergebnis datei(const Eintragsergebnis& geplant, const Altsatzlayout& format);
  Eintragsergebnis datei(const Eintragsergebnis& geplant);
  // No data file is left in an old format, and there is at least one.
  [[nodiscard]] bool alles_neu() const;
  // A file of the plan was converted.
  [[nodiscard]] bool etwas_konvertiert() const { return etwas_konvertiert_; }
  // The settled backup found at the start is still there: no conversion took its name.
  [[nodiscard]] bool sicherung_offen() const { return sicherung_offen_; }
  // Flushes the last file's settled record (rule 1), before the marker; the run's end does too.
  void abschliessen();
  // On the user's request, where the plan converts nothing: the settled backup goes if the
  // journal, judged once more, still finds it settled and its data file exactly its conversion;
  // else Konvertierungsfehler and it stays. Told through the observer. After planen.
  void sicherung_auf_wunsch_entfernen();
  // The directory as the command works on it (Dateisystem::aufgeloest).
  [[nodiscard]] const std::string& pfad() const { return pfad_; }

 private:
  // The folder of this run lists a copy of name.
  [[nodiscard]] bool kopie_gelistet(const std::string& name) const;
  // Rule 2: where the copy of name does not hold inhalt, quelle (which should) is copied into
  // the folder anew and the list rewritten, with a notice. False when quelle did not hold it.
  bool kopie_nachziehen(const std::string& name, const std::string& quelle, const Inhalt& inhalt);

  const Konvertkontext& k_;
  std::string pfad_;
  Abbruchwaechter waechter_;
  bool sperre_neu_ = false;        // the lock's file held no record before this run
  std::uint64_t frei_vorher_ = 0;  // free before the lock's file was taken
  std::unique_ptr<Verzeichnissperre> sperre_;
  std::uint64_t sperre_kosten_ = 0;  // what taking the lock's file took of it
  std::string ziel_;
  Journalbefund journal_;
  std::optional<Plan> plan_;
  std::vector<Eintragsergebnis> ergebnisse_;
  bool standardordner_ = true;
  bool eigener_ordner_ = false;  // originale_ was made by this run
  bool etwas_konvertiert_ = false;
  bool wiederhergestellt_ = false;  // the journal put a file back
  bool sicherung_offen_ = false;    // a settled backup waits for the first conversion
  std::string originale_;
  Originalliste liste_;  // of originale_: what each copy holds
};

// The steps of the command a front end may take over, called in the command's order; each
// default does the step itself.
class Befehlsschritte {
 public:
  virtual ~Befehlsschritte() = default;
  // The lock is held, the journal settled and the plan made; no file is changed yet.
  virtual void geplant(const Plan& plan);
  // One entry of the plan, in the plan's order: lauf.datei(geplant).
  virtual Eintragsergebnis datei(Konvertierungslauf& lauf, const Eintragsergebnis& geplant);
  // "Version.ver" once nothing old is left, while the lock is still held: version_anlegen.
  virtual void marke(Dateisystem& fs, const std::string& pfad);
};

struct Befehlsoptionen {
  const Altsatzlayout* format = nullptr;  // nullptr: each file in the format it clearly has
  std::string sicherung;        // a directory that receives a copy of every original, or empty
  bool ohne_sicherung = false;  // no copies of the originals at all
  bool sicherung_entfernen = false;     // a settled "Literatur.Bak" goes also when nothing converts
  Befehlsschritte* schritte = nullptr;  // nullptr: the command's own
};

struct Befehlsergebnis {
  std::vector<Eintragsergebnis> eintraege;
  bool version_geschrieben = false;
  bool version_unveraendert = false;  // nothing converted; "Version.ver" held the record: left
  bool sicherung_bleibt =
      false;              // a settled backup found at the start was left (nothing converted)
  std::string originale;  // full path of the folder that received the copies of the originals;
                          // empty if none
};

// The whole command: the run above over every entry, then "Version.ver" when nothing old is
// left. gemeldet hears of each entry as it is done.
Befehlsergebnis verzeichnis_konvertieren(const Konvertkontext& k, const std::string& pfad,
                                         const Befehlsoptionen& optionen,
                                         const Eintragsmeldung& gemeldet = {});
Befehlsergebnis verzeichnis_konvertieren(const Konvertkontext& k, const std::string& pfad,
                                         const Altsatzlayout& format,
                                         const Eintragsmeldung& gemeldet = {});

// Rule 4: a settled backup removed, right before its name is needed; told through the observer.
void abgeschlossene_sicherung_entfernen(const Konvertkontext& k, const std::string& pfad,
                                        const Journalbefund& journal, const Vermerk& vermerk);

// Settles "Literatur.Bak" under the held lock, first in every command that changes the
// directory: a partial conversion is rolled back (told through the observer); one that belongs to
// no data file clearly stops the command before any change (unklar_nennen: stays as it is and is
// told as a notice). A settled backup is left for the first conversion that needs its name.
// Leftover temporary files of a stopped restore or marker write go, told as notices. Returns what
// is left of the finding; wiederhergestellt: a file was put back.
Journalbefund journal_klaeren(const Konvertkontext& k, const std::string& pfad,
                              Verzeichnissperre& sperre, bool* wiederhergestellt = nullptr,
                              bool unklar_nennen = false);

// Copies the data files that the plan of pfad converts into the directory ziel (its path ends
// in a separator): first the space there and that no other entry of such a name exists, then
// each copy made durable and compared byte for byte with its original. A file there that the
// medium returns byte for byte as its original counts as its copy and is kept. Stops with
// Konvertierungsfehler before it copies anything when a name is taken or space lacks; a file
// of that name there is never overwritten. schon_veraendert: the command changed the directory
// before (its messages then do not say that nothing was). Each copy is made under a temporary
// name and takes its own once durable and compared; the folder's list is written last, durably
// (gesichert receives it). Returns the copies it made. beobachter hears of the bytes copied and
// checked, and an interrupt stops it.
std::vector<std::string> originale_sichern(Dateisystem& fs, const std::string& pfad,
                                           const Plan& plan, const std::string& ziel,
                                           bool schon_veraendert = false,
                                           Konvertbeobachter* beobachter = nullptr,
                                           Originalliste* gesichert = nullptr);

// No data file is left in an old format, and there is at least one.
bool nichts_alt_geblieben(const std::vector<Eintragsergebnis>& ergebnisse);

// The cause given for a link named "*.ltr".
inline constexpr const char* ursache_verknuepfung = "ist eine Verknüpfung; nicht konvertiert";

// Why "Version.ver" was not written, as the end of a sentence after "da": when every one of the
// alte entries that stayed is a link (never converted, rule 6), the links; else sonst.
std::string version_fehlt_grund(std::uint64_t alte, std::uint64_t verknuepfungen,
                                std::string_view sonst);

// Why an entry is left alone, in words; format is the chosen one (none: each file's own).
std::string unveraendert_grund(const Eintragsergebnis& e, const Altsatzlayout* format);

}  // namespace konv
