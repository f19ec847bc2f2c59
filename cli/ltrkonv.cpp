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
#include "conversion/satzpruefung.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace {

using namespace konv;
using ltrkonv::json;
using ltrkonv::utf8;

constexpr int exit_ok = 0, exit_unvollstaendig = 1, exit_fehler = 2, exit_aufruf = 64;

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
    case Befund::konvertiert:
      return "konvertiert";
    case Befund::bereits_neu:
      return "bereits_neu";
    case Befund::anderes_format:
      return "anderes_format";
    case Befund::keine_datei:
      return "keine_datei";
  }
  return "";
}

// Reads the new file back and compares every record with the mapping of its source record.
class Pruefender_Beobachter final : public Konvert_Beobachter {
 public:
  explicit Pruefender_Beobachter(bool fortschritt_zeigen) : zeigen_(fortschritt_zeigen) {}

  void beginnt(const std::string& name) override {
    name_ = name;
    beginn_ = std::chrono::steady_clock::now();
    angezeigt_ = false;
  }

  void fortschritt(std::uint64_t satz, std::uint64_t gesamt) override {
    if (!zeigen_ || (satz % 2048 != 0 && satz != gesamt)) return;
    const auto jetzt = std::chrono::steady_clock::now();
    if (!angezeigt_ && jetzt - beginn_ < std::chrono::seconds(1)) return;
    angezeigt_ = true;
    std::fprintf(stderr, "\r%s: %llu von %llu Sätzen (%llu %%)", name_.c_str(),
                 static_cast<unsigned long long>(satz), static_cast<unsigned long long>(gesamt),
                 static_cast<unsigned long long>(gesamt ? satz * 100 / gesamt : 100));
  }

