// What the flushes of a conversion cost: every fsync of a file and of a directory, timed through
// a layer over the system's and told by what it makes durable, for one file of 100,000 records
// and for many small files, with the default folder of the originals' copies.
//
//   sichern_bench [DIR] [RECORDS] [SMALL FILES...]   (defaults: a temporary folder, 100000,
//                                                     1000 10000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "beispiel/beispieldaten.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/memo.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzabbildung.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

// Number of flushes of one kind and their summed seconds.
struct Posten {
  std::size_t anzahl = 0;
  double sekunden = 0;
};

// The system's file layer, each flush timed under the name of what it makes durable.
class Messdateisystem final : public konv::Dateisystem {
 public:
  // Keyed by the kind's label; `std::map` makes `bericht` print the kinds in label order.
  std::map<std::string, Posten> posten;

  // Most calls pass straight to the system layer; only opening, flushing, closing, renaming,
  // removing and creating directories touch this class's state.
  konv::Eintrag eintrag(const std::string& p) override { return echt_.eintrag(p); }
  bool existiert(const std::string& p) override { return echt_.existiert(p); }
  konv::Dateihandle oeffnen(const std::string& p, konv::Zugriff z) override {
    // Records the handle's path so a later flush of that handle can be classified.
    return gemerkt(echt_.oeffnen(p, z), p);
  }
  konv::Dateihandle vom_datentraeger_oeffnen(const std::string& p) override {
    return gemerkt(echt_.vom_datentraeger_oeffnen(p), p);
  }
  konv::Dateihandle anlegen(const std::string& p, konv::Anlegen a) override {
    return gemerkt(echt_.anlegen(p, a), p);
  }
  std::size_t lesen(konv::Dateihandle h, std::uint64_t pos,
                    std::span<unsigned char> daten) override {
    return echt_.lesen(h, pos, daten);
  }
  [[nodiscard]] bool nebenlaeufig_lesbar() const override { return echt_.nebenlaeufig_lesbar(); }
  std::size_t schreiben(konv::Dateihandle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override {
    return echt_.schreiben(h, pos, daten);
  }
  std::uint64_t laenge(konv::Dateihandle h) override { return echt_.laenge(h); }
  // Times the flush under the kind of file its path shows.
  void sichern(konv::Dateihandle h) override {
    const std::string p = pfad_von(h);
    messen(datei_art(p), [&] { echt_.sichern(h); });
    // Remembers the last change so the next directory flush is labelled by it.
    zuletzt_ = datei_art(p) == "a file: the lock's record" ? "lock" : "file";
  }
  void inhalt_sichern(konv::Dateihandle h) override {
    const std::string p = pfad_von(h);
    messen(datei_art(p), [&] { echt_.inhalt_sichern(h); });
    zuletzt_ = datei_art(p) == "a file: the lock's record" ? "lock" : "file";
  }
  void rechte_uebernehmen(konv::Dateihandle h, const konv::Eintrag& von) override {
    echt_.rechte_uebernehmen(h, von);
  }
  // The mapping goes first, so a handle value reused by a later open gets its new path.
  void schliessen(konv::Dateihandle h) override {
    {
      const std::lock_guard l(m_);
      pfade_.erase(h);
    }
    echt_.schliessen(h);
  }
  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override {
    echt_.umbenennen(von, nach, ersetzen);
    // A rename onto a name ending in the backup name counts as the move of the original.
    zuletzt_ = nach.ends_with(konv::sicherung_name) ? "move" : "rename";
  }
  std::string vollpfad(const std::string& p) override { return echt_.vollpfad(p); }
  std::string aufgeloest(const std::string& v) override { return echt_.aufgeloest(v); }
  void loeschen(const std::string& p) override {
    echt_.loeschen(p);
    zuletzt_ = p.ends_with(konv::sicherung_name) ? "backup removed" : "removed";
  }
  void eigene_attribute_loeschen(const std::string& p) override {
    echt_.eigene_attribute_loeschen(p);
  }
  void verzeichnis_anlegen(const std::string& p) override {
    echt_.verzeichnis_anlegen(p);
    zuletzt_ = "mkdir";
  }
  void verzeichnis_anlegen_wie(const std::string& p, const konv::Eintrag& von) override {
    echt_.verzeichnis_anlegen_wie(p, von);
    zuletzt_ = "mkdir";
  }
  void verzeichnis_entfernen(const std::string& p) override {
    echt_.verzeichnis_entfernen(p);
    zuletzt_ = "removed";
  }
  void verzeichnis_sichern(const std::string& v) override {
    messen(verzeichnis_art(v), [&] { echt_.verzeichnis_sichern(v); });
    // Cleared after each directory flush, so a second directory flush with no change in between is
    // labelled "other".
    zuletzt_.clear();
  }
  std::vector<std::string> verzeichnis_lesen(const std::string& v,
                                             std::string_view muster) override {
    return echt_.verzeichnis_lesen(v, muster);
  }
  std::uint64_t freier_platz(const std::string& v) override { return echt_.freier_platz(v); }
  std::uint64_t zuordnungseinheit(const std::string& v) override {
    return echt_.zuordnungseinheit(v);
  }
  konv::Dateisystemart dateisystemart(const std::string& v) override {
    return echt_.dateisystemart(v);
  }
  bool einheit_angenommen(const std::string& v) override { return echt_.einheit_angenommen(v); }
  bool gleicher_datentraeger(const std::string& a, const std::string& b) override {
    return echt_.gleicher_datentraeger(a, b);
  }
  bool verzeichnis_schreibbar(const std::string& v) override {
    return echt_.verzeichnis_schreibbar(v);
  }
  konv::Dateihandle sperren(const std::string& p) override { return gemerkt(echt_.sperren(p), p); }

 private:
  // `pfade_` is read and written only under `m_`.
  konv::Dateihandle gemerkt(konv::Dateihandle h, const std::string& p) {
    const std::lock_guard l(m_);
    pfade_[h] = p;
    return h;
  }
  std::string pfad_von(konv::Dateihandle h) {
    const std::lock_guard l(m_);
    const auto it = pfade_.find(h);
    return it == pfade_.end() ? std::string() : it->second;
  }
  template <class F>
  void messen(const std::string& art, F f) {
    const auto t = Uhr::now();
    f();
    auto& p = posten[art];
    ++p.anzahl;
    p.sekunden += std::chrono::duration<double>(Uhr::now() - t).count();
  }
  static bool im_ordner(const std::string& p) {
    return p.find(konv::originale_praefix) != std::string::npos;
  }
  // The checks run in order: the lock's record, then Version.neu, then paths inside the folder of
  // originals (list or copy); anything else is a new data file.
  static std::string datei_art(const std::string& p) {
    if (p.ends_with(konv::sperr_name)) return "a file: the lock's record";
    if (p.ends_with(konv::version_neu_name)) return "a file: Version.neu";
    if (im_ordner(p))
      return p.ends_with(konv::liste_neu_name) ? "a file: the folder's list" : "a file: a copy";
    return "a file: a new data file";
  }
  // A directory's flush, by the change it makes durable: the last one before it.
  std::string verzeichnis_art(const std::string& v) const {
    if (im_ordner(v)) return "directory: the folder's copies and list";
    if (zuletzt_ == "move") return "directory: the move to Literatur.Bak";
    if (zuletzt_ == "lock") return "directory: the lock's name after its first record";
    if (zuletzt_ == "backup removed") return "directory: a backup's removal";
    if (zuletzt_ == "file") return "directory: the new data file's entry";
    if (zuletzt_ == "mkdir") return "directory: the new folder of originals";
    return "directory: other (marker, leftovers)";
  }

  // Every call ends in the real system layer.
  konv::Dateisystem& echt_ = konv::system_dateisystem();
  std::mutex m_;
  std::map<konv::Dateihandle, std::string> pfade_;
  std::string zuletzt_;
};

void neu_anlegen(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

// Totals all kinds first; the per-file figure divides that count by the file count, e.g. 3000
// flushes over 1000 files gives 3.0.
void bericht(const char* fall, std::size_t dateien, double gesamt,
             const std::map<std::string, Posten>& posten) {
  std::size_t n = 0;
  double s = 0;
  for (const auto& [art, p] : posten) {
    n += p.anzahl;
    s += p.sekunden;
  }
  std::printf("\n%s: %.3f s in all, %zu flushes (%.1f per file) took %.3f s (%.1f %%)\n", fall,
              gesamt, n, static_cast<double>(n) / static_cast<double>(dateien), s,
              100.0 * s / gesamt);
  // One line per kind, with its share of the whole conversion's time.
  for (const auto& [art, p] : posten)
    std::printf("  %-52s %6zu  %8.3f s  %7.3f ms each  %5.1f %%\n", art.c_str(), p.anzahl,
                p.sekunden, 1000.0 * p.sekunden / static_cast<double>(p.anzahl),
                100.0 * p.sekunden / gesamt);
}

void konvertieren(const char* fall, const fs::path& dir, std::size_t dateien) {
  ::sync();
  // A fresh layer per case, so its totals cover this conversion only.
  Messdateisystem fs;
  konv::Satz_3_00_Bild bild;
  konv::Speichermemo memo;
  // A plain observer, so the run reports nothing while it is timed.
  konv::Konvertbeobachter stumm;
  konv::Befehlsoptionen o;
  o.format = &konv::Satz_1_01;
  const auto t = Uhr::now();
  const konv::Befehlsergebnis e =
      konv::verzeichnis_konvertieren({fs, bild, memo, stumm}, dir.string() + "/", o);
  const double gesamt = std::chrono::duration<double>(Uhr::now() - t).count();
  // An incomplete run ends the benchmark with 2 and prints no figures.
  if (!e.version_geschrieben) {
    std::fprintf(stderr, "%s: the conversion did not complete\n", fall);
    std::exit(2);
  }
  bericht(fall, dateien, gesamt, fs.posten);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "sichern-bench";
  const std::uint64_t saetze = argc > 2 ? std::stoull(argv[2]) : 100000;
  std::vector<std::uint64_t> klein;
  for (int i = 3; i < argc; ++i) klein.push_back(std::stoull(argv[i]));
  // The default small-file counts apply only when none are given on the command line.
  if (argc <= 3) klein = {1000, 10000};
  std::printf("the flushes of a conversion with the default folder of copies, in %s\n",
              dir.c_str());
  try {
    neu_anlegen(dir);
    // Returns 2 if the large file cannot be written.
    if (!beispiel::altdatei_schreiben((dir / "gross.ltr").string(), konv::Satz_1_01, saetze))
      return 2;
    const std::string fall = std::to_string(saetze) + " records in one file";
    konvertieren(fall.c_str(), dir, 1);
    for (const std::uint64_t n : klein) {
      neu_anlegen(dir);
      // Files d000000.ltr upward, each holding i % 10 + 1 records, so file 23 has 4.
      for (std::uint64_t i = 0; i < n; ++i) {
        const auto bytes = beispiel::altdatei(konv::Satz_1_01, i % 10 + 1);
        char name[32];
        std::snprintf(name, sizeof name, "d%06llu.ltr", static_cast<unsigned long long>(i));
        // The temporary stream closes at the end of the statement, before the conversion reads the
        // file.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
      }
      const std::string f = std::to_string(n) + " small files of 1 to 10 records";
      konvertieren(f.c_str(), dir, n);
    }
    fs::remove_all(dir);
  } catch (const std::exception& f) {
    std::fprintf(stderr, "%s\n", f.what());
    return 2;
  }
  return 0;
}
