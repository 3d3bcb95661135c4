// The search page on the real window: runs started from the page (rows and summary
// against the engine's own records), Stop, a bad expression, replacing runs, the
// results and settings files through the buttons, the folder choice, histories, the
// drawing of rows, the context menu and closing during a run.
#include "app/application.h"
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "lang/qt/window_language.h"
#include "search/search_run.h"
#include "ui/colour_panel.h"
#include "controls/contrast.h"
#include "ui/options_page.h"
#include "ui/results_view.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "palettes.h"
#include "window_fixture.h"
#include "recording_sound.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::readFile;
using kwerda::test::WindowFixture;

namespace {

using kwerda::test::RecordingSound;

// The error box, as the test sees it.
struct ReportedErrors {
    QStringList texts;
    ReportedErrors() {
        KwerdaApplication::setErrorReporter([this](const QString& t) { texts << t; });
    }
    ~ReportedErrors() { KwerdaApplication::setErrorReporter({}); }
};

// The engine's own records for a run, as text.
class EngineRecords : public SearchSink {
public:
    QStringList rows;
    void onRecord(const TWynik& w) override {
        rows << QString::fromStdString(std::string(w.NazwaPliku) + "|" + std::to_string(w.NumerLinii) + "|" +
                                       std::to_string(w.Pozycja) + "|" + std::to_string(w.Dlugosc) + "|" +
                                       std::string(w.TekstPrzed) + "[" + std::string(w.TekstZnaleziony) + "]" +
                                       std::string(w.TekstPo));
    }
};

QStringList ListRecords(const Wyniki& list) {
    QStringList rows;
    for (size_t i = 0; i < list.size(); ++i) {
        const TWynik w = list[i];
        rows << QString::fromStdString(std::string(w.NazwaPliku) + "|" + std::to_string(w.NumerLinii) + "|" +
                                       std::to_string(w.Pozycja) + "|" + std::to_string(w.Dlugosc) + "|" +
                                       std::string(w.TekstPrzed) + "[" + std::string(w.TekstZnaleziony) + "]" +
                                       std::string(w.TekstPo));
    }
    return rows;
}

struct Page {
    WindowFixture f;
    RecordingSound sound;
    QTemporaryDir tree;
    std::unique_ptr<TGlowna> owned;
    TGlowna* w = nullptr;
    SearchPage* p = nullptr;

    Page() { open(); }
    void open() {
        owned = std::make_unique<TGlowna>(f.home.path(), &f.dialogs, &sound);
        w = owned.get();
        w->FormCreate();
        p = w->SzukajWPlikach;
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // The folder of the test's files, ending in '/'.
    QString dir() const { return tree.path() + QLatin1Char('/'); }
    QString file(const QString& rel) const { return dir() + rel; }
    void put(const QString& rel, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(file(rel)).absolutePath());
        QVERIFY(kwerda::test::writeFile(file(rel), bytes));
    }
    // Types into a field as a user does: the old text selected and typed over.
    void type(QWidget* field, const QString& text) {
        field->setFocus();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
            memo->selectAll();
        else if (auto* box = qobject_cast<QComboBox*>(field))
            box->lineEdit()->selectAll();
        else if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
            return;
        }
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
            } else {
                // A key of a national keyboard: no key code, only its character.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
        }
    }
    void setChecked(QAbstractButton* b, bool on) {
        if (b->isChecked() != on)
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(b->isChecked(), on);
    }
    // Clicks Start and waits for the run to end.
    void run() {
        QSignalSpy ended(&w->searchCommands(), &SearchCommands::runEnded);
        QTest::mouseClick(p->Start, Qt::LeftButton);
        if (w->searchCommands().running())
            QVERIFY(ended.wait(20000));
        QVERIFY(!w->searchCommands().running());
    }
    QString status() const { return p->Postep->Path(); }
};

} // namespace

