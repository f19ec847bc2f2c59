// ltrkonv through the real executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/journal.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "conversion/zahlwort.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/jsonleser.hpp"
#include "tests/support/ltrkonv_lauf.hpp"
#include "tests/support/orakel.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/prozess.hpp"
#include "tests/support/shellwoerter.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "tests/support/vergleich.hpp"

using namespace testhilfe;

namespace {

// Gives the raw text of a JSON value, or "<fehlt>" for a null pointer. A missing key then shows up
// as a readable mismatch in EXPECT_EQ instead of a null dereference.
std::string text_von(const Jsonwert* w) { return w ? w->roh : "<fehlt>"; }

}  // namespace

namespace {

// Reads the whole file into a string. If the file cannot be opened, nothing is copied and the
// result is empty, so the callers' text checks see no match.
std::string datei_text(const std::string& datei) {
  std::ifstream ein(datei);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

// Runs ltrkonv's command line in this process with the words of argumente, on the system's
// file layer, called by its bare name as PATH finds it.
Lauf ltrkonv_befehl(const std::string& argumente) { return ltrkonv_intern("ltrkonv", argumente); }

// Counts '\n' characters. A last line without a newline is not counted, so the result equals the
// line count only for output that ends every line, as ltrkonv's JSON output does.
std::size_t zeilen(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The backup's file name as the library defines it. Tests that place or read the backup use this
// instead of spelling the name out.
const std::string bak(konv::sicherung_name);

bool enthaelt(const std::string& text, const std::string& teil) {
  return text.find(teil) != std::string::npos;
}

// The keys docs/json.md documents for each kind of line, with their types.
std::map<std::string, std::map<std::string, std::string>> dokumentierte_schluessel() {
  // Reads docs/json.md and keeps only rows after the header "| Line | Key | Type |". in_tabelle
  // stays set, so later rows of the same shape also count. Each row loses its leading '|' and is
  // split on '|'. Each cell is trimmed by one character at each end. Rows whose key cell does not
  // start with a backtick, such as the header and the dash row, are skipped.
  std::ifstream ein(BK_JSON_DOKU);
  std::map<std::string, std::map<std::string, std::string>> arten;
  std::string zeile;
  bool in_tabelle = false;
  while (std::getline(ein, zeile)) {
    if (zeile.starts_with("| Line | Key | Type |")) in_tabelle = true;
    if (!in_tabelle || !zeile.starts_with("| ")) continue;
    std::vector<std::string> zellen;
    std::stringstream z(zeile.substr(1));
    for (std::string zelle; std::getline(z, zelle, '|');)
      zellen.push_back(zelle.substr(1, zelle.size() - 2));
    if (zellen.size() < 3 || zellen[1].front() != '`') continue;
    // Every backtick pair in the key cell is one key. For example, "`datei`, `datei_hex`" gives
    // a=0, e=6 → "datei", then a=9, e=19 → "datei_hex", then npos. Each key maps to the type cell
    // under the line kind in the first column.
    for (std::size_t a = zellen[1].find('`'); a != std::string::npos;) {
      const std::size_t e = zellen[1].find('`', a + 1);
      arten[zellen[0]][zellen[1].substr(a + 1, e - a - 1)] = zellen[2];
      a = zellen[1].find('`', e + 1);
    }
  }
  return arten;
}

// Maps a documented type text to a JSON kind. A null passes only for types ending in " or null".
// Types starting with "string" or "number" take a text or a number. Only the exact text "boolean"
// takes a truth value. For example, "number or null" accepts 5 and null, while "string" rejects
// null.
bool typ_passt(const std::string& typ, Jsonwert::Art art) {
  if (art == Jsonwert::null) return typ.ends_with(" or null");
  if (typ.starts_with("string")) return art == Jsonwert::text;
  if (typ.starts_with("number")) return art == Jsonwert::zahl;
  return typ == "boolean" && art == Jsonwert::wahrheit;
}

// Checks a --json run against docs/json.md: every line an object of documented keys and types,
// a failure line exactly when the status says failure, the summary last with that status.
// Returns the lines.
std::vector<Jsonwert> json_pruefen(const Lauf& l, const std::string& befehl) {
  // Parsed once per test process and shared by every call, including those from different tests.
  static const auto doku = dokumentierte_schluessel();
  // The kind of an ordinary line: "zeige record" for zeige, otherwise "<befehl> entry". The EXPECT
  // below fails loudly if docs/json.md no longer has a heading this check relies on.
  const std::string eintrag = befehl + (befehl == "zeige" ? " record" : " entry");
  EXPECT_TRUE(doku.contains(eintrag) && doku.contains(befehl + " summary") &&
              doku.contains("failure"));
  std::vector<Jsonwert> zeilen_werte;
  std::istringstream ein(l.aus);
  int fehlerzeilen = 0;
  for (std::string zeile; std::getline(ein, zeile);) {
    Jsonwert w;
    try {
      // A line that does not parse as a whole JSON value is reported and skipped. It is neither
      // counted as a failure line nor returned.
      w = Jsonleser(zeile).ganz();
    } catch (const std::exception& f) {
      ADD_FAILURE() << "no JSON (" << f.what() << "): " << zeile;
      continue;
    }
    EXPECT_EQ(w.art, Jsonwert::objekt) << zeile;
    // An ordinary line is checked as a whole against the entry kind, unless it turns out below to
    // be a wrapper.
    std::string art = eintrag;
    const Jsonwert* inhalt = &w;
    // An object whose single member has one of these names is a wrapped line. Its kind comes from
    // this table, and its keys are checked on the inner object. For example,
    // {"fehler":{"art":...}} is checked as "failure" against the keys of {"art":...}.
    const std::pair<std::string, std::string> huellen[] = {
        {"fehler", "failure"},
        {"zusammenfassung", befehl + " summary"},
        {"sicherung", befehl + " backup"},
        {"wiederhergestellt", befehl + " restore"}};
    for (const auto& [huelle, name] : huellen) {
      if (w.glieder.size() == 1 && w.glieder[0].first == huelle) {
        art = name;
        inhalt = &w.glieder[0].second;
      }
    }
    // The previous line may not be a summary, so any line after the summary fails here.
    EXPECT_TRUE(zeilen_werte.empty() || !zeilen_werte.back().glied("zusammenfassung"))
        << "a line after the summary: " << zeile;
    // Counted for the comparison with the exit status after the loop.
    fehlerzeilen += art == "failure";
    // Lines of a kind the document does not list are reported and left out of the returned lines.
    const auto it = doku.find(art);
    if (it == doku.end()) {
      ADD_FAILURE() << "undocumented line: " << zeile;
      continue;
    }
    for (const auto& [name, wert] : inhalt->glieder) {
      // Any text's bytes beside it, under its key with "_hex".
      auto d = it->second.find(name);
      // A key such as "datei_hex" without its own row is accepted when "datei" is documented. Its
      // type is then checked against the type of "datei".
      if (d == it->second.end() && name.ends_with("_hex") &&
          it->second.contains(name.substr(0, name.size() - 4)))
        d = it->second.find(name.substr(0, name.size() - 4));
      if (d == it->second.end())
        ADD_FAILURE() << "undocumented key \"" << name << "\" in " << art << ": " << zeile;
      else
        EXPECT_TRUE(typ_passt(d->second, wert.art)) << name << " is no " << d->second;
    }
    zeilen_werte.push_back(std::move(w));
  }
  // pruefe exits 2 for a conversion that would stop, which is no failure of its own.
  const bool vorhergesagt = befehl == "pruefe" && enthaelt(l.aus, "\"halt\":\"");
  // Exits 0 and 1 must carry no failure line, and neither may a pruefe run whose output holds a
  // "halt" forecast. Any other exit needs exactly one. For example, konvertiere exiting 2 must
  // print one failure line.
  EXPECT_EQ(fehlerzeilen, l.status == 0 || l.status == 1 || vorhergesagt ? 0 : 1) << l.aus;
  // The summary must exist and be the last parsed line. Its "exit" must equal the process status.
  // A missing "exit" compares as "", which never matches a number.
  EXPECT_TRUE(!zeilen_werte.empty() && zeilen_werte.back().glied("zusammenfassung")) << l.aus;
  if (!zeilen_werte.empty()) {
    if (const Jsonwert* s = zeilen_werte.back().glied("zusammenfassung")) {
      EXPECT_EQ(s->glied("exit") ? s->glied("exit")->roh : "", std::to_string(l.status));
    }
  }
  // The parsed, documented lines in output order, wrappers included, for the callers' own checks.
  return zeilen_werte;
}

// The calls the child's main thread is blocked in, as /proc tells: "number fd ...", or
// "running".
std::string blockiert_in(pid_t pid) {
  // Linux only. The first line of /proc/<pid>/syscall holds the syscall number followed by its
  // arguments in hex, or "running".
  std::ifstream ein("/proc/" + std::to_string(pid) + "/syscall");
  std::string z;
  std::getline(ein, z);
  return z;
}

bool wartet_auf_ausgabe(pid_t pid) {
  // True while the child is blocked in write() with 0x1, its standard output, as the first
  // argument. The trailing space keeps descriptors such as 0x10 from matching.
  return blockiert_in(pid).starts_with(std::to_string(SYS_write) + " 0x1 ");
}

// The signal is still pending at the child, not yet taken by its handler.
bool signal_offen(pid_t pid, int signal) {
  // Checks both the thread's (SigPnd) and the process's (ShdPnd) pending masks. Each is hex, and
  // signal n is bit n-1, so SIGINT (2) is bit 0x2. stoull skips the tab after the 7-character
  // label.
  std::ifstream ein("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ull << (signal - 1);
  for (std::string z; std::getline(ein, z);)
    if (z.starts_with("SigPnd:") || z.starts_with("ShdPnd:"))
      if ((std::stoull(z.substr(7), nullptr, 16) & bit) != 0) return true;
  return false;
}

// Runs argv with its standard output into a pipe that is full already, so that the child waits
// in the write of its first line; the signal comes while it waits there, and is taken by its
// handler before the pipe is read. The signal thus falls right after that line, whatever the
// machine's load. Gives the output without the filling.
Lauf nach_der_ersten_zeile(const std::vector<std::string>& argv, int signal = SIGINT) {
  Testverzeichnis rohr;
  const std::string fifo = rohr.datei("aus");
  // A failed mkfifo gives status -1 and "mkfifo" as the error text, which any caller's status
  // check reports.
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {-1, "", "mkfifo"};
  // The read end is opened first and non-blocking. A non-blocking open of a FIFO's write end fails
  // unless a reader exists, so this order lets the next open succeed.
  const int lesen_fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int fuellen = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  (void)::fcntl(fuellen, F_SETPIPE_SZ, 4096);
  std::size_t voll = 0;
  const std::string block(512, ' ');
  // Writes 512-byte blocks until the pipe refuses one, then single bytes until not even one fits.
  // The pipe is then full to the byte, so the child's first write blocks at once. voll counts
  // every filler byte for cutting off later.
  for (ssize_t n; (n = ::write(fuellen, block.data(), block.size())) > 0;)
    voll += static_cast<std::size_t>(n);
  for (ssize_t n; (n = ::write(fuellen, block.data(), 1)) > 0;) voll += 1;
  ::close(fuellen);
  // The child opens the FIFO for writing. This succeeds because the test still holds the read end,
  // which also keeps the filler in the pipe after the write end is closed.
  Start start(argv);
  start.aus = Kanal::datei(fifo);
  Prozess p(start);
  // Polls the condition every millisecond for at most 60 seconds, then returns its last value, so
  // a hung child fails the EXPECT instead of blocking the test forever.
  auto warten_bis = [&](const std::function<bool()>& bedingung) {
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bedingung() && std::chrono::steady_clock::now() < frist)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bedingung();
  };
  // The signal is sent only once the child is blocked writing its first line. That line is
  // therefore the last output produced before the signal.
  const bool gewartet = warten_bis([&] { return wartet_auf_ausgabe(p.pid()); });
  EXPECT_TRUE(gewartet) << "the child never wrote its first line: " << blockiert_in(p.pid());
  ::kill(p.pid(), signal);
  // Taken by the handler, and the write resumed: the stop is requested before any more work.
  EXPECT_TRUE(warten_bis([&] { return !signal_offen(p.pid(), signal); }));
  // Blocked in write again means the handler has returned and the child went back to its pending
  // line rather than producing more.
  EXPECT_TRUE(warten_bis([&] { return wartet_auf_ausgabe(p.pid()); }));
  ::fcntl(lesen_fd, F_SETFL, 0);
  std::string aus;
  char puffer[4096];
  // Drains the filler first and then everything the child wrote, until end of file.
  for (ssize_t n; (n = ::read(lesen_fd, puffer, sizeof puffer)) > 0;)
    aus.append(puffer, static_cast<std::size_t>(n));
  ::close(lesen_fd);
  // Waiting comes after reading. Otherwise a child blocked on the full pipe could never exit.
  const Ergebnis e = p.warten();
  // Drops the filler bytes. The min keeps substr in range if fewer bytes came back than were put
  // in.
  return {e.status, aus.substr(std::min(voll, aus.size())), e.fehler};
}

}  // namespace

// Besides an ordinary file, the directory holds an upper-case name, a file called only ".ltr", a
// hidden file and a directory named like a data file. Only the directory is skipped.
TEST(Ltrkonv, KonvertiertEinVerzeichnisUndEinZweiterLaufAendertNichts) {
  Testverzeichnis tv;
  schreiben(tv.datei("eins.ltr"), beispiel::altdatei(konv::Satz_1_01, 20, 1));
  schreiben(tv.datei("ZWEI.LTR"), beispiel::altdatei(konv::Satz_1_01, 7, 2));
  schreiben(tv.datei(".ltr"), beispiel::altdatei(konv::Satz_1_01, 1, 3));
  schreiben(tv.datei(".versteckt.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 4));
  ::mkdir(tv.datei("x.ltr").c_str(), 0755);

  // "1.70" names the upper end of the 1.01-1.70 range and selects the same format as "1.01".
  const Lauf l = ltrkonv_befehl("konvertiere --quelle 1.70 " + tv.pfad());
  EXPECT_EQ(l.status, 0) << l.aus << l.fehler;
  EXPECT_NE(l.aus.find("eins.ltr: 20 Sätze konvertiert und geprüft"), std::string::npos) << l.aus;
  EXPECT_NE(l.aus.find("ZWEI.LTR: 7 Sätze konvertiert und geprüft"), std::string::npos);
  EXPECT_NE(l.aus.find(".versteckt.ltr: 2 Sätze konvertiert"), std::string::npos);
  EXPECT_NE(l.aus.find("x.ltr: keine Datei, übersprungen"), std::string::npos);
  EXPECT_NE(l.aus.find("Version.ver geschrieben."), std::string::npos);
  // The converted file gets a lower-case extension, and each record grows to 5720 bytes: 7 records
  // × 5720 = 40040 bytes.
  EXPECT_EQ(lesen(tv.datei("ZWEI.ltr")).size(), 7u * 5720u);
  EXPECT_EQ(lesen(tv.datei(".ltr")).size(), 5720u);
  EXPECT_EQ(lesen(tv.datei("Version.ver")).size(), 104u);

  // Rule 4: the settled backup of the last file stays for a command that converts nothing;
  // nothing changes, and no folder of copies is made; the marker is not written anew (a new
  // file would have another inode), and pruefe says so.
  const auto inode = [&] {
    // Returns 0 when Version.ver is missing, so a vanished marker also fails the comparison.
    struct stat st {};
    return ::stat(tv.datei("Version.ver").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t marke_vorher = inode();
  const auto vorher = abbild(tv.pfad());
  ASSERT_TRUE(vorhanden(tv.datei("Literatur.Bak")));
  // pruefe after a full conversion must forecast that the marker stays, and must report free space
  // even though nothing is to be converted.
  const Lauf pruefe = ltrkonv_befehl("pruefe --quelle 1.01 --json " + tv.pfad());
  const auto p_zeilen = json_zeilen(pruefe.aus);
  ASSERT_FALSE(p_zeilen.empty()) << pruefe.aus;
  const Jsonwert* p_ende = p_zeilen.back().glied("zusammenfassung");
  ASSERT_TRUE(p_ende) << pruefe.aus;
  EXPECT_EQ(text_von(p_ende->glied("version_ver")), "bleibt") << pruefe.aus;
  EXPECT_GT(std::stoull(text_von(p_ende->glied("frei_bytes"))), 0u) << "told, also for nothing";
  // The run's JSON lines must call all four files already new: eins.ltr, ZWEI.ltr, .ltr and
  // .versteckt.ltr.
  const Lauf zweiter = ltrkonv_befehl("konvertiere --quelle 1.01 --json " + tv.pfad());
  EXPECT_EQ(zweiter.status, 0);
  EXPECT_EQ(abbild(tv.pfad()), vorher) << "no byte changed";
  EXPECT_EQ(inode(), marke_vorher) << "Version.ver written anew";
  std::istringstream zeilen_strom(zweiter.aus);
  std::string zeile;
  int neu = 0;
  while (std::getline(zeilen_strom, zeile))
    neu += zeile.find("\"ergebnis\":\"bereits_neu\"") != std::string::npos;
  EXPECT_EQ(neu, 4) << zweiter.aus;
  EXPECT_NE(zweiter.aus.find("\"version_ver\":false,\"version_ver_unveraendert\":true"),
            std::string::npos)
      << zweiter.aus;

  // A marker of other bytes, or the record with more after it, is written as the record,
  // though nothing is converted.
  Bytes satz(104, 0);
  // The expected Version.ver: 104 bytes, all zero except these two.
  satz[16] = 0x2C;
  satz[17] = 0x01;
  Bytes laenger = satz;
  laenger.resize(300, 0);
  // Two wrong markers: 300 bytes of 1, and the right record followed by 196 zero bytes. Each must
  // be replaced by exactly satz.
  for (const Bytes& marke : {Bytes(300, 1), laenger}) {
    schreiben(tv.datei("Version.ver"), marke);
    const Lauf dritter = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
    EXPECT_EQ(dritter.status, 0) << dritter.aus << dritter.fehler;
    EXPECT_NE(dritter.aus.find("Version.ver geschrieben."), std::string::npos) << dritter.aus;
    EXPECT_EQ(lesen(tv.datei("Version.ver")), satz);
  }
}

// On request a settled Literatur.Bak goes though nothing is converted, and pruefe forecasts
// exactly that: only one whose data file is its exact conversion, and not a read-only one; the
// backup that the run's own conversion leaves stays.
TEST(Ltrkonv, BakEntfernenAufWunsch) {
  // Each row names the setup, pruefe's forecast, the status both commands must exit with, whether
  // the backup survives konvertiere, and the bak_entfernt value konvertiere reports.
  enum class Fall { abgeschlossen, schreibgeschuetzt, bearbeitet, keine, mit_konvertierung };
  const struct {
    Fall fall;
    const char* zustand;   // pruefe's forecast of the backup
    int status;            // pruefe's and konvertiere's
    bool bleibt;           // Literatur.Bak is still there after konvertiere
    const char* entfernt;  // konvertiere's bak_entfernt
  } faelle[] = {
      {Fall::abgeschlossen, "wird_entfernt", 0, false, "true"},
      {Fall::schreibgeschuetzt, "haelt_an", 2, true, "false"},
      {Fall::bearbeitet, "haelt_an", 2, true, "false"},
      {Fall::keine, "fehlt", 0, false, "false"},
      {Fall::mit_konvertierung, "wird_entfernt", 0, true, "true"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.zustand + std::string(" ") + std::to_string(static_cast<int>(f.fall)));
    Testverzeichnis tv;
    const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);
    const Bytes b = beispiel::altdatei(konv::Satz_1_01, 4, 2);
    schreiben(tv.datei("a.ltr"), a);
    schreiben(tv.datei("b.ltr"), b);
    // Without a folder of originals, a.ltr and then b.ltr are converted, so the backup is left
    // holding b.ltr's original.
    ASSERT_EQ(ltrkonv_befehl("konvertiere --ohne-sicherung --quelle 1.01 " + tv.pfad()).status, 0);
    // The only copy of b.ltr's original.
    ASSERT_EQ(lesen(tv.datei("Literatur.Bak")), b);
    const Bytes c = beispiel::altdatei(konv::Satz_1_01, 2, 3);
    // Makes the settled backup read-only, which the table expects to stop both commands with exit
    // 2.
    if (f.fall == Fall::schreibgeschuetzt) ::chmod(tv.datei("Literatur.Bak").c_str(), 0444);
    if (f.fall == Fall::bearbeitet) {
      // As 4.xx would: a letter of the first record changed.
      Bytes neu = lesen(tv.datei("b.ltr"));
      // Flips the lowest bit of the first letter of the first field. The +1 skips the field's
      // length byte, as ZeigeUndAufruf shows. b.ltr is then no longer the exact conversion of the
      // backup.
      neu[konv::Satz_3_00.Feld[0].offset + 1] ^= 1;
      schreiben(tv.datei("b.ltr"), neu);
    }
    if (f.fall == Fall::keine) {
      ASSERT_EQ(::unlink(tv.datei("Literatur.Bak").c_str()), 0);
    }
    // Gives konvertiere a file to convert, whose own backup then replaces the old one. That is why
    // the table says removed and still present.
    if (f.fall == Fall::mit_konvertierung) schreiben(tv.datei("c.ltr"), c);
    const auto vorher = abbild(tv.pfad());

    // Only in the settled case are the texts without --bak-entfernen checked. pruefe and
    // konvertiere both say the backup stays and name the option.
    if (f.fall == Fall::abgeschlossen) {
      const Lauf ohne = ltrkonv_befehl("pruefe --quelle 1.01 " + tv.pfad());
      EXPECT_TRUE(enthaelt(ohne.aus,
                           "Literatur.Bak: bliebe unberührt, da nichts zu konvertieren "
                           "ist (sie hält das Original der zuletzt konvertierten "
                           "Datei); mit --bak-entfernen würde sie entfernt\n"))
          << ohne.aus;
      // konvertiere without the option leaves it and says so, changing nothing.
      const Lauf bleibt = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
      EXPECT_EQ(bleibt.status, 0) << bleibt.aus << bleibt.fehler;
      EXPECT_TRUE(enthaelt(bleibt.aus,
                           "Literatur.Bak bleibt, da nichts zu konvertieren war (sie "
                           "hält das Original der zuletzt konvertierten Datei); mit "
                           "--bak-entfernen wird sie entfernt.\n"))
          << bleibt.aus;
      EXPECT_EQ(abbild(tv.pfad()), vorher);
    }
    // Reads the backup's forecast from the "sicherung" line and the suggested command and stop
    // reason from the summary. The command must repeat --bak-entfernen, and the stop reason names
    // the backup exactly when the exit is 2.
    const Lauf p = ltrkonv_befehl("pruefe --bak-entfernen --quelle 1.01 --json " + tv.pfad());
    EXPECT_EQ(p.status, f.status) << p.aus;
    std::string zustand = "<keine Zeile>", befehl, halt;
    for (const auto& z : json_pruefen(p, "pruefe")) {
      if (const Jsonwert* s = z.glied("sicherung")) zustand = text_von(s->glied("zustand"));
      if (const Jsonwert* s = z.glied("zusammenfassung")) {
        befehl = text_von(s->glied("befehl"));
        halt = text_von(s->glied("halt"));
      }
    }
    EXPECT_EQ(zustand, f.zustand) << p.aus;
    EXPECT_TRUE(enthaelt(befehl, " konvertiere --quelle 1.01 --bak-entfernen ")) << befehl;
    EXPECT_EQ(halt.find("Literatur.Bak") != std::string::npos, f.status == 2) << halt;
    EXPECT_EQ(abbild(tv.pfad()), vorher) << "pruefe changes nothing";

    const Lauf k = ltrkonv_befehl("konvertiere --bak-entfernen --quelle 1.01 --json " + tv.pfad());
    EXPECT_EQ(k.status, f.status) << k.aus << k.fehler;
    json_pruefen(k, "konvertiere");
    // bak_bleibt is false in every case. bak_entfernt follows the table.
    EXPECT_TRUE(
        enthaelt(k.aus, std::string("\"bak_entfernt\":") + f.entfernt + ",\"bak_bleibt\":false,"))
        << k.aus;
    EXPECT_EQ(vorhanden(tv.datei("Literatur.Bak")), f.bleibt);
    // The stderr note about the removed backup, naming b.ltr's original, appears exactly when
    // bak_entfernt is true.
    EXPECT_EQ(enthaelt(k.fehler, "Literatur.Bak entfernt; sie hielt das Original von \"b.ltr\""),
              std::string(f.entfernt) == "true")
        << k.fehler;
    if (f.fall == Fall::mit_konvertierung) {
      EXPECT_EQ(lesen(tv.datei("Literatur.Bak")), c) << "the backup of this run's conversion";
    } else if (f.bleibt) {
      ::chmod(tv.datei("Literatur.Bak").c_str(), 0644);
      EXPECT_EQ(lesen(tv.datei("Literatur.Bak")), b);
      EXPECT_EQ(abbild(tv.pfad()), vorher) << "a stop before any change";
    } else {
      // The expected tree is the tree from before the run minus the Literatur.Bak entry.
      auto ohne_bak = vorher;
      ohne_bak.erase(std::remove_if(ohne_bak.begin(), ohne_bak.end(),
                                    [](const auto& e) { return e.first == "Literatur.Bak"; }),
                     ohne_bak.end());
      EXPECT_EQ(abbild(tv.pfad()), ohne_bak) << "only the backup went";
    }
  }
}

TEST(Ltrkonv, AnderesFormatBleibtUndDieMarkeFehlt) {
  Testverzeichnis tv;
  // b.ltr is in the 1.00 format, so a run for 1.01 must leave it byte for byte, exit 1, and write
  // no marker.
  const Bytes alt100 = beispiel::altdatei(konv::Satz_1_00, 30, 1);
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 30, 2));
  schreiben(tv.datei("b.ltr"), alt100);
  const Lauf l = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(l.status, 1) << l.aus << l.fehler;
  EXPECT_NE(l.aus.find("b.ltr: nicht im Format der gewählten Version 1.01-1.70, nicht verändert"),
            std::string::npos)
      << l.aus;
  EXPECT_EQ(lesen(tv.datei("b.ltr")), alt100);
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));

  // The equals form of the option is accepted. The only file converted in this run is b.ltr, so
  // the backup holds its 1.00 original.
  const Lauf rest = ltrkonv_befehl("konvertiere --quelle=1.00 " + tv.pfad());
  EXPECT_EQ(rest.status, 0) << rest.aus << rest.fehler;
  EXPECT_EQ(lesen(tv.datei(bak)), alt100);
  EXPECT_TRUE(vorhanden(tv.datei("Version.ver")));
}

// Version.ver stays unwritten for what stayed: a link is no file in the old format (rule 6).
TEST(Ltrkonv, VersionNichtGeschriebenNenntWasBlieb) {
  // Each row gives the number of links to a file elsewhere, whether an old 1.00 file is added, and
  // the reason text the run must give for not writing Version.ver.
  const Bytes alt101 = beispiel::altdatei(konv::Satz_1_01, 4, 1);
  const Bytes alt100 = beispiel::altdatei(konv::Satz_1_00, 3, 2);
  const struct {
    int verknuepfungen;
    bool anderes_format;
    const char* grund;
  } faelle[] = {
      {1, false, "da eine Verknüpfung nicht konvertiert wurde."},
      {2, false, "da 2 Verknüpfungen nicht konvertiert wurden."},
      {1, true, "da nicht alle Dateien konvertiert werden konnten."},
      {0, true, "da Dateien im alten Format verblieben sind."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.grund);
    Testverzeichnis tv, anderswo;
    schreiben(anderswo.datei("ziel.ltr"), alt101);
    schreiben(tv.datei("a.ltr"), alt101);
    for (const char* name : {"v.ltr", "w.ltr"}) {
      // name[0] - 'v' is 0 for v.ltr and 1 for w.ltr, so with n links the first n names become
      // links. For example, 1 link creates only v.ltr.
      if (name[0] - 'v' < f.verknuepfungen) {
        ASSERT_EQ(::symlink(anderswo.datei("ziel.ltr").c_str(), tv.datei(name).c_str()), 0);
      }
    }
    if (f.anderes_format) schreiben(tv.datei("b.ltr"), alt100);
    const Lauf l = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
    EXPECT_EQ(l.status, 1) << l.aus << l.fehler;
    EXPECT_TRUE(enthaelt(
        l.aus, std::string(" übersprungen. Version.ver nicht geschrieben, ") + f.grund + " Dauer "))
        << l.aus;
    EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));
    // Links are never followed into a conversion. Their target outside keeps its bytes.
    EXPECT_EQ(lesen(anderswo.datei("ziel.ltr")), alt101);
  }
}

