// The one layer through which the core reaches the file system. Every failure raises EA_Fehler
// with the operating system's code. Paths are UTF-8 strings.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace konv {

enum class Eintragsart { fehlt, datei, verzeichnis, link, anderes };

struct Eintrag {
  Eintragsart art = Eintragsart::fehlt;
  std::uint64_t groesse = 0;
  std::uint64_t links = 0;  // hard links to the file; 0 when the system cannot tell
  bool schreibgeschuetzt = false;
  bool versteckt = false;
  bool system = false;
  // What a converted file takes over: POSIX permission bits with owner and group; Windows
  // attributes.
  std::uint32_t modus = 0;
  std::uint32_t besitzer = 0;
  std::uint32_t gruppe = 0;
  // Last change of the data, and (POSIX) of the inode, in nanoseconds; 0 where not known. A
  // backup is removed only while these and its length are as they were at its check.
  std::int64_t geaendert = 0;
  std::int64_t status_geaendert = 0;
};

// The length and times of an entry, which another writer changes.
struct Stand {
  std::uint64_t groesse = 0;
  std::int64_t geaendert = 0;
  std::int64_t status_geaendert = 0;
  friend bool operator==(const Stand&, const Stand&) = default;
};
inline Stand stand_von(const Eintrag& e) { return {e.groesse, e.geaendert, e.status_geaendert}; }

// lesen_schreiben_allein: as lesen_schreiben, and no other handle may write the file while it is
// open (Windows sharing; POSIX has no such lock and checks the file's Stand instead).
enum class Zugriff { lesen, lesen_schreiben, lesen_schreiben_allein };
enum class Anlegen { ueberschreiben, exklusiv };

using Dateihandle = std::intptr_t;

// The kind of file system, as far as the space its directories take can be told.
enum class Dateisystemart { unbekannt, fat, exfat, ntfs };

class Dateisystem {
 public:
  virtual ~Dateisystem() = default;

  // The entry itself; a link is reported as a link and not followed.
  virtual Eintrag eintrag(const std::string& pfad) = 0;
  // The file-exists test: a regular file, reached through links; not a directory.
  virtual bool existiert(const std::string& pfad) = 0;

  // Opens an existing regular file; a read-only one is refused for writing, even to root.
  virtual Dateihandle oeffnen(const std::string& pfad, Zugriff zugriff) = 0;
  // Opens a durable file (see sichern) for reading from the medium itself, past the system's
  // cache of its data, to see what the medium holds. A layer without such a cache opens it
  // for reading.
  virtual Dateihandle vom_datentraeger_oeffnen(const std::string& pfad) {
    return oeffnen(pfad, Zugriff::lesen);
  }
  // Creates a file for reading and writing without following a link at its name:
  // ueberschreiben truncates an existing writable file, exklusiv fails if the name exists.
  virtual Dateihandle anlegen(const std::string& pfad, Anlegen art) = 0;
  // Reads up to daten.size() bytes at pos; fewer only at the end of the file.
  // nebenlaeufig_lesbar: another thread may read another handle meanwhile.
  virtual std::size_t lesen(Dateihandle h, std::uint64_t pos, std::span<unsigned char> daten) = 0;
  [[nodiscard]] virtual bool nebenlaeufig_lesbar() const { return false; }
  // Writes daten at pos; returns fewer bytes than given when the system stores no more.
  virtual std::size_t schreiben(Dateihandle h, std::uint64_t pos,
                                std::span<const unsigned char> daten) = 0;
  virtual std::uint64_t laenge(Dateihandle h) = 0;
  // Flushes the file's data to stable storage.
  virtual void sichern(Dateihandle h) = 0;
  // Flushes the file's data and its length, not its times (POSIX: fdatasync): for a record
  // rewritten in place, whose times tell nothing.
  virtual void inhalt_sichern(Dateihandle h) { sichern(h); }
  // Starts writing the file's data to the medium without waiting for it, so that the sichern
  // of many files after their writes finds most of it done. Makes nothing durable.
  virtual void schreiben_anstossen(Dateihandle h) { (void)h; }
  // Gives the open file the permission bits of von, and its owner and group where the process
  // may set them (Windows: its attributes but read-only).
  virtual void rechte_uebernehmen(Dateihandle h, const Eintrag& von) = 0;
  // The handle is closed afterwards, also when closing fails.
  virtual void schliessen(Dateihandle h) = 0;