// Holds a run at the start of FOLDER until released() is true (at most 20 s), through
// the search commands' folder hook; reached() tells that the run got there.
class HoldAtFolder {
public:
    HoldAtFolder(const QString& folder, std::function<bool()> released) {
        const std::string path = QFile::encodeName(folder + QLatin1Char('/')).toStdString();
        SearchCommands::setFolderHook([this, path, released](const std::string& f) {
            if (f != path)
                return;
            reached_ = true;
            for (int i = 0; i < 20000 && !released(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HoldAtFolder() { SearchCommands::setFolderHook({}); }
    bool reached() const { return reached_; }

private:
    std::atomic<bool> reached_{false};
};

class TestSearchPage : public QObject {
    Q_OBJECT
private slots:
    void startListsWhatTheEngineFinds_data();
    void startListsWhatTheEngineFinds();
    void stopEndsAfterTheFirstOfThreeFolders_data();
    void stopEndsAfterTheFirstOfThreeFolders();
    void badExpressionKeepsThePreviousRows();
    void everythingLeftOutHasAReason_data();
    void everythingLeftOutHasAReason();
    void reasonsSpeakTheWindowsLanguage();
    void textTheCodePageCannotHoldIsRefused();
    void replacingRunRewritesAndListsBothTexts();
    void rewrittenFilesKeepTheirLineBreaksUnlessTheOptionSaysCrLf();
    void unwritableFileEndsTheRunWithTheErrorBox();
    void commandsWaitWhileARunWorks();
    void resultsSaveLoadExportRoundTrip();
    void emptyListOpensNoDialog();
    void badResultsFileLeavesTheList();
    void cutResultsFileLoadsWholeRecordsAndSaysSo();
    void settingsSaveAndLoad();
    void browse_data();
    void browse();
    void historiesAfterARunAndARestart();
    void aTypedPrefixOfAHistoryEntryIsWhatRuns();
    void aHistoryEntryPickedFromTheListIsInserted();
    void doubleClickOpensTheResult_data();
    void doubleClickOpensTheResult();
    void anOpenedHitFarDownIsInView();
    void keysOpenARowAndTheListKeepsTheFocus();
    void theMenuKeyOpensTheCurrentRowsMenu();
    void rowsAreDrawnInTheirColours();
    void aNewFoundTextColourShowsAtOnce();
    void rowsReadCleanly_data();
    void rowsReadCleanly();
    void contextMenuCopiesPathAndRow();
    void rowsReachAssistiveTechnology();
    void closingDuringARunWaitsAndLeavesNoTornFile();
    void hiddenMessageOnThePanel();
};

// ------------------------------------------------------------------------ runs

void TestSearchPage::startListsWhatTheEngineFinds_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("dotAll");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<bool>("skipBinary");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("context");

    QTest::newRow("regular, defaults") << "kot\\w*" << true << true << false << false << true << false << "*.*" << "20";
    QTest::newRow("any case") << "KOT" << true << false << false << false << true << false << "*.*" << "20";
    QTest::newRow("plain text, whole words") << "kot" << false << true << true << false << true << false << "*.*"
                                            << "5";
    QTest::newRow("plain text keeps specials") << "a+b (c)" << false << true << false << false << true << false
                                              << "*.*" << "3";
    QTest::newRow("dot across lines") << "ma.kota" << true << true << false << true << true << false << "*.*"
                                     << "20";
    QTest::newRow("no subfolders, mask") << "kot" << true << true << false << false << false << false << "*.txt"
                                        << "20";
    QTest::newRow("skip binary, no context") << "kot" << true << true << false << false << true << true << "*.*"
                                            << "0";
    QTest::newRow("empty context is 20") << "kot" << true << true << false << false << true << false << "*.*" << "";
}

void TestSearchPage::startListsWhatTheEngineFinds() {
    QFETCH(QString, expression);
    QFETCH(bool, regular);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWords);
    QFETCH(bool, dotAll);
    QFETCH(bool, subfolders);
    QFETCH(bool, skipBinary);
    QFETCH(QString, mask);
    QFETCH(QString, context);

    Page t;
    t.put("a.txt", "Ala ma\r\nkota, a kot ma Alę.\nKOT i kotek\n");
    t.put("b.log", "kot\n a+b (c) kot\n");
    t.put("sub/c.txt", "kotka\r\nma kota\n");
    t.put("bin.txt", QByteArray("kot\x01kot", 7));
    t.w->Opcje->OdtwarzajDzwiek->setChecked(true);

    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Maska, mask);
    t.type(t.p->Wyrazenie1, expression);
    t.setChecked(t.p->WyrazenieRegularne1, regular);
    t.setChecked(t.p->IstotnaWielkoscLiter1, caseSensitive);
    if (regular)
        t.setChecked(t.p->TrybWieloliniowy1, dotAll);
    else
        t.setChecked(t.p->CaleSlowa1, wholeWords);
    t.setChecked(t.p->Podkatalogi, subfolders);
    t.setChecked(t.p->PrzeszukujPlikiTekstowe, skipBinary);
    t.type(t.w->Opcje->IloscZnakowOtoczenia, context);
    t.run();

    RunOptions o;
    o.folders = QFile::encodeName(t.dir()).toStdString();
    o.mask = mask.toStdString();
    o.expression = expression.toStdString();
    o.expr.regular = regular;
    o.expr.caseSensitive = caseSensitive;
    o.expr.wholeWords = !regular && wholeWords;
    o.expr.dotAll = regular && dotAll;
    o.subfolders = subfolders;
    o.skipBinary = skipBinary;
    o.context = ContextFromText(context.toStdString());
    o.codePage = *CodePage::byName(t.w->Opcje->codePageName().toStdString());
    EngineRecords engine;
    const RunResult r = RunSearch(o, engine);
    QVERIFY(!engine.rows.isEmpty());

    const Wyniki& list = t.w->searchCommands().wyniki();
    QCOMPARE(ListRecords(list), engine.rows);
    QCOMPARE(t.p->WynikiWyszukiwania->model()->rowCount(), engine.rows.size());
    QCOMPARE(t.status(), QStringLiteral("Znaleziono %1 pasujących ciągów znaków w %2 plikach w czasie < 1 sekund")
                             .arg(r.summary.matches)
                             .arg(r.summary.files));
    QCOMPARE(t.sound.played, QStringList{QString::fromLatin1(kInformationSound)});
    QCOMPARE(t.w->ZnakiOtoczenia, o.context);
    QVERIFY(t.p->Start->isEnabled());
}

void TestSearchPage::stopEndsAfterTheFirstOfThreeFolders_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Stop button") << false;
    QTest::newRow("Esc") << true;
}

void TestSearchPage::stopEndsAfterTheFirstOfThreeFolders() {
    QFETCH(bool, byKey);
    Page t;
    for (const char* folder : {"1", "2", "3"})
        for (int i = 0; i < 50; ++i)
            t.put(QStringLiteral("%1/f%2.txt").arg(QLatin1String(folder)).arg(i), "x x\n");
    t.w->Opcje->OdtwarzajDzwiek->setChecked(true);
    t.type(t.p->Katalog, t.file("1") + ";" + t.file("2") + ";" + t.file("3"));
    t.type(t.p->Wyrazenie1, "x");

    // The run waits at the start of its first folder until it is asked to stop: it
    // still finishes the folder it is in, and no other.
    SearchCommands& commands = t.w->searchCommands();
    HoldAtFolder hold(t.file("1"), [&commands] { return commands.stopping(); });
    QSignalSpy ended(&commands, &SearchCommands::runEnded);
    QTest::mouseClick(t.p->Start, Qt::LeftButton);
    if (byKey) {
        t.p->WynikiWyszukiwania->setFocus();
        QTest::keyClick(t.p->WynikiWyszukiwania, Qt::Key_Escape);
    }
    else
        QTest::mouseClick(t.p->Zatrzymaj, Qt::LeftButton);
    QVERIFY(ended.wait(20000));

    const Wyniki& list = t.w->searchCommands().wyniki();
    QCOMPARE(list.fileCount(), size_t(50));
    QCOMPARE(list.matchCount(), size_t(100));
    for (size_t i = 0; i < list.size(); ++i)
        QVERIFY(std::string(list[i].NazwaPliku).find("/1/") != std::string::npos);
    QVERIFY(t.status().startsWith(QStringLiteral("Znaleziono 100 pasujących ciągów znaków w 50 plikach")));
    QCOMPARE(t.sound.played.size(), 1);
    QCOMPARE(t.p->Postep->Max(), 3);
}

void TestSearchPage::badExpressionKeepsThePreviousRows() {
    Page t;
    t.put("a.txt", "kot\n");
    t.w->Opcje->OdtwarzajDzwiek->setChecked(true);
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    QCOMPARE(t.w->searchCommands().wyniki().size(), size_t(2));
    t.w->Opcje->KolorZnalezionegoTekstu->setColorRef(255);
    const QColor colour = fromColorRef(t.w->KolorZnalezionego);
    QCOMPARE(colour, QColor(Qt::red));

    for (const QString& bad : {QStringLiteral("("), QString()}) {
        t.type(t.p->Wyrazenie1, bad);
        t.run();
        QCOMPARE(t.status(), QStringLiteral("Podane wyrażenie regularne zawiera błędy"));
        QCOMPARE(t.w->searchCommands().wyniki().size(), size_t(2));
        QCOMPARE(t.p->WynikiWyszukiwania->model()->rowCount(), 2);
        QCOMPARE(fromColorRef(t.w->KolorZnalezionego), colour);
        QCOMPARE(t.sound.played.size(), 1);  // the first run's only
    }
}

void TestSearchPage::textTheCodePageCannotHoldIsRefused() {
    Page t;
    t.put("a.txt", "Czekaj?\n");
    QVERIFY(t.w->Opcje->setCodePageName(QStringLiteral("windows-1250")));
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, QStringLiteral("Czekaj中"));
    t.run();
    // Never searched for with "?" in the place of the character.
    QVERIFY(t.status().contains(QStringLiteral("中")));
    QVERIFY(t.w->searchCommands().wyniki().empty());
}

void TestSearchPage::replacingRunRewritesAndListsBothTexts() {
    Page t;
    t.put("a.txt", "ax\nbx\n");
    t.put("b.txt", "nothing\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "(.)x");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, "[$1]");
    t.run();
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("[a]\n[b]\n"));
    QCOMPARE(readFile(t.file("b.txt")), QByteArray("nothing\n"));
    const Wyniki& list = t.w->searchCommands().wyniki();
    QCOMPARE(list.size(), size_t(3));
    QCOMPARE(std::string(list[1].TekstZnaleziony), std::string("ax | [a]"));
    QCOMPARE(std::string(list[2].TekstZnaleziony), std::string("bx | [b]"));
    QCOMPARE(t.p->ZamienNa1->itemText(0), QStringLiteral("[$1]"));
}

