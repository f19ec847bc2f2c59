#include "ui/gemeinsam/texte.hpp"

#include "bk_version.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/zahlwort.hpp"

namespace fenster {

const std::array<std::string, 21> hilfetext = {
    std::string(54, ' ') + "Bibloran",
    std::string(47, ' ') + "Datenkonvertierung auf Version 4.xx",
    "",
    "Die Daten aller älteren Versionen < 1.99 müssen in das Format der Version 4.xx ",
    "konvertiert ",
    "werden.",
    "Dazu stehen 2 Möglichkeiten zur Verfügung.",
    "Machen Sie als erstes eine Datensicherung Ihrer vorhandenen Version.",
    "1) Sie installieren die Version 4.xx als \"Minimale Installation\" in das Verzeichnis Ihrer ",
    "vorhandenen alten Version. Beim ersten Start der Version 4.xx werden die Daten Ihrer ",
    "alten Version in das Format der Version 4.xx konvertiert. ",
    "Das war alles. Sie können jetzt mit der neuen Version arbeiten.",
    "",
    "2) Benutzen Sie zum konvertieren Ihrer Daten der Versionen 1.00 bis 1.70 das folgende ",
    "Programm, dass Sie sich über den folgenden Link herunterladen können.",
    BK_DOWNLOAD,
    "Kopieren Sie das Programm in das Verzeichnis Ihres Bibloran der Versionen 1.00 ",
    "bis 1.70. und starten Sie es.",
    "Wählen Sie Ihre Version und markieren Sie die Datei die Sie konvertieren möchten.",
    "Klicken Sie dann auf 'Konvertieren'.",
    "Das wiederholen Sie mit allen angezeigten Dateien.",
};

const std::string frage = std::string(3, ' ') +
                          "Möchten Sie Ihre Literaturdaten gemäss Ihrer\n"
                          "Markierung ins Format der Version 4.xx konvertieren?? \n" +
                          std::string(54, ' ') + '\n';

std::string stil_fehlt(std::string_view name) {
  return "Stil '" + std::string(name) + "' nicht gefunden";
}

std::string mit_punkt(std::string meldung) {
  if (!meldung.empty() && static_cast<unsigned char>(meldung.back()) > '.') meldung += '.';
  return meldung;
}

std::string fehlertext(const std::exception& e) {
  std::string text = mit_punkt(e.what());
  if (const auto* f = dynamic_cast<const konv::EA_Fehler*>(&e)) {
    const std::string wo = f->beschreibung();
    if (!wo.empty()) text += '\n' + wo;
  }
  return text;
}

std::string fehlertext() { return {}; }

std::string versionszeile() { return std::string("Version ") + BK_VERSION; }

std::string originale_zeile(std::string ordner) {
  if (ordner.size() > 1 && (ordner.back() == '/' || ordner.back() == '\\')) ordner.pop_back();
  return "Die Originale liegen unverändert im Ordner \"" + ordner + "\".";
}

std::string zusammenfassung(const std::vector<konv::Eintrag_Ergebnis>& ergebnisse,
                            const konv::Altsatz_Layout& format, bool version_geschrieben,
                            const Abschluss& abschluss) {
  std::uint64_t dateien = 0, saetze = 0, weitere = 0, alte = 0, verknuepfungen = 0;
  std::string unveraendert;
  std::size_t zeilen = 0;
  for (const auto& e : ergebnisse) {
    if (konv::bleibt_alt(e.befund)) ++alte;
    if (e.befund == konv::Befund::verknuepfung) ++verknuepfungen;
    if (e.befund == konv::Befund::konvertieren) {
      ++dateien;
      saetze += e.saetze;
    } else if (zeilen < unveraendert_zeilen) {
      unveraendert += '\n' + e.name + " (" + konv::unveraendert_grund(e, &format) + ")";
      ++zeilen;
    } else {
      ++weitere;
    }
  }
  if (weitere > 0) unveraendert += "\nund " + konv::zahl_text(weitere) + " weitere.";
  std::string text = konv::zahl_text(dateien) + (dateien == 1 ? " Datei" : " Dateien") +
                     " konvertiert und geprüft (" + konv::zahl_text(saetze) +
                     (saetze == 1 ? " Satz" : " Sätze") + ").";
  if (!abschluss.originale.empty()) text += '\n' + originale_zeile(abschluss.originale);
  if (!unveraendert.empty()) text += "\n\nNicht verändert:" + unveraendert;
  if (!version_geschrieben && !ergebnisse.empty())
    text += "\n\n\"" + std::string(konv::version_name) + "\" wurde nicht geschrieben, da " +
            konv::version_fehlt_grund(alte, verknuepfungen,
                                      "nicht alle Dateien im Format der Version 4.xx vorliegen") +
            ".";
  if (!abschluss.codepage.empty()) text += "\n\n" + abschluss.codepage;
  if (abschluss.schliesst) text += "\n\n" + std::string(schliessen_danach);
  return text;
}

}  // namespace fenster
