// ltrkonv: converts, checks and shows the data files of a directory from the command line.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/text.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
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
    "  konvertiere --quelle VERSION [VERZEICHNIS]\n"
    "        konvertiert alle *.ltr-Dateien des Verzeichnisses (Vorgabe: das aktuelle)\n"
    "        aus VERSION: 1.00, oder 1.01 (auch 1.70, 1.01-1.70) für 1.01 bis 1.70;\n"
    "        jede Datei wird nach dem Schreiben gelesen und geprüft\n"
    "  pruefe [VERZEICHNIS]\n"
    "        zeigt, was konvertiere tun würde, und ändert nichts\n"
    "  zeige [--format 1.00|1.01|4.xx] [--satz N] DATEI\n"
    "        zeigt die Sätze einer Datei als Text\n"
    "\n"
    "Optionen:\n"
    "  --json        Ausgabe als JSON Lines\n"
    "  -h, --help    diese Hilfe\n"
    "  -V, --version Versionsangabe\n"
    "\n"
    "Rückgabewert: 0 alle Dateien im Format 4.xx, 1 Dateien nicht konvertiert,\n"
    "2 Fehler, 64 falscher Aufruf.\n";

struct Aufruffehler {
  std::string meldung;
};

struct Aufruf {
  std::string befehl;
  std::map<std::string, std::string> optionen;
  std::vector<std::string> argumente;
};

bool auf_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

// GNU style: --name=wert, --name wert, options anywhere, "--" ends them.
Aufruf aufruf_lesen(int argc, char** argv) {
  static const std::map<std::string, bool> bekannt = {// name, takes a value
                                                      {"quelle", true}, {"format", true},
                                                      {"satz", true},   {"json", false},
                                                      {"help", false},  {"version", false}};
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

void nur_optionen(const Aufruf& a, std::initializer_list<const char*> erlaubt,
                  std::size_t max_argumente) {
  for (const auto& [name, wert] : a.optionen) {
    bool ok = false;
    for (const char* e : erlaubt) ok = ok || name == e;
    if (!ok) throw Aufruffehler{"die Option '--" + name + "' gilt nicht für '" + a.befehl + "'"};
  }
  if (a.argumente.size() > max_argumente) throw Aufruffehler{"zu viele Argumente"};
}

std::string verzeichnis_pfad(const Aufruf& a) {
  if (!a.argumente.empty() && a.argumente.front().empty())
    throw Aufruffehler{"das Verzeichnis ist leer angegeben"};
  std::string pfad = a.argumente.empty() ? "." : a.argumente.front();
  if (system_dateisystem().eintrag(pfad + (pfad.ends_with('/') ? "." : "/.")).art !=
      Eintragsart::verzeichnis)
    throw std::runtime_error("'" + pfad + "' ist kein Verzeichnis");
  if (!pfad.ends_with('/')) pfad += '/';
  return pfad;
}

const Altsatz_Layout& quelle_lesen(const std::string& wert) {
  if (wert == "1.00") return Satz_1_00;
  if (wert == "1.01" || wert == "1.70" || wert == "1.01-1.70") return Satz_1_01;
  throw Aufruffehler{"unbekannte Quellversion '" + wert + "' (1.00 oder 1.01)"};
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
  }
  return "";
}

// What is left alone, and why, in words.
std::string unveraendert_text(const Eintrag_Ergebnis& e, const Altsatz_Layout& format) {
  switch (e.befund) {
    case Befund::bereits_neu:
      return "bereits im Format der Version 4.xx";
    case Befund::anderes_format:
      return std::string("nicht im Format der gewählten Version ") + format.version;
    case Befund::unklar:
      return "Format nicht eindeutig erkannt";
    case Befund::keine_datei:
      return "keine Datei";
    case Befund::nicht_lesbar:
      return "nicht lesbar: " + e.ursache;
    case Befund::namenskonflikt:
      return e.ursache;
    case Befund::konvertieren:
      break;
  }
  return {};
}

std::string saetze_text(std::uint64_t n) { return saetze(n); }

std::string rest_text(std::uint64_t rest) {
  return std::to_string(rest) + " Bytes nach dem letzten Satz werden nicht übernommen";
}

// Progress on the terminal, one line, in the phases of each file.
class Fortschritt final : public Konvert_Beobachter {
 public:
  explicit Fortschritt(bool zeigen) : zeigen_(zeigen) {}

