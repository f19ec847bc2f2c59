// "Literatur.Bak" as the journal of a conversion, with its record in the lock's file: the record
// says whether the backup is hot (its file is being converted) or settled (its file's check has
// passed), and every conversion command settles the backup first.
//
// The safety rules. Code comments and test names refer to them as "rule N".
//  1. Durable before: a file's new content and its directory entry are flushed (file, then
//     directory) before any later step relies on them: the copies of the originals before the
//     first move, the hot record (and the lock's name) before the move, the move before the
//     new file of the old name, the new file before its check, the settled
//     record after the check, the removal of a backup before the next hot record (unless that
//     record stands for the settled one, with its length and hash, and the move replaces it),
//     the copies of the originals, then their folder, the marker last.
//  2. The originals are copied into a new folder (never an existing one, never overwritten),
//     made durable and compared byte for byte as the medium returns them, before the first file
//     of a command is moved; unless the caller chose another folder or none.
//  3. The journal trusts only records it wrote: a record counts only with its check, names any
//     bytes (length-prefixed), and is hot (before the move, with the original's length) or
//     settled (after the check, with the backup's length and a 64-bit hash of its bytes, which
//     every system that reads the file judges alike; an older settled record has its times).
//     A lock's file with more than one name (a snapshot by hard links) holds no record: another
//     directory's runs write it too.
//  4. A backup may go only when it is settled, unchanged since its check (its length and the
//     hash of its bytes as read now equal the record; in an older record its length, time of
//     change and, on POSIX, inode change time) and its file still there and not empty; or, with
//     no valid record, when a data file holds
//     its complete conversion and the backup has no bytes after its last whole record or a
//     folder of copies holds it byte for byte.
//  5. A backup goes back under a name only when the record is hot and names that file, and the
//     file is missing, empty, unreadable, holds the backup's bytes (a move stopped between its
//     two steps) or holds the beginning of the backup's conversion (any torn piece compared
//     too); or, with no valid record, when exactly one non-empty file holds
//     whole records and any torn piece of its conversion. Anything else stops before any change.
//  6. Links and other entries that are not regular files are never converted, moved, written
//     through or removed; a command that leaves one neither ends as complete nor writes the
//     marker.
//  7. While a file is converted no other handle may write its backup (Windows sharing); a
//     backup whose length or times changed between the move and the end of its check is put
//     back, not settled.
//  8. The lock (one holder per directory) guards every change the journal, the conversion and
//     the restoring of originals make, from the reading of the record to the marker.
//
// The record's states (Vermerk::Art), what moves each and the rule that allows it; "next": the
// next command's journal_pruefen, as every conversion command begins.
//
//  from     event                             function                          to       rule
//  -------- --------------------------------- --------------------------------- -------- -------
//  none     a file is moved aside             Verzeichnissperre::vermerken      hot      1, 3
//  hot      its new file's check passes       Verzeichnissperre::vermerken      settled  1, 3, 7
//           (unflushed until the next record  (sichern false), then the next
//           or the command's end)             record or sichern
//  hot      a failure or a stop before that   Dateikonvertierung::ausfuehren    hot (a)  7
//  hot      next: its file is missing, empty, heiss_pruefen,                    hot (a)  5
//           unreadable, holds the backup's    journal_zurueckrollen
//           bytes or their conversion's start
//  hot      next: anything else               heiss_pruefen                     stop     5
//  settled  the next file is moved onto its   ersetzbare_sicherung, then        hot (b)  1, 3, 4
//           name                              Verzeichnissperre::vermerken
//  settled  the next file is moved aside,     sicherung_abschliessend_entfernen hot      1, 4
//           an older record or attributes
//  hot (b)  next: the backup's bytes are the  journal_pruefen, then as settled  settled  3, 4
//           settled one's                     (abgeschlossen_pruefen)
//  hot (b)  next: they are the original's     heiss_pruefen, as hot             as hot   5
//  hot (b)  next: neither                     journal_pruefen                   stop     4, 5
//  settled  next: unchanged, its file there   abgeschlossen_pruefen,            settled  4
//           with data                         sicherung_abschliessend_entfernen (a)
//  settled  next: changed, or its file gone   abgeschlossen_pruefen             stop     4
//           or empty
//  older    as settled, judged by its length  sicherung_unveraendert            as       3, 4
//           and times instead of a hash                                         settled
//  none     next: a data file holds the whole ohne_vermerk_pruefen; then the    none (a) 3, 4, 5
//           conversion; one file holds a part removal; journal_zurueckrollen;
//           of it; neither                    stop
//
// (a): no backup left. (b): a hot record that stands for the settled one before it, with the
// hash of the original moved. "older": a settled record of the release before. "none": no record, a
// record whose check fails, or a lock's file of several names. "stop": the command stops before
// any change, the record as it was. A backup that is no regular file with data is judged by
// ohne_daten before the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
  bool unlesbar = false;            // teilweise: the file under the name cannot be read
  // teilweise: the file under the name holds the backup's bytes, maybe as a second name of it (a
  // move stopped between its hard link and the old name's removal): only the backup's name goes
  bool gleich = false;
  std::string meldung;  // unklar: why the command stops

  // The backup must not be removed.
  [[nodiscard]] bool haelt_daten() const {
    return zustand == Journalzustand::teilweise || zustand == Journalzustand::unklar;
  }
};

