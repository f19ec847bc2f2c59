// Copies of the originals, in a folder of the data directory or of the user's choice, made
// before the first file of a command is converted (rule 2); and putting them back.
#include "conversion/originalsicherung.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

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
  Offen(Dateisystem& fs, Dateihandle h) : fs_(fs), h_(h) {}
  ~Offen() {
    if (offen_) try {
        fs_.schliessen(h_);
      } catch (const EA_Fehler&) {
        // Already failing; that failure is the one reported.
      }
  }
  Offen(const Offen&) = delete;
  Offen& operator=(const Offen&) = delete;
  [[nodiscard]] Dateihandle h() const { return h_; }
  void schliessen() {
    offen_ = false;
    fs_.schliessen(h_);
  }

 private:
  Dateisystem& fs_;
  Dateihandle h_;
  bool offen_ = true;
};

// The bytes of a phase over many files, told to the observer as they grow.
struct Bytezaehler {
  Konvertbeobachter* beobachter = nullptr;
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
// where given, are applied through the handle that made the copy, before its first byte, so
// that it is never more open than they allow. zaehler hears of the bytes. With schub the copy
// is only sent on its way and its handle left open there: the caller flushes it before any
// step relies on it.
void kopieren(Dateisystem& fs, const std::string& von, const std::string& nach,
              std::vector<std::string>& angelegt, Bytezaehler* zaehler = nullptr,
              const Eintrag* rechte = nullptr, std::deque<Offen>* schub = nullptr) {
  Offen quelle(fs, fs.oeffnen(von, Zugriff::lesen));
  std::optional<Offen> eigen;
  const Dateihandle h = fs.anlegen(nach, Anlegen::exklusiv);
  Offen& ziel = schub != nullptr ? schub->emplace_back(fs, h) : eigen.emplace(fs, h);
  angelegt.push_back(nach);
  if (rechte) fs.rechte_uebernehmen(ziel.h(), *rechte);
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
  if (schub != nullptr) {
    fs.schreiben_anstossen(ziel.h());
  } else {
    fs.sichern(ziel.h());  // rules 1, 2: the copy (or the original put back) before it is relied on
    ziel.schliessen();
  }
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

constexpr std::string_view liste_kopf = "ltrkonv Originale 1\n";

std::string hex(std::uint64_t wert) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(wert));
  return text;
}

// The list's bytes: a head, one line per copy ("length hash bytes-of-name:name"), and a last
// line with the hash of all before it, so that a torn list is no list.
std::string liste_text(const Originalliste& liste) {
  std::string t(liste_kopf);
  for (const auto& d : liste.dateien)
    t += std::to_string(d.inhalt.laenge) + " " + hex(d.inhalt.pruefsumme) + " " +
         std::to_string(d.name.size()) + ":" + d.name + "\n";
  Pruefsumme h;
  h.dazu({reinterpret_cast<const unsigned char*>(t.data()), t.size()});
  return t + "ende " + hex(h.wert()) + "\n";
}

void loeschen_falls_datei(Dateisystem& fs, const std::string& pfad) {
  const Eintragsart art = fs.eintrag(pfad).art;
  if (art == Eintragsart::datei || art == Eintragsart::link) fs.loeschen(pfad);
}

// The directory itself (pfad ends in a separator), reached through a link at its name, as every
// later call reaches it.
Eintrag verzeichnis_eintrag(Dateisystem& fs, const std::string& pfad) {
  return fs.eintrag(pfad + ".");
}

std::string ohne_trenner(std::string pfad) {
  while (pfad.size() > 1 && (pfad.ends_with('/') || pfad.ends_with('\\'))) pfad.pop_back();
  return pfad;
}

// The temporary name of the n-th copy a call makes (from 1); 0: the one copy made anew.
std::string kopie_neu(std::size_t n) {
  if (n == 0) return std::string(kopie_neu_name);
  const std::string k(kopie_neu_name);
  return k.substr(0, k.size() - 4) + std::to_string(n) + k.substr(k.size() - 4);
}

// A temporary copy or list a stopped call left in the folder.
bool ist_unfertig(const std::string& name) {
  const std::string k(kopie_neu_name);
  return name == liste_neu_name ||
         (name.starts_with(k.substr(0, k.size() - 4)) && name.ends_with(k.substr(k.size() - 4)));
}

