#include "conversion/journal.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/satzpruefung.hpp"
#include "conversion/zahlwort.hpp"

namespace konv {

namespace {

// A torn piece of a new record matches the conversion of alt where it has bytes; the rest is
// taken from the expected record, so that only the piece's bytes with meaning count.
bool stueck_passt(const Altsatzlayout& format, std::span<const unsigned char> alt,
                  std::int32_t satznummer, std::span<const unsigned char> stueck,
                  Satz_3_00_Bild& soll, Memo& memo) {
  satz_abbilden(format, alt, satznummer, soll, memo);
  Satz_3_00_Bild neu = soll;
  std::copy(stueck.begin(), stueck.end(), neu.bytes.begin());
  return !satz_abweichung(format, alt, satznummer, neu.bytes, soll, memo);
}

}  // namespace

Vergleich mit_sicherung_vergleichen(Dateisystem& fs, const std::string& daten,
                                    const std::string& sicherung, const Altsatzlayout& format) {
  Satzdatei alt(fs, format.groesse, Satzdatei::standard_puffer);
  Satzdatei neu(fs, Satz_3_00.groesse, Satzdatei::standard_puffer);
  alt.oeffnen(sicherung, Zugriff::lesen);
  neu.oeffnen(daten, Zugriff::lesen);
  const std::uint64_t n = alt.anzahl();
  if (neu.laenge() == 0) return Vergleich::leer;
  if (n == 0 || neu.laenge() > n * Satz_3_00.groesse) return Vergleich::fremd;
  std::vector<unsigned char> altsatz(format.groesse);
  Satz_3_00_Bild neusatz, soll;
  Speichermemo memo;
  const std::uint64_t m = neu.anzahl();
  for (std::uint64_t k = 0; k < m; ++k) {
    alt.lesen(altsatz);
    neu.lesen(neusatz.bytes);
    if (satz_abweichung(format, altsatz, static_cast<std::int32_t>(k + 1), neusatz.bytes, soll,
                        memo))
      return Vergleich::fremd;
  }
  const std::uint64_t rest = neu.laenge() - m * Satz_3_00.groesse;
  if (rest > 0) {
    alt.lesen(altsatz);
    std::vector<unsigned char> stueck(rest);
    const Dateihandle h = fs.oeffnen(daten, Zugriff::lesen);
    std::size_t gelesen = 0;
    try {
      gelesen = fs.lesen(h, m * Satz_3_00.groesse, stueck);
    } catch (...) {
      fs.schliessen(h);
      throw;
    }
    fs.schliessen(h);
    if (gelesen != rest ||
        !stueck_passt(format, altsatz, static_cast<std::int32_t>(m + 1), stueck, soll, memo))
      return Vergleich::fremd;
    return m == 0 ? Vergleich::angefangen : Vergleich::teilweise;
  }
  return neu.laenge() == n * Satz_3_00.groesse ? Vergleich::vollstaendig : Vergleich::teilweise;
}

namespace {

bool name_gueltig(const std::string& name) {
  return !name.empty() && endet_mit(name, daten_endung) &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// The best the file holds of the backup's conversion, in either old format; nullopt when it
// cannot be read.
struct Bester {
  Vergleich v = Vergleich::fremd;
  std::optional<Altformat> format;
};
std::optional<Bester> bester_vergleich(Dateisystem& fs, const std::string& datei,
                                       const std::string& bak) {
  Bester b;
  try {
    for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
      const Vergleich v = mit_sicherung_vergleichen(fs, datei, bak, *format);
      if (static_cast<int>(v) > static_cast<int>(b.v)) b = {v, format->art};
    }
  } catch (const EA_Fehler&) {
    return std::nullopt;
  }
  return b;
}

bool bytegleich(Dateisystem& fs, const std::string& a, const std::string& b);

// A folder of copies holds the backup byte for byte, so that its bytes after the last whole
// record are kept there.
bool kopie_vorhanden(Dateisystem& fs, const std::string& pfad, const Eintrag& sicherung) {
  const std::string bak = pfad + std::string(sicherung_name);
  for (const auto& o : originale_ordner(fs, pfad)) {
    const std::string ordner = pfad + o + "/";
    try {
      for (const auto& n : daten_namen(fs, ordner)) {
        const Eintrag e = fs.eintrag(ordner + n);
        if (e.art == Eintragsart::datei && e.groesse == sicherung.groesse &&
            bytegleich(fs, ordner + n, bak))
          return true;
      }
    } catch (const EA_Fehler&) {
    }
  }
  return false;
}

}  // namespace

namespace {

// What journal_pruefen looks at: the directory, its data files, the record, the backup.
struct Journallage {
  Dateisystem& fs;
  const std::string& pfad;
  const std::vector<std::string>& namen;
  const Vermerk& vermerk;
  std::string bak;
};

// The command stops before any change; without a message of its own, with what the backup holds.
Journalbefund anhalten(const Journallage& l, Journalbefund b, std::string meldung = {}) {
  b.zustand = Journalzustand::unklar;
  b.meldung =
      meldung.empty() ? unklar_meldung(l.fs, l.pfad, l.namen, b.eintrag) : std::move(meldung);
  return b;
}

// The backup goes back under name.
Journalbefund zurueckgeben(Journalbefund b, const std::string& name,
                           std::optional<Altformat> format) {
  b.zustand = Journalzustand::teilweise;
  b.datei = name;
  b.format = format;
  return b;
}

// An entry that is no regular file with data; nullopt for one that is.
std::optional<Journalbefund> ohne_daten(Journalbefund& b) {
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
  return std::nullopt;
}

// Rule 4: a settled backup goes whatever its data file holds by now, if it is unchanged and the
// file it was checked against is still there with data: a file gone or empty again may have
// been lost since, and the backup may be its only copy.
Journalbefund abgeschlossen_pruefen(const Journallage& l, Journalbefund b) {
  if (!sicherung_unveraendert(l.fs, l.bak, b.eintrag, l.vermerk))
    return anhalten(l, b, veraendert_meldung());
  auto mit_daten = [&](const std::string& name) {
    const Eintrag d = l.fs.eintrag(l.pfad + name);
    return d.art == Eintragsart::datei && d.groesse > 0;
  };
  if (!name_gueltig(l.vermerk.name) ||
      !(mit_daten(neuer_name(l.vermerk.name)) || mit_daten(l.vermerk.name)))
    return anhalten(l, b);
  b.zustand = Journalzustand::konvertiert;
  b.datei = l.vermerk.name;
  return b;
}

// Rule 5, hot: the backup is the original of the recorded file, moved in one rename.
Journalbefund heiss_pruefen(const Journallage& l, Journalbefund b) {
  if (b.eintrag.groesse != l.vermerk.stand.groesse) return anhalten(l, b);
  const std::string& name = l.vermerk.name;
  const std::string neu = neuer_name(name);
  auto gelistet = [&](const std::string& n) {
    return std::find(l.namen.begin(), l.namen.end(), n) != l.namen.end();
  };
  const Eintrag e = l.fs.eintrag(l.pfad + name);
  // A system that ignores case finds the new file under the old name too: then it is one file.
  const bool ein_name = neu == name || (e.art != Eintragsart::fehlt && !gelistet(name));
  if (!ein_name && gelistet(neu)) {
    if (gelistet(name)) return anhalten(l, b);  // the old name is taken again: not ours to replace
    // The partial new file goes with the rollback, if it is ours; another file stays.
    const auto v = bester_vergleich(l.fs, l.pfad + neu, l.bak);
    if (v && v->v != Vergleich::fremd) b.teil_neu = neu;
    return zurueckgeben(b, name, v && v->v != Vergleich::fremd ? v->format : std::nullopt);
  }
  if (e.art == Eintragsart::fehlt) return zurueckgeben(b, name, {});
  if (e.art != Eintragsart::datei) return anhalten(l, b);
  // A move without a rename that keeps an existing name is a hard link, then the old name's
  // removal: stopped between them, the file has both names.
  if (e.groesse == b.eintrag.groesse && bytegleich(l.fs, l.pfad + name, l.bak)) {
    b.gleich = true;
    return zurueckgeben(b, name, {});
  }
  const auto v = bester_vergleich(l.fs, l.pfad + name, l.bak);
  if (!v) {
    b.unlesbar = true;  // our own partial file, which the backup replaces
    return zurueckgeben(b, name, {});
  }
  if (v->v == Vergleich::fremd) return anhalten(l, b);
  return zurueckgeben(b, name, v->format);
}

// No valid record: the content alone (rules 4 and 5). The backup may go when a data file holds
// its complete conversion; it goes back only under the one file that holds a part of it.
Journalbefund ohne_vermerk_pruefen(const Journallage& l, Journalbefund b) {
  std::optional<Journalbefund> fertig;
  std::vector<std::pair<std::string, Altformat>> teilweise;
  for (const auto& name : l.namen) {
    const std::string datei = l.pfad + name;
    const Eintrag e = l.fs.eintrag(datei);
    if (e.art != Eintragsart::datei || e.groesse == 0) continue;
    for (const auto* format : {&Satz_1_00, &Satz_1_01}) {
      Vergleich v = Vergleich::fremd;
      try {
        v = mit_sicherung_vergleichen(l.fs, datei, l.bak, *format);
      } catch (const EA_Fehler&) {
        break;  // a file that cannot be read holds nothing of the backup's we could tell
      }
      if (v == Vergleich::vollstaendig && !fertig &&
          (b.eintrag.groesse % format->groesse == 0 || kopie_vorhanden(l.fs, l.pfad, b.eintrag))) {
        Journalbefund f = b;
        f.zustand = Journalzustand::konvertiert;
        f.datei = name;
        f.format = format->art;
        fertig = f;
      } else if (v == Vergleich::teilweise) {
        if (std::none_of(teilweise.begin(), teilweise.end(),
                         [&](const auto& t) { return t.first == name; }))
          teilweise.emplace_back(name, format->art);
      }
    }
  }
  if (fertig) return *fertig;
  if (teilweise.size() == 1)
    return zurueckgeben(b, teilweise.front().first, teilweise.front().second);
  return anhalten(l, b);
}

}  // namespace

Journalbefund journal_pruefen(Dateisystem& fs, const std::string& pfad,
                              const std::vector<std::string>& namen, const Vermerk& vermerk) {
  const Journallage l{fs, pfad, namen, vermerk, pfad + std::string(sicherung_name)};
  Journalbefund b;
  b.eintrag = fs.eintrag(l.bak);
  if (auto fertig = ohne_daten(b)) return *fertig;
  if (vermerk.art == Vermerk::Art::abgeschlossen) return abgeschlossen_pruefen(l, b);
  if (vermerk.art == Vermerk::Art::heiss && vermerk.vorher && vermerk.inhalt) {
    // Rules 4, 5: the move onto the settled backup's name may not be durable yet; its bytes
    // tell whether the backup is the recorded file's original or still the settled one.
    const Inhalt jetzt = inhalt_lesen(fs, l.bak);
    if (jetzt == Inhalt{vermerk.stand.groesse, *vermerk.inhalt})
      return name_gueltig(vermerk.name) ? heiss_pruefen(l, b) : anhalten(l, b);
    if (jetzt != Inhalt{vermerk.vorher->laenge, vermerk.vorher->inhalt}) return anhalten(l, b);
    const Vermerk abgeschlossen = abgeschlossener_vermerk(vermerk);
    return abgeschlossen_pruefen({fs, pfad, namen, abgeschlossen, l.bak}, b);
  }
  if (vermerk.art == Vermerk::Art::heiss && name_gueltig(vermerk.name)) return heiss_pruefen(l, b);
  return ohne_vermerk_pruefen(l, b);
}

void journal_zurueckrollen(Dateisystem& fs, const std::string& pfad, const Journalbefund& b) {
  const std::string ziel = pfad + b.datei;
  if (b.gleich) {
    // A rename onto another name of the same file does nothing: the backup's name goes.
    fs.loeschen(pfad + std::string(sicherung_name));
    fs.verzeichnis_sichern(pfad);
    return;
  }
  const bool vorhanden = fs.eintrag(ziel).art != Eintragsart::fehlt;
  // One rename that replaces the partial file; then the other name's partial file goes.
  fs.umbenennen(pfad + std::string(sicherung_name), ziel, vorhanden);
  fs.verzeichnis_sichern(pfad);
  if (!b.teil_neu.empty() && fs.eintrag(pfad + b.teil_neu).art == Eintragsart::datei) {
    fs.loeschen(pfad + b.teil_neu);
    fs.verzeichnis_sichern(pfad);
  }
}

std::string wiederhergestellt_meldung(const std::string& name, bool unlesbar) {
  if (unlesbar)
    return "Die Datei \"" + name +
           "\" war nur teilweise konvertiert und nicht lesbar; sie wurde aus \"Literatur.Bak\" "
           "wiederhergestellt.";
  return "Die Datei \"" + name +
         "\" war nur teilweise konvertiert und wurde aus \"Literatur.Bak\" wiederhergestellt.";
}

namespace {

bool bytegleich(Dateisystem& fs, const std::string& a, const std::string& b) {
  try {
    return dateien_gleich(fs, a, b, false);
  } catch (const EA_Fehler&) {
    return false;
  }
}

}  // namespace

std::string unklar_meldung(Dateisystem& fs, const std::string& pfad,
                           const std::vector<std::string>& namen, const Eintrag& sicherung) {
  const std::uint64_t g = sicherung.groesse;
  const std::string bak = pfad + std::string(sicherung_name);
  std::string gleich;
  for (const auto& n : namen) {
    const Eintrag e = fs.eintrag(pfad + n);
    if (e.art == Eintragsart::datei && e.groesse == g && bytegleich(fs, bak, pfad + n)) {
      gleich = "; sie gleicht der Datei \"" + n + "\" Byte für Byte";
      break;
    }
  }
  if (gleich.empty()) gleich = "; sie gleicht keiner Datendatei Byte für Byte";
  std::string kopien;
  for (const auto& o : originale_ordner(fs, pfad))
    kopien += (kopien.empty() ? "\"" : ", \"") + o + "\"";
  const std::string rat =
      kopien.empty() ? "Prüfen Sie die Datei und verschieben Sie sie dann aus dem Verzeichnis."
                     : "Prüfen Sie die Datei und verschieben Sie sie dann aus dem Verzeichnis, "
                       "oder stellen Sie die Originale aus ihrem Ordner wieder her. Kopien der "
                       "Originale liegen in " +
                           kopien + ".";
  return "\"Literatur.Bak\" (" + anzahl(g, "Byte", "Bytes") + ", " + saetze(g / Satz_1_00.groesse) +
         " als 1.00, " + saetze(g / Satz_1_01.groesse) + " als 1.01-1.70, " +
         saetze(g / Satz_3_00.groesse) + " als 4.xx" + gleich +
         ") enthält Daten, die sich keiner Datendatei dieses Verzeichnisses eindeutig zuordnen "
         "lassen. " +
         rat + " Es wurde nichts verändert.";
}

std::string veraendert_meldung() {
  return "\"Literatur.Bak\" wurde nach ihrer Prüfung von einem anderen Programm verändert und "
         "bleibt erhalten. Prüfen Sie die Datei und verschieben Sie sie dann aus dem Verzeichnis. "
         "Es wurde nichts verändert.";
}

void Pruefsumme::dazu(std::span<const unsigned char> bytes) {
  const auto wort_aus = [](const unsigned char* p) {
    std::uint64_t wort = 0;
    for (std::size_t b = 8; b-- > 0;) wort = wort << 8 | p[b];
    return wort;
  };
  std::size_t i = 0;
  if (im_rest_ > 0) {
    for (; i < bytes.size() && im_rest_ < 8; ++i) rest_[im_rest_++] = bytes[i];
    if (im_rest_ < 8) return;
    h_ = (h_ ^ wort_aus(rest_.data())) * faktor;
    im_rest_ = 0;
  }
  for (; i + 8 <= bytes.size(); i += 8) h_ = (h_ ^ wort_aus(bytes.data() + i)) * faktor;
  for (; i < bytes.size(); ++i) rest_[im_rest_++] = bytes[i];
}

std::uint64_t Pruefsumme::wert() const {
  std::uint64_t h = h_;
  for (std::size_t i = 0; i < im_rest_; ++i) h = (h ^ rest_[i]) * faktor;
  return h;
}

Inhalt inhalt_lesen(Dateisystem& fs, const std::string& datei) {
  constexpr std::size_t block = 64 * 1024;
  std::vector<unsigned char> puffer(block);
  Pruefsumme summe;
  Inhalt ergebnis;
  const Dateihandle d = fs.oeffnen(datei, Zugriff::lesen);
  try {
    for (std::size_t n; (n = fs.lesen(d, ergebnis.laenge, puffer)) > 0;) {
      ergebnis.laenge += n;
      summe.dazu(std::span(puffer).first(n));
    }
  } catch (...) {
    fs.schliessen(d);
    throw;
  }
  fs.schliessen(d);
  ergebnis.pruefsumme = summe.wert();
  return ergebnis;
}

bool sicherung_unveraendert(Dateisystem& fs, const std::string& bak, const Eintrag& e,
                            const Vermerk& vermerk) {
  if (vermerk.art != Vermerk::Art::abgeschlossen || e.art != Eintragsart::datei) return false;
  // The older record: as the system that wrote it read the times.
  if (!vermerk.inhalt) return stand_von(e) == vermerk.stand;
  // Within the run that settled it, its times as this system read them at the check; any other
  // reading is judged by the bytes.
  const bool zeiten = vermerk.stand.geaendert != 0 || vermerk.stand.status_geaendert != 0;
  if (zeiten && stand_von(e) == vermerk.stand) return true;
  return e.groesse == vermerk.stand.groesse &&
         inhalt_lesen(fs, bak) == Inhalt{vermerk.stand.groesse, *vermerk.inhalt};
}

void sicherung_abschliessend_entfernen(Dateisystem& fs, const std::string& pfad,
                                       const Vermerk& vermerk) {
  const std::string bak = pfad + std::string(sicherung_name);
  const Eintrag e = fs.eintrag(bak);
  if (e.art == Eintragsart::fehlt) return;
  if (e.art == Eintragsart::datei && !sicherung_unveraendert(fs, bak, e, vermerk))
    throw Konvertierungsfehler(veraendert_meldung());
  sicherung_entfernen(fs, pfad, Satz_1_01, vermerk.name);
  fs.verzeichnis_sichern(pfad);  // rule 1: gone before the next hot record
}

std::optional<Vermerk::Vorgaenger> ersetzbare_sicherung(Dateisystem& fs, const std::string& pfad,
                                                        const Vermerk& vermerk) {
  const std::string bak = pfad + std::string(sicherung_name);
  const Eintrag e = fs.eintrag(bak);
  if (vermerk.art != Vermerk::Art::abgeschlossen || !vermerk.inhalt ||
      e.art != Eintragsart::datei || e.groesse == 0 || e.links != 1 || e.schreibgeschuetzt ||
      e.versteckt || e.system)
    return std::nullopt;
  if (!sicherung_unveraendert(fs, bak, e, vermerk))
    throw Konvertierungsfehler(veraendert_meldung());
  return Vermerk::Vorgaenger{vermerk.name, vermerk.stand.groesse, *vermerk.inhalt};
}

namespace {

constexpr std::string_view kennung = "LTRK1 ";

// FNV-1a over the record's bytes before the check: a write torn by a power cut, mixing the old
// record and the new, fails it and counts as no record.
std::string hex(std::uint64_t h, std::size_t ziffern) {
  static constexpr char zeichen[] = "0123456789abcdef";
  std::string z(ziffern, '0');
  for (std::size_t i = ziffern; i-- > 0; h >>= 4) z[i] = zeichen[h & 0xF];
  return z;
}

std::string pruefsumme(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return hex(h, 8);
}

// Sixteen hexadecimal digits and the blank after them at pos.
bool hexzahl(std::string_view s, std::size_t& pos, std::uint64_t& wert) {
  if (s.size() < pos + 17 || s[pos + 16] != ' ') return false;
  const auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + 16, wert, 16);
  if (ec != std::errc{} || p != s.data() + pos + 16 || hex(wert, 16) != s.substr(pos, 16))
    return false;
  pos += 17;
  return true;
}

// Reads a decimal number and the blank after it from s at pos.
template <class T>
bool zahl(std::string_view s, std::size_t& pos, T& wert) {
  const auto [p, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), wert);
  if (ec != std::errc{} || p == s.data() + s.size() || *p != ' ') return false;
  pos = static_cast<std::size_t>(p - s.data()) + 1;
  return true;
}

