// ltrkonv: converts, checks and shows the data files of a directory from the command line.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <io.h>
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/text.hpp"
#include "conversion/codepage.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/quellversion.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "conversion/zahlwort.hpp"

namespace {

using namespace konv;
using ltrkonv::json;
using ltrkonv::utf8;

constexpr int exit_ok = 0, exit_unvollstaendig = 1, exit_fehler = 2, exit_aufruf = 64,
              exit_abgebrochen = 130;

constexpr const char* hilfe_text =
    "Aufruf: ltrkonv BEFEHL [OPTIONEN] [ARGUMENT]\n"
    "\n"
    "Konvertiert die Datendateien (*.ltr) der Bibloran-Versionen 1.00 und 1.01 bis 1.70\n"
    "in das Format der Version 4.xx.\n"
    "\n"
    "Befehle:\n"
    "  konvertiere --quelle VERSION [--sicherung ZIEL] [VERZEICHNIS]\n"
    "        konvertiert alle *.ltr-Dateien des Verzeichnisses (Vorgabe: das aktuelle)\n"
    "        aus VERSION: 1.00, oder eine Version von 1.01 bis 1.70 (1.01, 1.5, 1.70,\n"
    "        1.01-1.70), oder auto: jede Datei im Format, das sie eindeutig hat;\n"
    "        jede Datei wird nach dem Schreiben gelesen und geprüft\n"
    "        --sicherung ZIEL  kopiert vorher jede zu konvertierende Datei in das\n"
    "                          Verzeichnis ZIEL und vergleicht die Kopien; überschreibt nie\n"
    "  pruefe [--quelle VERSION] [VERZEICHNIS]\n"
    "        zeigt, was konvertiere tun würde, und ändert nichts\n"
    "  zeige [--format 1.00|1.01|4.xx] [--satz N] DATEI\n"
    "        zeigt die Sätze einer Datei als Text\n"
    "\n"
    "Optionen:\n"
    "  --json        Ausgabe als JSON Lines\n"
    "  -h, --help    diese Hilfe\n"
    "  -V, --version Versionsangabe\n"
    "\n"
    "Rückgabewert: 0 alle Dateien im Format 4.xx, 1 Dateien im alten Format verblieben,\n"
    "2 Fehler oder Halt vor jeder Änderung, 64 falscher Aufruf, 130 abgebrochen.\n";

struct Aufruffehler {
  std::string meldung;
};

struct Aufruf {
  std::string befehl;
  std::map<std::string, std::string> optionen;
  std::vector<std::string> argumente;
};

bool fehler_auf_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

// Columns of the terminal behind stderr; 80 when it does not say.
std::size_t terminal_breite() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
  winsize w{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
#endif
  return 80;
}

// GNU style: --name=wert, --name wert, options anywhere, "--" ends them.
Aufruf aufruf_lesen(int argc, char** argv) {
  static const std::map<std::string, bool> bekannt = {
      // name, takes a value
      {"quelle", true}, {"format", true}, {"satz", true},    {"sicherung", true},
      {"json", false},  {"help", false},  {"version", false}};
  Aufruf a;
  bool nur_argumente = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (nur_argumente || arg.size() < 2 || arg[0] != '-') {
      if (a.befehl.empty())
        a.befehl = arg;
      else
        a.argumente.push_back(arg);
      continue;
    }
    if (arg == "--") {
      nur_argumente = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
    if (!arg.starts_with("--")) throw Aufruffehler{"unbekannte Option '" + arg + "'"};
    std::string name = arg.substr(2);
    std::optional<std::string> wert;
    if (const auto gleich = name.find('='); gleich != std::string::npos) {
      wert = name.substr(gleich + 1);
      name.resize(gleich);
    }
    const auto it = bekannt.find(name);
    if (it == bekannt.end()) throw Aufruffehler{"unbekannte Option '--" + name + "'"};
    if (it->second && !wert) {
      if (i + 1 >= argc) throw Aufruffehler{"die Option '--" + name + "' braucht einen Wert"};
      wert = argv[++i];
    }
    if (!it->second && wert) throw Aufruffehler{"die Option '--" + name + "' nimmt keinen Wert"};
    a.optionen[name] = wert.value_or("");
  }
  return a;
}

// --json anywhere before "--", before the call is read: failures of the call go out as JSON too.
bool json_verlangt(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

void nur_optionen(const Aufruf& a, std::initializer_list<const char*> erlaubt,
                  std::size_t max_argumente) {
  for (const auto& [name, wert] : a.optionen) {
    bool ok = false;
    for (const char* e : erlaubt) ok = ok || name == e;
    if (!ok) throw Aufruffehler{"die Option '--" + name + "' gilt nicht für '" + a.befehl + "'"};
  }
  if (a.argumente.size() > max_argumente) throw Aufruffehler{"zu viele Argumente"};
}

// A directory as the core takes it, ending in "/".
std::string verzeichnis(std::string pfad, const char* was) {
  if (pfad.empty()) throw Aufruffehler{std::string(was) + " ist leer angegeben"};
#ifdef _WIN32
  // As Windows means it ("D:" is that drive's current directory), nothing appended.
  const std::string voll = system_dateisystem().vollpfad(pfad);
  if (system_dateisystem().eintrag(voll).art != Eintragsart::verzeichnis)
    throw std::runtime_error("'" + pfad + "' ist kein Verzeichnis");
  return voll.ends_with('\\') || voll.ends_with('/') ? voll : voll + '\\';
#else
  if (system_dateisystem().eintrag(pfad + (pfad.ends_with('/') ? "." : "/.")).art !=
      Eintragsart::verzeichnis)
    throw std::runtime_error("'" + pfad + "' ist kein Verzeichnis");
  if (!pfad.ends_with('/')) pfad += '/';
  return pfad;
#endif
}

std::string verzeichnis_pfad(const Aufruf& a) {
  return verzeichnis(a.argumente.empty() ? "." : a.argumente.front(), "das Verzeichnis");
}

constexpr const char* quellen_text = "1.00, 1.01 bis 1.70 oder auto";

// nullptr: "auto", each file in the format it clearly has.
const Altsatz_Layout* quelle_lesen(const std::string& wert) {
  if (klein(wert) == "auto") return nullptr;
  if (const Altsatz_Layout* f = format_der_version(wert)) return f;
  throw Aufruffehler{"unbekannte Quellversion '" + wert + "' (" + quellen_text + ")"};
}

const char* befund_text(Befund b) {
  switch (b) {
    case Befund::konvertieren:
      return "konvertiert";
    case Befund::bereits_neu:
      return "bereits_neu";
    case Befund::anderes_format:
      return "anderes_format";
    case Befund::unklar:
      return "unklar";
    case Befund::keine_datei:
      return "keine_datei";
    case Befund::nicht_lesbar:
      return "nicht_lesbar";
    case Befund::namenskonflikt:
      return "namenskonflikt";
    case Befund::verknuepfung:
      return "verknuepfung";
  }
  return "";
}

// Left in an old format: keeps "Version.ver" from being written.
bool bleibt_alt(Befund b) {
  return b != Befund::konvertieren && b != Befund::bereits_neu && b != Befund::keine_datei;
}

std::string bytes_text(std::uint64_t n) { return anzahl(n, "Byte", "Bytes"); }

std::string rest_text(std::uint64_t rest) {
  return bytes_text(rest) + " nach dem letzten Satz werden nicht übernommen";
}

// Seconds in German: "1,25 s".
std::string dauer_text(double sekunden) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%.2f s", sekunden);
  std::string s = puffer;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// A word of a command line as a POSIX shell reads it back.
std::string shell_wort(const std::string& w) {
  const bool schlicht = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./-+:,@%", c) != nullptr;
  });
  if (schlicht) return w;
  std::string aus = "'";
  for (const char c : w) aus += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return aus + "'";
}