// How a data file stands to the backup read in one old format. angefangen: no whole record
// yet, but some bytes, which only the recorded name can tie to the backup.
// leer: the data file holds no byte.
enum class Vergleich { fremd, leer, angefangen, teilweise, vollstaendig };

// Compares every whole record of the data file with the conversion of the backup's records,
// from the first on, and a torn piece after them with the beginning of the next one (the bytes
// with meaning); vollstaendig when it holds all of them and nothing else.
Vergleich mit_sicherung_vergleichen(Dateisystem& fs, const std::string& daten,
                                    const std::string& sicherung, const Altsatzlayout& format);

// What the lock's file records (rule 3).
struct Vermerk {
  enum class Art { keiner, heiss, abgeschlossen };
  Art art = Art::keiner;
  std::string name;  // heiss: the file being converted; abgeschlossen: the file checked
  // heiss: the original's length (times 0); abgeschlossen: the backup's at the end of its check;
  // with inhalt its times are not written, and only the run that checked it has them
  Stand stand;
  // abgeschlossen: the hash of the backup's bytes at the end of its check; heiss with vorher:
  // of the original's bytes right before the move
  std::optional<std::uint64_t> inhalt = std::nullopt;
  // heiss: the settled record it replaces, whose backup the move onto its name removes. Until
  // that move is durable the backup may still be that one: the bytes tell which it is.
  struct Vorgaenger {
    std::string name;
    std::uint64_t laenge = 0;
    std::uint64_t inhalt = 0;
  };
  std::optional<Vorgaenger> vorher = std::nullopt;
};

// The settled record a hot one stands for (its vorher), else v itself.
Vermerk abgeschlossener_vermerk(const Vermerk& v);

// FNV-1a 64 over little-endian words of 8 bytes, the last bytes one by one: however the bytes
// are handed in, the same bytes give the same hash on every system.
class Pruefsumme {
 public:
  void dazu(std::span<const unsigned char> bytes);
  [[nodiscard]] std::uint64_t wert() const;

 private:
  static constexpr std::uint64_t faktor = 1099511628211ull;
  std::uint64_t h_ = 14695981039346656037ull;
  std::array<unsigned char, 8> rest_{};
  std::size_t im_rest_ = 0;  // bytes in rest_, fewer than 8
};

// A file's bytes as read now: how many, and their hash (Pruefsumme; rules 3 and 4).
struct Inhalt {
  std::uint64_t laenge = 0;
  std::uint64_t pruefsumme = 0;
  friend bool operator==(const Inhalt&, const Inhalt&) = default;
};
Inhalt inhalt_lesen(Dateisystem& fs, const std::string& datei);

// The settled record's backup holds what it held at its check (rule 4); EA_Fehler when its bytes
// cannot be read, which tells nothing of a change.
bool sicherung_unveraendert(Dateisystem& fs, const std::string& bak, const Eintrag& e,
                            const Vermerk& vermerk);

