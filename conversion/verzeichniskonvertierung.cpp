#include "conversion/verzeichniskonvertierung.hpp"

#include <algorithm>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/versionsdatei.hpp"

namespace konv {

namespace {

// Files take whole blocks; this is a bound for every common file system.
constexpr std::uint64_t block = 4096;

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

Plan planen_mit(Dateisystem& fs, const std::string& pfad, const Altsatz_Layout* format,
                std::vector<std::string> namen, Journalbefund journal) {
  Plan p;
  p.journal = std::move(journal);
  const bool zurueck = p.journal.zustand == Journalzustand::teilweise;
  if (zurueck && std::find(namen.begin(), namen.end(), p.journal.datei) == namen.end())
    namen.push_back(p.journal.datei);
  std::sort(namen.begin(), namen.end(), vor_im_namen);

  const std::string bak = pfad + std::string(sicherung_name);
  for (const auto& name : namen) {
    if (zurueck && name == p.journal.teil_neu) continue;  // removed when the backup goes back
    Eintrag_Ergebnis e;
    e.name = name;
    const std::string neu = neuer_name(name);
    if (neu != name && std::find(namen.begin(), namen.end(), neu) != namen.end()) {
      e.befund = Befund::namenskonflikt;
      e.ursache = "eine Datei \"" + neu + "\" besteht bereits";
      p.eintraege.push_back(std::move(e));
      continue;
    }
    try {
      // A file to be put back is judged by what goes back.
      Formatbefund b(fs, zurueck && name == p.journal.datei ? bak : pfad + name);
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
    p.eintraege.push_back(std::move(e));
  }

  // What the run meets at each file it converts, before it changes that file.
  bool erste = true;
  const bool verzeichnis_ok = fs.verzeichnis_schreibbar(pfad);
  for (auto& e : p.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    if (erste) e.hindernis = sicherung_hindernis(fs, pfad, p.journal);
    erste = false;
    if (!e.hindernis.empty()) continue;
    if (!verzeichnis_ok)
      e.hindernis =
          EA_Fehler(EA_Fehler::nicht_offen, pfad, ursache_verzeichnis_gesperrt).beschreibung();
    else if (e.eintrag.art == Eintragsart::datei && e.eintrag.schreibgeschuetzt)
      e.hindernis = EA_Fehler(EA_Fehler::nicht_offen, pfad + e.name, ursache_schreibgeschuetzt)
                        .beschreibung();
  }

  // At its peak, after file i: the new files 1 to i, less the originals 1 to i - 1 whose
  // backups were removed; the original i stays in the backup.
  std::int64_t stand = 0, spitze = 0;
  std::uint64_t vorher_frei = 0;
  for (const auto& e : p.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    stand += static_cast<std::int64_t>(platz_fuer(e.saetze * Satz_3_00.groesse)) -
             static_cast<std::int64_t>(vorher_frei);
    spitze = std::max(spitze, stand);
    // A file with other names, or whose links the system cannot tell, frees nothing.
    vorher_frei = e.eintrag.links == 1 ? platz_fuer(e.eintrag.groesse) : 0;
  }
  p.benoetigt = static_cast<std::uint64_t>(spitze);
  p.frei = p.benoetigt == 0 ? 0 : fs.freier_platz(pfad);
  return p;
}

}  // namespace

std::uint64_t platz_fuer(std::uint64_t bytes) { return (bytes + block - 1) / block * block; }

std::string Plan::halt() const {
  if (gesperrt) return Sperre_Belegt().what();
  if (!sperre_hindernis.empty()) return sperre_hindernis;
  if (journal.zustand == Journalzustand::unklar) return unklar_meldung(journal.eintrag);
  if (!platz_reicht()) return platz_meldung(*this);
  for (const auto& e : eintraege)
    if (!e.hindernis.empty()) return e.hindernis;
  return marke_hindernis;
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

bool vor_im_namen(const std::string& a, const std::string& b) {
  const std::string wa = woerterbuch_schluessel(a), wb = woerterbuch_schluessel(b);
  if (wa != wb) return wa < wb;
  const std::string ka = klein(a), kb = klein(b);
  return ka != kb ? ka < kb : a < b;
}

Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatz_Layout* format) {
  const std::vector<std::string> namen = daten_namen(fs, pfad);
  Journalbefund j = journal_pruefen(fs, pfad, namen, vermerk_lesen(fs, pfad));
  Plan p = planen_mit(fs, pfad, format, namen, std::move(j));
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
  if (nichts_alt_geblieben(p.eintraege) && m.art == Eintragsart::verzeichnis)
    p.marke_hindernis =
        EA_Fehler(EA_Fehler::nicht_offen, marke, ursache_verzeichnis).beschreibung();
  else if (nichts_alt_geblieben(p.eintraege) && m.art == Eintragsart::datei && m.schreibgeschuetzt)
    p.marke_hindernis =
        EA_Fehler(EA_Fehler::nicht_offen, marke, ursache_schreibgeschuetzt).beschreibung();
  return p;
}

Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatz_Layout& format) {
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
  // In MB with as many decimals as it takes for the figures to say what the check found.
  const bool reicht = benoetigt <= frei;
  std::uint64_t teiler = 1000 * 1000;
  for (int stellen = 0; stellen <= 3; ++stellen, teiler /= 10) {
    const std::uint64_t b = (benoetigt + teiler / 2) / teiler, f = (frei + teiler / 2) / teiler;
    if (reicht ? b <= f : b > f) {
      auto mb = [&](std::uint64_t n) {
        if (stellen == 0) return std::to_string(n);
        const std::uint64_t einheit = (1000 * 1000) / teiler;
        std::string rest = std::to_string(n % einheit);
        rest = std::string(static_cast<std::size_t>(stellen) - rest.size(), '0') + rest;
        return std::to_string(n / einheit) + "," + rest;
      };
      return "Für " + wofuer + " werden " + mb(b) + " MB benötigt; frei sind " + mb(f) + " MB.";
    }
  }
  return "Für " + wofuer + " werden " + std::to_string(benoetigt) + " Bytes benötigt; frei sind " +
         std::to_string(frei) + " Bytes.";
}

std::string platz_meldung(const Plan& p) {
  return platz_meldung("die Konvertierung", p.benoetigt, p.frei);
}

Konvertierungslauf::Konvertierungslauf(const Konvert_Kontext& k, std::string pfad)
    : k_(k), pfad_(std::move(pfad)), sperre_(std::make_unique<Verzeichnissperre>(k.fs, pfad_)) {
  abbruch_zuruecksetzen();
  journal_ = journal_pruefen(k_.fs, pfad_, daten_namen(k_.fs, pfad_), sperre_->vermerk());
  switch (journal_.zustand) {
    case Journalzustand::teilweise:
      journal_zurueckrollen(k_.fs, pfad_, journal_);
      k_.beobachter.hinweis(wiederhergestellt_meldung(journal_.datei));
      journal_ = {};
      break;
    case Journalzustand::unklar:
      throw Konvertierungsfehler(unklar_meldung(journal_.eintrag));
    default:
      break;
  }
}

Konvertierungslauf::~Konvertierungslauf() = default;

const Plan& Konvertierungslauf::planen(const Altsatz_Layout* format) {
  plan_ = planen_mit(k_.fs, pfad_, format, daten_namen(k_.fs, pfad_), journal_);
  if (!plan_->platz_reicht()) throw Platz_Fehlt(platz_meldung(*plan_));
  return *plan_;
}

void Konvertierungslauf::originale_sichern(const std::string& ziel) {
  konv::originale_sichern(k_.fs, pfad_, *plan_, ziel);
  // The copies may share the file system with the data: its space once more. Copies that
  // nothing was converted after would only keep their names from the next command.
  const std::uint64_t frei = k_.fs.freier_platz(pfad_);
  if (frei >= plan_->benoetigt) return;
  for (const auto& e : plan_->eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    try {
      k_.fs.loeschen(ziel + e.name);
    } catch (const EA_Fehler&) {
      // Stays; the space is what the message tells.
    }
  }
  throw Platz_Fehlt(platz_meldung("die Konvertierung", plan_->benoetigt, frei) +
                    " Es wurde nichts konvertiert.");
}

Eintrag_Ergebnis Konvertierungslauf::datei(const Eintrag_Ergebnis& geplant) {
  return datei(geplant, geplant.format != nullptr ? *geplant.format : Satz_1_01);
}

Eintrag_Ergebnis Konvertierungslauf::datei(const Eintrag_Ergebnis& geplant,
                                           const Altsatz_Layout& gewaehlt) {
  Eintrag_Ergebnis e = geplant;
  const Altsatz_Layout& format = e.format != nullptr ? *e.format : gewaehlt;
  if (e.befund != Befund::konvertieren) {
    k_.beobachter.beendet();
    ergebnisse_.push_back(e);
    return e;
  }
  Dateikonvertierung d(k_, pfad_, e.name, format, e.eintrag);
  const Konvert_Ergebnis r = d.ausfuehren([&] {
    // The backup of the file before goes on the strength of that file's check.
    if (k_.fs.eintrag(pfad_ + std::string(sicherung_name)).art != Eintragsart::fehlt) {
      if (!sicherung_frei_)
        throw Konvertierungsfehler(
            "\"Literatur.Bak\" enthält Daten, die nicht vollständig konvertiert vorliegen; es "
            "wurde nichts verändert.");
      sicherung_entfernen(k_.fs, pfad_, format);
    }
    sicherung_frei_ = false;
    sperre_->vermerken(e.name);
  });
  sicherung_frei_ = true;  // checked: the backup holds nothing that is not converted
  e.saetze = r.saetze;
  if (!r.konvertiert) e.befund = Befund::keine_datei;
  ergebnisse_.push_back(e);
  return e;
}

bool Konvertierungslauf::alles_neu() const { return nichts_alt_geblieben(ergebnisse_); }

bool nichts_alt_geblieben(const std::vector<Eintrag_Ergebnis>& ergebnisse) {
  bool daten = false;
  for (const auto& e : ergebnisse) {
    switch (e.befund) {
      case Befund::konvertieren:
      case Befund::bereits_neu:
        daten = true;
        break;
      case Befund::keine_datei:
        break;
      default:
        return false;
    }
  }
  return daten;
}

Befehl_Ergebnis verzeichnis_konvertieren(const Konvert_Kontext& k, const std::string& pfad,
                                         const Altsatz_Layout& format,
                                         const Eintrag_Meldung& gemeldet) {
  return verzeichnis_konvertieren(k, pfad, Befehl_Optionen{&format, {}}, gemeldet);
}

Befehl_Ergebnis verzeichnis_konvertieren(const Konvert_Kontext& k, const std::string& pfad,
                                         const Befehl_Optionen& optionen,
                                         const Eintrag_Meldung& gemeldet) {
  Befehl_Schritte eigene;
  Befehl_Schritte& schritte = optionen.schritte != nullptr ? *optionen.schritte : eigene;
  Befehl_Ergebnis b;
  Konvertierungslauf lauf(k, pfad);
  const Plan& plan = lauf.planen(optionen.format);
  schritte.geplant(plan);
  if (!optionen.sicherung.empty()) lauf.originale_sichern(optionen.sicherung);
  for (const auto& geplant : plan.eintraege) {
    b.eintraege.push_back(schritte.datei(lauf, geplant));
    if (gemeldet) gemeldet(b.eintraege.back());
  }
  if (lauf.alles_neu()) {
    schritte.marke(k.fs, pfad);
    b.version_geschrieben = true;
  }
  return b;
}

void Befehl_Schritte::geplant(const Plan&) {}

Eintrag_Ergebnis Befehl_Schritte::datei(Konvertierungslauf& lauf, const Eintrag_Ergebnis& geplant) {
  return lauf.datei(geplant);
}

void Befehl_Schritte::marke(Dateisystem& fs, const std::string& pfad) { version_anlegen(fs, pfad); }

std::string unveraendert_grund(const Eintrag_Ergebnis& e, const Altsatz_Layout* format) {
  switch (e.befund) {
    case Befund::bereits_neu:
      return "bereits im Format der Version 4.xx";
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
      return e.ursache;
    case Befund::konvertieren:
      break;
  }
  return {};
}

}  // namespace konv