  // Moves an entry (a link itself, not its target); without ersetzen it fails if nach exists.
  virtual void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) = 0;
  // The path as the system means it, made whole without appending to it (Windows: the current
  // directory of a drive as in "D:" or "D:Daten", "\\?\" and UNC paths); POSIX keeps it.
  virtual std::string vollpfad(const std::string& pfad) { return pfad; }
  // The directory as the file system names it: links, "." and ".." resolved and each name in
  // its stored spelling, with the trailing "/" kept; the path as given where that cannot be
  // told. A command works on this path throughout, so that a driver that gives each spelling
  // its own inode and cache (fusefat) shows one directory to it and to every other spelling.
  virtual std::string aufgeloest(const std::string& verzeichnis) { return verzeichnis; }
  // Deletes a file or a link itself; a read-only file is refused, its attributes kept.
  virtual void loeschen(const std::string& pfad) = 0;
  // Clears the read-only, hidden and system attributes of a file of this program's own (a
  // backup whose attributes came with its data file), so that it can be truncated and deleted;
  // a link or directory is left alone. POSIX has no such attributes.
  virtual void eigene_attribute_loeschen(const std::string& pfad) { (void)pfad; }
  // Creates a new directory; fails if the name exists, whatever it is.
  virtual void verzeichnis_anlegen(const std::string& pfad) = 0;
  // As verzeichnis_anlegen, the new directory no wider than von: POSIX gives it von's permission
  // bits, whatever the umask.
  virtual void verzeichnis_anlegen_wie(const std::string& pfad, const Eintrag& von) {
    (void)von;
    verzeichnis_anlegen(pfad);
  }
  // Removes an empty directory.
  virtual void verzeichnis_entfernen(const std::string& pfad) = 0;
  // Makes the directory's entries durable.
  virtual void verzeichnis_sichern(const std::string& verzeichnis) = 0;
  // The bare names of a directory's entries that match muster, "*" or "*" and an extension
  // such as "*.ltr" (as the system matches it: on POSIX without regard to case), in the order
  // the system reports them.
  virtual std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                                     std::string_view muster) = 0;
  // Bytes free for this process on the file system of the directory.
  virtual std::uint64_t freier_platz(const std::string& verzeichnis) = 0;
  // The unit in which the file system of the directory allocates a file's bytes (a cluster);
  // a file takes whole units.
  virtual std::uint64_t zuordnungseinheit(const std::string& verzeichnis) {
    (void)verzeichnis;
    return 4096;
  }
  // The kind of the directory's file system.
  virtual Dateisystemart dateisystemart(const std::string& verzeichnis) {
    (void)verzeichnis;
    return Dateisystemart::unbekannt;
  }
  // zuordnungseinheit is assumed (a FAT driver through FUSE whose medium cannot be read), not
  // told by the medium or the system.
  virtual bool einheit_angenommen(const std::string& verzeichnis) {
    (void)verzeichnis;
    return false;
  }
  // A rename that changes the letter case of a name alone keeps the file whole. Not so on FAT
  // through FUSE (fusefat): the file loses all but its first cluster, and later calls on it may
  // hang.
  virtual bool schreibweise_umbenennbar(const std::string& verzeichnis) {
    (void)verzeichnis;
    return true;
  }
  // Both directories lie on one file system, whose free space they share.
  virtual bool gleicher_datentraeger(const std::string& a, const std::string& b) {
    (void)a;
    (void)b;
    return true;
  }
  // This process may create, rename and delete entries in the directory, as far as the system
  // tells without trying.
  virtual bool verzeichnis_schreibbar(const std::string& verzeichnis) {
    (void)verzeichnis;
    return true;
  }

  // Opens the file, creating it if needed (never through a link), and holds an exclusive lock
  // on it until the handle is closed or the process ends. Another holder, in this or another
  // process, on this or the other system, makes it fail at once with Sperrkonflikt. The file
  // is found in its directory as the file system names it (links, "." and ".." resolved, the
  // stored spelling of each name), so that every spelling of a directory takes one lock.
  virtual Dateihandle sperren(const std::string& pfad) = 0;
};

// The cluster size a FAT, exFAT or NTFS boot sector (its first 512 bytes) declares; 0 when the
// bytes are none of these or their figures make no sense. Some drivers report a smaller unit
// than the medium allocates (fusefat: 1 KiB for clusters of 4 KiB and more).
std::uint64_t einheit_des_formats(std::span<const unsigned char> sektor);

// The kind a boot sector declares (see einheit_des_formats); unbekannt when it is none of these.
Dateisystemart art_des_formats(std::span<const unsigned char> sektor);

// The unit a FAT driver through FUSE is assumed to allocate when its medium's boot sector
// cannot be read: the largest cluster of FAT32's usual formats.
inline constexpr std::uint64_t fat_fuse_einheit = 32768;

// The byte the lock's byte-range lock covers, past any record the file holds, so that a system
// whose byte-range locks keep others from the bytes still lets them read the record.
inline constexpr std::uint64_t sperr_bereich = std::uint64_t{1} << 40;

// The lock is held by another conversion.
class Sperrkonflikt : public std::runtime_error {
 public:
  Sperrkonflikt() : std::runtime_error("In diesem Verzeichnis läuft bereits eine Konvertierung.") {}
};

// The operating system's file system.
Dateisystem& system_dateisystem();

}  // namespace konv
