// What the tests need of the system beyond the file layer, on POSIX and on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace testhilfe {

// The system's codes for the common failures.
namespace code {
extern const int fehlt, verweigert, existiert, ist_verzeichnis, voll, eio, ueber_link;
extern const int ziel_existiert;    // a move onto an existing name
extern const int verzeichnis_text;  // a code with the text "Ist ein Verzeichnis"
}  // namespace code

// UTF-8 paths to and from std::filesystem.
std::filesystem::path als_pfad(const std::string& utf8);
std::string als_text(const std::filesystem::path& p);

void verzeichnis_anlegen(const std::string& pfad);
void schreibschutz(const std::string& pfad, bool an = true);
bool schreibgeschuetzt(const std::string& pfad);
// Links, FIFOs and hard links; false where the system (or Wine) cannot make one.
bool symlink_anlegen(const std::string& ziel, const std::string& pfad);
bool fifo_anlegen(const std::string& pfad);
bool hardlink_anlegen(const std::string& ziel, const std::string& pfad);
void entfernen(const std::string& pfad);  // a file, a link or an empty directory

// True when the tests run under Wine, which does not emulate every Windows behaviour.
bool unter_wine();

}  // namespace testhilfe
