#include "conversion/dateikonvertierung.hpp"

#include <array>
#include <optional>

#include "conversion/abbruch.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/journal.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/satzpruefung.hpp"

namespace konv {

namespace {

constexpr std::size_t alt_max_groesse = std::max(Satz_1_00.groesse, Satz_1_01.groesse);

}  // namespace

std::vector<std::string> daten_namen(Dateisystem& fs, const std::string& pfad) {
  std::vector<std::string> namen = fs.verzeichnis_lesen(pfad, daten_muster);
  // Windows also matches short names; only a name that ends in ".ltr" is a data file.
  std::erase_if(namen, [](const std::string& n) { return !endet_mit(n, daten_endung); });
  return namen;
}

Eigenattribute eigene_attribute(Dateisystem& fs, const std::string& pfad,
                                const std::string& daten) {
  if (daten.empty()) return {};
  const Eintrag b = fs.eintrag(pfad + std::string(sicherung_name));
  const Eintrag d = fs.eintrag(pfad + daten);
  // A read-only backup is never ours: a read-only file is not converted.
  if (b.art != Eintragsart::datei || d.art != Eintragsart::datei || b.schreibgeschuetzt) return {};
  if ((b.versteckt && !d.versteckt) || (b.system && !d.system)) return {};
  return {b.versteckt, b.system};
}

void sicherung_entfernen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout& format,
                         const std::string& daten) {
  const std::string bak = pfad + std::string(sicherung_name);
  // The handle is never open when one of these fails, so its close in the handler fails with
  // 103, and that is what leaves the call.
  try {
    if (!eigene_attribute(fs, pfad, daten).keine()) fs.eigene_attribute_loeschen(bak);
    const Eintrag e = fs.eintrag(bak);
    if (e.art == Eintragsart::fehlt) return;
    if (e.art == Eintragsart::datei) {
      if (e.schreibgeschuetzt)
        throw EA_Fehler(EA_Fehler::nicht_offen, bak, ursache_schreibgeschuetzt);
      if (e.links == 1) {  // another name of the file keeps its content
        Satzdatei alt(fs, format.groesse);
        alt.anlegen(bak, Anlegen::ueberschreiben);
        alt.schliessen();
      }
    } else if (e.art != Eintragsart::link) {
      throw EA_Fehler(EA_Fehler::nicht_offen, bak, ursache_keine_datei);
    }
    fs.loeschen(bak);  // a link itself, never its target
  } catch (const EA_Fehler& f) {
    throw EA_Fehler::nicht_offen_wegen(f);
  }
}

Dateikonvertierung::Dateikonvertierung(const Konvertkontext& k, std::string pfad,
                                       std::string eintrag, const Altsatzlayout& format,
                                       const Eintrag& original)
    : k_(k),
      pfad_(std::move(pfad)),
      name_(std::move(eintrag)),
      daten_(pfad_ + name_),
      ziel_(pfad_ + neuer_name(name_)),
      bak_(pfad_ + std::string(sicherung_name)),
      format_(format),
      original_(original) {}

Konvertergebnis Dateikonvertierung::ausfuehren(const std::function<void()>& vor_verschieben,
                                               const Abschluss& abgeschlossen) {
  Dateisystem& fs = k_.fs;
  Konvertergebnis ergebnis;
  if (!fs.existiert(daten_)) {
    k_.beobachter.beendet();
    return ergebnis;
  }
  // Begun, so that a stop right here names this file wherever it is told.
  k_.beobachter.beginnt(name_);
  if (abbruch_angefordert()) throw Abgebrochen(name_);
  try {
    if (vor_verschieben) vor_verschieben();
    fs.umbenennen(daten_, bak_, ueber_sicherung_);
  } catch (const EA_Fehler& f) {
    throw EA_Fehler::nicht_offen_wegen(f);
  }
  try {
    // Rule 1: the move before the new file of the old name, which a medium without a journal
    // could keep alone, the original then only in the folder of copies.
    fs.verzeichnis_sichern(pfad_);
    verschoben_ = stand_von(fs.eintrag(bak_));
    schreiben_und_pruefen(ergebnis, abgeschlossen);
  } catch (const Abgebrochen& f) {
    k_.beobachter.abbruch(name_);
    if (!zuruecklegen()) nicht_zurueck(f.what());
    throw;
  } catch (const EA_Fehler& f) {
    const std::string ursache =
        std::string(f.what()) + " (" +
        (f.ursache() == f.what() ? "\"" + f.pfad() + "\"" : f.beschreibung()) + ")";
    if (!zuruecklegen()) nicht_zurueck(ursache);
    // The backup could not be opened: the file is back under its name, which the failure
    // names, and I/O error 103 leaves.
    if (!war_offen_) throw EA_Fehler::nicht_offen_wegen(f.pfad() == bak_ ? f.mit_pfad(daten_) : f);
    throw Konvertierungsfehler("Die Datei \"" + name_ +
                               "\" wurde nicht konvertiert und ist unverändert: " + ursache);
  } catch (const std::exception& f) {
    if (!zuruecklegen()) nicht_zurueck(f.what());
    throw Konvertierungsfehler("Die Datei \"" + name_ +
                               "\" wurde nicht konvertiert und ist unverändert: " + f.what());
  }
  ergebnis.konvertiert = true;
  k_.beobachter.beendet();
  return ergebnis;
}