void TestSearchPage::rewrittenFilesKeepTheirLineBreaksUnlessTheOptionSaysCrLf() {
    Page t;
    t.put("lf.txt", "one two\nthree");
    t.put("crlf.txt", "two\r\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "two");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, "2");
    t.run();
    // Only the replaced word changes.
    QCOMPARE(readFile(t.file("lf.txt")), QByteArray("one 2\nthree"));
    QCOMPARE(readFile(t.file("crlf.txt")), QByteArray("2\r\n"));

    // The option, ticked on its page, gives every line CR LF.
    QTest::mouseClick(t.w->ZOpcje, Qt::LeftButton);
    QCOMPARE(t.w->currentPage(), 2);
    t.setChecked(t.w->Opcje->ZapisujCrLf, true);
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    t.put("lf.txt", "one two\nthree");
    t.run();
    QCOMPARE(readFile(t.file("lf.txt")), QByteArray("one 2\r\nthree\r\n"));
}

void TestSearchPage::unwritableFileEndsTheRunWithTheErrorBox() {
    Page t;
    ReportedErrors errors;
    t.put("a.txt", "x\n");
    t.put("b.txt", "x\n");
    t.put("c.txt", "x\n");
    t.w->Opcje->OdtwarzajDzwiek->setChecked(true);
    QVERIFY(QFile::setPermissions(t.file("b.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                       QFileDevice::ReadOther));
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, "y");

    // Permission bits do not stop root: the run works as the user "nobody" then, who
    // owns the folder and the files.
    const bool root = geteuid() == 0;
    if (root) {
        const QByteArray tree = QFile::encodeName(t.tree.path());
        QVERIFY(chown(tree.constData(), 65534, 65534) == 0);
        for (const char* n : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(chown(QFile::encodeName(t.file(QLatin1String(n))).constData(), 65534, 65534) == 0);
        // The program folder too: the undo journal of the run is kept there.
        QVERIFY(chown(QFile::encodeName(t.f.home.path()).constData(), 65534, 65534) == 0);
        QVERIFY(setegid(65534) == 0);
        QVERIFY(seteuid(65534) == 0);
    }
    t.run();
    if (root) {
        QVERIFY(seteuid(0) == 0);
        QVERIFY(setegid(0) == 0);
    }

    QCOMPARE(errors.texts.size(), 1);
    QVERIFY2(errors.texts.front().contains(t.file("b.txt")), qPrintable(errors.texts.front()));
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("y\n"));
    QCOMPARE(readFile(t.file("b.txt")), QByteArray("x\n"));
    QCOMPARE(readFile(t.file("c.txt")), QByteArray("x\n"));  // the run ended at b
    // The rows so far stay; no summary and no sound.
    QCOMPARE(t.w->searchCommands().wyniki().size(), size_t(4));
    QVERIFY(!t.status().startsWith(QStringLiteral("Znaleziono")));
    QVERIFY(t.sound.played.isEmpty());
    QVERIFY(t.p->Start->isEnabled());
}

void TestSearchPage::commandsWaitWhileARunWorks() {
    Page t;
    for (int i = 0; i < 400; ++i)
        t.put(QStringLiteral("d%1/f.txt").arg(i), "x\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    QSignalSpy ended(&t.w->searchCommands(), &SearchCommands::runEnded);
    QTest::mouseClick(t.p->Start, Qt::LeftButton);
    QVERIFY(t.w->searchCommands().running());
    for (QWidget* c : std::initializer_list<QWidget*>{t.p->Start, t.p->WczytajWyniki1, t.p->WczytajWyrazenie1,
                                                      t.p->Katalog, t.p->Wyrazenie1, t.p->Maska,
                                                      t.p->IstotnaWielkoscLiter1, t.w->Opcje->StronaKodowa,
                                                      t.w->Opcje->IloscZnakowOtoczenia})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(t.p->Zatrzymaj->isEnabled());
    // F5 while a run works starts no second one.
    t.p->WynikiWyszukiwania->setFocus();
    QTest::keyClick(t.p->WynikiWyszukiwania, Qt::Key_F5);
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(t.w->searchCommands().wyniki().fileCount(), size_t(400));
    QVERIFY(t.p->Start->isEnabled());
    QVERIFY(t.p->Katalog->isEnabled());

    // F5 and Ctrl+Return start a run from any control of the page.
    for (const QKeyCombination& keys : {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::CTRL, Qt::Key_Return)}) {
        t.type(t.p->Wyrazenie1, "y");
        QTest::keyClick(t.p->Wyrazenie1, keys.key(), keys.keyboardModifiers());
        if (t.w->searchCommands().running())
            QVERIFY(ended.wait(20000));
        QCOMPARE(t.p->Wyrazenie1->toPlainText(), QStringLiteral("y"));  // no line break typed
        QVERIFY(t.status().startsWith(QStringLiteral("Znaleziono 0 ")));
    }
}

// ------------------------------------------------------------------------ files

void TestSearchPage::resultsSaveLoadExportRoundTrip() {
    Page t;
    t.put("a.txt", "x <b>y</b> & x\n");
    t.put("b.txt", "x\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.run();
    const QStringList rows = ListRecords(t.w->searchCommands().wyniki());
    QCOMPARE(rows.size(), 5);

    const QString kws = t.file("wyniki.kws");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{kws, 0});
    QTest::mouseClick(t.p->ZapiszWyniki1, Qt::LeftButton);
    QCOMPARE(QFileInfo(kws).size(), qint64(5 * 1036));
    QCOMPARE(t.f.dialogs.fileRequests.back().mode, FileDialogRequest::Save);

    // A new search empties the list; loading brings the saved one back.
    t.type(t.p->Wyrazenie1, "nic takiego");
    t.run();
    QVERIFY(t.w->searchCommands().wyniki().empty());
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{kws, 0});
    QTest::mouseClick(t.p->WczytajWyniki1, Qt::LeftButton);
    QCOMPARE(ListRecords(t.w->searchCommands().wyniki()), rows);
    QCOMPARE(t.p->WynikiWyszukiwania->model()->rowCount(), 5);

    // Export: the type chosen by the dialog's entry.
    const QString csv = t.file("wyniki.txt");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{csv, 0});
    QTest::mouseClick(t.p->EksportujWyniki1, Qt::LeftButton);
    const QByteArray text = readFile(csv);
    QVERIFY(text.startsWith("Lp, Plik, Linia, Tekst\r\n1, "));
    QCOMPARE(text.count("\r\n"), 4);
    const QString htm = t.file("wyniki.htm");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{htm, 4});
    QTest::mouseClick(t.p->EksportujWyniki1, Qt::LeftButton);
    const QByteArray html = readFile(htm);
    QVERIFY(html.contains("<td bgcolor=\"#E0E6ED\">1</td>"));
    QVERIFY(html.contains("&lt;b&gt;"));
    QCOMPARE(html.count("<tr>"), 4);  // the heading and three matches
    const FileDialogRequest& asked = t.f.dialogs.fileRequests.back();
    QCOMPARE(asked.filters.size(), 5);
    QVERIFY(asked.suffixFollowsFilter);
}

