// The main window: the conversion page, the help page and the bar with the two buttons.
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
#include <memory>
#include <string>
#include <vector>

#include "conversion/memo.hpp"
#include "conversion/satzformate.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

// Program-wide: the program's directory (ending in a separator) and the base name of the data
// file being converted.
extern std::string Pfad;
extern std::string Dateiname;

class TForm1;
extern TForm1* Form1;

// Memo2's part in the record mapping: the whole text set and read back. The text is kept here
// and handed to the hidden control once a file is done, so that the mapping stays fast.
class Memo2_Text final : public konv::Memo {
 public:
  explicit Memo2_Text(QPlainTextEdit* steuerelement) : steuerelement_(steuerelement) {}
  void text_setzen(std::u16string_view text) override { text_.text_setzen(text); }
  std::u16string_view text() override { return text_.text(); }
  void anzeigen();

 private:
  QPlainTextEdit* steuerelement_;
  konv::Speicher_Memo text_;
};

class TForm1 : public QWidget {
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

  void version_anlegen(QObject* Sender);
  void version_speichern(QObject* Sender);
  void konvert3_00();
  void konvert1_00_3_00();
  void Dir_konvert_1_0_lesen();
  void Dir_konvert_3_0_lesen();
  void Button2Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  void FileListBox1Click(QObject* Sender);

  // What the batches of the last command did, entry by entry.
  [[nodiscard]] const std::vector<konv::Eintrag_Ergebnis>& ergebnisse() const {
    return ergebnisse_;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class Beobachter;
  void batch(const konv::Altsatz_Layout& format);
  void datei(const konv::Altsatz_Layout& format);

  konv::Satz_3_00_Bild bild_;  // one record image for the program's run
  Memo2_Text memo2_text_;
  std::unique_ptr<Beobachter> beobachter_;
  std::vector<konv::Eintrag_Ergebnis> ergebnisse_;
};

// The help text of Memo1, line by line.
extern const std::vector<QString> hilfetext;
