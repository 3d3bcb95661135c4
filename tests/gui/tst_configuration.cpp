// "Cfg.ini" and the history files on a real window: a file with every option changed
// restores every control and is written back unchanged; a first start without files;
// the history files; the window placement; a file that cannot be written.
#include "app/configuration.h"
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "fake_dialogs.h"
#include "window_fixture.h"
#include "platform/ini_file.h"
#include "ui/colour_panel.h"
#include "ui/options_page.h"
#include "ui/search_page.h"
#include "ui/single_file_page.h"
#include "ui/sound.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kwerda;
using kwerda::test::FakeDialogs;
using kwerda::test::readFile;
using kwerda::test::writeFile;
using Fixture = kwerda::test::WindowFixture;

namespace {

// Every key with a value other than its default, in the order the end of a run
// writes them, between a comment and sections that are not ours.
const char* const kChanged =
    "; written by hand\r\n"
    "[Inne]\r\n"
    "Klucz=wartość\r\n"
    "[ZakladkaSzukajWPlikach]\r\n"
    "Wyrazenie=ab+c\r\n"
    "WyrazenieRegularne=0\r\n"
    "IstotnaWielkoscLiter=0\r\n"
    "TrybWieloliniowy=1\r\n"
    "PrzeszukujPlikiTekstowe=1\r\n"
    "CaleSlowa=1\r\n"
    "Podkatalogi=0\r\n"
    "Zamieniaj=1\r\n"
    "Rozdzielacz=200\r\n"
    "[ZakladkaPrzeszukajPlik]\r\n"
    "Wyrazenie=x\\d+\r\n"
    "Rozdzielacz=170\r\n"
    "WyrazenieRegularne=0\r\n"
    "IstotnaWielkoscLiter=0\r\n"
    "TrybWieloliniowy=1\r\n"
    "CaleSlowa=1\r\n"
    "Zamieniaj=1\r\n"
    "[ZakladkaOpcje]\r\n"
    "ZnakSeparatora=\"; \"\r\n"
    "ZnakOtwierajacy=<<\r\n"
    "ZnakZamykajacy=>>\r\n"
    "IloscZnakowOtoczenia=5\r\n"
    "PlikDzwieku=/dźwięki/koniec.wav\r\n"
    "OtworzPoZapisaniu=1\r\n"
    "OdtwarzajDzwiek=1\r\n"
    "DomyslnyDzwiekInformacji=0\r\n"
    "TloStrony=1\r\n"
    "TloNaglowka=2\r\n"
    "Tekst=3\r\n"
    "TekstNaglowka=4\r\n"
    "ZnalezionyTekst=5\r\n"
    "KrawedzTabeli=6\r\n"
    "ParzystyRzad=7\r\n"
    "NieparzystyRzad=-16777201\r\n"
    "KolorZnalezionegoTekstu=255\r\n"
    "StronaKodowa=windows-1250\r\n"
    "ZapisujCrLf=1\r\n"
    "[GlowneOkno]\r\n"
    "X1=20\r\n"
    "X2=720\r\n"
    "Y1=30\r\n"
    "Y2=530\r\n"
    "Max=0\r\n"
    "[Jezyk]\r\n"
    "Wybrany=Polski\r\n"
    "PytajOWybor=0\r\n";

// The keys in the order the end of a run writes them.
const QStringList kWrittenOrder{
    "[ZakladkaSzukajWPlikach]", "Wyrazenie", "WyrazenieRegularne", "IstotnaWielkoscLiter",
    "TrybWieloliniowy", "PrzeszukujPlikiTekstowe", "CaleSlowa", "Podkatalogi", "Zamieniaj",
    "Rozdzielacz",
    "[ZakladkaPrzeszukajPlik]", "Wyrazenie", "Rozdzielacz", "WyrazenieRegularne",
    "IstotnaWielkoscLiter", "TrybWieloliniowy", "CaleSlowa", "Zamieniaj",
    "[ZakladkaOpcje]", "ZnakSeparatora", "ZnakOtwierajacy", "ZnakZamykajacy",
    "IloscZnakowOtoczenia", "PlikDzwieku", "OtworzPoZapisaniu", "OdtwarzajDzwiek",
    "DomyslnyDzwiekInformacji", "TloStrony", "TloNaglowka", "Tekst", "TekstNaglowka",
    "ZnalezionyTekst", "KrawedzTabeli", "ParzystyRzad", "NieparzystyRzad",
    "KolorZnalezionegoTekstu", "StronaKodowa", "ZapisujCrLf",
    "[GlowneOkno]", "X1", "X2", "Y1", "Y2", "Max"};

// Lists, in file order, section headers whole and other lines cut at their first '='; trimming
// also drops the '\r' of CRLF lines and empty lines are skipped. For example "Wyrazenie=ab+c\r"
// gives "Wyrazenie".
QStringList keysOf(const QByteArray& file) {
    QStringList out;
    for (const QByteArray& line : file.split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.isEmpty())
            continue;
        out << (l.startsWith(QLatin1Char('[')) ? l : l.section(QLatin1Char('='), 0, 0));
    }
    return out;
}


} // namespace