void TestSearchPage::emptyListOpensNoDialog() {
    Page t;
    QTest::mouseClick(t.p->ZapiszWyniki1, Qt::LeftButton);
    QTest::mouseClick(t.p->EksportujWyniki1, Qt::LeftButton);
    QVERIFY(t.f.dialogs.fileRequests.isEmpty());
}

void TestSearchPage::badResultsFileLeavesTheList() {
    Page t;
    ReportedErrors errors;
    t.put("a.txt", "x\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.run();
    const QStringList rows = ListRecords(t.w->searchCommands().wyniki());
    t.put("empty.kws", QByteArray());
    for (const QString& name : {QStringLiteral("empty.kws"), QStringLiteral("missing.kws")}) {
        t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{t.file(name), 0});
        QTest::mouseClick(t.p->WczytajWyniki1, Qt::LeftButton);
        QVERIFY(errors.texts.last().contains(name));
        QCOMPARE(ListRecords(t.w->searchCommands().wyniki()), rows);
    }
    QCOMPARE(errors.texts.size(), 2);
}

void TestSearchPage::cutResultsFileLoadsWholeRecordsAndSaysSo() {
    Page t;
    t.put("a.txt", "x x\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.run();
    const QStringList rows = ListRecords(t.w->searchCommands().wyniki());
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{t.file("w.kws"), 0});
    QTest::mouseClick(t.p->ZapiszWyniki1, Qt::LeftButton);
    QByteArray bytes = readFile(t.file("w.kws"));
    QVERIFY(kwerda::test::writeFile(t.file("w.kws"), bytes.left(2 * 1036 + 500)));

    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{t.file("w.kws"), 0});
    QTest::mouseClick(t.p->WczytajWyniki1, Qt::LeftButton);
    QCOMPARE(ListRecords(t.w->searchCommands().wyniki()), rows.mid(0, 2));
    QCOMPARE(t.f.dialogs.messages.size(), 1);
    QVERIFY(t.f.dialogs.messages.front().contains(QStringLiteral("500")));
}

void TestSearchPage::settingsSaveAndLoad() {
    Page t;
    t.type(t.p->Katalog, QStringLiteral("/tmp/a;/tmp/b"));
    t.type(t.p->Maska, QStringLiteral("*.txt"));
    t.type(t.p->ZamienNa1, QStringLiteral("zażółć"));
    t.type(t.p->Wyrazenie1, QStringLiteral("ab"));
    QTest::keyClick(t.p->Wyrazenie1, Qt::Key_Return);
    QTest::keyClicks(t.p->Wyrazenie1, QStringLiteral("cd"));
    t.setChecked(t.p->IstotnaWielkoscLiter1, false);
    t.setChecked(t.p->TrybWieloliniowy1, true);
    t.setChecked(t.p->Zamieniaj1, true);
    t.setChecked(t.p->Podkatalogi, false);
    const QString kwe = t.file("s.kwe");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{kwe, 0});
    QTest::mouseClick(t.p->ZapiszWyrazenie1, Qt::LeftButton);
    const QByteArray saved = readFile(kwe);
    QVERIFY(saved.contains("[Wyrazenie]\r\nKatalog=/tmp/a;/tmp/b\r\nMaska=*.txt\r\n"));
    QVERIFY(saved.contains("IstotnaWielkoscLiter=0\r\nTrybWieloliniowy=1\r\n"));

    // Everything back to other values, then the file loaded.
    t.type(t.p->Katalog, QString());
    t.type(t.p->Wyrazenie1, QStringLiteral("x"));
    t.setChecked(t.p->IstotnaWielkoscLiter1, true);
    t.setChecked(t.p->TrybWieloliniowy1, false);
    t.setChecked(t.p->WyrazenieRegularne1, false);
    t.setChecked(t.p->Zamieniaj1, false);
    const int histories = t.p->Katalog->count() + t.p->Maska->count() + t.p->ZamienNa1->count();
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{kwe, 0});
    QTest::mouseClick(t.p->WczytajWyrazenie1, Qt::LeftButton);
    QCOMPARE(t.p->Katalog->currentText(), QStringLiteral("/tmp/a;/tmp/b"));
    QCOMPARE(t.p->ZamienNa1->currentText(), QStringLiteral("zażółć"));
    QCOMPARE(t.p->Wyrazenie1->toPlainText(), QStringLiteral("ab\ncd"));
    QVERIFY(!t.p->IstotnaWielkoscLiter1->isChecked());
    QVERIFY(t.p->TrybWieloliniowy1->isChecked());
    QVERIFY(t.p->TrybWieloliniowy1->isVisible());
    QVERIFY(t.p->Zamieniaj1->isChecked());
    QVERIFY(!t.p->Podkatalogi->isChecked());
    // The expression object follows the loaded boxes.
    const unsigned options = t.w->searchCommands().regEx().options();
    QVERIFY(options & PerlRegEx::preCaseLess);
    QVERIFY(options & PerlRegEx::preSingleLine);
    // Loading adds nothing to the histories.
    QCOMPARE(t.p->Katalog->count() + t.p->Maska->count() + t.p->ZamienNa1->count(), histories);
}

void TestSearchPage::browse_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("chosen");  // empty: cancelled
    QTest::addColumn<QString>("after");
    QTest::newRow("appends after ;") << "/a;" << "/b" << "/a;/b/";
    QTest::newRow("replaces otherwise") << "/a" << "/b" << "/b/";
    QTest::newRow("into an empty field") << "" << "/b/" << "/b/";
    QTest::newRow("cancel changes nothing") << "/a" << "" << "/a";
    QTest::newRow("cancel after ; changes nothing") << "/a;" << "" << "/a;";
}

void TestSearchPage::browse() {
    QFETCH(QString, before);
    QFETCH(QString, chosen);
    QFETCH(QString, after);
    Page t;
    t.type(t.p->Katalog, before);
    t.f.dialogs.folderAnswers.push_back(chosen);
    QTest::mouseClick(t.p->Przegladaj, Qt::LeftButton);
    QVERIFY(t.f.dialogs.folderAnswers.empty());
    QCOMPARE(t.p->Katalog->currentText(), after);
}

void TestSearchPage::historiesAfterARunAndARestart() {
    Page t;
    t.put("a.txt", "x\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Maska, QStringLiteral("*.txt"));
    t.type(t.p->Wyrazenie1, "x");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, QStringLiteral("Y"));
    t.run();
    QCOMPARE(t.p->Katalog->itemText(0), t.dir());
    QCOMPARE(t.p->Maska->itemText(0), QStringLiteral("*.txt"));
    QCOMPARE(t.p->ZamienNa1->itemText(0), QStringLiteral("Y"));
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("Y\n"));
    // Another spelling of the same replacement is an entry of its own, kept as typed.
    t.put("a.txt", "x\n");
    t.type(t.p->ZamienNa1, QStringLiteral("y"));
    t.run();
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("y\n"));
    QCOMPARE(t.p->ZamienNa1->currentText(), QStringLiteral("y"));

    t.w->close();
    t.w->FormDestroy();
    t.owned.reset();
    t.open();
    QCOMPARE(t.p->Katalog->currentText(), t.dir());
    QCOMPARE(t.p->ZamienNa1->itemText(0), QStringLiteral("y"));
    QCOMPARE(t.p->ZamienNa1->itemText(1), QStringLiteral("Y"));
}

