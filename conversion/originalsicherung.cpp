// Copies of the originals, in a folder of the data directory or of the user's choice, made
// before the first file of a command is converted (rule 2); and putting them back.
#include "conversion/originalsicherung.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "conversion/abbruch.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/journal.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "conversion/vorauslesen.hpp"

namespace konv {

namespace {

constexpr std::size_t kopierblock = std::size_t{1} << 20;

// A handle closed on every way out; schliessen reports a failure of the close.
class Offen {
 public:
  Offen(Dateisystem& fs, Datei_Handle h) : fs_(fs), h_(h) {}
  ~Offen() {
    if (offen_) try {
        fs_.schliessen(h_);
      } catch (const EA_Fehler&) {
        // Already failing; that failure is the one reported.
      }
  }
  Offen(const Offen&) = delete;
  Offen& operator=(const Offen&) = delete;
  [[nodiscard]] Datei_Handle h() const { return h_; }
  void schliessen() {
    offen_ = false;
    fs_.schliessen(h_);
  }

 private:
  Dateisystem& fs_;
  Datei_Handle h_;
  bool offen_ = true;
};

// The bytes of a phase over many files, told to the observer as they grow.
struct Bytezaehler {
  Konvert_Beobachter* beobachter = nullptr;
  Phase phase = Phase::kopieren;
  std::uint64_t gesamt = 0;
  std::uint64_t fertig = 0;
  void plus(std::uint64_t n) {
    fertig += n;
    if (beobachter != nullptr) beobachter->fortschritt(phase, fertig, gesamt);
  }
};

// A buffer of whole sectors for a file of that length, up to a block; not zeroed.
Sektorspeicher puffer_fuer(std::uint64_t laenge) {
  return Sektorspeicher(static_cast<std::size_t>(
      std::clamp<std::uint64_t>((laenge + sektor - 1) / sektor * sektor, sektor, kopierblock)));
}

// angelegt receives nach once the copy exists, never a file that was there before. rechte,
// where given, are applied through the handle that made the copy. zaehler hears of the bytes.
void kopieren(Dateisystem& fs, const std::string& von, const std::string& nach,
              std::vector<std::string>& angelegt, Bytezaehler* zaehler = nullptr,
              const Eintrag* rechte = nullptr) {
  Offen quelle(fs, fs.oeffnen(von, Zugriff::lesen));
  Offen ziel(fs, fs.anlegen(nach, Anlegen::exklusiv));
  angelegt.push_back(nach);
  const Sektorspeicher speicher = puffer_fuer(fs.laenge(quelle.h()));
  const std::span<unsigned char> puffer(speicher.bytes(), speicher.groesse());
  for (std::uint64_t pos = 0;;) {
    if (abbruch_angefordert()) throw Abgebrochen({});
    const std::size_t n = fs.lesen(quelle.h(), pos, puffer);
    if (n == 0) break;
    if (fs.schreiben(ziel.h(), pos, puffer.first(n)) != n)
      throw EA_Fehler(EA_Fehler::schreibfehler, nach);
    pos += n;
    if (zaehler != nullptr) zaehler->plus(n);
  }
  if (rechte) fs.rechte_uebernehmen(ziel.h(), *rechte);
  fs.sichern(ziel.h());  // rules 1, 2: the copy (or the original put back) before it is relied on
  ziel.schliessen();
  quelle.schliessen();
}

// Compares a with b as dateien_gleich does; zaehler hears of the bytes compared and an
// interrupt stops it (Abgebrochen).
bool gleich_mit_fortschritt(Dateisystem& fs, const std::string& a, const std::string& b,
                            bool vom_datentraeger, Bytezaehler* zaehler) {
  Offen x(fs, fs.oeffnen(a, Zugriff::lesen));
  Offen y(fs, vom_datentraeger ? fs.vom_datentraeger_oeffnen(b) : fs.oeffnen(b, Zugriff::lesen));
  const std::uint64_t laenge = fs.laenge(x.h());
  bool gleich = laenge == fs.laenge(y.h());
  if (gleich) {
    // b as the medium returns it, the next block read while this one is compared.
    const Sektorspeicher px = puffer_fuer(laenge);
    Vorausleser leser(fs, y.h(), laenge, kopierblock);
    std::uint64_t pos = 0;
    for (auto block = leser.naechster(); gleich && !block.empty(); block = leser.naechster()) {
      if (zaehler != nullptr && abbruch_angefordert()) throw Abgebrochen({});
      gleich = fs.lesen(x.h(), pos, {px.bytes(), block.size()}) == block.size() &&
               std::equal(block.begin(), block.end(), px.bytes());
      pos += block.size();
      if (zaehler != nullptr) zaehler->plus(block.size());
    }
    // Neither grew since the lengths were taken.
    unsigned char mehr = 0;
    gleich = gleich && !leser.kurz() && fs.lesen(x.h(), pos, {&mehr, 1}) == 0 &&
             fs.lesen(y.h(), pos, {&mehr, 1}) == 0;
  }
  y.schliessen();
  x.schliessen();
  return gleich;
}

}  // namespace

bool dateien_gleich(Dateisystem& fs, const std::string& a, const std::string& b,
                    bool vom_datentraeger) {
  return gleich_mit_fortschritt(fs, a, b, vom_datentraeger, nullptr);
}

std::vector<std::string> originale_sichern(Dateisystem& fs, const std::string& pfad,
                                           const Plan& plan, const std::string& ziel,
                                           bool schon_veraendert, Konvert_Beobachter* beobachter) {
  const std::string unveraendert = schon_veraendert ? "" : " Es wurde nichts verändert.";
  std::vector<std::string> namen;
  std::uint64_t benoetigt = 0, bytes = 0;
  bool vorhanden = false;
  const std::uint64_t einheit = fs.zuordnungseinheit(ziel);
  for (const auto& e : plan.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    const Eintragsart art = fs.eintrag(ziel + e.name).art;
    // A file there that the medium returns as the original is its copy (of a command stopped
    // before); it stays as it is.
    if (art == Eintragsart::datei && dateien_gleich(fs, pfad + e.name, ziel + e.name, true)) {
      vorhanden = true;
      continue;
    }
    if (art != Eintragsart::fehlt)
      throw Konvertierungsfehler("In \"" + ziel + "\" besteht bereits \"" + e.name +
                                 "\"; sie wird nicht überschrieben." + unveraendert);
    namen.push_back(e.name);
    bytes += e.eintrag.groesse;
    benoetigt += platz_fuer(e.eintrag.groesse, einheit);
  }
  std::vector<std::string> angelegt;
  if (namen.empty()) {
    if (vorhanden) fs.verzeichnis_sichern(ziel);  // rule 2: the copies found, durable
    return angelegt;
  }
  const std::uint64_t frei = fs.freier_platz(ziel);
  if (benoetigt > frei)
    throw Platz_Fehlt(platz_meldung("die Sicherungskopien", benoetigt, frei) + unveraendert);
  // A failure takes back the copies of this call, so that the next one finds their names free.
  try {
    Bytezaehler kopiert{beobachter, Phase::kopieren, bytes};
    for (const auto& name : namen) kopieren(fs, pfad + name, ziel + name, angelegt, &kopiert);
    fs.verzeichnis_sichern(ziel);  // rules 1, 2: the copies' entries before their check
    // Rule 2: each copy as the medium returns it, past the cache.
    Bytezaehler geprueft{beobachter, Phase::kopien_pruefen, bytes};
    for (const auto& name : namen)
      if (!gleich_mit_fortschritt(fs, pfad + name, ziel + name, true, &geprueft))
        throw Konvertierungsfehler("Die Sicherungskopie \"" + ziel + name +
                                   "\" gleicht ihrem Original nicht. Es wurde nichts konvertiert.");
  } catch (...) {
    if (beobachter != nullptr && abbruch_angefordert()) beobachter->abbruch({});
    for (const auto& kopie : angelegt) {
      try {
        if (fs.eintrag(kopie).art == Eintragsart::datei) fs.loeschen(kopie);
      } catch (const EA_Fehler&) {
        // Stays; the message of the failure is what counts.
      }
    }
    throw;
  }
  return angelegt;
}

std::string originale_ordner_name(std::time_t zeit) {
  std::tm t{};
#ifdef _WIN32
  localtime_s(&t, &zeit);
#else
  localtime_r(&zeit, &t);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  return std::string(originale_praefix) + text;
}

std::string originale_ordner_anlegen(Dateisystem& fs, const std::string& pfad, std::time_t zeit) {
  const std::string basis = originale_ordner_name(zeit);
  const std::string trenner = pfad.ends_with('\\') ? "\\" : "/";
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? basis : basis + " (" + std::to_string(n) + ")";
    if (fs.eintrag(pfad + name).art != Eintragsart::fehlt) continue;
    try {
      fs.verzeichnis_anlegen(pfad + name);
    } catch (const EA_Fehler&) {
      if (fs.eintrag(pfad + name).art != Eintragsart::fehlt) continue;  // taken meanwhile
      throw;
    }
    fs.verzeichnis_sichern(pfad);  // rule 1
    return pfad + name + trenner;
  }
}

