// The window, driven as a user would, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <set>

#include "beispiel/beispieldaten.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/zahlwort.hpp"
#include "tests/support/plattform.hpp"
#include "tests/support/testverzeichnis.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/qt/Unit1.hpp"
#include "ui/qt/anwendung.hpp"

using namespace testhilfe;

namespace {

// What Antworten recorded of one modal box before answering it.
struct Box {
  QString titel, text, standard;
  QStringList knoepfe;
  Kastensymbol symbol;
  // The box's parent widget when it was seen; the tests compare it with the form.
  QWidget* eltern;
  bool im_vordergrund;  // stays on top, as the window does
};

// Answers the modal boxes as they come: presses the button of the given text in each.
class Antworten {
 public:
  // Each string answers one box, in the order the boxes appear. The 5 ms timer is needed because a
  // box runs its own modal loop, and only a timer firing inside that loop can reach the box.
  explicit Antworten(std::deque<QString> knoepfe) : knoepfe_(std::move(knoepfe)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { pruefen(); });
    timer_.start();
  }
  // Boxes in the order they were answered.
  [[nodiscard]] const std::vector<Box>& boxen() const { return boxen_; }

 private:
  // Runs on each tick: it takes the active modal widget and answers it at most once.
  void pruefen() {
    // Only Kasten boxes are handled; with another modal widget or none, the tick does nothing.
    auto* box = dynamic_cast<Kasten*>(QApplication::activeModalWidget());
    // A box may stay active over several ticks while it closes; erledigt_ keeps it from being
    // answered twice.
    if (box == nullptr || erledigt_.count(box) != 0) return;
    erledigt_.insert(box);
    // A later box may take the same address.
    QObject::connect(box, &QObject::destroyed, &timer_, [this, box] { erledigt_.erase(box); });
    Box b{box->windowTitle(),
          box->text(),
          box->standardknopf() ? box->standardknopf()->text() : QString(),
          {},
          box->symbol(),
          box->parentWidget(),
          box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
    QAbstractButton* druecken = nullptr;
    // With no answers left, wahl is an empty string that matches no button text, so the box is
    // rejected.
    const QString wahl = knoepfe_.empty() ? QString() : knoepfe_.front();
    if (!knoepfe_.empty()) knoepfe_.pop_front();
    // Every button text is recorded, even when none of them matches.
    for (QAbstractButton* k : box->knoepfe()) {
      b.knoepfe << k->text();
      if (k->text() == wahl) druecken = k;
    }
    boxen_.push_back(b);
    // click answers as the user would; reject closes the box with no answer.
    if (druecken)
      druecken->click();
    else
      box->reject();
  }

  QTimer timer_;
  std::deque<QString> knoepfe_;
  std::vector<Box> boxen_;
  // Used only as keys, never dereferenced.
  std::set<QObject*> erledigt_;
};

// Button texts as the boxes label them, the ampersand included; a text must match exactly to be
// pressed.
const QString ja = QStringLiteral("&Ja"), nein = QStringLiteral("&Nein"), ok = QStringLiteral("OK");

class Fenster : public ::testing::Test {
 protected:
  // The form of a fresh start with Pfad as the test directory.
  std::unique_ptr<TForm1> starten() {
    // Pfad and Form1 are globals the form uses. Pfad is set before construction so the form lists
    // the test directory.
    Pfad = tv.pfad();
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    // FormCreate is called by hand; Aufbau checks its effects, such as the left edge of Button1.
    form->FormCreate(form.get());
    form->show();
    // The key tests need an active window. A failed wait is only recorded, and the form is still
    // returned.
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }
  void klicken(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  void waehlen(TForm1& f, int zeile = 0) {
    // Clicks at the centre of the row's rectangle, as a user would select it.
    const QRect r = f.FileListBox1->visualItemRect(f.FileListBox1->item(zeile));
    QTest::mouseClick(f.FileListBox1->viewport(), Qt::LeftButton, {}, r.center());
  }

  // One directory for each test, shared by every form started within it.
  Testverzeichnis tv;
};

}  // namespace

TEST_F(Fenster, Aufbau) {
  // Two data files differing in case, a hidden one, a non-data file and a directory named like a
  // data file: only the first two may be listed.
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  schreiben(tv.datei("A.LTR"), beispiel::altdatei(konv::Satz_1_01, 2));
  schreiben(tv.datei(".versteckt.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  schreiben(tv.datei("notiz.txt"), {});
  ::mkdir(tv.datei("v.ltr").c_str(), 0755);
  auto f = starten();

  EXPECT_EQ(f->windowTitle(), QStringLiteral("Bibloran  in das Format 4.xx konvertieren."));
  // The starting size; the geometries below are measured against it.
  EXPECT_EQ(f->size(), QSize(450, 268));
  EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(f->Panel1->geometry(), QRect(0, 218, 450, 50));
  EXPECT_EQ(f->PageControl1->geometry(), QRect(0, 0, 450, 218));
  EXPECT_EQ(f->Button1->text(), QStringLiteral("Konvertieren"));
  EXPECT_EQ(f->Button2->text(), QStringLiteral("Beenden"));
  EXPECT_EQ(f->Button1->geometry(), QRect(115, 8, 100, 35))
      << "left placed by FormCreate for 450 outside";
  EXPECT_EQ(f->Button2->geometry(), QRect(220, 8, 100, 35));
  EXPECT_FALSE(f->Button1->isEnabled());
  EXPECT_EQ(f->PageControl1->tabText(0), QStringLiteral("Bibloran konvertieren"));
  EXPECT_EQ(f->PageControl1->tabText(1), QStringLiteral("Hilfe"));
  EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet1);
  EXPECT_TRUE(f->RadioButton1->isChecked());
  EXPECT_FALSE(f->RadioButton2->isChecked());
  EXPECT_EQ(f->RadioButton1->text(), QStringLiteral("Version von 1.01 - 1.70  nach Version 4.xx"));
  EXPECT_EQ(f->RadioButton2->text(), QStringLiteral("Version von 1.00 nach Version 4.xx"));
  EXPECT_EQ(f->RadioButton2->geometry(), QRect(8, 56, 260, 18));
  EXPECT_EQ(f->RadioButton1->geometry(), QRect(8, 88, 260, 18));
  EXPECT_EQ(f->Label1->text(), QStringLiteral("Version 2.xx muss nicht konvertiert werden."));
  EXPECT_EQ(f->Label2->text(), QStringLiteral("Die Daten werden  von der Version 4.xx erkannt."));
  EXPECT_EQ(f->Label2->pos(), QPoint(8, 160));
  EXPECT_EQ(f->GroupBox1->title(), QStringLiteral("Zu konvertierende Dateien"));
  EXPECT_EQ(f->GroupBox1->width(), 164);
  // right() is inclusive, so right() + 1 is the box's right edge; it must equal the page width.
  EXPECT_EQ(f->GroupBox1->geometry().right() + 1, f->TabSheet1->width()) << "aligned right";
  // The list sits 2 px in and 15 px down inside the group box, and is 17 px shorter than it.
  EXPECT_EQ(f->FileListBox1->geometry(), QRect(2, 15, 160, f->GroupBox1->height() - 17));
  EXPECT_TRUE(f->Memo2->isHidden());
  EXPECT_EQ(f->Memo2->toPlainText(), QStringLiteral("Memo2"));

  QStringList liste;
  for (int i = 0; i < f->FileListBox1->count(); ++i) liste << f->FileListBox1->item(i)->text();
  EXPECT_EQ(liste, (QStringList{"A.LTR", "b.ltr"})) << "sorted; no directory, no hidden file";
  for (int i = 0; i < f->FileListBox1->count(); ++i)  // a long name shown whole on hover
    EXPECT_EQ(f->FileListBox1->item(i)->toolTip(), liste[i]);
  // No entry is current at start, which is why Button1 starts disabled.
  EXPECT_EQ(f->FileListBox1->currentItem(), nullptr);

  const QStringList zeilen = f->Memo1->toPlainText().split(u'\n');
  // 23 lines; the indices below are zero-based.
  ASSERT_EQ(zeilen.size(), 23);
  // The version below the layout's text, from the project's version.
  EXPECT_EQ(zeilen[21], QString());
  EXPECT_EQ(zeilen[22], "Version " + QString::fromLatin1(BK_TEST_VERSION));
  EXPECT_EQ(zeilen[15], QString::fromLatin1(BK_TEST_DOWNLOAD)) << "the build's download page";
  EXPECT_EQ(zeilen[0], QString(54, u' ') + "Bibloran");
  EXPECT_EQ(zeilen[1], QString(47, u' ') + "Datenkonvertierung auf Version 4.xx");
  // One-based line numbers, hence z - 1; these lines of the layout's text end in a space.
  for (int z : {4, 5, 9, 10, 11, 14, 17}) EXPECT_TRUE(zeilen[z - 1].endsWith(u' ')) << "line " << z;
  EXPECT_EQ(zeilen[8], QStringLiteral("1) Sie installieren die Version 4.xx als \"Minimale "
                                      "Installation\" in das Verzeichnis Ihrer "));
  EXPECT_EQ(zeilen[20], QStringLiteral("Das wiederholen Sie mit allen angezeigten Dateien."));
  EXPECT_FALSE(f->Memo1->isReadOnly());
  EXPECT_FALSE(f->Memo1->tabChangesFocus());
  // The window's own icon, the one the Windows build carries.
  EXPECT_FALSE(f->windowIcon().isNull());
  // Both images are compared as ARGB32, so only the pixels count, not the formats they were loaded
  // in.
  EXPECT_EQ(f->windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
            QImage(QStringLiteral(BK_TEST_ICON)).convertToFormat(QImage::Format_ARGB32));

  // Resized, the aligned controls keep their edges.
  f->resize(600, 400);
  // Lets the resize events run, so the layouts apply before anything is measured.
  QApplication::processEvents();
  // The panel stays 50 px high at the bottom: 400 - 50 = 350.
  EXPECT_EQ(f->Panel1->geometry(), QRect(0, 350, 600, 50));
  EXPECT_EQ(f->GroupBox1->geometry().right() + 1, f->TabSheet1->width());
  EXPECT_EQ(f->GroupBox1->height(), f->TabSheet1->height());
  EXPECT_EQ(f->Button1->x(), 115) << "the buttons keep their lefts";
  EXPECT_EQ(f->RadioButton1->pos(), QPoint(8, 88));
}

TEST_F(Fenster, AuswahlMitMausUndTastatur) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  auto f = starten();
  waehlen(*f);
  EXPECT_TRUE(f->Button1->isEnabled());

  // A second form in the same test; Form1 now refers to g.
  auto g = starten();
  g->FileListBox1->setFocus();
  // A keyboard move onto a row must enable the button just as a click does.
  QTest::keyClick(g->FileListBox1, Qt::Key_Down);
  EXPECT_TRUE(g->Button1->isEnabled()) << "a selection by keyboard enables it too";
}

TEST_F(Fenster, HinweiseUndFrage) {
  const std::string version = tv.datei(std::string(konv::version_name));
  {
    // Each block ends with its form and its Antworten destroyed before the next start.
    auto f = starten();  // no data file: the list is empty
    // Enabled by hand, since an empty list gives nothing to select.
    f->Button1->setEnabled(true);
    Antworten a({ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 1u);
    const Box& b = a.boxen()[0];
    EXPECT_EQ(b.titel, QStringLiteral("Informationen"));
    EXPECT_EQ(b.text, QStringLiteral("Keine Daten vorhanden."));
    EXPECT_EQ(b.knoepfe, QStringList{ok});
    EXPECT_EQ(b.standard, ok);
    EXPECT_EQ(b.symbol, Kastensymbol::information);
    EXPECT_FALSE(vorhanden(version)) << "the marker waits for converted data";
  }
  const Bytes daten = beispiel::altdatei(konv::Satz_1_01, 4);
  schreiben(tv.datei("a.ltr"), daten);
  {
    auto f = starten();
    f->Button1->setEnabled(true);
    // Without auto-exclusivity the only checked radio button can be unchecked, leaving no choice
    // made.
    f->RadioButton1->setAutoExclusive(false);
    f->RadioButton1->setChecked(false);
    Antworten a({ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 1u);
    EXPECT_EQ(a.boxen()[0].text, QStringLiteral("Markieren Sie erst einen Auswahlpunkt."));
  }
  {
    auto f = starten();
    waehlen(*f);
    // "Nein" to the question: the file and the marker must stay as they were.
    Antworten a({nein});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 1u);
    const Box& b = a.boxen()[0];
    // The length of 158 and the 3 line feeds pin the question's layout without repeating its whole
    // text.
    EXPECT_EQ(b.text.size(), 158);
    EXPECT_EQ(b.text.count(u'\n'), 3);
    EXPECT_TRUE(
        b.text.startsWith(QStringLiteral("   Möchten Sie Ihre Literaturdaten gemäss Ihrer\n")));
    EXPECT_EQ(b.knoepfe, (QStringList{ja, nein}));
    EXPECT_EQ(b.standard, ja);
    EXPECT_EQ(b.titel, QStringLiteral("Informationen"));
    EXPECT_EQ(b.symbol, Kastensymbol::information);
    EXPECT_EQ(lesen(tv.datei("a.ltr")), daten);
    EXPECT_FALSE(vorhanden(version));
    EXPECT_TRUE(f->Button1->isEnabled());
  }
}

TEST_F(Fenster, KonvertierenUndNichtKonvertierteDateien) {
  // a.ltr is 1.01 data and b.ltr 1.00 data, 20 records each. With the first radio button checked,
  // a.ltr is converted and b.ltr left alone.
  const Bytes alt100 = beispiel::altdatei(konv::Satz_1_00, 20, 2);
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 20, 1));
  schreiben(tv.datei("b.ltr"), alt100);
  auto f = starten();
  waehlen(*f);
  {
    // "Ja" to the question, "OK" to the summary.
    Antworten a({ja, ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 2u);
    // Below the figures the new folder that holds the original of a.ltr, by its full path.
    const auto ordner = konv::originale_ordner(konv::system_dateisystem(), tv.pfad());
    ASSERT_EQ(ordner.size(), 1u);
    EXPECT_EQ(lesen(tv.datei(ordner[0] + "/a.ltr")), beispiel::altdatei(konv::Satz_1_01, 20, 1));
    EXPECT_TRUE(a.boxen()[1].text.startsWith(
        QStringLiteral("1 Datei konvertiert und geprüft (20 Sätze).\n") +
        QString::fromStdString("Die Originale liegen unverändert im Ordner \"" +
                               tv.datei(ordner[0]) + "\".") +
        QStringLiteral("\n\nNicht verändert:\nb.ltr")))
        << a.boxen()[1].text.toStdString();
    EXPECT_EQ(a.boxen()[1].symbol, Kastensymbol::information);
  }
  // 20 records of 5720 bytes each, 114400 bytes.
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(), 20u * 5720u);
  EXPECT_EQ(lesen(tv.datei("b.ltr")), alt100);
  // b.ltr is still unconverted, and no marker is written yet.
  EXPECT_FALSE(vorhanden(tv.datei("Version.ver")));
  EXPECT_FALSE(f->Button1->isEnabled()) << "disabled by the file conversions";
  // The global Dateiname holds the last entry in name order, without its extension.
  EXPECT_EQ(Dateiname, "b") << "the last entry in name order";

