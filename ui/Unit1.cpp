/*
 * Builds the conversion window entirely in code: it creates the widgets, colours them, sets the
 * tab order and places the children by hand in resizeEvent and in an event filter on the two pages
 * and the group box. Selecting a list entry enables Button1. Clicking it checks that a radio
 * choice is made and the list is not empty, asks for confirmation, then converts every planned
 * file in Pfad with the chosen record layout and collects the results in ergebnisse_. During a
 * run, Beobachter sets the program-wide Dateiname and, after each file, copies the buffered text
 * into the hidden Memo2. FormCreate positions the window and selects the first page.
 */
#include "ui/Unit1.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "conversion/dateikonvertierung.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/versionsdatei.hpp"
#include "ui/anwendung.hpp"
#include "ui/gemeinsam/platzierung.hpp"



TForm1* Form1 = nullptr;

// Each element becomes one paragraph of Memo1; the two title lines are indented with 54 and 47
// spaces.
const std::vector<QString> hilfetext = {
    QString(54, u' ') + QStringLiteral("Bibloran"),
    QString(47, u' ') + QStringLiteral("Datenkonvertierung auf Version 4.xx"),
    QString(),
    QStringLiteral(
        "Die Daten aller älteren Versionen < 1.99 müssen in das Format der Version 4.xx "),
    QStringLiteral("konvertiert "),
    QStringLiteral("werden."),
    QStringLiteral("Dazu stehen 2 Möglichkeiten zur Verfügung."),
    QStringLiteral("Machen Sie als erstes eine Datensicherung Ihrer vorhandenen Version."),
    QStringLiteral("1) Sie installieren die Version 4.xx als \"Minimale Installation\" in das "
                   "Verzeichnis Ihrer "),
    QStringLiteral(
        "vorhandenen alten Version. Beim ersten Start der Version 4.xx werden die Daten Ihrer "),
    QStringLiteral("alten Version in das Format der Version 4.xx konvertiert. "),
    QStringLiteral("Das war alles. Sie können jetzt mit der neuen Version arbeiten."),
    QString(),
    QStringLiteral(
        "2) Benutzen Sie zum konvertieren Ihrer Daten der Versionen 1.00 bis 1.70 das folgende "),
    QStringLiteral("Programm, dass Sie sich über den folgenden Link herunterladen können."),
    QStringLiteral("https://www.example.org/bibloran/konverter/"),
    QStringLiteral(
        "Kopieren Sie das Programm in das Verzeichnis Ihres Bibloran der Versionen 1.00 "),
    QStringLiteral("bis 1.70. und starten Sie es."),
    QStringLiteral(
        "Wählen Sie Ihre Version und markieren Sie die Datei die Sie konvertieren möchten."),
    QStringLiteral("Klicken Sie dann auf 'Konvertieren'."),
    QStringLiteral("Das wiederholen Sie mit allen angezeigten Dateien."),
};

namespace {

// fensterfarbe is both the window background and the background of the list and Memo1;
// leistenfarbe fills the button bar; kastanienbraun is the text colour of every coloured control.
const QColor fensterfarbe(219, 234, 132);
const QColor leistenfarbe(221, 253, 179);
const QColor kastanienbraun(128, 0, 0);

// The question shown in Button1Click's Ja/Nein box, padded by three leading spaces and a trailing
// line of 54 spaces.
const QString frage_text = QString(3, u' ') +
                           QStringLiteral(
                               "Möchten Sie Ihre Literaturdaten gemäss Ihrer\n"
                               "Markierung ins Format der Version 4.xx konvertieren?? \n") +
                           QString(54, u' ') + u'\n';

// The text colour goes into three roles so that labels, edit fields and buttons all pick it up;
// the background is changed only when one is passed, and then both Base (the edit area) and Window
// are set.
void einfaerben(QWidget* w, const QColor& schrift, const QColor* hintergrund = nullptr) {
  QPalette p = w->palette();
  for (auto rolle : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(rolle, schrift);
  if (hintergrund) {
    p.setColor(QPalette::Base, *hintergrund);
    p.setColor(QPalette::Window, *hintergrund);
  }
  w->setPalette(p);
}

// Modal: exec returns only once Ok is pressed.
void informieren(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Informationen"), text, QMessageBox::Ok,
                  parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace

// Copies the buffered UTF-16 text into the control in one step; the length is cast because Qt
// takes a qsizetype.
void Memo2_Text::anzeigen() {
  const auto t = text_.text();
  steuerelement_->setPlainText(QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())));
}

class TForm1::Beobachter final : public konv::Konvert_Beobachter {
 public:
  explicit Beobachter(TForm1& form) : form_(form) {}
  // Cuts the data ending off the name, so a name ending in daten_endung leaves just the base name.
  // If the name is shorter than the ending, the unsigned difference wraps and substr keeps the
  // whole name.
  void beginnt(const std::string& name) override {
    Dateiname = name.substr(0, name.size() - konv::daten_endung.size());
  }
  // Runs after each file: shows the collected text and disables Button1, so another conversion
  // needs a new selection.
  void beendet() override {
    form_.memo2_text_.anzeigen();
    form_.Button1->setEnabled(false);
  }

