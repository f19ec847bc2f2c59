// Converting every data file "*.ltr" of a directory from one old format.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/formaterkennung.hpp"

namespace konv {

enum class Befund { konvertiert, bereits_neu, anderes_format, keine_datei };

struct Eintrag_Ergebnis {
  std::string name;  // as the directory reported it
  Befund befund;
  std::uint64_t saetze = 0;
};

using Eintrag_Meldung = std::function<void(const Eintrag_Ergebnis&)>;

// The names a file list shows: matching "*.ltr", files (not directories), neither hidden nor
// system files; sorted by name without regard to case.
std::vector<std::string> listen_namen(Dateisystem& fs, const std::string& pfad);

// Reads all names first, so that no file is converted twice, then converts each in turn.
// A failure of a file conversion ends the batch and leaves it. A backup holding the only copy of
// some data stops the batch before it changes anything: a file that a broken-off run left half
// written would otherwise pass for converted.
std::vector<Eintrag_Ergebnis> verzeichnis_konvertieren(const Konvert_Kontext& k,
                                                       const std::string& pfad,
                                                       const Altsatz_Layout& format,
                                                       const Eintrag_Meldung& gemeldet = {});

// No data file is left in an old format: the directory may be marked as converted.
bool nichts_alt_geblieben(const std::vector<Eintrag_Ergebnis>& ergebnisse);

}  // namespace konv