std::vector<std::string> unfertige_in(Dateisystem& fs, const std::string& ordner) {
  auto namen = fs.verzeichnis_lesen(ordner, "*");
  std::erase_if(namen, [](const std::string& n) { return !ist_unfertig(n); });
  std::sort(namen.begin(), namen.end());
  return namen;
}

}  // namespace

bool dateien_gleich(Dateisystem& fs, const std::string& a, const std::string& b,
                    bool vom_datentraeger) {
  return gleich_mit_fortschritt(fs, a, b, vom_datentraeger, nullptr);
}

const Originalliste::Datei* Originalliste::finden(const std::string& name) const {
  const auto it =
      std::find_if(dateien.begin(), dateien.end(), [&](const Datei& d) { return d.name == name; });
  return it == dateien.end() ? nullptr : &*it;
}

void Originalliste::setzen(const std::string& name, const Inhalt& inhalt) {
  for (auto& d : dateien)
    if (d.name == name) {
      d.inhalt = inhalt;
      return;
    }
  dateien.push_back({name, inhalt});
}

std::optional<Originalliste> liste_lesen(Dateisystem& fs, const std::string& ordner) {
  const std::string pfad = ordner + std::string(originale_liste_name);
  if (fs.eintrag(pfad).art != Eintragsart::datei) return std::nullopt;
  std::string t;
  {
    Offen h(fs, fs.oeffnen(pfad, Zugriff::lesen));
    if (fs.laenge(h.h()) > (std::uint64_t{1} << 24)) return std::nullopt;
    t.resize(static_cast<std::size_t>(fs.laenge(h.h())));
    const std::size_t n =
        fs.lesen(h.h(), 0, std::span(reinterpret_cast<unsigned char*>(t.data()), t.size()));
    t.resize(n);
    h.schliessen();
  }
  if (!t.starts_with(liste_kopf)) return std::nullopt;
  Originalliste liste;
  std::size_t pos = liste_kopf.size();
  const auto zahl = [&](int basis, char ende) -> std::optional<std::uint64_t> {
    const std::size_t bis = t.find(ende, pos);
    if (bis == std::string::npos || bis == pos || bis - pos > 20) return std::nullopt;
    std::uint64_t w = 0;
    for (std::size_t i = pos; i < bis; ++i) {
      const char c = t[i];
      const int z = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (z >= basis) return std::nullopt;
      w = w * static_cast<std::uint64_t>(basis) + static_cast<std::uint64_t>(z);
    }
    pos = bis + 1;
    return w;
  };
  while (pos < t.size() && t.compare(pos, 5, "ende ") != 0) {
    const auto laenge = zahl(10, ' '), summe = zahl(16, ' '), name_laenge = zahl(10, ':');
    if (!laenge || !summe || !name_laenge || *name_laenge > t.size() - pos) return std::nullopt;
    const std::string name = t.substr(pos, static_cast<std::size_t>(*name_laenge));
    pos += name.size();
    if (pos >= t.size() || t[pos] != '\n') return std::nullopt;
    ++pos;
    liste.dateien.push_back({name, {*laenge, *summe}});
  }
  if (liste_text(liste) != t) return std::nullopt;
  return liste;
}

void liste_schreiben(Dateisystem& fs, const std::string& ordner, const Originalliste& liste) {
  const std::string neu = ordner + std::string(liste_neu_name);
  const std::string t = liste_text(liste);
  loeschen_falls_datei(fs, neu);
  {
    Offen h(fs, fs.anlegen(neu, Anlegen::exklusiv));
#ifndef _WIN32
    // No wider than the folder, whatever the umask.
    Eintrag rechte = verzeichnis_eintrag(fs, ordner);
    rechte.modus &= 0666;
    if (rechte.art == Eintragsart::verzeichnis) fs.rechte_uebernehmen(h.h(), rechte);
#endif
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(t.data()), t.size());
    if (fs.schreiben(h.h(), 0, bytes) != bytes.size())
      throw EA_Fehler(EA_Fehler::schreibfehler, neu);
    fs.sichern(h.h());
    h.schliessen();
  }
  fs.umbenennen(neu, ordner + std::string(originale_liste_name), true);
  fs.verzeichnis_sichern(ordner);
}

