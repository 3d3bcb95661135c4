// The pages' commands in a window of the test's own, through CommandHost alone: the
// progress bar counted in folders as a run goes, the end sound, a row opened on the
// single-file page, an error that reaches the host's error box. This test links the
// pages' library alone (no main window), whole, so a command that reaches for the
// main window does not link.
#include "controls/qe_history_combo_box.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "lang/messages.h"
#include "ui/command_host.h"
#include "ui/help_page.h"
#include "ui/options_page.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/single_file_commands.h"
#include "ui/single_file_page.h"
#include "ui/sound.h"
#include "fake_dialogs.h"
#include "recording_sound.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

using namespace kwerda;

namespace {

using kwerda::test::RecordingSound;

// A window of the test's: the four pages side by side and the commands over them,
// given what they need by the test.
class PageHost : public CommandHost {
public:
    QTemporaryDir home, tree;
    test::FakeDialogs dialogs_;
    RecordingSound sound_;
    Messages messages_;
    QString folder_ = home.path() + QLatin1Char('/');
    int contextChars = -1;
    ColorRef colour = 0;
    QStringList errors;
    int shown = 0;  // rows opened on the single-file page

    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    SearchPage* search = new SearchPage;
    SingleFilePage* single = new SingleFilePage;
    OptionsPage* opcje = new OptionsPage;
    HelpPage* help = new HelpPage;
    SearchCommands* commands = nullptr;
    SingleFileCommands* fileCommands = nullptr;

    PageHost() {
        auto* layout = new QVBoxLayout(w.get());
        for (QWidget* page : {static_cast<QWidget*>(search), static_cast<QWidget*>(single),
                              static_cast<QWidget*>(opcje), static_cast<QWidget*>(help)})
            layout->addWidget(page);
        opcje->setDialogs(&dialogs_);
        commands = new SearchCommands(*this, *search);
        fileCommands = new SingleFileCommands(*this, *single, *help);
        w->show();
    }
    // A run still working ends first; then the commands go with their window, while
    // the host is still whole.
    ~PageHost() override {
        commands->stopAndWait();
        w.reset();
    }

    QWidget& window() override { return *w; }
    Messages& messages() override { return messages_; }
    Dialogs& dialogs() override { return dialogs_; }
    SoundPlayer& sound() override { return sound_; }
    const QString& programFolder() const override { return folder_; }
    OptionsPage& options() override { return *opcje; }
    void setContextChars(int chars) override { contextChars = chars; }
    ColorRef foundColour() const override { return colour; }
    void setFoundColour(ColorRef c) override { colour = c; }
    void clearLastFile() override {}
    bool showResult(const std::string& path, bool fileHeader, int32_t pozycja, int32_t dlugosc) override {
        if (!fileCommands->showResult(path, fileHeader, pozycja, dlugosc))
            return false;
        ++shown;
        return true;
    }
    void reportError(const QString& text) override { errors << text; }