TEST(Ltrkonv, PruefeAendertNichts) {
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  // A backup holding 1.00 records that match no data file here.
  schreiben(tv.datei(bak), beispiel::altdatei(konv::Satz_1_00, 2));
  const auto vorher = abbild(tv.pfad());
  const Lauf l = ltrkonv_befehl("pruefe " + tv.pfad());
  EXPECT_EQ(l.status, 2) << "the backup would stop the conversion";
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  // 1.968 bytes is 3 whole records of 656 bytes. Read as 1.00, it is also 3 whole records, since
  // 1968 / 536 leaves a remainder.
  EXPECT_NE(
      l.aus.find("a.ltr: 1.968 Bytes, 3 Sätze als 1.00, 3 Sätze als 1.01-1.70, erkannt: 1.01-1.70"),
      std::string::npos)
      << l.aus;
  EXPECT_NE(
      l.aus.find("mit --quelle 1.00: bliebe unverändert (nicht im Format der gewählten Version)"),
      std::string::npos);
  EXPECT_NE(l.aus.find("Literatur.Bak: gehört zu keiner Datendatei eindeutig; die Konvertierung "
                       "würde anhalten"),
            std::string::npos);
  // The backup's 1.072 bytes are its 2 records of 536 bytes.
  EXPECT_TRUE(enthaelt(l.aus, "Die Konvertierung würde anhalten: \"Literatur.Bak\" (1.072 Bytes"))
      << l.aus;
  const Lauf j = ltrkonv_befehl("pruefe --json " + tv.pfad());
  // One line for a.ltr, one for the backup, and the summary.
  EXPECT_EQ(zeilen(j.aus), 3u) << j.aus;
  EXPECT_NE(j.aus.find("\"zustand\":\"haelt_an\""), std::string::npos);
  json_pruefen(j, "pruefe");

  // ... and konvertiere stops there, saying what the backup holds, exit 2.
  const Lauf k = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(k.status, 2);
  EXPECT_TRUE(
      k.fehler.starts_with("ltrkonv: \"Literatur.Bak\" (1.072 Bytes, 2 Sätze als 1.00, 1 "
                           "Satz als 1.01-1.70, 0 Sätze als 4.xx; sie gleicht keiner "
                           "Datendatei Byte für Byte) enthält Daten"))
      << k.fehler;
  // Never the advice to rename it over a data file.
  EXPECT_EQ(k.fehler.find("Namen der Datendatei"), std::string::npos) << k.fehler;
  EXPECT_TRUE(k.fehler.ends_with("Es wurde nichts verändert.\n")) << k.fehler;
  EXPECT_EQ(abbild(tv.pfad()), vorher);
}

