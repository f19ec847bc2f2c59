// The application object and the boxes the framework shows on its own.
#pragma once

#include <QApplication>
#include <QString>
#include <string>

// Catches what escapes an event handler and shows it in the error box; the loop goes on.
class Anwendung final : public QApplication {
 public:
  Anwendung(int& argc, char** argv);
  bool notify(QObject* empfaenger, QEvent* ereignis) override;
};

// The message as the error box shows it: a full stop appended unless it is empty or ends in a
// full stop or a character of lower code.
QString mit_punkt(const QString& meldung);

// The modal error box: critical icon, the application title as caption, one "OK" button.
void fehler_zeigen(const QString& meldung);

// Runs an event handler; an exception that escapes it is shown in the error box.
template <class F>
void behandeln(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    fehler_zeigen(QString::fromUtf8(e.what()));
  }
}

// Loads Qt's own German texts; false when they are not installed.
bool qt_deutsch_laden(QApplication& app);

// Activates the style sheet of that name among the styles carried as resources under
// verzeichnis, without regard to case; else the box "Stil '...' nicht gefunden".
bool stil_aktivieren(QApplication& app, const QString& name,
                     const QString& verzeichnis = ":/stile");

// The directory of the running executable, ending in a separator.
std::string programmpfad();
