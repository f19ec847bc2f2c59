// Small Windows tools for scripts/windows-test:
//   werkzeug codepage                 prints GetACP()
//   werkzeug halten DATEI SEKUNDEN    holds the file open, shared with nobody, and prints
//                                     "gehalten" once it does
//   werkzeug attribute DATEI [RHS-]   prints the file's letters of read-only, hidden, system;
//                                     with letters ("-" for none) sets exactly those
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr struct {
  wchar_t buchstabe;
  DWORD attribut;
} buchstaben[] = {
    {L'R', FILE_ATTRIBUTE_READONLY}, {L'H', FILE_ATTRIBUTE_HIDDEN}, {L'S', FILE_ATTRIBUTE_SYSTEM}};

int attribute(const wchar_t* datei, const wchar_t* setzen) {
  DWORD a = GetFileAttributesW(datei);
  if (a == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "GetFileAttributesW: %lu\n", GetLastError());
    return 1;
  }
  if (setzen != nullptr) {
    for (const auto& b : buchstaben)
      a = std::wcschr(setzen, b.buchstabe) ? (a | b.attribut) : (a & ~b.attribut);
    if (!SetFileAttributesW(datei, a == 0 ? FILE_ATTRIBUTE_NORMAL : a)) {
      std::fprintf(stderr, "SetFileAttributesW: %lu\n", GetLastError());
      return 1;
    }
    a = GetFileAttributesW(datei);
  }
  std::string text;
  for (const auto& b : buchstaben)
    if (a & b.attribut) text += static_cast<char>(b.buchstabe);
  std::printf("%s\n", text.empty() ? "-" : text.c_str());
  return 0;
}

int halten(const wchar_t* datei, const wchar_t* sekunden) {
  const HANDLE h = CreateFileW(datei, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "CreateFileW: %lu\n", GetLastError());
    return 1;
  }
  std::printf("gehalten\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(sekunden, nullptr, 10) * 1000));
  CloseHandle(h);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring befehl = argc > 1 ? argv[1] : L"";
  if (befehl == L"codepage" && argc == 2) {
    std::printf("%u\n", GetACP());
    return 0;
  }
  if (befehl == L"halten" && argc == 4) return halten(argv[2], argv[3]);
  if (befehl == L"attribute" && (argc == 3 || argc == 4))
    return attribute(argv[2], argc == 4 ? argv[3] : nullptr);
  std::fprintf(stderr,
               "Aufruf: werkzeug codepage | halten DATEI SEKUNDEN | attribute DATEI [RHS-]\n");
  return 2;
}
