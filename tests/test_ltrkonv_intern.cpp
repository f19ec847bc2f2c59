// ltrkonv's commands in this process, on the memory and the failing file layers.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "beispiel/beispieldaten.hpp"
#include "cli/befehle.hpp"
#include "conversion/journal.hpp"
#include "conversion/satzformate.hpp"
#include "tests/support/fehlerdateisystem.hpp"
#include "tests/support/jsonleser.hpp"
#include "tests/support/ltrkonv_lauf.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/speicherdateisystem.hpp"
#include "tests/support/testverzeichnis.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

using namespace testhilfe;

namespace {

bool enthaelt(const std::string& text, const std::string& teil) {
  return text.find(teil) != std::string::npos;
}

}  // namespace

TEST(LtrkonvIntern, PruefeUndKonvertiereImSpeicher) {
  Speicherdateisystem fs("/d/");
  fs.datei_setzen("a.ltr", beispiel::altdatei(konv::Satz_1_01, 3, 1));
  fs.datei_setzen("b.ltr", beispiel::altdatei(konv::Satz_1_01, 2, 2));

  const Lauf p = ltrkonv_intern("ltrkonv", "pruefe /d/", fs);
  EXPECT_EQ(p.status, 0) << p.aus << p.fehler;
  EXPECT_TRUE(enthaelt(p.aus, "a.ltr: 1.968 Bytes, 3 Sätze als 1.00")) << p.aus;
  EXPECT_TRUE(enthaelt(p.aus, "  mit --quelle 1.01: würde konvertiert")) << p.aus;
  EXPECT_EQ(fs.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3, 1))
      << "pruefe changes nothing";

  const Lauf k = ltrkonv_intern("ltrkonv", "konvertiere --quelle 1.01 --ohne-sicherung /d/", fs);
  EXPECT_EQ(k.status, 0) << k.aus << k.fehler;
  EXPECT_TRUE(enthaelt(k.aus, "a.ltr: 3 Sätze konvertiert und geprüft")) << k.aus;
  EXPECT_TRUE(enthaelt(k.aus, "Version.ver geschrieben.")) << k.aus;
  ASSERT_TRUE(fs.datei("a.ltr"));
  EXPECT_EQ(fs.datei("a.ltr")->size(), 3u * konv::Satz_3_00.groesse);
  EXPECT_EQ(k.fehler, "");
}

// A failure of the file layer reaches the user as the message of the file and its cause, and a
// script as one failure line before the summary.
TEST(LtrkonvIntern, EinFehlerDesDateisystemsWirdGemeldet) {
  Testverzeichnis tv;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 4, 1));
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    Fehlerdateisystem fs;
    fs.fehler_bei(Op::umbenennen, 1, code::eio);
    const Lauf l = ltrkonv_intern("ltrkonv",
                                  std::string("konvertiere --quelle 1.01 --ohne-sicherung ") +
                                      (json ? "--json " : "") + tv.pfad(),
                                  fs);
    EXPECT_EQ(l.status, 2) << l.aus << l.fehler;
    if (json) {
      const auto zeilen = json_zeilen(l.aus);
      ASSERT_GE(zeilen.size(), 2u) << l.aus;
      EXPECT_TRUE(zeilen[zeilen.size() - 2].glied("fehler")) << l.aus;
      EXPECT_TRUE(zeilen.back().glied("zusammenfassung")) << l.aus;
    } else {
      EXPECT_TRUE(enthaelt(l.fehler, "a.ltr")) << l.fehler;
      EXPECT_TRUE(enthaelt(l.fehler, "E/A-Fehler")) << l.fehler;
    }
    EXPECT_EQ(lesen(tv.datei("a.ltr")), beispiel::altdatei(konv::Satz_1_01, 4, 1)) << "put back";
  }
}