// One JSON object, built key by key.
class Json {
 public:
  Json& text(std::string_view k, std::string_view v) {
    feld(k) += json(v);
    return *this;
  }
  // A name: its text, and its bytes in hex under k + "_hex" when they are not UTF-8.
  Json& name(std::string_view k, std::string_view v) {
    text(k, v);
    if (!ltrkonv::gueltiges_utf8(v)) text(std::string(k) + "_hex", ltrkonv::hex_bytes(v));
    return *this;
  }
  Json& zahl(std::string_view k, std::uint64_t v) {
    feld(k) += std::to_string(v);
    return *this;
  }
  Json& zahl(std::string_view k, std::optional<int> v) {
    feld(k) += v ? std::to_string(*v) : "null";
    return *this;
  }
  Json& kommazahl(std::string_view k, double v) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.3f", v);
    feld(k) += puffer;
    return *this;
  }
  Json& wahr(std::string_view k, bool v) {
    feld(k) += v ? "true" : "false";
    return *this;
  }
  Json& text_oder_null(std::string_view k, const std::string& v) {
    if (v.empty())
      feld(k) += "null";
    else
      text(k, v);
    return *this;
  }
  [[nodiscard]] std::string zeile(std::string_view huelle = {}) const {
    if (huelle.empty()) return "{" + s_ + "}\n";
    return "{" + json(huelle) + ":{" + s_ + "}}\n";
  }

 private:
  std::string& feld(std::string_view k) {
    if (!s_.empty()) s_ += ',';
    s_ += json(k);
    s_ += ':';
    return s_;
  }
  std::string s_;
};

