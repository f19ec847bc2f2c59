// Any file content, recognised: the answers agree with a plain reading of every record, and the
// decisions follow from them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "conversion/ea_fehler.hpp"
#include "conversion/formaterkennung.hpp"

using namespace konv;

namespace {

// One file in memory, read only.
class Speicherdateisystem final : public Dateisystem {
 public:
  // The span only views the caller's bytes, so they must outlive the file layer.
  explicit Speicherdateisystem(std::span<const std::uint8_t> inhalt) : inhalt_(inhalt) {}
  // Every path is a regular file whose size is the whole input.
  Eintrag eintrag(const std::string&) override { return {Eintragsart::datei, inhalt_.size()}; }
  bool existiert(const std::string&) override { return true; }
  // Every open hands out handle 1; the handle is ignored by every later call, so all reads see the
  // same bytes.
  Dateihandle oeffnen(const std::string&, Zugriff) override { return 1; }
  // Any call that would create, write, rename, remove or lock throws, so recognition can only ever
  // read.
  Dateihandle anlegen(const std::string&, Anlegen) override { throw EA_Fehler(1); }
  std::size_t lesen(Dateihandle, std::uint64_t pos, std::span<unsigned char> d) override {
    // A read at or past the end returns 0; otherwise it copies up to the end, e.g. 10 bytes held,
    // pos 8 and a 4-byte buffer give 2.
    if (pos >= inhalt_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(d.size(), inhalt_.size() - pos);
    std::copy_n(inhalt_.begin() + static_cast<std::ptrdiff_t>(pos), n, d.begin());
    return n;
  }
  std::size_t schreiben(Dateihandle, std::uint64_t, std::span<const unsigned char>) override {
    throw EA_Fehler(1);
  }
  std::uint64_t laenge(Dateihandle) override { return inhalt_.size(); }
  void sichern(Dateihandle) override {}
  void schliessen(Dateihandle) override {}
  void umbenennen(const std::string&, const std::string&, bool) override { throw EA_Fehler(1); }
  void loeschen(const std::string&) override { throw EA_Fehler(1); }
  void verzeichnis_anlegen(const std::string&) override { throw EA_Fehler(1); }
  void verzeichnis_entfernen(const std::string&) override { throw EA_Fehler(1); }
  void verzeichnis_sichern(const std::string&) override {}
  void rechte_uebernehmen(Dateihandle, const Eintrag&) override { throw EA_Fehler(1); }
  std::uint64_t freier_platz(const std::string&) override { return 0; }
  Dateihandle sperren(const std::string&) override { throw EA_Fehler(1); }
  std::vector<std::string> verzeichnis_lesen(const std::string&, std::string_view) override {
    return {};
  }

 private:
  std::span<const std::uint8_t> inhalt_;
};

// Calls f on each whole record of the given size in order and stops at the first false; trailing
// bytes short of a record are never checked. For 10 bytes and records of 4, records 0 and 1 are
// checked and the last 2 bytes are not. An empty input yields true, which is why callers also test
// for at least one record.
template <class F>
bool jeder_satz(std::span<const std::uint8_t> d, std::size_t groesse, F f) {
  for (std::size_t k = 0; (k + 1) * groesse <= d.size(); ++k)
    if (!f(d.subspan(k * groesse, groesse), k)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::span<const std::uint8_t> d(daten, groesse);
  Speicherdateisystem fs(d);
  Formatbefund b(fs, "x.ltr");

  const bool neu =
      groesse >= Satz_3_00.groesse &&
      jeder_satz(d, Satz_3_00.groesse, [](auto s, std::size_t) { return neusatz_stimmig(s); });
  const auto passt = [&](const Altsatzlayout& f) {
    return groesse >= f.groesse &&
           jeder_satz(d, f.groesse, [&](auto s, std::size_t) { return satz_plausibel(s, f); });
  };
  if (b.ist_neu() != neu) std::abort();
  if (b.passt(Satz_1_00) != passt(Satz_1_00)) std::abort();
  if (b.passt(Satz_1_01) != passt(Satz_1_01)) std::abort();

  for (const auto* f : {&Satz_1_00, &Satz_1_01}) {
    const Altsatzlayout& andere = anderes_altformat(*f);
    const Befund e = b.einordnen(*f);
    // The expected decision, first match wins: an empty or new-format file is already converted; a
    // file fitting this format converts; one fitting only the other format is the other format;
    // failing both, a size that divides by this record size and not by the other still converts;
    // anything else is unclear.
    const Befund soll = groesse == 0 || neu ? Befund::bereits_neu
                        : passt(*f)         ? Befund::konvertieren
                        : passt(andere)     ? Befund::anderes_format
                        : groesse % f->groesse == 0 && groesse % andere.groesse != 0
                            ? Befund::konvertieren
                            : Befund::unklar;
    if (e != soll) std::abort();
    // Never converted in a format of which it holds no whole record.
    if (e == Befund::konvertieren && groesse < f->groesse) std::abort();
  }
  // By the expectation above, the other-format answer for one format means the file fits the
  // other, which makes that one convert; both answering the other format at once would contradict
  // it.
  if (b.einordnen(Satz_1_00) == Befund::anderes_format &&
      b.einordnen(Satz_1_01) == Befund::anderes_format)
    std::abort();
  return 0;
}
