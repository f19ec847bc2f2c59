// The application object and the boxes the framework shows on its own.
#pragma once

#include <QApplication>
#include <QString>
#include <string>

class QWidget;

// Catches what escapes an event handler and shows it in the error box; the loop goes on.
class Anwendung final : public QApplication {
 public:
  Anwendung(int& argc, char** argv);
  bool notify(QObject* empfaenger, QEvent* ereignis) override;
};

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
