/*
 * Windows side of process start: standardkanaele_sichern gives each missing standard handle the
 * NUL device, both as the process's standard handle and as its C stream, and
 * nur_systembibliotheken limits DLLs loaded at run time to System32. The flags in geschlossen are
 * set only by standardkanaele_sichern, so standardkanal_war_geschlossen answers false for every
 * channel before that call.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <cstdio>

#include "conversion/prozessstart.hpp"

namespace konv {

namespace {

bool geschlossen[3] = {false, false, false};

}  // namespace

void nur_systembibliotheken() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // and LoadLibrary without flags leaves out the current directory
}

void standardkanaele_sichern() {
  const DWORD kennung[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  FILE* const strom[] = {stdin, stdout, stderr};
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = GetStdHandle(kennung[i]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    geschlossen[i] = true;
    const HANDLE nul =
        CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) SetStdHandle(kennung[i], nul);
    FILE* ersatz = nullptr;
    // The C stream is reopened too, as SetStdHandle alone does not change what stdin, stdout or
    // stderr already refer to.
    freopen_s(&ersatz, "NUL", i == 0 ? "r" : "w", strom[i]);
  }
}

bool standardkanal_war_geschlossen(int nummer) {
  return nummer >= 0 && nummer < 3 && geschlossen[nummer];
}

}  // namespace konv
