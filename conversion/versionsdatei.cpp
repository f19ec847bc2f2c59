#include "conversion/versionsdatei.hpp"

#include <array>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"

namespace konv {

namespace {
std::string datei_von(const std::string& pfad) { return pfad + std::string(version_name); }
}  // namespace

void version_anlegen(Dateisystem& fs, const std::string& pfad) {
  Satzdatei v(fs, Versionssatz.groesse);
  try {
    v.anlegen(datei_von(pfad), Anlegen::ueberschreiben);  // never through a link
    v.schliessen();
  } catch (const EA_Fehler&) {
    v.schliessen();  // not open here: fails with 103, which leaves the call
  }
  version_speichern(fs, pfad, true);
}

void version_speichern(Dateisystem& fs, const std::string& pfad, bool nach_anlegen) {
  const std::string datei = datei_von(pfad);
  if (!nach_anlegen && !fs.existiert(datei)) {
    version_anlegen(fs, pfad);
    return;
  }
  std::array<unsigned char, Versionssatz.groesse> satz{};
  Satzdatei v(fs, Versionssatz.groesse);
  try {
    // A link is not written through: it is treated as a file that cannot be opened.
    if (fs.eintrag(datei).art == Eintragsart::link) throw EA_Fehler(EA_Fehler::nicht_offen);
    v.oeffnen(datei);
    int32_schreiben(satz, Versionssatz.Datenversion, datenversion_3_00);
    v.schreiben(satz);
    v.schliessen();
  } catch (const EA_Fehler&) {
    // After a failed open or close the file is not open and this fails with 103. After a
    // failed write it closes; the failure is still reported, since the marker is not right.
    const bool war_offen = v.offen();
    v.schliessen();
    if (war_offen) throw;
  }
}

}  // namespace konv