  void beginnt(const std::string& name) override {
    name_ = name;
    beginn_ = std::chrono::steady_clock::now();
    angezeigt_ = false;
  }

  void fortschritt(Phase phase, std::uint64_t satz, std::uint64_t gesamt) override {
    if (!zeigen_ || (phase != Phase::sichern && satz % 2048 != 0 && satz != gesamt)) return;
    const auto jetzt = std::chrono::steady_clock::now();
    if (!angezeigt_ && jetzt - beginn_ < std::chrono::seconds(1)) return;
    angezeigt_ = true;
    const char* was = phase == Phase::schreiben ? "konvertiert"
                      : phase == Phase::sichern ? "auf den Datenträger geschrieben"
                                                : "geprüft";
    std::fprintf(stderr, "\r\033[K%s: %llu von %llu Sätzen %s", name_.c_str(),
                 static_cast<unsigned long long>(satz), static_cast<unsigned long long>(gesamt),
                 was);
  }

  void hinweis(const std::string& text) override {
    ende_anzeige();
    std::cerr << "ltrkonv: " << text << '\n';
  }

  void ende_anzeige() {
    if (angezeigt_) std::fputs("\r\033[K", stderr);
    angezeigt_ = false;
  }

 private:
  bool zeigen_;
  std::string name_;
  std::chrono::steady_clock::time_point beginn_;
  bool angezeigt_ = false;
};

int konvertiere(const Aufruf& a) {
  nur_optionen(a, {"quelle", "json"}, 1);
  const auto q = a.optionen.find("quelle");
  if (q == a.optionen.end()) throw Aufruffehler{"die Option '--quelle' fehlt (1.00 oder 1.01)"};
  const Altsatz_Layout& format = quelle_lesen(q->second);
  const bool als_json = a.optionen.contains("json");
  const std::string pfad = verzeichnis_pfad(a);
  Dateisystem& fs = system_dateisystem();

  Satz_3_00_Bild bild;  // one record image for the run
  Speicher_Memo memo;
  Fortschritt beobachter(auf_terminal());
  const Konvert_Kontext k{fs, bild, memo, beobachter};

  std::map<Befund, std::uint64_t> zahl;
  std::uint64_t saetze = 0;
  auto melden = [&](const Eintrag_Ergebnis& e) {
    beobachter.ende_anzeige();
    ++zahl[e.befund];
    if (e.befund == Befund::konvertieren) saetze += e.saetze;
    if (als_json) {
      std::cout << "{\"datei\":" << json(e.name) << ",\"ergebnis\":\"" << befund_text(e.befund)
                << "\"";
      if (e.befund == Befund::konvertieren)
        std::cout << ",\"saetze\":" << e.saetze << ",\"geprueft\":true,\"rest_bytes\":" << e.rest;
      if (!e.ursache.empty()) std::cout << ",\"ursache\":" << json(e.ursache);
      std::cout << "}\n";
    } else {
      std::cout << e.name << ": ";
      if (e.befund == Befund::konvertieren) {
        std::cout << saetze_text(e.saetze) << " konvertiert und geprüft";
        if (e.rest > 0) std::cout << "; " << rest_text(e.rest);
      } else if (e.befund == Befund::keine_datei) {
        std::cout << "keine Datei, übersprungen";
      } else {
        std::cout << unveraendert_text(e, format) << ", nicht verändert";
      }
      std::cout << '\n';
    }
    std::cout.flush();
  };
  const Befehl_Ergebnis erg = verzeichnis_konvertieren(k, pfad, format, melden);
  beobachter.ende_anzeige();
  const bool daten =
      std::any_of(erg.eintraege.begin(), erg.eintraege.end(),
                  [](const Eintrag_Ergebnis& e) { return e.befund != Befund::keine_datei; });
  const bool fertig = erg.version_geschrieben;
  const std::uint64_t n = erg.eintraege.size();

  if (als_json) {
    std::cout << "{\"zusammenfassung\":{\"eintraege\":" << n
              << ",\"konvertiert\":" << zahl[Befund::konvertieren] << ",\"saetze\":" << saetze
              << ",\"bereits_neu\":" << zahl[Befund::bereits_neu]
              << ",\"anderes_format\":" << zahl[Befund::anderes_format]
              << ",\"unklar\":" << zahl[Befund::unklar]
              << ",\"keine_datei\":" << zahl[Befund::keine_datei]
              << ",\"nicht_lesbar\":" << zahl[Befund::nicht_lesbar]
              << ",\"namenskonflikt\":" << zahl[Befund::namenskonflikt]
              << ",\"version_ver\":" << (fertig ? "true" : "false") << "}}\n";
  } else if (!daten) {
    std::cout << "Keine Datendateien (*.ltr) in " << pfad << ".\n";
  } else {
    std::cout
        << "Ergebnis: " << n << (n == 1 ? " Eintrag, " : " Einträge, ")
        << zahl[Befund::konvertieren] << " konvertiert (" << saetze_text(saetze) << "), "
        << zahl[Befund::bereits_neu] << " bereits im Format 4.xx, "
        << n - zahl[Befund::konvertieren] - zahl[Befund::bereits_neu] - zahl[Befund::keine_datei]
        << " nicht konvertiert, " << zahl[Befund::keine_datei] << " übersprungen. "
        << (fertig ? "Version.ver geschrieben."
                   : "Version.ver nicht geschrieben, da Dateien im alten Format verblieben sind.")
        << '\n';
  }
  return fertig ? exit_ok : exit_unvollstaendig;
}

