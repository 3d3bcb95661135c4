// The single-file page, the expression test panel and the opening of results on the
// real window: Find, Next and Replace all as a user clicks them, files opened, saved
// and closed through the page's buttons, the question about unsaved changes, results
// of the search page opened by a double-click.
#include "app/application.h"
#include "app/main_window.h"
#include "controls/large_text_view.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "search/editor_offsets.h"
#include "ui/help_page.h"
#include "ui/options_page.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/single_file_commands.h"
#include "ui/single_file_page.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kwerda;
using kwerda::test::readFile;
using kwerda::test::WindowFixture;

namespace {

// The error box, as the test sees it.
struct ReportedErrors {
    QStringList texts;
    ReportedErrors() {
        KwerdaApplication::setErrorReporter([this](const QString& t) { texts << t; });
    }
    ~ReportedErrors() { KwerdaApplication::setErrorReporter({}); }
};

QString Found(int n) {
    return QStringLiteral("Znaleziono %1 pasujących ciągów znaków").arg(n);
}

QString Replaced(int n) {
    return QStringLiteral("Zamieniono %1 pasujących ciągów znaków").arg(n);
}

const QString kBadExpression = QStringLiteral("Podane wyrażenie regularne zawiera błędy");

struct Page {
    WindowFixture f;
    QTemporaryDir tree;
    ReportedErrors errors;
    TGlowna* w = nullptr;
    SingleFilePage* p = nullptr;
    CodePage cp = CodePage::utf8();

    explicit Page(const QString& codePage = QStringLiteral("utf-8")) {
        cp = *CodePage::byName(codePage.toStdString());
        f.make();
        w = f.window.get();
        w->FormCreate();
        p = w->PrzeszukajPlik;
        w->Opcje->setCodePageName(codePage);
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(w->ZPrzeszukajPlik, Qt::LeftButton);
    }
    QString file(const QString& name) const { return QDir(tree.path()).filePath(name); }
    QString put(const QString& name, const QByteArray& bytes) const {
        const QString path = file(name);
        if (!kwerda::test::writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Open through the page's button and its dialog.
    void open(const QString& path) {
        f.dialogs.fileAnswers.push_back(FileDialogAnswer{path, 0});
        QTest::mouseClick(p->WczytajPlik, Qt::LeftButton);
    }
    void saveAs(const QString& path) {
        f.dialogs.fileAnswers.push_back(FileDialogAnswer{path, 0});
        QTest::mouseClick(p->ZapiszPlikJako, Qt::LeftButton);
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void setChecked(QAbstractButton* b, bool on) {
        if (b->isChecked() != on)
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(b->isChecked(), on);
    }
    // Types into a field as a user does: the old text selected and typed over
    // (replace = false: typed at the caret).
    static void type(QWidget* field, const QString& text, bool replace = true) {
        field->setFocus();
        if (replace) {
            if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
                memo->selectAll();
            else if (auto* box = qobject_cast<QComboBox*>(field))
                box->lineEdit()->selectAll();
            else if (auto* line = qobject_cast<QLineEdit*>(field))
                line->selectAll();
            if (text.isEmpty())
                QTest::keyClick(field, Qt::Key_Delete);
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(field, Qt::Key_Return);
            } else if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
            } else {
                // A key of a national keyboard: no key code, only its character (a
                // surrogate pair comes as one key).
                const QString key = c.isHighSurrogate() ? text.mid(i++, 2) : QString(c);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
                QApplication::sendEvent(field, &press);
            }
        }
    }
    // The text, selection and selection start as the page shows them: in the editor, or
    // in the large-file view when that is shown (there counted as the editor counts,
    // a line break one position).
    bool inView() const { return !p->PodgladPliku->isHidden(); }
    QString shown(std::string_view bytes) const {
        const std::u16string t = EditorText(bytes, cp);
        return QString(reinterpret_cast<const QChar*>(t.data()), qsizetype(t.size()));
    }
    QString text() const {
        if (inView())
            return shown(p->PodgladPliku->text());
        QString s = p->Edytor->document()->toRawText();
        s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return s;
    }
    QString selected() const {
        if (inView())
            return p->PodgladPliku->selectedText();
        QString s = p->Edytor->textCursor().selectedText();
        s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return s;
    }
    int selectionStart() const {
        if (inView())
            return int(shown(p->PodgladPliku->text().substr(0, p->PodgladPliku->selectionStart())).size());
        return p->Edytor->textCursor().selectionStart();
    }
    QString stan() const { return p->Stan->Path(); }
};

// A double-click on a row as the window system delivers it: press, release, press
// with the double-click after it, release.
void DoubleClickRow(QAbstractItemView* list, int row) {
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QWidget* viewport = list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

} // namespace

class TestSingleFile : public QObject {
    Q_OBJECT
private slots:
    void findNextReplace_data();
    void findNextReplace();
    void findAndNextInTheLargeFileView_data();
    void findAndNextInTheLargeFileView();
    void typedTextIsSearchedToo();
    void textTheCodePageCannotHoldIsRefused();
    void typingInTheEditorEndsNext();
    void replacementHistoryOnLeavingTheBox();
    void aTypedReplacementIsWhatReplaces_data();
    void aTypedReplacementIsWhatReplaces();
    void anEditedFileOfMixedBreaksKeepsTheOtherLinesBreaks();

    void saveGivesTheFileBackByteForByte_data();
    void saveGivesTheFileBackByteForByte();
    void replacedTextIsSavedInTheFilesOwnForm();
    void saveAsThenSaveWritesTheOpenedFile();
    void saveRefusesACharacterTheCodePageLacks();
    void unwritableFileReportsAndKeepsTheEditor();
    void unreadableFileReportsAndKeepsTheEditor();
    void closeEmptiesThePage();

    void unsavedChanges_data();
    void unsavedChanges();
    void closingTheWindowAsksFirst();

    void resultOpensWhereItWasFound_data();
    void resultOpensWhereItWasFound();
    void resultOfAGoneFileChangesNothing();
    void resultAfterAReplacingRun();

    void largeFileAsksFirst_data();
    void largeFileAsksFirst();
    void slowReadingShowsProgressAndCancels_data();
    void slowReadingShowsProgressAndCancels();
    void aLargeFileOpensReadOnlyInAViewOfItsOwn();
    void theLargeFileViewMovesAndSelects_data();
    void theLargeFileViewMovesAndSelects();
    void theLargeFileViewSelectsWithTheMouse();
    void aLongLineGoesOnOverRowsOfTheView();

    void testPanel_data();
    void testPanel();
    void testPanelNextFollowsTheSampleAsItWas();
};

// ------------------------------------------------------------------ Find, Next, Replace all

// Steps: "find", "next", "all", "case" (a click on "Istotna wielkość liter"). Each
// expected entry after a step: "status|selection start|selected text", where an empty
// status means "as it was".
void TestSingleFile::findNextReplace_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("options");  // r: replace mode, p: plain text, w: whole words,
                                           // i: any case, s: dot matches line breaks
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("finalText");

