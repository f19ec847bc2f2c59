// The failure of a file operation: its kind or the system's code, and the path it concerns.
#pragma once

#include <stdexcept>
#include <string>

namespace konv {

// The causes in German words, each spelled here once; each system maps its own codes to them.
inline constexpr const char* ursache_nicht_gefunden = "Datei nicht gefunden";
inline constexpr const char* ursache_pfad_nicht_gefunden = "Pfad nicht gefunden";
inline constexpr const char* ursache_verweigert = "Zugriff verweigert";
inline constexpr const char* ursache_voll = "Datenträger voll";
inline constexpr const char* ursache_existiert = "Datei existiert bereits";
inline constexpr const char* ursache_pfad_zu_lang = "Pfad zu lang";
inline constexpr const char* ursache_ungueltiger_name = "ungültiger Name";
inline constexpr const char* ursache_nicht_bereit = "Laufwerk nicht bereit";
inline constexpr const char* ursache_datentraeger = "Ein-/Ausgabefehler des Datenträgers";
inline constexpr const char* ursache_zu_viele_offen = "zu viele offene Dateien";
inline constexpr const char* ursache_nur_lesbar = "der Datenträger ist nur lesbar eingebunden";
inline constexpr const char* ursache_datentraeger_schreibgeschuetzt =
    "der Datenträger ist schreibgeschützt";
inline constexpr const char* ursache_getrennt =
    "die Verbindung zum Laufwerk ist unterbrochen (getrennt oder sein Treiber beendet)";
inline constexpr const char* ursache_veraltet =
    "die Datei ist auf dem Netzlaufwerk nicht mehr gültig";
inline constexpr const char* ursache_zeitueberschreitung = "das Laufwerk antwortet nicht";
inline constexpr const char* ursache_kein_speicher = "nicht genug Arbeitsspeicher";
inline constexpr const char* ursache_in_gebrauch = "Datei in Gebrauch";
inline constexpr const char* ursache_anderes_programm = "wird von einem anderen Programm verwendet";
inline constexpr const char* ursache_nicht_gewoehnlich = "keine gewöhnliche Datei";
inline constexpr const char* ursache_schreibgeschuetzt = "Datei ist schreibgeschützt";
inline constexpr const char* ursache_keine_datei = "ist keine Datei";
inline constexpr const char* ursache_verzeichnis = "ist ein Verzeichnis";
inline constexpr const char* ursache_link = "ist eine Verknüpfung";
inline constexpr const char* ursache_ausgetauscht = "wurde während des Laufs ausgetauscht";
inline constexpr const char* ursache_datei_zu_gross =
    "Datei zu groß für das Dateisystem oder die Grenze des Prozesses";
inline constexpr const char* ursache_ausgabe_geschlossen = "Standardausgabe geschlossen";
inline constexpr const char* ursache_verzeichnis_gesperrt =
    "Zugriff verweigert (im Verzeichnis darf nicht geschrieben werden)";
inline constexpr const char* ursache_lesefehler = "Lesefehler über Dateiende hinaus";
inline constexpr const char* ursache_nicht_offen = "Datei nicht geöffnet";

class EA_Fehler : public std::runtime_error {
 public:
  static constexpr int lesefehler = 100;     // a read got less than one record
  static constexpr int schreibfehler = 101;  // a write stored less than one record
  static constexpr int nicht_offen = 103;    // the file is not open

  // One of the codes above, with the path and the cause where they are known.
  explicit EA_Fehler(int code, std::string pfad = {}, std::string ursache = {});
  // A failure of the operating system, with its own error code.
  static EA_Fehler system(int systemcode, std::string pfad, std::string ursache = {});
  // I/O error 103 that leaves a handler; it keeps the failure that set it off.
  static EA_Fehler nicht_offen_wegen(const EA_Fehler& ausloeser);

  // The same failure, told of another path (the data file whose backup failed, say).
  [[nodiscard]] EA_Fehler mit_pfad(std::string pfad) const {
    return EA_Fehler(art_, systemcode_, std::move(pfad), ursache_);
  }

  // The code the message is made of: 100, 101, 103, or the system's code.
  [[nodiscard]] int code() const noexcept { return art_ == 0 ? systemcode_ : art_; }
  [[nodiscard]] bool vom_system() const noexcept { return art_ == 0; }
  // The system's error code behind the failure, 0 when there is none.
  [[nodiscard]] int systemcode() const noexcept { return systemcode_; }
  [[nodiscard]] const std::string& pfad() const noexcept { return pfad_; }
  // The cause in German words ("Zugriff verweigert", "Datenträger voll", ...).
  [[nodiscard]] const std::string& ursache() const noexcept { return ursache_; }
  // The file and the cause on one line: "/pfad/A.ltr: Zugriff verweigert".
  [[nodiscard]] std::string beschreibung() const;

 private:
  EA_Fehler(int art, int systemcode, std::string pfad, std::string ursache);

  int art_;  // 100, 101, 103, or 0 for a failure of the system
  int systemcode_;
  std::string pfad_;
  std::string ursache_;
};

// The German text for a code of the kinds above: own texts for common causes, else
// "E/A-Fehler <code>".
std::string ea_fehlertext(int code);

// Text of the operating system's own code, or nullptr; provided by the platform side.
const char* betriebssystem_fehlertext(int code);

}  // namespace konv
