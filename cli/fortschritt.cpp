#include "cli/fortschritt.hpp"

#include "cli/ausgabe.hpp"
#include "cli/bericht.hpp"
#include "cli/text.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/zahlwort.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

constexpr const char* phasentext(Phase p) {
  switch (p) {
    case Phase::schreiben:
      return "konvertieren";
    case Phase::sichern:
      return "auf den Datenträger schreiben";
    case Phase::pruefen:
      return "prüfen";
  }
  return "";
}

}  // namespace

Fortschritt::Fortschritt(Dateisystem& fs, Ausgabe& ausgabe, std::string pfad, Bericht& bericht)
    : fs_(fs),
      ausgabe_(ausgabe),
      zeigen_(ausgabe.fehlerstrom().terminal()),
      pfad_(std::move(pfad)),
      bericht_(bericht) {}

void Fortschritt::beginnt(const std::string& name) {
  name_ = name;
  beginn_ = std::chrono::steady_clock::now();
  letzte_ = {};
}

void Fortschritt::fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) {
  if (!zeigen_) return;
  const auto jetzt = std::chrono::steady_clock::now();
  if (jetzt - beginn_ < std::chrono::seconds(1)) return;  // a short file shows nothing
  if (phase == letzte_phase_ && jetzt - letzte_ < std::chrono::milliseconds(100) && satz != gesamt)
    return;
  letzte_ = jetzt;
  letzte_phase_ = phase;
  // The share of the phase, so that it agrees with the records shown beside it.
  const std::uint64_t prozent = gesamt == 0 ? 100 : satz * 100 / gesamt;
  std::string rest = std::string(": ") + phasentext(phase) + " " + std::to_string(prozent) + " %";
  if (phase != Phase::sichern)
    rest += " (Satz " + zahl_text(satz) + " von " + zahl_text(gesamt) + ")";
  const std::size_t breite = ausgabe_.fehlerstrom().spalten() - 1;  // the last column would wrap
  const std::size_t fuer_name = breite > zeichenzahl(rest) + 8 ? breite - zeichenzahl(rest) : 8;
  const std::string zeile = gekuerzt(maskiert(gekuerzt(name_, fuer_name)) + rest, breite);
  loeschen();
  ausgabe_.fehlertext(zeile);
  spalten_ = zeichenzahl(zeile);
}

void Fortschritt::hinweis(const std::string& text) {
  ende_anzeige();
  bericht_.hinweis(text);
}

void Fortschritt::wiederhergestellt(const std::string& name, const std::string& text) {
  ende_anzeige();
  bericht_.wiederhergestellt(name, fs_.eintrag(pfad_ + name).groesse, text);
}

void Fortschritt::ende_anzeige() { loeschen(); }

void Fortschritt::loeschen() {
  if (spalten_ == 0) return;
  std::string leer(spalten_ + 2, ' ');
  leer.front() = leer.back() = '\r';
  ausgabe_.fehlertext(leer);
  spalten_ = 0;
}

}  // namespace ltrkonv