    const QString u8 = QStringLiteral("utf-8"), cp1250 = QStringLiteral("windows-1250");
    const QString f1 = Found(1);
    QTest::newRow("match at the very end") << u8 << QByteArray("abc") << "c" << "" << ""
                                           << QStringList{"find"} << QStringList{f1 + "|2|c"} << "abc\n";
    QTest::newRow("third line") << u8 << QByteArray("one\r\ntwo\r\nthree x\r\n") << "x" << "" << ""
                                << QStringList{"find"} << QStringList{f1 + "|14|x"} << "one\ntwo\nthree x\n";
    QTest::newRow("three-line selection") << u8 << QByteArray("a\nbb\ncc x\ndd\n") << "b+\\r\\ncc\\ x\\r\\nd" << ""
                                          << "" << QStringList{"find"} << QStringList{f1 + "|2|bb\ncc x\nd"}
                                          << "a\nbb\ncc x\ndd\n";
    QTest::newRow("replace mode, three matches")
        << u8 << QByteArray("a1 a2 a3\n") << "a" << "bb" << "r" << QStringList{"find", "next", "next", "next"}
        << QStringList{Found(3) + "|0|bb", "|4|bb", "|8|bb", "|8|bb"} << "bb1 bb2 bb3\n";
    QTest::newRow("group in the replacement") << u8 << QByteArray("key: value\nname: x\n") << "(\\w+):" << "[\\1]"
                                              << "r" << QStringList{"find", "next"}
                                              << QStringList{Found(2) + "|0|[key]", "|12|[name]"}
                                              << "[key] value\n[name] x\n";
    QTest::newRow("replace all inserts text not searched again")
        << u8 << QByteArray("aaa") << "a" << "aa" << "" << QStringList{"all", "next"}
        << QStringList{Replaced(3) + "|0|", "|0|"} << "aaaaaa\n";
    QTest::newRow("replace all without a match") << u8 << QByteArray("xyz\n") << "q" << "r" << ""
                                                 << QStringList{"all"} << QStringList{Replaced(0) + "|0|"} << "xyz\n";
    QTest::newRow("plain text is literal") << u8 << QByteArray("x 1+1=(2) y") << "1+1=(2)" << "" << "p"
                                           << QStringList{"find"} << QStringList{f1 + "|2|1+1=(2)"} << "x 1+1=(2) y\n";
    QTest::newRow("regular: blanks are ignored") << u8 << QByteArray("a b ab") << "a b" << "" << ""
                                                 << QStringList{"find"} << QStringList{f1 + "|4|ab"} << "a b ab\n";
    QTest::newRow("plain: blanks count") << u8 << QByteArray("ab a b") << "a b" << "" << "p" << QStringList{"find"}
                                         << QStringList{f1 + "|3|a b"} << "ab a b\n";
    QTest::newRow("whole words: inside a word") << u8 << QByteArray("concatenate") << "cat" << "" << "pw"
                                                << QStringList{"find"} << QStringList{Found(0) + "|0|"}
                                                << "concatenate\n";
    QTest::newRow("whole words: a word") << u8 << QByteArray("the cat sat") << "cat" << "" << "pw"
                                         << QStringList{"find"} << QStringList{f1 + "|4|cat"} << "the cat sat\n";
    QTest::newRow("case box between Find and Next")
        << u8 << QByteArray("Ab ab AB") << "ab" << "" << "" << QStringList{"find", "case", "next"}
        << QStringList{f1 + "|3|ab", "|3|ab", "|6|AB"} << "Ab ab AB\n";
    QTest::newRow("bad expression keeps the selection") << u8 << QByteArray("abc") << "(" << "" << ""
                                                        << QStringList{"find"} << QStringList{kBadExpression + "|0|"}
                                                        << "abc\n";
    QTest::newRow("dot across a line break") << u8 << QByteArray("xa\nb") << "a.+b" << "" << "s"
                                             << QStringList{"find"} << QStringList{f1 + "|1|a\nb"} << "xa\nb\n";
    QTest::newRow("replacing just the LF of a line break")
        << u8 << QByteArray("a\nb\n") << "\\n" << "#" << "r" << QStringList{"find", "next"}
        << QStringList{Found(2) + "|2|#", "|5|#"} << "a\n#b\n#";
    // Polish letters: one byte each in windows-1250, two in UTF-8; the same positions.
    QTest::newRow("Polish letters, windows-1250")
        << cp1250 << QByteArray("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1") << "GĘŚLĄ" << "" << "i"
        << QStringList{"find"} << QStringList{f1 + "|7|gęślą"} << "Zażółć gęślą jaźń\n";
    QTest::newRow("Polish letters, UTF-8") << u8 << QByteArray("Zażółć gęślą jaźń") << "GĘŚLĄ" << "" << "i"
                                           << QStringList{"find"} << QStringList{f1 + "|7|gęślą"}
                                           << "Zażółć gęślą jaźń\n";
    QTest::newRow("Polish replacement, windows-1250")
        << cp1250 << QByteArray("m\xb9ka m\xb9ka\r\n") << "ą" << "ę" << "r" << QStringList{"find", "next"}
        << QStringList{Found(2) + "|1|ę", "|6|ę"} << "męka męka\n";
    QTest::newRow("four-byte character before the hit")
        << u8 << QByteArray("\xf0\x9f\x98\x80 x\n\xf0\x9f\x98\x80 x") << "x" << "y" << "r"
        << QStringList{"find", "next"} << QStringList{Found(2) + "|3|y", "|8|y"} << "😀 y\n😀 y\n";
}

namespace {

// Sets the page's options (see findNextReplace_data), then clicks through the steps,
// checking the status line and the selection after each.
void RunSteps(Page& t, const QString& options, const QStringList& steps, const QStringList& expected) {
    t.setChecked(t.p->WyrazenieRegularne2, !options.contains('p'));
    t.setChecked(t.p->IstotnaWielkoscLiter2, !options.contains('i'));
    if (options.contains('p'))
        t.setChecked(t.p->CaleSlowa2, options.contains('w'));
    else
        t.setChecked(t.p->TrybWieloliniowy2, options.contains('s'));

    QString status = t.stan();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == "find")
            t.click(t.p->Znajdz);
        else if (step == "next")
            t.click(t.p->Nastepny);
        else if (step == "all")
            t.click(t.p->Wszystkie);
        else if (step == "case")
            t.click(t.p->IstotnaWielkoscLiter2);
        const QStringList e = expected[i].split('|');
        if (!e[0].isEmpty())
            status = e[0];
        QCOMPARE(t.stan(), status);
        QCOMPARE(t.selectionStart(), e[1].toInt());
        QCOMPARE(t.selected(), e[2]);
    }
}

} // namespace

void TestSingleFile::findNextReplace() {
    QFETCH(QString, codePage);
    QFETCH(QByteArray, file);
    QFETCH(QString, expression);
    QFETCH(QString, replacement);
    QFETCH(QString, options);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(QString, finalText);

    Page t(codePage);
    t.open(t.put("a.txt", file));
    QVERIFY(t.errors.texts.isEmpty());
    t.type(t.p->Wyrazenie2, expression);
    t.type(t.p->ZamienNa2, replacement);
    t.setChecked(t.p->Zamieniaj2, options.contains('r'));
    RunSteps(t, options, steps, expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(t.text(), finalText);
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
}


void TestSingleFile::typedTextIsSearchedToo() {
    Page t;
    t.type(t.p->Edytor, QStringLiteral("first line\nżółw 😀 here\n"));
    t.type(t.p->Wyrazenie2, QStringLiteral("here"));
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), Found(1));
    QCOMPARE(t.selected(), QStringLiteral("here"));
    QCOMPARE(t.selectionStart(), 19);
    QVERIFY(t.p->Nastepny->isEnabled());
    // A bad expression: the status says so; selection and Next stay.
    t.type(t.p->Wyrazenie2, QStringLiteral("here("));
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), kBadExpression);
    QCOMPARE(t.selected(), QStringLiteral("here"));
    QCOMPARE(t.selectionStart(), 19);
    QVERIFY(t.p->Nastepny->isEnabled());
    // An empty editor: nothing happens, not even the status.
    t.f.dialogs.saveAnswers.push_back(SaveChoice::Discard);
    t.click(t.p->Zamknij);
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), kBadExpression);
    QVERIFY(!t.p->Nastepny->isEnabled());
}