  // The entry still selected, clicked again, enables the button.
  ASSERT_EQ(f->FileListBox1->currentRow(), 0);
  waehlen(*f, 0);
  EXPECT_TRUE(f->Button1->isEnabled());
  ASSERT_TRUE(f->Button1->isEnabled());
  // Switches to the 1.00 source for b.ltr.
  f->RadioButton2->setChecked(true);
  {
    Antworten a({ja, ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 2u) << a.boxen()[1].text.toStdString();
    // This run's folder: the one that holds b.ltr's original.
    std::string neu;
    // There are two folders now: this run's folder is the one holding b.ltr.
    for (const auto& o : konv::originale_ordner(konv::system_dateisystem(), tv.pfad()))
      if (vorhanden(tv.datei(o + "/b.ltr"))) neu = o;
    ASSERT_FALSE(neu.empty());
    const std::string zeile =
        "Die Originale liegen unverändert im Ordner \"" + tv.datei(neu) + "\".";
    EXPECT_EQ(a.boxen()[1].text, QStringLiteral("1 Datei konvertiert und geprüft (20 Sätze).\n") +
                                     QString::fromStdString(zeile) +
                                     QStringLiteral("\n\nNicht verändert:\n"
                                                    "a.ltr (bereits im Format der Version 4.xx)"));
  }
  EXPECT_EQ(lesen(tv.datei("b.ltr")).size(), 20u * 5720u);
  // With both files converted, the 104-byte marker is written.
  EXPECT_EQ(lesen(tv.datei("Version.ver")).size(), 104u);
  // The backup holds b.ltr's 1.00 content.
  EXPECT_EQ(lesen(tv.datei(std::string(konv::sicherung_name))), alt100);
}

TEST_F(Fenster, FehlerInDerFehlerbox) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 3));
  // A backup whose content matches no data file byte for byte makes the run stop before any
  // change.
  schreiben(tv.datei(std::string(konv::sicherung_name)), beispiel::altdatei(konv::Satz_1_01, 5, 9));
  auto f = starten();
  waehlen(*f);
  // Snapshot taken before the run, to show that nothing changed.
  const auto vorher = abbild(tv.pfad());
  Antworten a({ja, ok});
  klicken(f->Button1);
  ASSERT_EQ(a.boxen().size(), 2u);
  const Box& b = a.boxen()[1];
  EXPECT_EQ(b.symbol, Kastensymbol::fehler);
  EXPECT_EQ(b.titel, QCoreApplication::applicationName());
  EXPECT_EQ(b.knoepfe, QStringList{ok});
  // 3.280 is the German thousands separator: 3280 bytes.
  EXPECT_TRUE(
      b.text.startsWith(QStringLiteral("\"Literatur.Bak\" (3.280 Bytes, 6 Sätze als "
                                       "1.00, 5 Sätze als 1.01-1.70, 0 Sätze als 4.xx; sie "
                                       "gleicht keiner Datendatei Byte für Byte) enthält Daten")))
      << b.text.toStdString();
  EXPECT_TRUE(b.text.endsWith(QStringLiteral("Es wurde nichts verändert.")))
      << b.text.toStdString();
  EXPECT_EQ(abbild(tv.pfad()), vorher);
  EXPECT_EQ(b.eltern, f.get());
  EXPECT_TRUE(b.im_vordergrund);
  EXPECT_TRUE(f->isVisible()) << "the window goes on";
  EXPECT_TRUE(f->Button1->isEnabled()) << "no file conversion returned";
}