// What was typed is what runs: a history entry that begins with the typed text is only
// offered in a list under the box. Typing "proj" with "proj-old" in the history once
// searched and rewrote proj-old.
void TestSearchPage::aTypedPrefixOfAHistoryEntryIsWhatRuns() {
    Page t;
    t.put("proj/a.txt", "alpha\n");
    t.put("proj/a.txt.bak", "alpha\n");
    t.put("proj-old/a.txt", "alpha\n");
    // A first run puts the longer texts into the histories.
    t.type(t.p->Katalog, t.file("proj-old"));
    t.type(t.p->Maska, QStringLiteral("*.txt.bak"));
    t.type(t.p->Wyrazenie1, "alpha");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, QStringLiteral("gamma_nested"));
    t.run();
    QCOMPARE(t.p->Katalog->itemText(0), t.file("proj-old"));
    QCOMPARE(t.p->Maska->itemText(0), QStringLiteral("*.txt.bak"));
    QCOMPARE(t.p->ZamienNa1->itemText(0), QStringLiteral("gamma_nested"));
    QCOMPARE(readFile(t.file("proj-old/a.txt")), QByteArray("alpha\n"));  // the mask left it out

    // Prefixes of each typed as a user does, then Start.
    t.type(t.p->Katalog, t.file("proj"));
    QCOMPARE(t.p->Katalog->currentText(), t.file("proj"));
    QCOMPARE(t.p->Katalog->lineEdit()->selectedText(), QString());
    t.type(t.p->Maska, QStringLiteral("*.txt"));
    QCOMPARE(t.p->Maska->currentText(), QStringLiteral("*.txt"));
    t.type(t.p->ZamienNa1, QStringLiteral("gamma"));
    QCOMPARE(t.p->ZamienNa1->currentText(), QStringLiteral("gamma"));
    t.run();
    QCOMPARE(readFile(t.file("proj/a.txt")), QByteArray("gamma\n"));
    QCOMPARE(readFile(t.file("proj/a.txt.bak")), QByteArray("alpha\n"));
    QCOMPARE(readFile(t.file("proj-old/a.txt")), QByteArray("alpha\n"));
    QCOMPARE(ListRecords(t.w->searchCommands().wyniki()).first().section('|', 0, 0),
             t.file("proj/a.txt"));
    // The typed texts join the histories as typed, and the boxes still show them.
    QCOMPARE(t.p->Katalog->itemText(0), t.file("proj"));
    QCOMPARE(t.p->Katalog->itemText(1), t.file("proj-old"));
    QCOMPARE(t.p->Maska->itemText(0), QStringLiteral("*.txt"));
    QCOMPARE(t.p->ZamienNa1->itemText(0), QStringLiteral("gamma"));
    QCOMPARE(t.p->ZamienNa1->itemText(1), QStringLiteral("gamma_nested"));
    QCOMPARE(t.p->Katalog->currentText(), t.file("proj"));
    QCOMPARE(t.p->ZamienNa1->currentText(), QStringLiteral("gamma"));
}

// The entries that begin with the typed text are listed under the box; Down and Enter
// in that list put the entry into the box, and the run takes it.
void TestSearchPage::aHistoryEntryPickedFromTheListIsInserted() {
    Page t;
    t.put("proj/a.txt", "alpha\n");
    t.put("proj-old/a.txt", "alpha\n");
    t.type(t.p->Katalog, t.file("proj-old"));
    t.type(t.p->Wyrazenie1, "alpha");
    t.run();
    t.type(t.p->Katalog, t.file("proj"));
    QCompleter* completer = t.p->Katalog->completer();
    QVERIFY(completer);
    QAbstractItemView* list = completer->popup();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), t.file("proj-old"));
    QCOMPARE(t.p->Katalog->currentText(), t.file("proj"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!list->isVisible());
    QCOMPARE(t.p->Katalog->currentText(), t.file("proj-old"));
    t.run();
    QCOMPARE(ListRecords(t.w->searchCommands().wyniki()).first().section('|', 0, 0),
             t.file("proj-old/a.txt"));
}

// ------------------------------------------------------------------------ left out

void TestSearchPage::everythingLeftOutHasAReason_data() {
    QTest::addColumn<QString>("folders");      // "%1": the test's folder, ending in '/'
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("notes");    // after the summary, in order
    QTest::addColumn<QStringList>("listed");   // the list a click on the bar shows
    const QString cut = QStringLiteral(" · ");
    QTest::newRow("nothing left out") << "%1" << "*.*" << QStringList{} << QStringList{};
    QTest::newRow("a folder that does not exist")
        << "%1;%1nie-ma" << "*.*"
        << QStringList{"katalog nie istnieje: %1nie-ma/", "pominięto plików i katalogów: 1"}
        << QStringList{"katalog nie istnieje: %1nie-ma/"};
    QTest::newRow("an empty mask")
        << "%1" << "" << QStringList{"maska jest pusta: żaden plik nie jest wybrany"}
        << QStringList{"maska jest pusta: żaden plik nie jest wybrany"};
    QTest::newRow("two masks in one")
        << "%1" << "*.txt;*.c" << QStringList{"maska „*.txt;*.c” jest jednym wzorcem: „;” nie rozdziela masek"}
        << QStringList{"maska „*.txt;*.c” jest jednym wzorcem: „;” nie rozdziela masek"};
    QTest::newRow("a file that cannot be read, one too large")
        << "%1" << "*.*" << QStringList{"pominięto plików i katalogów: 2"}
        << QStringList{"nie można odczytać: %1krag.txt (" + QString::fromLocal8Bit(std::strerror(ELOOP)) + ")",
                       "za duży, nie przeszukano: %1wielki.txt"};
    // (a+)+$ backtracks without end on a long run of "a" that does not end the line.
    QTest::newRow("the expression gives up on a file")
        << "%1" << "*.*" << QStringList{"pominięto plików i katalogów: 1"}
        << QStringList{"wyrażenie poddało się, przeszukano tylko część: %1a5000b.txt (match limit exceeded)"};
}

