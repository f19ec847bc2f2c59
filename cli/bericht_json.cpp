// The report as JSON Lines for a script: every line on stdout one object, the summary last.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/ausgabe.hpp"
#include "cli/bericht.hpp"
#include "cli/text.hpp"
#include "conversion/datennamen.hpp"

namespace ltrkonv {

using namespace konv;

namespace {

// One JSON object, built key by key.
class Json {
 public:
  // A text, and its bytes in hex under k + "_hex" when they are not UTF-8 (a name, or a
  // message naming a path with such a name).
  Json& text(std::string_view k, std::string_view v) {
    // feld() has already written the separating comma, the key and the colon, so this appends only
    // the encoded value; a value that fails the UTF-8 check then gets a second key, k + "_hex".
    // For example, text("datei", v) with invalid bytes gives "datei":…,"datei_hex":….
    feld(k) += json(v);
    if (!gueltiges_utf8(v)) feld(std::string(k) + "_hex") += json(hex_bytes(v));
    return *this;
  }
  // Names go through the same path as any other text, including the hex companion key for
  // non-UTF-8 bytes.
  Json& name(std::string_view k, std::string_view v) { return text(k, v); }
  Json& zahl(std::string_view k, std::uint64_t v) {
    feld(k) += std::to_string(v);
    return *this;
  }
  // An empty optional is written as JSON null rather than being left out, so the key is present in
  // every line of the same kind.
  Json& zahl(std::string_view k, std::optional<int> v) {
    feld(k) += v ? std::to_string(*v) : "null";
    return *this;
  }
  Json& zahl(std::string_view k, std::optional<std::uint64_t> v) {
    feld(k) += v ? std::to_string(*v) : "null";
    return *this;
  }
  // Always three decimals and no exponent, for example 1.25 becomes 1.250. snprintf cuts off
  // anything longer than 31 characters.
  Json& kommazahl(std::string_view k, double v) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.3f", v);
    feld(k) += puffer;
    return *this;
  }
  Json& wahr(std::string_view k, bool v) {
    feld(k) += v ? "true" : "false";
    return *this;
  }
  // An empty string counts as "no value" and becomes null. A script therefore cannot tell an empty
  // text from an absent one.
  Json& text_oder_null(std::string_view k, const std::string& v) {
    if (v.empty())
      feld(k) += "null";
    else
      text(k, v);
    return *this;
  }
  // Without an envelope the fields form the object itself, as {…}. With one they are nested under
  // that key, as {"fehler":{…}}. The newline ends each JSON Lines record. The object stays
  // unchanged, so a line can be built more than once.
  [[nodiscard]] std::string zeile(std::string_view huelle = {}) const {
    std::string z = "{";
    if (!huelle.empty()) z.append(json(huelle)).append(":{");
    z.append(s_).append(huelle.empty() ? "}\n" : "}}\n");
    return z;
  }