// A failure as the user and a script see it.
struct Fehlerbild {
  std::string art;      // aufruf, abgebrochen, gesperrt, platz, ea_fehler, konvertierung, fehler
  std::string datei;    // the file or directory concerned
  std::string meldung;  // the whole message
  std::string ursache;  // the cause in German words
  std::optional<int> code, systemcode;
  int exit = exit_fehler;
};

Fehlerbild fehlerbild(const std::exception_ptr& fehler, const std::string& datei) {
  Fehlerbild f;
  f.datei = datei;
  try {
    std::rethrow_exception(fehler);
  } catch (const Aufruffehler& e) {
    f = {"aufruf", {}, e.meldung, e.meldung, {}, {}, exit_aufruf};
  } catch (const Abgebrochen& e) {
    f.art = "abgebrochen";
    f.meldung = f.ursache = e.what();
    f.exit = exit_abgebrochen;
  } catch (const Sperre_Belegt& e) {
    f.art = "gesperrt";
    f.ursache = e.what();
    f.meldung = f.ursache + " (\"" + f.datei + "\")";
  } catch (const Platz_Fehlt& e) {
    f.art = "platz";
    f.meldung = f.ursache = e.what();
  } catch (const EA_Fehler& e) {
    f.art = "ea_fehler";
    if (!e.pfad().empty()) f.datei = e.pfad();
    f.ursache = e.ursache();
    // The old codes as the framework writes them ("E/A-Fehler 103"); a system failure by its
    // cause alone.
    f.meldung = (e.vom_system() ? std::string() : std::string(e.what()) + ": ") +
                (f.datei.empty() ? "" : "\"" + f.datei + "\": ") + f.ursache;
    f.code = e.code();
    if (e.systemcode() != 0) f.systemcode = e.systemcode();
  } catch (const Konvertierungsfehler& e) {
    f.art = "konvertierung";
    f.meldung = f.ursache = e.what();
  } catch (const std::exception& e) {
    f.art = "fehler";
    f.meldung = f.ursache = e.what();
  }
  return f;
}

// What every command reports at its end: the failure, if any, and the summary, always last.
class Bericht {
 public:
  explicit Bericht(bool als_json) : json(als_json) {}

  // Tells the failure and gives the exit status it stands for.
  int fehler(const std::exception_ptr& e, const std::string& datei) {
    const Fehlerbild f = fehlerbild(e, datei);
    std::cout.flush();
    if (json) {
      Json j;
      j.text("art", f.art).name("datei", f.datei).text("meldung", f.meldung);
      j.text("ursache", f.ursache).zahl("code", f.code).zahl("systemcode", f.systemcode);
      std::cout << j.zeile("fehler");
    } else {
      std::cerr << "ltrkonv: " << f.meldung << '\n';
      if (f.exit == exit_aufruf) std::cerr << "Weitere Hinweise mit 'ltrkonv --help'.\n";
    }
    return f.exit;
  }

  // The summary of a JSON run, with the exit status and the time taken.
  void zusammenfassung(Json j, int status) const {
    if (!json) return;
    j.zahl("exit", static_cast<std::uint64_t>(status)).kommazahl("sekunden", sekunden());
    std::cout << j.zeile("zusammenfassung");
    std::cout.flush();
  }

  [[nodiscard]] double sekunden() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn_).count();
  }

  const bool json;

 private:
  std::chrono::steady_clock::time_point beginn_ = std::chrono::steady_clock::now();
};

// The share of a file's work done when a phase begins, and at its end.
struct Phasenanteil {
  double von, bis;
  const char* text;
};
constexpr Phasenanteil phasenanteil(Phase p) {
  switch (p) {
    case Phase::schreiben:
      return {0.0, 0.7, "konvertieren"};
    case Phase::sichern:
      return {0.7, 0.8, "auf den Datenträger schreiben"};
    case Phase::pruefen:
      return {0.8, 1.0, "prüfen"};
  }
  return {0.0, 1.0, ""};
}

// Progress on the terminal, one line cut to its width, in the phases of each file.
class Fortschritt final : public Konvert_Beobachter {
 public:
  Fortschritt(bool zeigen, std::string pfad) : zeigen_(zeigen), pfad_(std::move(pfad)) {}

  void beginnt(const std::string& name) override {
    name_ = name;
    beginn_ = std::chrono::steady_clock::now();
    letzte_ = {};
  }

  void beendet() override { name_.clear(); }

