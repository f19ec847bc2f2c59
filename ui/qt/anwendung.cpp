/*
 * Provides the Qt application object, which turns an exception from any event handler into the
 * error box and keeps the loop running. It also provides Kasten, a modal message box whose layout
 * comes from the shared rule kasten_planen. The box measures its text in the field's own font with
 * a separate document and places itself on show with kasten_ort, using the owner's frame margins.
 * Free functions show the box, load Qt's German texts, apply a style sheet found by
 * case-insensitive name, and find the executable's directory.
 */
#include "ui/qt/anwendung.hpp"

#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTranslator>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "ui/gemeinsam/kastenmass.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/qt/Unit1.hpp"

Anwendung::Anwendung(int& argc, char** argv) : QApplication(argc, argv) {}

// Anything thrown while dispatching shows the error box over Form1; returning true treats the
// event as handled.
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

namespace {

// The text wrapped at word boundaries, a word wider than the line within it.
void umbruch_setzen(QTextDocument& d, const QFont& schrift) {
  d.setDefaultFont(schrift);
  // Zero margin, so the measured size is the text's own, with no document padding around it.
  d.setDocumentMargin(0);
  QTextOption o = d.defaultTextOption();
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  d.setDefaultTextOption(o);
}

}  // namespace

Kasten::Kasten(QWidget* eltern, const QString& titel, const QString& text, Kastensymbol symbol,
               const QStringList& knoepfe, int standard)
    : QDialog(eltern), eltern_(eltern), symbol_(symbol) {
  setWindowTitle(titel);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowIcon(QIcon(QStringLiteral(":/bibloran-konverter.png")));  // the program's
  // The owner's screen if it has one, else the box's own; the layout is planned against its work
  // area.
  QScreen* bildschirm = eltern && eltern->screen() ? eltern->screen() : screen();
  arbeit_ = bildschirm->availableGeometry();
  // The frame as the window manager draws it around the owner; the box gets the same.
  if (eltern && eltern->windowHandle()) rahmen_ = eltern->windowHandle()->frameMargins();
  // The work area shrunk by the frame on each side is the most the client area can take.
  const QSize frei = (arbeit_ - rahmen_).size();

  // The text measured in the font and margins the style sheet gives its field.
  text_ = new QTextEdit(this);
  text_->setObjectName(QStringLiteral("Kastentext"));
  text_->setReadOnly(true);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setFocusPolicy(Qt::ClickFocus);
  text_->viewport()->setAutoFillBackground(false);
  text_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Polishing applies the style sheet's font before it is copied into the measuring document.
  text_->ensurePolished();
  umbruch_setzen(*text_->document(), text_->font());
  text_->setPlainText(text);
  QTextDocument messung;  // the field's own document follows the field's width
  umbruch_setzen(messung, text_->font());
  messung.setPlainText(text);
  // kasten_planen calls this with trial widths; ideal width and height are rounded up so text
  // never clips.
  const fenster::Textmessung messen = [&messung](int breite) {
    messung.setTextWidth(breite);
    return fenster::Groesse{static_cast<int>(std::ceil(messung.idealWidth())),
                            static_cast<int>(std::ceil(messung.size().height()))};
  };
  QList<QPushButton*> knoepfe_neu;
  std::vector<int> texte;
  for (const QString& k : knoepfe) {
    auto* knopf = new QPushButton(k, this);
    knopf->ensurePolished();
    knoepfe_neu.push_back(knopf);
    // The access-key marker is not drawn, so each "&" is left out: "&Ja" is measured as "Ja".
    texte.push_back(knopf->fontMetrics().horizontalAdvance(QString(k).remove(QLatin1Char('&'))));
  }
  // Space for a vertical scroll bar, in case the plan needs one.
  const int rollbalken = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  plan_ = fenster::kasten_planen({frei.width(), frei.height()}, 1.0, messen, texte, rollbalken);

  auto* bild = new QLabel(this);
  const auto& r = plan_.symbol;
  bild->setPixmap(style()
                      ->standardIcon(symbol == Kastensymbol::fehler
                                         ? QStyle::SP_MessageBoxCritical
                                         : QStyle::SP_MessageBoxInformation,
                                     nullptr, this)
                      .pixmap(r.breite, r.hoehe));
  bild->setGeometry(r.links, r.oben, r.breite, r.hoehe);

  text_->setVerticalScrollBarPolicy(plan_.rollt ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const auto& t = plan_.text;
  const QMargins m = text_->contentsMargins();
  // The plan's rectangle is the text itself, so the field's margins go outside it: margins of 2 at
  // plan x 50 and width 100 give x 48 and width 104.
  text_->setGeometry(t.links - m.left(), t.oben - m.top(), t.breite + m.left() + m.right(),
                     t.hoehe + m.top() + m.bottom());

  for (int i = 0; i < knoepfe.size(); ++i) {
    QPushButton* k = knoepfe_neu[i];
    const auto& kr = plan_.knoepfe[static_cast<std::size_t>(i)];
    k->setGeometry(kr.links, kr.oben, kr.breite, kr.hoehe);
    connect(k, &QPushButton::clicked, this, [this, i] {
      // Clicking records its index first, then accepts; a close by other means leaves -1.
      gewaehlt_ = i;  // the dialog's result may be its close's
      accept();
    });
    knoepfe_.push_back(k);
    // A standard index outside the range leaves no default button.
    if (i == standard) {
      k->setDefault(true);
      standard_ = k;
    }
  }
  setFixedSize(plan_.client.breite, plan_.client.hoehe);
}

QString Kasten::text() const { return text_->toPlainText(); }

void Kasten::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Outer size is the planned client plus the frame margins taken from the owner.
  const QSize aussen = QSize(plan_.client.breite, plan_.client.hoehe).grownBy(rahmen_);
  std::optional<fenster::Rechteck> ueber;
  // The box is placed over the owner only while the owner shows; otherwise it goes by the work
  // area alone.
  if (eltern_ && eltern_->isVisible()) {
    const QRect b = eltern_->frameGeometry();
    ueber = fenster::Rechteck{b.x(), b.y(), b.width(), b.height()};
  }
  const fenster::Punkt p =
      fenster::kasten_ort({arbeit_.x(), arbeit_.y(), arbeit_.width(), arbeit_.height()},
                          ueber ? &*ueber : nullptr, {aussen.width(), aussen.height()});
  // move on a top-level widget sets the frame's corner, matching the outer size used for p.
  move(p.x, p.y);  // the frame's corner
  if (standard_) standard_->setFocus();
  // For a test that drives the window from outside: the box's parts in units.
  if (qEnvironmentVariableIsSet("BIBLORAN_FOKUS_MELDEN")) {
    const auto& t = plan_.text;
    std::fprintf(stderr, "Kasten %dx%d Text %d,%d %dx%d Inhalt %dx%d%s\n", plan_.client.breite,
                 plan_.client.hoehe, t.links, t.oben, t.breite, t.hoehe, plan_.text_inhalt.breite,
                 plan_.text_inhalt.hoehe, plan_.rollt ? " rollt" : "");
    for (const QString& z : text_->toPlainText().split(QLatin1Char('\n')))
      std::fprintf(stderr, "Kastenzeile %s\n", qPrintable(z));
    std::fflush(stderr);
  }
}

