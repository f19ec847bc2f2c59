// ltrkonv pruefe: what konvertiere would do, without any change.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"

namespace ltrkonv {

using namespace konv;

const char pruefe_hilfe[] =
    "  pruefe [--quelle VERSION] [VERZEICHNIS]\n"
    "        zeigt, was konvertiere tun würde, und ändert nichts\n";

namespace {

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

std::uint64_t alt_bleiben(const Plan& p) {
  return static_cast<std::uint64_t>(
      std::count_if(p.eintraege.begin(), p.eintraege.end(),
                    [](const Eintrag_Ergebnis& e) { return bleibt_alt(e.befund); }));
}

}  // namespace

int pruefe(const Aufruf& a, Bericht& r) {
  nur_optionen(a, {"json", "quelle"}, 1);
  const std::string pfad = verzeichnis_pfad(a);
  Dateisystem& fs = system_dateisystem();

  // The plans of each way to convert; the one to recommend leaves the fewest files old.
  const Plan p100 = planen(fs, pfad, Satz_1_00);
  const Plan p101 = planen(fs, pfad, Satz_1_01);
  const Plan pauto = planen(fs, pfad, nullptr);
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
    r.geprueft({e, p100.eintraege[i], p101.eintraege[i], pauto.eintraege[i],
                erkennen(fs, pfad + (zurueck ? std::string(sicherung_name) : e.name))});
  }

  const std::string halt = gewaehlt->halt();
  const auto daten = static_cast<std::size_t>(
      std::count_if(gewaehlt->eintraege.begin(), gewaehlt->eintraege.end(),
                    [](const Eintrag_Ergebnis& e) { return e.befund != Befund::keine_datei; }));
  const std::uint64_t alt = alt_bleiben(*gewaehlt);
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
  r.pruefe_ende({*gewaehlt, quelle, befehl, halt, konv, alt, daten, status});
  return status;
}

}  // namespace ltrkonv