class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void changedFileRestoresEveryControl();
    void changedFileIsWrittenBackUnchanged();
    void firstStartWithoutFiles();
    void multiLineExpressionComesBackWhole();
    void blanksOfExportStringsSurvive();
    void historyFiles();
    void historyFileMissingIsWrittenAgain();
    void maximizedKeepsNormalRectangle();
    void minimizedOpensNormal();
    void unwritableConfigurationStopsTheEnd();
};

void TestConfiguration::changedFileRestoresEveryControl() {
    Fixture f;
    // Written before the window is made, so FormCreate reads it.
    QVERIFY(writeFile(f.path("Cfg.ini"), kChanged));
    TGlowna& w = f.make();
    w.FormCreate();

    SearchPage& s = *w.SzukajWPlikach;
    QCOMPARE(s.Wyrazenie1->toPlainText(), QStringLiteral("ab+c"));
    QVERIFY(!s.WyrazenieRegularne1->isChecked());
    QVERIFY(!s.IstotnaWielkoscLiter1->isChecked());
    QVERIFY(s.TrybWieloliniowy1->isChecked());
    QVERIFY(s.PrzeszukujPlikiTekstowe->isChecked());
    QVERIFY(s.CaleSlowa1->isChecked());
    QVERIFY(!s.Podkatalogi->isChecked());
    QVERIFY(s.Zamieniaj1->isChecked());
    // Plain-text mode shows "Tylko całe słowa" in the shared place.
    QVERIFY(s.TrybWieloliniowy1->isHidden());
    QVERIFY(!s.CaleSlowa1->isHidden());

    SingleFilePage& p = *w.PrzeszukajPlik;
    QCOMPARE(p.Wyrazenie2->toPlainText(), QStringLiteral("x\\d+"));
    QVERIFY(!p.WyrazenieRegularne2->isChecked());
    QVERIFY(!p.IstotnaWielkoscLiter2->isChecked());
    QVERIFY(p.TrybWieloliniowy2->isChecked());
    QVERIFY(p.CaleSlowa2->isChecked());
    QVERIFY(p.Zamieniaj2->isChecked());

    OptionsPage& o = *w.Opcje;
    QCOMPARE(o.ZnakSeparatora->text(), QStringLiteral("; "));
    QCOMPARE(o.ZnakOtwierajacy->text(), QStringLiteral("<<"));
    QCOMPARE(o.ZnakZamykajacy->text(), QStringLiteral(">>"));
    QCOMPARE(o.IloscZnakowOtoczenia->text(), QStringLiteral("5"));
    QCOMPARE(o.PlikDzwieku->text(), QStringLiteral("/dźwięki/koniec.wav"));
    QVERIFY(o.OtworzPoZapisaniu->isChecked());
    QVERIFY(o.OdtwarzajDzwiek->isChecked());
    QVERIFY(!o.DomyslnyDzwiekInformacji->isChecked());
    QVERIFY(o.ZapisujCrLf->isChecked());
    // Ticking the sound box at start enabled the sound controls.
    QVERIFY(o.PlikDzwieku->isEnabled());
    QVERIFY(o.PrzegladajDzwiek->isEnabled());
    QVERIFY(o.DomyslnyDzwiekInformacji->isEnabled());
    // In panel order: TloStrony to ParzystyRzad are 1 to 7, NieparzystyRzad=-16777201 read as a
    // 32-bit value is 0xFF00000F, and KolorZnalezionegoTekstu is 255.
    const QList<ColorRef> colours{1, 2, 3, 4, 5, 6, 7, 0xFF00000Fu, 255};
    const QList<ColourPanel*> panels = o.colourPanels();
    for (int i = 0; i < 9; ++i)
        QCOMPARE(panels[i]->colorRef(), colours[i]);
    // A system colour shows the palette's colour of the same use.
    QCOMPARE(o.NieparzystyRzad->color(), QApplication::palette().color(QPalette::Button));
    QCOMPARE(o.codePageName(), QStringLiteral("windows-1250"));

    // The window's own copies follow the file too: IloscZnakowOtoczenia=5 and
    // KolorZnalezionegoTekstu=255.
    QCOMPARE(w.ZnakiOtoczenia, 5);
    QCOMPARE(w.KolorZnalezionego, ColorRef(255));

    w.showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.isMaximized());
    // The rectangle is X1, Y1 and a size of X2-X1 by Y2-Y1: from 20, 720, 30 and 530 that is 700
    // by 500 at (20, 30).
    QCOMPARE(w.normalRectangle(), QRect(20, 30, 700, 500));
    // Rozdzielacz=200 of the first section sets this page's top panel height.
    QCOMPARE(s.topPanelHeight(), 200);
    w.ZSzukajWPlikachClick(1);
    // The second page is shown and pending events handled before its height is read, which must be
    // its own Rozdzielacz, 170.
    QApplication::processEvents();
    QCOMPARE(p.topPanelHeight(), 170);
}