 private:
  TForm1& form_;
};

// The tab pages are created without a parent; addTab below reparents them to PageControl1.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      Panel1(new QFrame(this)),
      Button1(new QPushButton(QStringLiteral("Konvertieren"), Panel1)),
      Button2(new QPushButton(QStringLiteral("Beenden"), Panel1)),
      PageControl1(new QTabWidget(this)),
      TabSheet1(new QWidget),
      TabSheet2(new QWidget),
      RadioButton1(new QRadioButton(QStringLiteral("Version von 1.01 - 1.70  nach Version 4.xx"),
                                    TabSheet1)),
      GroupBox1(new QGroupBox(QStringLiteral("Zu konvertierende Dateien"), TabSheet1)),
      FileListBox1(new QListWidget(GroupBox1)),
      Memo1(new QPlainTextEdit(TabSheet2)),
      Memo2(new QPlainTextEdit(TabSheet1)),
      Label1(new QLabel(QStringLiteral("Version 2.xx muss nicht konvertiert werden."), TabSheet1)),
      Label2(
          new QLabel(QStringLiteral("Die Daten werden  von der Version 4.xx erkannt."), TabSheet1)),
      RadioButton2(
          new QRadioButton(QStringLiteral("Version von 1.00 nach Version 4.xx"), TabSheet1)),
      memo2_text_(Memo2),
      beobachter_(std::make_unique<Beobachter>(*this)) {
  setWindowTitle(QStringLiteral("Bibloran  in das Format 4.xx konvertieren."));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  QFont schrift;
  schrift.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                       QStringLiteral("Liberation Sans")});
  schrift.setPointSize(8);
  setFont(schrift);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, fensterfarbe);
  setPalette(p);
  // Starting size only; resizeEvent derives the bar and page geometry from it.
  resize(450, 268);

  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(1);
  Panel1->setAutoFillBackground(true);
  QPalette pp = Panel1->palette();
  pp.setColor(QPalette::Window, leistenfarbe);
  Panel1->setPalette(pp);
  Button1->setGeometry(128, 8, 100, 35);
  // Stays disabled until FileListBox1Click.
  Button1->setEnabled(false);
  Button2->setGeometry(240, 8, 100, 35);

  PageControl1->addTab(TabSheet1, QStringLiteral("Bibloran konvertieren"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Hilfe"));
  PageControl1->setCurrentWidget(TabSheet2);  // as laid out; FormCreate shows the first page

  RadioButton2->setGeometry(8, 56, 260, 18);
  RadioButton1->setGeometry(8, 88, 260, 18);
  Label1->move(8, 144);
  Label2->move(8, 160);
  GroupBox1->setGeometry(278, 0, 164, 190);
  FileListBox1->setGeometry(2, 15, 160, 173);
  FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListBox1->setUniformItemSizes(true);
  // Hidden: it only receives the mapping's text through memo2_text_.
  Memo2->setGeometry(-8, 0, 465, 89);
  Memo2->setPlainText(QStringLiteral("Memo2"));
  Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo2->hide();
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setTabChangesFocus(false);
  // The first line replaces the whole content and every further line is appended as its own
  // paragraph; the cursor then goes back to the top so the view starts at the title.
  Memo1->setPlainText(hilfetext.front());
  for (std::size_t i = 1; i < hilfetext.size(); ++i) Memo1->appendPlainText(hilfetext[i]);
  Memo1->moveCursor(QTextCursor::Start);

  for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, Label1, Label2,
                                                    GroupBox1, Memo2})
    einfaerben(w, kastanienbraun);
  for (QWidget* w : std::initializer_list<QWidget*>{FileListBox1, Memo1})
    einfaerben(w, kastanienbraun, &fensterfarbe);
  Label1->adjustSize();
  Label2->adjustSize();

  // The data files of Pfad, the directory that "Konvertieren" converts; read once.
  for (const auto& name : konv::listen_namen(konv::system_dateisystem(), Pfad)) {
    // Every row gets a height of 13, which uniform item sizes then apply to all rows.
    auto* eintrag = new QListWidgetItem(QString::fromStdString(name), FileListBox1);
    eintrag->setSizeHint(QSize(0, 13));
  }

  // Lets eventFilter re-place the children whenever one of these containers is resized.
  for (QObject* o : std::initializer_list<QObject*>{TabSheet1, TabSheet2, GroupBox1})
    o->installEventFilter(this);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, PageControl1);
  setTabOrder(PageControl1, RadioButton1);
  setTabOrder(RadioButton1, FileListBox1);
  setTabOrder(FileListBox1, Memo2);
  setTabOrder(Memo2, RadioButton2);
  setTabOrder(RadioButton2, Memo1);

  // Every handler runs through behandeln. itemSelectionChanged fires on any change of the
  // selection, including clearing it, and each change enables Button1.
  connect(Button1, &QPushButton::clicked, this,
          [this] { behandeln([this] { Button1Click(Button1); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { behandeln([this] { Button2Click(Button2); }); });
  connect(FileListBox1, &QListWidget::itemSelectionChanged, this,
          [this] { behandeln([this] { FileListBox1Click(FileListBox1); }); });
}

TForm1::~TForm1() = default;

// At the starting size 450x268, the bar sits at y 218 and is 50 high, and the pages take the top
// 218.
void TForm1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Aligned controls keep their edge: the bar at the bottom, the pages above it.
  Panel1->setGeometry(0, height() - 50, width(), 50);
  PageControl1->setGeometry(0, 0, width(), height() - 50);
}

// The list keeps a 2-pixel margin to the group box's right edge and its bottom. At a group box
// width of 164 and height 190, this gives x 2 and height 173, the same as the constructor's
// geometry. The event is always passed on, never consumed.
bool TForm1::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Resize) {
    // The group box at the right of its page, the list at the right of the group box with its
    // height, the help text filling its page.
    if (o == TabSheet1)
      GroupBox1->setGeometry(TabSheet1->width() - 164, 0, 164, TabSheet1->height());
    else if (o == GroupBox1)
      FileListBox1->setGeometry(GroupBox1->width() - 162, 15, 160, GroupBox1->height() - 17);
    else if (o == TabSheet2)
      Memo1->setGeometry(0, 0, TabSheet2->width(), TabSheet2->height());
  }
  return QWidget::eventFilter(o, e);
}

