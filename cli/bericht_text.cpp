// The report as text for a person: entries on stdout, failures and notices on stderr.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/ausgabe.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "cli/text.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/zahlwort.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

// Singular or plural chosen by anzahl, for example "1 Byte" or "5 Bytes".
std::string bytes_text(std::uint64_t n) { return anzahl(n, "Byte", "Bytes"); }

std::string rest_text(std::uint64_t rest) {
  return bytes_text(rest) + " nach dem letzten Satz werden nicht übernommen";
}

// Seconds in German: "1,25 s".
std::string dauer_text(double sekunden) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%.2f s", sekunden);
  std::string s = puffer;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Only a converting entry is checked for obstacles here, and only after the reachability check. An
// empty file already in the new format gets its own wording. Every other finding falls through to
// the shared reason text.
std::string plan_satz(const Eintragsergebnis& e, bool erreicht) {
  switch (e.befund) {
    case Befund::konvertieren:
      if (!erreicht) return "bliebe unverändert (die Konvertierung hielte vorher an)";
      if (!e.hindernis.empty()) return "würde die Konvertierung anhalten (" + e.hindernis + ")";
      return std::string("würde konvertiert") +
             (e.format ? std::string(" aus ") + e.format->version : "");
    case Befund::keine_datei:
      return "würde übersprungen (keine Datei)";
    case Befund::bereits_neu:
      if (e.eintrag.groesse == 0) return "bliebe unverändert (leer)";
      [[fallthrough]];
    default:
      return "bliebe unverändert (" + unveraendert_grund(e, nullptr) + ")";
  }
}

// Entries and summaries go to the output stream through ausgeben. Warnings, notices, restore
// sentences and failures go to the error stream through fehlermeldung.
class Textbericht final : public Bericht {
 public:
  using Bericht::Bericht;
  void hilfe(const std::string& text) override { aus_.ausgeben(text); }
  void version(const std::string& text) override { aus_.ausgeben(text + "\n"); }
  // Text output has no closing line for a bare call.
  void aufruf_ende(int) override {}
  void hinweis(const std::string& text) override { aus_.fehlermeldung(text); }
  void warnung(const std::string& text) override { aus_.fehlermeldung("Warnung: " + text); }
  void wiederhergestellt(const std::string&, std::uint64_t, const std::string& text) override {
    aus_.fehlermeldung(text);
  }

  // The source version is named only when no layout was fixed by the caller, that is, when it was
  // detected per file.
  void konvertiert(const Eintragsergebnis& e, const Altsatzlayout* quelle) override {
    std::string s = maskiert(e.name) + ": ";
    if (e.befund == Befund::konvertieren) {
      s += saetze(e.saetze);
      if (!quelle && e.format) s += std::string(" aus ") + e.format->version;
      s += " konvertiert und geprüft";
      if (const std::string neu = neuer_name(e.name); neu != e.name)
        s += "; heißt jetzt " + maskiert(neu);
      if (e.rest > 0) s += "; " + rest_text(e.rest);
    } else if (e.befund == Befund::keine_datei) {
      s += "keine Datei, übersprungen";
    } else {
      s += unveraendert_grund(e, quelle) + ", nicht verändert";
    }
    aus_.ausgeben(s + "\n");
    aus_.leeren();
  }