  void fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) override {
    if (!zeigen_) return;
    const auto jetzt = std::chrono::steady_clock::now();
    if (jetzt - beginn_ < std::chrono::seconds(1)) return;  // a short file shows nothing
    if (phase == letzte_phase_ && jetzt - letzte_ < std::chrono::milliseconds(100) &&
        satz != gesamt)
      return;
    letzte_ = jetzt;
    letzte_phase_ = phase;
    const Phasenanteil p = phasenanteil(phase);
    const double teil = gesamt == 0 ? 1.0 : static_cast<double>(satz) / static_cast<double>(gesamt);
    const int prozent = static_cast<int>((p.von + (p.bis - p.von) * teil) * 100.0);
    std::string rest = ": " + std::to_string(prozent) + " % – " + p.text;
    if (phase != Phase::sichern)
      rest += " (Satz " + std::to_string(satz) + " von " + std::to_string(gesamt) + ")";
    const std::size_t breite = terminal_breite() - 1;  // the last column would wrap
    const std::size_t fuer_name =
        breite > ltrkonv::zeichenzahl(rest) + 8 ? breite - ltrkonv::zeichenzahl(rest) : 8;
    const std::string zeile =
        ltrkonv::gekuerzt(ltrkonv::maskiert(ltrkonv::gekuerzt(name_, fuer_name)) + rest, breite);
    loeschen();
    std::fputs(zeile.c_str(), stderr);
    std::fflush(stderr);
    spalten_ = ltrkonv::zeichenzahl(zeile);
  }

  void hinweis(const std::string& text) override {
    ende_anzeige();
    std::cerr << "ltrkonv: " << text << '\n';
  }

  // Clears the line, with blanks: not every console knows escape sequences.
  void ende_anzeige() {
    loeschen();
    std::fflush(stderr);
  }

  // The file being converted, else the directory.
  [[nodiscard]] std::string datei() const { return name_.empty() ? pfad_ : pfad_ + name_; }

 private:
  void loeschen() {
    if (spalten_ == 0) return;
    std::string leer(spalten_ + 2, ' ');
    leer.front() = leer.back() = '\r';
    std::fputs(leer.c_str(), stderr);
    spalten_ = 0;
  }

  bool zeigen_;
  std::string pfad_, name_;
  std::chrono::steady_clock::time_point beginn_, letzte_;
  Phase letzte_phase_ = Phase::schreiben;
  std::size_t spalten_ = 0;  // on the line now
};

// Counts of a command's entries by what became of them.
struct Zaehlung {
  std::map<Befund, std::uint64_t> zahl;
  std::uint64_t eintraege = 0, saetze = 0;

  void dazu(const Eintrag_Ergebnis& e) {
    ++eintraege;
    ++zahl[e.befund];
    if (e.befund == Befund::konvertieren) saetze += e.saetze;
  }
  [[nodiscard]] std::uint64_t alt() const {
    std::uint64_t n = 0;
    for (const auto& [b, k] : zahl)
      if (bleibt_alt(b)) n += k;
    return n;
  }
  [[nodiscard]] std::uint64_t von(Befund b) const {
    const auto it = zahl.find(b);
    return it == zahl.end() ? 0 : it->second;
  }
};

