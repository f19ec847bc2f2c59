// The causes of the system's failures in German words, as users read them in a message.
#include <gtest/gtest.h>

#include <string>

#include "conversion/dateisystem.hpp"
#include "conversion/ea_fehler.hpp"
#include "tests/support/testverzeichnis.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/support/plattform.hpp"
#else
#include <cerrno>
#endif

using namespace konv;
using namespace testhilfe;

// Each code a user meets has its cause, not "Systemfehler N"; a code the table lacks keeps its
// number.
TEST(EAFehler, UrsacheJedesSystemcodes) {
  // Each case pairs a platform error code with the start of the cause expected for it. The Windows
  // and POSIX tables share only the last entry: 65000 is outside both, so its cause must come back
  // as the bare number, "Systemfehler 65000".
  const struct {
    // The raw value passed to EA_Fehler::system: a Windows error code or an errno value, depending
    // on the build.
    int code;
    // Compared as a prefix, so the cause may carry more words after it; "Datei existiert bereits"
    // matches any cause that begins with those words.
    const char* ursache;
  } faelle[] = {
#ifdef _WIN32
      {ERROR_ACCESS_DENIED, "Zugriff verweigert"},
      {ERROR_NETWORK_ACCESS_DENIED, "Zugriff verweigert"},
      {ERROR_SHARING_VIOLATION, "wird von einem anderen Programm verwendet"},
      {ERROR_LOCK_VIOLATION, "wird von einem anderen Programm verwendet"},
      {ERROR_USER_MAPPED_FILE, "wird von einem anderen Programm verwendet"},
      {ERROR_BUSY, "Datei in Gebrauch"},
      {ERROR_DISK_FULL, "Datenträger voll"},
      {ERROR_HANDLE_DISK_FULL, "Datenträger voll"},
      {ERROR_FILE_NOT_FOUND, "Datei nicht gefunden"},
      {ERROR_PATH_NOT_FOUND, "Datei nicht gefunden"},
      {ERROR_INVALID_DRIVE, "Pfad nicht gefunden"},
      {ERROR_BAD_NETPATH, "Pfad nicht gefunden"},
      {ERROR_BAD_NET_NAME, "Pfad nicht gefunden"},
      {ERROR_FILE_EXISTS, "Datei existiert bereits"},
      {ERROR_ALREADY_EXISTS, "Datei existiert bereits"},
      {ERROR_DIR_NOT_EMPTY, "Datei existiert bereits"},
      {ERROR_WRITE_PROTECT, "der Datenträger ist schreibgeschützt"},
      {ERROR_NOT_READY, "Laufwerk nicht bereit"},
      {ERROR_DEV_NOT_EXIST, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ERROR_NETNAME_DELETED, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ERROR_UNEXP_NET_ERR, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ERROR_NETWORK_UNREACHABLE, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ERROR_DEVICE_NOT_CONNECTED, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ERROR_SEM_TIMEOUT, "das Laufwerk antwortet nicht"},
      {ERROR_INVALID_NAME, "ungültiger Name"},
      {ERROR_BAD_PATHNAME, "ungültiger Name"},
      {ERROR_FILENAME_EXCED_RANGE, "Pfad zu lang"},
      {ERROR_CRC, "Ein-/Ausgabefehler des Datenträgers"},
      {ERROR_GEN_FAILURE, "Ein-/Ausgabefehler des Datenträgers"},
      {ERROR_IO_DEVICE, "Ein-/Ausgabefehler des Datenträgers"},
      {ERROR_TOO_MANY_OPEN_FILES, "zu viele offene Dateien"},
      {ERROR_NOT_ENOUGH_MEMORY, "nicht genug Arbeitsspeicher"},
#else
      {EACCES, "Zugriff verweigert"},
      {EPERM, "Zugriff verweigert"},
      {EBUSY, "Datei in Gebrauch"},
      {ETXTBSY, "Datei in Gebrauch"},
      {ENOSPC, "Datenträger voll"},
      {EDQUOT, "Datenträger voll"},
      {ENOENT, "Datei nicht gefunden"},
      {ENOTDIR, "Pfad nicht gefunden"},
      {EEXIST, "Datei existiert bereits"},
      {ENOTEMPTY, "Datei existiert bereits"},
      {EROFS, "der Datenträger ist nur lesbar eingebunden"},
      {ENOTCONN, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ENODEV, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ENXIO, "die Verbindung zum Laufwerk ist unterbrochen"},
      {ESTALE, "die Datei ist auf dem Netzlaufwerk nicht mehr gültig"},
      {ETIMEDOUT, "das Laufwerk antwortet nicht"},
      {EHOSTDOWN, "das Laufwerk antwortet nicht"},
      {ENAMETOOLONG, "Pfad zu lang"},
      {ELOOP, "ist eine Verknüpfung"},
      {EISDIR, "ist ein Verzeichnis"},
      {EIO, "Ein-/Ausgabefehler des Datenträgers"},
      {EMFILE, "zu viele offene Dateien"},
      {ENFILE, "zu viele offene Dateien"},
      {ENOMEM, "nicht genug Arbeitsspeicher"},
      {EFBIG, "Datei zu groß für das Dateisystem oder die Grenze des Prozesses"},
#endif
      {65000, "Systemfehler 65000"},
  };
  for (const auto& f : faelle) {
    // Several codes share one cause, so the numeric code in the trace is what tells a failing case
    // apart.
    SCOPED_TRACE(f.code);
    // Built straight from a code and a path, with no file system call; the path only reaches
    // beschreibung.
    const EA_Fehler e = EA_Fehler::system(f.code, "d/a.ltr");
    // Every error built in this loop comes from a system code, so each must report itself as from
    // the system.
    EXPECT_TRUE(e.vom_system());
    EXPECT_EQ(e.code(), f.code);
    // The full cause is streamed on failure, because the prefix check alone would not show it.
    EXPECT_TRUE(e.ursache().starts_with(f.ursache)) << e.ursache();
    // The quoted path, a colon and a space, then the same cause: for EACCES that is "\"d/a.ltr\":
    // Zugriff verweigert".
    EXPECT_EQ(e.beschreibung(), "\"d/a.ltr\": " + e.ursache());
  }
}

