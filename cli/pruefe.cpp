// ltrkonv pruefe: what konvertiere would do, without any change.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "cli/plattform.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/dateikonvertierung.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"

namespace ltrkonv {

using namespace konv;

const char pruefe_hilfe[] = "        zeigt, was konvertiere tun würde, und ändert nichts\n";

namespace {

// Returns only the size for anything that is not a file. Otherwise it gives the format name and
// the rest measured against that format's record size, "leer" for zero bytes, or "unklar". A read
// failure gives "nicht lesbar" with its cause, and a size of 0 if the directory entry cannot be
// read either.
Erkennung erkennen(Dateisystem& fs, const std::string& datei) {
  Erkennung r;
  try {
    Formatbefund b(fs, datei);
    r.groesse = b.groesse();
    if (!b.ist_datei()) return r;
    if (b.ist_neu()) {
      r.format = "4.xx";
      r.rest = b.rest(Satz_3_00.groesse);
    } else if (const Altsatzlayout* alt = b.altformat()) {
      r.format = alt->version;
      r.rest = b.rest(alt->groesse);
    } else {
      r.format = r.groesse == 0 ? "leer" : "unklar";
    }
  } catch (const EA_Fehler& e) {
    r.format = "nicht lesbar";
    // Its length as the directory tells it.
    try {
      r.groesse = fs.eintrag(datei).groesse;
    } catch (const EA_Fehler&) {
      r.groesse = 0;
    }
    r.ursache = e.ursache();
  }
  return r;
}

// Counts the entries whose finding leaves them in the old format.
std::uint64_t alt_bleiben(const Plan& p) {
  return static_cast<std::uint64_t>(
      std::count_if(p.eintraege.begin(), p.eintraege.end(),
                    [](const Eintragsergebnis& e) { return bleibt_alt(e.befund); }));
}

}  // namespace

// Only `--bak-entfernen` is carried over into the suggested command. A directory starting with '-'
// follows "--" so it is not read as an option: "-x" gives "… -- -x".
std::string konvertiere_befehl(const std::string& programm, const std::string& quelle,
                               const Aufruf& a) {
  std::string befehl = befehlswort(programm) + " konvertiere --quelle " + quelle;
  if (a.optionen.contains("bak-entfernen")) befehl += " --bak-entfernen";
  if (!a.argumente.empty()) {
    const std::string& d = a.argumente.front();
    befehl += d.starts_with('-') ? " -- " : " ";
    befehl += befehlswort(d);
  }
  return befehl;
}

namespace {

int pruefen(const Aufruf& a, Dateisystem& fs, const std::string& programm, Bericht& r,
            const std::string& pfad) {
  // The plans of each way to convert; the one to recommend leaves the fewest files old.
  // The copies counted where konvertiere with the same options makes them.
  const bool ohne = a.optionen.contains("ohne-sicherung");
  const auto z = a.optionen.find("sicherung");
  const std::string ziel =
      ohne || z == a.optionen.end() ? std::string() : verzeichnis(fs, z->second, "");
  // Only without either backup option do the plans count copies in the default folder.
  const bool standard = !ohne && ziel.empty();
  // All three plans are always made: the loop below reads `p100`, `p101` and `pauto` at the same
  // index `i` as the chosen plan.
  Plan p100 = planen(fs, pfad, &Satz_1_00, standard, ziel);
  Plan p101 = planen(fs, pfad, &Satz_1_01, standard, ziel);
  Plan pauto = planen(fs, pfad, nullptr, standard, ziel);
  if (a.optionen.contains("bak-entfernen"))
    for (Plan* p : {&p100, &p101, &pauto}) sicherung_entfernen_planen(fs, pfad, *p);
  for (const auto& m : unfertige_ordner(fs, pfad, false)) r.hinweis(m);
  std::string quelle;
  const Plan* gewaehlt = nullptr;
  if (const auto q = a.optionen.find("quelle"); q != a.optionen.end()) {
    const Altsatzlayout* f = quelle_lesen(q->second);
    // Auto (null) maps to `pauto`, 1.00 to `p100`, and any 1.01–1.70 version to `p101`.
    gewaehlt = f == nullptr ? &pauto : f == &Satz_1_00 ? &p100 : &p101;
    quelle = q->second;
  } else {
    // Tried in this order, and only strictly fewer old files replace the current choice. If every
    // plan leaves 2 files old, 1.01 wins; auto wins only when it leaves strictly fewer.
    const std::pair<const Plan*, const char*> wahl[] = {
        {&p101, "1.01"}, {&p100, "1.00"}, {&pauto, "auto"}};
    for (const auto& [p, name] : wahl)
      if (gewaehlt == nullptr || alt_bleiben(*p) < alt_bleiben(*gewaehlt)) {
        gewaehlt = p;
        quelle = name;
      }
  }

  for (std::size_t i = 0; i < gewaehlt->eintraege.size(); ++i) {
    // Checked once per entry. `Abgebrochen` is reported by the catch in `pruefe`.
    if (abbruch_angefordert()) throw Abgebrochen({});
    const Eintragsergebnis& e = gewaehlt->eintraege[i];
    // For the file the journal shows as partly written, the format is read from the file named
    // `sicherung_name` instead of the entry itself.
    const bool zurueck =
        gewaehlt->journal.zustand == Journalzustand::teilweise && gewaehlt->journal.datei == e.name;
    const std::string neu = neuer_name(e.name);
    r.geprueft({e,
                p100.eintraege[i],
                p101.eintraege[i],
                pauto.eintraege[i],
                {gewaehlt->erreicht(i), p100.erreicht(i), p101.erreicht(i), pauto.erreicht(i)},
                erkennen(fs, pfad + (zurueck ? std::string(sicherung_name) : e.name)),
                e.befund == Befund::konvertieren && neu != e.name ? neu : std::string()});
  }

  if (abbruch_angefordert()) throw Abgebrochen({});
  const Halt stop = gewaehlt->stop();
  const std::string& halt = stop.ursache;
  const auto daten = static_cast<std::size_t>(
      std::count_if(gewaehlt->eintraege.begin(), gewaehlt->eintraege.end(),
                    [](const Eintragsergebnis& e) { return e.befund != Befund::keine_datei; }));
  const std::uint64_t alt = alt_bleiben(*gewaehlt);
  // The run converts in name order up to the entry it stops at; a stop before the first entry
  // (lock, backup, space) converts none.
  std::uint64_t konv = 0;
  for (std::size_t i = 0; i < gewaehlt->eintraege.size(); ++i)
    konv += gewaehlt->erreicht(i) && gewaehlt->eintraege[i].hindernis.empty() &&
            gewaehlt->eintraege[i].befund == Befund::konvertieren;
  const std::string halt_datei =
      stop.art == Halt::Art::eintrag ? gewaehlt->eintraege[stop.eintrag].name : std::string();
  // A stop gives an error. No data files, or any file left old, gives incomplete. With 3 data
  // files, 1 left old and no stop, the result is incomplete.
  const int status = !halt.empty()           ? exit_fehler
                     : daten == 0 || alt > 0 ? exit_unvollstaendig
                                             : exit_ok;
  Pruefabschluss ende{*gewaehlt, quelle,     konvertiere_befehl(programm, quelle, a),
                      halt,      halt_datei, {},
                      0,         konv,       alt,
                      daten,     status};
  if (gewaehlt->journal.zustand == Journalzustand::teilweise) {
    ende.ziel = gewaehlt->journal.datei;
    // The size of the partly converted file, as the directory shows it now.
    ende.ziel_bytes = fs.eintrag(pfad + ende.ziel).groesse;
  }
  r.pruefe_ende(ende);
  return status;
}

}  // namespace

int pruefe(const Aufruf& a, Umgebung& u, Bericht& r) {
  // The value is read only to check it; the result is discarded.
  if (const auto q = a.optionen.find("quelle"); q != a.optionen.end()) quelle_lesen(q->second);
  const std::string pfad = a.argumente.empty() ? "." : a.argumente.front();
  // An interrupt ends with the summary too.
  const Abbruchwaechter waechter;
  abbruch_zuruecksetzen();
  try {
    return pruefen(a, u.fs, u.programm, r, verzeichnis_pfad(u.fs, a));
  } catch (const Aufruffehler&) {
    throw;
  } catch (...) {
    // The summary with nothing planned.
    const int status = r.fehler(std::current_exception(), pfad);
    // A static empty plan gives the summary a plan that outlives this call.
    static const Plan leer;
    r.pruefe_ende({leer, {}, {}, {}, {}, {}, 0, 0, 0, 0, status});
    return status;
  }
}

}  // namespace ltrkonv