void Dateikonvertierung::schreiben_und_pruefen(Konvertergebnis& ergebnis,
                                               const Abschluss& abgeschlossen) {
  Dateisystem& fs = k_.fs;
  Satzdatei alt(fs, format_.groesse, Satzdatei::standard_puffer);
  // For reading and writing: a read-only original stops here; and no other writer while it is
  // open (rule 7).
  alt.oeffnen(bak_, Zugriff::lesen_schreiben_allein);
  war_offen_ = true;
  const std::uint64_t gesamt = alt.anzahl();
  {
    Satzdatei neu(fs, Satz_3_00.groesse, Satzdatei::standard_puffer);
    neu.anlegen(ziel_, Anlegen::exklusiv);
    neu_angelegt_ = true;
    std::array<unsigned char, alt_max_groesse> altbild{};
    const std::span<unsigned char> altsatz(altbild.data(), format_.groesse);
    std::int32_t satznummer = 1;
    while (!alt.am_ende()) {
      if (abbruch_angefordert()) throw Abgebrochen(name_);
      alt.lesen(altsatz);
      satz_abbilden(format_, altsatz, satznummer, k_.bild, k_.memo);
      ++satznummer;
      neu.gehe_zu(neu.anzahl());
      neu.schreiben(k_.bild.bytes);
      ++ergebnis.saetze;
      k_.beobachter.fortschritt(Phase::schreiben, ergebnis.saetze, gesamt);
    }
    // Durable, with the original's permissions, before the backup may ever be removed.
    k_.beobachter.fortschritt(Phase::sichern, 0, 1);
    if (original_.art == Eintragsart::datei) neu.rechte_uebernehmen(original_);
    neu.sichern();  // rule 1: the new file before its check
    neu.schliessen();
    fs.verzeichnis_sichern(pfad_);  // rule 1: its entry, before the backup may go
    k_.beobachter.fortschritt(Phase::sichern, 1, 1);
  }
  konvertierung_pruefen(fs, ziel_, bak_, format_, [&](std::uint64_t satz, std::uint64_t n) {
    if (abbruch_angefordert()) throw Abgebrochen(name_);
    k_.beobachter.fortschritt(Phase::pruefen, satz, n);
  });
  // Rule 7: what was checked, and hashed for the settled record, is what the backup holds.
  std::optional<Inhalt> inhalt;
  if (abgeschlossen) inhalt = inhalt_lesen(fs, bak_);
  const Stand geprueft = stand_von(fs.eintrag(bak_));
  if (geprueft != verschoben_ || (inhalt && inhalt->laenge != geprueft.groesse))
    throw Pruefungsfehler(waehrend_veraendert);
  if (abgeschlossen) abgeschlossen(geprueft, inhalt->pruefsumme);
  alt.schliessen();
}

bool Dateikonvertierung::zuruecklegen() {
  Dateisystem& fs = k_.fs;
  bool neu_da = neu_angelegt_;
  try {
    if (neu_da && ziel_ != daten_) {
      fs.loeschen(ziel_);
      neu_da = false;
    }
    fs.umbenennen(bak_, daten_, neu_da);  // replaces the partial file in one step
  } catch (const EA_Fehler&) {
    return false;
  }
  try {
    fs.verzeichnis_sichern(pfad_);  // rule 1: back under its name before the command goes on
  } catch (const EA_Fehler&) {
    // Back under its name; should the rename be lost, the next command rolls it back.
  }
  return true;
}

void Dateikonvertierung::nicht_zurueck(const std::string& ursache) {
  throw Konvertierungsfehler("Die Datei \"" + name_ +
                             "\" wurde nicht konvertiert. Ihre Daten stehen vollständig in "
                             "\"Literatur.Bak\"; der nächste Aufruf der Konvertierung stellt sie "
                             "wieder her: " +
                             ursache);
}

}  // namespace konv
