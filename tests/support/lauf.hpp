// A directory's conversion as a front end runs it, for tests that judge its outcome.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace testhilfe {

// Converts pfad through fs; the message of what stopped it, or none when it ran through.
std::optional<std::string> konvertieren(konv::Dateisystem& fs, const std::string& pfad,
                                        const konv::Altsatzlayout& format = konv::Satz_1_01);

// Keeps the notes a run gives.
struct Hoerer : konv::Konvertbeobachter {
  std::vector<std::string> hinweise;
  void hinweis(const std::string& text) override { hinweise.push_back(text); }
};

// Runs the whole command and keeps its result; ausfuehren returns the message of the error that
// left it, if any.
struct Befehl {
  konv::Satz_3_00_Bild bild;
  konv::Speichermemo memo;
  Hoerer hoerer;
  konv::Befehlsergebnis ergebnis;

  std::optional<std::string> ausfuehren(const std::string& pfad,
                                        const konv::Befehlsoptionen& optionen,
                                        konv::Dateisystem& fs = konv::system_dateisystem());
  std::optional<std::string> ausfuehren(const std::string& pfad,
                                        const konv::Altsatzlayout& format = konv::Satz_1_01,
                                        konv::Dateisystem& fs = konv::system_dateisystem());
  // The finding of the entry of that name; a failure when the run had none.
  konv::Befund befund(const std::string& name) const;
};

// A command's options: a folder that receives the copies of the originals, or none at all.
konv::Befehlsoptionen optionen(std::string sicherung = {}, bool ohne = false,
                               const konv::Altsatzlayout* format = &konv::Satz_1_01);

// The conversion of an old file, made by a run in a directory of its own.
Bytes konvertiert(const Bytes& alt, const konv::Altsatzlayout& format = konv::Satz_1_01);

// A file in the new format as another program might have written it: numbered as given.
Bytes neue_datei(std::initializer_list<int> nummern);

}  // namespace testhilfe