std::vector<std::string> originale_ordner(Dateisystem& fs, const std::string& pfad) {
  std::vector<std::string> namen;
  try {
    namen = fs.verzeichnis_lesen(pfad, "*");
  } catch (const EA_Fehler&) {
    return {};
  }
  std::erase_if(namen, [&](const std::string& n) {
    try {
      return !n.starts_with(originale_praefix) ||
             fs.eintrag(pfad + n).art != Eintragsart::verzeichnis;
    } catch (const EA_Fehler&) {
      return true;
    }
  });
  std::sort(namen.begin(), namen.end());
  return namen;
}

namespace {

// The data file holds exactly the conversion of the original, in either old format.
bool ist_konvertierung(Dateisystem& fs, const std::string& daten, const std::string& original) {
  for (const auto* format : {&Satz_1_00, &Satz_1_01})
    if (mit_sicherung_vergleichen(fs, daten, original, *format) == Vergleich::vollstaendig)
      return true;
  return false;
}

std::string neu_name(const std::string& ziel) { return ziel + ".neu"; }

// teil holds a beginning of ganz, or all of it.
bool ist_anfang(Dateisystem& fs, const std::string& teil, const std::string& ganz) {
  Offen x(fs, fs.oeffnen(teil, Zugriff::lesen));
  Offen y(fs, fs.oeffnen(ganz, Zugriff::lesen));
  const std::uint64_t laenge = fs.laenge(x.h());
  bool gleich = laenge <= fs.laenge(y.h());
  const Sektorspeicher sx = puffer_fuer(laenge), sy = puffer_fuer(laenge);
  const std::span<unsigned char> px(sx.bytes(), sx.groesse()), py(sy.bytes(), sy.groesse());
  for (std::uint64_t pos = 0; gleich && pos < laenge;) {
    const std::size_t n = fs.lesen(x.h(), pos, px);
    gleich = n > 0 && fs.lesen(y.h(), pos, py.first(n)) == n &&
             std::equal(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(n), py.begin());
    pos += n;
  }
  y.schliessen();
  x.schliessen();
  return gleich;
}

// The new file beside the data file is free, or one a restore stopped while it wrote the
// original there; anything else stops before any change.
void neu_pruefen(Dateisystem& fs, const std::string& original, const std::string& ziel) {
  const std::string neu = neu_name(ziel);
  const Eintragsart art = fs.eintrag(neu).art;
  if (art == Eintragsart::fehlt || (art == Eintragsart::datei && ist_anfang(fs, neu, original)))
    return;
  throw Konvertierungsfehler("\"" + neu + "\" besteht bereits; es wurde nichts verändert.");
}

// Writes the original to a new file beside the data file, durably, compares it as the medium
// returns it, and renames it over the data file (rule 1). A new file left there by a restore
// that stopped (see neu_pruefen) goes first.
void zurueckschreiben(Dateisystem& fs, const std::string& pfad, const std::string& original,
                      const std::string& ziel, const std::string& daten, Bytezaehler& zaehler) {
  const std::string neu = neu_name(ziel);
  if (fs.eintrag(neu).art != Eintragsart::fehlt) {
    fs.loeschen(neu);
    fs.verzeichnis_sichern(pfad);  // rule 1: gone before its name is taken anew
  }
  const Eintrag rechte = fs.eintrag(daten);
  std::vector<std::string> angelegt;
  try {
    kopieren(fs, original, neu, angelegt, &zaehler, &rechte);
    fs.verzeichnis_sichern(pfad);  // rule 1: its entry before the rename relies on it
    Bytezaehler abbrechbar;        // stops on an interrupt, tells nobody
    if (!gleich_mit_fortschritt(fs, original, neu, true, &abbrechbar))
      throw Konvertierungsfehler("Die Kopie \"" + neu + "\" gleicht ihrem Original nicht.");
    fs.umbenennen(neu, ziel, fs.eintrag(ziel).art != Eintragsart::fehlt);
    fs.verzeichnis_sichern(pfad);  // rule 1: the original back before the next step
  } catch (...) {
    for (const auto& n : angelegt) try {
        if (fs.eintrag(n).art == Eintragsart::datei) fs.loeschen(n);
      } catch (const EA_Fehler&) {
      }
    throw;
  }
  if (daten != ziel && fs.eintrag(daten).art == Eintragsart::datei) {
    // The converted file had a name of other letter case; a system that ignores case has one.
    const auto gelistet = fs.verzeichnis_lesen(pfad, daten_muster);
    if (std::find(gelistet.begin(), gelistet.end(), daten.substr(pfad.size())) != gelistet.end() &&
        std::find(gelistet.begin(), gelistet.end(), ziel.substr(pfad.size())) != gelistet.end()) {
      fs.loeschen(daten);
      fs.verzeichnis_sichern(pfad);
    }
  }
}

}  // namespace