std::string ordner_unfertig(Dateisystem& fs, const std::string& ordner, bool inhalte) {
  const auto liste = liste_lesen(fs, ordner);
  if (!liste) return "ihm fehlt die Liste \"" + std::string(originale_liste_name) + "\"";
  if (const auto rest = unfertige_in(fs, ordner); !rest.empty())
    return "er hält eine unfertige Kopie \"" + rest.front() + "\"";
  for (const auto& n : daten_namen(fs, ordner))
    if (!liste->finden(n)) return "\"" + n + "\" steht nicht in seiner Liste";
  for (const auto& d : liste->dateien) {
    const Eintrag e = fs.eintrag(ordner + d.name);
    if (e.art != Eintragsart::datei) return "ihm fehlt \"" + d.name + "\"";
    if (e.groesse != d.inhalt.laenge || (inhalte && inhalt_lesen(fs, ordner + d.name) != d.inhalt))
      return "\"" + d.name + "\" gleicht seiner Liste nicht";
  }
  return {};
}

std::string unfertig_meldung(const std::string& ordner, const std::string& grund) {
  return "Der Ordner der Originale \"" + ordner + "\" ist unvollständig: " + grund +
         ". Nur die Dateien, die seine Liste mit Länge und Prüfsumme nennt, sind ganze Originale.";
}

bool ist_ordner_der_originale(Dateisystem& fs, const std::string& pfad) {
  const std::string o = ohne_trenner(pfad);
  const auto trenner = o.find_last_of("/\\");
  const std::string letzter = trenner == std::string::npos ? o : o.substr(trenner + 1);
  return letzter.starts_with(originale_praefix) ||
         fs.eintrag(pfad + std::string(originale_liste_name)).art != Eintragsart::fehlt;
}

std::string ordner_der_originale_meldung(const std::string& pfad) {
  return "\"" + pfad +
         "\" ist ein Ordner der Originale vor der Konvertierung: er hält aufbewahrte Originale "
         "und wird nicht konvertiert. Was eine Wiederherstellung täte, zeigt: ltrkonv "
         "wiederherstellen --pruefe \"" +
         ohne_trenner(pfad) + "\"";
}

std::vector<std::string> unfertige_ordner(Dateisystem& fs, const std::string& pfad,
                                          bool aufraeumen) {
  std::vector<std::string> meldungen;
  for (const auto& name : originale_ordner(fs, pfad)) {
    const std::string ordner = pfad + name + (pfad.ends_with('\\') ? "\\" : "/");
    try {
      if (ordner_unfertig(fs, ordner, false).empty()) continue;
      if (aufraeumen) {
        for (const auto& n : unfertige_in(fs, ordner)) loeschen_falls_datei(fs, ordner + n);
        if (fs.verzeichnis_lesen(ordner, "*").empty()) {
          fs.verzeichnis_entfernen(ordner);
          fs.verzeichnis_sichern(pfad);
          meldungen.push_back("Der leere Ordner \"" + ordner +
                              "\" eines unterbrochenen Befehls wurde entfernt.");
          continue;
        }
        fs.verzeichnis_sichern(ordner);
      }
      const std::string grund = ordner_unfertig(fs, ordner, false);
      if (!grund.empty()) meldungen.push_back(unfertig_meldung(ordner, grund));
    } catch (const EA_Fehler& f) {
      meldungen.push_back(unfertig_meldung(ordner, f.what()));
    }
  }
  return meldungen;
}

void liste_und_reste_entfernen(Dateisystem& fs, const std::string& ordner) {
  for (const auto& n : unfertige_in(fs, ordner)) loeschen_falls_datei(fs, ordner + n);
  loeschen_falls_datei(fs, ordner + std::string(originale_liste_name));
}

