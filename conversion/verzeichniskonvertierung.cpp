#include "conversion/verzeichniskonvertierung.hpp"

#include <algorithm>
#include <ctime>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/versionsdatei.hpp"
#include "conversion/zahlwort.hpp"

namespace konv {

namespace {

// What the run's first conversion meets in the backup before it moves its file aside.
std::string sicherung_hindernis(Dateisystem& fs, const std::string& pfad, const Journalbefund& j) {
  const std::string bak = pfad + std::string(sicherung_name);
  if (j.zustand == Journalzustand::keine_datei)
    return EA_Fehler(EA_Fehler::nicht_offen, bak, ursache_keine_datei).beschreibung();
  if (j.zustand == Journalzustand::teilweise || j.zustand == Journalzustand::fehlt) return {};
  const Eintrag e = fs.eintrag(bak);
  if (e.art == Eintragsart::datei && e.schreibgeschuetzt)
    return EA_Fehler(EA_Fehler::nicht_offen, bak, ursache_schreibgeschuetzt).beschreibung();
  return {};
}

// The names a batch writes into its directory: the backup's, the lock's when it is new, the
// marker's two once nothing old stays, each converted file's new name, and ordner.
std::vector<std::string> platz_namen(Dateisystem& fs, const std::string& pfad,
                                     const std::vector<Eintragsergebnis>& eintraege,
                                     bool sperre_neu, const std::string& ordner) {
  std::vector<std::string> namen = {std::string(sicherung_name)};
  if (sperre_neu) namen.emplace_back(sperr_name);
  if (nichts_alt_geblieben(eintraege)) {
    namen.emplace_back(version_neu_name);
    if (fs.eintrag(pfad + std::string(version_name)).art == Eintragsart::fehlt)
      namen.emplace_back(version_name);
  }
  for (const auto& e : eintraege)
    if (e.befund == Befund::konvertieren) namen.push_back(neuer_name(e.name));
  if (!ordner.empty()) namen.push_back(ordner);
  return namen;
}

// The name the default folder of copies gets, with room for a number should it be taken.
std::string ordnername_fuer_platz() { return originale_ordner_name(std::time(nullptr)) + " (99)"; }

// The names to recognise, in the batch's order: with the file a hot backup puts back, without
// the partial new file that goes when it does (it takes no name from its original).
std::vector<std::string> namen_ordnen(std::vector<std::string> namen, const Journalbefund& j) {
  const bool zurueck = j.zustand == Journalzustand::teilweise;
  if (zurueck && std::find(namen.begin(), namen.end(), j.datei) == namen.end())
    namen.push_back(j.datei);
  if (zurueck && !j.teil_neu.empty()) std::erase(namen, j.teil_neu);
  std::sort(namen.begin(), namen.end(), vor_im_namen);
  return namen;
}

// What one name of namen is and what the batch does with it; a file to be put back (zurueck)
// is judged by what goes back.
Eintragsergebnis eintrag_erkennen(Dateisystem& fs, const std::string& pfad, const std::string& name,
                                  const std::vector<std::string>& namen,
                                  const Altsatzlayout* format, bool zurueck) {
  Eintragsergebnis e;
  e.name = name;
  const std::string neu = neuer_name(name);
  if (neu != name && std::find(namen.begin(), namen.end(), neu) != namen.end()) {
    e.befund = Befund::namenskonflikt;
    e.ursache = "eine Datei \"" + neu + "\" besteht bereits";
    return e;
  }
  try {
    // Rule 6: a link is never followed, whatever it leads to.
    if (!zurueck && fs.eintrag(pfad + name).art == Eintragsart::link) {
      e.befund = Befund::verknuepfung;
      e.ursache = ursache_verknuepfung;
      e.eintrag = fs.eintrag(pfad + name);
      return e;
    }
    Formatbefund b(fs, zurueck ? pfad + std::string(sicherung_name) : pfad + name);
    e.eintrag = b.eintrag();
    if (format != nullptr) {
      e.befund = b.einordnen(*format);
      e.format = format;
    } else if (!b.ist_datei()) {
      e.befund = Befund::keine_datei;
    } else if (b.groesse() == 0 || b.ist_neu()) {
      e.befund = Befund::bereits_neu;
    } else {
      e.format = b.altformat();
      e.befund = e.format != nullptr ? Befund::konvertieren : Befund::unklar;
    }
    if (e.befund == Befund::konvertieren) {
      e.saetze = b.groesse() / e.format->groesse;
      e.rest = b.rest(e.format->groesse);
    } else {
      e.format = nullptr;
    }
  } catch (const EA_Fehler& f) {
    e.befund = Befund::nicht_lesbar;
    e.ursache = f.ursache().empty() ? std::string(f.what()) : f.ursache();
  }
  return e;
}

// What the run meets at each file it converts, before it changes that file.
void hindernisse_finden(Dateisystem& fs, const std::string& pfad, Plan& p) {
  bool erste = true;
  const bool verzeichnis_ok = fs.verzeichnis_schreibbar(pfad);
  for (auto& e : p.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    if (erste) {
      e.hindernis = sicherung_hindernis(fs, pfad, p.journal);
      p.sicherung_haelt = !e.hindernis.empty();
    }
    erste = false;
    if (!e.hindernis.empty()) continue;
    if (!verzeichnis_ok)
      e.hindernis =
          EA_Fehler(EA_Fehler::nicht_offen, pfad, ursache_verzeichnis_gesperrt).beschreibung();
    else if (e.eintrag.art == Eintragsart::datei && e.eintrag.schreibgeschuetzt)
      e.hindernis = EA_Fehler(EA_Fehler::nicht_offen, pfad + e.name, ursache_schreibgeschuetzt)
                        .beschreibung();
  }
}

// Rule 2: the space of the copies beside the data in a new folder, or in ziel on the same file
// system; none for copies on another one.
void kopien_bedarf(Dateisystem& fs, const std::string& pfad, Plan& p, bool mit_originalen,
                   const std::string& ziel, bool sperre_neu) {
  const bool ziel_hier = !mit_originalen && !ziel.empty() && fs.gleicher_datentraeger(pfad, ziel);
  if (!(mit_originalen || ziel_hier) || p.bedarf.dateien == 0) return;
  p.bedarf.originale = kopien_platz(fs, p.eintraege, p.bedarf, ziel, mit_originalen);
  // The folder's own name in the directory, beside the names the batch writes there.
  if (mit_originalen)
    p.bedarf.originale +=
        verzeichnis_wachstum(
            p.bedarf.art, p.bedarf.einheit,
            platz_namen(fs, pfad, p.eintraege, sperre_neu, ordnername_fuer_platz()), false) -
        p.bedarf.verzeichnis;
}

// beobachter: of a run, which hears of each file recognised and stops on an interrupt.
Plan planen_mit(Dateisystem& fs, const std::string& pfad, const Altsatzlayout* format,
                std::vector<std::string> namen, Journalbefund journal, bool mit_originalen,
                const std::string& ziel, bool sperre_neu, Konvertbeobachter* beobachter = nullptr) {
  Plan p;
  p.ort = pfad;
  p.journal = std::move(journal);
  namen = namen_ordnen(std::move(namen), p.journal);
  const bool zurueck = p.journal.zustand == Journalzustand::teilweise;
  std::uint64_t erkannt = 0;
  for (const auto& name : namen) {
    if (beobachter != nullptr) {
      if (abbruch_angefordert()) throw Abgebrochen({});
      beobachter->fortschritt(Phase::erkennen, erkannt++, namen.size());
    }
    p.eintraege.push_back(
        eintrag_erkennen(fs, pfad, name, namen, format, zurueck && name == p.journal.datei));
  }
  if (beobachter != nullptr) beobachter->fortschritt(Phase::erkennen, namen.size(), namen.size());
  if (p.journal.zustand == Journalzustand::konvertiert)
    p.sicherung_attribute = eigene_attribute(fs, pfad, p.journal.datei);

  hindernisse_finden(fs, pfad, p);
  p.bedarf = platzbedarf_schaetzen(fs, pfad, p.eintraege, sperre_neu);
  kopien_bedarf(fs, pfad, p, mit_originalen, ziel, sperre_neu);
  p.kopien = p.bedarf.originale;
  p.benoetigt = p.bedarf.summe();
  try {
    p.frei = fs.freier_platz(pfad);
  } catch (const EA_Fehler&) {
    if (p.benoetigt > 0) throw;
    p.frei = 0;  // told all the same where nothing needs space; nothing depends on it
  }
  return p;
}

}  // namespace

std::uint64_t platz_fuer(std::uint64_t bytes, std::uint64_t einheit) {
  if (einheit == 0) einheit = 1;
  return (bytes + einheit - 1) / einheit * einheit;
}

namespace {

std::uint64_t utf16_einheiten(std::string_view name) {
  std::uint64_t u = 0;
  for (const char z : name) {
    const auto c = static_cast<unsigned char>(z);
    if ((c & 0xC0) != 0x80) ++u;
    if (c >= 0xF0) ++u;  // a surrogate pair
  }
  return u;
}

std::uint64_t eintrag_bytes(Dateisystemart art, std::string_view name) {
  const std::uint64_t u = utf16_einheiten(name);
  switch (art) {
    case Dateisystemart::fat:
      return 32 * (1 + (u + 12) / 13);
    case Dateisystemart::exfat:
      return 32 * (2 + (u + 14) / 15);
    case Dateisystemart::ntfs:
      return (16 + 66 + 2 * u + 7) / 8 * 8;
    case Dateisystemart::unbekannt:
      break;
  }
  return (8 + name.size() + 3) / 4 * 4;
}

}  // namespace

std::uint64_t verzeichnis_wachstum(Dateisystemart art, std::uint64_t einheit,
                                   const std::vector<std::string>& namen, bool neu) {
  std::uint64_t bytes = 0;
  for (const auto& n : namen) bytes += eintrag_bytes(art, n);
  switch (art) {
    case Dateisystemart::fat:
      if (neu) bytes += 2 * 32;
      break;
    case Dateisystemart::exfat:
      break;
    case Dateisystemart::ntfs:
      bytes = 2 * bytes + 4096 + 1024 * namen.size();
      break;
    case Dateisystemart::unbekannt:
      bytes = 2 * bytes + einheit;
      break;
  }
  if (bytes == 0 && !neu) return 0;
  return platz_fuer(std::max<std::uint64_t>(bytes, 1), einheit);
}

std::uint64_t Platzbedarf::summe() const {
  if (dateien == 0) return 0;
  return std::max(dateien, ende + marke) + sperre + verzeichnis + originale;
}

Platzbedarf platzbedarf_schaetzen(Dateisystem& fs, const std::string& pfad,
                                  const std::vector<Eintragsergebnis>& eintraege, bool sperre_neu) {
  Platzbedarf b;
  b.einheit = std::max<std::uint64_t>(fs.zuordnungseinheit(pfad), 1);
  b.einheit_angenommen = fs.einheit_angenommen(pfad);
  b.art = fs.dateisystemart(pfad);
  // At its peak, after file i: the new files 1 to i, less the originals 1 to i - 1 whose
  // backups were removed; the original i stays in the backup.
  std::int64_t stand = 0, spitze = 0;
  std::uint64_t vorher_frei = 0;
  bool konvertiert = false;
  for (const auto& e : eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    konvertiert = true;
    stand += static_cast<std::int64_t>(platz_fuer(e.saetze * Satz_3_00.groesse, b.einheit)) -
             static_cast<std::int64_t>(vorher_frei);
    spitze = std::max(spitze, stand);
    // A file with other names, or whose links the system cannot tell, frees nothing.
    vorher_frei = e.eintrag.links == 1 ? platz_fuer(e.eintrag.groesse, b.einheit) : 0;
  }
  if (!konvertiert) return b;
  b.dateien = static_cast<std::uint64_t>(std::max<std::int64_t>(spitze, 1));
  b.ende = static_cast<std::uint64_t>(std::max<std::int64_t>(stand, 0));
  // "Version.neu" beside the old marker and the last backup, until it replaces the marker.
  if (nichts_alt_geblieben(eintraege)) b.marke = platz_fuer(Versionssatz.groesse, b.einheit);
  // The lock's record, once its file has a unit of its own.
  const Eintrag s = fs.eintrag(pfad + std::string(sperr_name));
  if (sperre_neu || s.art != Eintragsart::datei || s.groesse == 0)
    b.sperre = platz_fuer(vermerk_block, b.einheit);
  b.verzeichnis = verzeichnis_wachstum(b.art, b.einheit,
                                       platz_namen(fs, pfad, eintraege, sperre_neu, {}), false);
  return b;
}

Halt Plan::stop() const {
  using Art = Halt::Art;
  if (gesperrt) return {Art::gesperrt, 0, Sperrkonflikt().what()};
  if (!sperre_hindernis.empty()) return {Art::sperre, 0, sperre_hindernis};
  if (journal.zustand == Journalzustand::unklar) return {Art::sicherung, 0, journal.meldung};
  if (!entfernen_hindernis.empty()) return {Art::sicherung, 0, entfernen_hindernis};
  if (!platz_reicht()) return {Art::platz, 0, platz_meldung(*this)};
  for (std::size_t i = 0; i < eintraege.size(); ++i)
    if (!eintraege[i].hindernis.empty()) return {Art::eintrag, i, eintraege[i].hindernis};
  if (!marke_hindernis.empty()) return {Art::marke, 0, marke_hindernis};
  return {};
}

namespace {

bool nichts_zu_konvertieren(const Plan& p) {
  return std::none_of(p.eintraege.begin(), p.eintraege.end(),
                      [](const Eintragsergebnis& e) { return e.befund == Befund::konvertieren; });
}

// Why a settled backup may not go on request: read-only, or its data file is not exactly its
// conversion (edited since); empty when it may.
std::string entfernen_hindernis(Dateisystem& fs, const std::string& pfad, const Journalbefund& j) {
  if (std::string h = sicherung_hindernis(fs, pfad, j); !h.empty()) return h;
  const std::string bak = pfad + std::string(sicherung_name);
  const auto gleich = [&](const std::string& name) {
    if (fs.eintrag(pfad + name).art != Eintragsart::datei) return false;
    for (const Altsatzlayout* f : {&Satz_1_00, &Satz_1_01})
      if (mit_sicherung_vergleichen(fs, pfad + name, bak, *f) == Vergleich::vollstaendig)
        return true;
    return false;
  };
  if (gleich(neuer_name(j.datei)) || gleich(j.datei)) return {};
  return std::string(sicherung_name) + " bleibt: Sie hält das Original von \"" + j.datei +
         "\", und die Datei ist nicht mehr genau dessen Konvertierung (seither bearbeitet oder "
         "verändert). Es wurde nichts verändert.";
}

}  // namespace

void sicherung_entfernen_planen(Dateisystem& fs, const std::string& pfad, Plan& p) {
  if (p.journal.zustand != Journalzustand::konvertiert || !nichts_zu_konvertieren(p)) return;
  p.sicherung_auf_wunsch = true;
  p.entfernen_hindernis = entfernen_hindernis(fs, pfad, p.journal);
}

bool Plan::erreicht(std::size_t i) const {
  const Halt h = stop();
  return !h.vorher() && (h.art != Halt::Art::eintrag || i <= h.eintrag);
}

namespace {

// The name as a dictionary orders it: letters without regard to case, the umlauts and other
// accented Latin letters with their base letter, "ß" as "ss". Other characters, and bytes that
// are not UTF-8, stay as they are.
std::string woerterbuch_schluessel(const std::string& name) {
  // U+00C0 to U+00FF folded, '0' keeps the character; "ß" (U+00DF) becomes "ss".
  static constexpr std::string_view latein =
      "aaaaaaaceeeeiiii"   // À-Ï
      "dnooooo0ouuuuy0s"   // Ð-ß
      "aaaaaaaceeeeiiii"   // à-ï
      "dnooooo0ouuuuy0y";  // ð-ÿ
  std::string k;
  k.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto d = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0u;
    if (c == 0xC3 && d >= 0x80 && d <= 0xBF && latein[d - 0x80] != '0') {
      k += d == 0x9F ? std::string_view("ss") : latein.substr(d - 0x80, 1);
      ++i;
    } else {
      k += klein(static_cast<char>(c));
    }
  }
  return k;
}

}  // namespace