TEST_F(Fenster, FokusketteMitDerTabTaste) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  auto f = starten();
  f->Button1->setEnabled(true);
  // Tabs on from a widget until focus comes back to it, and returns the stops in order.
  auto gang = [&](QWidget* von) {
    von->setFocus();
    std::vector<QWidget*> kette{QApplication::focusWidget()};
    // 8 presses bound the walk in case the focus never comes back.
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (QApplication::focusWidget() == kette.front()) break;
      kette.push_back(QApplication::focusWidget());
    }
    return kette;
  };
  QWidget* reiter = f->PageControl1->tabBar();
  EXPECT_EQ(gang(f->Button1), (std::vector<QWidget*>{f->Button1, f->Button2, reiter,
                                                     f->RadioButton1, f->FileListBox1}))
      << "of the radio buttons only the checked one is a stop";

  // The arrow keys move the check; the chain follows it.
  f->RadioButton1->setFocus();
  // Up moves the check and the focus to RadioButton2, which sits above it (y 56 against 88).
  QTest::keyClick(f->RadioButton1, Qt::Key_Up);
  EXPECT_TRUE(f->RadioButton2->isChecked());
  EXPECT_EQ(gang(f->Button1), (std::vector<QWidget*>{f->Button1, f->Button2, reiter,
                                                     f->FileListBox1, f->RadioButton2}));

  // Backwards too, from the first to the last.
  f->Button1->setFocus();
  // Backtab from the first stop wraps around to the last.
  QTest::keyClick(f->Button1, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), f->RadioButton2);
}