  // There are three cases. A failure before any entry prints no summary. A successful run whose
  // entries are all non-files prints "no data files", naming "./" or "." as the current directory.
  // Otherwise the full result sentence follows.
  void konvertiere_ende(const Konvertierabschluss& ende) override {
    const Zaehlung& z = ende.zaehlung;
    if (ende.status > exit_unvollstaendig && z.eintraege == 0) {
      // Stopped before the first entry: the message says it all.
    } else if (ende.status <= exit_unvollstaendig && z.eintraege == z.von(Befund::keine_datei)) {
      aus_.ausgeben("Keine Datendateien (*.ltr) " +
                    (ende.pfad == "./" || ende.pfad == "." ? std::string("im aktuellen Verzeichnis")
                                                           : "in " + maskiert(ende.pfad)) +
                    ". Dauer " + dauer_text(sekunden()) + ".\n");
    } else {
      // The Version.ver clause is chosen in order: written, unchanged because nothing was to
      // convert, a failed run, and then a reason. The reason says files remained in the old format
      // when every leftover is of the other format or unclear. Otherwise it says not all could be
      // converted.
      aus_.ausgeben(
          "Ergebnis: " + anzahl(z.eintraege, "Eintrag", "Einträge") + ", " +
          zahl_text(z.von(Befund::konvertieren)) + " konvertiert (" + saetze(z.saetze) + "), " +
          zahl_text(z.von(Befund::bereits_neu)) + " bereits im Format 4.xx, " +
          (z.leer > 0 ? zahl_text(z.leer) + " leer, " : "") + zahl_text(z.alt()) +
          " nicht konvertiert, " + zahl_text(z.von(Befund::keine_datei)) + " übersprungen. " +
          (ende.fertig           ? "Version.ver geschrieben."
           : ende.version_bleibt ? "Version.ver unverändert, da nichts zu konvertieren war."
           : ende.status > exit_unvollstaendig
               ? "Version.ver nicht geschrieben."
               : "Version.ver nicht geschrieben, da " +
                     version_fehlt_grund(
                         z.alt(), z.von(Befund::verknuepfung),
                         z.alt() == z.von(Befund::anderes_format) + z.von(Befund::unklar)
                             ? "Dateien im alten Format verblieben sind"
                             : "nicht alle Dateien konvertiert werden "
                               "konnten") +
                     ".") +
          " Dauer " + dauer_text(sekunden()) + ".\n");
    }
    // Only when a command for the other format was suggested. A source of "1.00" names that
    // layout, and any other names the 1.01 layout. Verb and pronoun follow the count: one file
    // versus several.
    if (!ende.andere_befehl.empty()) {
      const std::uint64_t n = z.von(Befund::anderes_format);
      const Altsatzlayout& andere = ende.andere_quelle == "1.00" ? Satz_1_00 : Satz_1_01;
      std::string s = n == 1 ? std::string("1 Datei ist") : zahl_text(n) + " Dateien sind";
      s += " im Format der anderen Version ";
      s += andere.version;
      s += "; mit --quelle " + ende.andere_quelle;
      s += n == 1 ? " wird sie" : " werden sie";
      s += " konvertiert: " + ende.andere_befehl + "\n";
      aus_.ausgeben(s);
    }
    if (!ende.originale.empty())
      aus_.ausgeben("Die Originale liegen in \"" + maskiert(ende.originale) + "\".\n");
    if (ende.sicherung_bleibt)
      aus_.ausgeben(
          "Literatur.Bak bleibt, da nichts zu konvertieren war (sie hält das Original "
          "der zuletzt konvertierten Datei); mit --bak-entfernen wird sie entfernt.\n");
    // The code page note, if any, always comes after the summary and the hints.
    codepage_ausgeben();
  }

  void geprueft(const Pruefeintrag& p) override {
    const Erkennung& erk = p.erkennung;
    std::string s = maskiert(p.gewaehlt.name) + ": ";
    // A non-file without a read failure gets one line, distinguishing a directory, and no plan
    // lines.
    if (p.gewaehlt.befund == Befund::keine_datei && erk.ursache.empty()) {
      // No file: no figures, no ways to convert it.
      aus_.ausgeben(
          s +
          (p.gewaehlt.eintrag.art == Eintragsart::verzeichnis ? "ein Verzeichnis" : "keine Datei") +
          "; wird übersprungen\n");
      return;
    }
    if (!erk.ursache.empty()) {
      s += "nicht lesbar (" + erk.ursache + ")";
    } else {
      // Both record counts use integer division, as in the JSON report. The trailing bytes are
      // mentioned only when non-zero.
      s += bytes_text(erk.groesse) + ", " + saetze(erk.groesse / Satz_1_00.groesse) +
           " als 1.00, " + saetze(erk.groesse / Satz_1_01.groesse) +
           " als 1.01-1.70, erkannt: " + erk.format;
      if (erk.rest > 0) s += "; " + bytes_text(erk.rest) + " nach dem letzten Satz";
    }
    if (!p.neuer_name.empty()) s += "; wird zu " + maskiert(p.neuer_name);
    // One indented line per possible --quelle. The chosen plan is not printed separately.
    s += "\n  mit --quelle 1.00: " + plan_satz(p.mit_1_00, p.erreicht.mit_1_00) +
         "\n  mit --quelle 1.01: " + plan_satz(p.mit_1_01, p.erreicht.mit_1_01) +
         "\n  mit --quelle auto: " + plan_satz(p.mit_auto, p.erreicht.mit_auto) + "\n";
    aus_.ausgeben(s);
  }