void TestConfiguration::changedFileIsWrittenBackUnchanged() {
    Fixture f;
    QVERIFY(writeFile(f.path("Cfg.ini"), kChanged));
    {
        TGlowna& w = f.make();
        w.FormCreate();
        w.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.FormDestroy();
    }
    // Byte for byte, so the comment line, the [Inne] section and [Jezyk] after ours must survive
    // in place, and every value must be written in the same form it was read.
    QCOMPARE(QString::fromUtf8(readFile(f.path("Cfg.ini"))), QString::fromUtf8(kChanged));
}

void TestConfiguration::firstStartWithoutFiles() {
    Fixture f;
    TGlowna& w = f.make();
    w.FormCreate();
    w.showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize screen = w.screen()->geometry().size();
    // With no Cfg.ini the window is 600 by 420, centred on its screen: on a 1920 by 1080 screen
    // that is (660, 330).
    const QRect expected(screen.width() / 2 - 300, screen.height() / 2 - 210, 600, 420);
    QCOMPARE(w.normalRectangle(), expected);
    QVERIFY(!w.isMaximized());
    QCOMPARE(w.currentPage(), 0);
    // Defaults with no file: 20 characters of context and the colour 16711680.
    QCOMPARE(w.ZnakiOtoczenia, 20);
    QCOMPARE(w.KolorZnalezionego, ColorRef(16711680));
    QCOMPARE(w.SzukajWPlikach->Katalog->count(), 0);
    w.FormDestroy();

    const QByteArray cfg = readFile(f.path("Cfg.ini"));
    // Exactly these keys in this order, so a first start writes no [Jezyk] section.
    QCOMPARE(keysOf(cfg), kWrittenOrder);
    QVERIFY(cfg.startsWith("[ZakladkaSzukajWPlikach]\r\nWyrazenie=\r\nWyrazenieRegularne=1\r\n"));
    // The two top panels default to 154 and 131.
    QVERIFY(cfg.contains("\r\nRozdzielacz=154\r\n[ZakladkaPrzeszukajPlik]\r\nWyrazenie=\r\nRozdzielacz=131\r\n"));
    QVERIFY(cfg.contains("\r\nTloNaglowka=12163711\r\n"));
    QVERIFY(cfg.contains("\r\nIloscZnakowOtoczenia=20\r\n"));
    // Rewritten files keep their own line breaks unless asked otherwise.
    QVERIFY(cfg.contains("\r\nZapisujCrLf=0\r\n"));
    // X2 is the left edge plus the width of 600, the same rule the restore in
    // changedFileRestoresEveryControl reads back.
    QVERIFY(cfg.contains(QStringLiteral("\r\nX1=%1\r\nX2=%2\r\n").arg(expected.left()).arg(expected.left() + 600).toUtf8()));
    QVERIFY(cfg.endsWith("\r\nMax=0\r\n"));
    // Each history file is created empty even though there was nothing to keep.
    for (const char* history : {"Katalogi.ini", "Maski.ini", "Zamiany1.ini", "Zamiany2.ini"}) {
        QVERIFY2(QFileInfo(f.path(history)).isFile(), history);
        QCOMPARE(readFile(f.path(history)), QByteArray());
    }
}