// Each file and folder a run leaves out is named with its reason: the mask and a
// missing folder at once in the status line, everything in the list a click on the bar
// opens. The rows are what the run found, whatever was left out.
void TestSearchPage::everythingLeftOutHasAReason() {
    QFETCH(QString, folders);
    QFETCH(QString, mask);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, listed);
    Page t;
    t.put("a.txt", "kot\n");
    if (QByteArray(QTest::currentDataTag()).startsWith("a file")) {
        // A link to itself cannot be opened, by root either; a sparse file over 2 GiB
        // takes no room.
        QVERIFY(QFile::link(t.file("krag.txt"), t.file("krag.txt")));
        QFile big(t.file("wielki.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize((qint64(1) << 31) + 10));
    }
    for (QString& s : notes)
        s = s.arg(t.dir());
    for (QString& s : listed)
        s = s.arg(t.dir());
    t.type(t.p->Katalog, folders.arg(t.dir()));
    t.type(t.p->Maska, mask);
    const bool givesUp = QByteArray(QTest::currentDataTag()).contains("gives up");
    if (givesUp)
        t.put("a5000b.txt", QByteArray(5000, 'a') + "b\n");
    t.type(t.p->Wyrazenie1, givesUp ? "(a+)+$|kot" : "kot");
    t.run();

    const bool selected = !mask.isEmpty() && !mask.contains(';');
    QCOMPARE(ListRecords(t.w->searchCommands().wyniki()).size(), selected ? 2 : 0);
    const QString summary = t.status().section(QStringLiteral(" · "), 0, 0);
    QVERIFY2(summary.startsWith(selected ? "Znaleziono 1 pasujących ciągów znaków w 1 plikach"
                                         : "Znaleziono 0 pasujących ciągów znaków w 0 plikach"),
             qPrintable(t.status()));
    QStringList shown = t.status().split(QStringLiteral(" · "));
    shown.removeFirst();
    QCOMPARE(shown, notes);
    QCOMPARE(t.w->searchCommands().leftOutTexts(), listed);

    // A click on the bar opens the list; without one it opens nothing.
    QTest::mouseClick(t.p->Postep, Qt::LeftButton);
    auto* list = t.w->findChild<QPlainTextEdit*>(QStringLiteral("ListaPominietych"));
    if (listed.isEmpty()) {
        QVERIFY(!list || !list->isVisible());
        QVERIFY(t.p->Postep->toolTip().isEmpty());
        return;
    }
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->window()->windowTitle(), QStringLiteral("Pominięte pliki i katalogi"));
    QCOMPARE(list->toPlainText(), listed.join('\n'));
    QVERIFY(t.p->Postep->toolTip().contains(listed.first()));
    // The next run that leaves nothing out closes the list and the bar offers none.
    t.type(t.p->Katalog, t.dir() + "sub");
    t.type(t.p->Maska, QStringLiteral("*.*"));
    QDir().mkpath(t.file("sub"));
    t.run();
    QVERIFY(!list->isVisible());
    QCOMPARE(t.w->searchCommands().leftOutTexts(), QStringList());
    QVERIFY(t.p->Postep->toolTip().isEmpty());
}

// The reasons are message texts: a language file relabels them.
void TestSearchPage::reasonsSpeakTheWindowsLanguage() {
    Page t;
    QVERIFY(QFile::copy(QStringLiteral(KWERDA_SOURCE_DIR "/lang/English.lng"), t.f.path("English.lng")));
    t.w->language().load(QStringLiteral("English"));
    t.type(t.p->Katalog, t.dir() + "nope");
    t.type(t.p->Maska, QString());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    QCOMPARE(t.status(), QStringLiteral("Found 0 matching strings in 0 files in < 1 seconds"
                                        " · the mask is empty: no file is selected"
                                        " · a folder that does not exist: %1nope/"
                                        " · files and folders left out: 1").arg(t.dir()));
    QTest::mouseClick(t.p->Postep, Qt::LeftButton);
    auto* list = t.w->findChild<QPlainTextEdit*>(QStringLiteral("ListaPominietych"));
    QVERIFY(list);
    QCOMPARE(list->window()->windowTitle(), QStringLiteral("Files and folders left out"));
    QCOMPARE(list->toPlainText(), QStringLiteral("the mask is empty: no file is selected\n"
                                                 "a folder that does not exist: %1nope/").arg(t.dir()));
}

// ------------------------------------------------------------------------ the list

void TestSearchPage::doubleClickOpensTheResult_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("selected");   // null: the single-file page is not shown
    QTest::addColumn<int>("caret");
    QTest::newRow("a match on the second line") << 2 << false << "kot" << 14;
    QTest::newRow("a file bar: caret at the start") << 0 << false << "" << 0;
    QTest::newRow("a file that is gone") << 1 << true << QString() << -1;
}

void TestSearchPage::doubleClickOpensTheResult() {
    QFETCH(int, row);
    QFETCH(bool, removeFile);
    QFETCH(QString, selected);
    QFETCH(int, caret);
    Page t;
    ReportedErrors errors;
    t.put("a.txt", "Ala ma kota\r\nA kot ma Alę i kot\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    if (removeFile)
        QVERIFY(QFile::remove(t.file("a.txt")));
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    const QPoint at(80, row * 18 + 9);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    auto* edytor = t.w->findChild<QPlainTextEdit*>(QStringLiteral("Edytor"));
    auto* plik = t.w->findChild<QLineEdit*>(QStringLiteral("PlikEdytora"));
    if (selected.isNull()) {
        QCOMPARE(errors.texts.size(), 1);
        QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
        QVERIFY(plik->text().isEmpty());
        return;
    }
    QVERIFY(errors.texts.isEmpty());
    QTRY_COMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QTRY_COMPARE(plik->text(), t.file("a.txt"));
    QCOMPARE(edytor->textCursor().selectedText(), selected);
    QCOMPARE(edytor->textCursor().selectionStart(), caret);
    QVERIFY(!t.w->findChild<QPushButton*>(QStringLiteral("Nastepny"))->isEnabled());
}

void TestSearchPage::anOpenedHitFarDownIsInView() {
    Page t;
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "linia bez niczego\n";
    text += "tu jest kot\n";
    t.put("a.txt", text);
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(80, 18 + 9));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(80, 18 + 9));
    auto* edytor = t.w->findChild<QPlainTextEdit*>(QStringLiteral("Edytor"));
    QTRY_COMPARE(edytor->textCursor().selectedText(), QStringLiteral("kot"));
    QTRY_VERIFY(edytor->viewport()->rect().contains(edytor->cursorRect()));
}

// A run leaves the keyboard on its rows; Enter opens the current one as a double-click
// does, and the rows have the keyboard again when the search page comes back.
void TestSearchPage::keysOpenARowAndTheListKeepsTheFocus() {
    Page t;
    t.put("a.txt", "Ala ma kota\r\nA kot ma Alę i kot\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    auto* edytor = t.w->findChild<QPlainTextEdit*>(QStringLiteral("Edytor"));
    QTRY_COMPARE(edytor->textCursor().selectedText(), QStringLiteral("kot"));
    QCOMPARE(edytor->textCursor().selectionStart(), 14);
    // Back on the search page by its button: the rows have the keyboard, and the keypad's
    // Enter opens the next row.
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QTRY_COMPARE(edytor->textCursor().selectionStart(), 7);
    // A run that finds nothing leaves the keyboard where it was.
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    t.type(t.p->Wyrazenie1, "pies");
    QTest::keyClick(t.p->Wyrazenie1, Qt::Key_F5);
    QTRY_VERIFY(!t.w->searchCommands().running());
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(QApplication::focusWidget(), t.p->Wyrazenie1);
}

// The menu key opens the menu of the current row (not of the row under the pointer) with
// "Pokaż w pliku" first and active, so that the menu key and Enter open the row.
void TestSearchPage::theMenuKeyOpensTheCurrentRowsMenu() {
    Page t;
    t.put("a.txt", "ab\r\nx cd\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    for (const auto& [action, key] : {std::pair{QStringLiteral("MenuKopiujWiersz"), Qt::Key_Menu},
                                      std::pair{QString(), Qt::Key_F10}}) {
        QApplication::clipboard()->clear();
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    shown << a->text();
            QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("MenuPokazWynik"));
            if (!action.isEmpty())
                menu->setActiveAction(menu->findChild<QAction*>(action));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(list, key, key == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(shown, (QStringList{"Pokaż w pliku", "Otwórz plik", "Otwórz katalog", "Kopiuj ścieżkę",
                                     "Kopiuj wiersz"}));
        if (!action.isEmpty())
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1: ab [x] cd "));
    }
    // Shift+F10 and Enter took the first entry: the row opened.
    QTRY_COMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    auto* edytor = t.w->findChild<QPlainTextEdit*>(QStringLiteral("Edytor"));
    QTRY_COMPARE(edytor->textCursor().selectedText(), QStringLiteral("x"));
}