// Escape in the help text leaves page, focus and text as they are; Tab types a tab there;
// Ctrl+Tab goes on along the chain and Ctrl+Shift+Tab back, neither to another page.
TEST_F(Fenster, TastenImHilfetext) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  auto f = starten();
  f->PageControl1->setCurrentWidget(f->TabSheet2);
  f->Memo1->setFocus();
  const QString vorher = f->Memo1->toPlainText();
  QTest::keyClick(f->Memo1, Qt::Key_Escape);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet2);
  EXPECT_EQ(QApplication::focusWidget(), f->Memo1);
  EXPECT_EQ(f->Memo1->toPlainText(), vorher);
  // Tab types a tab character here, since tabChangesFocus is off.
  QTest::keyClick(f->Memo1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f->Memo1);
  const QString getippt = f->Memo1->toPlainText();
  EXPECT_EQ(getippt.size(), vorher.size() + 1);
  EXPECT_EQ(getippt.count(u'\t'), vorher.count(u'\t') + 1);

  // Ctrl+Tab must land on Button2 and Ctrl+Shift+Tab on the tab bar, with the page unchanged.
  const struct {
    Qt::Key taste;
    Qt::KeyboardModifiers mit;
    QWidget* ziel;
  } faelle[] = {
      {Qt::Key_Tab, Qt::ControlModifier, f->Button2},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, f->PageControl1->tabBar()}};
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.taste);
    // The focus goes back to the memo each time, since the previous case moved it away.
    f->Memo1->setFocus();
    QTest::keyClick(f->Memo1, fall.taste, fall.mit);
    EXPECT_EQ(QApplication::focusWidget(), fall.ziel);
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet2) << "the page stays";
    EXPECT_EQ(f->Memo1->toPlainText(), getippt) << "nothing typed";
  }
}