int konvertiere(const Aufruf& a, Bericht& r) {
  nur_optionen(a, {"quelle", "json", "sicherung"}, 1);
  const auto q = a.optionen.find("quelle");
  if (q == a.optionen.end())
    throw Aufruffehler{std::string("die Option '--quelle' fehlt (") + quellen_text + ")"};
  Befehl_Optionen optionen;
  optionen.format = quelle_lesen(q->second);
  const std::string pfad = verzeichnis_pfad(a);
  if (const auto s = a.optionen.find("sicherung"); s != a.optionen.end())
    optionen.sicherung = verzeichnis(s->second, "das Verzeichnis der Sicherung");
  Dateisystem& fs = system_dateisystem();

  Satz_3_00_Bild bild;  // one record image for the run
  Speicher_Memo memo;
  Fortschritt beobachter(fehler_auf_terminal(), pfad);
  const Konvert_Kontext k{fs, bild, memo, beobachter};
  const Abbruch_Waechter waechter;  // an interrupt ends with the summary too

  Zaehlung z;
  auto melden = [&](const Eintrag_Ergebnis& e) {
    beobachter.ende_anzeige();
    z.dazu(e);
    if (r.json) {
      Json j;
      j.name("datei", e.name).text("ergebnis", befund_text(e.befund));
      if (e.befund == Befund::konvertieren) {
        j.text("quelle", e.format ? e.format->version : "");
        j.zahl("saetze", e.saetze).wahr("geprueft", true).zahl("rest_bytes", e.rest);
      }
      if (!e.ursache.empty()) j.text("ursache", e.ursache);
      std::cout << j.zeile();
    } else {
      std::cout << ltrkonv::maskiert(e.name) << ": ";
      if (e.befund == Befund::konvertieren) {
        std::cout << saetze(e.saetze);
        if (!optionen.format && e.format) std::cout << " aus " << e.format->version;
        std::cout << " konvertiert und geprüft";
        if (e.rest > 0) std::cout << "; " << rest_text(e.rest);
      } else if (e.befund == Befund::keine_datei) {
        std::cout << "keine Datei, übersprungen";
      } else {
        std::cout << unveraendert_grund(e, optionen.format) << ", nicht verändert";
      }
      std::cout << '\n';
    }
    std::cout.flush();
  };

  bool fertig = false;
  int status = exit_ok;
  try {
    fertig = verzeichnis_konvertieren(k, pfad, optionen, melden).version_geschrieben;
    status = fertig ? exit_ok : exit_unvollstaendig;
  } catch (...) {
    beobachter.ende_anzeige();
    status = r.fehler(std::current_exception(), beobachter.datei());
  }
  beobachter.ende_anzeige();

  if (r.json) {
    Json j;
    j.zahl("eintraege", z.eintraege).zahl("konvertiert", z.von(Befund::konvertieren));
    j.zahl("saetze", z.saetze);
    for (const Befund b : {Befund::bereits_neu, Befund::anderes_format, Befund::unklar,
                           Befund::keine_datei, Befund::nicht_lesbar, Befund::namenskonflikt})
      j.zahl(befund_text(b), z.von(b));
    j.wahr("version_ver", fertig);
    r.zusammenfassung(j, status);
  } else if (status > exit_unvollstaendig && z.eintraege == 0) {
    // Stopped before the first entry: the message says it all.
  } else if (status <= exit_unvollstaendig && z.eintraege == z.von(Befund::keine_datei)) {
    std::cout << "Keine Datendateien (*.ltr) in " << pfad << ". Dauer " << dauer_text(r.sekunden())
              << ".\n";
  } else {
    std::cout << "Ergebnis: " << anzahl(z.eintraege, "Eintrag", "Einträge") << ", "
              << z.von(Befund::konvertieren) << " konvertiert (" << saetze(z.saetze) << "), "
              << z.von(Befund::bereits_neu) << " bereits im Format 4.xx, " << z.alt()
              << " nicht konvertiert, " << z.von(Befund::keine_datei) << " übersprungen. "
              << (fertig ? "Version.ver geschrieben."
                  : status > exit_unvollstaendig
                      ? "Version.ver nicht geschrieben."
                      : "Version.ver nicht geschrieben, da Dateien im alten "
                        "Format verblieben sind.")
              << " Dauer " << dauer_text(r.sekunden()) << ".\n";
  }
  return status;
}

std::string plan_satz(const Eintrag_Ergebnis& e) {
  switch (e.befund) {
    case Befund::konvertieren:
      if (!e.hindernis.empty()) return "würde die Konvertierung anhalten (" + e.hindernis + ")";
      return std::string("würde konvertiert") +
             (e.format ? std::string(" aus ") + e.format->version : "");
    case Befund::keine_datei:
      return "würde übersprungen (keine Datei)";
    default:
      return "bliebe unverändert (" + unveraendert_grund(e, nullptr) + ")";
  }
}

const char* journal_text(Journalzustand z) {
  switch (z) {
    case Journalzustand::fehlt:
      return "nicht vorhanden";
    case Journalzustand::leer:
      return "leer; würde entfernt";
    case Journalzustand::link:
      return "ein Link; er würde entfernt, sein Ziel bliebe unberührt";
    case Journalzustand::keine_datei:
      return "keine Datei; die Konvertierung würde mit E/A-Fehler 103 anhalten";
    case Journalzustand::konvertiert:
      return "würde entfernt (ihre Daten liegen konvertiert vor)";
    case Journalzustand::teilweise:
      return "würde wiederhergestellt (eine Datei war nur teilweise konvertiert)";
    case Journalzustand::unklar:
      return "gehört zu keiner Datendatei eindeutig; die Konvertierung würde anhalten";
  }
  return "";
}

const char* journal_schluessel(Journalzustand z) {
  switch (z) {
    case Journalzustand::fehlt:
      return "fehlt";
    case Journalzustand::leer:
    case Journalzustand::link:
    case Journalzustand::konvertiert:
      return "wird_entfernt";
    case Journalzustand::teilweise:
      return "wird_wiederhergestellt";
    case Journalzustand::keine_datei:
    case Journalzustand::unklar:
      return "haelt_an";
  }
  return "";
}

// What recognition finds in one entry, for pruefe.
struct Erkennung {
  std::string format = "keine Datei";  // "1.00", "1.01-1.70", "4.xx", "unklar", ...
  std::uint64_t groesse = 0, rest = 0;
};

Erkennung erkennen(Dateisystem& fs, const std::string& datei) {
  Erkennung r;
  try {
    Formatbefund b(fs, datei);
    r.groesse = b.groesse();
    if (!b.ist_datei()) return r;
    if (b.ist_neu()) {
      r.format = "4.xx";
      r.rest = b.rest(Satz_3_00.groesse);
    } else if (const Altsatz_Layout* alt = b.altformat()) {
      r.format = alt->version;
      r.rest = b.rest(alt->groesse);
    } else {
      r.format = r.groesse == 0 ? "leer" : "unklar";
    }
  } catch (const EA_Fehler&) {
    r.format = "nicht lesbar";
  }
  return r;
}