// Every record fills the same block, so that the file never grows after its first record: a
// FUSE driver of FAT (fusefat) misplaces the bytes of a write that extends a file from an end
// inside a cluster, and keeps the old record.
void block_schreiben(Dateisystem& fs, Dateihandle h, std::string zeile, bool sichern = true) {
  if (zeile.size() < vermerk_block) zeile.resize(vermerk_block, '\n');
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(zeile.data()), zeile.size());
  if (fs.schreiben(h, 0, bytes) != bytes.size())
    throw EA_Fehler(EA_Fehler::schreibfehler, std::string(sperr_name));
  // Its bytes and length count, not its times.
  if (sichern) fs.inhalt_sichern(h);
}

// A lock's file with another name (a snapshot by hard links, "cp -al") is written by the runs of
// another directory too: its record may be theirs, and counts as none (rule 3).
bool geteilt(Dateisystem& fs, const std::string& datei) { return fs.eintrag(datei).links > 1; }

Vermerk vermerk_aus(Dateisystem& fs, Dateihandle h) {
  std::string puffer(vermerk_block, '\0');
  const std::size_t n =
      fs.lesen(h, 0, std::span(reinterpret_cast<unsigned char*>(puffer.data()), puffer.size()));
  puffer.resize(n);
  return vermerk_aus_bytes(puffer);
}

}  // namespace