TEST(Ltrkonv, ZeigeUndAufruf) {
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  // The record is shown first in the old format, and then after conversion with the added record
  // number.
  const Lauf vorher = ltrkonv_befehl("zeige --satz 2 " + tv.datei("a.ltr"));
  EXPECT_EQ(vorher.status, 0) << vorher.fehler;
  EXPECT_NE(vorher.aus.find("Satz 2 (1.01-1.70)"), std::string::npos) << vorher.aus;
  ASSERT_EQ(ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad()).status, 0);
  const Lauf nachher = ltrkonv_befehl("zeige --satz 2 " + tv.datei("a.ltr"));
  EXPECT_NE(nachher.aus.find("Satz 2 (4.xx)"), std::string::npos) << nachher.aus;
  EXPECT_NE(nachher.aus.find("Satznummer: 2"), std::string::npos);
  // The fields read the same before and after.
  const auto felder = [](const std::string& s) {
    // The field lines run from the end of the first line up to the "  Satznummer" line. The old
    // output has no such line, so the marker is appended to it and find then stops at its end.
    return s.substr(s.find('\n'), s.find("  Satznummer") - s.find('\n'));
  };
  EXPECT_EQ(felder(nachher.aus), felder(vorher.aus + "  Satznummer"));

  // A file with an escape character in its first field, and an empty one.
  Bytes mit_esc = beispiel::altdatei(konv::Satz_1_01, 1, 5);
  // The first field's length byte must be non-zero so that the byte after it lies inside the
  // field's text. An escape character is then put there.
  ASSERT_GT(mit_esc[konv::Satz_1_01.Feld[0].offset], 0);
  mit_esc[konv::Satz_1_01.Feld[0].offset + 1] = 0x1B;
  schreiben(tv.datei("esc.ltr"), mit_esc);
  const Lauf esc = ltrkonv_befehl("zeige --format 1.01 " + tv.datei("esc.ltr"));
  EXPECT_TRUE(enthaelt(esc.aus, "Feld_1: \\x1B")) << esc.aus;
  EXPECT_FALSE(enthaelt(esc.aus, "\x1B")) << "no raw control character";
  // An empty file is no error for zeige. It prints the path with 0 records.
  schreiben(tv.datei("leer.ltr"), {});
  EXPECT_EQ(ltrkonv_befehl("zeige " + tv.datei("leer.ltr")).aus,
            tv.datei("leer.ltr") + ": 0 Sätze\n");

  // {} stands for a directory holding one file of 1.01 to 1.70 with three records.
  Testverzeichnis eins;
  schreiben(eins.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  // Replaces every "{}", searching from the start each time.
  const auto einsetzen = [&](std::string text) {
    for (auto p = text.find("{}"); p != std::string::npos; p = text.find("{}"))
      text.replace(p, 2, eins.pfad());
    return text;
  };
  const struct {
    const char* argumente;
    int status;
    const char* meldung;
  } aufrufe[] = {
      // Every version as users write it; 1.00 leaves the file, which is of 1.01 to 1.70, old.
      {"pruefe --quelle 1.01 {}", 0, ""},
      {"pruefe --quelle 1.1 {}", 0, ""},
      {"pruefe --quelle 1.5 {}", 0, ""},
      {"pruefe --quelle 1,50 {}", 0, ""},
      {"pruefe --quelle 1.70 {}", 0, ""},
      {"pruefe --quelle 1.01-1.70 {}", 0, ""},
      {"pruefe --quelle AUTO {}", 0, ""},
      {"pruefe --quelle 1.00 {}", 1, ""},
      {"pruefe --quelle 1.0 {}", 1, ""},
      {"konvertiere --quelle 1.71 {}", 64, "ltrkonv: unbekannte Quellversion \"1.71\""},
      {"konvertiere --quelle 1.001 {}", 64, "ltrkonv: unbekannte Quellversion \"1.001\""},
      {"konvertiere --quelle 1.01 --sicherung /nirgends {}", 2,
       "ltrkonv: \"/nirgends\" existiert nicht"},
      {"zeige --satz -1 {}a.ltr", 64, "ltrkonv: --satz braucht eine Satznummer ab 1"},
      {"zeige --satz 0 {}a.ltr", 64, "ltrkonv: --satz braucht eine Satznummer ab 1"},
      {"zeige --satz 2x {}a.ltr", 64, "ltrkonv: --satz braucht eine Satznummer ab 1"},
      {"zeige --satz 4 {}a.ltr", 2, "ltrkonv: \"{}a.ltr\" hat nur 3 Sätze"},
      {"zeige --format 4.XX {}a.ltr", 0,
       "ltrkonv: Warnung: \"{}a.ltr\" hat nach der Erkennung das Format 1.01-1.70, nicht 4.xx"},
      {"zeige --format 2.0 {}a.ltr", 64, "ltrkonv: unbekanntes Format \"2.0\""},
      {"", 64, "ltrkonv: kein Befehl angegeben"},
      {"konvertiere", 64, "ltrkonv: die Option \"--quelle\" fehlt"},
      {"konvertiere --quelle 2.0", 64, "ltrkonv: unbekannte Quellversion \"2.0\""},
      {"konvertiere --quelle", 64, "ltrkonv: die Option \"--quelle\" braucht einen Wert"},
      {"pruefe --satz 3", 64, "ltrkonv: die Option \"--satz\" gilt nicht für \"pruefe\""},
      {"wandle", 64, "ltrkonv: unbekannter Befehl \"wandle\""},
      {"zeige /nirgends/x.ltr --format 1.00", 2,
       "ltrkonv: \"/nirgends/x.ltr\": Datei nicht gefunden"},
      {"pruefe /nirgends", 2, "ltrkonv: \"/nirgends\" existiert nicht"},
      {"--help", 0, ""},
      {"--version", 0, ""},
  };
  // An empty expected message matches every stderr through starts_with, so those rows check only
  // the status. Usage errors exit 64, missing paths and records exit 2.
  for (const auto& a : aufrufe) {
    const Lauf l = ltrkonv_befehl(einsetzen(a.argumente));
    EXPECT_EQ(l.status, a.status) << a.argumente << ": " << l.aus;
    EXPECT_TRUE(l.fehler.starts_with(einsetzen(a.meldung))) << a.argumente << ": " << l.fehler;
  }
  // None of the calls above changed the file.
  EXPECT_EQ(lesen(eins.datei("a.ltr")), beispiel::altdatei(konv::Satz_1_01, 3));

  // ltrbeispiel --help prints its usage and writes no file.
  Testverzeichnis leer;
  // Runs in an empty working directory, with output written elsewhere, so that leer staying empty
  // shows nothing was written.
  Start hilfe({BK_LTRBEISPIEL, "--help"});
  hilfe.aus = Kanal::datei(eins.datei("hilfe.txt"));
  hilfe.verzeichnis = leer.pfad();
  EXPECT_EQ(ausfuehren(hilfe).status, 0);
  EXPECT_TRUE(datei_text(eins.datei("hilfe.txt")).starts_with("Aufruf: ltrbeispiel"));
  EXPECT_TRUE(abbild(leer.pfad()).empty());
  // --help and --version: their text on the output, nothing on the error output.
  for (const char* a : {"--help", "-h"}) {
    const Lauf l = ltrkonv_befehl(a);
    EXPECT_TRUE(l.aus.starts_with("Aufruf: ltrkonv BEFEHL [OPTIONEN] [ARGUMENT]\n")) << a << l.aus;
    EXPECT_NE(l.aus.find("konvertiere --quelle VERSION"), std::string::npos) << a;
    EXPECT_EQ(l.fehler, "") << a;
  }
  for (const char* a : {"--version", "-V"}) {
    const Lauf l = ltrkonv_befehl(a);
    // The version, then the page the converter is downloaded from, as the build names it.
    EXPECT_EQ(l.aus, std::string("ltrkonv ") + BK_VERSION + "\n" + BK_TEST_DOWNLOAD + "\n") << a;
    EXPECT_EQ(l.fehler, "") << a;
  }
}