int pruefe(const Aufruf& a, Bericht& r) {
  nur_optionen(a, {"json", "quelle"}, 1);
  const std::string pfad = verzeichnis_pfad(a);
  Dateisystem& fs = system_dateisystem();

  // The plans of each way to convert; the one to recommend leaves the fewest files old.
  const Plan p100 = planen(fs, pfad, Satz_1_00);
  const Plan p101 = planen(fs, pfad, Satz_1_01);
  const Plan pauto = planen(fs, pfad, nullptr);
  auto alt_bleiben = [](const Plan& p) {
    return std::count_if(p.eintraege.begin(), p.eintraege.end(),
                         [](const Eintrag_Ergebnis& e) { return bleibt_alt(e.befund); });
  };
  std::string quelle;
  const Plan* gewaehlt = nullptr;
  if (const auto q = a.optionen.find("quelle"); q != a.optionen.end()) {
    const Altsatz_Layout* f = quelle_lesen(q->second);
    gewaehlt = f == nullptr ? &pauto : f == &Satz_1_00 ? &p100 : &p101;
    quelle = q->second;
  } else {
    const std::pair<const Plan*, const char*> wahl[] = {
        {&p101, "1.01"}, {&p100, "1.00"}, {&pauto, "auto"}};
    for (const auto& [p, name] : wahl)
      if (gewaehlt == nullptr || alt_bleiben(*p) < alt_bleiben(*gewaehlt)) {
        gewaehlt = p;
        quelle = name;
      }
  }

  for (std::size_t i = 0; i < gewaehlt->eintraege.size(); ++i) {
    const Eintrag_Ergebnis& e = gewaehlt->eintraege[i];
    const bool zurueck =
        gewaehlt->journal.zustand == Journalzustand::teilweise && gewaehlt->journal.datei == e.name;
    const Erkennung erk = erkennen(fs, pfad + (zurueck ? std::string(sicherung_name) : e.name));
    const std::uint64_t n100 = erk.groesse / Satz_1_00.groesse;
    const std::uint64_t n101 = erk.groesse / Satz_1_01.groesse;
    if (r.json) {
      Json j;
      j.name("datei", e.name).zahl("bytes", erk.groesse).zahl("saetze_1_00", n100);
      j.zahl("saetze_1_01", n101).text("format", erk.format).zahl("rest_bytes", erk.rest);
      j.text("mit_1_00", befund_text(p100.eintraege[i].befund));
      j.text("mit_1_01", befund_text(p101.eintraege[i].befund));
      j.text("mit_auto", befund_text(pauto.eintraege[i].befund));
      j.text("ergebnis", befund_text(e.befund)).text_oder_null("hindernis", e.hindernis);
      std::cout << j.zeile();
    } else {
      std::cout << ltrkonv::maskiert(e.name) << ": " << bytes_text(erk.groesse) << ", "
                << saetze(n100) << " als 1.00, " << saetze(n101)
                << " als 1.01-1.70, erkannt: " << erk.format;
      if (erk.rest > 0) std::cout << "; " << bytes_text(erk.rest) << " nach dem letzten Satz";
      std::cout << '\n';
      std::cout << "  mit --quelle 1.00: " << plan_satz(p100.eintraege[i]) << '\n'
                << "  mit --quelle 1.01: " << plan_satz(p101.eintraege[i]) << '\n'
                << "  mit --quelle auto: " << plan_satz(pauto.eintraege[i]) << '\n';
    }
  }

  const std::string halt = gewaehlt->halt();
  const std::size_t daten = static_cast<std::size_t>(
      std::count_if(gewaehlt->eintraege.begin(), gewaehlt->eintraege.end(),
                    [](const Eintrag_Ergebnis& e) { return e.befund != Befund::keine_datei; }));
  const auto alt = static_cast<std::uint64_t>(alt_bleiben(*gewaehlt));
  const auto konv = static_cast<std::uint64_t>(
      std::count_if(gewaehlt->eintraege.begin(), gewaehlt->eintraege.end(),
                    [](const Eintrag_Ergebnis& e) { return e.befund == Befund::konvertieren; }));
  const int status = !halt.empty()           ? exit_fehler
                     : daten == 0 || alt > 0 ? exit_unvollstaendig
                                             : exit_ok;
  std::string befehl = "ltrkonv konvertiere --quelle " + quelle;
  if (!a.argumente.empty()) {
    befehl += ' ';
    befehl += shell_wort(a.argumente.front());
  }

  if (r.json) {
    Json s;
    s.text("datei", std::string(sicherung_name));
    s.text("zustand", journal_schluessel(gewaehlt->journal.zustand));
    s.text("text", journal_text(gewaehlt->journal.zustand));
    std::cout << s.zeile("sicherung");
    Json z;
    z.zahl("eintraege", gewaehlt->eintraege.size()).zahl("wuerden_konvertiert", konv);
    z.zahl("blieben_alt", alt).text("quelle", quelle).text("befehl", befehl);
    z.zahl("benoetigt_bytes", gewaehlt->benoetigt).zahl("frei_bytes", gewaehlt->frei);
    z.text_oder_null("halt", halt);
    r.zusammenfassung(z, status);
    return status;
  }
  std::cout << sicherung_name << ": " << journal_text(gewaehlt->journal.zustand) << '\n';
  if (gewaehlt->benoetigt > 0) std::cout << platz_meldung(*gewaehlt) << '\n';
  std::cout << "Ergebnis: " << anzahl(gewaehlt->eintraege.size(), "Eintrag", "Einträge")
            << "; mit --quelle " << quelle << " "
            << anzahl(konv, "würde konvertiert", "würden konvertiert") << ", "
            << anzahl(alt, "bliebe im alten Format", "blieben im alten Format") << ".\n";
  if (!halt.empty()) std::cout << "Die Konvertierung würde anhalten: " << halt << '\n';
  if (daten > 0) std::cout << (halt.empty() ? "Befehl: " : "Danach: ") << befehl << '\n';
  return status;
}