  void pruefe_ende(const Pruefabschluss& ende) override {
    if (ende.quelle.empty()) return;  // the failure says it all
    const Plan& p = ende.plan;
    std::string s = std::string(sicherung_name) + ": ";
    // Without a restore target, the journal text is shown, plus the attributes to remove unless
    // the backup stays untouched. With a target, the sizes now and after the restore are shown.
    if (ende.ziel.empty())
      s += journal_text(p) + (sicherung_unberuehrt(p) ? "" : attribute_text(p.sicherung_attribute));
    else
      s += "würde in \"" + maskiert(ende.ziel) +
           "\" wiederhergestellt (die Datei war nur teilweise konvertiert; jetzt " +
           bytes_text(ende.ziel_bytes) + ", danach " + bytes_text(p.journal.eintrag.groesse) + ")";
    s += '\n';
    s += version_name;
    s += ": ";
    s += marke_text(ende);
    s += '\n';
    // The space once: as the stop's cause when it lacks.
    if (p.benoetigt > 0 && p.stop().art != Halt::Art::platz) s += platz_meldung(p) + "\n";
    const std::uint64_t n = ende.wuerden_konvertiert, alt = ende.blieben_alt;
    // The counts choose singular or plural wording, with "keine" for zero.
    s += "Ergebnis: " + anzahl(p.eintraege.size(), "Eintrag", "Einträge") + "; mit --quelle " +
         ende.quelle +
         (n == 0   ? " würde keine Datei konvertiert"
          : n == 1 ? " würde 1 Datei konvertiert"
                   : " würden " + zahl_text(n) + " Dateien konvertiert") +
         (alt == 0   ? ", keine bliebe im alten Format"
          : alt == 1 ? ", 1 bliebe im alten Format"
                     : ", " + zahl_text(alt) + " blieben im alten Format");
    if (!ende.halt_datei.empty())
      s += "; bei \"" + maskiert(ende.halt_datei) + "\" hielte die Konvertierung an";
    s += ".\n";
    if (!ende.halt.empty()) s += "Die Konvertierung würde anhalten: " + ende.halt + "\n";
    // The command is offered only when there are data files. When a stop is pending, it is offered
    // as what to run once the stop is resolved.
    if (ende.daten > 0)
      s += (ende.halt.empty() ? "Befehl: " : "Sobald das behoben ist: ") + ende.befehl + "\n";
    aus_.ausgeben(s);
    codepage_ausgeben();
  }

  // Every field except Langtext goes on one indented line. Langtext is split into its own lines
  // below.
  void satz(const Zeigesatz& satz) override {
    std::string s = "Satz " + std::to_string(satz.nummer) + " (" + satz.format + ")\n";
    for (const auto& [n, w] : satz.felder) {
      if (n != "Langtext") {
        s += "  " + n + ": " + maskiert(w) + "\n";
        continue;
      }
      // Line by line, whatever the breaks are.
      s += "  Langtext:\n";
      std::string zeile;
      // The loop runs to w.size() inclusive so the last line is emitted. A "\r\n" pair counts as
      // one break. For example, "a\r\nb\n" gives "a", "b" and a final empty line. An empty
      // Langtext gives one empty line.
      for (std::size_t i = 0; i <= w.size(); ++i) {
        if (i == w.size() || w[i] == '\r' || w[i] == '\n') {
          s += "    " + maskiert(zeile) + "\n";
          zeile.clear();
          if (i + 1 < w.size() && w[i] == '\r' && w[i + 1] == '\n') ++i;
        } else {
          zeile += w[i];
        }
      }
    }
    aus_.ausgeben(s);
  }

  // Records were already printed one by one, so the end prints only when the file had a known
  // format and no records.
  void zeige_ende(const Zeigeabschluss& ende) override {
    if (ende.format != nullptr && ende.saetze == 0)
      aus_.ausgeben(maskiert(ende.datei) + ": " + saetze(0) + "\n");
  }

