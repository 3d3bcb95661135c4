// Undo and preview of replacing runs on the real window: "Cofnij zamianę" after a
// question that names the files, the list of what was restored, files changed since the
// run, two runs undone in turn; "Podgląd" showing the run's diff (also of windows-1250
// text) and running it only when confirmed; the diff's colours.
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_path_progress_bar.h"
#include "search/wynik.h"
#include "ui/diff_view.h"
#include "ui/options_page.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <sys/stat.h>

using namespace kwerda;
using kwerda::test::readFile;
using kwerda::test::WindowFixture;

namespace {

// Every file of a folder: relative name -> bytes and permissions.
using Tree = QMap<QString, QPair<QByteArray, unsigned>>;

// Builds a comparable picture of a folder. It walks every file, hidden ones included, through all
// subfolders and keys each by its path relative to the folder. Each value holds the file's bytes
// and its permission bits, with `st_mode` masked to 07777 so the file-type bits drop out. Two
// snapshots compare equal only when the same files exist with the same contents and modes, so a
// restore must also bring back each file's permissions.
Tree Snapshot(const QString& dir) {
    Tree tree;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        stat(QFile::encodeName(path).constData(), &st);
        tree[QDir(dir).relativeFilePath(path)] = {readFile(path), unsigned(st.st_mode & 07777)};
    }
    return tree;
}

// One window plus a temporary tree of files for it to search. Every test builds its own Page, so
// no window, journal or dialog answers carry over from one test to the next.
struct Page {
    WindowFixture f;
    QTemporaryDir tree;
    TGlowna* w = nullptr;
    SearchPage* p = nullptr;

    Page() {
        w = &f.make();
        w->FormCreate();
        p = w->SzukajWPlikach;
        w->show();
        // The window is made active and waited for, so that the key events sent by `type` reach
        // the focused field.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // The path ends in a slash, so `file(rel)` is plain concatenation, and the folder typed into
    // the page also carries it.
    QString dir() const { return tree.path() + QLatin1Char('/'); }
    QString file(const QString& rel) const { return dir() + rel; }
    // Creates any missing parent folders, writes the bytes, then sets the mode (0644 unless
    // given). The odd modes some tests pass let a snapshot show whether undo restores permissions.
    void put(const QString& rel, const QByteArray& bytes, unsigned mode = 0644) const {
        QDir().mkpath(QFileInfo(file(rel)).absolutePath());
        QVERIFY(kwerda::test::writeFile(file(rel), bytes));
        chmod(QFile::encodeName(file(rel)).constData(), mode);
    }
    // Types into a field as a user does: the old text selected and typed over.
    void type(QWidget* field, const QString& text) {
        field->setFocus();
        // Selecting the old text first makes the typed characters replace it; a field of any other
        // kind keeps its text and the new text is added to it.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
            memo->selectAll();
        else if (auto* box = qobject_cast<QComboBox*>(field))
            box->lineEdit()->selectAll();
        for (const QChar c : text) {
            // ASCII characters go through `keyClicks`. Any other character is sent as a single key
            // press with no key code, carrying only its text.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
        }
    }
    // A replacing run over the tree, set up in the page's fields.
    void replacing(const QString& expression, const QString& replacement) {
        type(p->Katalog, dir());
        type(p->Wyrazenie1, expression);
        // The box is clicked only when unchecked, since a click on a checked box would turn
        // replacing off.
        if (!p->Zamieniaj1->isChecked())
            QTest::mouseClick(p->Zamieniaj1, Qt::LeftButton);
        QVERIFY(p->Zamieniaj1->isChecked());
        type(p->ZamienNa1, replacement);
    }
    // Clicks a button and waits for the work it starts on the worker thread to end (a
    // confirmed preview: the run that follows it too).
    void clickAndWait(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        // Polls for up to 20 seconds. If the click started nothing, `running()` is already false
        // and the wait ends at once.
        QTRY_VERIFY_WITH_TIMEOUT(!w->searchCommands().running(), 20000);
    }
    // File header rows appear as the bare name, and match rows get " (match)" appended, so one
    // list comparison checks both the order and the kind of the rows.
    QStringList listedFiles() const {
        QStringList out;
        const Wyniki& list = w->searchCommands().wyniki();
        for (size_t i = 0; i < list.size(); ++i)
            out << QString::fromStdString(std::string(list[i].NazwaPliku)) +
                       (list[i].isFileHeader() ? QString() : QStringLiteral(" (match)"));
        return out;
    }
};

} // namespace

