// Standard output and standard error of ltrkonv. Every write to stdout is checked: after the
// first failure nothing more is written, and ausgabe_abschliessen tells the cause.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ltrkonv {

// Text for stdout, buffered.
void ausgeben(std::string_view text);
// What ausgeben holds, written out.
void ausgabe_leeren();
// A line "ltrkonv: text" on stderr, after what stdout holds.
void fehlermeldung(std::string_view text);
// The last flush; the cause in German words when any output was lost.
std::optional<std::string> ausgabe_abschliessen();

}  // namespace ltrkonv
