/*
 * Builds the German texts the windows show: the help text, the question before a run, the error
 * box text and the messages about a conversion run. eintrag_zeile formats one result.
 * zusammenfassung, bericht_text and abbruch_text combine such lines with counts spelled by
 * konv::zahl_text and reasons from konv::unveraendert_grund. bericht_noetig uses the same test for
 * a named entry as zusammenfassung to decide whether the box's list would be cut at
 * unveraendert_zeilen, which is when the full report file is needed.
 */
#include "ui/gemeinsam/texte.hpp"

#include "bk_version.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/zahlwort.hpp"
#include "ui/gemeinsam/gestaltung.hpp"

namespace fenster {

// Twenty-one lines. The leading spaces indent the two heading lines inside the memo.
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

// Three lines, each ending in a line feed. The last is 54 spaces.
const std::string frage = std::string(3, ' ') +
                          "Möchten Sie Ihre Literaturdaten gemäss Ihrer\n"
                          "Markierung ins Format der Version 4.xx konvertieren?? \n" +
                          std::string(54, ' ') + '\n';

std::string stil_fehlt(std::string_view name) {
  return "Stil '" + std::string(name) + "' nicht gefunden";
}

std::string mit_punkt(std::string meldung) {
  // Compares as unsigned char, so a message ending in a UTF-8 letter such as "ü", or in '?', gets
  // a full stop. One ending in ')' or '!' gets none, because those codes are lower than '.'.
  if (!meldung.empty() && static_cast<unsigned char>(meldung.back()) > '.') meldung += '.';
  return meldung;
}

std::string fehlertext(const std::exception& e) {
  std::string text = mit_punkt(e.what());
  // Only an I/O error adds a second line, and only when its description is not empty.
  if (const auto* f = dynamic_cast<const konv::EA_Fehler*>(&e)) {
    const std::string wo = f->beschreibung();
    if (!wo.empty()) text += '\n' + wo;
  }
  return text;
}

std::string fehlertext() { return {}; }

std::string versionszeile() { return std::string("Version ") + BK_VERSION; }

std::string originale_zeile(std::string ordner) {
  // Drops one trailing separator but leaves a lone "/" or "\" as it is, since size must be above
  // 1.
  if (ordner.size() > 1 && (ordner.back() == '/' || ordner.back() == '\\')) ordner.pop_back();
  return "Die Originale liegen unverändert im Ordner \"" + ordner + "\".";
}

namespace {

std::string saetze_text(std::uint64_t n) {
  // Singular only for exactly 1, so 0 reads "0 Sätze".
  return konv::zahl_text(n) + (n == 1 ? " Satz" : " Sätze");
}

std::string rest_text(std::uint64_t rest) {
  return konv::zahl_text(rest) + (rest == 1 ? " Byte" : " Bytes") +
         " nach dem letzten Satz werden nicht übernommen";
}

// The other old format than the one chosen: its radio button's caption.
const konv::Altsatzlayout& anderes_format(const konv::Altsatzlayout& format) {
  // Compares by address: Satz_1_00 maps to Satz_1_01, and any other layout maps to Satz_1_00.
  return &format == &konv::Satz_1_00 ? konv::Satz_1_01 : konv::Satz_1_00;
}

std::string_view knopf_fuer(const konv::Altsatzlayout& format) {
  // Satz_1_00's radio button is RadioButton2 and any other layout's is RadioButton1. Callers pass
  // the other format, so the text names the button to choose.
  return gestaltung(&format == &konv::Satz_1_00 ? Element::RadioButton2 : Element::RadioButton1)
      .text;
}

std::string anderes_format_weg(std::uint64_t n, const konv::Altsatzlayout& format) {
  return (n == 1 ? std::string("1 Datei ist") : konv::zahl_text(n) + " Dateien sind") +
         " im Format der anderen Version " + anderes_format(format).version + ": Wählen Sie \"" +
         std::string(knopf_fuer(anderes_format(format))) +
         "\", markieren Sie eine Datei und klicken Sie noch einmal auf \"Konvertieren\".";
}

}  // namespace

std::string eintrag_zeile(const konv::Eintragsergebnis& e, const konv::Altsatzlayout* format) {
  std::string s = e.name + ": ";
  if (e.befund == konv::Befund::konvertieren) {
    s += saetze_text(e.saetze) + " konvertiert und geprüft";
    if (e.rest > 0) s += "; " + rest_text(e.rest);
  } else if (e.befund == konv::Befund::keine_datei) {
    s += "keine Datei, übersprungen";
  } else {
    // Neither converted nor missing: the shared reason text explains why the entry was left alone.
    s += konv::unveraendert_grund(e, format) + ", nicht verändert";
  }
  return s;
}

std::string nicht_erreicht_zeile(const std::string& name) {
  return name + ": nicht erreicht, da die Konvertierung vorher angehalten hat";
}

bool bericht_noetig(const std::vector<konv::Eintragsergebnis>& ergebnisse) {
  std::size_t genannt = 0;
  for (const auto& e : ergebnisse)
    if (e.befund != konv::Befund::konvertieren || e.rest > 0) ++genannt;
  // With 11 named entries the box lists 10 and ends with "und 1 weitere", so the report is needed.
  return genannt > unveraendert_zeilen;
}

std::string bericht_text(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                         const konv::Altsatzlayout& format, bool version_geschrieben,
                         const std::string& originale) {
  std::string text = "Konvertierung aus der Version " + std::string(format.version) + "\n\n";
  for (const auto& e : ergebnisse) text += eintrag_zeile(e, &format) + '\n';
  // Passes only the originals' folder and mit_liste false, so the report ends with the figures and
  // notes but without the list already written above it, the report line and the closing line.
  text +=
      '\n' +
      zusammenfassung(ergebnisse, format, version_geschrieben, {originale, {}, false, {}}, false) +
      '\n';
  return text;
}

std::string abbruch_text(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                         const std::vector<std::string>& nicht_erreicht,
                         const konv::Altsatzlayout& format, const std::string& originale) {
  std::string konvertiert, uebrige;
  std::uint64_t n = 0;
  for (const auto& e : ergebnisse) {
    if (e.befund == konv::Befund::konvertieren) {
      ++n;
      konvertiert += '\n' + eintrag_zeile(e, &format);
    } else {
      uebrige += '\n' + eintrag_zeile(e, &format);
    }
  }
  for (const auto& name : nicht_erreicht) uebrige += '\n' + nicht_erreicht_zeile(name);
  // Switches the verb with the count: "ist 1 Datei:" for one, "sind N Dateien:" otherwise,
  // followed by the converted lines.
  std::string text = n == 0 ? std::string("Es wurde keine Datei konvertiert.")
                            : "Bereits konvertiert" +
                                  std::string(n == 1 ? " ist 1 Datei:" : " sind ") +
                                  (n == 1 ? "" : konv::zahl_text(n) + " Dateien:") + konvertiert;
  if (!originale.empty()) text += '\n' + originale_zeile(originale);
  // Entries not converted and entries the run never reached are listed together.
  if (!uebrige.empty()) text += "\n\nNicht verändert:" + uebrige;
  return text;
}

std::string zusammenfassung(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                            const konv::Altsatzlayout& format, bool version_geschrieben,
                            const Abschluss& abschluss, bool mit_liste) {
  std::uint64_t dateien = 0, saetze = 0, weitere = 0, alte = 0, verknuepfungen = 0, andere = 0;
  std::string unveraendert, gekuerzte;
  std::size_t zeilen = 0;
  for (const auto& e : ergebnisse) {
    // The totals for the version note and the other-format hint count every entry, whether or not
    // it is listed.
    if (konv::bleibt_alt(e.befund)) ++alte;
    if (e.befund == konv::Befund::verknuepfung) ++verknuepfungen;
    if (e.befund == konv::Befund::anderes_format) ++andere;
    const bool genannt = e.befund != konv::Befund::konvertieren || e.rest > 0;
    if (e.befund == konv::Befund::konvertieren) {
      ++dateien;
      saetze += e.saetze;
    }
    // With mit_liste false, only the counters above run.
    if (!genannt || !mit_liste) continue;
    // After unveraendert_zeilen lines, further named entries are only counted.
    if (zeilen >= unveraendert_zeilen) {
      ++weitere;
      continue;
    }
    ++zeilen;
    // Shortened files go to their own list, which is shown before the unchanged ones.
    if (e.befund == konv::Befund::konvertieren)
      gekuerzte += '\n' + e.name + ": " + rest_text(e.rest) + ".";
    else
      unveraendert += '\n' + e.name + " (" + konv::unveraendert_grund(e, &format) + ")";
  }
  if (weitere > 0) {
    (unveraendert.empty() ? gekuerzte : unveraendert) +=
        "\nund " + konv::zahl_text(weitere) + " weitere.";
  }
  std::string text = konv::zahl_text(dateien) + (dateien == 1 ? " Datei" : " Dateien") +
                     " konvertiert und geprüft (" + konv::zahl_text(saetze) +
                     (saetze == 1 ? " Satz" : " Sätze") + ").";
  if (!abschluss.originale.empty()) text += '\n' + originale_zeile(abschluss.originale);
  if (!gekuerzte.empty()) text += gekuerzte;
  if (!unveraendert.empty()) text += "\n\nNicht verändert:" + unveraendert;
  if (!abschluss.bericht.empty())
    text += "\n\nJede Datei mit ihrem Ergebnis steht in \"" + abschluss.bericht + "\".";
  if (andere > 0) text += "\n\n" + anderes_format_weg(andere, format);
  // When nothing was found, no note about the version file is added.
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