const char* plan_satz(Befund b) {
  switch (b) {
    case Befund::konvertieren:
      return "würde konvertiert";
    case Befund::bereits_neu:
      return "bliebe unverändert (bereits im Format 4.xx)";
    case Befund::anderes_format:
      return "bliebe unverändert (nicht im Format der gewählten Version)";
    case Befund::unklar:
      return "bliebe unverändert (Format nicht eindeutig erkannt)";
    case Befund::keine_datei:
      return "würde übersprungen (keine Datei)";
    case Befund::nicht_lesbar:
      return "bliebe unverändert (nicht lesbar)";
    case Befund::namenskonflikt:
      return "bliebe unverändert (Namenskonflikt)";
  }
  return "";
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

int pruefe(const Aufruf& a) {
  nur_optionen(a, {"json"}, 1);
  const bool als_json = a.optionen.contains("json");
  const std::string pfad = verzeichnis_pfad(a);
  Dateisystem& fs = system_dateisystem();

  const Plan p100 = planen(fs, pfad, Satz_1_00);
  const Plan p101 = planen(fs, pfad, Satz_1_01);
  for (std::size_t i = 0; i < p100.eintraege.size(); ++i) {
    const Eintrag_Ergebnis& e = p100.eintraege[i];
    const Eintrag_Ergebnis& f = p101.eintraege[i];
    const std::string datei = pfad + e.name;
    std::string erkannt = "keine Datei";
    std::uint64_t groesse = 0;
    try {
      Formatbefund b(
          fs, p100.journal.zustand == Journalzustand::teilweise && p100.journal.datei == e.name
                  ? pfad + std::string(sicherung_name)
                  : datei);
      groesse = b.groesse();
      const Altsatz_Layout* alt = b.altformat();
      erkannt = !b.ist_datei() ? "keine Datei"
                : b.ist_neu()  ? "4.xx"
                : alt          ? alt->version
                               : "unklar";
    } catch (const EA_Fehler& f2) {
      erkannt = "nicht lesbar";
    }
    const std::uint64_t n100 = groesse / Satz_1_00.groesse, n101 = groesse / Satz_1_01.groesse;
    if (als_json) {
      std::cout << "{\"datei\":" << json(e.name) << ",\"bytes\":" << groesse
                << ",\"saetze_1_00\":" << n100 << ",\"saetze_1_01\":" << n101
                << ",\"format\":" << json(erkannt) << ",\"mit_1_00\":\"" << befund_text(e.befund)
                << "\",\"mit_1_01\":\"" << befund_text(f.befund) << "\"}\n";
    } else {
      std::cout << e.name << ": " << groesse << " Bytes, " << n100 << " Sätze als 1.00, " << n101
                << " Sätze als 1.01-1.70, erkannt: " << erkannt << '\n';
      std::cout << "  mit --quelle 1.00: " << plan_satz(e.befund) << '\n'
                << "  mit --quelle 1.01: " << plan_satz(f.befund) << '\n';
    }
  }
  if (als_json)
    std::cout << "{\"sicherung\":" << json(std::string(sicherung_name)) << ",\"zustand\":\""
              << journal_schluessel(p100.journal.zustand) << "\"}\n";
  else
    std::cout << sicherung_name << ": " << journal_text(p100.journal.zustand) << '\n';
  return exit_ok;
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

int zeige(const Aufruf& a) {
  nur_optionen(a, {"format", "satz", "json"}, 1);
  if (a.argumente.empty()) throw Aufruffehler{"welche Datei? (ltrkonv zeige DATEI)"};
  const std::string datei = a.argumente.front();
  const bool als_json = a.optionen.contains("json");
  std::optional<std::uint64_t> nur_satz;
  if (const auto s = a.optionen.find("satz"); s != a.optionen.end()) {
    try {
      std::size_t ende = 0;
      nur_satz = std::stoull(s->second, &ende);
      if (ende != s->second.size() || *nur_satz == 0) throw std::invalid_argument("satz");
    } catch (const std::logic_error&) {
      throw Aufruffehler{"--satz braucht eine Satznummer ab 1"};
    }
  }
  Dateisystem& fs = system_dateisystem();
  const Altsatz_Layout* alt = nullptr;  // nullptr: the new format
  if (const auto f = a.optionen.find("format"); f != a.optionen.end()) {
    if (f->second != "4.xx") alt = &quelle_lesen(f->second);
  } else {
    Formatbefund b(fs, datei);
    if (!b.ist_datei()) throw std::runtime_error("'" + datei + "' ist keine Datei");
    alt = b.altformat();
    if (!b.ist_neu() && alt == nullptr)
      throw std::runtime_error("das Format von '" + datei +
                               "' ist nicht zu erkennen; geben Sie --format an");
  }

  Satzdatei d(fs, alt ? alt->groesse : Satz_3_00.groesse);
  d.oeffnen(datei, Zugriff::lesen);
  std::vector<unsigned char> satz(d.satzgroesse());
  const std::uint64_t von = nur_satz.value_or(1) - 1;
  const std::uint64_t bis = nur_satz ? std::min(*nur_satz, d.anzahl()) : d.anzahl();
  if (nur_satz && *nur_satz > d.anzahl())
    throw std::runtime_error("die Datei hat nur " + std::to_string(d.anzahl()) + " Sätze");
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
    std::string lang;
    if (alt) {
      lang = shortstr_text(satz, alt->Langtext);
    } else {
      lang = utf8(langtext_lesen(satz));
    }
    felder.emplace_back("Langtext", lang);
    if (!alt)
      felder.emplace_back("Satznummer", std::to_string(int32_lesen(satz, Satz_3_00.Satznummer)));

    if (als_json) {
      std::cout << "{\"satz\":" << k + 1;
      for (const auto& [n, w] : felder) std::cout << "," << json(n) << ":" << json(w);
      std::cout << "}\n";
    } else {
      std::cout << "Satz " << k + 1 << " (" << (alt ? alt->version : "4.xx") << ")\n";
      for (const auto& [n, w] : felder) {
        if (n != "Langtext") {
          std::cout << "  " << n << ": " << w << '\n';
          continue;
        }
        // Line by line, whatever the breaks are.
        std::cout << "  Langtext:\n";
        std::string zeile;
        for (std::size_t i = 0; i <= w.size(); ++i) {
          if (i == w.size() || w[i] == '\r' || w[i] == '\n') {
            std::cout << "    " << zeile << '\n';
            zeile.clear();
            if (i + 1 < w.size() && w[i] == '\r' && w[i + 1] == '\n') ++i;
          } else {
            zeile += w[i];
          }
        }
      }
    }
  }
  return exit_ok;
}

}  // namespace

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
    if (a.befehl == "konvertiere") return konvertiere(a);
    if (a.befehl == "pruefe") return pruefe(a);
    if (a.befehl == "zeige") return zeige(a);
    throw Aufruffehler{a.befehl.empty() ? "kein Befehl angegeben"
                                        : "unbekannter Befehl '" + a.befehl + "'"};
  } catch (const Aufruffehler& f) {
    std::cout.flush();
    std::cerr << "ltrkonv: " << f.meldung << "\nWeitere Hinweise mit 'ltrkonv --help'.\n";
    return exit_aufruf;
  } catch (const Abgebrochen& e) {
    std::cout.flush();
    std::cerr << "ltrkonv: " << e.what() << '\n';
    return exit_abgebrochen;
  } catch (const EA_Fehler& e) {
    std::cout.flush();
    std::cerr << "ltrkonv: " << e.what() << ": " << e.beschreibung() << '\n';
    return exit_fehler;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ltrkonv: " << e.what() << '\n';
    return exit_fehler;
  }
}