  void original(const Wiederherstellungsdatei& d, bool nur_planen) override {
    using Art = Wiederherstellungsdatei::Art;
    std::string s = maskiert(d.name) + ": ";
    // Each case has two wordings: the conditional for a planned run and the past tense for a done
    // one.
    switch (d.art) {
      case Art::ersetzt:
        s += nur_planen ? "würde aus dem Original wiederhergestellt"
                        : "aus dem Original wiederhergestellt";
        break;
      case Art::original:
        s += nur_planen ? "ist bereits das Original, bliebe unverändert"
                        : "ist bereits das Original, nicht verändert";
        break;
      case Art::abweichend:
      case Art::fehlt:
      case Art::ungelistet:
      case Art::kein_original:
        s += nicht_wiederhergestellt_grund(d.art) + ", " +
             (nur_planen ? "würde nicht wiederhergestellt" : "nicht wiederhergestellt");
        break;
    }
    aus_.ausgeben(s + "\n");
    aus_.leeren();
  }

  void wiederherstellen_ende(const Wiederherstellabschluss& ende) override {
    // Counts the originals of one Art and formats the number for the sentence.
    const auto zahl = [&](Wiederherstellungsdatei::Art art) {
      return zahl_text(
          static_cast<std::uint64_t>(std::count_if(ende.w.dateien.begin(), ende.w.dateien.end(),
                                                   [&](const auto& d) { return d.art == art; })));
    };
    using Art = Wiederherstellungsdatei::Art;
    const bool p = ende.nur_planen;
    // A failure with no originals prints nothing here. With no originals and no failure, it says
    // the folder has none.
    if (ende.status > exit_unvollstaendig && ende.w.dateien.empty()) {
      // The failure says it all; after an interrupt the count of what was done follows it.
    } else if (ende.w.dateien.empty()) {
      aus_.ausgeben("Keine Originale (*.ltr) in \"" + maskiert(ende.ordner) + "\".\n");
    } else {
      aus_.ausgeben(
          "Ergebnis: " + anzahl(ende.w.dateien.size(), "Original", "Originale") + ", " +
          zahl(Art::ersetzt) + (p ? " würden wiederhergestellt, " : " wiederhergestellt, ") +
          zahl(Art::original) + " im Originalzustand, " + zahl(Art::abweichend) +
          " seit der Konvertierung verändert, " + zahl(Art::fehlt) +
          (zahl(Art::fehlt) == "1" ? " fehlt" : " fehlen") +
          (zahl(Art::ungelistet) != "0" ? ", " + zahl(Art::ungelistet) + " unfertige Kopien" : "") +
          (zahl(Art::kein_original) != "0" ? ", " + zahl(Art::kein_original) + " im Format 4.xx"
                                           : "") +
          ". " +
          (ende.w.version_entfernt ? (p ? "Version.ver würde entfernt. " : "Version.ver entfernt. ")
           : ende.version_bleibt   ? (p ? "Version.ver bliebe, da Dateien im Format 4.xx blieben. "
                                        : "Version.ver bleibt, da Dateien im Format 4.xx sind. ")
                                   : "") +
          (p ? "Nichts geändert. " : "") + "Dauer " + dauer_text(sekunden()) + ".\n");
    }
    codepage_ausgeben();
  }

 protected:
  void fehler_melden(const Fehlerbild& f) override {
    aus_.fehlermeldung(f.meldung);
    // Only usage errors get the pointer to --help, on the error stream.
    if (f.exit == exit_aufruf) {
      aus_.fehlertext("Weitere Hinweise mit \"ltrkonv --help\".\n");
    }
  }

 private:
  // Prints only when there is a code page note. The text report calls it at the end of each
  // summary.
  void codepage_ausgeben() {
    if (const std::string h = codepage_fuer_zusammenfassung(); !h.empty()) aus_.ausgeben(h + "\n");
  }
};

}  // namespace

// Owned by the caller; the report keeps a reference to the output it is given.
std::unique_ptr<Bericht> textbericht(Ausgabe& ausgabe) {
  return std::make_unique<Textbericht>(ausgabe);
}

}  // namespace ltrkonv
