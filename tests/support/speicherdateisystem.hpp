// A file layer in memory that knows what is durable: a file's data as of its last sichern, a
// directory's names as of its last verzeichnis_sichern. It keeps a picture after every step,
// and from each picture builds the states a power cut can leave: each change not yet durable
// kept, dropped or torn on its own, in any order, as a medium without a journal may leave it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace testhilfe {

// Of what was not yet durable at the cut: all of it survives, none of it, or its first half.
enum class Rest { alles, nichts, anfang };
const char* rest_name(Rest r);

// What a cut makes of one change not yet durable: kept, dropped, or torn (a write: its first
// half; a move: the new name written, the old one not yet removed).
enum class Schicksal : unsigned char { bleibt, faellt, reisst };
using Schicksale = std::vector<Schicksal>;
// "b f r" for kept, dropped, torn.
std::string schicksal_text(const Schicksale& s);

// The fates to try for changes of which those marked reissbar can tear: every combination
// while there are at most hoechstens; else the patterns a medium without a journal is known to
// leave (all, none, all but the first, only the last, every other one, each torn) and random
// ones drawn from zufall up to hoechstens.
std::vector<Schicksale> schicksale(const std::vector<bool>& reissbar, std::size_t hoechstens,
                                   std::mt19937& zufall);

class Speicherdateisystem final : public konv::Dateisystem {
 public:
  // One directory, pfad, ending in "/".
  explicit Speicherdateisystem(std::string pfad) : pfad_(std::move(pfad)) {}

  // A file of that bare name, already durable.
  void datei_setzen(const std::string& name, const Bytes& inhalt);
  // The content of the file of that bare name as it reads now, or nothing.
  [[nodiscard]] std::optional<Bytes> datei(const std::string& name) const;

  // As fusefat: a file of at most one cluster takes only the first write of each handle; a later
  // write of that handle into it is put past the file's end (lost here) and reported written.
  void wie_fusefat(std::uint64_t cluster) { cluster_ = cluster; }

  // As FAT: a name finds the entry of any spelling, which keeps the spelling it was given; a
  // rename over an entry of another spelling gives the new one. With fuse as fusefat besides: a
  // rename of case alone keeps the file's first cluster (4096 bytes where wie_fusefat set none)
  // and zeros the rest, and schreibweise_umbenennbar says so; a file opened by another spelling
  // than its stored one fails to read (fusefat's cache of that spelling, stale after a rename).
  void ohne_gross_klein(bool fuse) {
    ohne_fall_ = true;
    fuse_fat_ = fuse;
  }

  // Renames of case alone so far (ohne_gross_klein).
  [[nodiscard]] std::size_t schreibweise_umbenannt() const { return schreibweise_umbenannt_; }

  // As the POSIX layer on a system without a rename that keeps an existing name (ntfs-3g): a
  // move that must not replace is a hard link, then the old name's removal, two steps.
  void umbenennen_ueber_link(bool an) { ueber_link_ = an; }

  // Keeps a picture after every call that changes something.
  void bilder_aufnehmen(bool an) { aufnehmen_ = an; }
  [[nodiscard]] std::size_t bilder() const { return bilder_.size(); }
  // The state a power cut right after step i (from 0) leaves: of the names not yet made durable,
  // verzeichnis; of the data not yet made durable, daten.
  [[nodiscard]] Speicherdateisystem nach_stromausfall(std::size_t i, Rest verzeichnis,
                                                      Rest daten) const;
  // The changes not yet durable after step i, in the order wahl takes them: those of names,
  // then each file's writes and truncations; true for one that can tear.
  [[nodiscard]] std::vector<bool> offene_aenderungen(std::size_t i) const;
  // The state a power cut right after step i leaves when the j-th change not yet durable meets
  // wahl[j].
  [[nodiscard]] Speicherdateisystem nach_stromausfall(std::size_t i, const Schicksale& wahl) const;
  // Each file's own writes and truncations kept as a beginning of them (its last maybe torn),
  // as a medium that writes a file's data in order keeps them.
  [[nodiscard]] bool daten_in_reihenfolge(std::size_t i, const Schicksale& wahl) const;
  // Names and contents, to tell states apart.
  [[nodiscard]] std::string abbild() const;

  konv::Eintrag eintrag(const std::string& pfad) override;
  bool existiert(const std::string& pfad) override;
  konv::Dateihandle oeffnen(const std::string& pfad, konv::Zugriff zugriff) override;
  konv::Dateihandle anlegen(const std::string& pfad, konv::Anlegen art) override;
  std::size_t lesen(konv::Dateihandle h, std::uint64_t pos,
                    std::span<unsigned char> daten) override;
  std::size_t schreiben(konv::Dateihandle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override;
  std::uint64_t laenge(konv::Dateihandle h) override;
  void sichern(konv::Dateihandle h) override;
  void rechte_uebernehmen(konv::Dateihandle h, const konv::Eintrag& von) override;
  void schliessen(konv::Dateihandle h) override;
  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override;
  void loeschen(const std::string& pfad) override;
  void verzeichnis_sichern(const std::string& verzeichnis) override;
  void verzeichnis_anlegen(const std::string& pfad) override;
  void verzeichnis_entfernen(const std::string& pfad) override;
  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override;
  std::uint64_t freier_platz(const std::string& verzeichnis) override;
  bool schreibweise_umbenennbar(const std::string&) override { return !fuse_fat_; }
  konv::Dateihandle sperren(const std::string& pfad) override;

 private:
  // A change of a file's data: a write, or a truncation (daten empty, kuerzen).
  struct Aenderung {
    bool kuerzen = false;
    std::uint64_t pos = 0;
    Bytes daten;
  };
  struct Knoten {
    Bytes daten, dauerhaft;
    std::vector<Aenderung> offen;  // since the last sichern
  };
  // A change of names: weg loses its name, hin gets knoten (either may be empty).
  struct Namensaenderung {
    std::string weg, hin;
    int knoten = 0;
  };
  struct Zustand {
    std::map<std::string, int> namen, namen_dauerhaft;
    std::vector<Namensaenderung> namen_offen;
    std::map<int, Knoten> knoten;
    int naechster = 1;
  };

  // The bare name as stored (ohne_gross_klein: of the entry any spelling finds); fails outside
  // the directory. roh: as given.
  std::string name(const std::string& pfad, bool roh = false) const;
  int knoten_von(konv::Dateihandle h) const;
  void namen_aendern(const Namensaenderung& a);
  void schritt();

  std::string pfad_;
  Zustand z_;
  std::map<konv::Dateihandle, int> handles_;
  std::set<konv::Dateihandle> gesperrt_;     // handles that hold a lock
  std::set<konv::Dateihandle> geschrieben_;  // handles that wrote
  std::uint64_t cluster_ = 0;                // wie_fusefat
  bool ueber_link_ = false;
  bool ohne_fall_ = false, fuse_fat_ = false;  // ohne_gross_klein
  std::size_t schreibweise_umbenannt_ = 0;
  konv::Dateihandle naechstes_handle_ = 1;
  bool aufnehmen_ = false;
  std::vector<Zustand> bilder_;
};

}  // namespace testhilfe