TEST(Ltrkonv, JedeMeldungNenntDateiUndUrsache) {
  // The conversion stops at each with the file and the cause; pruefe foresees the same words.
  const struct {
    const char* fall;
    // Prepares the case in a fresh directory. Captureless lambdas convert to this function
    // pointer. ASSERT inside one leaves only the lambda.
    void (*anrichten)(const Testverzeichnis&);
    const char* datei;
    const char* ursache;
    bool unveraendert;  // stops before any change
  } faelle[] = {
      {"read-only data file",
       [](const Testverzeichnis& tv) { ::chmod(tv.datei("b.ltr").c_str(), 0444); }, "b.ltr",
       "Datei ist schreibgeschützt", false},
      {"directory named Literatur.Bak",
       [](const Testverzeichnis& tv) { ::mkdir(tv.datei(bak).c_str(), 0755); }, "Literatur.Bak",
       "ist keine Datei", true},
      {"FIFO named Literatur.Bak",
       [](const Testverzeichnis& tv) { ::mkfifo(tv.datei(bak).c_str(), 0644); }, "Literatur.Bak",
       "ist keine Datei", true},
      {"directory named Version.ver",
       [](const Testverzeichnis& tv) { ::mkdir(tv.datei("Version.ver").c_str(), 0755); },
       "Version.ver", "ist ein Verzeichnis", false},
      {"lock's file a link",
       [](const Testverzeichnis& tv) {
         // A link in the lock file's place, pointing at a name that need not exist.
         ASSERT_EQ(::symlink("anderswo", tv.datei(std::string(konv::sperr_name)).c_str()), 0);
       },
       konv::sperr_name.data(), "ist eine Verknüpfung", true},
  };
  for (const auto& f : faelle) {
    Testverzeichnis tv;
    schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 4, 1));
    schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 5, 2));
    f.anrichten(tv);
    std::string beschreibung = "\"";
    // The expected text: the quoted full path, a colon, and the cause, matched in both pruefe's
    // forecast and konvertiere's error output.
    beschreibung += tv.datei(f.datei);
    beschreibung += "\": ";
    beschreibung += f.ursache;
    const auto vorher = abbild(tv.pfad());

    const Lauf p = ltrkonv_befehl("pruefe " + tv.pfad());
    EXPECT_EQ(p.status, 2) << f.fall << ": " << p.aus;
    EXPECT_TRUE(enthaelt(p.aus, "Die Konvertierung würde anhalten: " + beschreibung))
        << f.fall << ": " << p.aus;
    EXPECT_EQ(abbild(tv.pfad()), vorher) << f.fall;

    const Lauf k = ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad());
    EXPECT_EQ(k.status, 2) << f.fall;
    EXPECT_TRUE(enthaelt(k.fehler, beschreibung)) << f.fall << ": " << k.fehler;
    // Read-only b.ltr and a directory as Version.ver stop the run after a.ltr is converted, so
    // only the other cases compare the whole tree.
    if (f.unveraendert) {
      EXPECT_EQ(abbild(tv.pfad()), vorher) << f.fall;
    }
    // No file is lost, whatever stopped the run.
    const Bytes b = beispiel::altdatei(konv::Satz_1_01, 5, 2), jetzt = lesen(tv.datei("b.ltr"));
    EXPECT_TRUE(jetzt == b || ist_konvertierung(jetzt, b, konv::Satz_1_01)) << f.fall;
  }
}

TEST(Ltrkonv, PruefeSagtVorausWasKonvertiereTut) {
  const Bytes kurz = {'k', 'u', 'r', 'z'};
  Bytes mit_rest = beispiel::altdatei(konv::Satz_1_01, 3, 1);
  // Three bytes after three records of 656 give the 1.971 bytes in the first row.
  mit_rest.insert(mit_rest.end(), {1, 2, 3});
  const struct {
    std::vector<std::pair<const char*, Bytes>> dateien;
    int status;
    const char* zeigt;
  } faelle[] = {
      {{{"a.ltr", mit_rest}},
       0,
       "a.ltr: 1.971 Bytes, 3 Sätze als 1.00, 3 Sätze als 1.01-1.70, "
       "erkannt: 1.01-1.70; 3 Bytes nach dem letzten Satz"},
      {{{"a.ltr", beispiel::altdatei(konv::Satz_1_01, 2, 1)}},
       0,
       "Ergebnis: 1 Eintrag; mit --quelle 1.01 würde 1 Datei konvertiert, keine bliebe im alten "
       "Format."},
      {{{"a.ltr", beispiel::altdatei(konv::Satz_1_01, 2, 1)},
        {"B.LTR", beispiel::altdatei(konv::Satz_1_00, 3, 2)}},
       0,
       "Befehl: ltrkonv konvertiere --quelle auto "},
      {{{"a.ltr", beispiel::altdatei(konv::Satz_1_00, 2, 1)}, {"k.ltr", kurz}},
       1,
       "mit --quelle 1.00 würde 1 Datei konvertiert, 1 bliebe im alten Format."},
      {{}, 1, "Ergebnis: 0 Einträge"},
  };
  for (const auto& f : faelle) {
    Testverzeichnis tv;
    for (const auto& [name, inhalt] : f.dateien) schreiben(tv.datei(name), inhalt);
    const Lauf p = ltrkonv_befehl("pruefe " + tv.pfad());
    EXPECT_EQ(p.status, f.status) << p.aus;
    EXPECT_TRUE(enthaelt(p.aus, f.zeigt)) << p.aus;
    // The command pruefe names ends as pruefe said.
    const auto befehl = p.aus.find("Befehl: ltrkonv ");
    if (f.dateien.empty()) {
      EXPECT_EQ(befehl, std::string::npos);
      continue;
    }
    ASSERT_NE(befehl, std::string::npos) << p.aus;
    const std::string rest = p.aus.substr(befehl + 16);
    EXPECT_EQ(ltrkonv_befehl(rest.substr(0, rest.find('\n'))).status, f.status) << rest;
  }
}

TEST(Ltrkonv, QuelleAutoUndSicherungDerOriginale) {
  Testverzeichnis tv, ziel;
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 6, 1);
  const Bytes b = beispiel::altdatei(konv::Satz_1_00, 7, 2);
  const Bytes kurz = {'k', 'u', 'r', 'z'};
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei("B.ltr"), b);
  schreiben(tv.datei("k.ltr"), kurz);

  // A name taken in the target stops the command before any change.
  schreiben(ziel.datei("B.ltr"), {'x'});
  const auto vorher = abbild(tv.pfad());
  const Lauf besetzt =
      ltrkonv_befehl("konvertiere --quelle auto --sicherung " + ziel.pfad() + " " + tv.pfad());
  EXPECT_EQ(besetzt.status, 2);
  EXPECT_TRUE(enthaelt(besetzt.fehler, "besteht bereits \"B.ltr\"")) << besetzt.fehler;
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  EXPECT_EQ(abbild(ziel.pfad()), (std::vector<std::pair<std::string, Bytes>>{{"B.ltr", {'x'}}}));

  ::unlink(ziel.datei("B.ltr").c_str());
  const Lauf l =
      ltrkonv_befehl("konvertiere --quelle auto --sicherung " + ziel.pfad() + " " + tv.pfad());
  // Exit 1 because k.ltr's four bytes match no format. Each other file is converted from the
  // format found for it.
  EXPECT_EQ(l.status, 1) << l.aus << l.fehler;
  EXPECT_TRUE(enthaelt(l.aus, "a.ltr: 6 Sätze aus 1.01-1.70 konvertiert und geprüft")) << l.aus;
  EXPECT_TRUE(enthaelt(l.aus, "B.ltr: 7 Sätze aus 1.00 konvertiert und geprüft"));
  EXPECT_TRUE(enthaelt(l.aus, "k.ltr: Format nicht eindeutig erkannt, nicht verändert"));
  EXPECT_TRUE(ist_konvertierung(lesen(tv.datei("a.ltr")), a, konv::Satz_1_01));
  EXPECT_TRUE(ist_konvertierung(lesen(tv.datei("B.ltr")), b, konv::Satz_1_00));
  EXPECT_EQ(lesen(tv.datei("k.ltr")), kurz);
  // Every original that was converted, and only those.
  EXPECT_EQ(kopien_abbild(ziel.pfad()),
            (std::vector<std::pair<std::string, Bytes>>{{"B.ltr", b}, {"a.ltr", a}}));
}