// An output that takes no more is a failure of the command (exit 2), told on the error stream.
TEST(LtrkonvIntern, EineVolleAusgabeIstEinFehler) {
  Speicherdateisystem fs("/d/");
  fs.datei_setzen("a.ltr", beispiel::altdatei(konv::Satz_1_01, 3, 1));
  Textstrom aus(10, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"), fehler;
  const int status = ltrkonv::ausfuehren({"ltrkonv", "pruefe", "/d/"}, fs, aus, fehler);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(aus.text.size(), 10u);
  EXPECT_TRUE(enthaelt(fehler.text, "Die Ausgabe konnte nicht geschrieben werden: Auf dem Gerät"))
      << fehler.text;
}

// A conversion cut at any step of a file with a capital extension ("A.LTR" becomes "A.ltr"):
// pruefe then forecasts what konvertiere does, no name conflict with the partial new file, and
// konvertiere converts every file.
TEST(LtrkonvIntern, NachEinemAbbruchInGrossgeschriebenerDateiSagtPruefeWahr) {
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);
  const Bytes b = beispiel::altdatei(konv::Satz_1_01, 2, 2);
  Speicherdateisystem fs("/d/");
  fs.datei_setzen("A.LTR", a);
  fs.datei_setzen("b.ltr", b);
  fs.bilder_aufnehmen(true);
  ASSERT_EQ(ltrkonv_intern("ltrkonv", "konvertiere --quelle 1.01 --ohne-sicherung /d/", fs).status,
            0);
  ASSERT_GT(fs.bilder(), 4u);
  for (std::size_t i = 0; i < fs.bilder(); ++i) {
    SCOPED_TRACE(i);
    Speicherdateisystem danach = fs.nach_stromausfall(i, Rest::alles, Rest::alles);
    const Lauf p = ltrkonv_intern("ltrkonv", "pruefe --json --quelle 1.01 /d/", danach);
    const Lauf k =
        ltrkonv_intern("ltrkonv", "konvertiere --quelle 1.01 --ohne-sicherung /d/", danach);
    EXPECT_FALSE(enthaelt(p.aus, "namenskonflikt")) << p.aus;
    EXPECT_EQ(p.status, k.status) << p.aus << k.aus << k.fehler;
    EXPECT_EQ(k.status, 0) << k.aus << k.fehler;
    EXPECT_TRUE(danach.datei("A.ltr")) << k.aus;
    EXPECT_FALSE(danach.datei("A.LTR")) << k.aus;
  }
}

// An empty file is left as it is and counted as empty, not as one in the format 4.xx.
TEST(LtrkonvIntern, EineLeereDateiZaehltAlsLeer) {
  Speicherdateisystem fs("/d/");
  fs.datei_setzen("a.ltr", beispiel::altdatei(konv::Satz_1_01, 3, 1));
  fs.datei_setzen("e.ltr", {});
  const Lauf t = ltrkonv_intern("ltrkonv", "konvertiere --quelle 1.01 --ohne-sicherung /d/", fs);
  EXPECT_EQ(t.status, 0) << t.aus << t.fehler;
  EXPECT_TRUE(enthaelt(t.aus, "e.ltr: leer, nicht verändert")) << t.aus;
  EXPECT_TRUE(enthaelt(t.aus, "0 bereits im Format 4.xx, 1 leer, 0 nicht konvertiert")) << t.aus;

  fs.datei_setzen("f.ltr", {});
  const Lauf j =
      ltrkonv_intern("ltrkonv", "konvertiere --json --quelle 1.01 --ohne-sicherung /d/", fs);
  const auto zeilen = json_zeilen(j.aus);
  ASSERT_FALSE(zeilen.empty()) << j.aus;
  const Jsonwert* z = zeilen.back().glied("zusammenfassung");
  ASSERT_TRUE(z) << j.aus;
  EXPECT_EQ(z->glied("leer")->roh, "2") << j.aus;
  EXPECT_EQ(z->glied("bereits_neu")->roh, "1") << j.aus;
}

// A medium's failures as each system codes them: the cause in the message, what to do at its end.
TEST(LtrkonvIntern, DatentraegerfehlerMitDemWegWeiter) {
  const struct {
    int code;
    const char* ursache;
    const char* weg;
  } faelle[] = {
#ifdef _WIN32
      {ERROR_WRITE_PROTECT, "der Datenträger ist schreibgeschützt",
       "Heben Sie den Schreibschutz des Datenträgers auf, oder kopieren Sie die Dateien auf "
       "einen beschreibbaren."},
      {ERROR_NOT_READY, "Laufwerk nicht bereit",
       "Verbinden Sie das Laufwerk wieder, und starten Sie den Befehl dann erneut."},
      {ERROR_NETNAME_DELETED, "die Verbindung zum Laufwerk ist unterbrochen",
       "Verbinden Sie das Laufwerk wieder, und starten Sie den Befehl dann erneut."},
      {ERROR_SHARING_VIOLATION, "wird von einem anderen Programm verwendet",
       "Schließen Sie das Programm, das die Datei verwendet, und starten Sie den Befehl dann "
       "erneut."},
#else
      {EROFS, "der Datenträger ist nur lesbar eingebunden",
       "Binden Sie den Datenträger beschreibbar ein, oder kopieren Sie die Dateien auf einen "
       "beschreibbaren."},
      {ETIMEDOUT, "das Laufwerk antwortet nicht",
       "Verbinden Sie das Laufwerk wieder, und starten Sie den Befehl dann erneut."},
      {EBUSY, "Datei in Gebrauch",
       "Schließen Sie das Programm, das die Datei verwendet, und starten Sie den Befehl dann "
       "erneut."},
#endif
      {code::voll, "Datenträger voll",
       "Geben Sie auf dem Datenträger Platz frei, und starten Sie den Befehl dann erneut."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.ursache);
    Testverzeichnis tv;
    schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 4, 1));
    Fehlerdateisystem fs;
    fs.fehler_bei(Op::umbenennen, 1, f.code);
    const Lauf l = ltrkonv_intern(
        "ltrkonv", "konvertiere --ohne-sicherung --quelle 1.01 \"" + tv.pfad() + "\"", fs);
    EXPECT_EQ(l.status, 2) << l.aus << l.fehler;
    EXPECT_TRUE(enthaelt(l.fehler, std::string(": ") + f.ursache)) << l.fehler;
    EXPECT_TRUE(enthaelt(l.fehler, std::string(f.weg) + "\n")) << l.fehler;
  }
}

