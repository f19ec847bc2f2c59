// Standard output and standard error of ltrkonv.
#pragma once

#include <string_view>

namespace ltrkonv {

// Text for stdout, buffered.
void ausgeben(std::string_view text);
// What ausgeben holds, written out.
void ausgabe_leeren();
// A line "ltrkonv: text" on stderr, after what stdout holds.
void fehlermeldung(std::string_view text);

}  // namespace ltrkonv