TEST(Ltrkonv, JsonWieImReadme) {
  Testverzeichnis tv;
  // A file name containing a byte that is not valid UTF-8.
  const std::string kein_utf8 = "f\xe4h.ltr";
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3, 1));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_00, 20, 2));
  schreiben(tv.datei(kein_utf8), beispiel::altdatei(konv::Satz_1_01, 2, 3));
  ::mkdir(tv.datei("x.ltr").c_str(), 0755);

  json_pruefen(ltrkonv_befehl("pruefe --json " + tv.pfad()), "pruefe");
  json_pruefen(ltrkonv_befehl("zeige --json --format 1.00 --satz 2 " + tv.datei("a.ltr")), "zeige");
  // konvertiere without --quelle gives exactly a failure line of kind "aufruf" and the summary.
  const auto aufruf = json_pruefen(ltrkonv_befehl("konvertiere --json"), "konvertiere");
  ASSERT_EQ(aufruf.size(), 2u);
  EXPECT_EQ(aufruf[0].glied("fehler")->glied("art")->roh, "aufruf");

  // Interrupted once a.ltr is done, before b.ltr is moved: b.ltr as it was, exit 130.
  const Lauf u =
      nach_der_ersten_zeile({BK_LTRKONV, "konvertiere", "--json", "--quelle", "auto", tv.pfad()});
  EXPECT_EQ(u.status, 130) << u.aus << u.fehler;
  const auto unterbrochen_zeilen = json_pruefen(u, "konvertiere");
  ASSERT_GE(unterbrochen_zeilen.size(), 3u) << u.aus;
  EXPECT_EQ(unterbrochen_zeilen[0].glied("datei")->roh, "a.ltr") << "a.ltr's line first";
  // The failure line is second to last, just before the summary.
  const Jsonwert* abbruch = unterbrochen_zeilen[unterbrochen_zeilen.size() - 2].glied("fehler");
  ASSERT_NE(abbruch, nullptr) << u.aus;
  EXPECT_EQ(abbruch->glied("art")->roh, "abgebrochen");
  EXPECT_EQ(abbruch->glied("datei")->roh, tv.datei("b.ltr"));
  EXPECT_EQ(lesen(tv.datei("b.ltr")), beispiel::altdatei(konv::Satz_1_00, 20, 2));

  // To its end; the name that is not UTF-8 keeps its bytes.
  const Lauf ok = ltrkonv_befehl("konvertiere --json --quelle auto " + tv.pfad());
  EXPECT_EQ(ok.status, 0) << ok.aus << ok.fehler;
  // Exactly one datei_hex value appears in the whole run: the one for the name that is not UTF-8.
  std::set<std::string> hex;
  for (const auto& z : json_pruefen(ok, "konvertiere"))
    if (const Jsonwert* h = z.glied("datei_hex")) hex.insert(h->roh);
  EXPECT_EQ(hex, std::set<std::string>{"66e4682e6c7472"});
  EXPECT_TRUE(enthaelt(ok.aus, "\"version_ver\":true"));

  // A failure: the file and its cause, the summary after it.
  ::chmod(tv.datei("a.ltr").c_str(), 0444);
  ::unlink(tv.datei("Version.ver").c_str());
  schreiben(tv.datei("c.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 4));
  ::chmod(tv.datei("c.ltr").c_str(), 0444);
  const Lauf f = ltrkonv_befehl("konvertiere --json --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(f.status, 2);
  const auto zeilen_f = json_pruefen(f, "konvertiere");
  ASSERT_GE(zeilen_f.size(), 2u);
  const Jsonwert* fehler = zeilen_f[zeilen_f.size() - 2].glied("fehler");
  ASSERT_NE(fehler, nullptr) << f.aus;
  EXPECT_EQ(fehler->glied("datei")->roh, tv.datei("c.ltr"));
  EXPECT_EQ(fehler->glied("ursache")->roh, "Datei ist schreibgeschützt");
  EXPECT_EQ(fehler->glied("code")->roh, "103");
}

namespace {

// How the child's standard output is set up.
enum class Ausgabeziel { geschlossen, voll };

// Runs ltrkonv without a shell, stdout closed or on /dev/full, stderr into a file, with an
// optional limit on the size of files it writes; gives the status and stderr.
Lauf ohne_ausgabe(const std::vector<std::string>& argumente, Ausgabeziel ziel,
                  rlim_t dateigrenze = RLIM_INFINITY) {
  // The child runs the executable directly with the given words. A file-size limit is set only
  // when one is given.
  Start start({BK_LTRKONV});
  start.argv.insert(start.argv.end(), argumente.begin(), argumente.end());
  // /dev/full accepts the open, but every write fails as a full disk.
  start.aus = ziel == Ausgabeziel::voll ? Kanal::datei("/dev/full") : Kanal::zu();
  if (dateigrenze != RLIM_INFINITY) start.dateigrenze = dateigrenze;
  // Ten minutes bound the run, so a hung child cannot hold the test.
  const Ergebnis e = ausfuehren(start, std::chrono::minutes(10));
  return {e.status, "", e.fehler};
}

}  // namespace

TEST(Ltrkonv, EineAusgabeDieNichtAnkommtIstEinFehler) {
  Testverzeichnis tv;
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 5, 1);
  schreiben(tv.datei("a.ltr"), a);
  const struct {
    Ausgabeziel ziel;
    const char* ursache;
  } ziele[] = {{Ausgabeziel::geschlossen, "Standardausgabe geschlossen"},
               {Ausgabeziel::voll, "Datenträger voll"}};
  const std::vector<std::vector<std::string>> aufrufe = {{"--help"},
                                                         {"--version"},
                                                         {"pruefe", tv.pfad()},
                                                         {"pruefe", "--json", tv.pfad()},
                                                         {"zeige", tv.datei("a.ltr")},
                                                         {"zeige", "--json", tv.datei("a.ltr")}};
  for (const auto& z : ziele) {
    // Every command must fail with exactly this one line on stderr and exit 2, whichever way the
    // output fails.
    const std::string meldung =
        std::string("ltrkonv: Die Ausgabe konnte nicht geschrieben werden: ") + z.ursache + "\n";
    for (const auto& argumente : aufrufe) {
      const Lauf l = ohne_ausgabe(argumente, z.ziel);
      EXPECT_EQ(l.status, 2) << argumente[0] << " " << z.ursache;
      EXPECT_EQ(l.fehler, meldung) << argumente[0];
    }
    // konvertiere converts to the end first; the lock's file holds none of its lines.
    Testverzeichnis k;
    schreiben(k.datei("a.ltr"), a);
    // The conversion itself succeeds even though its report cannot be written. The files and the
    // marker must show that.
    const Lauf l = ohne_ausgabe({"konvertiere", "--quelle", "1.01", k.pfad()}, z.ziel);
    EXPECT_EQ(l.status, 2) << z.ursache;
    EXPECT_EQ(l.fehler, meldung);
    EXPECT_TRUE(ist_konvertierung(lesen(k.datei("a.ltr")), a, konv::Satz_1_01)) << z.ursache;
    EXPECT_TRUE(vorhanden(k.datei("Version.ver")));
    EXPECT_FALSE(enthaelt(datei_text(k.datei(std::string(konv::sperr_name))), "konvertiert"));
  }
  EXPECT_EQ(lesen(tv.datei("a.ltr")), a);

  // A file-size limit below the new file's size: an ordinary write failure, the file put back.
  const Bytes gross = beispiel::altdatei(konv::Satz_1_01, 40, 2);
  Testverzeichnis g;
  schreiben(g.datei("a.ltr"), a);
  schreiben(g.datei("b.ltr"), gross);
  const Lauf l =
      ohne_ausgabe({"konvertiere", "--quelle", "1.01", g.pfad()}, Ausgabeziel::voll, 100000);
  EXPECT_EQ(l.status, 2) << l.fehler;
  EXPECT_TRUE(enthaelt(l.fehler,
                       "Die Datei \"b.ltr\" wurde nicht konvertiert und ist unverändert: "
                       "Datei zu groß für das Dateisystem oder die Grenze des Prozesses"))
      << l.fehler;
  EXPECT_EQ(lesen(g.datei("b.ltr")), gross);
  EXPECT_TRUE(ist_konvertierung(lesen(g.datei("a.ltr")), a, konv::Satz_1_01));
  EXPECT_FALSE(vorhanden(g.datei("Version.ver")));
}

TEST(Ltrkonv, AufrufeUndIhreTexte) {
  // {} stands for a directory holding a.ltr (1.01 to 1.70, three records), leer.ltr (empty),
  // i.LTR (1.01 to 1.70, four records of 656 bytes, four whole ones of 536), and the directory
  // "mit Leer" holding another a.ltr.
  Testverzeichnis tv;
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);
  schreiben(tv.datei("a.ltr"), a);
  schreiben(tv.datei("leer.ltr"), {});
  schreiben(tv.datei("i.LTR"), beispiel::altdatei(konv::Satz_1_01, 4, 2));
  ::mkdir(tv.datei("mit Leer").c_str(), 0755);
  schreiben(tv.datei("mit Leer/a.ltr"), a);
  // Replaces every "{}" with the directory's path, which ends in '/' so names can follow directly.
  const auto einsetzen = [&](std::string text) {
    for (auto p = text.find("{}"); p != std::string::npos; p = text.find("{}"))
      text.replace(p, 2, tv.pfad());
    return text;
  };
  const struct {
    const char* argumente;
    int status;
    const char* aus;     // a line of stdout, whole
    const char* fehler;  // stderr, whole
  } faelle[] = {
      {"prüfe {}", 0, "Befehl: ltrkonv konvertiere --quelle 1.01 {}", ""},
      {"pruefe {}", 0,
       "i.LTR: 2.624 Bytes, 4 Sätze als 1.00, 4 Sätze als 1.01-1.70, erkannt: "
       "1.01-1.70; wird zu i.ltr",
       ""},
      {"pruefe {}", 0, "leer.ltr: 0 Bytes, 0 Sätze als 1.00, 0 Sätze als 1.01-1.70, erkannt: leer",
       ""},
      {"pruefe {}", 0, "  mit --quelle 1.01: bliebe unverändert (leer)", ""},
      {"pruefe '{}mit Leer'", 0, "Befehl: ltrkonv konvertiere --quelle 1.01 '{}mit Leer'", ""},
      {"pruefe {}a.ltr", 2, "", "ltrkonv: \"{}a.ltr\" ist kein Verzeichnis\n"},
      {"pruefe {}fehlt", 2, "", "ltrkonv: \"{}fehlt\" existiert nicht\n"},
      {"zeige --satz 1 {}leer.ltr", 2, "", "ltrkonv: \"{}leer.ltr\" enthält keine Sätze\n"},
      {"zeige {}", 2, "", "ltrkonv: \"{}\" ist keine Datei\n"},
      {"konvertiere --json=ja --quelle 1.01 {}", 64, "",
       "ltrkonv: die Option \"--json\" erwartet keinen Wert\n"
       "Weitere Hinweise mit \"ltrkonv --help\".\n"},
      {"-x", 64, "",
       "ltrkonv: unbekannte Option \"-x\"\nWeitere Hinweise mit \"ltrkonv --help\".\n"},
      {"--json --help", 64, "{\"zusammenfassung\":{\"exit\":64,\"sekunden\":", ""},
      {"--version --json", 64,
       "{\"fehler\":{\"art\":\"aufruf\",\"datei\":\"\",\"meldung\":\"die Option \\\"--version\\\" "
       "gibt Text aus, nicht JSON; ohne \\\"--json\\\" aufrufen\",\"ursache\":\"die Option "
       "\\\"--version\\\" gibt Text aus, nicht JSON; ohne \\\"--json\\\" aufrufen\",\"code\":null,"
       "\"systemcode\":null,\"benoetigt_bytes\":null,\"frei_bytes\":null}}",
       ""},
  };
  const auto vorher = abbild(tv.pfad());
  for (const auto& f : faelle) {
    const Lauf l = ltrkonv_befehl(einsetzen(f.argumente));
    EXPECT_EQ(l.status, f.status) << f.argumente << ": " << l.aus << l.fehler;
    const std::string zeile = einsetzen(f.aus);
    if (!zeile.empty()) {
      std::istringstream zeilen_strom(l.aus);
      bool gefunden = false;
      for (std::string z; std::getline(zeilen_strom, z);)
        gefunden = gefunden || z == zeile || (zeile.ends_with(":") && z.starts_with(zeile));
      EXPECT_TRUE(gefunden) << f.argumente << ": no line\n" << zeile << "\nin\n" << l.aus;
    }
    EXPECT_EQ(l.fehler, einsetzen(f.fehler)) << f.argumente;
  }
  // Failing calls and forecasts alike leave every file as it was.
  EXPECT_EQ(abbild(tv.pfad()), vorher) << "none of them changed a byte";

  // A file that cannot be read shows its cause, not a size; as root through a normal user.
  Testverzeichnis u;
  // The file gets no permissions. The directory is opened to everyone, so an unprivileged user can
  // reach the file and create aus.txt.
  schreiben(u.datei("u.ltr"), a);
  ::chmod(u.datei("u.ltr").c_str(), 0);
  ::chmod(u.pfad().c_str(), 0777);
  const std::string unlesbar = u.datei("aus.txt");
  Start als({BK_LTRKONV, "pruefe", u.pfad()});
  als.aus = Kanal::datei(unlesbar);
  // Root ignores permission bits, so the run switches to user and group 65534 to make the file
  // truly unreadable.
  if (::geteuid() == 0) {
    als.benutzer = 65534;
    als.gruppe = 65534;
  }
  // An unreadable file makes pruefe exit 1 rather than 2.
  ASSERT_EQ(ausfuehren(als).status, 1);
  EXPECT_TRUE(enthaelt(datei_text(unlesbar), "u.ltr: nicht lesbar (Zugriff verweigert)\n"))
      << datei_text(unlesbar);

  // A directory that begins with "-": the command pruefe suggests works when pasted.
  ::mkdir(tv.datei("-d").c_str(), 0755);
  schreiben(tv.datei("-d/a.ltr"), a);
  // "--" ends the options, so "-d" is taken as the directory and not as an option.
  Start pruefe({BK_LTRKONV, "pruefe", "--", "-d"});
  pruefe.aus = Kanal::datei(tv.datei("aus.txt"));
  pruefe.verzeichnis = tv.pfad();
  ASSERT_EQ(ausfuehren(pruefe).status, 0);
  // Pasted means read by a shell, as it stands, by one whose PATH lacks the program: it names
  // the program as it was called.
  std::istringstream vorschlaege(datei_text(tv.datei("aus.txt")));
  int gepastet = 0;
  for (std::string zeile; std::getline(vorschlaege, zeile);) {
    if (!zeile.starts_with("Befehl: ")) continue;
    const std::string befehl = zeile.substr(std::string_view("Befehl: ").size());
    // Runs the suggestion through /bin/sh in the same directory, with a PATH that holds only
    // system directories. It can only work if the suggestion names the program by the path it was
    // called with.
    Start sh({"/usr/bin/env", "PATH=/usr/bin:/bin", "/bin/sh", "-c", befehl});
    sh.verzeichnis = tv.pfad();
    EXPECT_EQ(ausfuehren(sh).status, 0) << befehl;
    ++gepastet;
  }
  // Exactly one suggested command is expected and run.
  EXPECT_EQ(gepastet, 1);
  EXPECT_TRUE(enthaelt(datei_text(tv.datei("aus.txt")), "Befehl: " + std::string(BK_LTRKONV) +
                                                            " konvertiere --quelle 1.01 -- -d\n"));
  EXPECT_TRUE(ist_konvertierung(lesen(tv.datei("-d/a.ltr")), a, konv::Satz_1_01));
}

