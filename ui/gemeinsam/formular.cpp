#include "ui/gemeinsam/formular.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "conversion/codepage.hpp"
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

class Formular::Beobachter final : public konv::Konvertbeobachter {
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
      case konv::Phase::erkennen:  // before the bar is shown
        break;
      case konv::Phase::kopieren:
      case konv::Phase::kopien_pruefen:
      case konv::Phase::zurueckschreiben:
        vorlauf(phase, gesamt == 0 ? 1.0 : static_cast<double>(satz) / static_cast<double>(gesamt),
                satz == gesamt);
        break;
    }
  }
  // The copies of the originals take the bar's first half, their check in its second quarter;
  // a restore takes all of it. A tenth of a second apart.
  void vorlauf(konv::Phase phase, double anteil, bool fertig) {
    const auto jetzt = std::chrono::steady_clock::now();
    if (!f_.arbeit_ || (jetzt - gezeigt_ < std::chrono::milliseconds(100) && !fertig)) return;
    gezeigt_ = jetzt;
    if (phase != konv::Phase::zurueckschreiben) f_.vorlauf_ = 0.5;
    f_.stand_.anteil = phase == konv::Phase::kopieren         ? 0.25 * anteil
                       : phase == konv::Phase::kopien_pruefen ? 0.25 + 0.25 * anteil
                                                              : anteil;
    f_.fortschritt(f_.stand_);
  }
  void beendet() override {
    f_.text_setzen(Element::Memo2, f_.memo2_.text());
    f_.aktivieren(Element::Button1, false);
  }
  // A file put back from the backup: in a box of its own, before the run goes on.
  void hinweis(const std::string& text) override { f_.informieren(text); }
  // The window's boxes are the command's question, notices and summary: the backup's routine
  // removal asks for no box of its own.
  void sicherung_entfernt(const std::string&) override {}

 private:
  Formular& f_;
  std::chrono::steady_clock::time_point gezeigt_{};
};

// The command's steps, each through the form's operation of that name.
class Formular::Schritte final : public konv::Befehlsschritte {
 public:
  explicit Schritte(Formular& f) : f_(f) {}

  void geplant(const konv::Plan& plan) override {
    f_.stand_ = {};
    f_.saetze_gesamt_ = f_.saetze_vorher_ = 0;
    f_.geplant_.clear();
    f_.vorlauf_ = 0;
    for (const auto& e : plan.eintraege) {
      f_.geplant_.push_back(e.name);
      if (e.befund != konv::Befund::konvertieren) continue;
      // The copies of the originals come before the first file, which the bar names meanwhile.
      if (f_.stand_.dateien++ == 0) f_.stand_.datei = e.name;
      f_.saetze_gesamt_ += e.saetze;
    }
    f_.arbeit_ = true;
    // Both buttons shown disabled while it runs; a close still comes through.
    f_.aktivieren(Element::Button1, false);
    f_.aktivieren(Element::Button2, false);
    f_.arbeit_beginnt();
  }
  konv::Eintragsergebnis datei(konv::Konvertierungslauf& lauf,
                               const konv::Eintragsergebnis& e) override {
    Dateiname =
        e.name.substr(0, e.name.size() - std::min(e.name.size(), konv::daten_endung.size()));
    f_.lauf_ = &lauf;
    f_.aktuell_ = &e;
    f_.aktuell_name_ = e.name;
    if (f_.format_ == &konv::Satz_1_00)
      f_.konvert1_00_3_00();
    else
      f_.konvert3_00();
    f_.originale_ = lauf.originale();
    f_.aktuell_name_.clear();
    return f_.ergebnisse_.back();
  }
  void marke(konv::Dateisystem&, const std::string&) override { f_.version_anlegen(&f_); }

 private:
  Formular& f_;
};

Formular::Formular(konv::Dateisystem& fs)
    : fs_(fs),
      beobachter_(std::make_unique<Beobachter>(*this)),
      schritte_(std::make_unique<Schritte>(*this)),
      kontext_{fs_, bild_, memo2_, *beobachter_} {}

Formular::~Formular() = default;

void Formular::fortschritt_melden(std::uint64_t satz_in_datei) {
  const std::uint64_t halbe = 2 * saetze_gesamt_;
  stand_.anteil = halbe == 0 ? 0.0
                             : static_cast<double>(2 * saetze_vorher_ + satz_in_datei) /
                                   static_cast<double>(halbe);
  stand_.anteil = vorlauf_ + (1 - vorlauf_) * stand_.anteil;
  fortschritt(stand_);
}

void Formular::version_anlegen(Absender Sender) {
  konv::version_datei_anlegen(fs_, Pfad);
  version_speichern(Sender);
}

void Formular::version_speichern(Absender) { konv::version_speichern(fs_, Pfad, true); }

void Formular::datei(const konv::Altsatzlayout& format) {
  // Called on its own: a run (the lock and the settled journal) of its own.
  std::unique_ptr<konv::Konvertierungslauf> eigener;
  if (lauf_ == nullptr) {
    eigener = std::make_unique<konv::Konvertierungslauf>(kontext_, Pfad);
    lauf_ = eigener.get();
  }
  struct Ende {
    Formular& f;
    bool eigen;
    ~Ende() {
      if (eigen) f.lauf_ = nullptr;
      f.aktuell_ = nullptr;
    }
  } ende{*this, eigener != nullptr};
  const konv::Eintragsergebnis* e = aktuell_;
  std::optional<konv::Plan> plan;
  if (e == nullptr) {
    // The entry of that name as the command would plan it.
    plan = lauf_->planen(format);
    for (const auto& geplant : plan->eintraege)
      if (konv::klein(geplant.name) == konv::klein(Dateiname + std::string(konv::daten_endung)))
        e = &geplant;
    if (e == nullptr) return;
  }
  ergebnisse_.push_back(lauf_->datei(*e, format));
  // Rule 1: the settled record flushed here, where a failure is told, not in the destructor.
  if (eigener) eigener->abschliessen();
  if (ergebnisse_.back().befund == konv::Befund::konvertieren)
    saetze_vorher_ += ergebnisse_.back().saetze;
}

