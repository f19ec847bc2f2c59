/*
 * Builds the main window's controls from the shared layout table, keeps them in an array indexed
 * by Element, and carries out the form's operations with Qt Widgets. The constructor first creates
 * every control through aufbauen, then takes typed pointers, sets up the font, the progress bar,
 * the help text, the file list and one focus chain, and routes clicks through ausfuehren. Any
 * resize of the window, or of a control that has children, places the children again at the
 * current scale skala_. A run goes arbeit_beginnt, then fortschritt any number of times, then
 * arbeit_endet. Between the first and the last, an application-wide filter swallows input but lets
 * painting and the close through. rahmen_abwarten waits for the window manager's frame, then
 * shrinks and places the window.
 */
#include "ui/qt/Unit1.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>

#include "ui/gemeinsam/kastenmass.hpp"
#include "ui/gemeinsam/platzierung.hpp"
#include "ui/gemeinsam/texte.hpp"
#include "ui/qt/anwendung.hpp"
#include "ui/qt/x11.hpp"

// Anwendung::notify shows its error box over this window; while it is null the box stands alone.
TForm1* Form1 = nullptr;

using fenster::Element;

namespace {

QColor farbe(fenster::Farbe f) { return {f.rot, f.gruen, f.blau}; }

// Colours only what the row sets: a text colour goes to all three text roles, and a background
// needs autofill, or the Window colour is never painted.
void einfaerben(QWidget* w, const fenster::Steuerelement& s) {
  QPalette p = w->palette();
  if (s.schrift)
    for (auto rolle : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(rolle, farbe(*s.schrift));
  if (s.hintergrund) {
    p.setColor(QPalette::Base, farbe(*s.hintergrund));
    p.setColor(QPalette::Window, farbe(*s.hintergrund));
    w->setAutoFillBackground(true);
  }
  w->setPalette(p);
}

}  // namespace

// While a run goes on, the input goes nowhere; the window manager's close still comes through.
class TForm1::Eingabesperre final : public QObject {
 public:
  // Installed on the application object, so every event of every object passes through it until
  // the destructor removes it again when sperre_ is reset.
  Eingabesperre() { QCoreApplication::instance()->installEventFilter(this); }
  ~Eingabesperre() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  // Returning true swallows keys, mouse, wheel and touch, and shortcuts with their overrides too,
  // so no accelerator fires; Close, Paint and Resize still pass.
  bool eventFilter(QObject*, QEvent* e) override {
    return e->isInputEvent() || e->type() == QEvent::Shortcut ||
           e->type() == QEvent::ShortcutOverride;
  }
};

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  // Must come first: element() returns null for each row until aufbauen has stored it.
  aufbauen();
  setWindowIcon(QIcon(QStringLiteral(":/bibloran-konverter.png")));  // the Windows icon's 48 px
  // Each cast relies on the art the layout table gives that element.
  Panel1 = static_cast<QFrame*>(element(Element::Panel1));
  Button1 = static_cast<QPushButton*>(element(Element::Button1));
  Button2 = static_cast<QPushButton*>(element(Element::Button2));
  PageControl1 = static_cast<QTabWidget*>(element(Element::PageControl1));
  TabSheet1 = element(Element::TabSheet1);
  TabSheet2 = element(Element::TabSheet2);
  RadioButton1 = static_cast<QRadioButton*>(element(Element::RadioButton1));
  GroupBox1 = static_cast<QGroupBox*>(element(Element::GroupBox1));
  FileListBox1 = static_cast<QListWidget*>(element(Element::FileListBox1));
  Memo1 = static_cast<QPlainTextEdit*>(element(Element::Memo1));
  Memo2 = static_cast<QPlainTextEdit*>(element(Element::Memo2));
  Label1 = static_cast<QLabel*>(element(Element::Label1));
  Label2 = static_cast<QLabel*>(element(Element::Label2));
  RadioButton2 = static_cast<QRadioButton*>(element(Element::RadioButton2));