// Examines the backup of pfad against the data files namen (as the directory lists them) and
// the record the last holder of the lock left (rules 3 to 5).
Journalbefund journal_pruefen(Dateisystem& fs, const std::string& pfad,
                              const std::vector<std::string>& namen, const Vermerk& vermerk);

// Puts a backup that holds a partial conversion back under its data file's name, durably.
void journal_zurueckrollen(Dateisystem& fs, const std::string& pfad, const Journalbefund& b);

// The message of a restored file; unlesbar: the partial file could not be read.
std::string wiederhergestellt_meldung(const std::string& name, bool unlesbar = false);
// The message when the backup belongs to no data file clearly: what it holds, whether a data
// file equals it, where the copies of the originals lie.
std::string unklar_meldung(Dateisystem& fs, const std::string& pfad,
                           const std::vector<std::string>& namen, const Eintrag& sicherung);
// The message when another program changed the backup after its check (rule 4).
std::string veraendert_meldung();
// Removes a settled backup if it is still as its record says (rule 4); else Konvertierungsfehler
// with veraendert_meldung. The directory is flushed after.
void sicherung_abschliessend_entfernen(Dateisystem& fs, const std::string& pfad,
                                       const Vermerk& vermerk);
// A settled backup that the next move may replace (rule 4): unchanged as its record says (else
// Konvertierungsfehler with veraendert_meldung), a file of one name without attributes of its
// own; what the next hot record then stands for. nullopt: none, or one that must go through
// sicherung_abschliessend_entfernen (an older record, attributes, other names).
std::optional<Vermerk::Vorgaenger> ersetzbare_sicherung(Dateisystem& fs, const std::string& pfad,
                                                        const Vermerk& vermerk);

// The lock of a directory's conversion, in a file of its own that the data pattern does not
// match; it also records the name of the file being converted.
class Verzeichnissperre {
 public:
  // Fails with Sperrkonflikt while another conversion holds it.
  Verzeichnissperre(Dateisystem& fs, const std::string& pfad);
  ~Verzeichnissperre();
  Verzeichnissperre(const Verzeichnissperre&) = delete;
  Verzeichnissperre& operator=(const Verzeichnissperre&) = delete;

  // The record of the last holder; Art::keiner when there is none or its check fails.
  [[nodiscard]] const Vermerk& vermerk() const { return vermerk_; }
  // Records durably, before its file is moved aside or after its check (rules 1, 3). Unflushed
  // (sichern false) only a settled record that the next flushed one replaces, or sichern
  // flushes before the command ends: lost to a power cut, its file is put back, never lost.
  void vermerken(const Vermerk& v, bool sichern = true);
  // Flushes a record written unflushed.
  void sichern();

 private:
  Dateisystem& fs_;
  std::string pfad_;
  std::string datei_;
  Dateihandle h_;
  Vermerk vermerk_;
  bool ungesichert_ = false;        // the last record was written unflushed
  bool eintrag_gesichert_ = false;  // the lock's name is durable in its directory
};

// Another conversion holds the lock of pfad. Asks only when the lock's file exists, and
// creates nothing.
bool sperre_belegt(Dateisystem& fs, const std::string& pfad);

// The bytes of the lock's file that hold its record: vermerken writes the record padded to
// this length, and the record is read from them.
inline constexpr std::size_t vermerk_block = 4096;

// The lock file's record, as vermerken writes it.
std::string vermerk_zeile(const Vermerk& v);
// A hot record of name, for a backup of that length.
inline std::string vermerk_zeile(const std::string& name, std::uint64_t laenge) {
  return vermerk_zeile({Vermerk::Art::heiss, name, {laenge, 0, 0}});
}
// The record read back from its bytes; Art::keiner when its check fails.
Vermerk vermerk_aus_bytes(std::string_view bytes);

// Reads the record without taking the lock.
Vermerk vermerk_lesen(Dateisystem& fs, const std::string& pfad);

}  // namespace konv
