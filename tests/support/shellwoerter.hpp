// The words of a command line as a POSIX shell splits them, for tests that run a line as typed.
#pragma once

#include <string>
#include <vector>

namespace testhilfe {

// Without expanding anything: blanks separate, '...' keeps every byte, "..." all but \\ \" \$ \`
// escaped, \ the next byte.
std::vector<std::string> woerter(const std::string& zeile);

}  // namespace testhilfe
