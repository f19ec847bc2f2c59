/*
 * Connects the process's stdout and stderr to the Strom interface and implements Ausgabe's latch
 * on output failures. Each Standardstrom is a function-local static, so every call returns the
 * same object. Ausgabe records the first failed write or flush of the output stream and skips all
 * later ones, while failures on the error stream are ignored.
 */
#include "cli/ausgabe.hpp"

#include <cstdio>

#include "cli/plattform.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/prozessstart.hpp"

namespace ltrkonv {

namespace {

// A C stream of the process; nummer 1 or 2.
class Standardstrom final : public Strom {
 public:
  Standardstrom(std::FILE* datei, int nummer) : datei_(datei), nummer_(nummer) {}

  bool schreiben(std::string_view text) override {
    if (!offen()) return false;
    if (std::fwrite(text.data(), 1, text.size(), datei_) == text.size()) return true;
    fehlgeschlagen();
    return false;
  }
  bool leeren() override {
    if (!offen()) return false;
    if (std::fflush(datei_) == 0) return true;
    fehlgeschlagen();
    return false;
  }
  [[nodiscard]] std::string ursache() const override { return ursache_; }
  // Only standard error, number 2, can count as a terminal for the progress line.
  [[nodiscard]] bool terminal() const override { return nummer_ == 2 && fehler_auf_terminal(); }
  [[nodiscard]] std::size_t spalten() const override { return terminal_breite(); }

 private:
  // A channel reported as closed fails every write without touching the FILE, with a fixed cause.
  bool offen() {
    if (!konv::standardkanal_war_geschlossen(nummer_)) return true;
    ursache_ = konv::ursache_ausgabe_geschlossen;
    return false;
  }
  void fehlgeschlagen() {
    ursache_ = konv::EA_Fehler::system(letzter_schreibfehler(), {}).ursache();
  }

  std::FILE* datei_;
  int nummer_;
  std::string ursache_;
};

}  // namespace

Strom& standardausgabe() {
  static Standardstrom s(stdout, 1);
  return s;
}

Strom& standardfehler() {
  static Standardstrom s(stderr, 2);
  return s;
}

void Ausgabe::ausgeben(std::string_view text) {
  if (verloren_) return;
  if (!aus_.schreiben(text)) verloren_ = aus_.ursache();
}

void Ausgabe::leeren() {
  if (verloren_) return;
  if (!aus_.leeren()) verloren_ = aus_.ursache();
}

void Ausgabe::fehlermeldung(std::string_view text) {
  // Flushing first keeps pending output ahead of the message when both streams reach the same
  // screen.
  leeren();
  fehlertext("ltrkonv: " + std::string(text) + "\n");
}

void Ausgabe::fehlertext(std::string_view text) {
  fehler_.schreiben(text);
  fehler_.leeren();
}

std::optional<std::string> Ausgabe::abschliessen() {
  leeren();
  return verloren_;
}

}  // namespace ltrkonv