namespace {

// A conversion command refuses a folder of originals before it changes anything.
std::string kein_ordner_der_originale(Dateisystem& fs, std::string pfad) {
  if (ist_ordner_der_originale(fs, pfad))
    throw Konvertierungsfehler(ordner_der_originale_meldung(pfad));
  return pfad;
}

}  // namespace

bool vor_im_namen(const std::string& a, const std::string& b) {
  const std::string wa = woerterbuch_schluessel(a), wb = woerterbuch_schluessel(b);
  if (wa != wb) return wa < wb;
  const std::string ka = klein(a), kb = klein(b);
  return ka != kb ? ka < kb : a < b;
}

Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout* format,
            bool mit_originalen, const std::string& ziel) {
  kein_ordner_der_originale(fs, pfad);
  const std::vector<std::string> namen = daten_namen(fs, pfad);
  Journalbefund j = journal_pruefen(fs, pfad, namen, vermerk_lesen(fs, pfad));
  const bool sperre_neu = fs.eintrag(pfad + std::string(sperr_name)).art == Eintragsart::fehlt;
  Plan p = planen_mit(fs, pfad, format, namen, std::move(j), mit_originalen, ziel, sperre_neu);
  p.gesperrt = sperre_belegt(fs, pfad);
  const std::string sperre = pfad + std::string(sperr_name);
  const Eintrag s = fs.eintrag(sperre);
  if (s.art == Eintragsart::link || s.art == Eintragsart::verzeichnis ||
      s.art == Eintragsart::anderes)
    p.sperre_hindernis = EA_Fehler(EA_Fehler::nicht_offen, sperre,
                                   s.art == Eintragsart::link          ? ursache_link
                                   : s.art == Eintragsart::verzeichnis ? ursache_verzeichnis
                                                                       : ursache_keine_datei)
                             .beschreibung();
  const std::string marke = pfad + std::string(version_name);
  const Eintrag m = fs.eintrag(marke);
  p.marke_bleibt = nichts_alt_geblieben(p.eintraege) &&
                   p.journal.zustand != Journalzustand::teilweise && nichts_zu_konvertieren(p) &&
                   version_aktuell(fs, pfad);
  if (p.marke_bleibt) {
    // Left as it is: no stop at it.
  } else if (nichts_alt_geblieben(p.eintraege) && m.art == Eintragsart::verzeichnis)
    p.marke_hindernis =
        EA_Fehler(EA_Fehler::nicht_offen, marke, ursache_verzeichnis).beschreibung();
  else if (nichts_alt_geblieben(p.eintraege) && m.art == Eintragsart::datei && m.schreibgeschuetzt)
    p.marke_hindernis =
        EA_Fehler(EA_Fehler::nicht_offen, marke, ursache_schreibgeschuetzt).beschreibung();
  return p;
}

Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatzlayout& format) {
  return planen(fs, pfad, &format);
}

