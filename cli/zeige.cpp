// ltrkonv zeige: the records of a file as text.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "cli/text.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/dateikonvertierung.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/quellversion.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/satzdatei.hpp"
#include "conversion/zahlwort.hpp"

namespace ltrkonv {

using namespace konv;

const char zeige_hilfe[] = "        zeigt die Sätze einer Datei als Text\n";

namespace {

// The first byte at f.offset holds the length and the text follows it. min caps a length byte
// above the capacity: a length of 200 in a field of capacity 40 reads 40 bytes, so reading never
// leaves the field.
std::string shortstr_text(std::span<const unsigned char> satz, ShortStr_Feld f) {
  const std::size_t n = std::min<std::size_t>(satz[f.offset], f.kapazitaet);
  return utf8_aus_1252({reinterpret_cast<const char*>(satz.data() + f.offset + 1), n});
}

// Each byte becomes two upper-case hex digits, with a space before every byte but the first. Bytes
// 0A FF give "0A FF", and a field of size 0 gives "". The buffer p fits the space, two digits and
// the terminator.
std::string hex(std::span<const unsigned char> satz, Bytefeld f) {
  std::string s;
  char p[4];
  for (std::size_t i = 0; i < f.groesse; ++i) {
    std::snprintf(p, sizeof p, "%s%02X", i ? " " : "", satz[f.offset + i]);
    s += p;
  }
  return s;
}

// The format --format names: nullptr for the new one.
const Altsatzlayout* zeige_format(const std::string& wert) {
  // "4.xx" is matched in any case and means the new layout, shown as nullptr. Any other value must
  // name an old version, or the call fails with the accepted list.
  if (klein(wert) == "4.xx") return nullptr;
  if (const Altsatzlayout* f = format_der_version(wert)) return f;
  throw Aufruffehler{"unbekanntes Format \"" + wert + "\" (1.00, 1.01 bis 1.70 oder 4.xx)"};
}

std::uint64_t satznummer_lesen(const std::string& wert) {
  // Only 1 to 18 decimal digits pass, which keeps stoull below its overflow. A sign, a space, an
  // empty value or "0" all end as n == 0 and so as a usage error. "007" reads as 7.
  const bool ziffern =
      !wert.empty() && wert.size() <= 18 &&
      std::all_of(wert.begin(), wert.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::uint64_t n = ziffern ? std::stoull(wert) : 0;
  if (n == 0) throw Aufruffehler{"--satz braucht eine Satznummer ab 1, nicht \"" + wert + "\""};
  return n;
}

int zeigen(Dateisystem& fs, Bericht& r, const std::string& datei,
           std::optional<std::uint64_t> nur_satz, const Altsatzlayout* alt, bool format_gegeben,
           std::string& warnung);

}  // namespace

int zeige(const Aufruf& a, Umgebung& u, Bericht& r) {
  if (a.argumente.empty()) throw Aufruffehler{"welche Datei? (ltrkonv zeige DATEI)"};
  const std::string datei = a.argumente.front();
  std::optional<std::uint64_t> nur_satz;
  // --satz is checked before --format, so a bad record number is reported first.
  if (const auto s = a.optionen.find("satz"); s != a.optionen.end())
    nur_satz = satznummer_lesen(s->second);
  const auto f = a.optionen.find("format");
  const Altsatzlayout* alt = nullptr;  // nullptr: the new format
  if (f != a.optionen.end()) alt = zeige_format(f->second);

  std::string warnung;
  // An interrupt ends with the summary too.
  const Abbruchwaechter waechter;
  abbruch_zuruecksetzen();
  try {
    return zeigen(u.fs, r, datei, nur_satz, alt, f != a.optionen.end(), warnung);
  } catch (const Aufruffehler&) {
    throw;
  } catch (...) {
    const int status = r.fehler(std::current_exception(), datei);
    r.zeige_ende({datei, nullptr, 0, 0, warnung, status});
    return status;
  }
}

namespace {

int zeigen(Dateisystem& fs, Bericht& r, const std::string& datei,
           std::optional<std::uint64_t> nur_satz, const Altsatzlayout* alt, bool format_gegeben,
           std::string& warnung) {
  {
    // The detection lives only in this block, before the file is opened as records.
    Formatbefund b(fs, datei);
    // A missing entry goes through fs.oeffnen before the "ist keine Datei" check.
    if (b.eintrag().art == Eintragsart::fehlt) fs.schliessen(fs.oeffnen(datei, Zugriff::lesen));
    if (!b.ist_datei()) throw Pfadfehler(datei, "ist keine Datei");
    const Altsatzlayout* erkannt = b.altformat();
    const bool neu = b.ist_neu();
    // The text is "4.xx" for the new layout, the old version for a known old layout, and nullptr
    // when nothing was recognised.
    const char* erkannt_text = neu ? "4.xx" : erkannt ? erkannt->version : nullptr;
    // Without --format, a non-empty file must be recognised. An empty, unrecognised file is read
    // with the new layout. With --format, the given layout is used, with a warning if detection
    // disagrees. For example, a file detected as 1.01 and read with --format 4.xx warns "...
    // Format 1.01, nicht 4.xx".
    if (!format_gegeben) {
      if (erkannt_text == nullptr && b.groesse() > 0)
        throw Pfadfehler(datei, "hat kein erkennbares Format; geben Sie --format an");
      alt = erkannt;
    } else if (erkannt_text != nullptr && (neu ? alt != nullptr : alt != erkannt)) {
      warnung = "\"" + datei + "\" hat nach der Erkennung das Format " + erkannt_text + ", nicht " +
                (alt ? alt->version : "4.xx");
      r.warnung(warnung);
    }
  }
  const char* format_text = alt ? alt->version : "4.xx";

  // The record size comes from the chosen layout, so a wrong --format reads records at the wrong
  // boundaries.
  Satzdatei d(fs, alt ? alt->groesse : Satz_3_00.groesse);
  d.oeffnen(datei, Zugriff::lesen);
  // The error tells an empty file apart from one with too few records.
  if (nur_satz && *nur_satz > d.anzahl())
    throw Pfadfehler(datei, d.anzahl() == 0 ? std::string("enthält keine Sätze")
                                            : "hat nur " + saetze(d.anzahl()));
  std::vector<unsigned char> satz(d.satzgroesse());
  // The range is 0-based and half-open. --satz 5 gives von 4 and bis 5, so one record. Without
  // --satz it is 0 to anzahl.
  const std::uint64_t von = nur_satz.value_or(1) - 1;
  const std::uint64_t bis = nur_satz ? *nur_satz : d.anzahl();
  d.gehe_zu(von);
  for (std::uint64_t k = von; k < bis; ++k) {
    // The flag is checked once per record. The empty name gives the plain "Abgebrochen." message,
    // which zeige reports with the summary.
    if (abbruch_angefordert()) throw Abgebrochen({});
    d.lesen(satz);
    Zeigesatz s{k + 1, format_text, {}};
    auto& felder = s.felder;
    // The order is Feld_1..n, Kurzfeld_1, three Wert fields in hex, then Langtext. Only the new
    // layout has a Satznummer field.
    const auto& felder_layout = alt ? alt->Feld : Satz_3_00.Feld;
    for (std::size_t i = 0; i < felder_layout.size(); ++i)
      felder.emplace_back("Feld_" + std::to_string(i + 1), shortstr_text(satz, felder_layout[i]));
    felder.emplace_back("Kurzfeld_1",
                        shortstr_text(satz, alt ? alt->Kurzfeld_1 : Satz_3_00.Kurzfeld[0]));
    for (std::size_t i = 0; i < 3; ++i)
      felder.emplace_back("Wert_" + std::to_string(i + 1),
                          hex(satz, alt ? alt->Wert[i] : Satz_3_00.Wert[i]));
    felder.emplace_back("Langtext",
                        alt ? shortstr_text(satz, alt->Langtext) : utf8(langtext_lesen(satz)));
    if (!alt)
      felder.emplace_back("Satznummer", std::to_string(int32_lesen(satz, Satz_3_00.Satznummer)));
    r.satz(s);
  }
  // The summary gives the file's total and the number shown, bis - von.
  r.zeige_ende({datei, format_text, d.anzahl(), bis - von, warnung, exit_ok});
  return exit_ok;
}

}  // namespace

}  // namespace ltrkonv
