// The main window without its toolkit: the operations and event handlers of TForm1, which run
// the core's directory command through its steps (konv::Befehlsschritte). A toolkit's TForm1
// derives from Formular, builds its controls from the layout table and implements Oberflaeche;
// it holds no text, place or rule of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/dateisystem.hpp"
#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"
#include "conversion/verzeichniskonvertierung.hpp"
#include "ui/gemeinsam/gestaltung.hpp"

// Program-wide: the program's directory (ending in a separator) and the base name of the data
// file being converted.
extern std::string Pfad;
extern std::string Dateiname;

namespace fenster {

// The directory part of a program's path, ending in its separator: cut after the last slash,
// backslash or drive colon; empty when there is none.
std::string verzeichnis_von(std::string_view programm);

// Where a run stands, for the bar along the bottom of Panel1.
struct Fortschritt {
  std::string datei;         // the entry being converted
  std::size_t datei_nr = 0;  // counting from 1
  std::size_t dateien = 0;   // to be converted in this run
  double anteil = 0;         // of the whole run, 0 to 1
};

// Shown between files and every so many records.
inline constexpr std::uint64_t fortschritt_schritt = 4096;

// What the operations ask of the toolkit. Every box is modal, a child of the main window and in
// front of it.
class Oberflaeche {
 public:
  virtual ~Oberflaeche() = default;

  // An information box ("Informationen", "OK").
  virtual void informieren(const std::string& text) = 0;
  // The error box (critical, the application's title, "OK").
  virtual void fehler_zeigen(const std::string& text) = 0;
  // The question ("Informationen", "&Ja" the default, "&Nein"); true on "&Ja". The box is gone
  // from the screen when this returns.
  virtual bool fragen(const std::string& text) = 0;

  [[nodiscard]] virtual bool ist_markiert(Element optionsfeld) const = 0;
  virtual void markieren(Element optionsfeld) = 0;
  [[nodiscard]] virtual int eintraege(Element liste) const = 0;
  virtual void aktivieren(Element e, bool an) = 0;
  // A control's width and place in the toolkit's units.
  [[nodiscard]] virtual int breite(Element e) const = 0;  // current, after scaling
  virtual void links_setzen(Element e, int links) = 0;    // in the parent's client area
  virtual void seite_zeigen(Element seite) = 0;
  virtual void text_setzen(Element e, std::u16string_view text) = 0;

  // The screen and the window's place on it in the screen's pixels; a toolkit that scales its
  // units (Qt at 200 %) has pixel_je_einheit() of them in each.
  [[nodiscard]] virtual double pixel_je_einheit() const { return 1.0; }
  [[nodiscard]] virtual Groesse bildschirm() const = 0;  // the primary display
  [[nodiscard]] virtual Groesse aussen() const = 0;      // the window, frame included
  // The window's outer top-left corner; it stays there when shown.
  virtual void fenster_setzen(int links, int oben) = 0;
  virtual void schliessen() = 0;

  // A run begins: wait cursor, no input taken but the close.
  virtual void arbeit_beginnt() = 0;
  // Shows the progress and repaints at once.
  virtual void fortschritt(const Fortschritt& f) = 0;
  virtual void arbeit_endet() = 0;
};

// The sender of an event; no handler reads it.
using Absender = const void*;

class Formular : public Oberflaeche {
 public:
  explicit Formular(konv::Dateisystem& fs = konv::system_dateisystem());
  ~Formular() override;
  Formular(const Formular&) = delete;
  Formular& operator=(const Formular&) = delete;

  // The marker "Version.ver": created empty, then the record written.
  void version_anlegen(Absender Sender);
  void version_speichern(Absender Sender);
  // The file of Dateiname handed over by the batch (or, alone, Pfad + Dateiname + ".ltr").
  void konvert3_00();
  void konvert1_00_3_00();
  // The directory's conversion command on Pfad in that old format: every data file in name
  // order through the file conversion above, then the marker above once nothing old is left.
  void Dir_konvert_1_0_lesen();
  void Dir_konvert_3_0_lesen();
  void Button2Click(Absender Sender);
  void Button1Click(Absender Sender);
  void FormCreate(Absender Sender);
  void FileListBox1Click(Absender Sender);
  // The window is asked to close. During a run CanClose is false and the window closes once
  // the event handler that runs the command has returned.
  void FormCloseQuery(Absender Sender, bool& CanClose);

  // Runs an event handler for the toolkit: a failure that leaves it is shown in the error box,
  // after a stopped run with the files it converted, their originals and those not reached;
  // a close that waited for the run follows.
  void ausfuehren(const std::function<void()>& handler);

  // What the files of the last command became, entry by entry.
  [[nodiscard]] const std::vector<konv::Eintragsergebnis>& ergebnisse() const {
    return ergebnisse_;
  }
  // A command is running; a close waits for its end.
  [[nodiscard]] bool laeuft() const { return arbeit_; }

 protected:
  // FormCreate's placement of the window and the buttons, again once the toolkit knows the
  // window's frame (X11 tells it only after the window is shown).
  void platzieren();

 private:
  class Beobachter;
  class Schritte;
  void befehl(const konv::Altsatzlayout& format);
  void datei(const konv::Altsatzlayout& format);
  void fortschritt_melden(std::uint64_t satz_im_lauf);
  // The report file of every entry; its full path, empty when it could not be written.
  std::string bericht_schreiben();

  konv::Dateisystem& fs_;
  konv::Satz_3_00_Bild bild_;  // one record image for the program's run
  konv::Speichermemo memo2_;   // Memo2's text; the control gets it after each file
  std::unique_ptr<Beobachter> beobachter_;
  std::unique_ptr<Schritte> schritte_;
  konv::Konvertkontext kontext_;
  konv::Konvertierungslauf* lauf_ = nullptr;         // the command's, while it runs
  const konv::Eintragsergebnis* aktuell_ = nullptr;  // handed to the file conversion
  const konv::Altsatzlayout* format_ = &konv::Satz_1_01;
  std::vector<konv::Eintragsergebnis> ergebnisse_;
  std::vector<std::string> geplant_;  // the entries of the command's plan, in its order
  std::string aktuell_name_;          // the entry being converted
  std::string abbruch_;               // a stopped command: what it did, for the error box
  bool arbeit_ = false;
  bool marke_ = false;              // the last command wrote "Version.ver"
  std::string originale_;           // the last command's folder of the originals
  bool schliessen_danach_ = false;  // closed during a run
  Fortschritt stand_;
  std::uint64_t saetze_gesamt_ = 0, saetze_vorher_ = 0;
  double vorlauf_ = 0;  // of the bar, taken by the copies of the originals before the files
};

}  // namespace fenster