std::vector<std::string> listen_namen(Dateisystem& fs, const std::string& pfad) {
  std::vector<std::string> namen;
  try {
    namen = daten_namen(fs, pfad);
  } catch (const EA_Fehler&) {
    return {};
  }
  std::erase_if(namen, [&](const std::string& n) {
    try {
      const Eintrag e = fs.eintrag(pfad + n);
      return e.versteckt || e.system || !fs.existiert(pfad + n);
    } catch (const EA_Fehler&) {
      return true;
    }
  });
  std::sort(namen.begin(), namen.end(), vor_im_namen);
  return namen;
}

std::string platz_meldung(const std::string& wofuer, std::uint64_t benoetigt, std::uint64_t frei) {
  // Figures within a unit's step of each other in one unit, the smaller's, so that they compare
  // at a glance ("512 KB" beside "504 KB", not "0,5 MB").
  const std::uint64_t klein = std::min(benoetigt, frei), gross = std::max(benoetigt, frei);
  const bool nah = gross / 1024 < std::max<std::uint64_t>(klein, 1);
  const std::size_t e = groesse_einheit(klein);
  std::string b = groesse_text(benoetigt, nah ? e : groesse_einheit(benoetigt)),
              f = groesse_text(frei, nah ? e : groesse_einheit(frei));
  // Rounded figures that would read as enough where the check found too little: in bytes.
  if (benoetigt > frei && b == f) {
    b = anzahl(benoetigt, "Byte", "Bytes");
    f = anzahl(frei, "Byte", "Bytes");
  }
  return "Für " + wofuer + " werden " + b + " benötigt; frei sind " + f + ".";
}

