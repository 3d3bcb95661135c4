// The main window on real widgets: every control under its name with its built-in
// texts, page switching, the layout at the smallest window size, the options page and
// the help buttons.
#include "app/main_window.h"
#include "control_keys.h"
#include "controls/qe_path_progress_bar.h"
#include "fake_dialogs.h"
#include "platform/program_folder.h"
#include "window_fixture.h"
#include "ui/colour_panel.h"
#include "ui/file_dialog.h"
#include "ui/help_page.h"
#include "ui/options_page.h"
#include "ui/search_page.h"
#include "ui/single_file_page.h"
#include "ui/sound.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kwerda;
using kwerda::test::FakeDialogs;

namespace {

// Each sound request is recorded as "event:ID" or "file:PATH", in the order asked. Tests compare
// the whole list with the one they expect, and nothing is played.
class RecordingSound : public SoundPlayer {
public:
    QStringList played;
    void playEvent(const QString& id) override { played << QStringLiteral("event:") + id; }
    void playFile(const QString& path) override { played << QStringLiteral("file:") + path; }
};

// The Qt property behind a language key's property name.
QByteArray qtProperty(const QObject* object, const QString& property) {
    // Caption becomes "title" on classes that have that property, such as QGroupBox, and "text"
    // everywhere else.
    if (property == QLatin1String("Caption"))
        return object->metaObject()->indexOfProperty("title") >= 0 ? "title" : "text";
    if (property == QLatin1String("Hint"))
        return "toolTip";
    if (property == QLatin1String("Filter"))
        return "filter";
    // Any other name is used as it is, so a key whose name matches no Qt property fails the index
    // check in everyControlKeyHasItsText.
    return property.toLatin1();   // Path, URL
}

// Members are built in declaration order and destroyed in reverse. The window is therefore
// destroyed before the sound, dialogs and home folder it was given, and never outlives them.
struct Fixture {
    QTemporaryDir home;
    FakeDialogs dialogs;
    RecordingSound sound;
    std::unique_ptr<TGlowna> window;
    // The window is built in the body, once the temporary home folder and both recorders exist,
    // and gets that folder's path and pointers to the two recorders.
    Fixture() { window = std::make_unique<TGlowna>(home.path(), &dialogs, &sound); }
};

} // namespace

// Each slot builds its own Fixture, so no window state carries from one test to the next. Each
// slot ending in _data supplies the rows for the slot of the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void everyControlKeyHasItsText_data();
    void everyControlKeyHasItsText();
    void pageButtons_data();
    void pageButtons();
    void defaultStates();
    void messageTexts();
    void sharedPlaceOfMultilineAndWholeWords();
    void smallestWindowCutsNoText_data();
    void smallestWindowCutsNoText();

    void contextLengthAcceptsDigitsOnly();
    void contextLengthValue_data();
    void contextLengthValue();
    void soundControlsFollowPlaySound_data();
    void soundControlsFollowPlaySound();
    void colourPickedThroughDialog();
    void colourDialogCancelled();
    void colourPanelDefaults();
    void soundFileChosen();
    void codePageChoice();
    void endOfSearchSound_data();
    void endOfSearchSound();

    void helpButtons_data();
    void helpButtons();
    void helpFileFollowsMessage();
};

