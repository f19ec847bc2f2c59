// Saves a picture of the main window, as the program shows it, to the file given.
#include <QTimer>

#include "ui/Unit1.hpp"
#include "ui/anwendung.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  Pfad = std::string(argv[2]);
  if (!Pfad.ends_with('/')) Pfad += '/';
  int qt_argc = 1;
  Anwendung app(qt_argc, argv);
  qt_deutsch_laden(app);
  stil_aktivieren(app, QStringLiteral("Lavender Classico"));
  TForm1 form;
  Form1 = &form;
  form.FormCreate(&form);
  if (argc > 3) form.PageControl1->setCurrentIndex(std::atoi(argv[3]));
  if (form.FileListBox1->count() > 0) form.FileListBox1->setCurrentRow(0);
  form.show();
  QTimer::singleShot(300,
                     [&] { app.exit(form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 2); });
  return Anwendung::exec();
}