 private:
  // Every setter goes through this method. It adds a comma before every field except the first and
  // returns the buffer, so the caller appends the value directly. Nothing checks for duplicate
  // keys, and a repeated key is written again.
  std::string& feld(std::string_view k) {
    if (!s_.empty()) s_ += ',';
    s_ += json(k);
    s_ += ':';
    return s_;
  }
  // The comma-separated "key":value pairs, without the surrounding braces, which zeile() adds.
  std::string s_;
};

// These strings are the result values scripts see and the count keys in the convert summary.
// konvertieren is reported in the past tense, as "konvertiert". A value outside the listed cases
// yields an empty string.
const char* befund_text(Befund b) {
  switch (b) {
    case Befund::konvertieren:
      return "konvertiert";
    case Befund::bereits_neu:
      return "bereits_neu";
    case Befund::anderes_format:
      return "anderes_format";
    case Befund::unklar:
      return "unklar";
    case Befund::keine_datei:
      return "keine_datei";
    case Befund::nicht_lesbar:
      return "nicht_lesbar";
    case Befund::namenskonflikt:
      return "namenskonflikt";
    case Befund::verknuepfung:
      return "verknuepfung";
  }
  return "";
}

// A planned entry: the run would stop before it or at it, or what would become of it.
const char* plan_text(const Eintragsergebnis& e, bool erreicht) {
  // The order of checks matters. An entry that would convert but is never reached reports
  // nicht_erreicht even if it also has an obstacle. Any other entry with an obstacle, whatever its
  // finding, reports haelt_an.
  if (e.befund == Befund::konvertieren && !erreicht) return "nicht_erreicht";
  return e.hindernis.empty() ? befund_text(e.befund) : "haelt_an";
}

// An untouched backup wins over everything. Next, a stop on the backup or on its removal wins.
// Only then does the journal state decide. States that cannot be handled, such as no file or
// unclear, also map to haelt_an.
const char* journal_schluessel(const Plan& p) {
  if (sicherung_unberuehrt(p)) return "bleibt";
  if (p.sicherung_haelt || !p.entfernen_hindernis.empty()) return "haelt_an";
  switch (p.journal.zustand) {
    case Journalzustand::fehlt:
      return "fehlt";
    case Journalzustand::leer:
    case Journalzustand::link:
    case Journalzustand::konvertiert:
      return "wird_entfernt";
    case Journalzustand::teilweise:
      return "wird_wiederhergestellt";
    case Journalzustand::keine_datei:
    case Journalzustand::unklar:
      return "haelt_an";
  }
  return "";
}

// Maps each restore outcome to the result key of an original's line and to its count key in the
// restore summary. ungelistet is reported as unfertige_kopie.
const char* art_text(Wiederherstellungsdatei::Art art) {
  switch (art) {
    case Wiederherstellungsdatei::Art::ersetzt:
      return "wiederhergestellt";
    case Wiederherstellungsdatei::Art::original:
      return "bereits_original";
    case Wiederherstellungsdatei::Art::abweichend:
      return "abweichend";
    case Wiederherstellungsdatei::Art::fehlt:
      return "fehlt";
    case Wiederherstellungsdatei::Art::ungelistet:
      return "unfertige_kopie";
    case Wiederherstellungsdatei::Art::kein_original:
      return "kein_original";
  }
  return "";
}

// Every result is a JSON line on the output stream. Usage help and the version are the only plain
// text. Notices go to the error stream through fehlermeldung.
class Jsonbericht final : public Bericht {
 public:
  using Bericht::Bericht;
  void hilfe(const std::string& text) override { aus_.ausgeben(text); }
  void version(const std::string& text) override { aus_.ausgeben(text + "\n"); }
  // A call that ends without a command's own summary still ends with a summary line, holding only
  // exit and sekunden, without the code page note.
  void aufruf_ende(int status) override { zusammenfassung({}, status, false); }
  void hinweis(const std::string& text) override { aus_.fehlermeldung(text); }
  void warnung(const std::string&) override {}  // in the summary
  // The caller's prepared sentence is dropped. Only the file, the backup name and the byte count
  // are reported, nested under "wiederhergestellt".
  void wiederhergestellt(const std::string& datei, std::uint64_t bytes,
                         const std::string&) override {
    Json j;
    j.name("datei", datei).text("aus", std::string(sicherung_name)).zahl("bytes", bytes);
    aus_.ausgeben(j.zeile("wiederhergestellt"));
    aus_.leeren();
  }

  // The layout argument is not used here: the source version always comes from the detected
  // format. Without a format it is an empty string, not null.
  void konvertiert(const Eintragsergebnis& e, const Altsatzlayout*) override {
    Json j;
    j.name("datei", e.name).text("ergebnis", befund_text(e.befund));
    if (e.befund == Befund::konvertieren) {
      j.text("quelle", e.format ? e.format->version : "");
      // A converted entry always reports geprueft as true. The keys saetze, rest_bytes and quelle
      // appear only for converted entries.
      j.zahl("saetze", e.saetze).wahr("geprueft", true).zahl("rest_bytes", e.rest);
      if (const std::string neu = neuer_name(e.name); neu != e.name) j.name("neuer_name", neu);
    }
    // ursache is left out entirely when empty, unlike the null fields elsewhere.
    if (!e.ursache.empty()) j.text("ursache", e.ursache);
    aus_.ausgeben(j.zeile());
    aus_.leeren();
  }