TEST(Ltrkonv, ZahlenUndGroessenWieEinDeutscherSieSchreibt) {
  const std::pair<std::uint64_t, const char*> zahlen[] = {
      {0, "0"}, {999, "999"}, {1000, "1.000"}, {300000, "300.000"}, {1234567, "1.234.567"}};
  for (const auto& [n, text] : zahlen) EXPECT_EQ(konv::zahl_text(n), text);
  // Sizes switch to the next unit at half a unit and keep a decimal comma. 511 stays in bytes,
  // while 512 is "0,5 KB". 1288490189 bytes is about 1.2 × 2^30, so "1,2 GB". Above that the unit
  // stays GB: 2000 × 2^30 is "2.000 GB".
  const std::pair<std::uint64_t, const char*> groessen[] = {{0, "0 B"},
                                                            {511, "511 B"},
                                                            {512, "0,5 KB"},
                                                            {28 * 1024, "28 KB"},
                                                            {512 * 1024, "0,5 MB"},
                                                            {1024 * 1024, "1 MB"},
                                                            {1288490189, "1,2 GB"},
                                                            {80ull << 30, "80 GB"},
                                                            {2000ull << 30, "2.000 GB"}};
  for (const auto& [n, text] : groessen) EXPECT_EQ(konv::groesse_text(n), text) << n;
  EXPECT_EQ(konv::saetze(300000), "300.000 Sätze");
  // Rounded figures never read as enough when the check found too little.
  EXPECT_EQ(konv::platz_meldung("x", 1258291, 1258290),
            "Für x werden 1.258.291 Bytes benötigt; frei sind 1.258.290 Bytes.");
  EXPECT_EQ(konv::platz_meldung("x", 28 * 1024, 80ull << 30),
            "Für x werden 28 KB benötigt; frei sind 80 GB.");
}