void TestSearchPage::rowsAreDrawnInTheirColours() {
    Page t;
    t.put("a.txt", "aaaaaaaa XXXXXXXXXXXX bbbbbbbb\n");
    t.w->Opcje->KolorZnalezionegoTekstu->setColorRef(0x0000C0);  // dark red, readable on white
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "X+");
    t.run();
    QCOMPARE(fromColorRef(t.w->KolorZnalezionego), QColor(192, 0, 0));
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, 18 + 9));
    QCOMPARE(list->currentIndex().row(), 1);
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    const QPalette pal = QApplication::palette();
    auto count = [&](int top, const QColor& c) {
        int n = 0;
        for (int y = top; y < top + 18; ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    };
    // The file bar in the button colour; the selected match row in the selection
    // colour with its found text still dark red.
    QVERIFY(count(0, pal.color(QPalette::Button)) > 0);
    QCOMPARE(count(0, QColor(192, 0, 0)), 0);
    QVERIFY(count(18, pal.color(QPalette::Highlight)) > 0);
    QVERIFY(count(18, QColor(192, 0, 0)) > 0);
    QCOMPARE(image.pixelColor(2, 18 + 9), pal.color(QPalette::Highlight));
}

// A found-text colour chosen on the options page shows in the rows at once, with no
// new run.
void TestSearchPage::aNewFoundTextColourShowsAtOnce() {
    Page t;
    t.put("a.txt", "aaaaaaaa XXXXXXXXXXXX bbbbbbbb\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "X+");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    auto count = [&](const QColor& c) {
        QApplication::processEvents();
        const QImage image = list->viewport()->grab().toImage();
        int n = 0;
        for (int y = 18; y < 36; ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    };
    QVERIFY(count(QColor(0, 0, 255)) > 0);  // the default, blue
    QCOMPARE(count(QColor(192, 0, 0)), 0);
    QTest::mouseClick(t.w->ZOpcje, Qt::LeftButton);
    // A dark red, readable on white as it is (a lighter one would be darkened to 4.5:1).
    t.f.dialogs.colourAnswers.push_back(QColor(192, 0, 0));
    QTest::mouseClick(t.w->Opcje->KolorZnalezionegoTekstu, Qt::LeftButton);
    QCOMPARE(t.w->Opcje->KolorZnalezionegoTekstu->colorRef(), ColorRef(0x0000C0));
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    QVERIFY(count(QColor(192, 0, 0)) > 0);
    QCOMPARE(count(QColor(0, 0, 255)), 0);
}

namespace {

// A row's texts as the list shows them: line breaks (CR LF, CR, LF) and tabs as marks.
QString WithMarks(QString text) {
    text.replace(QLatin1String("\r\n"), QStringLiteral("\u21B5"));
    text.replace(QLatin1Char('\r'), QChar(0x21B5));
    text.replace(QLatin1Char('\n'), QChar(0x21B5));
    text.replace(QLatin1Char('\t'), QChar(0x2192));
    return text;
}

// The columns of a row (rows 18 pixels high) where something other than the row's
// background is drawn.
QVector<bool> InkColumns(const QImage& image, int row, const QColor& background) {
    QVector<bool> ink(image.width(), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = row * 18 + 2; y < row * 18 + 16; ++y)
            if (image.pixelColor(x, y) != background)
                ink[x] = true;
    return ink;
}

} // namespace

void TestSearchPage::rowsReadCleanly_data() {
    QTest::addColumn<QPalette>("palette");
    for (const auto& [name, palette] : kwerda::test::CheckedPalettes())
        QTest::newRow(name) << palette;
}

// After a real run and a click on a row: the line number, however many digits it has,
// ends before the row's text begins, and every row in view starts its text at the same
// place; a line break and a tab are drawn as short marks (the row is as wide as its
// text with one mark each), dim but visible; the found text of the selected row lies on
// the list's own background in a readable colour, not on the selection. The accessible
// text names the same marks.
void TestSearchPage::rowsReadCleanly() {
    QFETCH(QPalette, palette);
    const QPalette old = QApplication::palette();
    QApplication::setPalette(palette);
    struct Restore {
        QPalette p;
        ~Restore() { QApplication::setPalette(p); }
    } restore{old};
    Page t;
    QByteArray text = "kot na początku\n";
    for (int i = 1; i < 12345; ++i)
        text += "linia " + QByteArray::number(i) + "\n";
    // The context before the match begins with a letter, right after the number.
    text += QByteArray(40, 'x') + "\n";
    text += "alpha\tbeta kot\r\ngamma delta\n";
    t.put("a.txt", text);
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    QCOMPARE(list->model()->rowCount(), 3);
    const ResultRow small = list->model()->index(1, 0).data(ResultsModel::RowRole).value<ResultRow>();
    const ResultRow large = list->model()->index(2, 0).data(ResultsModel::RowRole).value<ResultRow>();
    QVERIFY(QString::number(small.line).size() <= 2);
    QCOMPARE(QString::number(large.line).size(), 5);
    QVERIFY(large.przed.contains(QLatin1Char('\t')));
    QVERIFY(large.przed.startsWith(QLatin1Char('x')));
    QVERIFY(large.po.startsWith(QLatin1String("\r\ngamma")));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, 2 * 18 + 9));
    QCOMPARE(list->currentIndex().row(), 2);
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    const QColor base = palette.color(QPalette::Base), highlight = palette.color(QPalette::Highlight);
    const QFontMetrics fm = list->fontMetrics();

    // Where the number ends (the first gap of 4 blank columns after x 20) and the text
    // begins (the next ink after it).
    int textStart[3] = {};
    for (int row : {1, 2}) {
        const ResultRow r = row == 1 ? small : large;
        const QVector<bool> ink = InkColumns(image, row, row == 2 ? highlight : base);
        int x = 18;
        while (x < image.width() && !ink[x])
            ++x;
        const int numberStart = x;
        int blank = 0;
        for (; x < image.width() && blank < 4; ++x)
            blank = ink[x] ? 0 : blank + 1;
        const int numberEnd = x - 4;
        while (x < image.width() && !ink[x])
            ++x;
        textStart[row] = x;
        const int numberWidth = fm.horizontalAdvance(QString::number(r.line));
        QVERIFY2(numberEnd - numberStart <= numberWidth + 2,
                 qPrintable(QStringLiteral("row %1: the number %2 runs from %3 to %4 into the text")
                                .arg(row).arg(r.line).arg(numberStart).arg(numberEnd)));
        QVERIFY2(x - numberEnd >= 4, qPrintable(QStringLiteral("row %1: gap %2").arg(row).arg(x - numberEnd)));
        // Nothing vanishes and no tab stretches: the row's ink ends where its text,
        // with one mark for each line break and tab, ends.
        int last = image.width() - 1;
        while (last > 0 && !ink[last])
            --last;
        QString drawn = WithMarks(r.przed + r.znaleziony + r.po);
        while (drawn.endsWith(QLatin1Char(' ')))
            drawn.chop(1);   // a blank leaves no ink
        const int width = fm.horizontalAdvance(drawn);
        QVERIFY2(qAbs(last + 1 - (textStart[row] + width)) <= 4,
                 qPrintable(QStringLiteral("row %1: text drawn to %2, %3 expected").arg(row).arg(last + 1)
                                .arg(textStart[row] + width)));
    }
    // The same start (glyphs differ in their side bearings by a pixel or two).
    QVERIFY2(qAbs(textStart[1] - textStart[2]) <= 2, qPrintable(QStringLiteral("%1 and %2").arg(textStart[1]).arg(textStart[2])));

    // The first line break of row 1 (after "kot na początku"): a mark drawn there,
    // fainter than the text (at most the dim colour's contrast) yet visible.
    const QColor rowText = ReadableOn(palette.color(QPalette::Text), base);
    const QColor dim = DimOn(rowText, base);
    QVERIFY(ContrastRatio(dim, base) >= 3.0);
    QVERIFY(ContrastRatio(dim, base) < ContrastRatio(rowText, base));
    const QString beforeMark = WithMarks(small.znaleziony + small.po).section(QChar(0x21B5), 0, 0);
    QCOMPARE(beforeMark, QStringLiteral("kot na początku"));
    const int markLeft = textStart[1] + fm.horizontalAdvance(beforeMark);
    const int markWidth = fm.horizontalAdvance(QChar(0x21B5));
    QVERIFY(markWidth >= 5);
    double strongest = 1.0;
    for (int y = 18 + 2; y < 18 + 16; ++y)
        for (int x = markLeft + 1; x < markLeft + markWidth - 1; ++x)
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), base));
    QVERIFY2(strongest >= 1.5 && strongest <= ContrastRatio(dim, base) + 0.05,
             qPrintable(QStringLiteral("the mark's strongest pixel: %1:1").arg(strongest)));

    // The selected row: found text on a patch of the list's background, in a colour that
    // reads on it and differs from the selection.
    const QColor found = ReadableOn(fromColorRef(t.w->KolorZnalezionego), base);
    int onPatch = 0, foundInk = 0;
    for (int y = 2 * 18; y < 3 * 18; ++y)
        for (int x = 0; x < image.width(); ++x) {
            onPatch += image.pixel(x, y) == base.rgb();
            foundInk += image.pixel(x, y) == found.rgb();
        }
    QVERIFY(onPatch > 0);
    QVERIFY(foundInk > 0);
    QVERIFY(ContrastRatio(found, base) >= 4.5);
    QVERIFY(found != highlight);

    // What assistive technology reads of the row.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    QStringList texts;
    for (int i = 0; i < access->childCount(); ++i)
        texts << access->child(i)->text(QAccessible::Name);
    const QString expected = QString::number(large.line) + QStringLiteral(": ") + WithMarks(large.przed) +
                             QLatin1Char('[') + QStringLiteral("kot") + QLatin1Char(']') + WithMarks(large.po);
    QVERIFY2(texts.contains(expected), qPrintable(texts.join('|')));
    QVERIFY(expected.contains(QStringLiteral("alpha\u2192beta [kot]\u21B5gamma delta\u21B5")));
}

