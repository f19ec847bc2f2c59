#include "conversion/dateikonvertierung.hpp"

#include <array>
#include <optional>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"

namespace konv {

namespace {

constexpr std::size_t alt_max_groesse = std::max(Satz_1_00.groesse, Satz_1_01.groesse);

// A data file holds the conversion of n old records: n records, numbered 1 and n at the ends.
bool haelt_konvertierung(Dateisystem& fs, const std::string& datei, std::uint64_t n536,
                         std::uint64_t n656) {
  Satzdatei d(fs, Satz_3_00.groesse);
  d.oeffnen(datei, Zugriff::lesen);
  const std::uint64_t laenge = d.laenge();
  const std::uint64_t n = laenge / Satz_3_00.groesse;
  if (laenge % Satz_3_00.groesse != 0 || (n != n536 && n != n656)) return false;
  if (n == 0) return true;
  Satz_3_00_Bild b;
  d.lesen(b.bytes);
  if (int32_lesen(b.bytes, Satz_3_00.Satznummer) != 1) return false;
  d.gehe_zu(n - 1);
  d.lesen(b.bytes);
  return static_cast<std::uint64_t>(int32_lesen(b.bytes, Satz_3_00.Satznummer)) == n;
}

[[noreturn]] void bewachung_melden() {
  throw Konvertierungsfehler(
      "\"Literatur.Bak\" enthält Daten, die nicht vollständig konvertiert vorliegen. Sichern Sie "
      "diese Datei an einem anderen Ort und starten Sie die Konvertierung erneut");
}

// Removes a previous backup unless it is the only complete copy of a file's data.
void sicherung_entfernen(Dateisystem& fs, const std::string& pfad, const std::string& bak,
                         const Altsatz_Layout& format) {
  Eintrag e;
  try {
    e = fs.eintrag(bak);
  } catch (const EA_Fehler&) {
    throw EA_Fehler(EA_Fehler::nicht_offen);
  }
  if (e.art == Eintragsart::link) {
    // A link holds no data of its own; it is removed, never written through.
    try {
      fs.loeschen(bak);
    } catch (const EA_Fehler&) {
      throw EA_Fehler(EA_Fehler::nicht_offen);
    }
    return;
  }
  if (e.art != Eintragsart::datei) return;
  if (e.groesse > 0 && !sicherung_konvertiert(fs, pfad, e.groesse)) bewachung_melden();
  // Truncated, closed, deleted. The handle is never open when one of these fails, so its
  // close in the handler fails with 103, and that is what leaves the call.
  try {
    if (e.schreibgeschuetzt) throw EA_Fehler(EA_Fehler::nicht_offen);
    if (e.links == 1) {  // another name of the file keeps its content
      Satzdatei alt(fs, format.groesse);
      alt.anlegen(bak, Anlegen::ueberschreiben);
      alt.schliessen();
    }
    fs.loeschen(bak);
  } catch (const EA_Fehler&) {
    throw EA_Fehler(EA_Fehler::nicht_offen);
  }
}

// Puts the backup back under the data file's name and reports why the file is not converted.
// The partial new file ziel is removed; where it has the data file's name, in the same step.
[[noreturn]] void zuruecklegen(Dateisystem& fs, const std::string& pfad, const std::string& bak,
                               const std::string& daten, const std::string& ziel,
                               const std::string& name, bool neu_angelegt, bool war_offen,
                               const std::string& ursache) {
  bool zurueck = false;
  try {
    if (neu_angelegt && ziel != daten) {
      fs.loeschen(ziel);
      neu_angelegt = false;
    }
    fs.umbenennen(bak, daten, neu_angelegt);
    zurueck = true;
    fs.verzeichnis_sichern(pfad);
  } catch (const EA_Fehler&) {
    // Not durable yet, or not back; told apart below.
  }
  if (zurueck) {
    if (!war_offen) throw EA_Fehler(EA_Fehler::nicht_offen);
    throw Konvertierungsfehler("Die Datei \"" + name +
                               "\" wurde nicht konvertiert und ist unverändert: " + ursache);
  }
  if (neu_angelegt) {
    try {
      fs.loeschen(ziel);
    } catch (const EA_Fehler&) {
      // The partial file stays; the backup is guarded all the same.
    }
  }
  throw Konvertierungsfehler("Die Datei \"" + name +
                             "\" wurde nicht konvertiert. Ihre Daten stehen vollständig in "
                             "\"Literatur.Bak\"; sichern Sie diese Datei, bevor Sie weiter "
                             "konvertieren: " +
                             ursache);
}

}  // namespace

std::vector<std::string> daten_namen(Dateisystem& fs, const std::string& pfad) {
  try {
    return fs.verzeichnis_lesen(pfad, daten_muster);
  } catch (const EA_Fehler&) {
    return {};
  }
}

void sicherung_bewachen(Dateisystem& fs, const std::string& pfad) {
  Eintrag e;
  try {
    e = fs.eintrag(pfad + std::string(sicherung_name));
  } catch (const EA_Fehler&) {
    return;  // the conversion meets this failure and reports it
  }
  if (e.art == Eintragsart::datei && e.groesse > 0 && !sicherung_konvertiert(fs, pfad, e.groesse))
    bewachung_melden();
}

bool sicherung_konvertiert(Dateisystem& fs, const std::string& pfad,
                           std::uint64_t sicherung_groesse) {
  const std::uint64_t n536 = sicherung_groesse / Satz_1_00.groesse;
  const std::uint64_t n656 = sicherung_groesse / Satz_1_01.groesse;
  for (const auto& name : daten_namen(fs, pfad)) {
    const std::string datei = pfad + name;
    try {
      if (fs.existiert(datei) && haelt_konvertierung(fs, datei, n536, n656)) return true;
    } catch (const EA_Fehler&) {
      // An unreadable file holds nothing that counts.
    }
  }
  return false;
}

Konvert_Ergebnis datei_konvertieren(const Konvert_Kontext& k, const std::string& pfad,
                                    const std::string& dateiname, const Altsatz_Layout& format,
                                    const std::string& eintrag) {
  Dateisystem& fs = k.fs;
  const std::string neu_name = dateiname + std::string(daten_endung);
  const std::string name = eintrag.empty() ? neu_name : eintrag;
  const std::string daten = pfad + name;
  const std::string ziel = pfad + neu_name;
  const std::string bak = pfad + std::string(sicherung_name);
  Konvert_Ergebnis ergebnis;

  if (fs.existiert(daten)) {
    k.beobachter.beginnt(name);
    sicherung_entfernen(fs, pfad, bak, format);
    try {
      fs.umbenennen(daten, bak, false);
    } catch (const EA_Fehler&) {
      throw EA_Fehler(EA_Fehler::nicht_offen);
    }

    std::optional<std::string> ursache;
    bool war_offen = false;
    bool neu_angelegt = false;
    {
      Satzdatei alt(fs, format.groesse, Satzdatei::standard_puffer);
      try {
        alt.oeffnen(bak);
        war_offen = true;
        Satzdatei neu(fs, Satz_3_00.groesse, Satzdatei::standard_puffer);
        neu.anlegen(ziel, Anlegen::exklusiv);
        neu_angelegt = true;
        const std::uint64_t gesamt = alt.anzahl();
        std::array<unsigned char, alt_max_groesse> altbild{};
        const std::span<unsigned char> altsatz(altbild.data(), format.groesse);
        std::int32_t satznummer = 1;
        while (!alt.am_ende()) {
          alt.lesen(altsatz);
          satz_abbilden(format, altsatz, satznummer, k.bild, k.memo);
          ++satznummer;
          neu.gehe_zu(neu.anzahl());
          neu.schreiben(k.bild.bytes);
          ++ergebnis.saetze;
          k.beobachter.fortschritt(ergebnis.saetze, gesamt);
        }
        // Durable before the backup may ever be removed.
        neu.sichern();
        neu.schliessen();
        fs.verzeichnis_sichern(pfad);
        k.beobachter.geschrieben(fs, ziel, bak, format);
        alt.schliessen();
      } catch (const std::exception& e) {
        ursache = e.what();
      }
    }  // both files are closed here
    if (ursache) zuruecklegen(fs, pfad, bak, daten, ziel, name, neu_angelegt, war_offen, *ursache);
    ergebnis.konvertiert = true;
  }

  k.beobachter.beendet();
  return ergebnis;
}

}  // namespace konv