std::string shortstr_text(std::span<const unsigned char> satz, ShortStr_Feld f) {
  const std::size_t n = std::min<std::size_t>(satz[f.offset], f.kapazitaet);
  return ltrkonv::utf8_aus_1252({reinterpret_cast<const char*>(satz.data() + f.offset + 1), n});
}

std::string hex(std::span<const unsigned char> satz, Bytefeld f) {
  std::string s;
  char p[4];
  for (std::size_t i = 0; i < f.groesse; ++i) {
    std::snprintf(p, sizeof p, "%s%02X", i ? " " : "", satz[f.offset + i]);
    s += p;
  }
  return s;
}

// The format --format names: nullptr for the new one.
const Altsatz_Layout* zeige_format(const std::string& wert) {
  if (klein(wert) == "4.xx") return nullptr;
  if (const Altsatz_Layout* f = format_der_version(wert)) return f;
  throw Aufruffehler{"unbekanntes Format '" + wert + "' (1.00, 1.01 bis 1.70 oder 4.xx)"};
}

std::uint64_t satznummer_lesen(const std::string& wert) {
  const bool ziffern =
      !wert.empty() && wert.size() <= 18 &&
      std::all_of(wert.begin(), wert.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::uint64_t n = ziffern ? std::stoull(wert) : 0;
  if (n == 0) throw Aufruffehler{"--satz braucht eine Satznummer ab 1, nicht '" + wert + "'"};
  return n;
}

int zeige(const Aufruf& a, Bericht& r) {
  nur_optionen(a, {"format", "satz", "json"}, 1);
  if (a.argumente.empty()) throw Aufruffehler{"welche Datei? (ltrkonv zeige DATEI)"};
  const std::string datei = a.argumente.front();
  std::optional<std::uint64_t> nur_satz;
  if (const auto s = a.optionen.find("satz"); s != a.optionen.end())
    nur_satz = satznummer_lesen(s->second);
  const auto f = a.optionen.find("format");
  const Altsatz_Layout* alt = nullptr;  // nullptr: the new format
  if (f != a.optionen.end()) alt = zeige_format(f->second);

  Dateisystem& fs = system_dateisystem();
  std::string warnung;
  {
    Formatbefund b(fs, datei);
    if (b.eintrag().art == Eintragsart::fehlt) fs.schliessen(fs.oeffnen(datei, Zugriff::lesen));
    if (!b.ist_datei()) throw std::runtime_error("'" + datei + "' ist keine Datei");
    const Altsatz_Layout* erkannt = b.altformat();
    const bool neu = b.ist_neu();
    const char* erkannt_text = neu ? "4.xx" : erkannt ? erkannt->version : nullptr;
    if (f == a.optionen.end()) {
      if (erkannt_text == nullptr && b.groesse() > 0)
        throw std::runtime_error("das Format von '" + datei +
                                 "' ist nicht zu erkennen; geben Sie --format an");
      alt = erkannt;
    } else if (erkannt_text != nullptr && (neu ? alt != nullptr : alt != erkannt)) {
      warnung = "'" + datei + "' hat nach der Erkennung das Format " + erkannt_text + ", nicht " +
                (alt ? alt->version : "4.xx");
      if (!r.json) std::cerr << "ltrkonv: Warnung: " << warnung << '\n';
    }
  }
  const char* format_text = alt ? alt->version : "4.xx";

  Satzdatei d(fs, alt ? alt->groesse : Satz_3_00.groesse);
  d.oeffnen(datei, Zugriff::lesen);
  if (nur_satz && *nur_satz > d.anzahl())
    throw std::runtime_error("'" + datei + "' hat nur " + saetze(d.anzahl()));
  std::vector<unsigned char> satz(d.satzgroesse());
  const std::uint64_t von = nur_satz.value_or(1) - 1;
  const std::uint64_t bis = nur_satz ? *nur_satz : d.anzahl();
  if (d.anzahl() == 0 && !r.json)
    std::cout << ltrkonv::maskiert(datei) << ": " << saetze(0) << '\n';
  d.gehe_zu(von);
  for (std::uint64_t k = von; k < bis; ++k) {
    d.lesen(satz);
    std::vector<std::pair<std::string, std::string>> felder;
    const auto& felder_layout = alt ? alt->Feld : Satz_3_00.Feld;
    for (std::size_t i = 0; i < felder_layout.size(); ++i)
      felder.emplace_back("Feld_" + std::to_string(i + 1), shortstr_text(satz, felder_layout[i]));
    felder.emplace_back("Kurzfeld_1",
                        shortstr_text(satz, alt ? alt->Kurzfeld_1 : Satz_3_00.Kurzfeld[0]));
    for (std::size_t i = 0; i < 3; ++i)
      felder.emplace_back("Wert_" + std::to_string(i + 1),
                          hex(satz, alt ? alt->Wert[i] : Satz_3_00.Wert[i]));
    felder.emplace_back("Langtext",
                        alt ? shortstr_text(satz, alt->Langtext) : utf8(langtext_lesen(satz)));
    if (!alt)
      felder.emplace_back("Satznummer", std::to_string(int32_lesen(satz, Satz_3_00.Satznummer)));

    if (r.json) {
      Json j;
      j.zahl("satz", k + 1);
      for (const auto& [n, w] : felder) j.text(n, w);
      std::cout << j.zeile();
      continue;
    }
    std::cout << "Satz " << k + 1 << " (" << format_text << ")\n";
    for (const auto& [n, w] : felder) {
      if (n != "Langtext") {
        std::cout << "  " << n << ": " << ltrkonv::maskiert(w) << '\n';
        continue;
      }
      // Line by line, whatever the breaks are.
      std::cout << "  Langtext:\n";
      std::string zeile;
      for (std::size_t i = 0; i <= w.size(); ++i) {
        if (i == w.size() || w[i] == '\r' || w[i] == '\n') {
          std::cout << "    " << ltrkonv::maskiert(zeile) << '\n';
          zeile.clear();
          if (i + 1 < w.size() && w[i] == '\r' && w[i + 1] == '\n') ++i;
        } else {
          zeile += w[i];
        }
      }
    }
  }
  Json z;
  z.name("datei", datei).text("format", format_text).zahl("saetze", d.anzahl());
  z.zahl("gezeigt", bis - von).text_oder_null("warnung", warnung);
  r.zusammenfassung(z, exit_ok);
  return exit_ok;
}

}  // namespace