#ifndef _WIN32
// Each stop names its cause in German words and ends with what to do, in the text and in the
// JSON failure's message alike.
TEST(LtrkonvIntern, JedeHaltemeldungSagtWasZuTunIst) {
  enum class Art { gesperrt, platz, schreibgeschuetzt, eio, getrennt };
  const struct {
    Art art;
    const char* ursache;  // in the message
    const char* weg;      // what to do, at its end
  } faelle[] = {
      {Art::gesperrt, "läuft bereits eine Konvertierung",
       "Warten Sie, bis sie beendet ist, und starten Sie den Befehl dann erneut."},
      {Art::platz, "benötigt; frei sind",
       "oder legen Sie die Originale mit \"--sicherung ZIEL\" auf einem anderen Datenträger ab."},
      {Art::schreibgeschuetzt, "schreibgeschützt", "), und starten Sie den Befehl dann erneut."},
      {Art::eio, "Ein-/Ausgabefehler des Datenträgers",
       "Kopieren Sie die Dateien auf einen anderen Datenträger, und konvertieren Sie sie dort."},
      {Art::getrennt, "die Verbindung zum Laufwerk ist unterbrochen",
       "Verbinden Sie das Laufwerk wieder, und starten Sie den Befehl dann erneut."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.ursache);
    for (const bool json : {false, true}) {
      Testverzeichnis tv;
      schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 4, 1));
      Fehlerdateisystem fs;
      std::optional<konv::Verzeichnissperre> sperre;
      if (f.art == Art::gesperrt) sperre.emplace(konv::system_dateisystem(), tv.pfad());
      if (f.art == Art::platz) fs.frei_setzen(1000);
      if (f.art == Art::schreibgeschuetzt) schreibschutz(tv.datei("a.ltr"));
      if (f.art == Art::eio) fs.fehler_bei(Op::umbenennen, 1, code::eio);
      if (f.art == Art::getrennt) fs.fehler_bei(Op::umbenennen, 1, ENOTCONN);
      const Lauf l = ltrkonv_intern("ltrkonv",
                                    std::string("konvertiere --ohne-sicherung --quelle 1.01 ") +
                                        (json ? "--json " : "") + tv.pfad(),
                                    fs);
      EXPECT_EQ(l.status, 2) << l.aus << l.fehler;
      std::string meldung = l.fehler;
      if (json) {
        const auto zeilen = json_zeilen(l.aus);
        ASSERT_GE(zeilen.size(), 2u) << l.aus;
        const Jsonwert* fehler = zeilen[zeilen.size() - 2].glied("fehler");
        ASSERT_TRUE(fehler) << l.aus;
        meldung = fehler->glied("meldung")->roh + "\n";
        for (std::size_t i; (i = meldung.find("\\\"")) != std::string::npos;) meldung.erase(i, 1);
      }
      EXPECT_TRUE(enthaelt(meldung, f.ursache)) << meldung;
      EXPECT_TRUE(enthaelt(meldung, std::string(f.weg) + "\n")) << meldung;
      if (f.art == Art::schreibgeschuetzt) schreibschutz(tv.datei("a.ltr"), false);
    }
  }
}
#endif

