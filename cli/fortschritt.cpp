#include "cli/fortschritt.hpp"

#include <cstdio>

#include "cli/bericht.hpp"
#include "cli/plattform.hpp"
#include "cli/text.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

// The share of a file's work done when a phase begins, and at its end.
struct Phasenanteil {
  double von, bis;
  const char* text;
};
constexpr Phasenanteil phasenanteil(Phase p) {
  switch (p) {
    case Phase::schreiben:
      return {0.0, 0.7, "konvertieren"};
    case Phase::sichern:
      return {0.7, 0.8, "auf den Datenträger schreiben"};
    case Phase::pruefen:
      return {0.8, 1.0, "prüfen"};
  }
  return {0.0, 1.0, ""};
}

}  // namespace

void Fortschritt::beginnt(const std::string& name) {
  name_ = name;
  beginn_ = std::chrono::steady_clock::now();
  letzte_ = {};
}

void Fortschritt::fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) {
  if (!zeigen_) return;
  const auto jetzt = std::chrono::steady_clock::now();
  if (jetzt - beginn_ < std::chrono::seconds(1)) return;  // a short file shows nothing
  if (phase == letzte_phase_ && jetzt - letzte_ < std::chrono::milliseconds(100) &&
      satz != gesamt)
    return;
  letzte_ = jetzt;
  letzte_phase_ = phase;
  const Phasenanteil p = phasenanteil(phase);
  const double teil = gesamt == 0 ? 1.0 : static_cast<double>(satz) / static_cast<double>(gesamt);
  const int prozent = static_cast<int>((p.von + (p.bis - p.von) * teil) * 100.0);
  std::string rest = ": " + std::to_string(prozent) + " % – " + p.text;
  if (phase != Phase::sichern)
    rest += " (Satz " + std::to_string(satz) + " von " + std::to_string(gesamt) + ")";
  const std::size_t breite = terminal_breite() - 1;  // the last column would wrap
  const std::size_t fuer_name =
      breite > zeichenzahl(rest) + 8 ? breite - zeichenzahl(rest) : 8;
  const std::string zeile = gekuerzt(maskiert(gekuerzt(name_, fuer_name)) + rest, breite);
  loeschen();
  std::fputs(zeile.c_str(), stderr);
  std::fflush(stderr);
  spalten_ = zeichenzahl(zeile);
}

void Fortschritt::hinweis(const std::string& text) {
  ende_anzeige();
  bericht_.hinweis(text);
}

void Fortschritt::ende_anzeige() {
  loeschen();
  std::fflush(stderr);
}

void Fortschritt::loeschen() {
  if (spalten_ == 0) return;
  std::string leer(spalten_ + 2, ' ');
  leer.front() = leer.back() = '\r';
  std::fputs(leer.c_str(), stderr);
  spalten_ = 0;
}

}  // namespace ltrkonv