// Checks the window's name, title and minimum size, and that the stack holds the four pages in
// this order. The window must start on page 0 with that page's header button down.
void TestMainWindow::frame() {
    Fixture f;
    TGlowna& w = *f.window;
    QCOMPARE(w.objectName(), QStringLiteral("Glowna"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Kwerda"));
    // This is the same 600 x 420 that smallestWindowCutsNoText lays the pages out at.
    QCOMPARE(w.minimumSize(), QSize(600, 420));
    QCOMPARE(w.Strony->objectName(), QStringLiteral("Strony"));
    QCOMPARE(w.Strony->count(), 4);
    const QStringList pages{"SzukajWPlikach", "PrzeszukajPlik", "Opcje", "Pomoc"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w.Strony->widget(i)->objectName(), pages[i]);
    QCOMPARE(w.currentPage(), 0);
    QVERIFY(w.ZSzukajWPlikach->isChecked());
}

void TestMainWindow::everyControlKeyHasItsText_data() {
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ours");
    // Each key has the form "Component.Property" and is split at its first dot, so "Name.Hint"
    // gives component "Name" and property "Hint".
    for (const auto& k : kwerda::test::kControlKeys) {
        const QString key = QString::fromLatin1(k.key);
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        QTest::newRow(k.key) << key.left(dot) << key.mid(dot + 1)
                             << (k.text ? QString::fromUtf8(k.text) : QString()) << (k.text == nullptr);
    }
}

void TestMainWindow::everyControlKeyHasItsText() {
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(bool, ours);

    Fixture f;
    // findChildren searches the whole tree of children, so the name must be unique across every
    // page and not only on one.
    const QList<QObject*> found = f.window->findChildren<QObject*>(component);
    // A duplicated name fails here, and so does a missing control, before any property of the
    // wrong object is read.
    QCOMPARE(found.size(), 1);
    const QByteArray name = qtProperty(found[0], property);
    const int index = found[0]->metaObject()->indexOfProperty(name);
    QVERIFY2(index >= 0, name.constData());
    // The property must be writable as well as readable, because texts are set through this same
    // name.
    QVERIFY(found[0]->metaObject()->property(index).isWritable());
    const QString value = found[0]->property(name).toString();
    // For ours entries any non-blank text is accepted; for the others the value must equal the
    // built-in text exactly.
    if (ours)
        QVERIFY(!value.trimmed().isEmpty());
    else
        QCOMPARE(value, text);
}

// Each row is a header button and the page it must show. The last row returns to page 0 from the
// page the test starts on.
void TestMainWindow::pageButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("ZPrzeszukajPlik") << "ZPrzeszukajPlik" << 1;
    QTest::newRow("ZOpcje") << "ZOpcje" << 2;
    QTest::newRow("ZPomoc") << "ZPomoc" << 3;
    QTest::newRow("ZSzukajWPlikach") << "ZSzukajWPlikach" << 0;
}

void TestMainWindow::pageButtons() {
    QFETCH(QString, button);
    QFETCH(int, page);
    Fixture f;
    TGlowna& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // ZSzukajWPlikachClick takes a page index; index 2 is "Opcje" in the page list checked by
    // frame.
    w.ZSzukajWPlikachClick(2);  // start elsewhere than the target
    auto* b = w.findChild<QToolButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(w.currentPage(), page);
    // Exactly one header button is down: the clicked one.
    int down = 0;
    // The four header buttons must act as one exclusive group, so counting the checked ones
    // catches a switch that left the previous button down.
    for (QToolButton* hb : {w.ZSzukajWPlikach, w.ZPrzeszukajPlik, w.ZOpcje, w.ZPomoc})
        down += hb->isChecked() ? 1 : 0;
    QCOMPARE(down, 1);
    QVERIFY(b->isChecked());
    // Clicking the button that is down keeps it down.
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->isChecked());
    QCOMPARE(w.currentPage(), page);
}

