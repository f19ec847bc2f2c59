#include "cli/befehle.hpp"

#include <exception>

#include "bk_version.hpp"
#include "cli/aufruf.hpp"
#include "cli/ausgabe.hpp"
#include "cli/bericht.hpp"
#include "conversion/codepage.hpp"

namespace ltrkonv {

namespace {

constexpr Befehl tafel[] = {
    {"konvertiere", konvertiere_hilfe, konvertiere},
    {"pruefe", pruefe_hilfe, pruefe},
    {"prüfe", nullptr, pruefe},
    {"zeige", zeige_hilfe, zeige},
    {"wiederherstellen", wiederherstellen_hilfe, wiederherstellen},
};

}  // namespace

std::span<const Befehl> befehle() { return tafel; }

const Befehl* befehl_finden(std::string_view name) {
  for (const Befehl& b : tafel)
    if (name == b.name) return &b;
  return nullptr;
}

std::string hilfe_text() {
  std::string s =
      "Aufruf: ltrkonv BEFEHL [OPTIONEN] [ARGUMENT]\n"
      "\n"
      "Konvertiert die Datendateien (*.ltr) der Bibloran-Versionen 1.00 und 1.01 bis 1.70\n"
      "in das Format der Version 4.xx.\n"
      "\n"
      "Befehle:\n";
  for (const Befehl& b : tafel)
    if (b.hilfe != nullptr) s += b.hilfe;
  s += "\n"
       "Optionen:\n"
       "  --json        Ausgabe als JSON Lines\n"
       "  -h, --help    diese Hilfe\n"
       "  -V, --version Versionsangabe\n"
       "\n"
       "Rückgabewert: 0 alle Dateien im Format 4.xx, 1 Dateien im alten Format verblieben,\n"
       "2 Fehler oder Halt vor jeder Änderung, 64 falscher Aufruf, 130 abgebrochen.\n";
  return s;
}

namespace {

int befehl_ausfuehren(const std::vector<std::string>& argumente) {
  const auto r = bericht_fuer(json_verlangt(argumente));
  try {
    const Aufruf a = aufruf_lesen(argumente);
    const bool json = a.optionen.contains("json");
    for (const char* nur_text : {"help", "version"})
      if (json && a.optionen.contains(nur_text))
        throw Aufruffehler{std::string("die Option \"--") + nur_text +
                           "\" gibt Text aus, nicht JSON; ohne \"--json\" aufrufen"};
    if (a.optionen.contains("help")) {
      r->hilfe(hilfe_text());
      return exit_ok;
    }
    if (a.optionen.contains("version")) {
      r->version(std::string("ltrkonv ") + BK_VERSION + "\n" + BK_DOWNLOAD);
      return exit_ok;
    }
    if (const Befehl* b = befehl_finden(a.befehl)) {
      const int status = b->ausfuehren(a, *r);
      // Once, after the command, unless its summary told it: the old texts were read in another
      // code page than the system's.
      if (const std::string h = konv::codepage_hinweis(); !h.empty() && !r->codepage_gemeldet())
        fehlermeldung(h);
      return status;
    }
    throw Aufruffehler{a.befehl.empty() ? "kein Befehl angegeben"
                                        : "unbekannter Befehl \"" + a.befehl + "\""};
  } catch (...) {
    const int status = r->fehler(std::current_exception(), {});
    r->aufruf_ende(status);
    return status;
  }
}

}  // namespace

int ausfuehren(const std::vector<std::string>& argumente) {
  const int status = befehl_ausfuehren(argumente);
  // A report that did not reach its reader is a failure, after the command has done its work.
  if (const auto ursache = ausgabe_abschliessen()) {
    fehlermeldung("Die Ausgabe konnte nicht geschrieben werden: " + *ursache);
    return status == exit_aufruf || status == exit_abgebrochen ? status : exit_fehler;
  }
  return status;
}

}  // namespace ltrkonv