void TestConfiguration::multiLineExpressionComesBackWhole() {
    Fixture f;
    {
        TGlowna& w = f.make();
        w.FormCreate();
        // Two lines and a trailing line break, so the read back must keep all three parts, not
        // only the first line.
        w.SzukajWPlikach->Wyrazenie1->setPlainText(QStringLiteral("(\\w+)  # słowo\n\\s+\n"));
        w.PrzeszukajPlik->Wyrazenie2->setPlainText(QStringLiteral("a\nb"));
        w.FormDestroy();
    }
    // A reader that knows only the plain key still sees the first line.
    const QByteArray cfg = readFile(f.path("Cfg.ini"));
    QVERIFY(cfg.contains(QStringLiteral("Wyrazenie=(\\w+)  # słowo\r\n").toUtf8()));
    TGlowna& w = f.make();
    w.FormCreate();
    // A second window in the same folder reads the file written by the first one.
    QCOMPARE(w.SzukajWPlikach->Wyrazenie1->toPlainText(), QStringLiteral("(\\w+)  # słowo\n\\s+\n"));
    QCOMPARE(w.PrzeszukajPlik->Wyrazenie2->toPlainText(), QStringLiteral("a\nb"));
}

void TestConfiguration::blanksOfExportStringsSurvive() {
    Fixture f;
    {
        TGlowna& w = f.make();
        w.FormCreate();
        // The default separator has a trailing blank, which a writer that trims values would lose.
        QCOMPARE(w.Opcje->ZnakSeparatora->text(), QStringLiteral(", "));
        w.Opcje->ZnakOtwierajacy->setText(QStringLiteral(" ["));
        // An empty value must come back empty, not as a default.
        w.Opcje->ZnakZamykajacy->setText(QString());
        w.FormDestroy();
    }
    TGlowna& w = f.make();
    w.FormCreate();
    QCOMPARE(w.Opcje->ZnakSeparatora->text(), QStringLiteral(", "));
    QCOMPARE(w.Opcje->ZnakOtwierajacy->text(), QStringLiteral(" ["));
    QCOMPARE(w.Opcje->ZnakZamykajacy->text(), QString());
}

void TestConfiguration::historyFiles() {
    Fixture f;
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "/dane/" + QByteArray::number(i) + "\r\n";
    QVERIFY(writeFile(f.path("Katalogi.ini"), twelve));
    writeFile(f.path("Maski.ini"), "*.txt\n*.htm\n");               // LF only
    writeFile(f.path("Zamiany1.ini"), "za\xb3\xf3\xbf\r\n");        // windows-1250 "załóż"
    // A folder with the file's name cannot be read as a file, so ZamienNa2 keeps what it had
    // before FormCreate.
    QDir(f.home.path()).mkdir(QStringLiteral("Zamiany2.ini"));      // a folder: no file

    {
        TGlowna& w = f.make();
        // Added before FormCreate to show what the list holds when its file could not be read.
        w.PrzeszukajPlik->ZamienNa2->addItem(QStringLiteral("kept"));
        w.FormCreate();
        TQeHistoryComboBox* k = w.SzukajWPlikach->Katalog;
        QCOMPARE(k->count(), 12);             // a longer list is read whole
        QCOMPARE(k->currentText(), QStringLiteral("/dane/1"));
        QCOMPARE(w.SzukajWPlikach->Maska->count(), 2);
        QCOMPARE(w.SzukajWPlikach->Maska->currentText(), QStringLiteral("*.txt"));
        QCOMPARE(w.SzukajWPlikach->ZamienNa1->currentText(), QStringLiteral("załóż"));
        // Only "kept": the folder gave no entries and took none away.
        QCOMPARE(w.PrzeszukajPlik->ZamienNa2->count(), 1);

        k->setEditText(QStringLiteral("/nowy"));
        k->AddCurrentToHistory();
        QCOMPARE(k->count(), 12);             // one entry added, the eleventh dropped
        // The folder goes before the end, so Zamiany2.ini can now be written with the one entry.
        QDir(f.home.path()).rmdir(QStringLiteral("Zamiany2.ini"));
        w.FormDestroy();
    }
    // /nowy comes first and /dane/10 is the entry left out, so the file still holds twelve lines.
    QByteArray expected = "/nowy\r\n";
    for (int i = 1; i <= 12; ++i)
        if (i != 10)
            expected += "/dane/" + QByteArray::number(i) + "\r\n";
    QCOMPARE(readFile(f.path("Katalogi.ini")), expected);
    // The LF-only file is written back with CRLF.
    QCOMPARE(readFile(f.path("Maski.ini")), QByteArray("*.txt\r\n*.htm\r\n"));
    QCOMPARE(readFile(f.path("Zamiany2.ini")), QByteArray("kept\r\n"));
}

