/*
 * Implements the counting and wording shared by both report formats. Zaehlung accumulates one
 * command's entry results. The plan helpers turn a pruefe plan into sentences and keys about
 * "Literatur.Bak", "Version.ver" and the backup's attributes. Bericht's non-virtual parts route a
 * failure through fehlerbild to the format's fehler_melden and hand out the code page note at most
 * once.
 */
#include "cli/bericht.hpp"

#include <algorithm>

#include "conversion/codepage.hpp"

namespace ltrkonv {

using namespace konv;

void Zaehlung::dazu(const Eintragsergebnis& e) {
  ++eintraege;
  // An empty file is left as it is, as 4.xx reads it; it is counted as what it is.
  if (e.befund == Befund::bereits_neu && e.eintrag.groesse == 0)
    ++leer;
  else
    ++zahl[e.befund];
  // Only converted entries add records: one konvertieren entry with 5 records, one bereits_neu of
  // 0 bytes and one of 10 bytes give eintraege 3, leer 1, zahl 1 each for konvertieren and
  // bereits_neu, saetze 5.
  if (e.befund == Befund::konvertieren) saetze += e.saetze;
}

std::uint64_t Zaehlung::alt() const {
  std::uint64_t n = 0;
  for (const auto& [b, k] : zahl)
    if (bleibt_alt(b)) n += k;
  return n;
}

std::uint64_t Zaehlung::von(Befund b) const {
  const auto it = zahl.find(b);
  // A befund never counted gives 0.
  return it == zahl.end() ? 0 : it->second;
}

bool sicherung_unberuehrt(const Plan& p) {
  // True only when nothing asked for the backup, its state is keine_datei, leer or konvertiert,
  // and no entry is to be converted.
  return !p.sicherung_auf_wunsch &&
         (p.journal.zustand == Journalzustand::keine_datei ||
          p.journal.zustand == Journalzustand::leer ||
          p.journal.zustand == Journalzustand::konvertiert) &&
         std::none_of(p.eintraege.begin(), p.eintraege.end(),
                      [](const Eintragsergebnis& e) { return e.befund == Befund::konvertieren; });
}

const char* journal_text(const Plan& p) {
  // The checks run in priority order: an untouched backup first, then a removal that cannot
  // happen, then write protection, and only then the state itself.
  if (sicherung_unberuehrt(p))
    return p.journal.zustand == Journalzustand::leer
               ? "leer; bliebe unberührt, da nichts zu konvertieren ist"
           : p.journal.zustand == Journalzustand::konvertiert
               ? "bliebe unberührt, da nichts zu konvertieren ist (sie hält das Original der "
                 "zuletzt konvertierten Datei); mit --bak-entfernen würde sie entfernt"
               : "keine Datei; bliebe unberührt, da nichts zu konvertieren ist";
  if (!p.entfernen_hindernis.empty())
    return "bliebe, da sie nicht entfernt werden kann; der Befehl hielte vor jeder Änderung an";
  if (p.sicherung_haelt && p.journal.zustand != Journalzustand::keine_datei)
    return "schreibgeschützt; die Konvertierung würde anhalten";
  switch (p.journal.zustand) {
    case Journalzustand::fehlt:
      return "nicht vorhanden";
    case Journalzustand::leer:
      return "leer; würde entfernt";
    case Journalzustand::link:
      return "eine Verknüpfung; sie würde entfernt, ihr Ziel bliebe unberührt";
    case Journalzustand::keine_datei:
      return "keine Datei; die Konvertierung würde mit E/A-Fehler 103 anhalten";
    case Journalzustand::konvertiert:
      return "würde entfernt (ihre Daten liegen konvertiert vor)";
    case Journalzustand::teilweise:
      return "würde wiederhergestellt (eine Datei war nur teilweise konvertiert)";
    case Journalzustand::unklar:
      return "gehört zu keiner Datendatei eindeutig; die Konvertierung würde anhalten";
  }
  // Reached only for a value outside the listed states.
  return "";
}

const char* marke_schluessel(const Pruefabschluss& e) {
  if (e.plan.marke_bleibt) return "bleibt";
  // Version.ver is written only when nothing halts, nothing stays old and at least one data file
  // exists; marke_text follows the same conditions and names the halt first.
  return e.halt.empty() && e.blieben_alt == 0 && e.daten > 0 ? "wird_geschrieben"
                                                             : "nicht_geschrieben";
}

std::string marke_text(const Pruefabschluss& e) {
  if (e.plan.marke_bleibt)
    return "bliebe unverändert, da nichts zu konvertieren ist (es enthält bereits die "
           "Datenversion 300)";
  if (e.halt.empty() && e.blieben_alt == 0 && e.daten > 0) return "würde geschrieben";
  return !e.halt.empty() ? "würde nicht geschrieben, da die Konvertierung anhielte"
         : e.daten == 0  ? "würde nicht geschrieben, da keine Datendatei vorliegt"
                         : "würde nicht geschrieben, da nicht alle Dateien konvertiert würden";
}

std::string attribute_text(const Eigenattribute& a) {
  if (a.versteckt && a.system)
    return "; vorher würden ihre Attribute \"Versteckt\" und \"System\" entfernt";
  if (a.versteckt) return "; vorher würde ihr Attribut \"Versteckt\" entfernt";
  if (a.system) return "; vorher würde ihr Attribut \"System\" entfernt";
  return {};
}

std::string attribute_schluessel(const Eigenattribute& a) {
  // Both flags give "versteckt,system".
  return a.versteckt && a.system ? "versteckt,system"
         : a.versteckt           ? "versteckt"
         : a.system              ? "system"
                                 : "";
}

int Bericht::fehler(const std::exception_ptr& e, const std::string& datei) {
  const Fehlerbild f = fehlerbild(e, datei);
  fehler_melden(f);
  return f.exit;
}

std::string Bericht::codepage_fuer_zusammenfassung() {
  // The flag is set only when a note exists, so befehl_ausfuehren prints the note itself when no
  // summary took it.
  if (codepage_gemeldet_) return {};
  std::string h = codepage_hinweis();
  codepage_gemeldet_ = !h.empty();
  return h;
}

}  // namespace ltrkonv
