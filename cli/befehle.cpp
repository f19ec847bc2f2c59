/*
 * Holds the command table and drives one whole call: choose the report, parse, handle --help and
 * --version, check the command's options, run it, then judge whether output was lost. The table
 * feeds aufruf_lesen's list of known options, optionen_pruefen and the help text, so a command's
 * options are declared in one place. Every exception, whether from parsing or from a command, ends
 * in the report's fehler, which picks the exit status.
 */
#include "cli/befehle.hpp"

#include <exception>

#include "bk_version.hpp"
#include "cli/aufruf.hpp"
#include "cli/ausgabe.hpp"
#include "cli/bericht.hpp"
#include "cli/plattform.hpp"
#include "conversion/codepage.hpp"

namespace ltrkonv {

namespace {

// Only konvertiere marks --quelle as required; in the usage line that means it appears without
// brackets.
constexpr Option konvertiere_optionen[] = {{"quelle", "VERSION", true},
                                           {"sicherung", "ZIEL"},
                                           {"ohne-sicherung", nullptr},
                                           {"bak-entfernen", nullptr}};
constexpr Option pruefe_optionen[] = {{"quelle", "VERSION"},
                                      {"sicherung", "ZIEL"},
                                      {"ohne-sicherung", nullptr},
                                      {"bak-entfernen", nullptr}};
constexpr Option zeige_optionen[] = {{"format", "1.00|1.01|4.xx"}, {"satz", "N"}};
constexpr Option wiederherstellen_optionen[] = {{"pruefe", nullptr}};

constexpr Befehl tafel[] = {
    {"konvertiere", konvertiere_optionen, "[VERZEICHNIS]", 1, konvertiere_hilfe, konvertiere},
    {"pruefe", pruefe_optionen, "[VERZEICHNIS]", 1, pruefe_hilfe, pruefe},
    {"prüfe", pruefe_optionen, "[VERZEICHNIS]", 1, nullptr, pruefe},
    {"zeige", zeige_optionen, "DATEI", 1, zeige_hilfe, zeige},
    {"wiederherstellen", wiederherstellen_optionen, "ORDNER [VERZEICHNIS]", 2,
     wiederherstellen_hilfe, wiederherstellen},
};

// "  konvertiere --quelle VERSION [--sicherung ZIEL] ... [VERZEICHNIS]"
std::string aufrufzeile(const Befehl& b) {
  std::string z = std::string("  ") + b.name;
  for (const Option& o : b.optionen) {
    std::string t = std::string("--") + o.name + (o.wert ? std::string(" ") + o.wert : "");
    // For konvertiere this yields "  konvertiere --quelle VERSION [--sicherung ZIEL]
    // [--ohne-sicherung] [--bak-entfernen] [VERZEICHNIS]".
    z += o.pflicht ? " " + t : " [" + t + "]";
  }
  return z + " " + b.argumente + "\n";
}

// Refuses options the command does not take and more arguments than it takes.
void optionen_pruefen(const Aufruf& a, const Befehl& b) {
  for (const auto& [name, wert] : a.optionen) {
    // --json is accepted for every command; --help and --version never get here, since they return
    // before the command is looked up.
    bool ok = name == "json";
    for (const Option& o : b.optionen) ok = ok || name == o.name;
    if (!ok)
      throw Aufruffehler{"die Option \"--" + name + "\" gilt nicht für \"" + a.befehl + "\""};
  }
  // For wiederherstellen two arguments pass and a third is refused.
  if (a.argumente.size() > b.max_argumente) throw Aufruffehler{"zu viele Argumente"};
}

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
    if (b.hilfe != nullptr) s += aufrufzeile(b) + b.hilfe;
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

int befehl_ausfuehren(const std::vector<std::string>& argumente, Umgebung& u) {
  // The report is chosen from the raw arguments, so a call that fails to parse still reports in
  // JSON when --json appears.
  const auto r = bericht_fuer(json_verlangt(argumente), u.ausgabe);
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
      optionen_pruefen(a, *b);
      // Exceptions thrown by the command also land in the catch below.
      const int status = b->ausfuehren(a, u, *r);
      // Once, after the command, unless its summary told it: the old texts were read in another
      // code page than the system's.
      if (const std::string h = konv::codepage_hinweis(); !h.empty() && !r->codepage_gemeldet())
        u.ausgabe.fehlermeldung(h);
      return status;
    }
    throw Aufruffehler{a.befehl.empty() ? "kein Befehl angegeben"
                                        : "unbekannter Befehl \"" + a.befehl + "\""};
  } catch (...) {
    // Any exception becomes a report and an exit status through fehler; aufruf_ende then ends the
    // report for the failed call.
    const int status = r->fehler(std::current_exception(), {});
    r->aufruf_ende(status);
    return status;
  }
}

}  // namespace

int ausfuehren(const std::vector<std::string>& argumente, konv::Dateisystem& fs, Strom& aus,
               Strom& fehler) {
  Ausgabe ausgabe(aus, fehler);
  // Falls back to programmname when the vector or its first element is empty.
  Umgebung u{fs, ausgabe, argumente.empty() || argumente[0].empty() ? programmname : argumente[0]};
  const int status = befehl_ausfuehren(argumente, u);
  // A report that did not reach its reader is a failure, after the command has done its work.
  if (const auto ursache = ausgabe.abschliessen()) {
    ausgabe.fehlermeldung("Die Ausgabe konnte nicht geschrieben werden: " + *ursache);
    // A command that returned 0 or 1 but lost output exits with 2; 64 and 130 keep their meaning.
    return status == exit_aufruf || status == exit_abgebrochen ? status : exit_fehler;
  }
  return status;
}

}  // namespace ltrkonv