Inhalt kopie_anlegen(Dateisystem& fs, const std::string& von, const std::string& ordner,
                     const std::string& name, const Eintrag& rechte, bool ersetzen) {
  const std::string neu = ordner + std::string(kopie_neu_name);
  loeschen_falls_datei(fs, neu);  // of a command stopped while it copied
  std::vector<std::string> angelegt;
  try {
    kopieren(fs, von, neu, angelegt, nullptr, &rechte);
    // Rule 2: the copy as the medium returns it, past the cache.
    if (!dateien_gleich(fs, von, neu, true))
      throw Konvertierungsfehler("Die Sicherungskopie \"" + ordner + name +
                                 "\" gleicht ihrem Original nicht. Es wurde nichts konvertiert.");
    const Inhalt inhalt = inhalt_lesen(fs, neu);
    fs.umbenennen(neu, ordner + name, ersetzen);
    return inhalt;
  } catch (...) {
    for (const auto& n : angelegt) try {
        loeschen_falls_datei(fs, n);
      } catch (const EA_Fehler&) {
      }
    throw;
  }
}

std::vector<std::string> originale_sichern(Dateisystem& fs, const std::string& pfad,
                                           const Plan& plan, const std::string& ziel,
                                           bool schon_veraendert, Konvertbeobachter* beobachter,
                                           Originalliste* gesichert) {
  const std::string unveraendert = schon_veraendert ? "" : " Es wurde nichts verändert.";
  std::vector<std::string> namen;
  std::uint64_t benoetigt = 0, bytes = 0;
  const std::optional<Originalliste> vorige = liste_lesen(fs, ziel);
  Originalliste liste = vorige.value_or(Originalliste{});
  std::vector<std::string> vorhanden;
  const std::uint64_t einheit = fs.zuordnungseinheit(ziel);
  for (const auto& e : plan.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    const Eintragsart art = fs.eintrag(ziel + e.name).art;
    // A file there that the medium returns as the original is its copy (of a command stopped
    // before); it stays as it is.
    if (art == Eintragsart::datei && dateien_gleich(fs, pfad + e.name, ziel + e.name, true)) {
      vorhanden.push_back(e.name);
      continue;
    }
    if (art != Eintragsart::fehlt)
      throw Zielkonflikt("In \"" + ziel + "\" besteht bereits \"" + e.name +
                             "\"; sie wird nicht überschrieben." + unveraendert,
                         ziel);
    namen.push_back(e.name);
    bytes += e.eintrag.groesse;
    benoetigt += platz_fuer(e.eintrag.groesse, einheit);
  }
  std::vector<std::string> angelegt, gemacht;
  if (namen.empty() && vorhanden.empty()) return gemacht;
  const std::uint64_t frei = fs.freier_platz(ziel);
  if (benoetigt > frei)
    throw Platzmangel(platz_meldung("die Sicherungskopien", benoetigt, frei) + unveraendert,
                      benoetigt, frei);
  // A failure takes back the copies of this call, so that the next one finds their names free.
  try {
    for (const auto& name : vorhanden)
      if (!liste.finden(name)) liste.setzen(name, inhalt_lesen(fs, ziel + name));
    // Each copy under a temporary name of its own (rule 2), with its original's mode.
    for (const auto& n : unfertige_in(fs, ziel)) loeschen_falls_datei(fs, ziel + n);
    // Written in batches, each copy flushed only after the batch's writes (rules 1, 2): a medium
    // that commits its journal once for the lot then spends one flush, not one a copy.
    constexpr std::size_t schub_groesse = 64;
    std::deque<Offen> schub;
    auto schub_sichern = [&] {
      for (auto& kopie : schub) {
        fs.sichern(kopie.h());
        kopie.schliessen();
      }
      schub.clear();
    };
    Bytezaehler kopiert{beobachter, Phase::kopieren, bytes};
    for (std::size_t i = 0; i < namen.size(); ++i) {
      const Eintrag rechte = fs.eintrag(pfad + namen[i]);
      kopieren(fs, pfad + namen[i], ziel + kopie_neu(i + 1), angelegt, &kopiert, &rechte, &schub);
      if (schub.size() == schub_groesse) schub_sichern();
    }
    // Their entries need no flush before the check, which reads each through its handle: the
    // flush before the list makes them durable with their names.
    schub_sichern();
    // Rule 2: each copy as the medium returns it, past the cache; then it takes its name.
    Bytezaehler geprueft{beobachter, Phase::kopien_pruefen, bytes};
    for (std::size_t i = 0; i < namen.size(); ++i)
      if (!gleich_mit_fortschritt(fs, pfad + namen[i], ziel + kopie_neu(i + 1), true, &geprueft))
        throw Konvertierungsfehler("Die Sicherungskopie \"" + ziel + namen[i] +
                                   "\" gleicht ihrem Original nicht. Es wurde nichts konvertiert.");
    for (std::size_t i = 0; i < namen.size(); ++i) {
      liste.setzen(namen[i], inhalt_lesen(fs, ziel + kopie_neu(i + 1)));
      fs.umbenennen(ziel + kopie_neu(i + 1), ziel + namen[i], false);
      gemacht.push_back(ziel + namen[i]);
    }
    // Rule 1: the copies' names durable before the list that says they are whole.
    fs.verzeichnis_sichern(ziel);
    liste_schreiben(fs, ziel, liste);
  } catch (...) {
    if (beobachter != nullptr && abbruch_angefordert()) beobachter->abbruch({});
    for (const auto& kopie : angelegt) {
      try {
        if (fs.eintrag(kopie).art == Eintragsart::datei) fs.loeschen(kopie);
      } catch (const EA_Fehler&) {
        // Stays; the message of the failure is what counts.
      }
    }
    for (const auto& kopie : gemacht) {
      try {
        if (fs.eintrag(kopie).art == Eintragsart::datei) fs.loeschen(kopie);
      } catch (const EA_Fehler&) {
      }
    }
    // The list as it was before this call, or none.
    try {
      loeschen_falls_datei(fs, ziel + std::string(liste_neu_name));
      if (vorige)
        liste_schreiben(fs, ziel, *vorige);
      else
        loeschen_falls_datei(fs, ziel + std::string(originale_liste_name));
    } catch (const EA_Fehler&) {
    }
    throw;
  }
  if (gesichert) *gesichert = liste;
  return gemacht;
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
      const Eintrag daten = verzeichnis_eintrag(fs, pfad);
      if (daten.art == Eintragsart::verzeichnis)
        fs.verzeichnis_anlegen_wie(pfad + name, daten);
      else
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

void zurueckschreiben(Dateisystem& fs, const std::string& pfad, const std::string& original,
                      const std::string& ziel, const std::string& daten, Bytezaehler& zaehler);

// The original's spelling for a data file that holds it under the name the conversion wrote
// (daten, with ".ltr"): renamed to ziel where no other file has that name; on a system that
// ignores case the one entry takes the new spelling where the system allows (an error there
// changes nothing and is not one of the restore's). A driver that damages a file in a rename of
// its case alone (fusefat keeps its first cluster) is caught as the medium returns the file:
// the original is written anew under that spelling.
void schreibweise_herstellen(Dateisystem& fs, const std::string& pfad, const std::string& ziel,
                             const std::string& daten, const std::string& original) {
  if (daten == ziel) return;
  const auto gelistet = fs.verzeichnis_lesen(pfad, daten_muster);
  if (std::find(gelistet.begin(), gelistet.end(), ziel.substr(pfad.size())) != gelistet.end())
    return;  // a file of its own under that spelling: both stay
  const bool gleiche_datei = fs.eintrag(ziel).art != Eintragsart::fehlt;
  try {
    fs.umbenennen(daten, ziel, gleiche_datei);
  } catch (const EA_Fehler&) {
    if (!gleiche_datei) throw;
    return;
  }
  fs.verzeichnis_sichern(pfad);
  bool gleich = false;
  try {
    gleich = dateien_gleich(fs, original, ziel, true);
  } catch (const EA_Fehler&) {
    // Unreadable as it is now (fusefat's lost clusters): written anew.
  }
  if (gleich) return;
  Bytezaehler ohne;
  zurueckschreiben(fs, pfad, original, ziel, ziel, ohne);
}

// Writes the original to a new file beside the data file, with the data file's mode and owner
// through the handle that made it, durably, compares it as the medium returns it, and renames
// it over the data file (rule 1), then gives it the original's spelling. A new file left there
// by a restore that stopped goes first.
void zurueckschreiben(Dateisystem& fs, const std::string& pfad, const std::string& original,
                      const std::string& ziel, const std::string& daten, Bytezaehler& zaehler) {
  const std::string neu = pfad + std::string(original_neu_name);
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
    // Over the data file in one rename; its name the conversion's until the spelling follows.
    fs.umbenennen(neu, daten, true);
    fs.verzeichnis_sichern(pfad);  // rule 1: the original back before the next step
  } catch (...) {
    for (const auto& n : angelegt) try {
        if (fs.eintrag(n).art == Eintragsart::datei) fs.loeschen(n);
      } catch (const EA_Fehler&) {
      }
    throw;
  }
  schreibweise_herstellen(fs, pfad, ziel, daten, original);
}

