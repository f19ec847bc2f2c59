#include "ui/gemeinsam/formular.hpp"

#include <algorithm>
#include <optional>

#include "conversion/datennamen.hpp"
#include "conversion/versionsdatei.hpp"
#include "ui/gemeinsam/platzierung.hpp"
#include "ui/gemeinsam/texte.hpp"

std::string Pfad;
std::string Dateiname;

namespace fenster {

std::string verzeichnis_von(std::string_view programm) {
  const auto trenner = programm.find_last_of("\\/:");
  return std::string(programm.substr(0, trenner == std::string_view::npos ? 0 : trenner + 1));
}

class Formular::Beobachter final : public konv::Konvert_Beobachter {
 public:
  explicit Beobachter(Formular& f) : f_(f) {}

  void beginnt(const std::string& name) override {
    f_.stand_.datei = name;
    ++f_.stand_.datei_nr;
    f_.fortschritt_melden(0);
  }
  void fortschritt(konv::Phase phase, std::uint64_t satz, std::uint64_t gesamt) override {
    // Writing is the first half of a file, the check the second.
    switch (phase) {
      case konv::Phase::schreiben:
        if (satz % fortschritt_schritt == 0 || satz == gesamt) f_.fortschritt_melden(satz);
        break;
      case konv::Phase::sichern:
        break;
      case konv::Phase::pruefen:
        if (satz % fortschritt_schritt == 0 || satz == gesamt) f_.fortschritt_melden(gesamt + satz);
        break;
    }
  }
  void beendet() override {
    f_.text_setzen(Element::Memo2, f_.memo2_.text());
    f_.aktivieren(Element::Button1, false);
  }
  // A file put back from the backup: in a box of its own, before the run goes on.
  void hinweis(const std::string& text) override { f_.informieren(text); }

 private:
  Formular& f_;
};

// Holds the run (the lock and the settled journal) for a batch or a file conversion called
// on its own; inside Button1Click the command's run serves.
class Formular::Laufhalter {
 public:
  explicit Laufhalter(Formular& f) : f_(f), eigen_(!f.lauf_) {
    if (eigen_) f_.lauf_ = std::make_unique<konv::Konvertierungslauf>(f_.kontext_, Pfad);
  }
  ~Laufhalter() {
    if (eigen_) f_.lauf_.reset();
  }
  Laufhalter(const Laufhalter&) = delete;
  Laufhalter& operator=(const Laufhalter&) = delete;

 private:
  Formular& f_;
  bool eigen_;
};

Formular::Formular(konv::Dateisystem& fs)
    : fs_(fs),
      beobachter_(std::make_unique<Beobachter>(*this)),
      kontext_{fs_, bild_, memo2_, *beobachter_} {}

Formular::~Formular() = default;

void Formular::fortschritt_melden(std::uint64_t satz_in_datei) {
  const std::uint64_t halbe = 2 * saetze_gesamt_;
  stand_.anteil = halbe == 0 ? 0.0
                             : static_cast<double>(2 * saetze_vorher_ + satz_in_datei) /
                                   static_cast<double>(halbe);
  fortschritt(stand_);
}

void Formular::version_anlegen(Absender Sender) {
  konv::version_datei_anlegen(fs_, Pfad);
  version_speichern(Sender);
}

void Formular::version_speichern(Absender) { konv::version_speichern(fs_, Pfad, true); }

void Formular::datei(const konv::Altsatz_Layout& format) {
  Laufhalter halter(*this);
  const konv::Eintrag_Ergebnis* e = aktuell_;
  std::optional<konv::Plan> plan;
  if (e == nullptr) {
    // Called on its own: the entry of that name as the batch would plan it.
    plan = lauf_->planen(format);
    for (const auto& geplant : plan->eintraege)
      if (konv::klein(geplant.name) == konv::klein(Dateiname + std::string(konv::daten_endung)))
        e = &geplant;
    if (e == nullptr) return;
  }
  ergebnisse_.push_back(lauf_->datei(*e, format));
  if (ergebnisse_.back().befund == konv::Befund::konvertieren)
    saetze_vorher_ += ergebnisse_.back().saetze;
}

void Formular::konvert3_00() { datei(konv::Satz_1_01); }
void Formular::konvert1_00_3_00() { datei(konv::Satz_1_00); }

template <class F>
void Formular::batch(const konv::Altsatz_Layout& format, F konvert) {
  Laufhalter halter(*this);
  format_ = &format;
  const konv::Plan& plan = lauf_->planen(format);
  stand_ = {};
  saetze_gesamt_ = saetze_vorher_ = 0;
  for (const auto& e : plan.eintraege) {
    if (e.befund != konv::Befund::konvertieren) continue;
    ++stand_.dateien;
    saetze_gesamt_ += e.saetze;
  }
  struct Zuruecksetzen {
    const konv::Eintrag_Ergebnis*& zeiger;
    ~Zuruecksetzen() { zeiger = nullptr; }
  } zuruecksetzen{aktuell_};
  for (const auto& e : plan.eintraege) {
    Dateiname =
        e.name.substr(0, e.name.size() - std::min(e.name.size(), konv::daten_endung.size()));
    aktuell_ = &e;
    konvert();
  }
}

void Formular::Dir_konvert_3_0_lesen() {
  batch(konv::Satz_1_01, [this] { konvert3_00(); });
}
void Formular::Dir_konvert_1_0_lesen() {
  batch(konv::Satz_1_00, [this] { konvert1_00_3_00(); });
}

void Formular::Button2Click(Absender) { schliessen(); }

void Formular::FileListBox1Click(Absender) { aktivieren(Element::Button1, true); }

void Formular::Button1Click(Absender Sender) {
  if (!ist_markiert(Element::RadioButton1) && !ist_markiert(Element::RadioButton2)) {
    informieren(std::string(version_hinweis));
    return;
  }
  if (eintraege(Element::FileListBox1) <= 0) {
    informieren(std::string(daten_hinweis));
    return;
  }
  if (!fragen(frage)) return;

  ergebnisse_.clear();
  bool fertig = false;
  {
    // The lock and the journal first: a file put back is told before the work begins.
    lauf_ = std::make_unique<konv::Konvertierungslauf>(kontext_, Pfad);
    struct Ende {
      Formular& f;
      ~Ende() {
        f.lauf_.reset();
        f.arbeit_ = false;
        f.arbeit_endet();
      }
    } ende{*this};
    arbeit_ = true;
    arbeit_beginnt();
    if (ist_markiert(Element::RadioButton1)) Dir_konvert_3_0_lesen();
    if (ist_markiert(Element::RadioButton2)) Dir_konvert_1_0_lesen();
    // The marker while the lock is still held.
    fertig = lauf_->alles_neu();
    if (fertig) version_anlegen(Sender);
  }
  informieren(zusammenfassung(ergebnisse_, *format_, fertig));
}

void Formular::platzieren() {
  const Groesse b = bildschirm(), a = aussen();
  const Platzierung p =
      platzierung_berechnen(b.breite, b.hoehe, a.breite, a.hoehe, breite(Element::Button1));
  fenster_setzen(p.links, p.oben);
  links_setzen(Element::Button1, p.button1_links);
  links_setzen(Element::Button2, p.button2_links);
}

void Formular::FormCreate(Absender) {
  platzieren();
  seite_zeigen(Element::TabSheet1);
  markieren(Element::RadioButton1);
}

}  // namespace fenster
