// The main window on Qt 6 Widgets: the controls built from the layout table, and the toolkit's
// side of the form's operations.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ui/gemeinsam/formular.hpp"

class TForm1;
extern TForm1* Form1;

class TForm1 final : public QWidget, public fenster::Formular {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QFrame* Panel1;
  QPushButton* Button1;
  QPushButton* Button2;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QRadioButton* RadioButton1;
  QGroupBox* GroupBox1;
  QListWidget* FileListBox1;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QLabel* Label1;
  QLabel* Label2;
  QRadioButton* RadioButton2;

  // The progress of a run along the bottom of Panel1; hidden between runs.
  QFrame* Fortschrittsleiste;

  // The control of that row of the layout table.
  [[nodiscard]] QWidget* element(fenster::Element e) const {
    return elemente_[static_cast<std::size_t>(e)];
  }
  // The layout's name of a control of the window (the page control's for its tabs); another
  // button by its caption; else the object's name.
  [[nodiscard]] QString name_von(const QWidget* w) const;

  // Once the window manager has framed the window: makes it fit the screen if it is larger than
  // the placement keeps on it, and places it again from its outer size.
  void rahmen_abwarten();
  // For a test from outside: each caption's text on the screen, on standard error.
  void beschriftungen_melden() const;

  // Oberflaeche
  void informieren(const std::string& text) override;
  void fehler_zeigen(const std::string& text) override;
  bool fragen(const std::string& text) override;
  [[nodiscard]] bool ist_markiert(fenster::Element e) const override;
  void markieren(fenster::Element e) override;
  [[nodiscard]] int eintraege(fenster::Element e) const override;
  void aktivieren(fenster::Element e, bool an) override;
  [[nodiscard]] int breite(fenster::Element e) const override;
  void links_setzen(fenster::Element e, int links) override;
  void seite_zeigen(fenster::Element e) override;
  void text_setzen(fenster::Element e, std::u16string_view text) override;
  [[nodiscard]] double pixel_je_einheit() const override;
  [[nodiscard]] fenster::Groesse bildschirm() const override;
  [[nodiscard]] fenster::Groesse aussen() const override;
  void fenster_setzen(int links, int oben) override;
  void schliessen() override;
  void arbeit_beginnt() override;
  void fortschritt(const fenster::Fortschritt& f) override;
  void arbeit_endet() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class Eingabesperre;
  void aufbauen();
  bool einpassen();          // false: it fits as it is
  void skalieren(double g);  // the layout at g units per unit of the layout
  double skala_ = 1.0;
  void ausrichten(fenster::Element eltern);
  void fortschritt_setzen(double anteil);

  std::array<QWidget*, fenster::element_anzahl> elemente_{};
  std::unique_ptr<Eingabesperre> sperre_;
  double anteil_ = 0;  // of the bar
};