void Formular::konvert3_00() { datei(konv::Satz_1_01); }
void Formular::konvert1_00_3_00() { datei(konv::Satz_1_00); }

void Formular::befehl(const konv::Altsatzlayout& format) {
  format_ = &format;
  ergebnisse_.clear();
  marke_ = false;
  originale_.clear();
  struct Ende {
    Formular& f;
    ~Ende() {
      f.lauf_ = nullptr;
      if (!f.arbeit_) return;
      f.arbeit_ = false;
      f.aktivieren(Element::Button2, true);
      f.arbeit_endet();
    }
  } ende{*this};
  konv::Befehlsoptionen optionen;
  optionen.format = &format;
  optionen.schritte = schritte_.get();
  const konv::Befehlsergebnis b = konv::verzeichnis_konvertieren(kontext_, Pfad, optionen);
  marke_ = b.version_geschrieben || b.version_unveraendert;
  originale_ = b.originale;
}

void Formular::Dir_konvert_3_0_lesen() { befehl(konv::Satz_1_01); }
void Formular::Dir_konvert_1_0_lesen() { befehl(konv::Satz_1_00); }

void Formular::Button2Click(Absender) { schliessen(); }

void Formular::FileListBox1Click(Absender) { aktivieren(Element::Button1, true); }

void Formular::Button1Click(Absender) {
  if (!ist_markiert(Element::RadioButton1) && !ist_markiert(Element::RadioButton2)) {
    informieren(std::string(version_hinweis));
    return;
  }
  if (eintraege(Element::FileListBox1) <= 0) {
    informieren(std::string(daten_hinweis));
    return;
  }
  if (!fragen(frage)) return;
  geplant_.clear();
  aktuell_name_.clear();
  try {
    if (ist_markiert(Element::RadioButton1)) Dir_konvert_3_0_lesen();
    if (ist_markiert(Element::RadioButton2)) Dir_konvert_1_0_lesen();
  } catch (...) {
    // A stop leaves the command; its error box also says what the run had done and what it
    // did not reach.
    if (geplant_.empty()) throw;
    std::vector<std::string> nicht_erreicht;
    for (const auto& name : geplant_) {
      const bool erledigt = std::any_of(ergebnisse_.begin(), ergebnisse_.end(),
                                        [&name](const auto& r) { return r.name == name; });
      if (!erledigt && name != aktuell_name_) nicht_erreicht.push_back(name);
    }
    abbruch_ = abbruch_text(ergebnisse_, nicht_erreicht, *format_, originale_);
    throw;
  }
  Abschluss abschluss{originale_, konv::codepage_hinweis(), schliessen_danach_, {}};
  if (bericht_noetig(ergebnisse_)) abschluss.bericht = bericht_schreiben();
  informieren(zusammenfassung(ergebnisse_, *format_, marke_, abschluss));
}

std::string Formular::bericht_schreiben() {
  // Beside the data files, replacing the last one; the summary names it only once it is there.
  std::string text = bericht_text(ergebnisse_, *format_, marke_, originale_);
#ifdef _WIN32
  for (std::size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += 2)
    text.insert(i, 1, '\r');
#endif
  const std::string pfad = Pfad + std::string(bericht_name);
  try {
    const konv::Dateihandle h = fs_.anlegen(pfad, konv::Anlegen::ueberschreiben);
    struct Zu {
      konv::Dateisystem& fs;
      konv::Dateihandle h;
      ~Zu() { fs.schliessen(h); }
    } zu{fs_, h};
    const auto* daten = reinterpret_cast<const unsigned char*>(text.data());
    if (fs_.schreiben(h, 0, {daten, text.size()}) != text.size()) return {};
    fs_.sichern(h);
  } catch (const std::exception&) {
    return {};  // the summary goes without it
  }
  return fs_.vollpfad(pfad);
}

void Formular::FormCloseQuery(Absender, bool& CanClose) {
  CanClose = !arbeit_;
  if (arbeit_) schliessen_danach_ = true;
}

void Formular::ausfuehren(const std::function<void()>& handler) {
  abbruch_.clear();
  const auto mit_abbruch = [this](std::string text) {
    if (!abbruch_.empty()) text += (text.empty() ? "" : "\n\n") + abbruch_;
    abbruch_.clear();
    return text;
  };
  try {
    handler();
  } catch (const std::exception& e) {
    fehler_zeigen(mit_abbruch(fehlertext(e)));
  } catch (...) {
    fehler_zeigen(mit_abbruch(fehlertext()));
  }
  if (schliessen_danach_ && !arbeit_) {
    schliessen_danach_ = false;
    schliessen();
  }
}

void Formular::platzieren() {
  const Groesse b = bildschirm(), a = aussen();
  const Platzierung p = platzierung_berechnen(b.breite, b.hoehe, a.breite, a.hoehe,
                                              breite(Element::Button1), pixel_je_einheit());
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