TEST_F(Fenster, TastenDrueckenDenKnopfMitDemFokus) {
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2));
  auto f = starten();
  // A selection by keys enables "Konvertieren", and Space on the entry already selected.
  f->FileListBox1->setFocus();
  // With no current entry, Space selects one and enables the button.
  QTest::keyClick(f->FileListBox1, Qt::Key_Space);
  ASSERT_TRUE(f->Button1->isEnabled());
  // Disabled again: Space on an entry already selected must enable it too.
  f->Button1->setEnabled(false);  // as a run leaves it
  QTest::keyClick(f->FileListBox1, Qt::Key_Space);
  ASSERT_TRUE(f->Button1->isEnabled());
  for (Qt::Key taste : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(taste);
    Antworten a({nein});
    f->Button1->setFocus();
    QTest::keyClick(f->Button1, taste);
    // Space clicks on release, after keyClick returns, hence the short wait before counting boxes.
    QTest::qWait(20);  // Space presses on release, after the event
    ASSERT_EQ(a.boxen().size(), 1u);
    EXPECT_EQ(a.boxen()[0].text, qtext(fenster::frage));
  }
  f->Button2->setFocus();
  QTest::keyClick(f->Button2, Qt::Key_Return);
  EXPECT_FALSE(f->isVisible()) << "\"Beenden\" by Return";
}