// Once, after the command: the old texts were read in another code page than the system's.
int mit_codepage_hinweis(int status) {
  if (const std::string h = codepage_hinweis(); !h.empty()) std::cerr << "ltrkonv: " << h << '\n';
  return status;
}

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
#ifdef _WIN32
  // Arguments as UTF-8 from the wide command line; output in UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> utf8_argumente;
  std::vector<char*> zeiger;
  int wargc = 0;
  if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc)) {
    for (int i = 0; i < wargc; ++i) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
      std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, s.data(), n, nullptr, nullptr);
      utf8_argumente.push_back(std::move(s));
    }
    LocalFree(wargv);
    for (auto& s : utf8_argumente) zeiger.push_back(s.data());
    zeiger.push_back(nullptr);
    argc = wargc;
    argv = zeiger.data();
  }
#endif
  Bericht r(json_verlangt(argc, argv));
  try {
    const Aufruf a = aufruf_lesen(argc, argv);
    if (a.optionen.contains("help")) {
      std::cout << hilfe_text;
      return exit_ok;
    }
    if (a.optionen.contains("version")) {
      std::cout << "ltrkonv " << BK_VERSION << '\n';
      return exit_ok;
    }
    if (a.befehl == "konvertiere") return mit_codepage_hinweis(konvertiere(a, r));
    if (a.befehl == "pruefe") return pruefe(a, r);
    if (a.befehl == "zeige") return mit_codepage_hinweis(zeige(a, r));
    throw Aufruffehler{a.befehl.empty() ? "kein Befehl angegeben"
                                        : "unbekannter Befehl '" + a.befehl + "'"};
  } catch (...) {
    const int status = r.fehler(std::current_exception(), {});
    r.zusammenfassung({}, status);
    return status;
  }
}