// "LTRK1 <H|S> <length of name> <name> <length> <mtime> <ctime> <check>\n", and settled with the
// hash of the backup's bytes "LTRK1 I <length of name> <name> <length> <hash> <check>\n"; hot
// with the settled record it replaces "LTRK1 W <length of name> <name> <length> <hash> <length
// of name> <name> <length> <hash> <check>\n"; a name's bytes may be any, its length says where
// it ends.
std::string vermerk_zeile(const Vermerk& v) {
  const bool mit_vorher = v.art == Vermerk::Art::heiss && v.vorher && v.inhalt;
  const bool mit_inhalt = mit_vorher || (v.art == Vermerk::Art::abgeschlossen && v.inhalt);
  std::string z(kennung);
  z += mit_vorher ? 'W' : mit_inhalt ? 'I' : v.art == Vermerk::Art::abgeschlossen ? 'S' : 'H';
  z += ' ' + std::to_string(v.name.size()) + ' ' + v.name + ' ' + std::to_string(v.stand.groesse) +
       ' ';
  if (mit_inhalt)
    z += hex(*v.inhalt, 16);
  else
    z += std::to_string(v.stand.geaendert) + ' ' + std::to_string(v.stand.status_geaendert);
  z += ' ';
  if (mit_vorher)
    z += std::to_string(v.vorher->name.size()) + ' ' + v.vorher->name + ' ' +
         std::to_string(v.vorher->laenge) + ' ' + hex(v.vorher->inhalt, 16) + ' ';
  z += pruefsumme(z) + '\n';
  return z;
}

