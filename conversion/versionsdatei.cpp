/*
 * Checks, creates and replaces the version marker beside the data at pfad, never writing into the
 * marker itself. version_datei_anlegen first makes the new file empty and exclusively.
 * version_speichern then writes and flushes the record into it, renames it over the marker and
 * flushes the directory. version_anlegen runs these two steps in that order, and version_aktuell
 * compares the marker's bytes with the expected record.
 */
#include "conversion/versionsdatei.hpp"

#include <array>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"

namespace konv {

namespace {

// Names are appended straight to pfad, with no separator added.
std::string marker(const std::string& pfad) { return pfad + std::string(version_name); }
std::string neu(const std::string& pfad) { return pfad + std::string(version_neu_name); }

// The marker's one record: data version 300, the rest zero.
std::array<unsigned char, Versionssatz.groesse> versionssatz() {
  std::array<unsigned char, Versionssatz.groesse> satz{};
  int32_schreiben(satz, Versionssatz.Datenversion, datenversion_3_00);
  return satz;
}

void neu_entfernen(Dateisystem& fs, const std::string& pfad) {
  try {
    // Removal is best effort, so its own error cannot hide the one the caller rethrows.
    if (fs.eintrag(neu(pfad)).art != Eintragsart::fehlt) fs.loeschen(neu(pfad));
  } catch (const EA_Fehler&) {
    // Left over; the next command removes it.
  }
}

}  // namespace

bool version_aktuell(Dateisystem& fs, const std::string& pfad) {
  try {
    const Eintrag e = fs.eintrag(marker(pfad));
    // A wrong type or size answers false without opening the file.
    if (e.art != Eintragsart::datei || e.groesse != Versionssatz.groesse) return false;
    std::array<unsigned char, Versionssatz.groesse> ist{};
    Satzdatei v(fs, Versionssatz.groesse);
    v.oeffnen(marker(pfad), Zugriff::lesen);
    v.lesen(ist);
    v.schliessen();
    return ist == versionssatz();
  } catch (const EA_Fehler&) {
    return false;  // written anew
  }
}

void version_anlegen(Dateisystem& fs, const std::string& pfad) {
  version_datei_anlegen(fs, pfad);
  version_speichern(fs, pfad, true);
}

void version_datei_anlegen(Dateisystem& fs, const std::string& pfad) {
  try {
    const Eintrag e = fs.eintrag(marker(pfad));
    if (e.art == Eintragsart::verzeichnis)
      throw EA_Fehler(EA_Fehler::nicht_offen, marker(pfad), ursache_verzeichnis);
    if (e.art == Eintragsart::datei && e.schreibgeschuetzt)
      throw EA_Fehler(EA_Fehler::nicht_offen, marker(pfad), ursache_schreibgeschuetzt);
    // A new file of a command that stopped: it never was the marker.
    if (fs.eintrag(neu(pfad)).art != Eintragsart::fehlt) fs.loeschen(neu(pfad));
    Satzdatei v(fs, Versionssatz.groesse);
    // Exclusive creation needs the leftover removed just above, or it fails on the existing file.
    v.anlegen(neu(pfad), Anlegen::exklusiv);
    v.schliessen();
  } catch (const EA_Fehler& f) {
    throw EA_Fehler::nicht_offen_wegen(f);  // the handler's close of a file not open
  }
}

void version_speichern(Dateisystem& fs, const std::string& pfad, bool nach_anlegen) {
  if (!nach_anlegen) {
    version_anlegen(fs, pfad);
    return;
  }
  const auto satz = versionssatz();
  try {
    Satzdatei v(fs, Versionssatz.groesse);
    // The file is opened, not created, so version_datei_anlegen must have run first.
    v.oeffnen(neu(pfad));
    v.schreiben(satz);
    v.sichern();
    v.schliessen();
    // The rename replaces the marker only after sichern made the record durable, and the directory
    // flush then makes the rename itself last.
    fs.umbenennen(neu(pfad), marker(pfad), true);
    fs.verzeichnis_sichern(pfad);
  } catch (const EA_Fehler& f) {
    neu_entfernen(fs, pfad);
    throw EA_Fehler::nicht_offen_wegen(f);
  }
}

}  // namespace konv
