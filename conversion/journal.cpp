#include "conversion/journal.hpp"

#include <algorithm>
#include <vector>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/zahlwort.hpp"

namespace konv {

Vergleich mit_sicherung_vergleichen(Dateisystem& fs, const std::string& daten,
                                    const std::string& sicherung, const Altsatz_Layout& format) {
  Satzdatei alt(fs, format.groesse, Satzdatei::standard_puffer);
  Satzdatei neu(fs, Satz_3_00.groesse, Satzdatei::standard_puffer);
  alt.oeffnen(sicherung, Zugriff::lesen);
  neu.oeffnen(daten, Zugriff::lesen);
  const std::uint64_t n = alt.anzahl();
  if (n == 0 || neu.laenge() > n * Satz_3_00.groesse) return Vergleich::fremd;
  std::vector<unsigned char> altsatz(format.groesse);
  Satz_3_00_Bild neusatz, soll;
  Speicher_Memo memo;
  const std::uint64_t m = neu.anzahl();
  if (m == 0 && neu.laenge() > 0) return Vergleich::angefangen;
  for (std::uint64_t k = 0; k < m; ++k) {
    alt.lesen(altsatz);
    neu.lesen(neusatz.bytes);
    if (satz_abweichung(format, altsatz, static_cast<std::int32_t>(k + 1), neusatz.bytes, soll,
                        memo))
      return Vergleich::fremd;
  }
  return neu.laenge() == n * Satz_3_00.groesse ? Vergleich::vollstaendig : Vergleich::teilweise;
}

namespace {

struct Kandidat {
  std::string name;
  Altformat format;
  bool angefangen;  // counts only when the recorded name is its own
};

// The partial new file of another name that a conversion of eintrag may have left.
std::string teil_neu_von(const std::string& eintrag, const std::vector<Kandidat>& teilweise) {
  const std::string neu = neuer_name(eintrag);
  if (neu == eintrag) return {};
  for (const auto& k : teilweise)
    if (k.name == neu) return neu;
  return {};
}

}  // namespace

Journalbefund journal_pruefen(Dateisystem& fs, const std::string& pfad,
                              const std::vector<std::string>& namen, const std::string& vermerk) {
  const std::string bak = pfad + std::string(sicherung_name);
  Journalbefund b;
  b.eintrag = fs.eintrag(bak);
  switch (b.eintrag.art) {
    case Eintragsart::fehlt:
      return b;
    case Eintragsart::link:
      b.zustand = Journalzustand::link;
      return b;
    case Eintragsart::verzeichnis:
    case Eintragsart::anderes:
      b.zustand = Journalzustand::keine_datei;
      return b;
    case Eintragsart::datei:
      break;
  }
  if (b.eintrag.groesse == 0) {
    b.zustand = Journalzustand::leer;
    return b;
  }

  std::vector<Kandidat> fertig, teilweise;
  for (const auto& name : namen) {
    const std::string datei = pfad + name;
    if (fs.eintrag(datei).art != Eintragsart::datei) continue;
    for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
      switch (mit_sicherung_vergleichen(fs, datei, bak, *format)) {
        case Vergleich::vollstaendig:
          fertig.push_back({name, format->art, false});
          break;
        case Vergleich::teilweise:
          teilweise.push_back({name, format->art, false});
          break;
        case Vergleich::angefangen:
          teilweise.push_back({name, format->art, true});
          break;
        case Vergleich::fremd:
          break;
      }
    }
  }

  auto konvertiert = [&](const Kandidat& k) {
    b.zustand = Journalzustand::konvertiert;
    b.datei = k.name;
    b.format = k.format;
    return b;
  };
  auto zurueck = [&](const std::string& name, std::optional<Altformat> format) {
    b.zustand = Journalzustand::teilweise;
    b.datei = name;
    b.format = format;
    b.teil_neu = teil_neu_von(name, teilweise);
    return b;
  };
  // The name recorded before the move is the surest sign: when its file is gone, empty, or holds
  // whole records of the backup's conversion, the backup is its own, whatever other files (a
  // copy, say) hold. A piece shorter than a record may as well be the untouched original, so it
  // counts only when no file holds the complete conversion.
  const bool vermerkt = !vermerk.empty() && endet_mit(vermerk, daten_endung) &&
                        vermerk.find_first_of("/\\") == std::string::npos;
  if (vermerkt) {
    const std::string neu = neuer_name(vermerk);
    for (const auto& k : fertig)
      if (k.name == neu) return konvertiert(k);
    if (fs.eintrag(pfad + vermerk).art == Eintragsart::fehlt) return zurueck(vermerk, {});
    for (const auto& k : teilweise)
      if (k.name == vermerk && !k.angefangen) return zurueck(k.name, k.format);
  }
  if (!fertig.empty()) return konvertiert(fertig.front());
  if (vermerkt)
    for (const auto& k : teilweise)
      if (k.name == vermerk) return zurueck(k.name, k.format);
  std::erase_if(teilweise, [](const Kandidat& k) { return k.angefangen; });
  std::vector<std::string> kandidaten;
  for (const auto& k : teilweise)
    if (std::find(kandidaten.begin(), kandidaten.end(), k.name) == kandidaten.end())
      kandidaten.push_back(k.name);
  if (kandidaten.size() == 1) {
    const auto it = std::find_if(teilweise.begin(), teilweise.end(),
                                 [&](const Kandidat& k) { return k.name == kandidaten.front(); });
    return zurueck(it->name, it->format);
  }
  b.zustand = Journalzustand::unklar;
  return b;
}

