// Whether a file's content is the complete conversion of an old content, and whether a
// directory lost nothing of its originals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/satzformate.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace testhilfe {

// A data file as it was before the conversion.
struct Original {
  std::string name;
  Bytes inhalt;
};

// The new content holds the complete conversion of the old one, judged by the oracle.
::testing::AssertionResult ist_konvertierung(const Bytes& neu, const Bytes& alt,
                                             const konv::Altsatzlayout& format);

// Every original in tv is itself or its complete conversion, or "Literatur.Bak" holds it whole.
// nur_gesichert, if given, receives the names whose data are only in the backup.
::testing::AssertionResult nichts_verloren(const Testverzeichnis& tv,
                                           const std::vector<Original>& orig,
                                           const konv::Altsatzlayout& format,
                                           std::vector<std::string>* nur_gesichert = nullptr);

// The entries of a folder of originals without its list: the copies.
std::vector<std::pair<std::string, Bytes>> kopien_abbild(const std::string& ordner);

}  // namespace testhilfe
