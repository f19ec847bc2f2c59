#include "conversion/verzeichniskonvertierung.hpp"

#include <algorithm>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"

namespace konv {

std::vector<std::string> listen_namen(Dateisystem& fs, const std::string& pfad) {
  std::vector<std::string> namen = daten_namen(fs, pfad);
  std::erase_if(namen, [&](const std::string& n) {
    try {
      const Eintrag e = fs.eintrag(pfad + n);
      return e.versteckt || e.system || !fs.existiert(pfad + n);
    } catch (const EA_Fehler&) {
      return true;
    }
  });
  std::sort(namen.begin(), namen.end(), [&](const std::string& a, const std::string& b) {
    const std::string ka = klein(a), kb = klein(b);
    return ka != kb ? ka < kb : a < b;
  });
  return namen;
}

std::vector<Eintrag_Ergebnis> verzeichnis_konvertieren(const Konvert_Kontext& k,
                                                       const std::string& pfad,
                                                       const Altsatz_Layout& format,
                                                       const Eintrag_Meldung& gemeldet) {
  std::vector<Eintrag_Ergebnis> ergebnisse;
  sicherung_bewachen(k.fs, pfad);
  for (const auto& name : daten_namen(k.fs, pfad)) {
    const std::string dateiname = name.substr(0, name.size() - daten_endung.size());
    Eintrag_Ergebnis e{name, Befund::keine_datei, 0};
    Einordnung einordnung = Einordnung::umzuwandeln;
    try {
      Formatbefund befund(k.fs, pfad + name);
      einordnung = befund.einordnen(format);
    } catch (const EA_Fehler&) {
      // Unreadable: the conversion meets the same failure and reports it as it does.
    }
    switch (einordnung) {
      case Einordnung::keine_datei:
        k.beobachter.beendet();
        break;
      case Einordnung::bereits_neu:
        e.befund = Befund::bereits_neu;
        k.beobachter.beendet();
        break;
      case Einordnung::anderes_format:
        e.befund = Befund::anderes_format;
        k.beobachter.beendet();
        break;
      case Einordnung::umzuwandeln: {
        const Konvert_Ergebnis r = datei_konvertieren(k, pfad, dateiname, format, name);
        e.befund = r.konvertiert ? Befund::konvertiert : Befund::keine_datei;
        e.saetze = r.saetze;
        break;
      }
    }
    if (gemeldet) gemeldet(e);
    ergebnisse.push_back(std::move(e));
  }
  return ergebnisse;
}

bool nichts_alt_geblieben(const std::vector<Eintrag_Ergebnis>& ergebnisse) {
  return std::none_of(ergebnisse.begin(), ergebnisse.end(),
                      [](const Eintrag_Ergebnis& e) { return e.befund == Befund::anderes_format; });
}

}  // namespace konv