std::string platz_meldung(const Plan& p, std::uint64_t frei) {
  return platz_meldung("die Konvertierung", p.benoetigt, frei) + " Gerechnet in " +
         (p.bedarf.einheit_angenommen ? "angenommenen " : "") + "Zuordnungseinheiten von " +
         groesse_text(p.bedarf.einheit) + " auf dem Datenträger von \"" + p.ort + "\".";
}

std::string platz_meldung(const Plan& p) { return platz_meldung(p, p.frei); }

namespace {

std::uint64_t frei_oder_null(Dateisystem& fs, const std::string& pfad) {
  try {
    return fs.freier_platz(pfad);
  } catch (const EA_Fehler&) {
    return 0;  // the lock's creation tells what is wrong
  }
}

}  // namespace

namespace {

void sicherung_entfernt_melden(const Konvertkontext& k, const Journalbefund& journal) {
  k.beobachter.sicherung_entfernt(std::string(sicherung_name) +
                                  " entfernt; sie hielt das Original von \"" + journal.datei +
                                  "\", das konvertiert vorliegt.");
}

}  // namespace

void abgeschlossene_sicherung_entfernen(const Konvertkontext& k, const std::string& pfad,
                                        const Journalbefund& journal, const Vermerk& vermerk) {
  if (const Vermerk v = abgeschlossener_vermerk(vermerk); v.art == Vermerk::Art::abgeschlossen) {
    sicherung_abschliessend_entfernen(k.fs, pfad, v);
  } else {
    sicherung_entfernen(k.fs, pfad, Satz_1_01, journal.datei);
    k.fs.verzeichnis_sichern(pfad);  // rule 1: gone before the next hot record
  }
  sicherung_entfernt_melden(k, journal);
}