// Both wrappers act on the version file of Pfad through the real file system; Sender is ignored.
void TForm1::version_anlegen(QObject*) { konv::version_anlegen(konv::system_dateisystem(), Pfad); }

void TForm1::version_speichern(QObject*) {
  konv::version_speichern(konv::system_dateisystem(), Pfad);
}

// Converts only the planned entry whose name is Dateiname plus the data ending. If no entry
// matches, nothing is appended.
void TForm1::datei(const konv::Altsatz_Layout& format) {
  // The context lends the same record image, memo buffer and observer to every run, so their state
  // carries over from file to file.
  const konv::Konvert_Kontext k{konv::system_dateisystem(), bild_, memo2_text_, *beobachter_};
  konv::Konvertierungslauf lauf(k, Pfad);
  for (const auto& e : lauf.planen(format).eintraege)
    if (e.name == Dateiname + std::string(konv::daten_endung))
      ergebnisse_.push_back(lauf.datei(e, format));
}

// Converts every planned entry in plan order and appends its result. ergebnisse_ is not cleared
// here; Button1Click does that first.
void TForm1::batch(const konv::Altsatz_Layout& format) {
  const konv::Konvert_Kontext k{konv::system_dateisystem(), bild_, memo2_text_, *beobachter_};
  konv::Konvertierungslauf lauf(k, Pfad);
  for (const auto& e : lauf.planen(format).eintraege) ergebnisse_.push_back(lauf.datei(e, format));
}

