// Copies of the originals in a directory of the user's choice, made before the first file of a
// command is converted.
#include <cstddef>
#include <algorithm>
#include <vector>

#include "conversion/abbruch.hpp"
#include "conversion/ea_fehler.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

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

// angelegt receives nach once the copy exists, never a file that was there before.
void kopieren(Dateisystem& fs, const std::string& von, const std::string& nach,
              std::vector<std::string>& angelegt) {
  Offen quelle(fs, fs.oeffnen(von, Zugriff::lesen));
  Offen ziel(fs, fs.anlegen(nach, Anlegen::exklusiv));
  angelegt.push_back(nach);
  std::vector<unsigned char> puffer(kopierblock);
  for (std::uint64_t pos = 0;;) {
    if (abbruch_angefordert()) throw Abgebrochen({});
    const std::size_t n = fs.lesen(quelle.h(), pos, puffer);
    if (n == 0) break;
    if (fs.schreiben(ziel.h(), pos, std::span(puffer).first(n)) != n)
      throw EA_Fehler(EA_Fehler::schreibfehler, nach);
    pos += n;
  }
  fs.sichern(ziel.h());
  ziel.schliessen();
  quelle.schliessen();
}

bool gleich(Dateisystem& fs, const std::string& a, const std::string& b) {
  Offen x(fs, fs.oeffnen(a, Zugriff::lesen));
  Offen y(fs, fs.oeffnen(b, Zugriff::lesen));
  bool gleich = fs.laenge(x.h()) == fs.laenge(y.h());
  std::vector<unsigned char> px(kopierblock), py(kopierblock);
  for (std::uint64_t pos = 0; gleich;) {
    const std::size_t n = fs.lesen(x.h(), pos, px);
    gleich = fs.lesen(y.h(), pos, py) == n &&
             std::equal(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(n), py.begin());
    if (n == 0) break;
    pos += n;
  }
  y.schliessen();
  x.schliessen();
  return gleich;
}

}  // namespace

void originale_sichern(Dateisystem& fs, const std::string& pfad, const Plan& plan,
                       const std::string& ziel) {
  std::vector<std::string> namen;
  std::uint64_t benoetigt = 0;
  const std::uint64_t einheit = fs.zuordnungseinheit(ziel);
  for (const auto& e : plan.eintraege) {
    if (e.befund != Befund::konvertieren) continue;
    if (fs.eintrag(ziel + e.name).art != Eintragsart::fehlt)
      throw Konvertierungsfehler("In \"" + ziel + "\" besteht bereits \"" + e.name +
                                 "\"; sie wird nicht überschrieben. Es wurde nichts verändert.");
    namen.push_back(e.name);
    benoetigt += platz_fuer(e.eintrag.groesse, einheit);
  }
  if (namen.empty()) return;
  const std::uint64_t frei = fs.freier_platz(ziel);
  if (benoetigt > frei)
    throw Platz_Fehlt(platz_meldung("die Sicherungskopien", benoetigt, frei) +
                      " Es wurde nichts verändert.");
  // A failure takes back the copies of this call, so that the next one finds their names free.
  std::vector<std::string> angelegt;
  try {
    for (const auto& name : namen) kopieren(fs, pfad + name, ziel + name, angelegt);
    fs.verzeichnis_sichern(ziel);
    for (const auto& name : namen)
      if (!gleich(fs, pfad + name, ziel + name))
        throw Konvertierungsfehler("Die Sicherungskopie \"" + ziel + name +
                                   "\" gleicht ihrem Original nicht. Es wurde nichts konvertiert.");
  } catch (...) {
    for (const auto& kopie : angelegt) {
      try {
        if (fs.eintrag(kopie).art == Eintragsart::datei) fs.loeschen(kopie);
      } catch (const EA_Fehler&) {
        // Stays; the message of the failure is what counts.
      }
    }
    throw;
  }
}

}  // namespace konv