// Checks the state of a freshly built window that has not been shown: the checkbox ticks, the
// progress bars, the read-only fields, the option texts and the dialogs' extensions.
void TestMainWindow::defaultStates() {
    Fixture f;
    TGlowna& w = *f.window;
    SearchPage& s = *w.SzukajWPlikach;
    QVERIFY(s.WyrazenieRegularne1->isChecked());
    QVERIFY(s.IstotnaWielkoscLiter1->isChecked());
    QVERIFY(!s.TrybWieloliniowy1->isChecked());
    QVERIFY(!s.CaleSlowa1->isChecked());
    QVERIFY(!s.PrzeszukujPlikiTekstowe->isChecked());
    QVERIFY(s.Podkatalogi->isCheckable() && s.Podkatalogi->isChecked());
    QVERIFY(s.Zamieniaj1->isCheckable() && !s.Zamieniaj1->isChecked());
    // The three progress bars, one each on the search, single-file and help pages, all start full
    // at 100 of 100 with the path text "Gotowy".
    for (TQePathProgressBar* bar : {s.Postep, w.PrzeszukajPlik->Stan, w.Pomoc->StanTest}) {
        QCOMPARE(bar->Max(), 100);
        QCOMPARE(bar->Value(), 100);
        QCOMPARE(bar->Path(), QStringLiteral("Gotowy"));
    }
    SingleFilePage& p = *w.PrzeszukajPlik;
    QVERIFY(p.WyrazenieRegularne2->isChecked());
    QVERIFY(p.IstotnaWielkoscLiter2->isChecked());
    QVERIFY(!p.TrybWieloliniowy2->isChecked());
    QVERIFY(!p.CaleSlowa2->isChecked());
    QVERIFY(p.Zamieniaj2->isCheckable() && !p.Zamieniaj2->isChecked());
    QVERIFY(!p.Nastepny->isEnabled());
    QVERIFY(p.PlikEdytora->isReadOnly());
    QVERIFY(!w.Pomoc->NastepnyTest->isEnabled());
    QVERIFY(w.Pomoc->SkroconaPomoc->isReadOnly());

    OptionsPage& o = *w.Opcje;
    QCOMPARE(o.ZnakSeparatora->text(), QStringLiteral(", "));
    QCOMPARE(o.ZnakOtwierajacy->text(), QStringLiteral("["));
    QCOMPARE(o.ZnakZamykajacy->text(), QStringLiteral("]"));
    // All four option fields are limited to three characters; contextLengthAcceptsDigitsOnly
    // depends on this limit when it refuses a fourth digit.
    for (QLineEdit* e : {o.ZnakSeparatora, o.ZnakOtwierajacy, o.ZnakZamykajacy, o.IloscZnakowOtoczenia})
        QCOMPARE(e->maxLength(), 3);
    QCOMPARE(o.IloscZnakowOtoczenia->text(), QStringLiteral("20"));
    QVERIFY(!o.OtworzPoZapisaniu->isChecked());
    QVERIFY(!o.OdtwarzajDzwiek->isChecked());
    QVERIFY(o.DomyslnyDzwiekInformacji->isChecked());
    QVERIFY(o.PlikDzwieku->text().isEmpty());
    QVERIFY(!o.WyborJezyka->isEditable());

    // The file dialogs' default extensions.
    const QList<QPair<QString, QString>> extensions{
        {"DialogZapisywaniaWynikow", "kws"}, {"DialogOtwieraniaWynikow", "kws"},
        {"DialogEksportuWynikow", "txt"},    {"DialogZapisywaniaUstawien", "kwe"},
        {"DialogOtwieraniaUstawien", "kwe"}, {"DialogOtwieraniaDzwieku", "wav"},
        {"DialogOtwieraniaPliku", ""},       {"DialogZapisywaniaPliku", ""}};
    // Each dialog is looked up by object name among the window's children. The two dialogs for
    // arbitrary files must have no default extension.
    for (const auto& [name, ext] : extensions) {
        auto* d = w.findChild<FileDialog*>(name);
        QVERIFY2(d, qPrintable(name));
        QCOMPARE(d->defaultExt(), ext);
    }
}

// In message strings '#' marks a break. In the labels each '#' becomes one newline; in the licence
// text each one becomes a blank line.
void TestMainWindow::messageTexts() {
    Fixture f;
    TGlowna& w = *f.window;
    QCOMPARE(w.findChild<QLabel*>("LWyrazenie1")->text(), QStringLiteral("Szukane\nwyrażenie"));
    QCOMPARE(w.findChild<QLabel*>("LWyrazenie2")->text(), QStringLiteral("Szukane\nwyrażenie"));
    const QString licence = w.Pomoc->SkroconaPomoc->toPlainText();
    QVERIFY(!licence.contains(QLatin1Char('#')));
    // The number of "\n\n" pairs is compared with the number of '#' in JMLicencja, which ties the
    // shown text to the message whatever it says.
    QCOMPARE(licence.count(QStringLiteral("\n\n")),
             int(std::count(w.messages().JMLicencja.begin(), w.messages().JMLicencja.end(), '#')));

    w.messages().JMSzukaneWyrazenie = "Search#for#this";
    w.messages().JMLicencja = "One#Two";
    // showMessageTexts is called after messages() is edited, to push the new strings into the
    // widgets. For example, "One#Two" becomes "One\n\nTwo".
    w.showMessageTexts();
    QCOMPARE(w.findChild<QLabel*>("LWyrazenie1")->text(), QStringLiteral("Search\nfor\nthis"));
    QCOMPARE(w.Pomoc->SkroconaPomoc->toPlainText(), QStringLiteral("One\n\nTwo"));
}

