// The start of a program: standard input, output and error open before any file is opened, so
// that no file of the program takes their numbers.
#pragma once

namespace konv {

// Opens 0, 1 and 2 on the null device where they are closed (Windows: a missing standard handle
// the same). First thing in main.
void standardkanaele_sichern();

// Windows: a DLL loaded at run time comes from System32 only, never from the program's folder or
// the current directory (a share, a stick, Downloads, where anyone may put one). First thing in
// main; the programs import only KnownDLLs and load any other DLL at run time.
void nur_systembibliotheken();

// Channel nummer (0, 1, 2) was closed when standardkanaele_sichern ran.
bool standardkanal_war_geschlossen(int nummer);

}  // namespace konv