Vermerk vermerk_aus_bytes(std::string_view s) {
  if (!s.starts_with(kennung) || s.size() < kennung.size() + 2) return {};
  Vermerk v;
  const char art = s[kennung.size()];
  if (art != 'H' && art != 'S' && art != 'I' && art != 'W') return {};
  std::size_t pos = kennung.size() + 1;
  if (s[pos++] != ' ') return {};
  auto name = [&](std::string& n) {
    std::size_t laenge = 0;
    if (!zahl(s, pos, laenge) || laenge > s.size() - pos) return false;
    n = std::string(s.substr(pos, laenge));
    pos += laenge;
    return pos < s.size() && s[pos++] == ' ';
  };
  if (!name(v.name) || !zahl(s, pos, v.stand.groesse)) return {};
  if (art == 'I' || art == 'W') {
    std::uint64_t h = 0;
    if (!hexzahl(s, pos, h)) return {};
    v.inhalt = h;
  } else if (!zahl(s, pos, v.stand.geaendert) || !zahl(s, pos, v.stand.status_geaendert)) {
    return {};
  }
  if (art == 'W') {
    Vermerk::Vorgaenger vor;
    if (!name(vor.name) || !zahl(s, pos, vor.laenge) || !hexzahl(s, pos, vor.inhalt)) return {};
    v.vorher = std::move(vor);
  }
  if (s.size() < pos + 9 || s[pos + 8] != '\n' || s.substr(pos, 8) != pruefsumme(s.substr(0, pos)))
    return {};
  v.art = art == 'H' || art == 'W' ? Vermerk::Art::heiss : Vermerk::Art::abgeschlossen;
  return v;
}