  void konvertiere_ende(const Konvertierabschluss& ende) override {
    const Zaehlung& z = ende.zaehlung;
    Json j;
    // The converted count uses the key "konvertiert", which matches befund_text(konvertieren).
    // Together with the loop below, every finding gets a count key.
    j.zahl("eintraege", z.eintraege).zahl("konvertiert", z.von(Befund::konvertieren));
    j.zahl("saetze", z.saetze);
    for (const Befund b :
         {Befund::bereits_neu, Befund::anderes_format, Befund::unklar, Befund::keine_datei,
          Befund::nicht_lesbar, Befund::namenskonflikt, Befund::verknuepfung})
      j.zahl(befund_text(b), z.von(b));
    j.zahl("leer", z.leer);
    j.wahr("version_ver", ende.fertig).wahr("version_ver_unveraendert", ende.version_bleibt);
    j.wahr("bak_entfernt", ende.sicherung_entfernt).wahr("bak_bleibt", ende.sicherung_bleibt);
    j.text_oder_null("anderes_format_quelle", ende.andere_quelle);
    j.text_oder_null("anderes_format_befehl", ende.andere_befehl);
    j.text_oder_null("originale", ende.originale);
    zusammenfassung(j, ende.status);
  }

  // One line per checked entry. These lines, like satz lines, are not followed by leeren, unlike
  // convert and restore entries.
  void geprueft(const Pruefeintrag& p) override {
    const Erkennung& erk = p.erkennung;
    Json j;
    j.name("datei", p.gewaehlt.name).zahl("bytes", erk.groesse);
    // Integer division gives the whole records the file would hold in each layout. Both counts are
    // given whatever format was detected. For example, 1000 bytes at a hypothetical record size of
    // 300 gives 3.
    j.zahl("saetze_1_00", erk.groesse / Satz_1_00.groesse);
    j.zahl("saetze_1_01", erk.groesse / Satz_1_01.groesse);
    j.text("format", erk.format).zahl("rest_bytes", erk.rest);
    j.text("mit_1_00", plan_text(p.mit_1_00, p.erreicht.mit_1_00));
    j.text("mit_1_01", plan_text(p.mit_1_01, p.erreicht.mit_1_01));
    j.text("mit_auto", plan_text(p.mit_auto, p.erreicht.mit_auto));
    // ergebnis is the plan for the chosen source. The three mit_* keys show the outcome for each
    // possible --quelle, each judged by whether that run would reach the entry.
    j.text("ergebnis", plan_text(p.gewaehlt, p.erreicht.gewaehlt));
    j.text_oder_null("hindernis", p.gewaehlt.hindernis);
    j.text_oder_null("neuer_name", p.neuer_name).text_oder_null("ursache", erk.ursache);
    aus_.ausgeben(j.zeile());
  }

  void pruefe_ende(const Pruefabschluss& ende) override {
    const Plan& p = ende.plan;
    // An empty source means the check failed before planning, so only the summary follows.
    if (!ende.quelle.empty()) {
      Json s;
      s.text("datei", std::string(sicherung_name));
      s.text("zustand", journal_schluessel(p));
      s.text("text", journal_text(p)).zahl("bytes", p.journal.eintrag.groesse);
      s.text_oder_null("ziel", ende.ziel).zahl("ziel_bytes", ende.ziel_bytes);
      // The attributes to remove are null when the backup stays untouched, since nothing would be
      // done to it.
      s.text_oder_null("attribute_entfernen", sicherung_unberuehrt(p)
                                                  ? std::string()
                                                  : attribute_schluessel(p.sicherung_attribute));
      aus_.ausgeben(s.zeile("sicherung"));
    }
    Json z;
    z.zahl("eintraege", p.eintraege.size()).zahl("wuerden_konvertiert", ende.wuerden_konvertiert);
    z.zahl("blieben_alt", ende.blieben_alt);
    z.text_oder_null("quelle", ende.quelle);
    // The suggested command is null when there are no data files to convert.
    z.text_oder_null("befehl", ende.daten > 0 ? ende.befehl : std::string());
    z.zahl("benoetigt_bytes", p.benoetigt).zahl("frei_bytes", p.frei);
    z.text_oder_null("halt", ende.halt).text_oder_null("halt_datei", ende.halt_datei);
    z.text_oder_null("version_ver", ende.quelle.empty() ? "" : marke_schluessel(ende));
    zusammenfassung(z, ende.status);
  }

