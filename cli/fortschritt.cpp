/*
 * Draws a one-line progress display on stderr from the callbacks of a conversion run. `beginnt`
 * sets the current file name. `fortschritt` limits redraws to one every 100 ms within a phase and
 * builds the text for the kind of phase. `zeile_setzen` writes that text after `loeschen` has
 * blanked the previous line. `hinweis` and `wiederhergestellt` clear the line before they hand
 * text to the report, so messages never land in the middle of a progress line. `spalten_` holds
 * the number of code points now on the line, and 0 means there is nothing to clear.
 */
#include "cli/fortschritt.hpp"

#include <algorithm>
#include <cstdio>

#include "cli/bericht.hpp"
#include "cli/plattform.hpp"
#include "cli/text.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/zahlwort.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

// The label for each phase. The one for `erkennen` ends in a colon because " Datei n von m"
// follows it. Any value the switch does not name gets an empty label.
constexpr const char* phasentext(Phase p) {
  switch (p) {
    case Phase::schreiben:
      return "konvertieren";
    case Phase::sichern:
      return "auf den Datenträger schreiben";
    case Phase::pruefen:
      return "prüfen";
    case Phase::erkennen:
      return "Formate erkennen:";
    case Phase::kopieren:
      return "Originale kopieren";
    case Phase::kopien_pruefen:
      return "Kopien der Originale prüfen";
    case Phase::zurueckschreiben:
      return "Originale zurückschreiben";
  }
  return "";
}

// The phase is one of all files, not of the one named.
constexpr bool ueber_alle(Phase p) {
  // These phases count bytes over the whole run. Of them, only `zurueckschreiben` puts a file name
  // on the line.
  return p == Phase::erkennen || p == Phase::kopieren || p == Phase::kopien_pruefen ||
         p == Phase::zurueckschreiben;
}

}  // namespace

void Fortschritt::beginnt(const std::string& name) { name_ = name; }

void Fortschritt::fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) {
  // With `gesamt` 0 there are no files to detect, so nothing is drawn.
  if (!zeigen_ || (phase == Phase::erkennen && gesamt == 0)) return;
  const auto jetzt = std::chrono::steady_clock::now();
  // Shown from the start: each new phase at once (the one that waits for the medium too),
  // within one every tenth of a second.
  const bool neu = phase != letzte_phase_ || name_ != letzter_name_ || spalten_ == 0;
  // The first call after the line was cleared (`spalten_` 0) also draws at once.
  if (!neu && jetzt - letzte_ < std::chrono::milliseconds(100)) return;
  letzte_ = jetzt;
  letzte_phase_ = phase;
  letzter_name_ = name_;
  // The share of the phase, so that it agrees with the figures shown beside it.
  const std::uint64_t prozent = gesamt == 0 ? 100 : satz * 100 / gesamt;
  if (phase == Phase::erkennen) {
    // Shows one past `satz`, capped at `gesamt`: `satz` 0 of 5 shows "Datei 1 von 5", and `satz` 5
    // of 5 still shows 5.
    zeigen(std::string(phasentext(phase)) + " Datei " + zahl_text(std::min(satz + 1, gesamt)) +
               " von " + zahl_text(gesamt),
           {});
    return;
  }
  if (ueber_alle(phase)) {
    zeigen(std::string(phasentext(phase)) + " " + std::to_string(prozent) + " % (" +
               groesse_text(satz) + " von " + groesse_text(gesamt) + ")",
           phase == Phase::zurueckschreiben ? name_ : std::string());
    return;
  }
  std::string rest = std::string(": ") + phasentext(phase) + " " + std::to_string(prozent) + " %";
  // The phase that writes to the medium has no record counts, only its percentage.
  if (phase != Phase::sichern)
    rest += " (Satz " + zahl_text(satz) + " von " + zahl_text(gesamt) + ")";
  zeigen_mit_name(rest);
}

// An empty name means no single file is being restored, so the run-level undo message is shown.
// Otherwise `name_` stays set to the file being restored.
void Fortschritt::abbruch(const std::string& name) {
  if (!zeigen_) return;
  if (name.empty()) {
    zeigen("Abbruch; die begonnenen Schritte werden zurückgenommen …", {});
    return;
  }
  name_ = name;
  zeigen_mit_name(": Abbruch; die Datei wird wiederhergestellt …");
}

void Fortschritt::zeigen(const std::string& text, const std::string& name) {
  if (name.empty()) {
    zeile_setzen(gekuerzt(text, terminal_breite() - 1));
    return;
  }
  // Swaps `name_` for the duration of one draw so that `zeigen_mit_name` can cut it, then restores
  // it so that later lines carry the file set by `beginnt` again.
  const std::string name_merken = name_;
  name_ = name;
  zeigen_mit_name(" – " + text);
  name_ = name_merken;
}

void Fortschritt::zeigen_mit_name(const std::string& rest) {
  const std::size_t breite = terminal_breite() - 1;  // the last column would wrap
  // With 80 columns, `breite` is 79. A 30-character rest leaves the name 49 columns; a
  // 75-character rest leaves only 8. The name is cut before masking, and masking can lengthen it
  // ("\x1B" takes 4 columns), so the whole line is cut to `breite` once more.
  const std::size_t fuer_name = breite > zeichenzahl(rest) + 8 ? breite - zeichenzahl(rest) : 8;
  zeile_setzen(gekuerzt(maskiert(gekuerzt(name_, fuer_name)) + rest, breite));
}

void Fortschritt::zeile_setzen(const std::string& zeile) {
  loeschen();
  std::fputs(zeile.c_str(), stderr);
  std::fflush(stderr);
  // Counted in code points; `loeschen` blanks this many columns.
  spalten_ = zeichenzahl(zeile);
}

void Fortschritt::hinweis(const std::string& text) {
  ende_anzeige();
  bericht_.hinweis(text);
}

void Fortschritt::wiederhergestellt(const std::string& name, const std::string& text) {
  ende_anzeige();
  // The size is read through `system_deisystem()` at `pfad_` plus the name, not through `fs_`.
  bericht_.wiederhergestellt(name, system_dateisystem().eintrag(pfad_ + name).groesse, text);
}

void Fortschritt::ende_anzeige() {
  loeschen();
  std::fflush(stderr);
}

void Fortschritt::loeschen() {
  if (spalten_ == 0) return;
  // For `spalten_` 5 this writes "\r     \r": the blanks cover the old text, and the cursor ends
  // at column 0.
  std::string leer(spalten_ + 2, ' ');
  leer.front() = leer.back() = '\r';
  std::fputs(leer.c_str(), stderr);
  spalten_ = 0;
}

}  // namespace ltrkonv