void TestSearchPage::contextMenuCopiesPathAndRow() {
    Page t;
    t.put("a.txt", "ab\r\nx cd\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "x");
    t.run();
    TQeNoFocusListBox* list = t.p->WynikiWyszukiwania;
    for (const auto& [action, expected] :
         {std::pair{QStringLiteral("MenuKopiujSciezke"), t.file("a.txt")},
          std::pair{QStringLiteral("MenuKopiujWiersz"), QStringLiteral("1: ab [x] cd ")}}) {
        QApplication::clipboard()->clear();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            shown = true;
            menu->setActiveAction(menu->findChild<QAction*>(action));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QPoint at(60, 18 + 9);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QVERIFY(shown);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(list->currentIndex().row(), 1);
    }
}

void TestSearchPage::rowsReachAssistiveTechnology() {
    Page t;
    t.put("a.txt", "ma kota\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, "kot");
    t.run();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(t.p->WynikiWyszukiwania);
    QVERIFY(list);
    QStringList texts;
    for (int i = 0; i < list->childCount(); ++i)
        texts << list->child(i)->text(QAccessible::Name);
    QVERIFY2(texts.contains(QStringLiteral("Plik: ") + t.file("a.txt")), qPrintable(texts.join('|')));
    // The line break after the found text is named by the mark the row shows for it.
    QVERIFY2(texts.contains(QStringLiteral("0: ma [kot]a\u21B5")), qPrintable(texts.join('|')));
}

void TestSearchPage::closingDuringARunWaitsAndLeavesNoTornFile() {
    Page t;
    QByteArray content;
    for (int i = 0; i < 2000; ++i)
        content += "linia x z tekstem do zamiany\n";
    const auto name = [](int i) { return QStringLiteral("%1/f%2.txt").arg(i / 100).arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < 300; ++i)
        t.put(name(i), content);
    t.type(t.p->Katalog, t.file("0") + ";" + t.file("1") + ";" + t.file("2"));
    t.type(t.p->Wyrazenie1, "x");
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, "y");
    // The run waits at the start of its second folder until the window is closing.
    SearchCommands& commands = t.w->searchCommands();
    HoldAtFolder hold(t.file("1"), [&commands] { return commands.stopping(); });
    QTest::mouseClick(t.p->Start, Qt::LeftButton);
    QVERIFY(commands.running());
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached(), 20000);
    QVERIFY(t.w->close());
    QVERIFY(!commands.running());
    // Every file as it was, or fully replaced: none torn, none missing, no stray file;
    // the first folder done, nothing after it.
    QByteArray replaced = content;
    replaced.replace(" x ", " y ");
    int done = 0;
    for (int i = 0; i < 300; ++i) {
        const QByteArray now = readFile(t.file(name(i)));
        QVERIFY(now == content || now == replaced);
        done += now == replaced;
        QCOMPARE(now == replaced, i < 100);
    }
    QCOMPARE(done, 100);
    for (const char* folder : {"0", "1", "2"})
        QCOMPARE(QDir(t.file(folder)).entryList(QDir::Files | QDir::Hidden).size(), 100);
    t.w->FormDestroy();
    QVERIFY(QFile::exists(t.f.path(QStringLiteral("Cfg.ini"))));
}

void TestSearchPage::hiddenMessageOnThePanel() {
    Page t;
    QTest::mouseDClick(t.p->DolnyPanel1, Qt::LeftButton, {}, QPoint(t.p->DolnyPanel1->width() / 2, 2));
    QCOMPARE(t.f.dialogs.messages.size(), 1);
    QVERIFY(t.f.dialogs.messages.front().startsWith(QStringLiteral("Easter Egg :)")));
    QCOMPARE(t.f.dialogs.messages.front().count(QLatin1Char('\n')), 6);
}

QTEST_MAIN(TestSearchPage)
#include "tst_search_page.moc"
