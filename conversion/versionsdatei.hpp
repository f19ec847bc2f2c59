// The marker "Version.ver": one record of 104 bytes, zero but the data version 300.
#pragma once

#include <string>

#include "conversion/dateisystem.hpp"

namespace konv {

// Creates the file anew, then writes the record. A failure leaves as I/O error 103.
void version_anlegen(Dateisystem& fs, const std::string& pfad);

// Writes the record over the first 104 bytes of an existing file, or creates it when missing.
// nach_anlegen: called right after version_anlegen, which is not called a second time.
void version_speichern(Dateisystem& fs, const std::string& pfad, bool nach_anlegen = false);

}  // namespace konv