// exec blocks until the box closes; returns the button index, or -1.
int kasten_zeigen(QWidget* eltern, const QString& titel, const QString& text, Kastensymbol symbol,
                  const QStringList& knoepfe, int standard) {
  Kasten box(eltern, titel, text, symbol, knoepfe, standard);
  box.exec();
  return box.gewaehlt();
}

void fehler_zeigen(QWidget* eltern, const std::string& text) {
  kasten_zeigen(eltern, QCoreApplication::applicationName(), qtext(text), Kastensymbol::fehler,
                {qtext(fenster::knopf_ok)}, 0);
}

bool qt_deutsch_laden(QApplication& app) {
  auto* uebersetzer = new QTranslator(&app);
  // The translator belongs to app; when loading fails it is deleted at once and nothing is
  // installed.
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
    // The first file whose name matches without regard to case is used; if it cannot be opened,
    // the loop ends and the error box shows.
    if (eintrag.compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile datei(dir.filePath(eintrag));
    if (!datei.open(QIODevice::ReadOnly)) break;
    app.setStyleSheet(QString::fromUtf8(datei.readAll()));
    return true;
  }
  kasten_zeigen(nullptr, QCoreApplication::applicationName(),
                qtext(fenster::stil_fehlt(name.toStdString())), Kastensymbol::fehler,
                {qtext(fenster::knopf_schliessen)}, 0);
  return false;
}

std::string programmpfad() {
  std::vector<char> puffer(256);
  for (;;) {
    // readlink neither ends with a null byte nor reports truncation, so a result that fills the
    // buffer is read again with twice the room: a 300-byte path fails at 256 and fits at 512. On
    // failure the current directory is used.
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