void TestSingleFile::textTheCodePageCannotHoldIsRefused() {
    Page t(QStringLiteral("windows-1250"));
    t.open(t.put("a.txt", "Czekaj?\n"));
    t.type(t.p->Wyrazenie2, QStringLiteral("Czekaj中"));
    t.click(t.p->Znajdz);
    // Never searched for with "?" in the place of the character.
    QVERIFY2(t.stan().contains(QStringLiteral("中")), qPrintable(t.stan()));
    QVERIFY(!t.p->Nastepny->isEnabled());
    t.type(t.p->Wyrazenie2, QStringLiteral("\\?"));
    t.type(t.p->ZamienNa2, QStringLiteral("中"));
    t.click(t.p->Wszystkie);
    QVERIFY2(t.stan().contains(QStringLiteral("中")), qPrintable(t.stan()));
    QCOMPARE(t.text(), QStringLiteral("Czekaj?\n"));
    QVERIFY(t.errors.texts.isEmpty());
}

void TestSingleFile::typingInTheEditorEndsNext() {
    Page t;
    t.open(t.put("a.txt", "x1 x2 x3\n"));
    t.type(t.p->Wyrazenie2, QStringLiteral("x"));
    t.type(t.p->ZamienNa2, QStringLiteral("y"));
    t.setChecked(t.p->Zamieniaj2, true);
    t.click(t.p->Znajdz);
    QVERIFY(t.p->Nastepny->isEnabled());
    // Typed text would be overwritten by the next replacement: Next waits for Find.
    QTextCursor c = t.p->Edytor->textCursor();
    c.movePosition(QTextCursor::End);
    t.p->Edytor->setTextCursor(c);
    t.type(t.p->Edytor, QStringLiteral("typed"), false);
    QVERIFY(!t.p->Nastepny->isEnabled());
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), Found(2));
    QCOMPARE(t.text(), QStringLiteral("y1 y2 x3\ntyped"));
    // One undo takes a replacement back, and Next then waits for Find again.
    QVERIFY(t.p->Nastepny->isEnabled());
    t.p->Edytor->setFocus();
    QTest::keyClick(t.p->Edytor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("y1 x2 x3\ntyped"));
    QVERIFY(!t.p->Nastepny->isEnabled());
}

void TestSingleFile::replacementHistoryOnLeavingTheBox() {
    Page t;
    t.type(t.p->ZamienNa2, QStringLiteral("nowy"));
    QCOMPARE(t.p->ZamienNa2->count(), 0);
    t.p->Wyrazenie2->setFocus();
    QTRY_COMPARE(t.p->ZamienNa2->count(), 1);
    QCOMPARE(t.p->ZamienNa2->itemText(0), QStringLiteral("nowy"));
}

// A history entry that begins with the typed replacement, or is it in another letter
// case, never takes its place: neither while typing nor when the box is left.
void TestSingleFile::aTypedReplacementIsWhatReplaces_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::newRow("a prefix of an entry") << "gamma_nested" << "gamma";
    QTest::newRow("an entry in another case") << "Gamma" << "gamma";
}

void TestSingleFile::aTypedReplacementIsWhatReplaces() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    Page t;
    t.type(t.p->ZamienNa2, stored);
    t.p->Wyrazenie2->setFocus();
    QTRY_COMPARE(t.p->ZamienNa2->count(), 1);
    t.open(t.put("a.txt", "alpha\n"));
    t.type(t.p->Wyrazenie2, QStringLiteral("alpha"));
    t.type(t.p->ZamienNa2, typed);
    QCOMPARE(t.p->ZamienNa2->currentText(), typed);
    // Clicked through the window, as the pointer does: a press outside the list of
    // history entries under the box closes the list, and may be taken by it.
    QWindow* window = t.w->windowHandle();
    const QPoint at = t.p->Wszystkie->mapTo(t.w, t.p->Wszystkie->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QVERIFY(!t.p->ZamienNa2->completer()->popup()->isVisible());
    QCOMPARE(t.p->ZamienNa2->currentText(), typed);
    if (t.stan() != Replaced(1))
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(t.stan(), Replaced(1));
    QCOMPARE(t.text(), typed + QLatin1Char('\n'));
    // Leaving the box puts the typed text first in its history.
    QApplication::setActiveWindow(t.w);
    t.p->Wyrazenie2->setFocus();
    QTRY_COMPARE(t.p->ZamienNa2->itemText(0), typed);
    QCOMPARE(t.p->ZamienNa2->currentText(), typed);
    QCOMPARE(t.p->ZamienNa2->itemText(1), stored);
}

// ---------------------------------------------------------------------- files

void TestSingleFile::saveGivesTheFileBackByteForByte_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF") << "utf-8" << QByteArray("one\ntwo\n");
    QTest::newRow("CR LF, no final break") << "utf-8" << QByteArray("one\r\ntwo");
    QTest::newRow("CR") << "utf-8" << QByteArray("one\rtwo\r");
    QTest::newRow("mixed breaks") << "utf-8" << QByteArray("one\r\ntwo\nthree\rfour\r\n\nsix");
    QTest::newRow("byte-order mark") << "utf-8" << QByteArray("\xef\xbb\xbfone\n");
    QTest::newRow("invalid UTF-8 and separators")
        << "utf-8" << QByteArray("\xff\xc4x\xe2\x80\xa9\xe2\x80\xa8\xef\xb7\x90\xef\x9e\x80\xc2\xa0\t\f\n");
    QTest::newRow("cut at a NUL") << "utf-8" << QByteArray("text\nmore\0\x01\x02 tail\n", 18);
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != '\r')  // LF is the file's line break
            all += char(b);
    QTest::newRow("every byte, windows-1250") << "windows-1250" << all;
    QTest::newRow("every byte, UTF-8") << "utf-8" << all;
}