TEST_F(Fenster, JedeBoxVorDemFensterAlsSeinKind) {
  // The notice, the question, the journal's message, the summary, and the error box.
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, 2, 1));
  // A backup with four 1.01 records, an empty b.ltr, and a lock record naming b.ltr at four
  // records' size: together they lead to the journal's restore message.
  schreiben(tv.datei(std::string(konv::sicherung_name)), beispiel::altdatei(konv::Satz_1_01, 4, 2));
  schreiben(tv.datei("b.ltr"), Bytes{});
  schreiben(tv.datei(std::string(konv::sperr_name)),
            zeile_bytes(konv::vermerk_zeile("b.ltr", 4 * konv::Satz_1_01.groesse)));
  auto f = starten();
  std::vector<Box> boxen;
  {
    f->Button1->setEnabled(true);
    f->RadioButton1->setAutoExclusive(false);
    f->RadioButton1->setChecked(false);
    Antworten a({ok});
    klicken(f->Button1);
    boxen.insert(boxen.end(), a.boxen().begin(), a.boxen().end());
    f->RadioButton1->setChecked(true);
    f->RadioButton1->setAutoExclusive(true);
  }
  {
    // Three answers: the question, the journal's restore message, and the summary.
    Antworten a({ja, ok, ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 3u);
    EXPECT_TRUE(a.boxen()[1].text.contains(QStringLiteral("wiederhergestellt")));
    EXPECT_TRUE(a.boxen()[2].text.startsWith(QStringLiteral("2 Dateien konvertiert")));
    boxen.insert(boxen.end(), a.boxen().begin(), a.boxen().end());
  }
  {
    // A directory in the marker's place: the marker fails, the error box shows it.
    testhilfe::entfernen(tv.datei("Version.ver"));
    // A directory where the marker file must be written, so writing the marker fails.
    verzeichnis_anlegen(tv.datei("Version.ver"));
    // Enabled by hand, since the earlier run disabled the button.
    f->Button1->setEnabled(true);
    Antworten a({ja, ok});
    klicken(f->Button1);
    ASSERT_EQ(a.boxen().size(), 2u);
    EXPECT_EQ(a.boxen()[1].symbol, Kastensymbol::fehler);
    // After the message, what the stopped command had done: nothing left to convert.
    EXPECT_EQ(a.boxen()[1].text, QStringLiteral("E/A-Fehler 103.\n\"") +
                                     qtext(tv.datei("Version.ver")) +
                                     QStringLiteral("\": ist ein Verzeichnis\n\n") +
                                     QStringLiteral("Es wurde keine Datei konvertiert.\n\n") +
                                     QStringLiteral("Nicht verändert:\na.ltr: bereits im Format "
                                                    "der Version 4.xx, nicht verändert\nb.ltr: "
                                                    "bereits im Format der Version 4.xx, nicht "
                                                    "verändert"));
    boxen.insert(boxen.end(), a.boxen().begin(), a.boxen().end());
  }
  // 1 + 3 + 2 boxes from the three blocks.
  ASSERT_EQ(boxen.size(), 6u);
  for (const Box& b : boxen) {
    EXPECT_EQ(b.eltern, f.get()) << b.text.toStdString();
    EXPECT_TRUE(b.im_vordergrund) << b.text.toStdString();
  }
}