// The system's own failures reach the message with their cause.
TEST(EAFehler, UrsacheEinesEchtenFehlers) {
  Testverzeichnis tv;
  // The real file system, so each cause comes from a call that actually fails, not from the table.
  Dateisystem& fs = system_dateisystem();
  // da.ltr must exist for the exclusive create to fail, and for the locked open on Windows.
  schreiben(tv.datei("da.ltr"), Bytes(10, 1));
  // Runs one step and returns the cause of the EA_Fehler it throws. A step that returns normally
  // yields "<kein Fehler>", so an unexpected success shows as a readable mismatch; other exception
  // types are not caught here.
  const auto ursache = [](auto&& schritt) -> std::string {
    try {
      schritt();
    } catch (const EA_Fehler& e) {
      return e.ursache();
    }
    return "<kein Fehler>";
  };
  // Opening a missing file for reading must give the not-found cause.
  EXPECT_EQ(ursache([&] { (void)fs.oeffnen(tv.datei("fehlt.ltr"), Zugriff::lesen); }),
            "Datei nicht gefunden");
  // Anlegen::exklusiv on an existing file must give the already-exists cause.
  EXPECT_EQ(ursache([&] { (void)fs.anlegen(tv.datei("da.ltr"), Anlegen::exklusiv); }),
            "Datei existiert bereits");
#ifdef _WIN32
  // Held open by another program that shares it with nobody.
  const HANDLE h = CreateFileW(als_pfad(tv.datei("da.ltr")).wstring().c_str(), GENERIC_READ, 0,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Share mode 0 denies every other open while h stays open, so the next oeffnen meets a sharing
  // violation.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ursache([&] { (void)fs.oeffnen(tv.datei("da.ltr"), Zugriff::lesen); }),
            "wird von einem anderen Programm verwendet");
  // Released after the check, so the file is free again for the test directory's cleanup.
  CloseHandle(h);
#endif
}