Vermerk abgeschlossener_vermerk(const Vermerk& v) {
  if (v.art != Vermerk::Art::heiss || !v.vorher) return v;
  return {Vermerk::Art::abgeschlossen, v.vorher->name, {v.vorher->laenge, 0, 0}, v.vorher->inhalt};
}

Verzeichnissperre::Verzeichnissperre(Dateisystem& fs, const std::string& pfad)
    : fs_(fs), pfad_(pfad), datei_(pfad + std::string(sperr_name)), h_(fs.sperren(datei_)) {
  try {
    if (!geteilt(fs_, datei_)) vermerk_ = vermerk_aus(fs_, h_);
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

void Verzeichnissperre::vermerken(const Vermerk& v, bool sichern) {
  // Each record through a handle of its own, beside the lock's, where the system grants one
  // (Windows shares the lock's file with no other handle): fusefat puts each write of a handle
  // after its first into a file of one cluster past that file's end, so that the next command
  // would read the run's first record.
  Dateihandle h = h_;
  try {
    h = fs_.oeffnen(datei_, Zugriff::lesen_schreiben);
  } catch (const EA_Fehler&) {
  }
  try {
    // Rule 1: durable before the step it records (or, unflushed, before the next record's
    // flush or the command's end).
    block_schreiben(fs_, h, vermerk_zeile(v), sichern);
  } catch (...) {
    if (h != h_) fs_.schliessen(h);
    throw;
  }
  if (h != h_) fs_.schliessen(h);
  // The record is found only through the lock's name, which its creation may have left
  // undurable.
  if (!eintrag_gesichert_) {
    fs_.verzeichnis_sichern(pfad_);
    eintrag_gesichert_ = true;
  }
  vermerk_ = v;
  ungesichert_ = !sichern;
}

void Verzeichnissperre::sichern() {
  if (ungesichert_) vermerken(vermerk_);
}

bool sperre_belegt(Dateisystem& fs, const std::string& pfad) {
  const std::string datei = pfad + std::string(sperr_name);
  try {
    if (fs.eintrag(datei).art != Eintragsart::datei) return false;
    fs.schliessen(fs.sperren(datei));
    return false;
  } catch (const Sperrkonflikt&) {
    return true;
  } catch (const EA_Fehler&) {
    return false;  // the run itself says what keeps it from the lock
  }
}

Vermerk vermerk_lesen(Dateisystem& fs, const std::string& pfad) {
  const std::string datei = pfad + std::string(sperr_name);
  try {
    if (fs.eintrag(datei).art != Eintragsart::datei || geteilt(fs, datei)) return {};
    const Dateihandle h = fs.oeffnen(datei, Zugriff::lesen);
    Vermerk v;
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