    QString file(const QString& rel) const { return tree.path() + QLatin1Char('/') + rel; }
    void put(const QString& rel, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(file(rel)).absolutePath());
        QFile f(file(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    void type(QWidget* field, const QString& text) {
        field->setFocus();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
            memo->selectAll();
        else if (auto* box = qobject_cast<QComboBox*>(field))
            box->lineEdit()->selectAll();
        QTest::keyClicks(field, text);
    }
    // Types the folder of the tree and the expression.
    void ask(const QString& expression) {
        type(search->Katalog, tree.path() + QLatin1Char('/'));
        type(search->Maska, QStringLiteral("*.*"));
        type(search->Wyrazenie1, expression);
    }
};

// Holds a run at the start of each folder until the test releases it: the n-th folder
// waits until released is n (at most 20 s). Whatever the test's end, the run is let go
// and has ended before the hook goes.
struct FolderSteps {
    SearchCommands& commands;
    std::atomic<int> reached{0}, released{0};
    explicit FolderSteps(SearchCommands& c) : commands(c) {
        SearchCommands::setFolderHook([this](const std::string&) {
            const int n = ++reached;
            for (int i = 0; i < 20000 && released.load() < n; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~FolderSteps() {
        released = INT_MAX;
        commands.stopAndWait();
        SearchCommands::setFolderHook({});
    }
};

// A row of the results list as a user opens it: a click, then a double-click.
void doubleClickRow(TQeNoFocusListBox* list, int row) {
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestPageCommands : public QObject {
    Q_OBJECT
private slots:
    void theBarCountsFoldersAsTheRunGoes();
    void anEmptyFolderFieldListsNoFolder();
    void aRowOpensOnTheSingleFilePageThroughTheHost();
    void aRowWhoseFileIsGoneReachesTheErrorBox();
};

// The bar's maximum is the number of folders the walk found; its value is 1 as the run
// begins and one more for each folder done; the end sound plays once, at the end.
void TestPageCommands::theBarCountsFoldersAsTheRunGoes() {
    PageHost h;
    h.put("x.txt", "kot\n");
    h.put("a/y.txt", "kot\n");
    h.put("b/z.txt", "kot kot\n");
    h.put("b/c/w.txt", "pies\n");
    QTest::mouseClick(h.opcje->OdtwarzajDzwiek, Qt::LeftButton);
    QVERIFY(h.opcje->OdtwarzajDzwiek->isChecked());
    h.ask(QStringLiteral("kot"));

    // The run waits at the start of each folder until the test has looked at the bar.
    FolderSteps steps(*h.commands);
    QSignalSpy ended(h.commands, &SearchCommands::runEnded);
    QTest::mouseClick(h.search->Start, Qt::LeftButton);
    TQePathProgressBar* bar = h.search->Postep;
    for (int folder = 1; folder <= 4; ++folder) {
        QTRY_COMPARE_WITH_TIMEOUT(steps.reached.load(), folder, 20000);
        QTRY_COMPARE(bar->Max(), 4);
        QTRY_COMPARE(bar->Value(), folder);
        QVERIFY(h.sound_.played.isEmpty());
        steps.released = folder;
    }
    QVERIFY(ended.wait(20000));

    QCOMPARE(bar->Max(), 4);
    QCOMPARE(bar->Value(), 5);
    QCOMPARE(h.commands->wyniki().matchCount(), size_t(4));
    QVERIFY2(bar->Path().startsWith(QStringLiteral("Znaleziono 4 pasujących ciągów znaków w 3 plikach")),
             qPrintable(bar->Path()));
    QCOMPARE(h.sound_.played, QStringList{QString::fromLatin1(kInformationSound)});
    QCOMPARE(h.contextChars, h.opcje->contextLength());
    QVERIFY(h.errors.isEmpty());
}

// No folder named: the walk finds none, the bar's maximum is 0, and the run still ends
// with its summary and sound.
void TestPageCommands::anEmptyFolderFieldListsNoFolder() {
    PageHost h;
    QTest::mouseClick(h.opcje->OdtwarzajDzwiek, Qt::LeftButton);
    h.type(h.search->Wyrazenie1, QStringLiteral("kot"));
    QSignalSpy ended(h.commands, &SearchCommands::runEnded);
    QTest::mouseClick(h.search->Start, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    QCOMPARE(h.search->Postep->Max(), 0);
    QCOMPARE(h.search->Postep->Value(), 1);
    QVERIFY2(h.search->Postep->Path().startsWith(QStringLiteral("Znaleziono 0")), qPrintable(h.search->Postep->Path()));
    QCOMPARE(h.sound_.played.size(), 1);
}

// A double-click on a match row opens its file on the single-file page with the match
// selected; a file-header row opens it with the caret at the start.
void TestPageCommands::aRowOpensOnTheSingleFilePageThroughTheHost() {
    PageHost h;
    h.put("a.txt", "jeden\ndwa kot trzy\n");
    h.ask(QStringLiteral("kot"));
    QSignalSpy ended(h.commands, &SearchCommands::runEnded);
    QTest::mouseClick(h.search->Start, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    TQeNoFocusListBox* list = h.search->WynikiWyszukiwania;
    QCOMPARE(list->model()->rowCount(), 2);

    doubleClickRow(list, 1);
    QTRY_COMPARE(h.shown, 1);
    QCOMPARE(h.single->PlikEdytora->text(), h.file("a.txt"));
    QCOMPARE(h.single->Edytor->toPlainText(), QStringLiteral("jeden\ndwa kot trzy\n"));
    QCOMPARE(h.single->Edytor->textCursor().selectedText(), QStringLiteral("kot"));
    QCOMPARE(h.single->Edytor->textCursor().selectionStart(), 10);

    doubleClickRow(list, 0);
    QTRY_COMPARE(h.shown, 2);
    QVERIFY(!h.single->Edytor->textCursor().hasSelection());
    QCOMPARE(h.single->Edytor->textCursor().position(), 0);
    QVERIFY(h.errors.isEmpty());
}

// The file of a row is gone: the page stays as it was and the host's error box names
// the file with the system's reason.
void TestPageCommands::aRowWhoseFileIsGoneReachesTheErrorBox() {
    PageHost h;
    h.put("a.txt", "kot\n");
    h.ask(QStringLiteral("kot"));
    QSignalSpy ended(h.commands, &SearchCommands::runEnded);
    QTest::mouseClick(h.search->Start, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    QVERIFY(QFile::remove(h.file("a.txt")));

    doubleClickRow(h.search->WynikiWyszukiwania, 1);
    QCOMPARE(h.shown, 0);
    QCOMPARE(h.errors.size(), 1);
    QVERIFY2(h.errors.front().contains(QStringLiteral("No such file or directory")), qPrintable(h.errors.front()));
    QVERIFY(h.single->Edytor->toPlainText().isEmpty());
    QVERIFY(h.single->PlikEdytora->text().isEmpty());
}

QTEST_MAIN(TestPageCommands)
#include "tst_page_commands.moc"
