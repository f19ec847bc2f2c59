/*
 * Sets up the Qt application. Its application object catches any exception that escapes event
 * dispatch, shows it in a modal error box and keeps the event loop running. Startup helpers load
 * Qt's German texts, apply a style sheet chosen by file name from a directory, and find the
 * running executable's directory. That lookup grows its buffer until the whole path fits, then
 * keeps only the part up to the last separator.
 */
#include "ui/anwendung.hpp"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <vector>

#include "ui/Unit1.hpp"
#include "ui/gemeinsam/texte.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

Anwendung::Anwendung(int& argc, char** argv) : QApplication(argc, argv) {}

// The catch stops an exception from unwinding through Qt's event loop, and the box is parented to
// Form1.
bool Anwendung::notify(QObject* empfaenger, QEvent* ereignis) {
  try {
    return QApplication::notify(empfaenger, ereignis);
  } catch (const std::exception& e) {
    fehler_zeigen(Form1, fenster::fehlertext(e));
  } catch (...) {
    fehler_zeigen(Form1, fenster::fehlertext());
  }
  // After an exception the event counts as handled, so dispatch goes on with the next event.
  return true;
}

void fehler_zeigen(QWidget* eltern, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), qtext(text),
                  QMessageBox::NoButton, eltern);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // The one accept button is also the default, so Enter closes the box.
  box.setDefaultButton(box.addButton(qtext(fenster::knopf_ok), QMessageBox::AcceptRole));
  box.exec();
}

bool qt_deutsch_laden(QApplication& app) {
  // Parented to app, so a loaded translator lives as long as the application; when loading fails
  // it is deleted at once.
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
    // The whole file name is compared without regard to case, so "lavender classico" matches a
    // file named "Lavender Classico".
    if (eintrag.compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile datei(dir.filePath(eintrag));
    // A match that cannot be opened ends the search and falls through to the box below.
    if (!datei.open(QIODevice::ReadOnly)) break;
    app.setStyleSheet(QString::fromUtf8(datei.readAll()));
    return true;
  }
  // The box has no parent, since no window may exist yet at startup.
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  qtext(fenster::stil_fehlt(name.toStdString())), QMessageBox::NoButton);
  box.addButton(qtext(fenster::knopf_schliessen), QMessageBox::AcceptRole);
  box.exec();
  return false;
}

std::string programmpfad() {
#ifdef _WIN32
  std::vector<wchar_t> puffer(MAX_PATH);
  for (;;) {
    // A result equal to the buffer size means the path was cut, so the buffer doubles (260, then
    // 520) and the call repeats.
    const DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0) return {};
    if (n < puffer.size()) {
      puffer.resize(n);
      break;
    }
    puffer.resize(puffer.size() * 2);  // cut: try again with more room
  }
  std::wstring pfad(puffer.begin(), puffer.end());
  const auto trenner = pfad.find_last_of(L"\\/:");
  // The separator is kept: "C:\app\x.exe" becomes "C:\app\".
  pfad.resize(trenner == std::wstring::npos ? 0 : trenner + 1);
  // The first call only measures the UTF-8 length, and the second fills a string of exactly that
  // size.
  const int laenge = WideCharToMultiByte(CP_UTF8, 0, pfad.data(), static_cast<int>(pfad.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(laenge), '\0');
  WideCharToMultiByte(CP_UTF8, 0, pfad.data(), static_cast<int>(pfad.size()), utf8.data(), laenge,
                      nullptr, nullptr);
  return utf8;
#else
  std::vector<char> puffer(256);
  for (;;) {
    // readlink adds no terminator, and a result equal to the size may be cut, so the buffer
    // doubles from 256 until the path fits.
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < puffer.size()) {
      puffer.resize(static_cast<std::size_t>(n));
      break;
    }
    puffer.resize(puffer.size() * 2);
  }
  std::string pfad(puffer.begin(), puffer.end());
  // "/usr/bin/prog" becomes "/usr/bin/"; with no slash, npos + 1 wraps to 0 and the result is
  // empty.
  pfad.resize(pfad.find_last_of('/') + 1);
  return pfad;
#endif
}
