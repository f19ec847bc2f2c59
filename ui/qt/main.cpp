// Start: Pfad from the executable, Qt's German texts, the style, the window, the event loop.
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>

#include "conversion/prozessstart.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/qt/Unit1.hpp"
#include "ui/qt/anwendung.hpp"

int main(int argc, char** argv) {
  konv::standardkanaele_sichern();  // before Qt opens anything
  Pfad = programmpfad();            // before the application object exists
  // Plugins only from Qt's own installation: the program's folder may be a data folder that
  // others write. Qt adds that folder to the search while it makes the application object, and
  // takes out again a path that came from QT_PLUGIN_PATH and is not among those set: so the
  // folder is named there for that while.
  const QStringList plugins{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
  qputenv("QT_PLUGIN_PATH", QFile::encodeName(QFileInfo("/proc/self/exe").canonicalPath()));
  QCoreApplication::setLibraryPaths(plugins);
  Anwendung app(argc, argv);
  qunsetenv("QT_PLUGIN_PATH");
  QCoreApplication::setLibraryPaths(plugins);
  qt_deutsch_laden(app);
  stil_aktivieren(app, qtext(fenster::stil_name));
  TForm1 form;  // built hidden
  Form1 = &form;
  form.ausfuehren([&] { form.FormCreate(&form); });
  // Each new focus by name on standard error, for a test that drives the window from outside.
  if (qEnvironmentVariableIsSet("BIBLORAN_FOKUS_MELDEN"))
    QObject::connect(&app, &QApplication::focusChanged, &form, [&form](QWidget*, QWidget* neu) {
      std::fprintf(stderr, "Fokus %s\n", qPrintable(form.name_von(neu)));
      std::fflush(stderr);
    });
  form.show();
  form.rahmen_abwarten();
  return Anwendung::exec();
}