// The folder given belongs to this user or to root and no other may write it; else whoever
// may write it chooses what is put over the data files.
void ordner_pruefen(Dateisystem& fs, const std::string& ordner) {
#ifndef _WIN32
  const Eintrag e = verzeichnis_eintrag(fs, ordner);
  if (e.art != Eintragsart::verzeichnis) return;  // the listing names what it is
  const auto ich = static_cast<std::uint32_t>(::geteuid());
  if (e.besitzer != ich && e.besitzer != 0)
    throw Konvertierungsfehler("Der Ordner der Originale \"" + ordner +
                               "\" gehört einem anderen Benutzer; aus ihm wird nichts "
                               "wiederhergestellt. Es wurde nichts verändert.");
  if ((e.modus & 0002) != 0)
    throw Konvertierungsfehler("Der Ordner der Originale \"" + ordner +
                               "\" ist für alle Benutzer schreibbar; aus ihm wird nichts "
                               "wiederhergestellt. Es wurde nichts verändert.");
#else
  (void)fs;
  (void)ordner;
#endif
}

// A copy that is a file of 4.xx: no original of any old format.
bool im_neuen_format(Dateisystem& fs, const std::string& datei) {
  Formatbefund b(fs, datei);
  return b.ist_datei() && b.groesse() > 0 && b.ist_neu() && !b.passt(Satz_1_00) &&
         !b.passt(Satz_1_01);
}

}  // namespace