// QTest runs these private slots one after another, in the order they are declared.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void undoAsksNamingTheFilesThenRestoresTheTreeAndListsIt();
    void aQuestionNamesThirtyFilesAtMost();
    void aFileEditedSinceTheRunIsLeftAndNamed();
    void twoRunsAreUndoneInTurn();
    void previewShowsTheDiffAndReplacesOnlyWhenConfirmed();
    void previewShowsWindows1250TextAsItReads();
    void previewIsForReplacingRunsAndWaitsForARun();
    void diffViewColoursTheLinesByKind();
};

void TestUndo::undoAsksNamingTheFilesThenRestoresTheTreeAndListsIt() {
    Page t;
    t.put("a.txt", "kot i kot\npies\n", 0640);
    t.put("sub/b.txt", "jeden\r\nkot\r\n", 0751);
    t.put("c.txt", "pies\n");
    const Tree before = Snapshot(t.dir());
    // "kot" occurs in a.txt and sub/b.txt but not in c.txt, so the run changes exactly two files.
    t.replacing(QStringLiteral("kot"), QStringLiteral("KOCUR"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("KOCUR i KOCUR\npies\n"));
    // The journal lies beside the window's own program folder.
    QVERIFY(QFileInfo(t.f.path(QStringLiteral("undo/1/journal"))).isFile());

    // "No" leaves everything as the run made it.
    t.clickAndWait(t.p->CofnijZamiane);
    QCOMPARE(t.f.dialogs.questions.size(), 1);
    const QString question = t.f.dialogs.questions.front();
    QVERIFY2(question.contains(QStringLiteral("2 plików zmienionych przez zamianę „kot” na „KOCUR”")),
             qPrintable(question));
    QVERIFY(question.contains(t.file("a.txt")));
    QVERIFY(question.contains(t.file("sub/b.txt")));
    QVERIFY(!question.contains(t.file("c.txt")));
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("KOCUR i KOCUR\npies\n"));

    t.f.dialogs.questionAnswers = {true};
    t.clickAndWait(t.p->CofnijZamiane);
    // Equality with the first snapshot means the contents, the CR LF endings of sub/b.txt and the
    // modes 0640 and 0751 all came back.
    QCOMPARE(Snapshot(t.dir()), before);
    QCOMPARE(t.listedFiles(), QStringList({t.file("sub/b.txt"), t.file("a.txt")}));
    QVERIFY2(t.p->Postep->Path().startsWith(QStringLiteral("Przywrócono 2 plików; 0 plików")),
             qPrintable(t.p->Postep->Path()));
    QVERIFY(t.f.dialogs.messages.isEmpty());

    // Nothing is left to undo.
    t.clickAndWait(t.p->CofnijZamiane);
    // The question count stays at 2 after the third click, so with nothing to undo no question is
    // asked and only the message is shown.
    QCOMPARE(t.f.dialogs.questions.size(), 2);
    QCOMPARE(t.f.dialogs.messages, QStringList(QStringLiteral("Kwerda: Nie ma zamiany, którą można cofnąć.")));
}

void TestUndo::aQuestionNamesThirtyFilesAtMost() {
    Page t;
    // The names are zero-padded (f00 to f39), so f00 comes first when the names are sorted as
    // text.
    for (int i = 0; i < 40; ++i)
        t.put(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), "kot\n");
    t.replacing(QStringLiteral("kot"), QStringLiteral("pies"));
    t.clickAndWait(t.p->Start);
    t.clickAndWait(t.p->CofnijZamiane);
    QCOMPARE(t.f.dialogs.questions.size(), 1);
    const QStringList lines = t.f.dialogs.questions.front().split(QLatin1Char('\n'));
    QVERIFY2(lines.front().contains(QStringLiteral("40 plików")), qPrintable(lines.front()));
    // The question's lines are the heading and the line after it, 30 names, and then a final "…"
    // for the remaining 10 files. That gives 2 + 30 + 1 = 33 lines.
    QCOMPARE(lines.size(), 2 + 30 + 1);
    QCOMPARE(lines[2], t.file("f00"));
    QCOMPARE(lines.back(), QStringLiteral("…"));
}

void TestUndo::aFileEditedSinceTheRunIsLeftAndNamed() {
    Page t;
    t.put("a.txt", "kot\n");
    t.put("b.txt", "kot kot\n");
    t.replacing(QStringLiteral("kot"), QStringLiteral("pies"));
    t.clickAndWait(t.p->Start);
    // a.txt is overwritten after the run, so its contents no longer match what the run left
    // behind.
    t.put("a.txt", "mine now\n");

    t.f.dialogs.questionAnswers = {true};
    t.clickAndWait(t.p->CofnijZamiane);
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("mine now\n"));
    QCOMPARE(readFile(t.file("b.txt")), QByteArray("kot kot\n"));
    // Only b.txt, the file actually restored, is listed.
    QCOMPARE(t.listedFiles(), QStringList(t.file("b.txt")));
    QCOMPARE(t.f.dialogs.messages.size(), 1);
    QCOMPARE(t.f.dialogs.messages.front(),
             QStringLiteral("Kwerda: Tych plików nie przywrócono, bo zmieniły się od zamiany:\n\n") + t.file("a.txt"));
    QVERIFY2(t.p->Postep->Path().startsWith(QStringLiteral("Przywrócono 1 plików; 1 plików")),
             qPrintable(t.p->Postep->Path()));
}