  setWindowFlag(Qt::WindowStaysOnTopHint);
  QFont schrift;
  QStringList familien;
  for (auto f : fenster::schriftarten) familien << qtext(f);
  schrift.setFamilies(familien);
  // The design size; skalieren later sets this times the scale factor.
  schrift.setPointSize(fenster::schrift_punkte);
  setFont(schrift);

  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(1);
  // A child of Panel1, so it is clipped to the panel; fortschritt_setzen gives it its place and
  // width.
  Fortschrittsleiste = new QFrame(Panel1);
  Fortschrittsleiste->setObjectName(QStringLiteral("Fortschrittsleiste"));
  Fortschrittsleiste->setAutoFillBackground(true);
  QPalette fp = Fortschrittsleiste->palette();
  // With autofill on, the Window role is what fills the bar, so it shows in the style's highlight
  // colour.
  fp.setColor(QPalette::Window, fp.color(QPalette::Highlight));
  Fortschrittsleiste->setPalette(fp);
  Fortschrittsleiste->hide();

  PageControl1->setCurrentWidget(element(fenster::aktive_seite));
  FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListBox1->setUniformItemSizes(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab types a tab character here, which is why eventFilter gives Ctrl+Tab the move along the
  // chain.
  Memo1->setTabChangesFocus(false);
  QString hilfe;
  // The lines are joined by single newlines, with none before the first; with the lines "a" and
  // "b" the text becomes "a\nb", then a blank line and the version line.
  for (const auto& zeile : fenster::hilfetext)
    hilfe += (hilfe.isEmpty() ? "" : "\n") + qtext(zeile);
  hilfe += "\n\n" + qtext(fenster::versionszeile());
  Memo1->setPlainText(hilfe);
  for (auto* memo : {Memo1, Memo2}) memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  // The data files of Pfad, the directory that "Konvertieren" converts; read once.
  for (const auto& name : konv::listen_namen(konv::system_dateisystem(), Pfad)) {
    auto* eintrag = new QListWidgetItem(qtext(name), FileListBox1);
    // Width 0 leaves the width to the list; the fixed row height is scaled again in skalieren.
    eintrag->setSizeHint(QSize(0, fenster::zeilenhoehe));
    eintrag->setToolTip(eintrag->text());  // a name wider than the list, whole
  }

  // One focus chain in the table's order; of the radio buttons only the checked one is a stop.
  // The page control passes the focus to its tabs; both stand at its place in the chain.
  std::vector<QWidget*> stopps;
  for (Element e : fenster::fokuskette()) {
    stopps.push_back(element(e));
    if (e == Element::PageControl1) stopps.push_back(PageControl1->tabBar());
  }
  // Links each stop to the next; the chain A, PageControl1, B gives the pairs A to PageControl1,
  // PageControl1 to its tab bar, and the tab bar to B.
  for (std::size_t i = 1; i < stopps.size(); ++i) setTabOrder(stopps[i - 1], stopps[i]);
  for (QRadioButton* r : {RadioButton1, RadioButton2}) {
    // A checked button takes Tab focus; an unchecked one only takes focus by click. toggled keeps
    // this current, so Tab reaches only the checked one of the pair.
    auto stopp = [r](bool an) { r->setFocusPolicy(an ? Qt::StrongFocus : Qt::ClickFocus); };
    stopp(r->isChecked());
    connect(r, &QRadioButton::toggled, this, stopp);
  }

  // Each handler gets its sender as in the form's event methods, and each runs inside ausfuehren.
  connect(Button1, &QPushButton::clicked, this,
          [this] { ausfuehren([this] { Button1Click(Button1); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { ausfuehren([this] { Button2Click(Button2); }); });
  // A new selection, by mouse or keys, and a click on the entry already selected.
  auto gewaehlt = [this] { ausfuehren([this] { FileListBox1Click(FileListBox1); }); };
  connect(FileListBox1, &QListWidget::itemSelectionChanged, this, gewaehlt);
  // The selection does not change when the selected entry is clicked again, so only this signal
  // covers that case.
  connect(FileListBox1, &QListWidget::itemClicked, this, gewaehlt);
  FileListBox1->installEventFilter(this);  // Space on the entry already selected
  Memo1->installEventFilter(this);         // Ctrl+Tab leaves it
}

TForm1::~TForm1() = default;

// Walks the table in order and reads element(s.eltern), so a parent's row must come before its
// children's rows; the Form1 row takes this window itself.
void TForm1::aufbauen() {
  for (const auto& s : fenster::gestaltung()) {
    QWidget* eltern = s.element == Element::Form1 ? nullptr : element(s.eltern);
    const QString text = qtext(s.text);
    QWidget* w = nullptr;
    switch (s.art) {
      case fenster::Art::fenster:
        w = this;
        setWindowTitle(text);
        resize(s.breite, s.hoehe);
        break;
      case fenster::Art::panel:
        w = new QFrame(eltern);
        break;
      case fenster::Art::knopf: {
        auto* k = new QPushButton(text, eltern);
        // Without auto-default, Return is not taken by a focused button's default handling; the
        // event filter presses the button instead.
        k->setAutoDefault(false);
        k->installEventFilter(this);  // Return and Enter press it
        w = k;
        break;
      }
      case fenster::Art::seitenregister:
        w = new QTabWidget(eltern);
        break;
      case fenster::Art::seite:
        // Made without a parent; addTab reparents it to the tab widget, which also sizes it, so it
        // is left out of the placement below.
        w = new QWidget;
        static_cast<QTabWidget*>(eltern)->addTab(w, text);
        break;
      case fenster::Art::optionsfeld:
        w = new QRadioButton(text, eltern);
        break;
      case fenster::Art::beschriftung:
        w = new QLabel(text, eltern);
        break;
      case fenster::Art::gruppe:
        w = new QGroupBox(text, eltern);
        break;
      case fenster::Art::dateiliste:
        w = new QListWidget(eltern);
        break;
      case fenster::Art::memo: {
        auto* m = new QPlainTextEdit(eltern);
        m->setPlainText(text);
        w = m;
        break;
      }
    }
    elemente_[static_cast<std::size_t>(s.element)] = w;
    w->setObjectName(qtext(s.name));
    einfaerben(w, s);
    if (!s.aktiviert) w->setEnabled(false);
    if (!s.sichtbar) w->hide();
    if (s.art != fenster::Art::fenster && s.art != fenster::Art::seite) {
      // First placement against the parent's design size from the table at scale 1; later resizes
      // go through ausrichten with the real size.
      const fenster::Steuerelement& p = fenster::gestaltung(s.eltern);
      const auto r = fenster::anordnen(s.element, {p.breite, p.hoehe});
      w->setGeometry(r.links, r.oben, r.breite, r.hoehe);
    }
    if (s.art == fenster::Art::beschriftung) w->adjustSize();  // the width follows the text
    // Controls with children get the filter, so that their resize places the children again; the
    // window itself does this in resizeEvent.
    if (!fenster::kinder(s.element).empty() && w != this) w->installEventFilter(this);
  }
}

// Children with no alignment keep their place, and pages are sized by their tab widget; the others
// are placed against the parent's current size at skala_.
void TForm1::ausrichten(Element eltern) {
  const QWidget* p = element(eltern);
  for (Element k : fenster::kinder(eltern)) {
    if (fenster::gestaltung(k).ausrichtung == fenster::Ausrichtung::keine ||
        fenster::gestaltung(k).art == fenster::Art::seite)
      continue;
    const auto r = fenster::anordnen(k, {p->width(), p->height()}, skala_);
    element(k)->setGeometry(r.links, r.oben, r.breite, r.hoehe);
  }
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ausrichten(Element::Form1);
}

bool TForm1::eventFilter(QObject* o, QEvent* e) {
  // Scans the whole table to find which element o is; Panel1 also places the progress bar again
  // for the share it shows.
  if (e->type() == QEvent::Resize) {
    for (const auto& s : fenster::gestaltung())
      if (element(s.element) == o) ausrichten(s.element);
    if (o == Panel1) fortschritt_setzen(anteil_);
  } else if (e->type() == QEvent::KeyPress) {
    auto* k = qobject_cast<QPushButton*>(o);
    const int taste = static_cast<QKeyEvent*>(e)->key();
    // The selection does not change on Space over the entry already selected, so the handler is
    // run here. The key is not swallowed and still reaches the list.
    if (o == FileListBox1 && taste == Qt::Key_Space && FileListBox1->currentItem() &&
        FileListBox1->currentItem()->isSelected())
      ausfuehren([this] { FileListBox1Click(FileListBox1); });
    // Tab types a tab in the help text; Ctrl+Tab goes on along the chain, not to the next page.
    if (o == Memo1 && (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ControlModifier) &&
        (taste == Qt::Key_Tab || taste == Qt::Key_Backtab)) {
      // Ctrl+Tab goes forward and Ctrl+Shift+Tab, which arrives as Backtab, goes back.
      focusNextPrevChild(taste == Qt::Key_Tab);
      return true;
    }
    // k is set only for push buttons. Return and Enter are consumed even on a disabled button, so
    // they never reach the dialog default.
    if (k && (taste == Qt::Key_Return || taste == Qt::Key_Enter)) {
      if (k->isEnabled()) k->click();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  bool CanClose = true;
  // The input lock lets the window manager's close through, so FormCloseQuery decides during a run
  // as well; with false the window stays open.
  FormCloseQuery(this, CanClose);
  if (!CanClose) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

// The leading :: reaches the free function of anwendung, which this member of the same name would
// hide.
void TForm1::fehler_zeigen(const std::string& text) { ::fehler_zeigen(this, text); }

QString TForm1::name_von(const QWidget* w) const {
  if (w == nullptr) return {};
  // The tab bar is not in the table; it reports the page control's name, the same place it takes
  // in the focus chain.
  if (w == PageControl1->tabBar()) return qtext(fenster::gestaltung(Element::PageControl1).name);
  for (const auto& s : fenster::gestaltung())
    if (element(s.element) == w) return qtext(s.name);
  if (const auto* k = qobject_cast<const QAbstractButton*>(w)) return k->text();
  return w->objectName();
}

// Checks every 20 ms. The attempt counter is shared by both phases. If the frame appears after 10
// ticks, 90 attempts remain for waiting on the new outer size; each phase gives up when the
// counter runs out.
void TForm1::rahmen_abwarten() {
  auto* warten = new QTimer(this);
  warten->setInterval(20);
  struct Stand {
    int versuche = 100;
    bool eingepasst = false;
    fenster::Groesse vorher{};  // before the window was made to fit
  };
  // Shared state, because the timer's lambda outlives this call and must keep its counts from tick
  // to tick.
  auto stand = std::make_shared<Stand>();
  connect(warten, &QTimer::timeout, this, [this, warten, stand] {
    // Frame and client size are equal until the window manager has added its decoration.
    const bool gerahmt = frameGeometry().size() != size();
    if (!gerahmt && --stand->versuche > 0) return;
    if (!stand->eingepasst) {
      stand->eingepasst = true;
      stand->vorher = aussen();
      if (einpassen()) return;  // placed once the window manager has taken the new size
    } else {
      const fenster::Groesse a = aussen();
      if (a.breite == stand->vorher.breite && a.hoehe == stand->vorher.hoehe &&
          --stand->versuche > 0)
        return;
    }
    platzieren();
    warten->stop();
    warten->deleteLater();
    if (qEnvironmentVariableIsSet("BIBLORAN_FOKUS_MELDEN"))
      QTimer::singleShot(300, this, [this] { beschriftungen_melden(); });
  });
  warten->start();
}

void TForm1::beschriftungen_melden() const {
  // Where each caption's text stands on the screen, in its pixels: from its first to its last
  // letter on the row through its middle, for a test that looks for it in a screenshot.
  const double s = pixel_je_einheit();
  // Window origin in Qt units, times the ratio, gives device pixels.
  const QPoint innen = mapToGlobal(QPoint(0, 0)) * s;
  for (Element e : {Element::RadioButton2, Element::RadioButton1, Element::Label1, Element::Label2,
                    Element::GroupBox1, Element::Button1, Element::Button2}) {
    const QWidget* w = element(e);
    const QFontMetrics fm = w->fontMetrics();
    const QString text = qtext(fenster::gestaltung(e).text);
    const int breite = fm.horizontalAdvance(text);
    int links = 0, mitte = w->height() / 2;
    // Radio text starts after the indicator and its spacing, button text is centred, the group box
    // title is centred in its label rectangle, and labels start at 0.
    if (e == Element::RadioButton1 || e == Element::RadioButton2) {
      links = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
              w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    } else if (e == Element::Button1 || e == Element::Button2) {
      links = (w->width() - breite) / 2;
    } else if (e == Element::GroupBox1) {
      QStyleOptionGroupBox o;
      o.initFrom(w);
      o.text = text;
      o.subControls = QStyle::SC_GroupBoxLabel;
      const QRect r =
          w->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, w);
      links = r.x() + (r.width() - breite) / 2;
      mitte = r.center().y();
    }
    const QPoint a = w->mapTo(this, QPoint(links, mitte));
    const QPoint p = innen + QPoint(qRound(a.x() * s), qRound(a.y() * s));
    // From its first letter to just past its last, the row, the text's width.
    const int b = qRound(breite * s);
    // Prints name, left x, right x plus two, row y and width. At ratio 2, a 40-unit text at x 100
    // prints 100 182 y 80.
    std::fprintf(stderr, "Beschriftung %s %d %d %d %d\n", qPrintable(name_von(w)), p.x(),
                 p.x() + b + 2, p.y(), b);
  }
  std::fflush(stderr);
}

void TForm1::informieren(const std::string& text) {
  // One OK button, which is also the default.
  kasten_zeigen(this, qtext(fenster::informationen), qtext(text), Kastensymbol::information,
                {qtext(fenster::knopf_ok)}, 0);
}

bool TForm1::fragen(const std::string& text) {
  // Ja is index 0. Nein gives 1 and a close gives -1, both false.
  const bool antwort =
      kasten_zeigen(this, qtext(fenster::informationen), qtext(text), Kastensymbol::information,
                    {qtext(fenster::knopf_ja), qtext(fenster::knopf_nein)}, 0) == 0;
  // The box is gone from the screen before any work begins.
  repaint();
  // Only paint and other non-input events run, so a click queued meanwhile is not acted on yet.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return antwort;
}

bool TForm1::ist_markiert(Element e) const {
  // e must be a radio button row, since the cast is not checked.
  return static_cast<const QRadioButton*>(element(e))->isChecked();
}

void TForm1::markieren(Element e) { static_cast<QRadioButton*>(element(e))->setChecked(true); }

int TForm1::eintraege(Element e) const {
  return static_cast<const QListWidget*>(element(e))->count();
}

void TForm1::aktivieren(Element e, bool an) { element(e)->setEnabled(an); }

int TForm1::breite(Element e) const { return element(e)->width(); }

// Keeps y; x is in the parent's coordinates and Qt units.
void TForm1::links_setzen(Element e, int links) { element(e)->move(links, element(e)->y()); }

void TForm1::seite_zeigen(Element e) { PageControl1->setCurrentWidget(element(e)); }

void TForm1::text_setzen(Element e, std::u16string_view text) {
  // The UTF-16 data is taken as it is, with no re-encoding.
  static_cast<QPlainTextEdit*>(element(e))
      ->setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

double TForm1::pixel_je_einheit() const {
  const QWindow* w = windowHandle();
  // The ratio of the window's own screen once a native window exists, else the primary screen's.
  return w ? w->devicePixelRatio() : QGuiApplication::primaryScreen()->devicePixelRatio();
}

fenster::Groesse TForm1::bildschirm() const {
  if (const auto b = x11::bildschirm()) return {b->width(), b->height()};
  const QSizeF s = QSizeF(QGuiApplication::primaryScreen()->size()) * pixel_je_einheit();
  return {qRound(s.width()), qRound(s.height())};
}

// The X11 frame is asked for only while the window shows; before that, Qt's frame geometry is
// scaled to pixels.
fenster::Groesse TForm1::aussen() const {
  if (isVisible())
    if (const auto r = x11::rahmen(windowHandle())) return {r->width(), r->height()};
  const QSizeF s = QSizeF(frameGeometry().size()) * pixel_je_einheit();
  return {qRound(s.width()), qRound(s.height())};
}

void TForm1::fenster_setzen(int links, int oben) {
  const double s = pixel_je_einheit();
  // Pixels to units rounded; 301 at ratio 1.5 gives 201.
  const QPoint ecke(qRound(links / s), qRound(oben / s));
  move(ecke);
  // Qt's units, and its frame widths in them, are rounded: on X11 the frame is put there itself.
  if (isVisible()) x11::verschieben(windowHandle(), {links, oben});
}

bool TForm1::einpassen() {
  const fenster::Groesse b = bildschirm(), a = aussen();
  const double s = pixel_je_einheit();
  // The frame in pixels: an outer size of 820x640 around a client of 800x600 at ratio 1 gives
  // 20x40.
  const fenster::Groesse rahmen{a.breite - qRound(width() * s), a.hoehe - qRound(height() * s)};
  const double g = fenster::fenster_skala(b, rahmen, 1.0, s);
  // Only ever shrinks: a factor not below the current scale, allowing 1e-9 for rounding, leaves
  // the layout alone.
  if (g >= skala_ - 1e-9) return false;
  skalieren(g);
  return true;
}

void TForm1::skalieren(double g) {
  // The whole layout and its font by the same factor, so that every control and text shows.
  skala_ = g;
  QFont f = font();
  f.setPointSizeF(fenster::schrift_punkte * g);
  setFont(f);
  const auto& form = fenster::gestaltung(Element::Form1);
  for (const auto& st : fenster::gestaltung()) {
    if (st.art == fenster::Art::fenster || st.art == fenster::Art::seite) continue;
    if (st.ausrichtung == fenster::Ausrichtung::keine) {
      // Unaligned controls are placed at the scaled design position, with no parent size; aligned
      // ones follow in ausrichten below.
      const auto r = fenster::anordnen(st.element, {}, g);
      element(st.element)->setGeometry(r.links, r.oben, r.breite, r.hoehe);
    }
    // The font has changed, so captions are sized to their text again.
    if (st.art == fenster::Art::beschriftung) element(st.element)->adjustSize();
    if (st.art == fenster::Art::dateiliste)
      for (int i = 0; i < FileListBox1->count(); ++i)
        FileListBox1->item(i)->setSizeHint(QSize(0, qRound(fenster::zeilenhoehe * g)));
  }
  // A 600x400 design at 0.75 becomes 450x300.
  resize(qRound(form.breite * g), qRound(form.hoehe * g));
  // Called directly, because resize sends no resize event when the size stays the same.
  ausrichten(Element::Form1);
}

void TForm1::schliessen() { close(); }

void TForm1::arbeit_beginnt() {
  // The lock comes first, so nothing typed during the rest of the setup reaches the form.
  sperre_ = std::make_unique<Eingabesperre>();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  fortschritt_setzen(0);
  Fortschrittsleiste->show();
  // Painted at once, because the work runs before the event loop gets control back.
  Panel1->repaint();
}

void TForm1::fortschritt(const fenster::Fortschritt& f) {
  fortschritt_setzen(f.anteil);
  Panel1->repaint();
  // Events run here, but the lock swallows all input.
  QCoreApplication::processEvents();  // paint and the close; the input goes nowhere
}

void TForm1::arbeit_endet() {
  Fortschrittsleiste->hide();
  QApplication::restoreOverrideCursor();
  // Reverse order of arbeit_beginnt; removing the lock lets input reach the form again.
  sperre_.reset();
}

void TForm1::fortschritt_setzen(double anteil) {
  // Kept, so that a resize of Panel1 can place the bar again for the same share.
  anteil_ = anteil;
  const int h = fenster::fortschritt_hoehe;
  // Width truncates: a panel 400 wide at 0.375 gives 150, and a share of 0 gives an empty bar
  // along the panel's bottom.
  Fortschrittsleiste->setGeometry(0, Panel1->height() - h,
                                  static_cast<int>(Panel1->width() * anteil), h);
}