std::string nicht_wiederhergestellt_grund(Wiederherstellungsdatei::Art art) {
  using Art = Wiederherstellungsdatei::Art;
  switch (art) {
    case Art::abweichend:
      return "ist nicht die Konvertierung seines Originals: seit der Konvertierung in Bibloran "
             "4.xx bearbeitet oder von einem anderen Programm geändert; wer diese Änderungen "
             "verwerfen will, kopiert das Original von Hand zurück";
    case Art::fehlt:
      return "fehlt im Verzeichnis";
    case Art::ungelistet:
      return "ist nicht so, wie die Liste des Ordners die Kopie nennt (eine unfertige Kopie)";
    case Art::kein_original:
      return "ist im Format der Version 4.xx und kein Original";
    case Art::ersetzt:
    case Art::original:
      break;
  }
  return {};
}

Wiederherstellung originale_wiederherstellen(const Konvertkontext& k, const std::string& ordner,
                                             const std::string& pfad, bool nur_planen,
                                             const Wiederherstellungsmeldung& gemeldet) {
  Dateisystem& fs = k.fs;
  ordner_pruefen(fs, ordner);
  std::unique_ptr<Verzeichnissperre> sperre;
  // The file each data file will be once the journal is settled: a partial conversion's is its
  // backup (planned: read there; run: put back first, rule 8).
  std::string zurueck;
  if (!nur_planen) {
    sperre = std::make_unique<Verzeichnissperre>(fs, pfad);
    // A backup that belongs to no file clearly stays as it is: the restore touches it not.
    // A settled backup goes: the restore changes the file it belongs to.
    if (const Journalbefund j = journal_klaeren(k, pfad, *sperre, nullptr, true);
        j.zustand == Journalzustand::konvertiert)
      abgeschlossene_sicherung_entfernen(k, pfad, j, sperre->vermerk());
  } else {
    const Journalbefund j =
        journal_pruefen(fs, pfad, daten_namen(fs, pfad), vermerk_lesen(fs, pfad));
    if (j.zustand == Journalzustand::unklar) k.beobachter.hinweis(j.meldung);
    if (j.zustand == Journalzustand::teilweise) zurueck = j.datei;
  }
  const auto liste = liste_lesen(fs, ordner);
  if (const std::string grund = ordner_unfertig(fs, ordner, false); !grund.empty())
    k.beobachter.hinweis(unfertig_meldung(ordner, grund));
  Wiederherstellung w;
  std::vector<std::string> namen = daten_namen(fs, ordner);
  std::sort(namen.begin(), namen.end(), vor_im_namen);
  struct Ersetzen {
    std::string original, ziel, daten;
  };
  std::vector<Ersetzen> zu_ersetzen;
  for (const auto& name : namen) {
    if (abbruch_angefordert()) throw Abgebrochen({});  // nothing done yet
    Wiederherstellungsdatei d;
    d.name = name;
    const std::string original = ordner + name;
    const std::string ziel = pfad + name;
    if (fs.eintrag(original).art != Eintragsart::datei) continue;
    // The conversion wrote the name with ".ltr"; the original may have had other letters.
    std::string daten = pfad + neuer_name(name);
    if (fs.eintrag(daten).art != Eintragsart::datei) daten = ziel;
    const std::string gelesen =
        !zurueck.empty() && klein(zurueck) == klein(daten.substr(pfad.size()))
            ? pfad + std::string(sicherung_name)
            : daten;
    const Originalliste::Datei* gelistet = liste ? liste->finden(name) : nullptr;
    if (im_neuen_format(fs, original)) {
      d.art = Wiederherstellungsdatei::Art::kein_original;
    } else if (gelistet == nullptr || inhalt_lesen(fs, original) != gelistet->inhalt) {
      d.art = Wiederherstellungsdatei::Art::ungelistet;
    } else if (fs.eintrag(gelesen).art != Eintragsart::datei) {
      d.art = Wiederherstellungsdatei::Art::fehlt;
    } else if (dateien_gleich(fs, original, gelesen, false)) {
      d.art = Wiederherstellungsdatei::Art::original;
      if (!nur_planen && gelesen == daten) schreibweise_herstellen(fs, pfad, ziel, daten, original);
    } else if (ist_konvertierung(fs, gelesen, original)) {
      d.art = Wiederherstellungsdatei::Art::ersetzt;
      zu_ersetzen.push_back({original, ziel, daten});
    } else {
      d.art = Wiederherstellungsdatei::Art::abweichend;
    }
    w.dateien.push_back(d);
  }
  // Every new file's name checked before the first is written: planned as done.
  if (!nur_planen) {
    Bytezaehler zaehler{&k.beobachter, Phase::zurueckschreiben, 0};
    for (const auto& z : zu_ersetzen) zaehler.gesamt += fs.eintrag(z.original).groesse;
    std::size_t fertig = 0;
    try {
      // In name order, each told once it is done; zu_ersetzen is in that order too.
      for (const auto& d : w.dateien) {
        if (d.art == Wiederherstellungsdatei::Art::ersetzt) {
          const auto& [original, ziel, daten] = zu_ersetzen[fertig];
          if (abbruch_angefordert()) throw Abgebrochen({});
          k.beobachter.beginnt(original.substr(ordner.size()));
          zurueckschreiben(fs, pfad, original, ziel, daten, zaehler);
          ++fertig;
        }
        if (gemeldet) gemeldet(d);
      }
    } catch (const Abgebrochen&) {
      // What was done: the files put back so far and those left as they were.
      k.beobachter.abbruch({});
      Wiederherstellung bisher;
      for (const auto& d : w.dateien) {
        const bool erreicht = std::any_of(
            zu_ersetzen.begin(), zu_ersetzen.begin() + static_cast<std::ptrdiff_t>(fertig),
            [&](const Ersetzen& z) { return z.original == ordner + d.name; });
        if (d.art != Wiederherstellungsdatei::Art::ersetzt || erreicht) bisher.dateien.push_back(d);
      }
      throw Wiederherstellungsabbruch(std::move(bisher));
    }
  } else if (gemeldet) {
    for (const auto& d : w.dateien) gemeldet(d);
  }
  // "Version.ver" only while some file is in the new format (planned: after the replacements).
  bool neu_da = false;
  for (const auto& n : daten_namen(fs, pfad)) {
    const bool wird_ersetzt =
        nur_planen && std::any_of(w.dateien.begin(), w.dateien.end(), [&](const auto& d) {
          return d.art == Wiederherstellungsdatei::Art::ersetzt &&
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