  // Each field name of the record becomes a key. Non-UTF-8 values also get a "_hex" key.
  void satz(const Zeigesatz& satz) override {
    Json j;
    j.zahl("satz", satz.nummer);
    for (const auto& [n, w] : satz.felder) j.text(n, w);
    aus_.ausgeben(j.zeile());
  }

  void zeige_ende(const Zeigeabschluss& ende) override {
    Json z;
    z.name("datei", ende.datei)
        .text_oder_null("format", ende.format ? ende.format : "")
        .zahl("saetze", ende.saetze);
    z.zahl("gezeigt", ende.gezeigt).text_oder_null("warnung", ende.warnung);
    zusammenfassung(z, ende.status);
  }

  void original(const Wiederherstellungsdatei& d, bool) override {
    Json j;
    j.name("datei", d.name).text("ergebnis", art_text(d.art));
    j.text_oder_null("ursache", nicht_wiederhergestellt_grund(d.art));
    aus_.ausgeben(j.zeile());
    aus_.leeren();
  }

  // Each Art is counted by a separate pass over the originals, so the six counts always add up to
  // "originale".
  void wiederherstellen_ende(const Wiederherstellabschluss& ende) override {
    using Art = Wiederherstellungsdatei::Art;
    Json z;
    z.name("ordner", ende.ordner).name("verzeichnis", ende.pfad);
    z.zahl("originale", ende.w.dateien.size());
    for (const Art art : {Art::ersetzt, Art::original, Art::abweichend, Art::fehlt, Art::ungelistet,
                          Art::kein_original})
      z.zahl(art_text(art), static_cast<std::uint64_t>(
                                std::count_if(ende.w.dateien.begin(), ende.w.dateien.end(),
                                              [&](const auto& d) { return d.art == art; })));
    z.wahr("version_ver_entfernt", ende.w.version_entfernt).wahr("geplant", ende.nur_planen);
    zusammenfassung(z, ende.status);
  }

 protected:
  // Error details are nested under "fehler". The exit status is not among them; it is in the
  // summary that follows.
  void fehler_melden(const Fehlerbild& f) override {
    Json j;
    j.text("art", f.art).name("datei", f.datei).text("meldung", f.meldung);
    j.text("ursache", f.ursache).zahl("code", f.code).zahl("systemcode", f.systemcode);
    j.zahl("benoetigt_bytes", f.benoetigt).zahl("frei_bytes", f.frei);
    aus_.ausgeben(j.zeile("fehler"));
  }

 private:
  // The summary, with the exit status and the time taken: always the last line.
  // voll: a command's summary, with the code page's note.
  void zusammenfassung(Json j, int status, bool voll = true) {
    if (voll) j.text_oder_null("codepage_hinweis", codepage_fuer_zusammenfassung());
    j.zahl("exit", static_cast<std::uint64_t>(status)).kommazahl("sekunden", sekunden());
    aus_.ausgeben(j.zeile("zusammenfassung"));
    aus_.leeren();
  }
};

}  // namespace

// Owned by the caller; the report keeps a reference to the output it is given.
std::unique_ptr<Bericht> jsonbericht(Ausgabe& ausgabe) {
  return std::make_unique<Jsonbericht>(ausgabe);
}

}  // namespace ltrkonv