Journalbefund journal_klaeren(const Konvertkontext& k, const std::string& pfad,
                              Verzeichnissperre& sperre, bool* wiederhergestellt,
                              bool unklar_nennen) {
  Journalbefund journal = journal_pruefen(k.fs, pfad, daten_namen(k.fs, pfad), sperre.vermerk());
  switch (journal.zustand) {
    case Journalzustand::teilweise:
      journal_zurueckrollen(k.fs, pfad, journal);
      k.beobachter.wiederhergestellt(journal.datei,
                                     wiederhergestellt_meldung(journal.datei, journal.unlesbar));
      if (wiederhergestellt) *wiederhergestellt = true;
      journal = {};
      break;
    case Journalzustand::unklar:
      if (!unklar_nennen) throw Konvertierungsfehler(journal.meldung);
      k.beobachter.hinweis(journal.meldung);
      break;
    case Journalzustand::konvertiert:
      // Rule 4: it goes when the first conversion needs its name; a command that converts
      // nothing leaves it, the only copy of the last original without a folder of copies.
      break;
    case Journalzustand::link:
      // The link itself, never its target, whether or not this command converts anything.
      sicherung_entfernen(k.fs, pfad, Satz_1_01);
      k.fs.verzeichnis_sichern(pfad);  // rule 1: gone before the next hot record
      journal = {};
      break;
    default:
      break;
  }
  // The temporary files of a restore or a marker write that stopped are this program's own.
  for (const auto name : {original_neu_name, version_neu_name}) {
    const std::string neu = pfad + std::string(name);
    const Eintragsart art = k.fs.eintrag(neu).art;
    if (art != Eintragsart::datei && art != Eintragsart::link) continue;
    k.fs.loeschen(neu);
    k.fs.verzeichnis_sichern(pfad);
    k.beobachter.hinweis("Die übrig gebliebene Datei \"" + std::string(name) +
                         "\" eines unterbrochenen Befehls wurde entfernt.");
  }
  return journal;
}

