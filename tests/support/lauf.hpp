// A directory's conversion as a front end runs it, for tests that judge its outcome.
#pragma once

#include <optional>
#include <string>

#include "conversion/dateisystem.hpp"
#include "conversion/satzformate.hpp"

namespace testhilfe {

// Converts pfad through fs; the message of what stopped it, or none when it ran through.
std::optional<std::string> konvertieren(konv::Dateisystem& fs, const std::string& pfad,
                                        const konv::Altsatz_Layout& format = konv::Satz_1_01);

}  // namespace testhilfe