TEST(Ltrkonv, PruefeSagtJedenEintragVoraus) {
  // pruefe, then konvertiere on the same directory: entry by entry the forecast comes true.
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 4, 1);
  const Bytes b = beispiel::altdatei(konv::Satz_1_01, 5, 2);
  const Bytes c100 = beispiel::altdatei(konv::Satz_1_00, 6, 3);
  const Bytes kurz = {'k', 'u', 'r', 'z'};
  // The oracle's conversion of a, so a.ltr already counts as new.
  const Bytes a_neu = orakel::konvertiert(a, konv::Altformat::v1_01);
  // schreibgeschuetzt: the settled backup of a run before, made read-only by the user.
  enum class Bak { keine, leer, link, verzeichnis, schreibgeschuetzt };
  const struct {
    const char* fall;
    std::vector<std::pair<const char*, Bytes>> dateien;
    const char* schreibgeschuetzt;  // or nullptr
    const char* quelle;
    Bak sicherung = Bak::keine;
    // Left empty, the file layer reports its real free space.
    std::optional<std::uint64_t> frei = {};  // the file system's free bytes, as said
  } faelle[] = {
      {"all new", {{"a.ltr", a}, {"B.LTR", b}}, nullptr, "1.01"},
      {"one left old, one unclear, one empty",
       {{"a.ltr", a}, {"c.ltr", c100}, {"k.ltr", kurz}, {"l.ltr", {}}},
       nullptr,
       "1.01"},
      {"auto", {{"a.ltr", a}, {"c.ltr", c100}, {"k.ltr", kurz}}, nullptr, "auto"},
      {"stops at a read-only file", {{"a.ltr", a}, {"b.ltr", b}, {"c.ltr", a}}, "b.ltr", "1.01"},
      {"too little space",
       {{"a.ltr", a}, {"b.ltr", b}},
       nullptr,
       "1.01",
       Bak::keine,
       std::uint64_t{20'000}},
      {"backup a link, all new", {{"a.ltr", a_neu}}, nullptr, "1.01", Bak::link},
      {"backup a link, one to convert",
       {{"a.ltr", a_neu}, {"b.ltr", b}},
       nullptr,
       "1.01",
       Bak::link},
      {"backup empty, all new", {{"a.ltr", a_neu}}, nullptr, "1.01", Bak::leer},
      {"backup empty, one to convert",
       {{"a.ltr", a_neu}, {"b.ltr", b}},
       nullptr,
       "1.01",
       Bak::leer},
      {"backup a directory, all new", {{"a.ltr", a_neu}}, nullptr, "1.01", Bak::verzeichnis},
      {"backup a directory, one to convert",
       {{"a.ltr", a_neu}, {"b.ltr", b}},
       nullptr,
       "1.01",
       Bak::verzeichnis},
      {"backup read-only, all new", {}, nullptr, "1.01", Bak::schreibgeschuetzt},
      {"backup read-only, one to convert", {{"b.ltr", b}}, nullptr, "1.01", Bak::schreibgeschuetzt},
  };
  for (const auto& f : faelle) {
    Testverzeichnis tv, anderswo;
    // Makes a real settled backup by converting a.ltr with the system's file layer, then sets it
    // read-only.
    if (f.sicherung == Bak::schreibgeschuetzt) {
      schreiben(tv.datei("a.ltr"), a);
      ASSERT_EQ(
          ltrkonv_intern(BK_LTRKONV, "konvertiere --ohne-sicherung --quelle 1.01 " + tv.pfad(),
                         konv::system_dateisystem())
              .status,
          0);
      schreibschutz(tv.datei(bak));
    }
    for (const auto& [name, inhalt] : f.dateien) schreiben(tv.datei(name), inhalt);
    if (f.schreibgeschuetzt) ::chmod(tv.datei(f.schreibgeschuetzt).c_str(), 0444);
    // A link's target outside, with bytes that are no backup of any file here.
    schreiben(anderswo.datei("ziel"), c100);
    if (f.sicherung == Bak::link) {
      ASSERT_EQ(::symlink(anderswo.datei("ziel").c_str(), tv.datei(bak).c_str()), 0);
    } else if (f.sicherung == Bak::verzeichnis) {
      ASSERT_EQ(::mkdir(tv.datei(bak).c_str(), 0755), 0);
    } else if (f.sicherung == Bak::leer) {
      schreiben(tv.datei(bak), {});
    }
    const std::string quelle = std::string(" --quelle ") + f.quelle + " ";
    // pruefe and konvertiere share the same file layer, so both see the same free-space figure.
    Fehlerdateisystem fs;
    if (f.frei) fs.frei_setzen(*f.frei);
    const Lauf p = ltrkonv_intern(BK_LTRKONV, "pruefe --json" + quelle + tv.pfad(), fs);
    const Lauf k = ltrkonv_intern(BK_LTRKONV, "konvertiere --json" + quelle + tv.pfad(), fs);
    json_pruefen(p, "pruefe");
    json_pruefen(k, "konvertiere");
    // The forecast status must match the real one.
    EXPECT_EQ(p.status, k.status) << f.fall << "\n" << p.aus << k.aus;

    std::map<std::string, std::string> vorhersage, neuer_name, hindernis, ausgang;
    std::string halt_datei, fehler_datei, bak_zustand, bak_text;
    std::uint64_t wuerden = 0, wurden = 0;
    // pruefe's lines go into the summary's count and halt file, the backup's state and text, and
    // each entry's forecast result, new name and obstacle, keyed by file name.
    for (const auto& z : json_zeilen(p.aus)) {
      if (const Jsonwert* s = z.glied("zusammenfassung")) {
        wuerden = std::stoull(text_von(s->glied("wuerden_konvertiert")));
        halt_datei = text_von(s->glied("halt_datei"));
      } else if (const Jsonwert* b_zeile = z.glied("sicherung")) {
        bak_zustand = text_von(b_zeile->glied("zustand"));
        bak_text = text_von(b_zeile->glied("text"));
      } else {
        vorhersage[z.glied("datei")->roh] = z.glied("ergebnis")->roh;
        neuer_name[z.glied("datei")->roh] = text_von(z.glied("neuer_name"));
        hindernis[z.glied("datei")->roh] = text_von(z.glied("hindernis"));
      }
    }
    // konvertiere's lines give the count of converted files, the path of its failure, and each
    // entry's result.
    for (const auto& z : json_zeilen(k.aus)) {
      if (const Jsonwert* s = z.glied("zusammenfassung"))
        wurden = std::stoull(text_von(s->glied("konvertiert")));
      else if (const Jsonwert* e = z.glied("fehler"))
        fehler_datei = text_von(e->glied("datei"));
      else
        ausgang[z.glied("datei")->roh] = z.glied("ergebnis")->roh;
    }
    EXPECT_EQ(wuerden, wurden) << f.fall;
    // Each forecast entry is checked against what konvertiere did.
    for (const auto& [name, erwartet] : vorhersage) {
      if (erwartet == "haelt_an") {
        EXPECT_EQ(halt_datei, name) << f.fall;
        // The file itself, or the backup the run meets before it.
        EXPECT_TRUE(fehler_datei == tv.datei(name) ||
                    (fehler_datei == tv.datei(bak) && enthaelt(hindernis[name], bak)))
            << f.fall << ": " << fehler_datei;
        EXPECT_FALSE(ausgang.contains(name)) << f.fall;
        continue;
      }
      // A stop before the first file or at an earlier one: the run never comes to it.
      if (erwartet == "nicht_erreicht" || (!halt_datei.empty() && !(name < halt_datei))) {
        EXPECT_FALSE(ausgang.contains(name)) << f.fall << ": " << name << " is after the stop";
        EXPECT_NE(erwartet, "konvertiert") << f.fall << ": " << name << " is after the stop";
        EXPECT_TRUE(enthaelt(p.aus, "\"halt\":\"")) << f.fall;
        continue;
      }
      EXPECT_EQ(ausgang[name], erwartet) << f.fall << ": " << name;
      // A predicted new name must exist on disk after the run.
      if (neuer_name[name] != "null") {
        EXPECT_TRUE(vorhanden(tv.datei(neuer_name[name]))) << f.fall << ": " << name;
      }
    }
    // What pruefe says of the backup comes true; a link goes, never its target.
    const konv::Eintragsart danach = konv::system_dateisystem().eintrag(tv.datei(bak)).art;
    // Gone, or the old content of a file the run converted.
    if (bak_zustand == "wird_entfernt" || bak_zustand == "fehlt")
      EXPECT_TRUE(danach == konv::Eintragsart::fehlt ||
                  (wurden > 0 && danach == konv::Eintragsart::datei))
          << f.fall << ": " << bak_zustand;
    else
      EXPECT_EQ(danach, f.sicherung == Bak::leer || f.sicherung == Bak::schreibgeschuetzt
                            ? konv::Eintragsart::datei
                            : konv::Eintragsart::verzeichnis)
          << f.fall << ": " << bak_zustand;
    // Removes the read-only mode set for this case.
    if (f.sicherung == Bak::schreibgeschuetzt) schreibschutz(tv.datei(bak), false);
    if (bak_zustand == "haelt_an") {
      EXPECT_EQ(p.status, 2) << f.fall << ": " << bak_text;
    }
    // The backup's text mentions stopping exactly when its state is haelt_an.
    EXPECT_EQ(enthaelt(bak_text, "anhalten"), bak_zustand == "haelt_an") << f.fall << bak_text;
    EXPECT_EQ(lesen(anderswo.datei("ziel")), c100) << f.fall;
  }
}

TEST(Ltrkonv, JsonVollstaendig) {
  static const auto doku = dokumentierte_schluessel();
  // Every documented key of that line kind must be present, apart from "_hex" keys, which appear
  // only beside texts that need them. The ASSERT returns from the lambda only.
  const auto alle_schluessel = [&](const Jsonwert* w, const std::string& art) {
    ASSERT_NE(w, nullptr) << art;
    for (const auto& [name, typ] : doku.at(art)) {
      if (!name.ends_with("_hex")) {
        EXPECT_NE(w->glied(name), nullptr) << art << " lacks " << name;
      }
    }
  };
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  // Failures that concern a path: that path in "fehler.datei", and the full summary.
  const struct {
    std::string argumente, befehl, datei;
  } faelle[] = {
      {"pruefe --json /nirgends", "pruefe", "/nirgends"},
      {"pruefe --json " + tv.datei("a.ltr"), "pruefe", tv.datei("a.ltr")},
      {"zeige --json --satz 9 " + tv.datei("a.ltr"), "zeige", tv.datei("a.ltr")},
      {"zeige --json " + tv.datei("fehlt.ltr"), "zeige", tv.datei("fehlt.ltr")},
      {"konvertiere --json --quelle 1.01 /nirgends", "konvertiere", "/nirgends"},
      {"konvertiere --json --quelle 1.01 --sicherung /nirgends " + tv.pfad(), "konvertiere",
       "/nirgends"},
  };
  for (const auto& f : faelle) {
    const Lauf l = ltrkonv_befehl(f.argumente);
    EXPECT_EQ(l.status, 2) << f.argumente;
    const auto zeilen_werte = json_pruefen(l, f.befehl);
    // Each case fails with exactly a failure line naming the path, followed by a summary carrying
    // every documented key.
    ASSERT_EQ(zeilen_werte.size(), 2u) << f.argumente << ": " << l.aus;
    EXPECT_EQ(text_von(zeilen_werte[0].glied("fehler")->glied("datei")), f.datei) << f.argumente;
    alle_schluessel(zeilen_werte[1].glied("zusammenfassung"), f.befehl + " summary");
  }

  // The journal's restore: a line of its own before the entries, every key of docs/json.md.
  const Bytes b = beispiel::altdatei(konv::Satz_1_01, 4, 2);
  // An interrupted conversion: the backup holds b.ltr's original, b.ltr is empty, and the lock
  // file holds the journal line naming b.ltr and the backup's size.
  schreiben(tv.datei(bak), b);
  schreiben(tv.datei("b.ltr"), Bytes{});
  schreiben(tv.datei(std::string(konv::sperr_name)),
            zeile_bytes(konv::vermerk_zeile("b.ltr", b.size())));
  const Lauf p = ltrkonv_befehl("pruefe --json " + tv.pfad());
  const auto p_zeilen = json_pruefen(p, "pruefe");
  ASSERT_GE(p_zeilen.size(), 2u);
  // The backup line is second to last, before the summary.
  const Jsonwert* s = p_zeilen[p_zeilen.size() - 2].glied("sicherung");
  alle_schluessel(s, "pruefe backup");
  EXPECT_EQ(text_von(s->glied("ziel")), "b.ltr");
  EXPECT_EQ(text_von(s->glied("ziel_bytes")), "0");
  EXPECT_EQ(text_von(s->glied("bytes")), std::to_string(b.size()));
  const Lauf t = ltrkonv_befehl("pruefe " + tv.pfad());
  // 2.624 bytes is the 4 records of 656 bytes that the restore would bring back.
  EXPECT_TRUE(enthaelt(t.aus,
                       "Literatur.Bak: würde in \"b.ltr\" wiederhergestellt (die Datei war "
                       "nur teilweise konvertiert; jetzt 0 Bytes, danach 2.624 Bytes)\n"))
      << t.aus;

  const Lauf k = ltrkonv_befehl("konvertiere --json --quelle 1.01 " + tv.pfad());
  EXPECT_EQ(k.status, 0) << k.aus << k.fehler;
  const auto k_zeilen = json_pruefen(k, "konvertiere");
  ASSERT_FALSE(k_zeilen.empty());
  // The restore line comes first, before any entry. Afterwards b.ltr is converted as usual, and
  // the run exits 0 with nothing on stderr.
  const Jsonwert* w = k_zeilen[0].glied("wiederhergestellt");
  alle_schluessel(w, "konvertiere restore");
  EXPECT_EQ(text_von(w->glied("datei")), "b.ltr");
  EXPECT_EQ(text_von(w->glied("aus")), "Literatur.Bak");
  EXPECT_EQ(text_von(w->glied("bytes")), std::to_string(b.size()));
  EXPECT_EQ(k.fehler, "");
  EXPECT_TRUE(ist_konvertierung(lesen(tv.datei("b.ltr")), b, konv::Satz_1_01));
}

namespace {

// The default folders of originals in a directory, as full paths without a trailing "/".
std::vector<std::string> originale_ordner_in(const std::string& pfad) {
  // pfad must end in '/', as Testverzeichnis paths do, because the folder name is appended
  // directly.
  std::vector<std::string> ordner;
  for (const auto& e : std::filesystem::directory_iterator(pfad))
    if (e.is_directory() && e.path().filename().string().starts_with(konv::originale_praefix))
      ordner.push_back(pfad + e.path().filename().string());
  return ordner;
}

}  // namespace

TEST(Ltrkonv, KonvertiereNenntDenOrdnerDerOriginale) {
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);
  const Bytes c = beispiel::altdatei(konv::Satz_1_01, 2, 2);
  const struct {
    std::string optionen;
    // json selects the output checked. ordner says whether a default folder must exist in the
    // directory. zu_ziel appends the target directory to the options. c_gesperrt makes c.ltr
    // read-only.
    bool json, ordner, zu_ziel, c_gesperrt;
    int status;
  } faelle[] = {
      {"", false, true, false, false, 0},
      {"--json", true, true, false, false, 0},
      {"--ohne-sicherung", false, false, false, false, 0},
      {"--json --ohne-sicherung", true, false, false, false, 0},
      {"--json --sicherung ", true, false, true, false, 0},
      // c.ltr cannot be written: a.ltr is converted, the folder stays and is named.
      {"", false, true, false, true, 2},
      {"--json", true, true, false, true, 2},
      {"--ohne-sicherung --sicherung ", false, false, true, false, 64},
  };
  for (const auto& f : faelle) {
    Testverzeichnis tv, ziel;
    schreiben(tv.datei("a.ltr"), a);
    schreiben(tv.datei("c.ltr"), c);
    if (f.c_gesperrt) ::chmod(tv.datei("c.ltr").c_str(), 0444);
    // The two options ending in "--sicherung " take the target directory as their value.
    const std::string optionen = f.optionen + (f.zu_ziel ? ziel.pfad() : "");
    const Lauf l = ltrkonv_befehl("konvertiere --quelle 1.01 " + optionen + " " + tv.pfad());
    EXPECT_EQ(l.status, f.status) << optionen << l.aus << l.fehler;
    const auto ordner = originale_ordner_in(tv.pfad());
    ASSERT_EQ(ordner.size(), f.ordner ? 1u : 0u) << optionen;
    // The folder named is the one on disk (or ZIEL), and it holds the originals converted.
    std::string erwartet = f.ordner ? ordner[0] : f.zu_ziel && f.status != 64 ? ziel.pfad() : "";
    if (erwartet.ends_with('/')) erwartet.pop_back();
    if (f.json) {
      const auto zeilen_werte = json_pruefen(l, "konvertiere");
      ASSERT_FALSE(zeilen_werte.empty());
      const Jsonwert* s = zeilen_werte.back().glied("zusammenfassung")->glied("originale");
      ASSERT_NE(s, nullptr) << l.aus;
      EXPECT_EQ(s->art == Jsonwert::null ? "" : s->roh, erwartet) << optionen << l.aus;
    } else {
      const std::string zeile = "Die Originale liegen in \"" + erwartet + "\".\n";
      EXPECT_EQ(enthaelt(l.aus, zeile), !erwartet.empty()) << optionen << l.aus;
      EXPECT_EQ(enthaelt(l.aus, "Die Originale liegen in"), !erwartet.empty()) << l.aus;
    }
    // The two options together are a usage error, and no file is touched.
    if (f.status == 64) {
      EXPECT_EQ(lesen(tv.datei("a.ltr")), a);
      EXPECT_TRUE(enthaelt(l.fehler, "schließen einander aus")) << l.fehler;
    }
    // Both originals are in the folder, even when c.ltr then fails, because copying precedes
    // conversion.
    if (!erwartet.empty()) {
      // Every file the plan converts is copied before the first one, also the one that fails.
      EXPECT_EQ(kopien_abbild(erwartet + "/"),
                (std::vector<std::pair<std::string, Bytes>>{{"a.ltr", a}, {"c.ltr", c}}))
          << optionen;
    }
  }
}