Konvertierungslauf::Konvertierungslauf(const Konvertkontext& k, std::string pfad)
    : k_(k),
      pfad_(kein_ordner_der_originale(k.fs, k.fs.aufgeloest(pfad))),
      sperre_neu_(k.fs.eintrag(pfad_ + std::string(sperr_name)).art == Eintragsart::fehlt),
      frei_vorher_(frei_oder_null(k.fs, pfad_)),
      sperre_(std::make_unique<Verzeichnissperre>(k.fs, pfad_)) {
  // The plan counts the lock's file as pruefe does, before it was taken.
  const std::uint64_t nachher = frei_oder_null(k_.fs, pfad_);
  sperre_kosten_ = frei_vorher_ > nachher ? frei_vorher_ - nachher : 0;
  abbruch_zuruecksetzen();
  journal_ = journal_klaeren(k_, pfad_, *sperre_, &wiederhergestellt_);
  sicherung_offen_ = journal_.zustand == Journalzustand::konvertiert;
  for (const auto& m : unfertige_ordner(k_.fs, pfad_, true)) k_.beobachter.hinweis(m);
}

void Konvertierungslauf::abschliessen() { sperre_->sichern(); }

void Konvertierungslauf::sicherung_auf_wunsch_entfernen() {
  if (!sicherung_offen_ || !plan_ || !nichts_zu_konvertieren(*plan_)) return;
  const Journalbefund j =
      journal_pruefen(k_.fs, pfad_, daten_namen(k_.fs, pfad_), sperre_->vermerk());
  if (j.zustand != Journalzustand::konvertiert || j.datei != journal_.datei)
    throw Konvertierungsfehler(veraendert_meldung());
  // A read-only one stops as the first conversion would, with the error its removal gives.
  if (const std::string h = entfernen_hindernis(k_.fs, pfad_, j);
      !h.empty() && sicherung_hindernis(k_.fs, pfad_, j).empty())
    throw Konvertierungsfehler(h);
  abgeschlossene_sicherung_entfernen(k_, pfad_, j, sperre_->vermerk());
  sicherung_offen_ = false;
}

Konvertierungslauf::~Konvertierungslauf() {
  try {
    abschliessen();
  } catch (const EA_Fehler&) {
    // Lost to a power cut, the record puts the last file back, which the next command converts.
  }
  if (!eigener_ordner_ || etwas_konvertiert_) return;
  // A command that converted nothing leaves no folder: each copy goes while its original lies
  // under its name as it was, and the folder once it is empty. Anything else stays.
  try {
    bool alle = true;
    for (const auto& n : daten_namen(k_.fs, originale_)) {
      if (k_.fs.eintrag(pfad_ + n).art == Eintragsart::datei &&
          dateien_gleich(k_.fs, originale_ + n, pfad_ + n, false))
        k_.fs.loeschen(originale_ + n);
      else
        alle = false;
    }
    if (alle) {
      liste_und_reste_entfernen(k_.fs, originale_);
      k_.fs.verzeichnis_entfernen(originale_);
      k_.fs.verzeichnis_sichern(pfad_);
    }
  } catch (const EA_Fehler&) {
    // What could not go stays.
  }
}

const Plan& Konvertierungslauf::planen(const Altsatzlayout* format) {
  plan_ = planen_mit(k_.fs, pfad_, format, daten_namen(k_.fs, pfad_), journal_, standardordner_,
                     ziel_, sperre_neu_, &k_.beobachter);
  if (plan_->benoetigt > 0) plan_->frei += sperre_kosten_;
  if (!plan_->platz_reicht())
    throw Platzmangel(platz_meldung(*plan_), plan_->benoetigt, plan_->frei);
  return *plan_;
}

void Konvertierungslauf::originale_sichern(const std::string& ziel) {
  // The copies may share the file system with the data: its space once more, before the copies
  // count as made. Copies that nothing was converted after would only keep their names from
  // the next command. The copies counted in the plan on this file system are made by then.
  const std::uint64_t noch = plan_->benoetigt - plan_->kopien;
  konv::originale_sichern(
      k_.fs, pfad_, *plan_, ziel, wiederhergestellt_, &k_.beobachter, &liste_, [&] {
        const std::uint64_t frei = k_.fs.freier_platz(pfad_) + sperre_kosten_;
        if (frei < noch)
          throw Platzmangel(
              platz_meldung("die Konvertierung", noch, frei) + " Es wurde nichts konvertiert.",
              noch, frei);
      });
  originale_ = ziel;  // named once it holds the copies
}