void TestSingleFile::saveGivesTheFileBackByteForByte() {
    QFETCH(QString, codePage);
    QFETCH(QByteArray, bytes);
    Page t(codePage);
    const QString path = t.put("a.txt", bytes);
    t.open(path);
    QCOMPARE(t.p->PlikEdytora->text(), path);
    QVERIFY(!t.p->Edytor->document()->isModified());
    QVERIFY(QFile::remove(path));
    t.click(t.p->ZapiszPlik);
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    QCOMPARE(readFile(path), bytes);
    // Saving a copy leaves the original's permissions to the new file too.
    QVERIFY(kwerda::test::writeFile(path, "old"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    t.click(t.p->ZapiszPlik);
    QCOMPARE(readFile(path), bytes);
    const QFileDevice::Permissions kept = QFile::permissions(path);
    QVERIFY(kept & QFileDevice::WriteOwner);
    QVERIFY(!(kept & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
}

// Typed line breaks take the first line's break; every other line keeps its own.
void TestSingleFile::anEditedFileOfMixedBreaksKeepsTheOtherLinesBreaks() {
    Page t;
    const QString path = t.put("a.txt", "one\r\ntwo\nthree\rfour");
    t.open(path);
    QPlainTextEdit* e = t.p->Edytor;
    e->setFocus();
    auto edit = [&] {
        QTest::keyClick(e, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(e, "new");
        QTest::keyClick(e, Qt::Key_Return);
        // The break after "two" goes: "two" and "three" become one line.
        QTest::keyClick(e, Qt::Key_Down);
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClick(e, Qt::Key_Delete);
        QCOMPARE(t.text(), QStringLiteral("new\none\ntwothree\nfour\n"));
    };
    // Undone back to the text as opened, it is written as the file was.
    edit();
    for (int i = 0; i < 10 && e->document()->isModified(); ++i)
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("one\ntwo\nthree\nfour\n"));
    t.click(t.p->ZapiszPlik);
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo\nthree\rfour"));
    edit();
    t.click(t.p->ZapiszPlik);
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    QCOMPARE(readFile(path), QByteArray("new\r\none\r\ntwothree\rfour"));
}

void TestSingleFile::replacedTextIsSavedInTheFilesOwnForm() {
    Page t(QStringLiteral("windows-1250"));
    const QString path = t.put("a.txt", "pierwsza \xb3\xb9ka\r\ndruga\r\ntrzecia \xb3\xb9ka");
    t.open(path);
    t.type(t.p->Wyrazenie2, QStringLiteral("łąka"));
    t.type(t.p->ZamienNa2, QStringLiteral("Łąki"));
    t.click(t.p->Wszystkie);
    QCOMPARE(t.stan(), Replaced(2));
    QVERIFY(t.p->Edytor->document()->isModified());
    t.click(t.p->ZapiszPlik);
    QCOMPARE(readFile(path), QByteArray("pierwsza \xa3\xb9ki\r\ndruga\r\ntrzecia \xa3\xb9ki"));
    QVERIFY(!t.p->Edytor->document()->isModified());
}

void TestSingleFile::saveAsThenSaveWritesTheOpenedFile() {
    Page t;
    const QString opened = t.put("a.txt", "alpha\n");
    const QString copy = t.file("copy.txt");
    t.open(opened);
    t.type(t.p->Wyrazenie2, QStringLiteral("alpha"));
    t.type(t.p->ZamienNa2, QStringLiteral("beta"));
    t.click(t.p->Wszystkie);
    t.saveAs(copy);
    QCOMPARE(readFile(copy), QByteArray("beta\n"));
    QCOMPARE(t.p->PlikEdytora->text(), opened);
    QCOMPARE(readFile(opened), QByteArray("alpha\n"));
    QCOMPARE(t.f.dialogs.fileRequests.last().mode, FileDialogRequest::Save);
    QVERIFY(t.f.dialogs.fileRequests.last().overwritePrompt);
    QCOMPARE(t.f.dialogs.fileRequests.last().filters, QStringList{"Wszystkie pliki (*)"});
    t.type(t.p->Wyrazenie2, QStringLiteral("beta"));
    t.type(t.p->ZamienNa2, QStringLiteral("gamma"));
    t.click(t.p->Wszystkie);
    t.click(t.p->ZapiszPlik);
    QCOMPARE(readFile(opened), QByteArray("gamma\n"));
    QCOMPARE(readFile(copy), QByteArray("beta\n"));
    // A cancelled dialog writes nothing.
    t.click(t.p->ZapiszPlikJako);
    QCOMPARE(readFile(copy), QByteArray("beta\n"));
    QVERIFY(t.errors.texts.isEmpty());
}

void TestSingleFile::saveRefusesACharacterTheCodePageLacks() {
    Page t(QStringLiteral("windows-1250"));
    const QString path = t.put("a.txt", "abc\n");
    t.open(path);
    t.type(t.p->Edytor, QStringLiteral("ж"), false);
    t.click(t.p->ZapiszPlik);
    QCOMPARE(t.errors.texts.size(), 1);
    QVERIFY2(t.errors.texts[0].contains(QStringLiteral("ж")), qPrintable(t.errors.texts[0]));
    QVERIFY(t.errors.texts[0].contains(QStringLiteral("windows-1250")));
    QCOMPARE(readFile(path), QByteArray("abc\n"));
    QCOMPARE(t.text(), QStringLiteral("жabc\n"));
    QVERIFY(t.p->Edytor->document()->isModified());
}

void TestSingleFile::unwritableFileReportsAndKeepsTheEditor() {
    Page t;
    QDir(t.tree.path()).mkdir("gone");
    const QString path = t.put("gone/a.txt", "abc\n");
    t.open(path);
    t.type(t.p->Edytor, QStringLiteral("x"), false);
    // The file and its folder are gone: neither the file nor a temporary beside it
    // can be written.
    QVERIFY(QDir(t.file("gone")).removeRecursively());
    t.click(t.p->ZapiszPlik);
    QCOMPARE(t.errors.texts.size(), 1);
    QVERIFY2(t.errors.texts[0].contains(QStringLiteral("No such file or directory")), qPrintable(t.errors.texts[0]));
    QCOMPARE(t.text(), QStringLiteral("xabc\n"));
    QCOMPARE(t.p->PlikEdytora->text(), path);
    QVERIFY(t.p->Edytor->document()->isModified());
    t.saveAs(t.file("no-such-folder/b.txt"));
    QCOMPARE(t.errors.texts.size(), 2);
    QCOMPARE(t.text(), QStringLiteral("xabc\n"));
}

void TestSingleFile::unreadableFileReportsAndKeepsTheEditor() {
    Page t;
    const QString path = t.put("a.txt", "first\n");
    t.open(path);
    t.open(t.file("missing.txt"));
    QCOMPARE(t.errors.texts.size(), 1);
    QVERIFY2(t.errors.texts[0].contains(QStringLiteral("No such file or directory")), qPrintable(t.errors.texts[0]));
    QCOMPARE(t.text(), QStringLiteral("first\n"));
    QCOMPARE(t.p->PlikEdytora->text(), path);
    t.open(t.tree.path());
    QCOMPARE(t.errors.texts.size(), 2);
    QCOMPARE(t.text(), QStringLiteral("first\n"));
}

void TestSingleFile::closeEmptiesThePage() {
    Page t;
    t.open(t.put("a.txt", "x x\n"));
    t.type(t.p->Wyrazenie2, QStringLiteral("x"));
    t.click(t.p->Znajdz);
    QVERIFY(t.p->Nastepny->isEnabled());
    t.click(t.p->Zamknij);
    QCOMPARE(t.text(), QString());
    QCOMPARE(t.p->PlikEdytora->text(), QString());
    QVERIFY(!t.p->Nastepny->isEnabled());
    QVERIFY(t.f.dialogs.saveQuestions.isEmpty());
    // Open also disables Next.
    t.open(t.file("a.txt"));
    t.click(t.p->Znajdz);
    QVERIFY(t.p->Nastepny->isEnabled());
    t.open(t.file("a.txt"));
    QVERIFY(!t.p->Nastepny->isEnabled());
}

// ---------------------------------------------------------------------- unsaved changes

void TestSingleFile::unsavedChanges_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    for (const char* action : {"open", "close", "result"}) {
        QTest::addRow("%s, save", action) << action << int(SaveChoice::Save);
        QTest::addRow("%s, discard", action) << action << int(SaveChoice::Discard);
        QTest::addRow("%s, cancel", action) << action << int(SaveChoice::Cancel);
    }
}

void TestSingleFile::unsavedChanges() {
    QFETCH(QString, action);
    QFETCH(int, answer);
    Page t;
    const QString first = t.put("first.txt", "one\n");
    const QString second = t.put("second.txt", "two\n");
    t.open(first);
    t.type(t.p->Edytor, QStringLiteral("typed "), false);
    t.f.dialogs.saveAnswers.push_back(SaveChoice(answer));
    if (action == "open") {
        t.open(second);
    } else if (action == "close") {
        t.click(t.p->Zamknij);
    } else {
        // A result of the search page, opened by a double-click.
        SearchPage* s = t.w->SzukajWPlikach;
        QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
        Page::type(s->Katalog, t.tree.path() + '/');
        Page::type(s->Maska, QStringLiteral("second.txt"));
        Page::type(s->Wyrazenie1, QStringLiteral("two"));
        QSignalSpy ended(&t.w->searchCommands(), &SearchCommands::runEnded);
        QTest::mouseClick(s->Start, Qt::LeftButton);
        if (t.w->searchCommands().running())
            QVERIFY(ended.wait(20000));
        QCOMPARE(s->WynikiWyszukiwania->model()->rowCount(), 2);
        DoubleClickRow(s->WynikiWyszukiwania, 1);
    }
    QCOMPARE(t.f.dialogs.saveQuestions.size(), 1);
    QVERIFY(t.f.dialogs.saveQuestions[0].contains(QStringLiteral("Zapisać zmiany?")));
    const bool goesOn = SaveChoice(answer) != SaveChoice::Cancel;
    QCOMPARE(readFile(first), QByteArray(SaveChoice(answer) == SaveChoice::Save ? "typed one\n" : "one\n"));
    if (!goesOn) {
        QCOMPARE(t.text(), QStringLiteral("typed one\n"));
        QCOMPARE(t.p->PlikEdytora->text(), first);
        QVERIFY(t.p->Edytor->document()->isModified());
        return;
    }
    QVERIFY(!t.p->Edytor->document()->isModified());
    if (action == "close") {
        QCOMPARE(t.text(), QString());
    } else {
        QCOMPARE(t.text(), QStringLiteral("two\n"));
        QCOMPARE(t.p->PlikEdytora->text(), second);
    }
    if (action == "result") {
        QCOMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
        QCOMPARE(t.selected(), QStringLiteral("two"));
    }
    QVERIFY(t.errors.texts.isEmpty());
}

void TestSingleFile::closingTheWindowAsksFirst() {
    Page t;
    t.type(t.p->Edytor, QStringLiteral("new text"));
    // Cancel keeps the window and the text.
    t.f.dialogs.saveAnswers.push_back(SaveChoice::Cancel);
    QVERIFY(!t.w->close());
    QVERIFY(t.w->isVisible());
    // Save: text of no file goes through Save as.
    const QString path = t.file("kept.txt");
    t.f.dialogs.saveAnswers.push_back(SaveChoice::Save);
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{path, 0});
    QVERIFY(t.w->close());
    QCOMPARE(readFile(path), QByteArray("new text"));
    QCOMPARE(t.f.dialogs.saveQuestions.size(), 2);
}

// ---------------------------------------------------------------------- results

namespace {

// Searches the folder from the search page and double-clicks the given row.
void SearchAndOpen(Page& t, const QString& expression, int row, const QString& replacement = QString()) {
    SearchPage* s = t.w->SzukajWPlikach;
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    Page::type(s->Katalog, t.tree.path() + '/');
    Page::type(s->Wyrazenie1, expression);
    if (!replacement.isNull()) {
        t.setChecked(s->Zamieniaj1, true);
        Page::type(s->ZamienNa1, replacement);
    }
    QSignalSpy ended(&t.w->searchCommands(), &SearchCommands::runEnded);
    QTest::mouseClick(s->Start, Qt::LeftButton);
    if (t.w->searchCommands().running())
        QVERIFY(ended.wait(20000));
    QVERIFY(s->WynikiWyszukiwania->model()->rowCount() > row);
    DoubleClickRow(s->WynikiWyszukiwania, row);
}

} // namespace

void TestSingleFile::resultOpensWhereItWasFound_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<QString>("selected");
    QTest::newRow("abc at position 5") << "utf-8" << QByteArray("1234abc\n") << "abc" << 1 << 4 << "abc";
    QTest::newRow("file-header row") << "utf-8" << QByteArray("1234abc\n") << "abc" << 0 << 0 << "";
    QTest::newRow("third line, LF file") << "utf-8" << QByteArray("a\nb\nc abc\n") << "abc" << 1 << 6 << "abc";
    QTest::newRow("Polish letters before, UTF-8") << "utf-8" << QByteArray("żółw\r\nźrebię abc") << "abc" << 1
                                                  << 12 << "abc";
    QTest::newRow("four-byte character before") << "utf-8" << QByteArray("\xf0\x9f\x98\x80\xf0\x9f\x98\x80 abc")
                                                << "abc" << 1 << 5 << "abc";
    QTest::newRow("Polish letters, windows-1250") << "windows-1250" << QByteArray("\xbf\xf3\xb3w\n\x9f" "abc")
                                                  << "abc" << 1 << 6 << "abc";
    QTest::newRow("the second of two hits") << "utf-8" << QByteArray("abc\nxx abc\n") << "abc" << 2 << 7 << "abc";
}

void TestSingleFile::resultOpensWhereItWasFound() {
    QFETCH(QString, codePage);
    QFETCH(QByteArray, file);
    QFETCH(QString, expression);
    QFETCH(int, row);
    QFETCH(int, selectionStart);
    QFETCH(QString, selected);
    Page t(codePage);
    const QString path = t.put("a.txt", file);
    SearchAndOpen(t, expression, row);
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    QCOMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QVERIFY(t.w->ZPrzeszukajPlik->isChecked());
    QCOMPARE(t.p->PlikEdytora->text(), path);
    QCOMPARE(t.selectionStart(), selectionStart);
    QCOMPARE(t.selected(), selected);
    QVERIFY(!t.p->Nastepny->isEnabled());
}

void TestSingleFile::resultOfAGoneFileChangesNothing() {
    Page t;
    const QString before = t.put("before.txt", "kept\n");
    t.open(before);
    QCOMPARE(t.text(), QStringLiteral("kept\n"));
    QDir(t.tree.path()).mkdir("sub");
    const QString gone = t.put("sub/gone.txt", "abc\n");
    SearchAndOpen(t, QStringLiteral("abc"), 1);
    QCOMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QCOMPARE(t.p->PlikEdytora->text(), gone);
    // Back to the results; the file goes; the row opens nothing.
    t.open(before);
    QTest::mouseClick(t.w->ZSzukajWPlikach, Qt::LeftButton);
    QVERIFY(QFile::remove(gone));
    SearchPage* s = t.w->SzukajWPlikach;
    DoubleClickRow(s->WynikiWyszukiwania, 1);
    QCOMPARE(t.errors.texts.size(), 1);
    QVERIFY2(t.errors.texts[0].contains(QStringLiteral("No such file or directory")), qPrintable(t.errors.texts[0]));
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
    QCOMPARE(t.text(), QStringLiteral("kept\n"));
    QCOMPARE(t.p->PlikEdytora->text(), before);
}

void TestSingleFile::resultAfterAReplacingRun() {
    Page t;
    t.put("a.txt", "xx abc yy\n");
    // The positions are those of the text before the replacement: the row selects the
    // characters at the old place in the new text.
    SearchAndOpen(t, QStringLiteral("abc"), 1, QStringLiteral("Z"));
    QVERIFY(readFile(t.file("a.txt")).startsWith("xx Z yy"));
    QCOMPARE(t.selectionStart(), 3);
    QCOMPARE(t.selected(), QStringLiteral("Z y"));
}

// ------------------------------------------------------------------- large files

namespace {

// A large-file limit and a reading hook for one test; the defaults again afterwards.
struct LoadSettings {
    explicit LoadSettings(uint64_t limit) { SingleFileCommands::setLargeFileLimit(limit); }
    ~LoadSettings() {
        SingleFileCommands::setLargeFileLimit(SingleFileCommands::kLargeFileLimit);
        SingleFileCommands::setLoadHook({});
    }
};

} // namespace

void TestSingleFile::largeFileAsksFirst_data() {
    QTest::addColumn<int>("size");        // of the file, the limit being 1000 bytes
    QTest::addColumn<bool>("fromResults"); // a double-click on a result, or Open
    QTest::addColumn<int>("answer");      // -1: no question expected; 0 No; 1 Yes
    QTest::newRow("at the limit: opened without a question") << 1000 << false << -1;
    QTest::newRow("above it, No: nothing changes") << 1001 << false << 0;
    QTest::newRow("above it, Yes: opened") << 1001 << false << 1;
    QTest::newRow("a result above it, No: the list stays") << 5000 << true << 0;
    QTest::newRow("a result above it, Yes: opened at the match") << 5000 << true << 1;
}

// Before a file larger than the page holds comfortably is read, the user is told its
// size and what it will take, and decides.
void TestSingleFile::largeFileAsksFirst() {
    QFETCH(int, size);
    QFETCH(bool, fromResults);
    QFETCH(int, answer);
    LoadSettings settings(1000);
    Page t;
    const QString before = t.put("before.txt", "kept\n");
    t.open(before);
    QDir(t.tree.path()).mkdir("sub");
    QByteArray bytes = "abc";
    while (bytes.size() < size)
        bytes += QByteArray("\nwiersz").left(size - bytes.size());
    const QString large = t.put("sub/large.txt", bytes);
    if (answer >= 0)
        t.f.dialogs.questionAnswers.push_back(answer == 1);
    if (fromResults)
        SearchAndOpen(t, QStringLiteral("abc"), 1);
    else
        t.open(large);
    QCOMPARE(t.f.dialogs.questions.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        const QString q = t.f.dialogs.questions.front();
        QVERIFY2(q.startsWith(QStringLiteral("Kwerda: Plik ") + large + QStringLiteral(" ma 1 MB.")), qPrintable(q));
        QVERIFY2(q.endsWith(QStringLiteral("Otworzyć go mimo to?")), qPrintable(q));
    }
    QVERIFY(t.errors.texts.isEmpty());
    if (answer == 0) {
        QCOMPARE(t.p->PlikEdytora->text(), before);
        QCOMPARE(t.text(), QStringLiteral("kept\n"));
        QCOMPARE(t.w->currentPage(), int(fromResults ? TGlowna::PageSzukajWPlikach : TGlowna::PagePrzeszukajPlik));
        return;
    }
    QCOMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QCOMPARE(t.p->PlikEdytora->text(), large);
    // Over the limit, the file is shown in the read-only view; at it, in the editor.
    QCOMPARE(t.inView(), answer == 1);
    QCOMPARE(t.p->Edytor->isHidden(), answer == 1);
    QCOMPARE(t.text().size(), size + 1);
    if (fromResults) {
        QCOMPARE(t.selectionStart(), 0);
        QCOMPARE(t.selected(), QStringLiteral("abc"));
    }
}

void TestSingleFile::slowReadingShowsProgressAndCancels_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("byKey");   // Esc rather than a click on Cancel
    QTest::addColumn<bool>("large");   // a file over the limit, for the large-file view
    QTest::newRow("Cancel: the page keeps its file") << true << false << false;
    QTest::newRow("Esc: the same") << true << true << false;
    QTest::newRow("left to finish: the file opens") << false << false << false;
    QTest::newRow("large file, Cancel: the page keeps its file") << true << false << true;
    QTest::newRow("large file, left to finish: the view shows it") << false << false << true;
}

