// The marker "Version.ver": one record of 104 bytes, zero but the data version 300. It is never
// written through: the record goes into a new file, made durable, then renamed over the marker.
#pragma once

#include <string>

#include "conversion/dateisystem.hpp"

namespace konv {

// "Version.ver" is a file of exactly the record version_speichern writes. A command that
// converts nothing leaves such a marker as it is.
bool version_aktuell(Dateisystem& fs, const std::string& pfad);

// Creates the new file empty; version_anlegen's first step. Failures as below.
void version_datei_anlegen(Dateisystem& fs, const std::string& pfad);

// Creates the new file empty, then has the record written. A read-only marker, a directory of
// that name or any failure leave as I/O error 103; the previous marker stays as it was.
void version_anlegen(Dateisystem& fs, const std::string& pfad);

// Writes the record into the new file, makes it durable and puts it in place of the marker.
// nach_anlegen: called right after version_anlegen; else version_anlegen is called first.
void version_speichern(Dateisystem& fs, const std::string& pfad, bool nach_anlegen = false);

}  // namespace konv