// On both search pages the regular-expression box decides which of the other two is visible.
// Ticked shows multiline; unticked shows whole words, and both boxes sit in one place.
void TestMainWindow::sharedPlaceOfMultilineAndWholeWords() {
    Fixture f;
    TGlowna& w = *f.window;
    struct Pair { QCheckBox* regular; QCheckBox* multiline; QCheckBox* words; };
    const Pair pairs[] = {
        {w.SzukajWPlikach->WyrazenieRegularne1, w.SzukajWPlikach->TrybWieloliniowy1, w.SzukajWPlikach->CaleSlowa1},
        {w.PrzeszukajPlik->WyrazenieRegularne2, w.PrzeszukajPlik->TrybWieloliniowy2, w.PrzeszukajPlik->CaleSlowa2},
    };
    // The window is shown so that the layouts run and the geometry compared at the end is real.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const Pair& p : pairs) {
        QVERIFY(!p.multiline->isHidden());
        QVERIFY(p.words->isHidden());
        p.regular->setChecked(false);
        QVERIFY(p.multiline->isHidden());
        QVERIFY(!p.words->isHidden());
        p.regular->setChecked(true);
        QVERIFY(!p.multiline->isHidden());
        QVERIFY(p.words->isHidden());
    }
    // They share one place on the page.
    w.ZSzukajWPlikachClick(0);
    // Pending layout work is run before each geometry read; without it the rectangles could still
    // hold the old layout.
    QApplication::processEvents();
    const QRect multiline = w.SzukajWPlikach->TrybWieloliniowy1->geometry();
    w.SzukajWPlikach->WyrazenieRegularne1->setChecked(false);
    QApplication::processEvents();
    // Only the top-left corners are compared, because the two boxes may differ in size with their
    // captions.
    QCOMPARE(w.SzukajWPlikach->CaleSlowa1->geometry().topLeft(), multiline.topLeft());
}

// Each row is named after the object name of the page at that index.
void TestMainWindow::smallestWindowCutsNoText_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("SzukajWPlikach") << 0;
    QTest::newRow("PrzeszukajPlik") << 1;
    QTest::newRow("Opcje") << 2;
    QTest::newRow("Pomoc") << 3;
}

// At 600 x 420 every caption of the page is shown whole and nothing needs scrolling.
void TestMainWindow::smallestWindowCutsNoText() {
    QFETCH(int, page);
    Fixture f;
    TGlowna& w = *f.window;
    w.resize(600, 420);
    // VerifyNoCaptionCut reports through QTest. The early return stops here once it has failed, so
    // one cut caption gives one failure.
    kwerda::test::VerifyNoCaptionCut(w, page);
    if (QTest::currentTestFailed())
        return;
    // The size must still be 600 x 420: a layout that needs more room would have made the window
    // larger.
    QCOMPARE(w.size(), QSize(600, 420));
    QWidget* current = w.Strony->currentWidget();
    // Every scroll area on the current page is checked, and none may show either scroll bar at
    // this size.
    for (QScrollArea* area : current->findChildren<QScrollArea*>()) {
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());
    }
}

// ---------------------------------------------------------------- options page

void TestMainWindow::contextLengthAcceptsDigitsOnly() {
    Fixture f;
    QLineEdit* e = f.window->Opcje->IloscZnakowOtoczenia;
    e->selectAll();
    // The field is emptied first so that the digits typed next make up its whole text.
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QString());
    // The letter is refused, so "1a2" leaves "12".
    QTest::keyClicks(e, "1a2");
    QCOMPARE(e->text(), QStringLiteral("12"));
    // The space, the minus sign and the letter are all refused, and the text stays "12".
    QTest::keyClicks(e, " -x");
    QCOMPARE(e->text(), QStringLiteral("12"));
    QTest::keyClicks(e, "34");
    QCOMPARE(e->text(), QStringLiteral("123"));  // a fourth digit is refused
    // Backspace removes the last digit, "123" → "12".
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QStringLiteral("12"));
}

// contextLength reads the field as a number. An empty field gives 20, the same as the default
// text, and "007" gives 7.
void TestMainWindow::contextLengthValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("default") << "20" << 20;
    QTest::newRow("empty gives 20") << "" << 20;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("three digits") << "999" << 999;
}

void TestMainWindow::contextLengthValue() {
    QFETCH(QString, text);
    QFETCH(int, length);
    Fixture f;
    f.window->Opcje->IloscZnakowOtoczenia->setText(text);
    QCOMPARE(f.window->Opcje->contextLength(), length);
}