// The names with 3_0 use Satz_1_01 and those with 1_0 use Satz_1_00; only the Dir_ pair is reached
// from Button1Click.
void TForm1::konvert3_00() { datei(konv::Satz_1_01); }
void TForm1::konvert1_00_3_00() { datei(konv::Satz_1_00); }
void TForm1::Dir_konvert_3_0_lesen() { batch(konv::Satz_1_01); }
void TForm1::Dir_konvert_1_0_lesen() { batch(konv::Satz_1_00); }

void TForm1::Button2Click(QObject*) { close(); }

void TForm1::FileListBox1Click(QObject*) { Button1->setEnabled(true); }

void TForm1::Button1Click(QObject* Sender) {
  if (!RadioButton1->isChecked() && !RadioButton2->isChecked()) {
    informieren(this, QStringLiteral("Markieren Sie erst einen Auswahlpunkt."));
    return;
  }
  // Checks the list itself, not the selection; the selection only enabled the button.
  if (FileListBox1->count() <= 0) {
    informieren(this, QStringLiteral("Keine Daten vorhanden."));
    return;
  }
  // Built without standard buttons so that the two buttons carry German labels. Anything other
  // than a click on Ja, including closing the box, cancels.
  QMessageBox frage(QMessageBox::Information, QStringLiteral("Informationen"), frage_text,
                    QMessageBox::NoButton, this);
  QPushButton* ja = frage.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
  frage.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
  frage.setDefaultButton(ja);
  frage.exec();
  if (frage.clickedButton() != ja) return;

  // Cleared first so that ergebnisse() reports only this command.
  ergebnisse_.clear();
  // Both radio buttons share TabSheet1 and are auto-exclusive, so at most one branch runs.
  if (RadioButton1->isChecked()) Dir_konvert_3_0_lesen();
  if (RadioButton2->isChecked()) Dir_konvert_1_0_lesen();

  // Only entries already in the new format or in a different format are listed; other outcomes are
  // not reported here.
  QString liste;
  for (const auto& e : ergebnisse_) {
    if (e.befund == konv::Befund::bereits_neu)
      liste += u'\n' + QString::fromStdString(e.name) +
               QStringLiteral(" (bereits im Format der Version 4.xx)");
    else if (e.befund == konv::Befund::anderes_format)
      liste += u'\n' + QString::fromStdString(e.name) +
               QStringLiteral(" (nicht im Format der gewählten Version)");
  }
  if (!liste.isEmpty())
    informieren(this, QStringLiteral("Folgende Dateien wurden nicht konvertiert:") + liste);
  // The version file is written only when nichts_alt_geblieben holds for this command's results.
  if (konv::nichts_alt_geblieben(ergebnisse_)) version_anlegen(Sender);
}

// Computes the window's position and the buttons' x positions from the primary screen size, the
// outer frame size and Button1's width. The buttons keep their y.
void TForm1::FormCreate(QObject*) {
  const QSize bildschirm = QGuiApplication::primaryScreen()->size();
  const QRect aussen = frameGeometry();
  const Platzierung p = platzierung_berechnen(bildschirm.width(), bildschirm.height(),
                                              aussen.width(), aussen.height(), Button1->width());
  move(p.links, p.oben);
  PageControl1->setCurrentWidget(TabSheet1);
  RadioButton1->setChecked(true);
  Button1->move(p.button1_links, Button1->y());
  Button2->move(p.button2_links, Button2->y());
}