// Reading that takes a moment shows a modal progress window that names the file; its
// Cancel (or Esc) stops the reading and leaves the page as it was.
void TestSingleFile::slowReadingShowsProgressAndCancels() {
    QFETCH(bool, cancel);
    QFETCH(bool, byKey);
    QFETCH(bool, large);
    LoadSettings settings(large ? 10 : SingleFileCommands::kLargeFileLimit);
    Page t;
    const QString before = t.put("before.txt", "kept\n");
    t.open(before);
    const QString slow = t.put("slow.txt", "pierwszy wiersz\ndrugi wiersz\n");
    if (large)
        t.f.dialogs.questionAnswers.push_back(true);
    // The reading waits after its first piece until the test lets it go on.
    std::atomic<bool> released{false};
    SingleFileCommands::setLoadHook([&released] {
        for (int i = 0; i < 20000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Watches for the progress window without waiting in an event loop of its own
    // (the reading runs one): notes it, lets a few updates come, then acts.
    bool shown = false, modal = false;
    QString label;
    int value = -1, seen = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = t.w->findChild<QProgressDialog*>(QStringLiteral("WczytywaniePliku"));
        if (!progress || !progress->isVisible() || released)
            return;
        if (seen++ == 0) {
            shown = true;
            modal = progress->windowModality() != Qt::NonModal;
            label = progress->labelText();
            return;
        }
        if (seen < 15)
            return;
        value = progress->value();
        if (cancel && byKey)
            QTest::keyClick(progress, Qt::Key_Escape);
        else if (cancel)
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        released = true;
    });
    watch.start();
    // Nothing stays held should the window never come.
    QTimer::singleShot(10000, &watch, [&released] { released = true; });
    t.open(slow);
    QVERIFY(shown);
    QVERIFY(modal);
    QCOMPARE(label, QStringLiteral("Wczytywanie pliku %1...").arg(slow));
    // The whole text is one piece: it is in the document, only the end remains.
    QVERIFY2(value >= 100 && value <= 1000, qPrintable(QString::number(value)));
    QVERIFY(!t.w->findChild<QProgressDialog*>(QStringLiteral("WczytywaniePliku")));
    QVERIFY(t.errors.texts.isEmpty());
    if (cancel) {
        QCOMPARE(t.p->PlikEdytora->text(), before);
        QVERIFY(!t.inView());
        QCOMPARE(t.text(), QStringLiteral("kept\n"));
    } else {
        QCOMPARE(t.p->PlikEdytora->text(), slow);
        QCOMPARE(t.inView(), large);
        QCOMPARE(t.text(), QStringLiteral("pierwszy wiersz\ndrugi wiersz\n"));
    }
    // The page takes commands again.
    t.click(t.p->Zamknij);
    QVERIFY(t.p->PlikEdytora->text().isEmpty());
}

void TestSingleFile::findAndNextInTheLargeFileView_data() {
    findNextReplace_data();
}

// Find and Next on a file in the large-file view select what they select in the
// editor, the same text at the same places; the view shows the text as the editor does.
void TestSingleFile::findAndNextInTheLargeFileView() {
    QFETCH(QString, codePage);
    QFETCH(QByteArray, file);
    QFETCH(QString, expression);
    QFETCH(QString, options);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(QString, finalText);
    if (options.contains('r') || steps.contains(QStringLiteral("all")))
        QSKIP("replaces: the large-file view only shows and searches");
    LoadSettings settings(0);
    Page t(codePage);
    t.f.dialogs.questionAnswers.push_back(true);
    t.open(t.put("a.txt", file));
    QVERIFY(t.inView());
    QVERIFY(t.errors.texts.isEmpty());
    t.type(t.p->Wyrazenie2, expression);
    RunSteps(t, options, steps, expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(t.text(), finalText);
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
}

namespace {

const QString kReadOnly = QStringLiteral("Otwarto tylko do odczytu: plik jest za duży, by go tu zmieniać");

// Clicks Yes in the desktop's question box as soon as it is shown, noting its text.
struct ClickYes {
    QTimer timer;
    QString asked;
    ClickYes() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            asked = box->text();
            timer.stop();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        timer.start();
    }
};

// The pixels of an image in a colour.
int PixelsOf(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

} // namespace

// A file over the limit, opened anyway with a click on the question's Yes, is shown
// read-only in a view of its own, which a screen reader reads; Find and Next select
// their matches there and bring them into view; Close gives the page back empty.
void TestSingleFile::aLargeFileOpensReadOnlyInAViewOfItsOwn() {
    LoadSettings settings(1000);
    Page t;
    QByteArray bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += "wiersz " + QByteArray::number(i) + " zażółć";
        if (i == 150 || i == 280)
            bytes += " igła";
        bytes += i % 3 == 0 ? "\r\n" : "\n";
    }
    const QString large = t.put("large.txt", bytes);
    t.f.dialogs.realQuestions = true;
    ClickYes yes;
    t.open(large);
    QVERIFY2(yes.asked.contains(QStringLiteral("pokaże go tylko do odczytu")), qPrintable(yes.asked));
    QCOMPARE(t.f.dialogs.questions.size(), 1);
    QVERIFY(t.errors.texts.isEmpty());

    LargeTextView* view = t.p->PodgladPliku;
    QVERIFY(view->isVisible());
    QVERIFY(t.p->Edytor->isHidden());
    QCOMPARE(t.p->PlikEdytora->text(), large);
    QCOMPARE(t.stan(), kReadOnly);
    QVERIFY(t.p->TylkoDoOdczytu->isVisible());
    QCOMPARE(t.p->TylkoDoOdczytu->text(), kReadOnly);
    // The note is shown whole, and the file's name keeps its room beside the buttons.
    QApplication::processEvents();
    QVERIFY(t.p->TylkoDoOdczytu->sizeHint().width() <= t.p->TylkoDoOdczytu->width());
    QVERIFY(t.p->PlikEdytora->width() > t.p->DolnyPanel2->width() / 4);
    for (QWidget* c : std::initializer_list<QWidget*>{t.p->Zamieniaj2, t.p->ZamienNa2, t.p->Wszystkie,
                                                      t.p->ZapiszPlik, t.p->ZapiszPlikJako})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(t.p->Znajdz->isEnabled());
    QCOMPARE(view->lineCount(), size_t(301));

    // What a screen reader reads: a read-only text named as the editor is, holding the
    // lines in view.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QCOMPARE(a->text(QAccessible::Name), QAccessible::queryAccessibleInterface(t.p->Edytor)->text(QAccessible::Name));
    QVERIFY(!a->text(QAccessible::Name).isEmpty());
    QVERIFY(a->state().readOnly);
    QAccessibleTextInterface* read = a->textInterface();
    QVERIFY(read);
    const QString first = read->text(0, read->characterCount());
    QVERIFY2(first.startsWith(QStringLiteral("wiersz 0 zażółć\nwiersz 1 zażółć\nwiersz 2 zażółć\n")), qPrintable(first));
    QVERIFY(!first.contains(QStringLiteral("igła")));
    QCOMPARE(read->selectionCount(), 0);

    // Find, typed and clicked: the first match selected and in view, drawn selected.
    t.type(t.p->Wyrazenie2, QStringLiteral("igła"));
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), Found(2));
    QCOMPARE(view->selectedText(), QStringLiteral("igła"));
    QCOMPARE(view->lineOf(view->selectionStart()), size_t(150));
    QVERIFY(t.p->Nastepny->isEnabled());
    const QString around = read->text(0, read->characterCount());
    QVERIFY2(around.contains(QStringLiteral("\nwiersz 150 zażółć igła\n")), qPrintable(around));
    QCOMPARE(read->selectionCount(), 1);
    int from = -1, to = -1;
    read->selection(0, &from, &to);
    QCOMPARE(around.mid(from, to - from), QStringLiteral("igła"));
    QCOMPARE(around.mid(from - 18, 22), QStringLiteral("wiersz 150 zażółć igła"));
    const QImage drawn = view->viewport()->grab().toImage();
    QVERIFY(PixelsOf(drawn, view->palette().color(QPalette::Highlight)) > 0);

    // Next: the second match; then nothing further, the selection stays.
    t.click(t.p->Nastepny);
    QCOMPARE(view->selectedText(), QStringLiteral("igła"));
    QCOMPARE(view->lineOf(view->selectionStart()), size_t(280));
    QVERIFY(read->text(0, read->characterCount()).contains(QStringLiteral("wiersz 280 zażółć igła")));
    t.click(t.p->Nastepny);
    QCOMPARE(view->lineOf(view->selectionStart()), size_t(280));

    // Find in replace mode cannot be asked for, and Replace all does nothing.
    t.click(t.p->Zamieniaj2);
    QVERIFY(!t.p->Zamieniaj2->isChecked());
    t.click(t.p->Wszystkie);
    QCOMPARE(t.text().toUtf8(), QByteArray(bytes).replace("\r\n", "\n"));
    QVERIFY(t.errors.texts.isEmpty());

    // Close: the page is empty again, with its editor and commands.
    t.click(t.p->Zamknij);
    QVERIFY(view->isHidden());
    QVERIFY(!t.p->Edytor->isHidden());
    QVERIFY(t.p->TylkoDoOdczytu->isHidden());
    QVERIFY(t.p->PlikEdytora->text().isEmpty());
    QVERIFY(view->text().empty());
    QCOMPARE(view->lineCount(), size_t(1));
    QVERIFY(t.text().isEmpty());
    for (QWidget* c : std::initializer_list<QWidget*>{t.p->Zamieniaj2, t.p->ZamienNa2, t.p->Wszystkie,
                                                      t.p->ZapiszPlik, t.p->ZapiszPlikJako})
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    // A file under the limit opens in the editor as ever.
    t.open(t.put("small.txt", "mały\n"));
    QVERIFY(!t.inView());
    QCOMPARE(t.text(), QStringLiteral("mały\n"));
    QVERIFY(t.errors.texts.isEmpty());
}