void TestMainWindow::soundControlsFollowPlaySound_data() {
    QTest::addColumn<bool>("defaultSound");
    QTest::newRow("default sound ticked") << true;
    QTest::newRow("default sound not ticked") << false;
}

// The three sound controls are enabled only while OdtwarzajDzwiek is ticked. The file field's base
// colour follows the same switch, and the DomyslnyDzwiekInformacji tick is kept through both
// changes.
void TestMainWindow::soundControlsFollowPlaySound() {
    QFETCH(bool, defaultSound);
    Fixture f;
    OptionsPage& o = *f.window->Opcje;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The test moves to the options page so that its controls are visible and can take mouse
    // clicks.
    f.window->ZSzukajWPlikachClick(2);
    o.DomyslnyDzwiekInformacji->setChecked(defaultSound);
    auto enabled = [&] {
        return QList<bool>{o.DomyslnyDzwiekInformacji->isEnabled(), o.PlikDzwieku->isEnabled(),
                           o.PrzegladajDzwiek->isEnabled()};
    };
    // Both colours are taken from the page's palette before any toggling and serve as the expected
    // values: the button colour when off, the base colour when on.
    const QColor face = o.palette().color(QPalette::Button);
    const QColor window = o.palette().color(QPalette::Base);
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    QCOMPARE(o.PlikDzwieku->palette().color(QPalette::Base), face);

    // The click lands near the left edge, on the box and its caption. The default point, the
    // centre of a wide checkbox, can lie outside the part that reacts to clicks.
    QTest::mouseClick(o.OdtwarzajDzwiek, Qt::LeftButton, {}, QPoint(5, o.OdtwarzajDzwiek->height() / 2));
    QVERIFY(o.OdtwarzajDzwiek->isChecked());
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    QCOMPARE(o.PlikDzwieku->palette().color(QPalette::Base), window);
    QCOMPARE(o.DomyslnyDzwiekInformacji->isChecked(), defaultSound);

    QTest::mouseClick(o.OdtwarzajDzwiek, Qt::LeftButton, {}, QPoint(5, o.OdtwarzajDzwiek->height() / 2));
    QVERIFY(!o.OdtwarzajDzwiek->isChecked());
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    QCOMPARE(o.PlikDzwieku->palette().color(QPalette::Base), face);
}

void TestMainWindow::colourPickedThroughDialog() {
    Fixture f;
    OptionsPage& o = *f.window->Opcje;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->ZSzukajWPlikachClick(2);
    // The queued answer is returned by the next colour dialog; f.dialogs.colourRequests records
    // the colour each dialog was opened on.
    f.dialogs.colourAnswers.push_back(QColor(255, 0, 0));
    QTest::mouseClick(o.ZnalezionyTekst, Qt::LeftButton);
    // The dialog opened on the panel's colour (blue), the panel took pure red.
    QCOMPARE(f.dialogs.colourRequests, QList<QColor>{QColor(0, 0, 255)});
    // ColorRef keeps red in its lowest byte: QColor(255,0,0) gives 255, and blue (0,0,255) gives
    // 255·65536 = 16711680.
    QCOMPARE(o.ZnalezionyTekst->colorRef(), ColorRef(255));
    QCOMPARE(o.ZnalezionyTekst->palette().color(QPalette::Window), QColor(255, 0, 0));
    // No other panel changed.
    QCOMPARE(o.KolorZnalezionegoTekstu->colorRef(), ColorRef(16711680));
}

void TestMainWindow::colourDialogCancelled() {
    Fixture f;
    OptionsPage& o = *f.window->Opcje;
    // std::nullopt is the answer of a cancelled dialog.
    f.dialogs.colourAnswers.push_back(std::nullopt);
    // TloStronyClick takes the panel as its argument, so one handler serves a click on any panel,
    // here ParzystyRzad.
    o.TloStronyClick(o.ParzystyRzad);
    QCOMPARE(f.dialogs.colourRequests, QList<QColor>{QColor(211, 220, 230)});
    // The colour stays at its start value: 211 + 220·256 + 230·65536 = 15129811.
    QCOMPARE(o.ParzystyRzad->colorRef(), ColorRef(15129811));
}