  void geschrieben(Dateisystem& fs, const std::string& neu, const std::string& sicherung,
                   const Altsatz_Layout& format) override {
    ende_anzeige();
    konvertierung_pruefen(fs, neu, sicherung, format);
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
  Pruefender_Beobachter beobachter(auf_terminal());
  const Konvert_Kontext k{fs, bild, memo, beobachter};

  std::map<Befund, std::uint64_t> zahl;
  std::uint64_t saetze = 0;
  auto melden = [&](const Eintrag_Ergebnis& e) {
    beobachter.ende_anzeige();
    ++zahl[e.befund];
    saetze += e.saetze;
    if (als_json) {
      std::cout << "{\"datei\":" << json(e.name) << ",\"ergebnis\":\"" << befund_text(e.befund)
                << "\"";
      if (e.befund == Befund::konvertiert)
        std::cout << ",\"saetze\":" << e.saetze << ",\"geprueft\":true";
      std::cout << "}\n";
    } else {
      std::cout << e.name << ": ";
      switch (e.befund) {
        case Befund::konvertiert:
          std::cout << e.saetze << (e.saetze == 1 ? " Satz" : " Sätze")
                    << " konvertiert und geprüft";
          break;
        case Befund::bereits_neu:
          std::cout << "bereits im Format der Version 4.xx, nicht verändert";
          break;
        case Befund::anderes_format:
          std::cout << "nicht im Format der Version " << format.version << ", nicht verändert";
          break;
        case Befund::keine_datei:
          std::cout << "keine Datei, übersprungen";
          break;
      }
      std::cout << '\n';
    }
    std::cout.flush();
  };
  const auto ergebnisse = verzeichnis_konvertieren(k, pfad, format, melden);
  const bool fertig = nichts_alt_geblieben(ergebnisse);
  if (fertig) version_anlegen(fs, pfad);

  if (als_json) {
    std::cout << "{\"zusammenfassung\":{\"eintraege\":" << ergebnisse.size()
              << ",\"konvertiert\":" << zahl[Befund::konvertiert] << ",\"saetze\":" << saetze
              << ",\"bereits_neu\":" << zahl[Befund::bereits_neu]
              << ",\"anderes_format\":" << zahl[Befund::anderes_format]
              << ",\"keine_datei\":" << zahl[Befund::keine_datei]
              << ",\"version_ver\":" << (fertig ? "true" : "false") << "}}\n";
  } else {
    std::cout
        << "Ergebnis: " << ergebnisse.size() << " Einträge, " << zahl[Befund::konvertiert]
        << " konvertiert (" << saetze << " Sätze), " << zahl[Befund::bereits_neu]
        << " bereits im Format 4.xx, " << zahl[Befund::anderes_format] << " nicht konvertiert, "
        << zahl[Befund::keine_datei] << " übersprungen. "
        << (fertig ? "Version.ver geschrieben."
                   : "Version.ver nicht geschrieben, da Dateien im alten Format verblieben sind.")
        << '\n';
  }
  return fertig ? exit_ok : exit_unvollstaendig;
}

const char* einordnung_text(Einordnung e) {
  switch (e) {
    case Einordnung::umzuwandeln:
      return "konvertieren";
    case Einordnung::bereits_neu:
      return "bereits_neu";
    case Einordnung::anderes_format:
      return "anderes_format";
    case Einordnung::keine_datei:
      return "keine_datei";
  }
  return "";
}

const char* einordnung_satz(Einordnung e) {
  switch (e) {
    case Einordnung::umzuwandeln:
      return "würde konvertiert";
    case Einordnung::bereits_neu:
      return "bliebe unverändert (bereits im Format 4.xx)";
    case Einordnung::anderes_format:
      return "bliebe unverändert (nicht im Format der gewählten Version)";
    case Einordnung::keine_datei:
      return "würde übersprungen (keine Datei)";
  }
  return "";
}

int pruefe(const Aufruf& a) {
  nur_optionen(a, {"json"}, 1);
  const bool als_json = a.optionen.contains("json");
  const std::string pfad = verzeichnis_pfad(a);
  Dateisystem& fs = system_dateisystem();

  for (const auto& name : daten_namen(fs, pfad)) {
    Formatbefund b(fs, pfad + name);
    const Einordnung mit_100 = b.einordnen(Satz_1_00);
    const Einordnung mit_101 = b.einordnen(Satz_1_01);
    const Altsatz_Layout* altformat = b.altformat();
    const std::string erkannt = !b.ist_datei() ? "keine Datei"
                                : b.ist_neu()  ? "4.xx"
                                : altformat    ? altformat->version
                                               : "unklar";
    const std::uint64_t n100 = b.groesse() / Satz_1_00.groesse,
                        n101 = b.groesse() / Satz_1_01.groesse;
    if (als_json) {
      std::cout << "{\"datei\":" << json(name) << ",\"bytes\":" << b.groesse()
                << ",\"saetze_1_00\":" << n100 << ",\"saetze_1_01\":" << n101
                << ",\"format\":" << json(erkannt) << ",\"mit_1_00\":\"" << einordnung_text(mit_100)
                << "\",\"mit_1_01\":\"" << einordnung_text(mit_101) << "\"}\n";
    } else {
      std::cout << name << ": ";
      if (b.ist_datei())
        std::cout << b.groesse() << " Bytes, " << n100 << " Sätze als 1.00, " << n101
                  << " Sätze als 1.01-1.70, erkannt: " << erkannt << '\n';
      else
        std::cout << "keine Datei\n";
      std::cout << "  mit --quelle 1.00: " << einordnung_satz(mit_100) << '\n'
                << "  mit --quelle 1.01: " << einordnung_satz(mit_101) << '\n';
    }
  }

  const std::string bak = pfad + std::string(sicherung_name);
  const Eintrag e = fs.eintrag(bak);
  std::string zustand, text;
  if (e.art == Eintragsart::fehlt) {
    zustand = "fehlt";
    text = "nicht vorhanden";
  } else if (e.art == Eintragsart::link) {
    zustand = "wird_entfernt";
    text = "ein Link; er würde entfernt, sein Ziel bliebe unberührt";
  } else if (e.art != Eintragsart::datei) {
    zustand = "haelt_an";
    text = "keine Datei; die Konvertierung würde mit E/A-Fehler 103 anhalten";
  } else if (e.groesse == 0 || sicherung_konvertiert(fs, pfad, e.groesse)) {
    zustand = e.schreibgeschuetzt ? "haelt_an" : "wird_entfernt";
    text = e.schreibgeschuetzt
               ? "schreibgeschützt; die Konvertierung würde mit E/A-Fehler 103 anhalten"
               : "würde entfernt (ihre Daten liegen konvertiert vor)";
  } else {
    zustand = "haelt_an";
    text = "enthält Daten, die nicht konvertiert vorliegen; die Konvertierung würde anhalten";
  }
  if (als_json)
    std::cout << "{\"sicherung\":" << json(std::string(sicherung_name)) << ",\"zustand\":\""
              << zustand << "\"}\n";
  else
    std::cout << sicherung_name << ": " << text << '\n';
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
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ltrkonv: " << e.what() << '\n';
    return exit_fehler;
  }
}