namespace {

// A page showing a short file in the large-file view, the view holding the keyboard.
struct ViewPage : Page {
    LargeTextView* view = nullptr;
    ViewPage() {
        SingleFileCommands::setLargeFileLimit(0);
        f.dialogs.questionAnswers.push_back(true);
        open(put("v.txt", "alpha beta\r\nzażółć gęślą\n\nostatni"));
        SingleFileCommands::setLargeFileLimit(SingleFileCommands::kLargeFileLimit);
        view = p->PodgladPliku;
        view->setFocus();
    }
    // The middle of the character at a column of a line, in the view's viewport.
    QPoint at(int line, int column) const {
        const QFontMetrics m(view->font());
        const QString shown = view->lineText(size_t(line));
        const int x = 4 + m.horizontalAdvance(shown.left(column)) + m.horizontalAdvance(shown.mid(column, 1)) / 2;
        return {x, line * m.lineSpacing() + m.lineSpacing() / 2};
    }
    // The left half of that character: a click there puts the caret before it.
    QPoint before(int line, int column) const { return at(line, column) - QPoint(1, 0); }
};

} // namespace

void TestSingleFile::theLargeFileViewMovesAndSelects_data() {
    QTest::addColumn<QStringList>("keys");     // pressed in the view, from its start
    QTest::addColumn<QString>("selected");     // what is selected then
    QTest::newRow("Shift+Right three times") << QStringList{"Shift+Right", "Shift+Right", "Shift+Right"} << "alp";
    QTest::newRow("End, Shift+Home") << QStringList{"End", "Shift+Home"} << "alpha beta";
    QTest::newRow("Down keeps the column")
        << QStringList{"Right", "Right", "Right", "Down", "Shift+End"} << "ółć gęślą";
    QTest::newRow("Shift+Down takes the line break") << QStringList{"Shift+Down"} << "alpha beta\n";
    QTest::newRow("Right at a line's end goes to the next")
        << QStringList{"End", "Right", "Shift+End"} << "zażółć gęślą";
    QTest::newRow("Left at a line's start goes to the previous end")
        << QStringList{"Down", "Home", "Left", "Shift+Home"} << "alpha beta";
    QTest::newRow("Shift+Left over a line break") << QStringList{"Down", "Shift+Left"} << "\n";
    QTest::newRow("Up on an empty line, Down past it")
        << QStringList{"Down", "Down", "Down", "Up", "Shift+Up"} << "zażółć gęślą\n";
    QTest::newRow("Ctrl+End, then Ctrl+Shift+Home: everything")
        << QStringList{"Ctrl+End", "Ctrl+Shift+Home"} << "alpha beta\nzażółć gęślą\n\nostatni\n";
    QTest::newRow("Ctrl+Shift+End from the second line")
        << QStringList{"Down", "Ctrl+Shift+End"} << "zażółć gęślą\n\nostatni\n";
    QTest::newRow("Shift+PgDown: to the last line") << QStringList{"Shift+PgDown"} << "alpha beta\nzażółć gęślą\n\nostatni\n";
    QTest::newRow("PgDown, Shift+PgUp: back to the top")
        << QStringList{"PgDown", "Shift+PgUp"} << "alpha beta\nzażółć gęślą\n\nostatni\n";
    QTest::newRow("Ctrl+Shift+Right: a word") << QStringList{"Ctrl+Shift+Right"} << "alpha ";
    QTest::newRow("Ctrl+A") << QStringList{"Ctrl+A"} << "alpha beta\nzażółć gęślą\n\nostatni\n";
    QTest::newRow("a move without Shift ends the selection") << QStringList{"Shift+End", "Left"} << "";
}

