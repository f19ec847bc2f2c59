// The progress line on the terminal: one line on stderr, cut to its width, redrawn in place
// and cleared before anything else is written.
#pragma once

#include <chrono>
#include <string>

#include "conversion/dateikonvertierung.hpp"

namespace ltrkonv {

class Ausgabe;
class Bericht;

class Fortschritt final : public konv::Konvertbeobachter {
 public:
  // Shown when the error stream is a terminal; pfad: the directory on fs, ending in "/".
  Fortschritt(konv::Dateisystem& fs, Ausgabe& ausgabe, std::string pfad, Bericht& bericht);

  void beginnt(const std::string& name) override;
  void beendet() override { name_.clear(); }
  void fortschritt(konv::Phase phase, std::uint64_t satz, std::uint64_t gesamt) override;
  void abbruch(const std::string& name) override;
  void hinweis(const std::string& text) override;
  void wiederhergestellt(const std::string& name, const std::string& text) override;
  void sicherung_entfernt(const std::string& text) override {
    sicherung_entfernt_ = true;
    hinweis(text);
  }

  // Clears the line, with blanks: not every console knows escape sequences.
  void ende_anzeige();

  // The file being converted, else the directory.
  [[nodiscard]] std::string datei() const { return name_.empty() ? pfad_ : pfad_ + name_; }
  // A settled "Literatur.Bak" was removed.
  [[nodiscard]] bool sicherung_entfernt() const { return sicherung_entfernt_; }

 private:
  void loeschen();
  // The line: text, after the name when there is one.
  void zeigen(const std::string& text, const std::string& name);
  // The line: the file's name cut to leave room for rest.
  void zeigen_mit_name(const std::string& rest);
  void zeile_setzen(const std::string& zeile);

  konv::Dateisystem& fs_;
  Ausgabe& ausgabe_;
  bool zeigen_;
  std::string pfad_, name_, letzter_name_;
  Bericht& bericht_;
  std::chrono::steady_clock::time_point letzte_;
  konv::Phase letzte_phase_ = konv::Phase::schreiben;
  std::size_t spalten_ = 0;  // on the line now
  bool sicherung_entfernt_ = false;
};

}  // namespace ltrkonv
