#include "conversion/verzeichniskonvertierung.hpp"

#include <algorithm>
#include <cmath>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/versionsdatei.hpp"

namespace konv {

namespace {

// Files take whole blocks; this is a bound for every common file system.
constexpr std::uint64_t block = 4096;
std::uint64_t in_bloecken(std::uint64_t bytes) { return (bytes + block - 1) / block * block; }

Plan planen_mit(Dateisystem& fs, const std::string& pfad, const Altsatz_Layout& format,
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
      e.befund = b.einordnen(format);
      if (e.befund == Befund::konvertieren) {
        e.saetze = b.groesse() / format.groesse;
        e.rest = b.rest(format.groesse);
      }
    } catch (const EA_Fehler& f) {
      e.befund = Befund::nicht_lesbar;
      e.ursache = f.ursache().empty() ? std::string(f.what()) : f.ursache();
    }
    p.eintraege.push_back(std::move(e));
  }

  // At its peak, after file i: the new files 1 to i, less the originals 1 to i - 1 whose
  // backups were removed; the original i stays in the backup.
  std::int64_t stand = 0, spitze = 0;
  std::uint64_t vorher_frei = 0;
  for (const auto& e : p.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    stand += static_cast<std::int64_t>(in_bloecken(e.saetze * Satz_3_00.groesse)) -
             static_cast<std::int64_t>(vorher_frei);
    spitze = std::max(spitze, stand);
    vorher_frei = e.eintrag.links > 1 ? 0 : in_bloecken(e.eintrag.groesse);
  }
  p.benoetigt = static_cast<std::uint64_t>(spitze);
  p.frei = p.benoetigt == 0 ? 0 : fs.freier_platz(pfad);
  return p;
}

}  // namespace

bool vor_im_namen(const std::string& a, const std::string& b) {
  const std::string ka = klein(a), kb = klein(b);
  return ka != kb ? ka < kb : a < b;
}

Plan planen(Dateisystem& fs, const std::string& pfad, const Altsatz_Layout& format) {
  const std::vector<std::string> namen = daten_namen(fs, pfad);
  Journalbefund j = journal_pruefen(fs, pfad, namen, vermerk_lesen(fs, pfad));
  return planen_mit(fs, pfad, format, namen, std::move(j));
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

std::string platz_meldung(const Plan& p) {
  constexpr double mb = 1000.0 * 1000.0;
  const auto benoetigt =
      static_cast<std::uint64_t>(std::ceil(static_cast<double>(p.benoetigt) / mb));
  const auto frei = static_cast<std::uint64_t>(std::floor(static_cast<double>(p.frei) / mb));
  return "Für die Konvertierung werden " + std::to_string(benoetigt) + " MB benötigt; frei sind " +
         std::to_string(frei) + " MB.";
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

const Plan& Konvertierungslauf::planen(const Altsatz_Layout& format) {
  plan_ = planen_mit(k_.fs, pfad_, format, daten_namen(k_.fs, pfad_), journal_);
  if (!plan_->platz_reicht()) throw Konvertierungsfehler(platz_meldung(*plan_));
  return *plan_;
}

Eintrag_Ergebnis Konvertierungslauf::datei(const Eintrag_Ergebnis& geplant,
                                           const Altsatz_Layout& format) {
  Eintrag_Ergebnis e = geplant;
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
  Befehl_Ergebnis b;
  Konvertierungslauf lauf(k, pfad);
  for (const auto& geplant : lauf.planen(format).eintraege) {
    b.eintraege.push_back(lauf.datei(geplant, format));
    if (gemeldet) gemeldet(b.eintraege.back());
  }
  if (lauf.alles_neu()) {
    version_anlegen(k.fs, pfad);
    b.version_geschrieben = true;
  }
  return b;
}

}  // namespace konv