// The keys of a text editor move the caret and, with Shift, select, across line breaks
// and Polish letters; Ctrl+C copies what is selected.
void TestSingleFile::theLargeFileViewMovesAndSelects() {
    QFETCH(QStringList, keys);
    QFETCH(QString, selected);
    ViewPage t;
    QVERIFY(t.inView());
    for (const QString& k : keys) {
        const QKeyCombination key = QKeySequence::fromString(k)[0];
        QTest::keyClick(t.view, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(t.view->selectedText(), selected);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(t.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), selected.isEmpty() ? QStringLiteral("before") : selected);
}

// A click puts the caret, a drag or a Shift+click selects, a double-click selects a word.
void TestSingleFile::theLargeFileViewSelectsWithTheMouse() {
    ViewPage t;
    QWidget* port = t.view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, t.before(1, 2));
    QTest::mouseMove(port, t.before(1, 6));
    QTest::mouseRelease(port, Qt::LeftButton, {}, t.before(1, 6));
    QCOMPARE(t.view->selectedText(), QStringLiteral("żółć"));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, t.before(0, 6));
    QCOMPARE(t.view->selectedText(), QStringLiteral("beta\nza"));
    QTest::mouseClick(port, Qt::LeftButton, {}, t.before(3, 3));
    QCOMPARE(t.view->selectedText(), QString());
    QTest::keyClick(t.view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(t.view->selectedText(), QStringLiteral("atni"));
    QTest::mouseDClick(port, Qt::LeftButton, {}, t.at(1, 9));
    QCOMPARE(t.view->selectedText(), QStringLiteral("gęślą"));
}