void journal_zurueckrollen(Dateisystem& fs, const std::string& pfad, const Journalbefund& b) {
  const std::string ziel = pfad + b.datei;
  const bool vorhanden = fs.eintrag(ziel).art != Eintragsart::fehlt;
  // One rename that replaces the partial file; then the other name's partial file goes.
  fs.umbenennen(pfad + std::string(sicherung_name), ziel, vorhanden);
  fs.verzeichnis_sichern(pfad);
  if (!b.teil_neu.empty()) {
    fs.loeschen(pfad + b.teil_neu);
    fs.verzeichnis_sichern(pfad);
  }
}

std::string wiederhergestellt_meldung(const std::string& name) {
  return "Die Datei \"" + name +
         "\" war nur teilweise konvertiert und wurde aus \"Literatur.Bak\" wiederhergestellt.";
}

std::string unklar_meldung(const Eintrag& sicherung) {
  const std::uint64_t g = sicherung.groesse;
  return "\"Literatur.Bak\" (" + anzahl(g, "Byte", "Bytes") + ", " + saetze(g / Satz_1_00.groesse) +
         " als 1.00, " + saetze(g / Satz_1_01.groesse) +
         " als 1.01-1.70) enthält Daten, die keiner Datendatei dieses Verzeichnisses "
         "eindeutig zugehören. Geben Sie der Datei wieder den Namen der Datendatei (*.ltr), zu "
         "der sie gehört, und starten Sie die Konvertierung erneut. Es wurde nichts verändert.";
}

namespace {

constexpr std::size_t vermerk_max = 4096;

// The record is "name<TAB>check<LF>": a write torn by a power cut, mixing the old record and the
// new, fails the check and counts as no record.
std::string pruefsumme(const std::string& name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, h >>= 4) hex[static_cast<std::size_t>(i)] = ziffern[h & 0xF];
  return hex;
}

std::string vermerk_aus(Dateisystem& fs, Datei_Handle h) {
  std::string puffer(vermerk_max, '\0');
  const std::size_t n =
      fs.lesen(h, 0, std::span(reinterpret_cast<unsigned char*>(puffer.data()), puffer.size()));
  puffer.resize(n);
  const auto ende = puffer.find('\n');
  if (ende == std::string::npos) return {};
  const std::string zeile = puffer.substr(0, ende);
  const auto tab = zeile.rfind('\t');
  if (tab == std::string::npos) return {};
  std::string name = zeile.substr(0, tab);
  return zeile.substr(tab + 1) == pruefsumme(name) ? name : std::string();
}

}  // namespace

Verzeichnissperre::Verzeichnissperre(Dateisystem& fs, const std::string& pfad)
    : fs_(fs), h_(fs.sperren(pfad + std::string(sperr_name))) {
  try {
    vermerk_ = vermerk_aus(fs_, h_);
  } catch (...) {
    fs_.schliessen(h_);
    throw;
  }
}

Verzeichnissperre::~Verzeichnissperre() {
  try {
    fs_.schliessen(h_);
  } catch (const EA_Fehler&) {
    // The lock ends with the handle all the same.
  }
}

void Verzeichnissperre::vermerken(const std::string& name) {
  const std::string zeile = vermerk_zeile(name);
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(zeile.data()), zeile.size());
  if (fs_.schreiben(h_, 0, bytes) != bytes.size())
    throw EA_Fehler(EA_Fehler::schreibfehler, std::string(sperr_name));
  fs_.sichern(h_);
  vermerk_ = name;
}

std::string vermerk_zeile(const std::string& name) { return name + '\t' + pruefsumme(name) + '\n'; }

bool sperre_belegt(Dateisystem& fs, const std::string& pfad) {
  const std::string datei = pfad + std::string(sperr_name);
  try {
    if (fs.eintrag(datei).art != Eintragsart::datei) return false;
    fs.schliessen(fs.sperren(datei));
    return false;
  } catch (const Sperre_Belegt&) {
    return true;
  } catch (const EA_Fehler&) {
    return false;  // the run itself says what keeps it from the lock
  }
}

std::string vermerk_lesen(Dateisystem& fs, const std::string& pfad) {
  const std::string datei = pfad + std::string(sperr_name);
  try {
    if (fs.eintrag(datei).art != Eintragsart::datei) return {};
    const Datei_Handle h = fs.oeffnen(datei, Zugriff::lesen);
    std::string v;
    try {
      v = vermerk_aus(fs, h);
    } catch (const EA_Fehler&) {
    }
    fs.schliessen(h);
    return v;
  } catch (const EA_Fehler&) {
    return {};  // held with no sharing, or unreadable: no record to go by
  }
}

}  // namespace konv
