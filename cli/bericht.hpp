// The report of a command: a command says once what happened, the report tells it as text
// (bericht_text.cpp) or as JSON Lines (bericht_json.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/ausgabe.hpp"
#include "cli/fehlerbild.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace ltrkonv {

// "Literatur.Bak" is no file, and the plan converts nothing: the run never meets it.
bool sicherung_unberuehrt(const konv::Plan& p);
// The state of "Literatur.Bak" as pruefe tells it for the plan.
const char* journal_text(const konv::Plan& p);
// What the run does to the backup's own attributes before it goes, to follow journal_text;
// empty when it carries none. The key: "versteckt", "system" or both by a comma.
std::string attribute_text(const konv::Eigenattribute& a);
std::string attribute_schluessel(const konv::Eigenattribute& a);

// Counts of a command's entries by what became of them.
struct Zaehlung {
  std::map<konv::Befund, std::uint64_t> zahl;  // empty files apart, under leer
  std::uint64_t eintraege = 0, saetze = 0, leer = 0;

  void dazu(const konv::Eintragsergebnis& e);
  [[nodiscard]] std::uint64_t alt() const;
  [[nodiscard]] std::uint64_t von(konv::Befund b) const;
};

struct Konvertierabschluss {
  const Zaehlung& zaehlung;
  std::string pfad;
  bool fertig;  // "Version.ver" written
  int status;
  std::string originale;  // the folder that holds the copies of the originals; empty if none
  // Nothing converted; "Version.ver" held the record and stays.
  bool version_bleibt = false;
  // Files left in the other old format: the source that converts them, and the command.
  std::string andere_quelle, andere_befehl;
  bool sicherung_entfernt = false;  // a settled "Literatur.Bak" of an earlier run removed
  bool sicherung_bleibt = false;    // one was found and left: nothing took its name
};

struct Wiederherstellabschluss {
  const konv::Wiederherstellung& w;
  std::string ordner, pfad;  // the folder of originals, the data directory
  bool nur_planen;           // --pruefe: what it would do
  int status;
  bool version_bleibt = false;  // "Version.ver" is there and stays (some file is new)
};

// What recognition finds in one entry, for pruefe.
struct Erkennung {
  std::string format = "keine Datei";  // "1.00", "1.01-1.70", "4.xx", "unklar", ...
  std::uint64_t groesse = 0, rest = 0;
  std::string ursache;  // nicht lesbar: why
};

struct Pruefeintrag {
  const konv::Eintragsergebnis& gewaehlt;  // with the source of the summary
  const konv::Eintragsergebnis &mit_1_00, &mit_1_01, &mit_auto;
  // Each plan's run comes to the entry (Plan::erreicht), in the order above.
  struct {
    bool gewaehlt, mit_1_00, mit_1_01, mit_auto;
  } erreicht;
  Erkennung erkennung;
  std::string neuer_name;  // the name the conversion gives it when that differs; else empty
};

struct Pruefabschluss {
  const konv::Plan& plan;  // of the source of the summary
  std::string quelle;      // as given, or the one chosen; empty when nothing could be planned
  std::string befehl;      // the command to run
  std::string halt;        // why the conversion would stop
  std::string halt_datei;  // the entry it would stop at, if it is one
  // wird_wiederhergestellt: the data file that receives the backup, and its size now
  std::string ziel;
  std::uint64_t ziel_bytes = 0;
  std::uint64_t wuerden_konvertiert, blieben_alt;
  std::size_t daten;  // entries that are files
  int status;
};

// What becomes of "Version.ver" by the plan: "wird_geschrieben", "bleibt", "nicht_geschrieben",
// and in words.
const char* marke_schluessel(const Pruefabschluss& e);
std::string marke_text(const Pruefabschluss& e);

struct Zeigesatz {
  std::uint64_t nummer;  // from 1
  const char* format;
  std::vector<std::pair<std::string, std::string>> felder;  // name, text
};

struct Zeigeabschluss {
  std::string datei;
  const char* format;  // nullptr when the file could not be read
  std::uint64_t saetze, gezeigt;
  std::string warnung;  // --format disagrees with recognition
  int status;
};

class Bericht {
 public:
  explicit Bericht(Ausgabe& ausgabe) : aus_(ausgabe) {}
  virtual ~Bericht() = default;

  virtual void hilfe(const std::string& text) = 0;
  virtual void version(const std::string& text) = 0;
  // Tells the failure, datei the file or directory the command was at; gives the exit status.
  int fehler(const std::exception_ptr& e, const std::string& datei);
  // The end of a call that failed before its command could report.
  virtual void aufruf_ende(int status) = 0;
  // A notice of the core, such as a file put back from the backup.
  virtual void hinweis(const std::string& text) = 0;
  virtual void warnung(const std::string& text) = 0;
  // A data file put back from "Literatur.Bak" before the run, with its length; text in words.
  virtual void wiederhergestellt(const std::string& datei, std::uint64_t bytes,
                                 const std::string& text) = 0;

  virtual void konvertiert(const konv::Eintragsergebnis& e, const konv::Altsatzlayout* quelle) = 0;
  virtual void konvertiere_ende(const Konvertierabschluss& ende) = 0;
  virtual void geprueft(const Pruefeintrag& e) = 0;
  virtual void pruefe_ende(const Pruefabschluss& ende) = 0;
  virtual void satz(const Zeigesatz& s) = 0;
  virtual void zeige_ende(const Zeigeabschluss& ende) = 0;
  // One original of a kept folder, put back or left (nur_planen: what would be done).
  virtual void original(const konv::Wiederherstellungsdatei& d, bool nur_planen) = 0;
  virtual void wiederherstellen_ende(const Wiederherstellabschluss& ende) = 0;

  // The code page's note went out in a summary.
  [[nodiscard]] bool codepage_gemeldet() const { return codepage_gemeldet_; }

  [[nodiscard]] double sekunden() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
  }

 protected:
  virtual void fehler_melden(const Fehlerbild& f) = 0;
  Ausgabe& aus_;
  // The core's note on the code page for a summary, once; empty when there is none.
  std::string codepage_fuer_zusammenfassung();

 private:
  bool codepage_gemeldet_ = false;
  std::chrono::steady_clock::time_point beginn_ = std::chrono::steady_clock::now();
};

std::unique_ptr<Bericht> textbericht(Ausgabe& ausgabe);
std::unique_ptr<Bericht> jsonbericht(Ausgabe& ausgabe);
inline std::unique_ptr<Bericht> bericht_fuer(bool json, Ausgabe& ausgabe) {
  return json ? jsonbericht(ausgabe) : textbericht(ausgabe);
}

}  // namespace ltrkonv