// A box taller than the screen takes the screen: the whole text in it, to scroll, and its
// button on the screen and pressed by Return. A short one keeps the size Qt gives it.
TEST_F(Fenster, BoxPasstAufDenBildschirm) {
  auto f = starten();
  // 3 lines fit easily; 200 lines are taller than the screen.
  for (int zeilen : {3, 200}) {
    SCOPED_TRACE(zeilen);
    std::string text;
    for (int i = 0; i < zeilen; ++i) text += "Zeile " + std::to_string(i) + "\n";
    QRect box, knopf, frei;
    QString gezeigt;
    bool offen_nach_return = true;
    // Once the box is up and its focus set, which a slow build may take a while for.
    std::function<void(int)> pruefen = [&](int versuche) {
      auto* b = dynamic_cast<Kasten*>(QApplication::activeModalWidget());
      if (b == nullptr || !b->isVisible() || !b->isAncestorOf(QApplication::focusWidget())) {
        if (versuche > 0)
          QTimer::singleShot(20, [&, versuche] { pruefen(versuche - 1); });
        else if (b != nullptr)
          b->reject();  // never ready: the assertions below fail
        return;
      }
      // frameGeometry includes the window frame, so the whole box must fit the free screen area.
      box = b->frameGeometry();
      frei = b->screen()->availableGeometry();
      QAbstractButton* k = b->knoepfe().value(0);
      knopf = QRect(k->mapToGlobal(QPoint(0, 0)), k->size());
      gezeigt = b->text();
      // Return goes to the focused widget. A box still open afterwards is rejected, so that
      // informieren returns.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      offen_nach_return = b->isVisible();
      if (offen_nach_return) b->reject();
    };
    // Queued before informieren, whose modal loop then runs it.
    QTimer::singleShot(0, [&] { pruefen(500); });
    f->informieren(text);
    EXPECT_EQ(gezeigt, qtext(text));
    EXPECT_TRUE(frei.contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " in "
        << frei.width() << "x" << frei.height();
    EXPECT_TRUE(frei.contains(knopf));
    EXPECT_FALSE(offen_nach_return);
    if (zeilen == 3) {
      EXPECT_LT(box.height(), frei.height() / 2) << "short: Qt's own size";
    }
  }
}

TEST_F(Fenster, FortschrittWaehrendDesLaufs) {
  // Five progress steps' worth of records in a.ltr, plus 10 records in b.ltr.
  const std::uint64_t saetze = 5 * fenster::fortschritt_schritt;
  schreiben(tv.datei("a.ltr"), beispiel::altdatei(konv::Satz_1_01, saetze, 1));
  schreiben(tv.datei("b.ltr"), beispiel::altdatei(konv::Satz_1_01, 10, 2));
  auto f = starten();
  waehlen(*f);
  const QRect leiste_vorher = f->Panel1->geometry();

  struct Probe {
    bool sichtbar, warten, box_offen;
    int breite;
  };
  std::vector<Probe> proben;
  QTimer messen;
  // Interval 0 fires on each pass of the event loop the run allows, taking one sample each time.
  messen.setInterval(0);
  QObject::connect(&messen, &QTimer::timeout, [&] {
    // Samples are taken only while the run is going.
    if (!f->laeuft()) return;
    bool box_offen = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      box_offen = box_offen || (dynamic_cast<Kasten*>(w) && w->isVisible());
    const QCursor* c = QApplication::overrideCursor();
    proben.push_back({f->Fortschrittsleiste->isVisible(), c && c->shape() == Qt::WaitCursor,
                      box_offen, f->Fortschrittsleiste->width()});
    // Input is not taken during the run.
    QTest::mouseClick(f->Button2, Qt::LeftButton);
  });
  messen.start();
  Antworten a({ja, ok});
  klicken(f->Button1);
  messen.stop();

  // At least 4 samples, so the window must have been repainted several times.
  ASSERT_GE(proben.size(), 4u) << "repainted between files and within them";
  int vorher = -1;
  for (const Probe& p : proben) {
    EXPECT_TRUE(p.sichtbar);
    EXPECT_TRUE(p.warten) << "the wait cursor";
    EXPECT_FALSE(p.box_offen) << "the question is gone before the work begins";
    // The bar's width never shrinks from one sample to the next.
    EXPECT_GE(p.breite, vorher);
    EXPECT_EQ(f->Fortschrittsleiste->parentWidget(), f->Panel1);
    vorher = p.breite;
  }
  EXPECT_GT(proben.back().breite, proben.front().breite);
  EXPECT_LE(proben.back().breite, f->Panel1->width());
  EXPECT_TRUE(f->isVisible()) << "the click on \"Beenden\" went nowhere";
  EXPECT_FALSE(f->Fortschrittsleiste->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(f->Panel1->geometry(), leiste_vorher) << "the layout stays as it is";
  ASSERT_EQ(a.boxen().size(), 2u);
  EXPECT_TRUE(
      a.boxen()[1].text.startsWith(QStringLiteral("2 Dateien konvertiert und geprüft (%1 Sätze).")
                                       .arg(QString::fromStdString(konv::zahl_text(saetze + 10)))));
}

TEST_F(Fenster, SchliessenWartetAufDenLauf) {
  const Bytes daten = beispiel::altdatei(konv::Satz_1_01, 4 * fenster::fortschritt_schritt, 1);
  schreiben(tv.datei("a.ltr"), daten);
  auto f = starten();
  waehlen(*f);
  QTimer schliessen;
  schliessen.setInterval(0);
  int versucht = 0;
  // Tries to close on every tick during the run; the window must stay until the command returns.
  QObject::connect(&schliessen, &QTimer::timeout, [&] {
    if (f->laeuft()) {
      ++versucht;
      f->close();
    }
  });
  schliessen.start();
  Antworten a({ja, ok});
  klicken(f->Button1);
  schliessen.stop();
  ASSERT_GT(versucht, 0) << "closed while the run went on";
  ASSERT_EQ(a.boxen().size(), 2u);
  EXPECT_TRUE(a.boxen()[1].text.startsWith(QStringLiteral("1 Datei konvertiert und geprüft")))
      << a.boxen()[1].text.toStdString();
  // a.ltr now holds all of its records at the Satz_3_00 size.
  EXPECT_EQ(lesen(tv.datei("a.ltr")).size(),
            4 * fenster::fortschritt_schritt * konv::Satz_3_00.groesse);
  EXPECT_TRUE(vorhanden(tv.datei("Version.ver")));
  EXPECT_FALSE(f->isVisible()) << "closed once the command has returned";
}

TEST(Start, StilUndUebersetzung) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  {
    // A missing style is reported in a box with the single button "&Schließen".
    Antworten a({QStringLiteral("&Schließen")});
    EXPECT_FALSE(
        stil_aktivieren(*app, QStringLiteral("Lavender Classico"), QStringLiteral(":/nirgends")));
    ASSERT_EQ(a.boxen().size(), 1u);
    EXPECT_EQ(a.boxen()[0].text, QStringLiteral("Stil 'Lavender Classico' nicht gefunden"));
    EXPECT_EQ(a.boxen()[0].knoepfe, QStringList{QStringLiteral("&Schließen")});
  }
  // Style names match without regard to case.
  EXPECT_TRUE(stil_aktivieren(*app, QStringLiteral("lavender CLASSICO")));
  EXPECT_FALSE(app->styleSheet().isEmpty());
  // Cleared, so later tests see no style sheet.
  app->setStyleSheet(QString());

  ASSERT_TRUE(qt_deutsch_laden(*app));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  EXPECT_FALSE(programmpfad().empty());
  EXPECT_TRUE(programmpfad().ends_with('/'));
}

int main(int argc, char** argv) {
  // Set before Anwendung constructs the application object; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Constructed after InitGoogleTest, which removes gtest's own flags from argc and argv first.
  Anwendung app(argc, argv);
  return RUN_ALL_TESTS();
}