// A line longer than a row of the view goes on over several rows, cut between
// characters: found, selected and copied as one line, with no break added.
void TestSingleFile::aLongLineGoesOnOverRowsOfTheView() {
    LoadSettings settings(0);
    Page t;
    // "ą" takes the 4096th and 4097th bytes of the long line: the first row ends before it.
    const QByteArray longLine = QByteArray(4095, 'x') + "ą" + QByteArray(5000, 'y') + " igła";
    const QByteArray bytes = "pierwszy\n" + longLine + "\nostatni\n";
    t.f.dialogs.questionAnswers.push_back(true);
    t.open(t.put("long.txt", bytes));
    LargeTextView* view = t.p->PodgladPliku;
    QVERIFY(t.inView());
    QCOMPARE(view->lineCount(), size_t(6));
    QCOMPARE(view->lineText(1), QString(4095, QLatin1Char('x')));
    QCOMPARE(view->lineText(2), QStringLiteral("ą") + QString(4094, QLatin1Char('y')));
    QCOMPARE(view->lineText(3), QString(906, QLatin1Char('y')) + QStringLiteral(" igła"));
    QCOMPARE(t.text(), QString::fromUtf8(bytes));

    t.type(t.p->Wyrazenie2, QStringLiteral("xą"));
    t.click(t.p->Znajdz);
    QCOMPARE(t.stan(), Found(1));
    QCOMPARE(view->selectedText(), QStringLiteral("xą"));
    t.type(t.p->Wyrazenie2, QStringLiteral("igła"));
    t.click(t.p->Znajdz);
    QCOMPARE(view->selectedText(), QStringLiteral("igła"));
    QCOMPARE(view->lineOf(view->selectionStart()), size_t(3));

    // Left from the start of a row goes to the last character of the row before.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view->selectedText(), QStringLiteral("x"));
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(view->selectedText(), QStringLiteral("ą") + QString(4094, QLatin1Char('y')));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view->selectedText(), QString::fromUtf8(bytes));
    QVERIFY(t.errors.texts.isEmpty());
}

// ---------------------------------------------------------------------- test panel

void TestSingleFile::testPanel_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("selections");  // after Find, then after each Next
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("hello world") << "hello world" << "world" << Found(1) << QStringList{"world", "world"} << true;
    QTest::newRow("digits, three Nexts") << "a1b22c333" << "\\d+" << Found(3)
                                         << QStringList{"1", "22", "333", "333"} << true;
    QTest::newRow("blanks ignored") << "ab" << "a b" << Found(1) << QStringList{"ab"} << true;
    QTest::newRow("escaped blank") << "ab a b" << "a\\ b" << Found(1) << QStringList{"a b"} << true;
    QTest::newRow("empty matches do not count") << "yyy" << "x*" << Found(0) << QStringList{""} << false;
    QTest::newRow("bad expression") << "abc" << "(" << kBadExpression << QStringList{""} << false;
    QTest::newRow("four-byte character before") << "😀ż x" << "x" << Found(1) << QStringList{"x"} << true;
}

void TestSingleFile::testPanel() {
    QFETCH(QString, sample);
    QFETCH(QString, expression);
    QFETCH(QString, status);
    QFETCH(QStringList, selections);
    QFETCH(bool, nextEnabled);
    Page t;
    HelpPage* h = t.w->Pomoc;
    QTest::mouseClick(t.w->ZPomoc, Qt::LeftButton);
    Page::type(h->TekstTest, sample);
    Page::type(h->WyrazenieTest, expression);
    h->TekstTest->deselect();
    QTest::mouseClick(h->ZnajdzTest, Qt::LeftButton);
    QCOMPARE(h->StanTest->Path(), status);
    QCOMPARE(h->NastepnyTest->isEnabled(), nextEnabled);
    QCOMPARE(h->TekstTest->selectedText(), selections[0]);
    if (!selections[0].isEmpty())
        QCOMPARE(h->TekstTest->selectionStart(), int(sample.indexOf(selections[0])));
    for (qsizetype i = 1; i < selections.size(); ++i) {
        QTest::mouseClick(h->NastepnyTest, Qt::LeftButton);
        QCOMPARE(h->TekstTest->selectedText(), selections[i]);
    }
    QVERIFY(t.errors.texts.isEmpty());
}

void TestSingleFile::testPanelNextFollowsTheSampleAsItWas() {
    Page t;
    HelpPage* h = t.w->Pomoc;
    QTest::mouseClick(t.w->ZPomoc, Qt::LeftButton);
    Page::type(h->TekstTest, QStringLiteral("ab ab"));
    Page::type(h->WyrazenieTest, QStringLiteral("ab"));
    QTest::mouseClick(h->ZnajdzTest, Qt::LeftButton);
    QCOMPARE(h->TekstTest->selectionStart(), 0);
    Page::type(h->TekstTest, QStringLiteral("xyzxyz"));
    QTest::mouseClick(h->NastepnyTest, Qt::LeftButton);
    QCOMPARE(h->TekstTest->selectionStart(), 3);
    QCOMPARE(h->TekstTest->selectedText(), QStringLiteral("xy"));
    // A bad expression after a good Find: the status says so; Next then reports the
    // library's error in the error box.
    Page::type(h->WyrazenieTest, QStringLiteral("("));
    QTest::mouseClick(h->ZnajdzTest, Qt::LeftButton);
    QCOMPARE(h->StanTest->Path(), kBadExpression);
    QTest::mouseClick(h->NastepnyTest, Qt::LeftButton);
    QCOMPARE(t.errors.texts.size(), 1);
    QVERIFY(!t.errors.texts[0].isEmpty());
}

QTEST_MAIN(TestSingleFile)
#include "tst_single_file.moc"