bool Konvertierungslauf::kopie_gelistet(const std::string& name) const {
  return !originale_.empty() && liste_.finden(name) != nullptr;
}

bool Konvertierungslauf::kopie_nachziehen(const std::string& name, const std::string& quelle,
                                          const Inhalt& inhalt) {
  if (liste_.finden(name)->inhalt == inhalt) return true;
  liste_.setzen(name, kopie_anlegen(k_.fs, quelle, originale_, name, k_.fs.eintrag(quelle), true));
  k_.fs.verzeichnis_sichern(originale_);  // rule 1: the copy's name before the list
  liste_schreiben(k_.fs, originale_, liste_);
  k_.beobachter.hinweis("\"" + name +
                        "\" wurde seit dem Anlegen der Sicherungskopien geändert; der Ordner "
                        "der Originale hält nun die Fassung, die konvertiert wird.");
  return liste_.finden(name)->inhalt == inhalt;
}

Eintragsergebnis Konvertierungslauf::datei(const Eintragsergebnis& geplant) {
  return datei(geplant, geplant.format != nullptr ? *geplant.format : Satz_1_01);
}

Eintragsergebnis Konvertierungslauf::datei(const Eintragsergebnis& geplant,
                                           const Altsatzlayout& gewaehlt) {
  Eintragsergebnis e = geplant;
  const Altsatzlayout& format = e.format != nullptr ? *e.format : gewaehlt;
  if (e.befund != Befund::konvertieren) {
    k_.beobachter.beendet();
    ergebnisse_.push_back(e);
    return e;
  }
  // Rule 2: the copies before the first file is moved.
  if (standardordner_ && originale_.empty()) {
    const std::string ordner = originale_ordner_anlegen(k_.fs, pfad_, std::time(nullptr));
    originale_ = ordner;
    eigener_ordner_ = true;
    konv::originale_sichern(k_.fs, pfad_, *plan_, ordner, wiederhergestellt_, &k_.beobachter,
                            &liste_);
  }
  Dateikonvertierung d(k_, pfad_, e.name, format, e.eintrag);
  const Konvertergebnis r = d.ausfuehren(
      [&] {
        const std::string daten = pfad_ + e.name;
        // Rule 6, once more right before the move.
        if (k_.fs.eintrag(daten).art != Eintragsart::datei)
          throw Konvertierungsfehler("\"" + e.name + "\" " + ursache_verknuepfung + ".");
        std::optional<Inhalt> jetzt;  // the file's bytes as read right before the move
        // Rule 2: the folder keeps what is converted. A file changed since its copy was made
        // is copied anew before it is moved.
        if (kopie_gelistet(e.name)) {
          jetzt = inhalt_lesen(k_.fs, daten);
          kopie_nachziehen(e.name, daten, *jetzt);
        }
        // Rule 4: the backup of the file before goes if it is as its check left it. The move
        // replaces it where the hot record can stand for its settled one (its bytes tell the two
        // apart); else it goes before, durably before the hot record (rule 1).
        const Vermerk bisher = abgeschlossener_vermerk(sperre_->vermerk());
        const std::optional<Vermerk::Vorgaenger> vorher =
            ersetzbare_sicherung(k_.fs, pfad_, bisher);
        if (vorher) {
          if (sicherung_offen_) sicherung_entfernt_melden(k_, journal_);
        } else if (sicherung_offen_) {
          abgeschlossene_sicherung_entfernen(k_, pfad_, journal_, sperre_->vermerk());
        } else if (const Eintrag bak = k_.fs.eintrag(pfad_ + std::string(sicherung_name));
                   bak.art == Eintragsart::datei && bak.groesse > 0) {
          sicherung_abschliessend_entfernen(k_.fs, pfad_, sperre_->vermerk());
        } else if (bak.art != Eintragsart::fehlt) {
          sicherung_entfernen(k_.fs, pfad_, format);
          k_.fs.verzeichnis_sichern(pfad_);  // rule 1: gone before the hot record
        }
        sicherung_offen_ = false;
        if (vorher) {
          if (!jetzt) jetzt = inhalt_lesen(k_.fs, daten);
          sperre_->vermerken(
              {Vermerk::Art::heiss, e.name, {jetzt->laenge, 0, 0}, jetzt->pruefsumme, vorher});
          d.ueber_sicherung();
        } else {
          sperre_->vermerken({Vermerk::Art::heiss, e.name, {k_.fs.eintrag(daten).groesse, 0, 0}});
        }
      },
      [&](const Stand& geprueft, std::uint64_t pruefsumme) {
        // Rule 2 once more, on the bytes checked: a change between the compare above and the
        // move is copied from the backup before the record lets it go.
        if (kopie_gelistet(e.name) && !kopie_nachziehen(e.name, pfad_ + std::string(sicherung_name),
                                                        {geprueft.groesse, pruefsumme}))
          throw Pruefungsfehler(waehrend_veraendert);
        // Rule 3: the bytes decide, as every system reads them alike; the times stay with this
        // run only, not in the record.
        // Unflushed: the next file's hot record, flushed before its move, stands for it, and
        // the command's end flushes the last (abschliessen); lost, the file goes back.
        sperre_->vermerken({Vermerk::Art::abgeschlossen, e.name, geprueft, pruefsumme}, false);
      });
  e.saetze = r.saetze;
  if (!r.konvertiert) e.befund = Befund::keine_datei;
  if (r.konvertiert) etwas_konvertiert_ = true;
  ergebnisse_.push_back(e);
  return e;
}