void TestConfiguration::historyFileMissingIsWrittenAgain() {
    Fixture f;
    QVERIFY(writeFile(f.path("Maski.ini"), "*.c\r\n"));
    TGlowna& w = f.make();
    w.FormCreate();
    // Katalogi.ini is missing, so the list starts empty with no current text.
    QCOMPARE(w.SzukajWPlikach->Katalog->count(), 0);
    QCOMPARE(w.SzukajWPlikach->Katalog->currentText(), QString());
    w.SzukajWPlikach->Katalog->setEditText(QStringLiteral("/src"));
    w.SzukajWPlikach->Katalog->AddCurrentToHistory();
    w.FormDestroy();
    // The missing file is created with the new entry; the Maski.ini that was there comes back
    // unchanged.
    QCOMPARE(readFile(f.path("Katalogi.ini")), QByteArray("/src\r\n"));
    QCOMPARE(readFile(f.path("Maski.ini")), QByteArray("*.c\r\n"));
}

void TestConfiguration::maximizedKeepsNormalRectangle() {
    Fixture f;
    QVERIFY(writeFile(f.path("Cfg.ini"), "[GlowneOkno]\r\nX1=40\r\nX2=700\r\nY1=50\r\nY2=520\r\nMax=2\r\n"));
    {
        TGlowna& w = f.make();
        w.FormCreate();
        w.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.isMaximized());
        // 40, 700, 50 and 520 give 660 by 470 at (40, 50): the normal rectangle is kept while the
        // window is maximized.
        QCOMPARE(w.normalRectangle(), QRect(40, 50, 660, 470));
        w.FormDestroy();
    }
    // Read through OpenConfiguration from the same folder, with a trailing '/'; a default of 0
    // would fail every check if a key were missing.
    const IniFile ini = OpenConfiguration(f.home.path() + QLatin1Char('/'));
    QCOMPARE(ini.readInteger("GlowneOkno", "X1", 0), 40);
    QCOMPARE(ini.readInteger("GlowneOkno", "X2", 0), 700);
    QCOMPARE(ini.readInteger("GlowneOkno", "Y1", 0), 50);
    QCOMPARE(ini.readInteger("GlowneOkno", "Y2", 0), 520);
    // Max=2 is written back as read.
    QCOMPARE(ini.readInteger("GlowneOkno", "Max", 0), 2);

    // Leaving the maximized state restores the saved rectangle.
    TGlowna& w = f.make();
    w.FormCreate();
    w.showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.isMaximized());
    w.showNormal();
    // QTRY_COMPARE waits, since the window manager may apply the change later.
    QTRY_COMPARE(w.geometry(), QRect(40, 50, 660, 470));
}

void TestConfiguration::minimizedOpensNormal() {
    Fixture f;
    // Max=1 is written here, and the window must open neither minimized nor maximized.
    QVERIFY(writeFile(f.path("Cfg.ini"), "[GlowneOkno]\r\nX1=10\r\nX2=650\r\nY1=10\r\nY2=450\r\nMax=1\r\n"));
    TGlowna& w = f.make();
    w.FormCreate();
    w.showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.isMaximized());
    QVERIFY(!w.isMinimized());
    // The state number the window reports is 0, not the 1 that was read.
    QCOMPARE(w.windowStateNumber(), 0);
    // 10, 650, 10 and 450 give 640 by 440 at (10, 10).
    QCOMPARE(w.geometry(), QRect(10, 10, 640, 440));
}

void TestConfiguration::unwritableConfigurationStopsTheEnd() {
    Fixture f;
    // A folder in the place of the file: it cannot be replaced, whoever runs the test.
    QVERIFY(QDir(f.home.path()).mkdir(QStringLiteral("Cfg.ini")));
    TGlowna& w = f.make();
    w.FormCreate();
    try {
        // The end is expected to throw IniWriteError; reaching QFAIL means it returned.
        w.FormDestroy();
        QFAIL("the end reported no error");
    } catch (const IniWriteError& e) {
        // The message names the full path of the file that could not be written.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Unable to write to ") + f.path("Cfg.ini"));
    }
    // The history files come after the configuration: none was written.
    for (const char* history : {"Katalogi.ini", "Maski.ini", "Zamiany1.ini", "Zamiany2.ini"})
        QVERIFY(!QFileInfo::exists(f.path(history)));
}

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
