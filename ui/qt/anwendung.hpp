// The application object and the boxes the framework shows on its own.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QString>
#include <string>

#include "ui/gemeinsam/kastenmass.hpp"

class QPushButton;
class QTextEdit;
class QWidget;

// Catches what escapes an event handler and shows it in the error box; the loop goes on.
class Anwendung final : public QApplication {
 public:
  Anwendung(int& argc, char** argv);
  bool notify(QObject* empfaenger, QEvent* ereignis) override;
};

enum class Kastensymbol { information, fehler };

// A modal box over eltern (or alone), in front of it, laid out by the rule both toolkits share
// against the work area of the screen it opens on: the text wraps to fit, scrolls where it is
// too tall, the buttons stay on the screen. knoepfe: the captions ("&" marks the access key).
// Returns the index of the button pressed, -1 when it was closed otherwise.
class Kasten final : public QDialog {
 public:
  Kasten(QWidget* eltern, const QString& titel, const QString& text, Kastensymbol symbol,
         const QStringList& knoepfe, int standard);
  [[nodiscard]] QString text() const;
  [[nodiscard]] Kastensymbol symbol() const { return symbol_; }
  [[nodiscard]] const QList<QPushButton*>& knoepfe() const { return knoepfe_; }
  [[nodiscard]] QPushButton* standardknopf() const { return standard_; }
  [[nodiscard]] const fenster::Kastenplan& plan() const { return plan_; }
  [[nodiscard]] QTextEdit* textfeld() const { return text_; }
  // The button pressed, -1 when the box was closed otherwise.
  [[nodiscard]] int gewaehlt() const { return gewaehlt_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* eltern_;
  Kastensymbol symbol_;
  QRect arbeit_;
  QMargins rahmen_;
  fenster::Kastenplan plan_;
  QTextEdit* text_ = nullptr;
  QPushButton* standard_ = nullptr;
  QList<QPushButton*> knoepfe_;
  int gewaehlt_ = -1;
};
int kasten_zeigen(QWidget* eltern, const QString& titel, const QString& text, Kastensymbol symbol,
                  const QStringList& knoepfe, int standard);

// The modal error box over eltern, in front of it: critical icon, the application title as
// caption, one "OK" button.
void fehler_zeigen(QWidget* eltern, const std::string& text);

// Loads Qt's own German texts; false when they are not installed.
bool qt_deutsch_laden(QApplication& app);

// Activates the style sheet of that name among the styles carried as resources under
// verzeichnis, without regard to case; else the box "Stil '...' nicht gefunden".
bool stil_aktivieren(QApplication& app, const QString& name,
                     const QString& verzeichnis = ":/stile");

// The directory of the running executable, ending in a separator.
std::string programmpfad();

// UTF-8 to Qt.
inline QString qtext(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