bool Konvertierungslauf::alles_neu() const { return nichts_alt_geblieben(ergebnisse_); }

bool nichts_alt_geblieben(const std::vector<Eintragsergebnis>& ergebnisse) {
  bool daten = false;
  for (const auto& e : ergebnisse) {
    if (bleibt_alt(e.befund)) return false;
    daten = daten || e.befund != Befund::keine_datei;
  }
  return daten;
}

Befehlsergebnis verzeichnis_konvertieren(const Konvertkontext& k, const std::string& pfad,
                                         const Altsatzlayout& format,
                                         const Eintragsmeldung& gemeldet) {
  return verzeichnis_konvertieren(k, pfad, Befehlsoptionen{&format, {}}, gemeldet);
}

Befehlsergebnis verzeichnis_konvertieren(const Konvertkontext& k, const std::string& pfad,
                                         const Befehlsoptionen& optionen,
                                         const Eintragsmeldung& gemeldet) {
  Befehlsschritte eigene;
  Befehlsschritte& schritte = optionen.schritte != nullptr ? *optionen.schritte : eigene;
  Befehlsergebnis b;
  Konvertierungslauf lauf(k, pfad);
  if (optionen.ohne_sicherung)
    lauf.ohne_standardordner();
  else if (!optionen.sicherung.empty())
    lauf.sicherung_nach(optionen.sicherung);
  const Plan& plan = lauf.planen(optionen.format);
  schritte.geplant(plan);
  if (optionen.sicherung_entfernen) lauf.sicherung_auf_wunsch_entfernen();
  if (!optionen.ohne_sicherung && !optionen.sicherung.empty())
    lauf.originale_sichern(optionen.sicherung);
  for (const auto& geplant : plan.eintraege) {
    b.eintraege.push_back(schritte.datei(lauf, geplant));
    b.originale = lauf.originale();
    if (gemeldet) gemeldet(b.eintraege.back());
  }
  b.originale = lauf.originale();
  b.sicherung_bleibt = lauf.sicherung_offen();
  lauf.abschliessen();  // rule 1: the last settled record before the marker
  if (lauf.alles_neu()) {
    // A command that converts nothing changes nothing: a marker as it is written stays.
    if (!lauf.etwas_konvertiert() && version_aktuell(k.fs, lauf.pfad())) {
      b.version_unveraendert = true;
    } else {
      schritte.marke(k.fs, lauf.pfad());
      b.version_geschrieben = true;
    }
  }
  return b;
}

void Befehlsschritte::geplant(const Plan&) {}

Eintragsergebnis Befehlsschritte::datei(Konvertierungslauf& lauf, const Eintragsergebnis& geplant) {
  return lauf.datei(geplant);
}

void Befehlsschritte::marke(Dateisystem& fs, const std::string& pfad) { version_anlegen(fs, pfad); }

std::string version_fehlt_grund(std::uint64_t alte, std::uint64_t verknuepfungen,
                                std::string_view sonst) {
  if (alte == 0 || verknuepfungen < alte) return std::string(sonst);
  if (verknuepfungen == 1) return "eine Verknüpfung nicht konvertiert wurde";
  return anzahl(verknuepfungen, "Verknüpfung", "Verknüpfungen") + " nicht konvertiert wurden";
}

std::string unveraendert_grund(const Eintragsergebnis& e, const Altsatzlayout* format) {
  switch (e.befund) {
    case Befund::bereits_neu:
      // An empty file holds no record of any format; it counts as new, as 4.xx reads it.
      return e.eintrag.groesse == 0 ? "leer" : "bereits im Format der Version 4.xx";
    case Befund::anderes_format:
      return std::string("nicht im Format der gewählten Version") +
             (format ? std::string(" ") + format->version : std::string());
    case Befund::unklar:
      return "Format nicht eindeutig erkannt";
    case Befund::keine_datei:
      return "keine Datei";
    case Befund::nicht_lesbar:
      return "nicht lesbar: " + e.ursache;
    case Befund::namenskonflikt:
    case Befund::verknuepfung:
      return e.ursache;
    case Befund::konvertieren:
      break;
  }
  return {};
}

}  // namespace konv