void TestUndo::twoRunsAreUndoneInTurn() {
    Page t;
    t.put("a.txt", "kot\n");
    t.put("b.txt", "kot i pies\n");
    const Tree original = Snapshot(t.dir());
    t.replacing(QStringLiteral("kot"), QStringLiteral("kit"));
    t.clickAndWait(t.p->Start);
    const Tree first = Snapshot(t.dir());
    t.replacing(QStringLiteral("pies"), QStringLiteral("PIES"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(readFile(t.file("b.txt")), QByteArray("kit i PIES\n"));

    // One "yes" is queued for each of the two undo questions.
    t.f.dialogs.questionAnswers = {true, true};
    t.clickAndWait(t.p->CofnijZamiane);
    // The later run is offered first, and undoing it brings back the tree as the first run left
    // it.
    QVERIFY(t.f.dialogs.questions.back().contains(QStringLiteral("„pies” na „PIES”")));
    QCOMPARE(Snapshot(t.dir()), first);
    t.clickAndWait(t.p->CofnijZamiane);
    QVERIFY(t.f.dialogs.questions.back().contains(QStringLiteral("„kot” na „kit”")));
    QCOMPARE(Snapshot(t.dir()), original);
}

void TestUndo::previewShowsTheDiffAndReplacesOnlyWhenConfirmed() {
    Page t;
    t.put("a.txt", "ax\nbx\n");
    t.put("b.txt", "nothing\n");
    const Tree before = Snapshot(t.dir());
    // "(.)x" captures the character before each x, and "$1" puts it inside brackets, so "ax"
    // becomes "[a]". b.txt has no match.
    t.replacing(QStringLiteral("(.)x"), QStringLiteral("[$1]"));

    // Declined: no file changes and nothing is kept to undo.
    t.clickAndWait(t.p->Podglad);
    QCOMPARE(t.f.dialogs.diffs.size(), 1);
    QString name = t.file("a.txt");
    // The leading '/' of the absolute path is dropped, so the header reads "a/" followed by the
    // path without a doubled slash.
    name.remove(0, 1);
    QCOMPARE(t.f.dialogs.diffs.front(),
             QStringLiteral("--- a/%1\n+++ b/%1\n@@ -1,2 +1,2 @@\n-ax\n-bx\n+[a]\n+[b]\n").arg(name));
    QCOMPARE(t.f.dialogs.diffTexts.front(),
             QStringLiteral("Podgląd zamiany: Zamiana zmieni 1 plików, jak pokazano poniżej. Zamienić?"));
    QCOMPARE(Snapshot(t.dir()), before);
    // No numbered undo folder exists, so a declined preview keeps no journal.
    QVERIFY(!QFileInfo::exists(t.f.path(QStringLiteral("undo/1"))));
    // The list shows what the run would replace.
    QCOMPARE(t.listedFiles(), QStringList({t.file("a.txt"), t.file("a.txt") + " (match)", t.file("a.txt") + " (match)"}));

    // Confirmed: the run follows, as Start would run it, and can be undone.
    t.f.dialogs.diffAnswers = {true};
    t.clickAndWait(t.p->Podglad);
    // The confirmed click showed a second diff before running.
    QCOMPARE(t.f.dialogs.diffs.size(), 2);
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("[a]\n[b]\n"));
    QCOMPARE(readFile(t.file("b.txt")), QByteArray("nothing\n"));
    t.f.dialogs.questionAnswers = {true};
    t.clickAndWait(t.p->CofnijZamiane);
    QCOMPARE(Snapshot(t.dir()), before);

    // A run that would change nothing says so, with no diff.
    t.type(t.p->Wyrazenie1, QStringLiteral("zzz"));
    // With "zzz" nothing matches, so the diff count stays at 2 and only the message is added.
    t.clickAndWait(t.p->Podglad);
    QCOMPARE(t.f.dialogs.diffs.size(), 2);
    QCOMPARE(t.f.dialogs.messages.back(), QStringLiteral("Podgląd zamiany: Zamiana nie zmieni żadnego pliku."));
}

void TestUndo::previewShowsWindows1250TextAsItReads() {
    Page t;
    // "żółw\r\n" in windows-1250.
    t.put("pl.txt", "\xbf\xf3\xb3w\r\n");
    OptionsPage& o = *t.w->Opcje;
    // The code page is chosen by the item's data rather than by its position in the box.
    o.StronaKodowa->setCurrentIndex(o.StronaKodowa->findData(QStringLiteral("windows-1250")));
    t.replacing(QStringLiteral("żółw"), QStringLiteral("ŻÓŁW"));
    t.clickAndWait(t.p->Podglad);
    QCOMPARE(t.f.dialogs.diffs.size(), 1);
    // The diff shows the decoded text with its CR LF ending kept on each changed line.
    QVERIFY2(t.f.dialogs.diffs.front().endsWith(QStringLiteral("@@ -1 +1 @@\n-żółw\r\n+ŻÓŁW\r\n")),
             qPrintable(t.f.dialogs.diffs.front()));
    // The file's bytes are untouched because the preview was declined.
    QCOMPARE(readFile(t.file("pl.txt")), QByteArray("\xbf\xf3\xb3w\r\n"));
}

void TestUndo::previewIsForReplacingRunsAndWaitsForARun() {
    Page t;
    QVERIFY(!t.p->Zamieniaj1->isChecked());
    QVERIFY(!t.p->Podglad->isEnabled());
    // Undo is offered even before any run; asking then ends in the "nothing to undo" message.
    QVERIFY(t.p->CofnijZamiane->isEnabled());
    QTest::mouseClick(t.p->Zamieniaj1, Qt::LeftButton);
    QVERIFY(t.p->Podglad->isEnabled());

    // While a run works neither command is offered.
    for (int i = 0; i < 200; ++i)
        t.put(QStringLiteral("d%1/f").arg(i), "kot\n");
    t.replacing(QStringLiteral("kot"), QStringLiteral("pies"));
    // The spy exists before the click, so a `runEnded` emitted early is not missed.
    QSignalSpy ended(&t.w->searchCommands(), &SearchCommands::runEnded);
    QTest::mouseClick(t.p->Start, Qt::LeftButton);
    if (t.w->searchCommands().running()) {
        QVERIFY(!t.p->Podglad->isEnabled());
        QVERIFY(!t.p->CofnijZamiane->isEnabled());
        QVERIFY(ended.wait(20000));
    }
    QVERIFY(t.p->Podglad->isEnabled());
    QVERIFY(t.p->CofnijZamiane->isEnabled());
    QTest::mouseClick(t.p->Zamieniaj1, Qt::LeftButton);
    QVERIFY(!t.p->Podglad->isEnabled());
}

void TestUndo::diffViewColoursTheLinesByKind() {
    DiffView view;
    view.setDiff(QStringLiteral("--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n same\n-old\r\n+new\r\n"
                                "\\ No newline at end of file\n"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList lines;
    // Records each block's text and returns the first format range of the block, or a default
    // format when the block has none.
    auto formatOf = [&](int block) {
        const QTextBlock b = view.document()->findBlockByNumber(block);
        lines << b.text();
        const QList<QTextLayout::FormatRange> ranges = b.layout()->formats();
        return ranges.isEmpty() ? QTextCharFormat() : ranges.front().format;
    };
    // Blocks 0 and 1 are the file headers, block 2 is the hunk header, and blocks 3 to 6 are a
    // context line, a removal, an addition and the marker line.
    QVERIFY(formatOf(0).fontWeight() == QFont::Bold);
    QVERIFY(formatOf(1).fontWeight() == QFont::Bold);
    QCOMPARE(formatOf(2).foreground().color(), QColor(0x10, 0x40, 0xb0));
    // A context line has no foreground brush set; the style of an unset brush is `Qt::NoBrush`,
    // which is 0.
    QVERIFY(!formatOf(3).foreground().style());
    QCOMPARE(formatOf(4).foreground().color(), QColor(0xa0, 0x10, 0x10));
    QCOMPARE(formatOf(5).foreground().color(), QColor(0x10, 0x70, 0x10));
    QVERIFY(formatOf(6).fontItalic());
    // The text stays as the diff has it, without the CR of CR LF lines.
    QCOMPARE(lines, QStringList({"--- a/f", "+++ b/f", "@@ -1,2 +1,2 @@", " same", "-old", "+new",
                                 "\\ No newline at end of file"}));
    // The view is read-only, so the shown diff cannot be edited.
    QVERIFY(view.isReadOnly());
}

// `QTEST_MAIN` creates the application object that the windows need before the slots run.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
