/*
 * Runs the conversion over a directory for tests and turns its exceptions into message strings.
 * konvertieren starts from fresh state on each call. Befehl keeps its record image, memo and notes
 * across its ausfuehren calls and stores the command's result for befund to search. konvertiert
 * and neue_datei build the byte inputs that tests compare.
 */
#include "tests/support/lauf.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <utility>

namespace testhilfe {

std::optional<std::string> konvertieren(konv::Dateisystem& fs, const std::string& pfad,
                                        const konv::Altsatzlayout& format) {
  konv::Satz_3_00_Bild bild;
  konv::Speichermemo memo;
  // A plain observer, so the run's notes are dropped here.
  konv::Konvertbeobachter beobachter;
  try {
    konv::verzeichnis_konvertieren({fs, bild, memo, beobachter}, pfad, format);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::optional<std::string> Befehl::ausfuehren(const std::string& pfad,
                                              const konv::Befehlsoptionen& optionen,
                                              konv::Dateisystem& fs) {
  try {
    // ergebnis is replaced only when the run returns; after an exception it still holds the
    // previous run's result.
    ergebnis = konv::verzeichnis_konvertieren({fs, bild, memo, hoerer}, pfad, optionen);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::optional<std::string> Befehl::ausfuehren(const std::string& pfad,
                                              const konv::Altsatzlayout& format,
                                              konv::Dateisystem& fs) {
  try {
    ergebnis = konv::verzeichnis_konvertieren({fs, bild, memo, hoerer}, pfad, format);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

konv::Befund Befehl::befund(const std::string& name) const {
  for (const auto& e : ergebnis.eintraege)
    if (e.name == name) return e.befund;
  // A non-fatal failure: the test goes on with keine_datei as the finding.
  ADD_FAILURE() << "no entry " << name;
  return konv::Befund::keine_datei;
}

konv::Befehlsoptionen optionen(std::string sicherung, bool ohne,
                               const konv::Altsatzlayout* format) {
  konv::Befehlsoptionen o;
  o.format = format;
  o.sicherung = std::move(sicherung);
  o.ohne_sicherung = ohne;
  return o;
}

Bytes konvertiert(const Bytes& alt, const konv::Altsatzlayout& format) {
  Testverzeichnis t;
  schreiben(t.datei("k.ltr"), alt);
  Befehl b;
  // With ohne set and an empty backup folder, no original is copied; the file is then read back
  // under its own name.
  EXPECT_EQ(b.ausfuehren(t.pfad(), optionen({}, true, &format)), std::nullopt);
  return lesen(t.datei("k.ltr"));
}

Bytes neue_datei(std::initializer_list<int> nummern) {
  // Records are zero-filled and only one byte at each Satznummer field's start is set, so a number
  // n lands as n mod 256; 300 writes 44.
  Bytes d(nummern.size() * konv::Satz_3_00.groesse, 0);
  std::size_t k = 0;
  for (const int n : nummern)
    d[k++ * konv::Satz_3_00.groesse + konv::Satz_3_00.Satznummer.offset] =
        static_cast<unsigned char>(n);
  return d;
}

}  // namespace testhilfe