Wiederherstellung originale_wiederherstellen(const Konvert_Kontext& k, const std::string& ordner,
                                             const std::string& pfad, bool nur_planen) {
  Dateisystem& fs = k.fs;
  std::unique_ptr<Verzeichnissperre> sperre;
  if (!nur_planen) sperre = std::make_unique<Verzeichnissperre>(fs, pfad);  // rule 8
  Wiederherstellung w;
  std::vector<std::string> namen = daten_namen(fs, ordner);
  std::sort(namen.begin(), namen.end(), vor_im_namen);
  struct Ersetzen {
    std::string original, ziel, daten;
  };
  std::vector<Ersetzen> zu_ersetzen;
  for (const auto& name : namen) {
    if (abbruch_angefordert()) throw Abgebrochen({});  // nothing done yet
    Wiederherstellung_Datei d;
    d.name = name;
    const std::string original = ordner + name;
    const std::string ziel = pfad + name;
    // The conversion wrote the name with ".ltr"; the original may have had other letters.
    std::string daten = pfad + neuer_name(name);
    if (fs.eintrag(daten).art != Eintragsart::datei) daten = ziel;
    if (fs.eintrag(original).art != Eintragsart::datei) continue;
    if (fs.eintrag(daten).art != Eintragsart::datei) {
      d.art = Wiederherstellung_Datei::Art::fehlt;
    } else if (dateien_gleich(fs, original, daten, false)) {
      d.art = Wiederherstellung_Datei::Art::original;
    } else if (ist_konvertierung(fs, daten, original)) {
      d.art = Wiederherstellung_Datei::Art::ersetzt;
      neu_pruefen(fs, original, ziel);
      zu_ersetzen.push_back({original, ziel, daten});
    } else {
      d.art = Wiederherstellung_Datei::Art::abweichend;
    }
    w.dateien.push_back(d);
  }
  // Every new file's name checked before the first is written: planned as done.
  if (!nur_planen) {
    Bytezaehler zaehler{&k.beobachter, Phase::zurueckschreiben, 0};
    for (const auto& z : zu_ersetzen) zaehler.gesamt += fs.eintrag(z.original).groesse;
    std::size_t fertig = 0;
    try {
      for (const auto& [original, ziel, daten] : zu_ersetzen) {
        if (abbruch_angefordert()) throw Abgebrochen({});
        k.beobachter.beginnt(original.substr(ordner.size()));
        zurueckschreiben(fs, pfad, original, ziel, daten, zaehler);
        ++fertig;
      }
    } catch (const Abgebrochen&) {
      // What was done: the files put back so far and those left as they were.
      k.beobachter.abbruch({});
      Wiederherstellung bisher;
      for (const auto& d : w.dateien) {
        const bool erreicht = std::any_of(
            zu_ersetzen.begin(), zu_ersetzen.begin() + static_cast<std::ptrdiff_t>(fertig),
            [&](const Ersetzen& z) { return z.original == ordner + d.name; });
        if (d.art != Wiederherstellung_Datei::Art::ersetzt || erreicht) bisher.dateien.push_back(d);
      }
      throw Wiederherstellung_Abgebrochen(std::move(bisher));
    }
  }
  // "Version.ver" only while some file is in the new format (planned: after the replacements).
  bool neu_da = false;
  for (const auto& n : daten_namen(fs, pfad)) {
    const bool wird_ersetzt =
        nur_planen && std::any_of(w.dateien.begin(), w.dateien.end(), [&](const auto& d) {
          return d.art == Wiederherstellung_Datei::Art::ersetzt &&
                 klein(neuer_name(d.name)) == klein(n);
        });
    if (wird_ersetzt) continue;
    try {
      Formatbefund b(fs, pfad + n);
      if (b.ist_datei() && b.groesse() > 0 && b.ist_neu()) neu_da = true;
    } catch (const EA_Fehler&) {
      neu_da = true;  // cannot tell: the marker stays
    }
  }
  const std::string marke = pfad + std::string(version_name);
  if (!neu_da && fs.eintrag(marke).art == Eintragsart::datei) {
    w.version_entfernt = true;
    if (!nur_planen) {
      fs.loeschen(marke);
      fs.verzeichnis_sichern(pfad);
    }
  }
  return w;
}

}  // namespace konv