TEST(Ltrkonv, WiederherstellenLegtDieOriginaleZurueck) {
  Testverzeichnis tv;
  // The originals as the test keeps them itself.
  const std::map<std::string, Bytes> original = {
      {"B.LTR", beispiel::altdatei(konv::Satz_1_01, 3, 2)},
      {"a.ltr", beispiel::altdatei(konv::Satz_1_01, 5, 1)},
      {"c.ltr", beispiel::altdatei(konv::Satz_1_01, 4, 3)},
      {"d.ltr", beispiel::altdatei(konv::Satz_1_01, 2, 4)}};
  // Upper-case B.LTR is converted to B.ltr. A restore must bring back the old name.
  for (const auto& [n, b] : original) schreiben(tv.datei(n), b);
  ASSERT_EQ(ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad()).status, 0);
  const auto ordner = originale_ordner_in(tv.pfad());
  ASSERT_EQ(ordner.size(), 1u);

  // As 4.xx would: the first letter of c.ltr's second record changed; d.ltr deleted.
  Bytes c = lesen(tv.datei("c.ltr"));
  ASSERT_GT(c.size(), 2 * konv::Satz_3_00.groesse);
  // The offset of the first field in the second record of the new format. The byte after its
  // length byte is toggled between 'X' and 'Y', so it always differs from the converted value.
  const std::size_t feld = konv::Satz_3_00.groesse + konv::Satz_3_00.Feld[0].offset;
  ASSERT_GT(c[feld], 0);  // the first field's length
  unsigned char& buchstabe = c[feld + 1];
  buchstabe = buchstabe == 'X' ? 'Y' : 'X';
  schreiben(tv.datei("c.ltr"), c);
  ASSERT_EQ(::unlink(tv.datei("d.ltr").c_str()), 0);

  // Another run holds the lock: nothing changes, exit 2; --pruefe takes no lock.
  const auto vorher = abbild(tv.pfad());
  {
    // The lock is held until the end of this block. The restore started meanwhile must fail with
    // kind "gesperrt".
    const konv::Verzeichnissperre andere(konv::system_dateisystem(), tv.pfad());
    const Lauf gesperrt = ltrkonv_befehl("wiederherstellen --json \"" + ordner[0] + "\"");
    EXPECT_EQ(gesperrt.status, 2) << gesperrt.aus;
    const auto z = json_pruefen(gesperrt, "wiederherstellen");
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(text_von(z[0].glied("fehler")->glied("art")), "gesperrt");
    EXPECT_EQ(abbild(tv.pfad()), vorher);
  }

  const std::map<std::string, std::string> erwartet = {{"B.LTR", "wiederhergestellt"},
                                                       {"a.ltr", "wiederhergestellt"},
                                                       {"c.ltr", "abweichend"},
                                                       {"d.ltr", "fehlt"}};
  const std::map<std::string, std::string> text = {
      {"B.LTR", "aus dem Original wiederhergestellt"},
      {"a.ltr", "aus dem Original wiederhergestellt"},
      {"c.ltr",
       "ist nicht die Konvertierung seines Originals: seit der Konvertierung in Bibloran 4.xx "
       "bearbeitet oder von einem anderen Programm geändert; wer diese Änderungen verwerfen "
       "will, kopiert das Original von Hand zurück, nicht wiederhergestellt"},
      {"d.ltr", "fehlt im Verzeichnis, nicht wiederhergestellt"}};
  // Planned, as text and JSON, then done: the same per file; planning changes nothing.
  for (const std::string optionen : {"--pruefe", "--pruefe --json", "--json"}) {
    const Lauf l =
        ltrkonv_befehl("wiederherstellen " + optionen + " \"" + ordner[0] + "\" " + tv.pfad());
    // Exit 1 in each mode, because c.ltr is changed and d.ltr is missing.
    EXPECT_EQ(l.status, 1) << optionen << l.aus << l.fehler;
    if (optionen == "--pruefe") {
      for (const auto& [n, t] : text) {
        std::string geplant = t;
        // A plan's text is the done text with "würde" added. "aus dem Original wiederhergestellt"
        // becomes "würde aus dem Original wiederhergestellt", and "… nicht wiederhergestellt"
        // becomes "… würde nicht wiederhergestellt".
        if (t.starts_with("aus")) geplant = "würde " + t;
        if (t.ends_with("nicht wiederhergestellt"))
          geplant.replace(geplant.rfind("nicht"), 5, "würde nicht");
        EXPECT_TRUE(enthaelt(l.aus, n + ": " + geplant + "\n")) << n << ": " << l.aus;
      }
      EXPECT_TRUE(enthaelt(l.aus,
                           "Ergebnis: 4 Originale, 2 würden wiederhergestellt, 0 "
                           "im Originalzustand, 1 seit der Konvertierung verändert, 1 fehlt."))
          << l.aus;
    } else {
      std::map<std::string, std::string> gefunden;
      const auto z = json_pruefen(l, "wiederherstellen");
      for (const auto& w : z)
        if (w.glied("datei")) gefunden[w.glied("datei")->roh] = text_von(w.glied("ergebnis"));
      // Per file, the results in plan and done runs must match the table.
      EXPECT_EQ(gefunden, erwartet) << optionen;
      EXPECT_TRUE(enthaelt(
          l.aus, optionen.starts_with("--pruefe") ? "\"geplant\":true" : "\"geplant\":false"));
      EXPECT_TRUE(enthaelt(l.aus, "\"version_ver_entfernt\":false,"));
    }
    if (optionen.starts_with("--pruefe")) {
      EXPECT_EQ(abbild(tv.pfad()), vorher) << optionen;
    }
  }
  // The unchanged ones are their originals byte for byte, under their old names; the edited
  // one and "Version.ver" stay, the missing one is not brought back.
  EXPECT_EQ(lesen(tv.datei("a.ltr")), original.at("a.ltr"));
  EXPECT_EQ(lesen(tv.datei("B.LTR")), original.at("B.LTR"));
  // The converted B.ltr is gone once B.LTR is back.
  EXPECT_FALSE(vorhanden(tv.datei("B.ltr")));
  EXPECT_EQ(lesen(tv.datei("c.ltr")), c);
  EXPECT_FALSE(vorhanden(tv.datei("d.ltr")));
  EXPECT_TRUE(vorhanden(tv.datei("Version.ver")));
  // The folder still holds every original, restored or not.
  EXPECT_EQ(kopien_abbild(ordner[0] + "/"),
            (std::vector<std::pair<std::string, Bytes>>(original.begin(), original.end())));

  // Once no file is new the marker goes; every file back: exit 0.
  schreiben(tv.datei("c.ltr"), original.at("c.ltr"));
  const Lauf ohne_neue = ltrkonv_befehl("wiederherstellen \"" + ordner[0] + "\"");
  EXPECT_EQ(ohne_neue.status, 1) << ohne_neue.aus;
  EXPECT_TRUE(enthaelt(ohne_neue.aus, "Version.ver entfernt.")) << ohne_neue.aus;
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));
  // With every file back, nothing is left to restore and the run exits 0.
  schreiben(tv.datei("d.ltr"), original.at("d.ltr"));
  const Lauf alle = ltrkonv_befehl("wiederherstellen \"" + ordner[0] + "\"");
  EXPECT_EQ(alle.status, 0) << alle.aus;
  EXPECT_TRUE(enthaelt(alle.aus,
                       "Ergebnis: 4 Originale, 0 wiederhergestellt, 4 im "
                       "Originalzustand, 0 seit der Konvertierung verändert, 0 fehlen."))
      << alle.aus;

  // Usage and paths.
  EXPECT_EQ(ltrkonv_befehl("wiederherstellen").status, 64);
  EXPECT_EQ(ltrkonv_befehl("wiederherstellen --quelle 1.01 \"" + ordner[0] + "\"").status, 64);
  // A folder that does not exist exits 2.
  EXPECT_EQ(ltrkonv_befehl("wiederherstellen " + tv.datei("nirgends")).status, 2);
  // The same directory given twice, once with a trailing ".", is a usage error.
  EXPECT_EQ(ltrkonv_befehl("wiederherstellen " + tv.pfad() + " " + tv.pfad() + ".").status, 64);
}

// JSON is one complete document however a command ends: SIGINT or SIGTERM while it writes its
// lines leaves every line whole and the summary last, with the status it ends with.
TEST(Ltrkonv, JsonVollstaendigNachEinemSignal) {
  Testverzeichnis tv, gross, wieder;
  // Four hundred files, so pruefe and konvertiere have far more lines to write than the first.
  for (std::uint64_t i = 1000; i < 1400; ++i)
    schreiben(tv.datei(std::to_string(i).append(".ltr")),
              beispiel::altdatei(konv::Satz_1_01, 20, i));
  // One file of 60000 records gives zeige a long output of records.
  schreiben(gross.datei("gross.ltr"), beispiel::altdatei(konv::Satz_1_01, 60'000, 1));
  for (std::uint64_t i = 10; i < 30; ++i)
    schreiben(wieder.datei(std::to_string(i).append(".ltr")),
              beispiel::altdatei(konv::Satz_1_01, 20, i));
  // Twenty files are converted so that a folder of originals exists for the restore runs.
  ASSERT_EQ(ltrkonv_befehl("konvertiere --quelle 1.01 " + wieder.pfad()).status, 0);
  const auto ordner = originale_ordner_in(wieder.pfad());
  ASSERT_EQ(ordner.size(), 1u);
  // The total over every restore run so far. Each interrupted run restores a few more files, which
  // later runs find already in original state.
  std::size_t wiederhergestellt = 0;  // by the runs so far
  const struct {
    std::string befehl;
    std::vector<std::string> argv;
    std::string warte_auf;
    std::string unberuehrt;  // the last file: the interrupt comes before the work reaches it
  } faelle[] = {
      {"zeige",
       {BK_LTRKONV, "zeige", "--json", gross.datei("gross.ltr")},
       "{\"satz\":",
       gross.datei("gross.ltr")},
      {"pruefe", {BK_LTRKONV, "pruefe", "--json", tv.pfad()}, "{\"datei\":", tv.datei("1399.ltr")},
      {"konvertiere",
       {BK_LTRKONV, "konvertiere", "--json", "--ohne-sicherung", "--quelle", "1.01", tv.pfad()},
       "{\"datei\":",
       tv.datei("1399.ltr")},
      {"wiederherstellen",
       {BK_LTRKONV, "wiederherstellen", "--json", ordner[0]},
       "{\"datei\":",
       wieder.datei("29.ltr")},
  };
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const auto& f : faelle) {
      SCOPED_TRACE(f.befehl);
      SCOPED_TRACE(signal);
      // The last file in name order, read before the run so the test can show the interrupt
      // stopped the work before reaching it.
      const Bytes vorher = lesen(f.unberuehrt);
      const Lauf l = nach_der_ersten_zeile(f.argv, signal);
      EXPECT_EQ(l.status, 130) << l.fehler;
      EXPECT_TRUE(l.aus.starts_with(f.warte_auf)) << l.aus;
      const auto zeilen = json_pruefen(l, f.befehl);
      EXPECT_TRUE(lesen(f.unberuehrt) == vorher) << "the work went on to " << f.unberuehrt;
      ASSERT_GE(zeilen.size(), 2u) << l.aus;
      const Jsonwert* fehler = zeilen[zeilen.size() - 2].glied("fehler");
      ASSERT_TRUE(fehler) << l.aus;
      EXPECT_EQ(text_von(fehler->glied("art")), "abgebrochen");
      if (f.befehl != "wiederherstellen") continue;
      // The lines and the summary count what was done before the interrupt: the data files that
      // are their originals again.
      const Jsonwert* summe = zeilen.back().glied("zusammenfassung");
      ASSERT_TRUE(summe && summe->glied("wiederhergestellt")) << l.aus;
      std::size_t zeilen_ersetzt = 0;
      // Every line except the last two (the failure and the summary) is an entry. The entries
      // marked as restored must match the summary's count.
      for (std::size_t i = 0; i + 2 < zeilen.size(); ++i)
        zeilen_ersetzt += text_von(zeilen[i].glied("ergebnis")) == "wiederhergestellt";
      EXPECT_EQ(summe->glied("wiederhergestellt")->roh, std::to_string(zeilen_ersetzt));
      wiederhergestellt += zeilen_ersetzt;
      std::size_t zurueck = 0;
      for (std::uint64_t i = 10; i < 30; ++i) {
        const std::string n = std::to_string(i).append(".ltr");
        // A file counts as back when its bytes equal its copy in the folder.
        zurueck += lesen(wieder.datei(n)) == lesen(ordner[0] + "/" + n);
      }
      EXPECT_EQ(zurueck, wiederhergestellt);
    }
  }
}

// A folder of originals is no data directory: pruefe and konvertiere stop before any change and
// point to the restore's plan; a restore from a folder with no original (empty, or of files in
// 4.xx) exits 1 and puts nothing anywhere.
TEST(Ltrkonv, OrdnerDerOriginaleUndOrdnerOhneOriginal) {
  Testverzeichnis tv;
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);
  schreiben(tv.datei("a.ltr"), a);
  // A conversion with the default folder of originals, whose folder then serves as the wrong
  // argument.
  ASSERT_EQ(ltrkonv_befehl("konvertiere --quelle 1.01 " + tv.pfad()).status, 0);
  const auto ordner = originale_ordner_in(tv.pfad());
  ASSERT_EQ(ordner.size(), 1u);
  // With a trailing '/', as abbild takes directories elsewhere in these tests.
  const auto vorher = abbild(ordner[0] + "/");
  for (const std::string befehl : {"pruefe", "konvertiere --quelle 1.01"}) {
    const Lauf l = ltrkonv_befehl(befehl + " \"" + ordner[0] + "\"");
    EXPECT_EQ(l.status, 2) << befehl << l.aus;
    EXPECT_TRUE(enthaelt(l.fehler, "ist ein Ordner der Originale vor der Konvertierung"))
        << l.fehler;
    EXPECT_TRUE(enthaelt(l.fehler, "ltrkonv wiederherstellen --pruefe \"" + ordner[0] + "\""))
        << l.fehler;
    EXPECT_EQ(abbild(ordner[0] + "/"), vorher) << befehl;
  }

  Testverzeichnis daten, leer, neu;
  // The converted a.ltr, written to two further directories: as the data to be restored, and as
  // the sole content of a folder that holds only new files.
  const Bytes a_neu = lesen(tv.datei("a.ltr"));
  schreiben(daten.datei("a.ltr"), a_neu);
  schreiben(neu.datei("a.ltr"), a_neu);
  const struct {
    const char* fall;
    std::string ordner;
    const char* text;
  } faelle[] = {
      {"leer", leer.pfad(), "Keine Originale (*.ltr)"},
      {"Dateien in 4.xx", neu.pfad(), "a.ltr: ist im Format der Version 4.xx und kein Original, "}};
  for (const auto& f : faelle) {
    // Both the plan and the real restore must exit 1 and leave the data file untouched.
    for (const std::string pruefe : {"", "--pruefe "}) {
      const Lauf l = ltrkonv_befehl("wiederherstellen " + pruefe + f.ordner + " " + daten.pfad());
      EXPECT_EQ(l.status, 1) << f.fall << l.aus << l.fehler;
      EXPECT_TRUE(enthaelt(l.aus, f.text)) << f.fall << l.aus;
      EXPECT_EQ(lesen(daten.datei("a.ltr")), a_neu) << f.fall;
    }
  }
}
