/*
 * Tests the file layer: EA_Fehler codes and texts, Satzdatei reading and writing whole fixed-size
 * records with and without a block buffer, and its failures on opening and creating. Also covered
 * are Dateisystem renaming and entry queries, reads from a handle opened by
 * vom_datentraeger_oeffnen, and Vorausleser reading a file in blocks. Fehlerdateisystem stands in
 * for the system layer where a test needs calls counted or a chosen call made short or failing.
 * fehlercode turns the EA_Fehler an operation throws into its code for comparison.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "conversion/ea_fehler.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/sektorlesen.hpp"
#include "conversion/vorauslesen.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"

using namespace konv;
using namespace testhilfe;

namespace {

// Runs f and returns the code of the EA_Fehler it raises, or -1.
int fehlercode(const std::function<void()>& f, std::string* meldung = nullptr) {
  // Only EA_Fehler is caught; any other exception leaves the helper and fails the test.
  try {
    f();
  } catch (const EA_Fehler& e) {
    if (meldung) *meldung = e.what();
    return e.code();
  }
  return -1;
}

#ifndef _WIN32
// How many of the file's pages the system holds in its cache; nothing when memory is the
// file's medium.
std::optional<std::size_t> seiten_im_cache(const std::string& datei) {
  const int fd = ::open(datei.c_str(), O_RDONLY);
  struct statfs sfs {};
  struct stat st {};
  // tmpfs gives nothing because memory is the file's medium there and its pages cannot be dropped.
  // Every early return closes a descriptor that was opened.
  if (fd < 0 || ::fstatfs(fd, &sfs) != 0 || sfs.f_type == TMPFS_MAGIC || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  const auto laenge = static_cast<std::size_t>(st.st_size);
  // The mapping stays valid after the descriptor is closed. An empty file cannot be mapped, so it
  // also gives nothing.
  void* p = ::mmap(nullptr, laenge, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::nullopt;
  const auto seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // One vector byte per page, rounded up: 4097 bytes with 4096-byte pages need 2 entries.
  std::vector<unsigned char> da((laenge + seite - 1) / seite);
  const bool ok = ::mincore(p, laenge, da.data()) == 0;
  ::munmap(p, laenge);
  if (!ok) return std::nullopt;
  // mincore sets bit 0 of a page's byte when the page is resident.
  return static_cast<std::size_t>(
      std::count_if(da.begin(), da.end(), [](unsigned char b) { return (b & 1) != 0; }));
}
#endif

}  // namespace

// A code the table lacks gives "E/A-Fehler" and the number. A system code keeps its own text even
// where it equals an I/O code, and vom_system tells the two apart. beschreibung prefixes the
// quoted path.
TEST(EA_Fehler, Meldungen) {
  EXPECT_STREQ(EA_Fehler(103).what(), "E/A-Fehler 103");
  EXPECT_STREQ(EA_Fehler(EA_Fehler::lesefehler).what(), "Lesefehler über Dateiende hinaus");
  EXPECT_STREQ(EA_Fehler(EA_Fehler::schreibfehler).what(), "Datenträger voll");
  const auto sys = [](int c) { return EA_Fehler::system(c, "/d/a.ltr"); };
  EXPECT_STREQ(sys(code::fehlt).what(), "Datei nicht gefunden");
  EXPECT_STREQ(sys(code::verweigert).what(), "Zugriff verweigert");
  EXPECT_STREQ(sys(code::voll).what(), "Datenträger voll");
  EXPECT_STREQ(sys(code::existiert).what(), "Datei existiert bereits");
  EXPECT_STREQ(sys(code::verzeichnis_text).what(), "ist ein Verzeichnis");
  EXPECT_STREQ(sys(12345).what(), "E/A-Fehler 12345");
  // The system's codes are its own: one that equals an I/O code keeps its own text.
  EXPECT_EQ(sys(103).code(), 103);
  EXPECT_TRUE(sys(103).vom_system());
  EXPECT_EQ(sys(code::voll).beschreibung(), "\"/d/a.ltr\": Datenträger voll");
  // 103 leaving a handler keeps the failure that set it off.
  const EA_Fehler f = EA_Fehler::nicht_offen_wegen(sys(code::verweigert));
  EXPECT_STREQ(f.what(), "E/A-Fehler 103");
  EXPECT_EQ(f.code(), 103);
  EXPECT_EQ(f.systemcode(), code::verweigert);
  EXPECT_EQ(f.beschreibung(), "\"/d/a.ltr\": Zugriff verweigert");
}

// 3 · 656 + 100 = 2068 bytes, and each byte holds its record's index plus 1, so record k starts
// with k. anzahl counts whole records only. As 536-byte records the same bytes give 2068 / 536 =
// 3, with 460 bytes left over.
TEST(Satzdatei, GanzeSaetzeUndEinKurzesEndstueck) {
  Testverzeichnis tv;
  const std::string datei = tv.datei("a.ltr");
  Bytes inhalt(3 * 656 + 100);
  for (std::size_t i = 0; i < inhalt.size(); ++i)
    inhalt[i] = static_cast<unsigned char>(i / 656 + 1);
  schreiben(datei, inhalt);

  Satzdatei d(system_dateisystem(), 656);
  d.oeffnen(datei);
  EXPECT_EQ(d.anzahl(), 3u);
  Bytes satz(656);
  int gelesen = 0;
  // am_ende turns true after the third record, so the trailing 100 bytes are never handed out as a
  // record.
  while (!d.am_ende()) {
    d.lesen(satz);
    ++gelesen;
    EXPECT_EQ(satz.front(), gelesen);
  }
  EXPECT_EQ(gelesen, 3);
  // Read as the other old format, the same bytes give their own whole records.
  Satzdatei anders(system_dateisystem(), 536);
  anders.oeffnen(datei);
  EXPECT_EQ(anders.anzahl(), 2068u / 536u);
  // Past the whole records, a read gets less than one record.
  d.gehe_zu(3);
  // At position 3 only the 100 trailing bytes remain for a 656-byte read, so the read throws
  // lesefehler.
  EXPECT_EQ(fehlercode([&] { d.lesen(satz); }), EA_Fehler::lesefehler);

  // Files of 0 and 1 byte hold no whole record: am_ende at once and anzahl 0.
  for (const auto* leer : {"", "x"}) {
    schreiben(tv.datei("b.ltr"), Bytes(std::string(leer).size(), 1));
    Satzdatei b(system_dateisystem(), 536);
    b.oeffnen(tv.datei("b.ltr"));
    EXPECT_TRUE(b.am_ende());
    EXPECT_EQ(b.anzahl(), 0u);
  }
}

TEST(Satzdatei, SchreibenAnsEnde) {
  Testverzeichnis tv;
  Satzdatei d(system_dateisystem(), 5720);
  d.anlegen(tv.datei("n.ltr"), Anlegen::exklusiv);
  Bytes satz(5720);
  for (unsigned char k = 1; k <= 3; ++k) {
    satz[0] = k;
    // gehe_zu(anzahl()) places each write after the last record, so three writes give 3 · 5720
    // bytes.
    d.gehe_zu(d.anzahl());
    d.schreiben(satz);
  }
  d.schliessen();
  const Bytes inhalt = lesen(tv.datei("n.ltr"));
  ASSERT_EQ(inhalt.size(), 3u * 5720u);
  EXPECT_EQ(inhalt[0], 1);
  EXPECT_EQ(inhalt[2 * 5720], 3);
}

// Every operation on a Satzdatei that was never opened throws 103, schliessen included.
TEST(Satzdatei, NichtOffenIst103) {
  Satzdatei d(system_dateisystem(), 656);
  Bytes satz(656);
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"anzahl", [&] { (void)d.anzahl(); }},     {"am_ende", [&] { (void)d.am_ende(); }},
      {"lesen", [&] { d.lesen(satz); }},         {"gehe_zu", [&] { d.gehe_zu(1); }},
      {"schreiben", [&] { d.schreiben(satz); }}, {"schliessen", [&] { d.schliessen(); }}};
  for (const auto& [name, op] : ops) {
    std::string meldung;
    EXPECT_EQ(fehlercode(op, &meldung), 103) << name;
    EXPECT_EQ(meldung, "E/A-Fehler 103") << name;
  }
}

// The setup holds a read-only file of one record, a folder, and a file outside the data reached by
// a link. symlink_anlegen can fail, and then the link cases are skipped.
TEST(Satzdatei, OeffnenUndAnlegenScheitern) {
  Testverzeichnis tv;
  auto& fs = system_dateisystem();
  const std::string nur_lesen = tv.datei("r.ltr");
  schreiben(nur_lesen, Bytes(656, 7));
  schreibschutz(nur_lesen);
  verzeichnis_anlegen(tv.datei("d.ltr"));
  schreiben(tv.datei("draussen"), Bytes{1, 2, 3});
  const bool mit_link = symlink_anlegen(tv.datei("draussen"), tv.datei("link.ltr"));

  const struct {
    const char* fall;
    std::function<void(Satzdatei&)> op;
    int code;
  } faelle[] = {
      {"fehlt", [&](Satzdatei& d) { d.oeffnen(tv.datei("fehlt.ltr")); }, code::fehlt},
      // Read-only means no write bit, for root as well.
      {"schreibgeschuetzt", [&](Satzdatei& d) { d.oeffnen(nur_lesen); }, code::verweigert},
      {"ueber schreibgeschuetzt", [&](Satzdatei& d) { d.anlegen(nur_lesen); }, code::verweigert},
      {"verzeichnis", [&](Satzdatei& d) { d.oeffnen(tv.datei("d.ltr")); }, code::ist_verzeichnis},
      {"exklusiv vorhanden", [&](Satzdatei& d) { d.anlegen(nur_lesen, Anlegen::exklusiv); },
       code::existiert},
      {"exklusiv ueber link",
       [&](Satzdatei& d) { d.anlegen(tv.datei("link.ltr"), Anlegen::exklusiv); }, code::existiert},
      {"ueber link", [&](Satzdatei& d) { d.anlegen(tv.datei("link.ltr")); }, code::ueber_link},
  };
  for (const auto& f : faelle) {
    if (!mit_link && std::string(f.fall).find("link") != std::string::npos) continue;
    Satzdatei d(fs, 656);
    EXPECT_EQ(fehlercode([&] { f.op(d); }), f.code) << f.fall;
    // A failed oeffnen or anlegen leaves the Satzdatei closed.
    EXPECT_FALSE(d.offen()) << f.fall;
  }
  EXPECT_EQ(lesen(nur_lesen), Bytes(656, 7));
  EXPECT_EQ(lesen(tv.datei("draussen")), (Bytes{1, 2, 3})) << "a link is never written through";

  // A read-only file can still be opened for reading.
  Satzdatei d(fs, 656);
  d.oeffnen(nur_lesen, Zugriff::lesen);
  EXPECT_EQ(d.anzahl(), 1u);
}

TEST(Satzdatei, KurzesSchreibenIst101) {
  Testverzeichnis tv;
  Fehlerdateisystem fs;
  Satzdatei d(fs, 5720);
  d.anlegen(tv.datei("n.ltr"));
  // The first argument aims at the call after those made so far, which is the write.
  fs.fehler_bei(fs.aufrufe().size() + 1, 0, Fehlerart::kurz);
  EXPECT_EQ(fehlercode([&] { d.schreiben(Bytes(5720)); }), EA_Fehler::schreibfehler);
  // An unbuffered short write throws schreibfehler but leaves the file open, unlike the buffered
  // case below.
  EXPECT_TRUE(d.offen());
}

// Without the replace flag the rename fails on any existing entry, a dangling link included.
// existiert is false for that link and for a folder, while eintrag still reports the link. With
// the flag b is replaced by a's bytes and a is gone.
TEST(Dateisystem, UmbenennenErsetztNichtOhneAuftrag) {
  Testverzeichnis tv;
  auto& fs = system_dateisystem();
  schreiben(tv.datei("a"), Bytes{1});
  schreiben(tv.datei("b"), Bytes{2});
  EXPECT_EQ(fehlercode([&] { fs.umbenennen(tv.datei("a"), tv.datei("b"), false); }),
            code::ziel_existiert);
  if (symlink_anlegen("nirgends", tv.datei("c"))) {
    EXPECT_EQ(fehlercode([&] { fs.umbenennen(tv.datei("a"), tv.datei("c"), false); }),
              code::ziel_existiert)
        << "a dangling link is an entry too";
    EXPECT_FALSE(fs.existiert(tv.datei("c")));
    EXPECT_EQ(fs.eintrag(tv.datei("c")).art, Eintragsart::link);
  }
  fs.umbenennen(tv.datei("a"), tv.datei("b"), true);
  EXPECT_EQ(lesen(tv.datei("b")), Bytes{1});
  EXPECT_FALSE(vorhanden(tv.datei("a")));

  EXPECT_TRUE(fs.existiert(tv.datei("b")));
  verzeichnis_anlegen(tv.datei("v"));
  EXPECT_FALSE(fs.existiert(tv.datei("v")));
  EXPECT_TRUE(fs.eintrag(tv.datei(".versteckt")).art == Eintragsart::fehlt);
#ifndef _WIN32
  schreiben(tv.datei(".versteckt"), Bytes{});
  EXPECT_TRUE(fs.eintrag(tv.datei(".versteckt")).versteckt) << "hidden: the name begins with a dot";
#endif
}

TEST(Satzdatei, MitPufferWieOhne) {
  Testverzeichnis tv;
  Fehlerdateisystem fs;
  {
    // The third argument is the buffer size in bytes: 300 bytes hold three 100-byte records.
    Satzdatei d(fs, 100, 300);  // three records to a block
    d.anlegen(tv.datei("p.ltr"), Anlegen::exklusiv);
    Bytes satz(100);
    for (unsigned char k = 0; k < 7; ++k) {
      satz[0] = k;
      d.gehe_zu(d.anzahl());
      d.schreiben(satz);
      EXPECT_EQ(d.anzahl(), k + 1u) << "buffered records count";
    }
    d.schliessen();
  }
  // Seven records at three per block go out as 3, 3 and 1: three writes.
  EXPECT_EQ(fs.anzahl(Op::schreiben), 3u);
  const Bytes inhalt = lesen(tv.datei("p.ltr"));
  ASSERT_EQ(inhalt.size(), 700u);
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(inhalt[k * 100], k);

  // A 350-byte buffer is no whole number of records, yet every record reads back intact in order.
  Satzdatei r(fs, 100, 350);
  r.oeffnen(tv.datei("p.ltr"));
  Bytes satz(100);
  for (unsigned char k = 0; !r.am_ende(); ++k) {
    r.lesen(satz);
    EXPECT_EQ(satz[0], k);
  }
  r.schliessen();

  // A write that fails in the buffer is reported when the buffer goes out, and closes the file.
  Satzdatei w(fs, 100, 1000);
  w.anlegen(tv.datei("q.ltr"));
  w.schreiben(Bytes(100));
  // Aims at the next write, the flush inside schliessen.
  fs.fehler_bei(Op::schreiben, fs.anzahl(Op::schreiben) + 1, 0, Fehlerart::kurz);
  EXPECT_EQ(fehlercode([&] { w.schliessen(); }), EA_Fehler::schreibfehler);
  EXPECT_FALSE(w.offen());
}

// A durable file opened from the medium: its cached pages are gone (POSIX), and reads at any
// position and length, into aligned memory or not, return its bytes, fewer only at the end
// (the layer reads whole aligned sectors and hands out the part asked for).
TEST(Dateisystem, VomDatentraegerLesen) {
  // The file is synced and closed before the cache is measured. When seiten_im_cache gives nothing
  // (tmpfs or a failing call), the cache check is skipped.
  Testverzeichnis tv;
  Dateisystem& fs = system_dateisystem();
  const std::string datei = tv.datei("m.ltr");
  Bytes inhalt(3 * (std::size_t{1} << 20) + 1234);
  for (std::size_t i = 0; i < inhalt.size(); ++i)
    inhalt[i] = static_cast<unsigned char>(i * 7 + i / 4099);
  schreiben(datei, inhalt);
  const Dateihandle w = fs.oeffnen(datei, Zugriff::lesen_schreiben);
  fs.sichern(w);
  fs.schliessen(w);
#ifndef _WIN32
  const auto vorher = seiten_im_cache(datei);
#endif
  const Dateihandle h = fs.vom_datentraeger_oeffnen(datei);
#ifndef _WIN32
  if (vorher) {
    ASSERT_GT(*vorher, 0u) << "a file just written is in the cache";
    EXPECT_EQ(seiten_im_cache(datei), 0u) << "its pages are dropped when it is opened";
  }
#endif
  struct Fall {
    std::uint64_t pos;
    std::size_t n;
    std::size_t versatz;  // of the target from an aligned address
  };
  const std::size_t l = inhalt.size();
  // Big enough for every case: the largest target, l bytes at offset 1, needs l + 1.
  const Sektorspeicher speicher(l + 2 * sektor);
  // The cases cover unaligned targets (versatz 1), starts and ends inside sectors, reads crossing
  // 1 MiB, a read running past the end, and reads at or beyond the end.
  for (const Fall f :
       {Fall{0, l, 1}, Fall{0, l, 0}, Fall{5720, 183 * 5720, 0}, Fall{sektor, 2 * sektor + 100, 0},
        Fall{4095, 2, 0}, Fall{(1u << 20) - 3, (1u << 20) + 10, 1}, Fall{l - 100, 5720, 0},
        Fall{l / sektor * sektor, 2 * sektor, 0}, Fall{l, 10, 0}, Fall{l + 5000, 10, 0}}) {
    const std::span<unsigned char> b(speicher.bytes() + f.versatz, f.n);
    std::fill(b.begin(), b.end(), 0xEE);
    // For example pos l − 100 with n 5720 gives 100; a pos at or past l gives 0.
    const std::size_t soll = f.pos >= l ? 0 : std::min<std::size_t>(f.n, l - f.pos);
    ASSERT_EQ(fs.lesen(h, f.pos, b), soll) << "at " << f.pos;
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(soll),
                           inhalt.begin() + static_cast<std::ptrdiff_t>(f.pos)))
        << "at " << f.pos;
  }
  fs.schliessen(h);
}

// A file opened from the medium while small (its buffer sized to it) that then grows: reads at
// any position, aligned or not, still return every byte of it, fewer only at its end.
TEST(Dateisystem, VomDatentraegerLesenNachdemDieDateiWuchs) {
  // spaeter = 3 · sektor + 17. The initial sizes cover empty, one byte, around one sector and 5720
  // bytes.
  Testverzeichnis tv;
  Dateisystem& fs = system_dateisystem();
  const std::size_t spaeter = 3 * sektor + 17;
  Bytes inhalt(spaeter);
  for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<unsigned char>(i * 13);
  for (const std::size_t anfangs :
       {std::size_t{0}, std::size_t{1}, sektor - 1, sektor, sektor + 1, std::size_t{5720}}) {
    SCOPED_TRACE("opened at " + std::to_string(anfangs) + " bytes");
    const std::string datei = tv.datei("w" + std::to_string(anfangs) + ".ltr");
    schreiben(datei, Bytes(inhalt.begin(), inhalt.begin() + static_cast<std::ptrdiff_t>(anfangs)));
    const Dateihandle w = fs.oeffnen(datei, Zugriff::lesen_schreiben);
    fs.sichern(w);
    // h is opened while the file holds only the first anfangs bytes; the rest is written through w
    // afterwards.
    const Dateihandle h = fs.vom_datentraeger_oeffnen(datei);
    const auto rest = std::span(inhalt).subspan(anfangs);
    ASSERT_EQ(fs.schreiben(w, anfangs, rest), rest.size());
    fs.sichern(w);
    fs.schliessen(w);
    for (const auto& [pos, n] : {std::pair<std::size_t, std::size_t>{0, spaeter},
                                 {100, spaeter - 100},
                                 {sektor - 3, sektor + 10},
                                 {50, spaeter}}) {
      Bytes b(n, 0xEE);
      // {50, spaeter} asks for more than remains and gets spaeter − 50.
      const std::size_t soll = std::min(n, spaeter - pos);
      ASSERT_EQ(fs.lesen(h, pos, b), soll) << "at " << pos;
      EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(soll),
                             inhalt.begin() + static_cast<std::ptrdiff_t>(pos)))
          << "at " << pos;
    }
    fs.schliessen(h);
  }
}

#ifdef _WIN32
// Deleting never strips a user's read-only file; the program clears the attributes of its own
// files explicitly, those three only.
TEST(Dateisystem, LoeschenLaesstSchreibschutzUndEigeneAttributeGehenAllein) {
  Testverzeichnis tv;
  Dateisystem& fs = system_dateisystem();
  schreiben(tv.datei("r.ltr"), Bytes{1, 2});
  schreibschutz(tv.datei("r.ltr"));
  try {
    fs.loeschen(tv.datei("r.ltr"));
    ADD_FAILURE() << "a read-only file was deleted";
  } catch (const EA_Fehler& f) {
    EXPECT_EQ(f.systemcode(), code::verweigert);
  }
  EXPECT_EQ(lesen(tv.datei("r.ltr")), (Bytes{1, 2}));
  EXPECT_TRUE(schreibgeschuetzt(tv.datei("r.ltr")));

  const std::wstring w = als_pfad(tv.datei("r.ltr")).wstring();
  constexpr DWORD eigene = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  SetFileAttributesW(w.c_str(), eigene | FILE_ATTRIBUTE_ARCHIVE);
  fs.eigene_attribute_loeschen(tv.datei("r.ltr"));
  EXPECT_EQ(GetFileAttributesW(w.c_str()) & (eigene | FILE_ATTRIBUTE_ARCHIVE),
            DWORD{FILE_ATTRIBUTE_ARCHIVE});
  fs.loeschen(tv.datei("r.ltr"));
  EXPECT_FALSE(vorhanden(tv.datei("r.ltr")));
}
#endif

// The blocks, read ahead by a thread of their own (the system's layer) or when asked (a layer
// that takes no reads from two threads), join to the file's bytes, whatever the length; a file
// that shrank after its length was taken ends short; a failed read leaves at the block it meant.
TEST(Vorausleser, BloeckeErgebenDieDatei) {
  // block is two sectors. Lengths run from empty to 3 · block + 17, which must give 4 blocks.
  Testverzeichnis tv;
  const std::string datei = tv.datei("v.ltr");
  constexpr std::size_t block = 2 * sektor;
  for (const std::size_t laenge :
       {std::size_t{0}, std::size_t{1}, sektor - 1, block, block + 1, 3 * block + 17}) {
    Bytes inhalt(laenge);
    for (std::size_t i = 0; i < laenge; ++i)
      inhalt[i] = static_cast<unsigned char>(i * 13 + i / 251);
    schreiben(datei, inhalt);
    Fehlerdateisystem einfach;
    // The system layer reads ahead on its own thread; Fehlerdateisystem is read only when asked,
    // as nebenlaeufig_lesbar shows in the message.
    for (Dateisystem* fs : {&system_dateisystem(), static_cast<Dateisystem*>(&einfach)}) {
      const Dateihandle h = fs->oeffnen(datei, Zugriff::lesen);
      Bytes gelesen;
      std::size_t bloecke = 0;
      {
        Vorausleser leser(*fs, h, laenge, block);
        // bloecke grows in the loop step, once for each non-empty block; an empty block ends the
        // file.
        for (auto b = leser.naechster(); !b.empty(); b = leser.naechster(), ++bloecke) {
          EXPECT_LE(b.size(), block);
          gelesen.insert(gelesen.end(), b.begin(), b.end());
        }
        EXPECT_FALSE(leser.kurz());
      }
      fs->schliessen(h);
      EXPECT_EQ(gelesen, inhalt) << laenge << " bytes, threaded " << fs->nebenlaeufig_lesbar();
      EXPECT_EQ(bloecke, (laenge + block - 1) / block) << laenge;
    }
  }

  Bytes inhalt(3 * block);
  for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<unsigned char>(i);
  schreiben(datei, inhalt);
  {
    Dateisystem& fs = system_dateisystem();
    const Dateihandle h = fs.oeffnen(datei, Zugriff::lesen);
    Vorausleser leser(fs, h, inhalt.size(), block);
    // The length was taken when the Vorausleser was built, so shrinking the file afterwards makes
    // it end short, and kurz() reports that.
    std::filesystem::resize_file(std::filesystem::u8path(datei), block + 10);
    Bytes gelesen;
    for (auto b = leser.naechster(); !b.empty(); b = leser.naechster())
      gelesen.insert(gelesen.end(), b.begin(), b.end());
    EXPECT_TRUE(leser.kurz());
    EXPECT_EQ(gelesen, Bytes(inhalt.begin(), inhalt.begin() + block + 10));
    fs.schliessen(h);
  }
  schreiben(datei, inhalt);
  Fehlerdateisystem fs;
  const Dateihandle h = fs.oeffnen(datei, Zugriff::lesen);
  // The second read fails with eio, so the first block arrives and the second naechster throws
  // that code.
  fs.fehler_bei(Op::lesen, 2, code::eio);
  Vorausleser leser(fs, h, inhalt.size(), block);
  EXPECT_EQ(leser.naechster().size(), block);
  EXPECT_EQ(fehlercode([&] { (void)leser.naechster(); }), code::eio) << "the second block's read";
  fs.schliessen(h);
}