// The usage lines come from the options each command takes: every option it accepts is in its
// line, and an option of another command is refused.
TEST(LtrkonvIntern, HilfeUndPruefungAusEinerOptionstafel) {
  Speicherdateisystem fs("/d/");
  const Lauf h = ltrkonv_intern("ltrkonv", "--help", fs);
  EXPECT_EQ(h.status, 0);
  for (const char* zeile :
       {"  konvertiere --quelle VERSION [--sicherung ZIEL] [--ohne-sicherung] [--bak-entfernen] "
        "[VERZEICHNIS]\n",
        "  pruefe [--quelle VERSION] [--sicherung ZIEL] [--ohne-sicherung] [--bak-entfernen] "
        "[VERZEICHNIS]\n",
        "  zeige [--format 1.00|1.01|4.xx] [--satz N] DATEI\n",
        "  wiederherstellen [--pruefe] ORDNER [VERZEICHNIS]\n"})
    EXPECT_TRUE(enthaelt(h.aus, zeile)) << zeile << h.aus;
  const Lauf fremd = ltrkonv_intern("ltrkonv", "pruefe --satz 2 /d/", fs);
  EXPECT_EQ(fremd.status, 64);
  EXPECT_TRUE(enthaelt(fremd.fehler, "die Option \"--satz\" gilt nicht für \"pruefe\""))
      << fremd.fehler;
  EXPECT_EQ(ltrkonv_intern("ltrkonv", "pruefe /d/ /d/", fs).status, 64) << "too many arguments";
}

#ifndef _WIN32
namespace {

bool ersatzzeichen(const std::string& s) {
  return enthaelt(s, "\xef\xbf\xbd") || enthaelt(s, "\\ufffd") || enthaelt(s, "\\uFFFD");
}

// The text of a value; "null" for null, "<fehlt>" for a key that is not there.
std::string wert(const Jsonwert* w, const char* schluessel) {
  const Jsonwert* g = w ? w->glied(schluessel) : nullptr;
  if (!g) return "<fehlt>";
  return g->art == Jsonwert::null ? "null" : g->roh;
}

// The bytes of hex digits, two a byte.
std::string aus_hex(const std::string& hex) {
  std::string b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    b += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return b;
}

// Every text of the object and the objects in it that shows U+FFFD has its bytes beside it
// under its key with "_hex", and only such a text.
void roh_daneben(const Jsonwert& w) {
  for (const auto& [k, v] : w.glieder) {
    if (v.art == Jsonwert::objekt) roh_daneben(v);
    if (v.art != Jsonwert::text || k.ends_with("_hex")) continue;
    const Jsonwert* hex = w.glied(k + "_hex");
    EXPECT_EQ(hex != nullptr, ersatzzeichen(v.roh)) << k << ": " << v.roh;
    if (hex) {
      EXPECT_TRUE(enthaelt(aus_hex(hex->roh), "\xff") || enthaelt(aus_hex(hex->roh), "\xe4"))
          << k << ": " << hex->roh;
    }
  }
}

}  // namespace

