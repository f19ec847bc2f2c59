#include "ui/qt/anwendung.hpp"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <vector>

#include "ui/gemeinsam/texte.hpp"
#include "ui/qt/Unit1.hpp"

Anwendung::Anwendung(int& argc, char** argv) : QApplication(argc, argv) {}

bool Anwendung::notify(QObject* empfaenger, QEvent* ereignis) {
  try {
    return QApplication::notify(empfaenger, ereignis);
  } catch (const std::exception& e) {
    fehler_zeigen(Form1, fenster::fehlertext(e));
  } catch (...) {
    fehler_zeigen(Form1, fenster::fehlertext());
  }
  return true;
}

void fehler_zeigen(QWidget* eltern, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), qtext(text),
                  QMessageBox::NoButton, eltern);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setDefaultButton(box.addButton(qtext(fenster::knopf_ok), QMessageBox::AcceptRole));
  box.exec();
}

bool qt_deutsch_laden(QApplication& app) {
  auto* uebersetzer = new QTranslator(&app);
  if (!uebersetzer->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete uebersetzer;
    return false;
  }
  QCoreApplication::installTranslator(uebersetzer);
  return true;
}

bool stil_aktivieren(QApplication& app, const QString& name, const QString& verzeichnis) {
  const QDir dir(verzeichnis);
  for (const QString& eintrag : dir.entryList(QDir::Files)) {
    if (eintrag.compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile datei(dir.filePath(eintrag));
    if (!datei.open(QIODevice::ReadOnly)) break;
    app.setStyleSheet(QString::fromUtf8(datei.readAll()));
    return true;
  }
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  qtext(fenster::stil_fehlt(name.toStdString())), QMessageBox::NoButton);
  box.addButton(qtext(fenster::knopf_schliessen), QMessageBox::AcceptRole);
  box.exec();
  return false;
}

std::string programmpfad() {
  std::vector<char> puffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < puffer.size()) {
      puffer.resize(static_cast<std::size_t>(n));
      break;
    }
    puffer.resize(puffer.size() * 2);
  }
  return fenster::verzeichnis_von(std::string_view(puffer.data(), puffer.size()));
}