void TestMainWindow::colourPanelDefaults() {
    Fixture f;
    // colourPanels returns the nine panels in a fixed order, which the two lists below follow
    // index by index.
    const QList<ColourPanel*> panels = f.window->Opcje->colourPanels();
    const QStringList names{"TloStrony",     "TloNaglowka",  "Tekst",
                            "TekstNaglowka", "ZnalezionyTekst", "KrawedzTabeli",
                            "ParzystyRzad",  "NieparzystyRzad", "KolorZnalezionegoTekstu"};
    const QList<ColorRef> values{16777215, 12163711, 0,        16777215, 16711680,
                                 16777215, 15129811, 15591136, 16711680};
    QCOMPARE(panels.size(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(panels[i]->objectName(), names[i]);
        QCOMPARE(panels[i]->colorRef(), values[i]);
        QCOMPARE(panels[i]->toolTip(), QStringLiteral("Kliknij aby zmienić"));
        QCOMPARE(panels[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    // The same byte order in reverse: 12163711 = 127 + 154·256 + 185·65536.
    QCOMPARE(fromColorRef(12163711), QColor(127, 154, 185));
    QCOMPARE(toColorRef(QColor(211, 220, 230)), ColorRef(15129811));
}

void TestMainWindow::soundFileChosen() {
    Fixture f;
    OptionsPage& o = *f.window->Opcje;
    o.OdtwarzajDzwiek->setChecked(true);
    o.PlikDzwieku->setText(QStringLiteral("/old.wav"));
    // With no answer queued the dialog counts as cancelled, so the field keeps "/old.wav". Its
    // request is still recorded.
    o.PrzegladajDzwiekClick();  // cancelled
    QCOMPARE(o.PlikDzwieku->text(), QStringLiteral("/old.wav"));
    QCOMPARE(f.dialogs.fileRequests.size(), 1);
    QCOMPARE(f.dialogs.fileRequests[0].mode, FileDialogRequest::Open);
    QCOMPARE(f.dialogs.fileRequests[0].filters, QStringList{"Pliki Wave (*.wav)"});
    QCOMPARE(f.dialogs.fileRequests[0].defaultSuffix, QStringLiteral("wav"));

    // The queued path is returned by the next file dialog, which this time is opened by a real
    // click on the button.
    f.dialogs.fileAnswers.push_back(FileDialogAnswer{QStringLiteral("/sounds/end.wav"), 0});
    QTest::mouseClick(o.PrzegladajDzwiek, Qt::LeftButton);
    QCOMPARE(o.PlikDzwieku->text(), QStringLiteral("/sounds/end.wav"));
    // The next showing starts at the file chosen.
    o.PrzegladajDzwiekClick();
    QCOMPARE(f.dialogs.fileRequests.last().initialPath, QStringLiteral("/sounds/end.wav"));
}

// The StronaKodowa items carry encoding names as item data, with utf-8 first. setCodePageName also
// takes other spellings and selects the entry they name: "cp1250" → "windows-1250", "UTF8" →
// "utf-8".
void TestMainWindow::codePageChoice() {
    Fixture f;
    OptionsPage& o = *f.window->Opcje;
    QCOMPARE(o.StronaKodowa->itemData(0).toString(), QStringLiteral("utf-8"));
    QVERIFY(o.StronaKodowa->findData(QStringLiteral("windows-1250")) > 0);
    QVERIFY(o.setCodePageName(QStringLiteral("cp1250")));
    QCOMPARE(o.codePageName(), QStringLiteral("windows-1250"));
    QVERIFY(o.setCodePageName(QStringLiteral("UTF8")));
    QCOMPARE(o.codePageName(), QStringLiteral("utf-8"));
    const int count = o.StronaKodowa->count();
    // An unknown name, or one not offered, returns false and leaves both the selection and the
    // number of items as they were.
    QVERIFY(!o.setCodePageName(QStringLiteral("no-such-code-page")));
    QVERIFY(!o.setCodePageName(QStringLiteral("shift_jis")));  // multi-byte: not offered
    QCOMPARE(o.codePageName(), QStringLiteral("utf-8"));
    QCOMPARE(o.StronaKodowa->count(), count);
    // Every entry offered is a code page the search can use.
    for (int i = 0; i < o.StronaKodowa->count(); ++i)
        QVERIFY(o.setCodePageName(o.StronaKodowa->itemData(i).toString()));
}

void TestMainWindow::endOfSearchSound_data() {
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("defaultSound");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("played");
    // The rows cover play off, the event sound "dialog-information", play with no file (which
    // plays nothing) and play with a file path.
    QTest::newRow("off") << false << true << "/a.wav" << QStringList{};
    QTest::newRow("off, file") << false << false << "/a.wav" << QStringList{};
    QTest::newRow("information sound") << true << true << "/a.wav"
                                       << QStringList{"event:dialog-information"};
    QTest::newRow("no file") << true << false << "" << QStringList{};
    QTest::newRow("file") << true << false << "/a.wav" << QStringList{"file:/a.wav"};
}

void TestMainWindow::endOfSearchSound() {
    QFETCH(bool, play);
    QFETCH(bool, defaultSound);
    QFETCH(QString, file);
    QFETCH(QStringList, played);
    RecordingSound sound;
    // PlayEndOfSearchSound is a free function of a player and three settings, so it is tested here
    // without any window.
    PlayEndOfSearchSound(sound, play, defaultSound, file);
    QCOMPARE(sound.played, played);
}

// ---------------------------------------------------------------- help

void TestMainWindow::helpButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    // Each row is a button on the help page and the HelpViewer page it must ask for.
    QTest::newRow("SpisTresci") << "SpisTresci" << int(HelpViewer::Contents);
    QTest::newRow("Indeks") << "Indeks" << int(HelpViewer::Index);
    QTest::newRow("Poradnik") << "Poradnik" << int(HelpViewer::Guide);
}

void TestMainWindow::helpButtons() {
    QFETCH(QString, button);
    QFETCH(int, page);
    Fixture f;
    TGlowna& w = *f.window;
    QList<QPair<QString, int>> calls;
    // The hook records each help request as its file and page. Each button press must give exactly
    // one request.
    w.setHelpHook([&](const QString& file, HelpViewer::Page p) { calls << qMakePair(file, int(p)); });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Page 3 is "Pomoc", so the buttons are visible and can be clicked.
    w.ZSzukajWPlikachClick(3);
    auto* b = w.findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(calls.size(), 1);
    // The program folder holds no help: the shipped one is opened.
    QCOMPARE(calls[0].first, QString::fromStdString(DataFolder()) + QStringLiteral("Pomoc.qch"));
    QCOMPARE(calls[0].second, page);
}

// The help file the buttons open: the language's name (JPlikPomocy) in the program folder
// when the user put one there, else the shipped one in the data folder, else the program
// folder's name (for the help window's error); a path of its own as it is.
void TestMainWindow::helpFileFollowsMessage() {
    // The window's program folder is the fixture's temporary home folder, so writing Help.qch
    // there makes it the "own" copy.
    Fixture f;
    TGlowna& w = *f.window;
    QStringList files;
    w.setHelpHook([&](const QString& file, HelpViewer::Page) { files << file; });
    // DataFolder's string must end in a separator, because file names are appended to it directly.
    const QString shipped = QString::fromStdString(DataFolder());
    QVERIFY2(QFileInfo::exists(shipped + QStringLiteral("Help.qch")), qPrintable(shipped));
    const QString own = QDir(f.home.path()).filePath(QStringLiteral("Help.qch"));
    const QString missing = QDir(f.home.path()).filePath(QStringLiteral("Brak.qch"));
    w.messages().JPlikPomocy = "Help.qch";
    // There is no own copy yet, so all three buttons ask for the shipped Help.qch.
    w.SpisTresciClick();
    w.IndeksClick();
    w.PoradnikClick();
    QVERIFY(kwerda::test::writeFile(own, "the user's own help"));
    w.SpisTresciClick();
    w.messages().JPlikPomocy = "Brak.qch";
    // Brak.qch exists in neither folder, so the request names the home-folder path.
    w.SpisTresciClick();
    w.messages().JPlikPomocy = "/opt/help/Other.qch";
    w.SpisTresciClick();
    QCOMPARE(files, (QStringList{shipped + QStringLiteral("Help.qch"), shipped + QStringLiteral("Help.qch"),
                                 shipped + QStringLiteral("Help.qch"), own, missing,
                                 QStringLiteral("/opt/help/Other.qch")}));
}

// QTEST_MAIN builds the application object and runs every private slot, each one with the rows
// from its _data slot.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