// Each JSON value says what the file system shows: the name a file has after the conversion,
// the length of a file that cannot be read, a command that is text, no command where the text
// names none, null after a failure, the space failure's figures, no folder of copies that holds
// none; a failure's file is the one its message names.
TEST(LtrkonvIntern, JsonWerteSindWasSieSagen) {
  const Bytes a = beispiel::altdatei(konv::Satz_1_01, 3, 1);  // 1.968 bytes
  enum class Fall { gross, roher_name, roher_halt, leer, fehlt, platz, unlesbar, ziel_belegt };
  for (const Fall fall : {Fall::gross, Fall::roher_name, Fall::roher_halt, Fall::leer, Fall::fehlt,
                          Fall::platz, Fall::unlesbar, Fall::ziel_belegt}) {
    SCOPED_TRACE(static_cast<int>(fall));
    Testverzeichnis tv, ziel;
    std::string dir = tv.pfad();
    if (fall == Fall::roher_name) {
      dir = tv.datei("d\xff");
      verzeichnis_anlegen(dir);
      dir += "/";
    }
    if (fall == Fall::fehlt) dir = tv.datei("nicht_da/");
    // A read-only file whose name is not UTF-8: the plan stops at it.
    const std::string roh = "f\xe4h.ltr";
    if (fall == Fall::roher_halt) {
      schreiben(dir + roh, a);
      schreibschutz(dir + roh);
    } else if (fall != Fall::leer && fall != Fall::fehlt) {
      schreiben(dir + (fall == Fall::gross ? "GROSS.LTR" : "a.ltr"), a);
    }
    if (fall == Fall::ziel_belegt) schreiben(ziel.datei("a.ltr"), {'x'});
    Fehlerdateisystem fs;
    if (fall == Fall::platz) fs.frei_setzen(1000);
    if (fall == Fall::unlesbar)
      fs.fehler_bei(Op::oeffnen, 1, code::verweigert, Fehlerart::dauerhaft);
    const std::string optionen =
        fall == Fall::ziel_belegt ? "--sicherung " + ziel.pfad() + " " : "";
    const Lauf p = ltrkonv_intern("ltrkonv", "pruefe --json --quelle 1.01 " + optionen + dir, fs);
    const Lauf t = ltrkonv_intern("ltrkonv", "pruefe --quelle 1.01 " + optionen + dir, fs);
    const Lauf k =
        ltrkonv_intern("ltrkonv", "konvertiere --json --quelle 1.01 " + optionen + dir, fs);
    std::vector<Jsonwert> zeilen = json_zeilen(p.aus);
    const std::size_t pruefe_zeilen = zeilen.size();
    for (auto& z : json_zeilen(k.aus)) zeilen.push_back(std::move(z));
    ASSERT_GE(pruefe_zeilen, 1u) << p.aus;
    ASSERT_GT(zeilen.size(), pruefe_zeilen) << k.aus;
    const Jsonwert* ps = zeilen[pruefe_zeilen - 1].glied("zusammenfassung");
    const Jsonwert* ks = zeilen.back().glied("zusammenfassung");
    ASSERT_TRUE(ps && ks) << p.aus << k.aus;

    for (const auto& z : zeilen) {
      roh_daneben(z);
      const Jsonwert* zeile = z.glied("fehler") ? z.glied("fehler") : &z;
      // A name's bytes in hex only beside a name that is not UTF-8.
      if (zeile->glied("datei_hex")) {
        EXPECT_TRUE(ersatzzeichen(wert(zeile, "datei")));
      }
      if (const Jsonwert* f = z.glied("fehler")) {
        EXPECT_TRUE(enthaelt(wert(f, "meldung"), wert(f, "datei")))
            << "the file it names: " << wert(f, "datei") << "\n"
            << wert(f, "meldung");
        EXPECT_EQ(wert(f, "benoetigt_bytes") != "null", wert(f, "art") == "platz");
      }
    }
    // The command is text that pastes, and there only where the text names one.
    const std::string befehl = wert(ps, "befehl");
    EXPECT_FALSE(ersatzzeichen(befehl)) << befehl;
    EXPECT_EQ(befehl == "null", !enthaelt(t.aus, "Befehl: ") && !enthaelt(t.aus, "behoben ist: "))
        << befehl << "\n"
        << t.aus;
    if (befehl != "null") {
      EXPECT_TRUE(enthaelt(t.aus, befehl.substr(0, befehl.find('\\')))) << t.aus;
    }
    EXPECT_EQ(wert(ps, "quelle") == "null", fall == Fall::fehlt);
    EXPECT_EQ(wert(ps, "version_ver") == "null", fall == Fall::fehlt);
    if (fall != Fall::fehlt) {
      EXPECT_NE(wert(ps, "frei_bytes"), "0") << "told also when nothing is to be converted";
    }

    switch (fall) {
      case Fall::gross:
        EXPECT_EQ(wert(&zeilen[pruefe_zeilen], "neuer_name"), "GROSS.ltr") << k.aus;
        EXPECT_TRUE(vorhanden(tv.datei("GROSS.ltr")));
        break;
      case Fall::platz: {
        const Jsonwert* f = zeilen[zeilen.size() - 2].glied("fehler");
        ASSERT_TRUE(f) << k.aus;
        EXPECT_EQ(wert(f, "frei_bytes"), "1000");
        EXPECT_EQ(wert(f, "benoetigt_bytes"), wert(ps, "benoetigt_bytes"));
        break;
      }
      case Fall::unlesbar:
        EXPECT_EQ(wert(&zeilen[0], "format"), "nicht lesbar") << p.aus;
        EXPECT_EQ(wert(&zeilen[0], "bytes"), std::to_string(a.size())) << p.aus;
        break;
      case Fall::roher_halt:
        EXPECT_EQ(p.status, 2) << p.aus;
        EXPECT_EQ(aus_hex(wert(ps, "halt_hex")),
                  "\"" + dir + roh + "\": Datei ist schreibgeschützt");
        EXPECT_EQ(aus_hex(wert(ps, "halt_datei_hex")), roh);
        EXPECT_EQ(wert(&zeilen[0], "hindernis_hex"), wert(ps, "halt_hex")) << p.aus;
        schreibschutz(dir + roh, false);
        break;
      case Fall::ziel_belegt:
        EXPECT_EQ(k.status, 2) << k.aus;
        EXPECT_EQ(lesen(ziel.datei("a.ltr")), Bytes{'x'});
        EXPECT_EQ(wert(ks, "originale"), "null") << "no copy went there";
        break;
      default:
        break;
    }
  }
}
#endif
