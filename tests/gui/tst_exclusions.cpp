// What a run leaves out, driven on the real window: the exclude field ("Wyklucz") and the
// toggle buttons beside it (ignore files, hidden names) in a
// search, a preview, a replacing run and its undo; a bad pattern named in the status
// line with nothing run; the field, its history and the boxes after a restart and in a
// settings file; their English texts.
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_path_progress_bar.h"
#include "lang/qt/window_language.h"
#include "search/wynik.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kwerda;
using kwerda::test::readFile;
using kwerda::test::WindowFixture;

namespace {

struct Page {
    WindowFixture f;
    QTemporaryDir tree;
    TGlowna* w = nullptr;
    SearchPage* p = nullptr;

    Page() { open(); }
    void open() {
        w = &f.make();
        w->FormCreate();
        p = w->SzukajWPlikach;
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Ends the window as closing it does and starts a new one on the same folder.
    void restart() {
        w->close();
        w->FormDestroy();
        f.window.reset();
        open();
    }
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
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
    void setChecked(QAbstractButton* b, bool on) {
        if (b->isChecked() != on)
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(b->isChecked(), on);
    }
    void clickAndWait(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->searchCommands().running(), 20000);
    }
    // The files of the results list, relative to the tree.
    QStringList listedFiles() const {
        QStringList out;
        const Wyniki& list = w->searchCommands().wyniki();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].isFileHeader())
                out << QString::fromStdString(std::string(list[i].NazwaPliku)).mid(dir().size());
        out.sort(); // the walk lists a level at a time
        return out;
    }
    QString status() const { return p->Postep->Path(); }
};

// A small project: its sources, build output and a copied package that .gitignore
// names, a folder the exclude field is to leave out, and a hidden folder.
void MakeProject(Page& t) {
    t.put(".gitignore", "node_modules/\n");
    t.put("sched/core.c", "update_curr(rq);\n");
    t.put("sched/fair.c", "update_curr(cfs);\n");
    t.put("node_modules/x/fair.js", "update_curr(js);\n");
    t.put("build/core.c.o", "update_curr(rq);\n");
    t.put(".cache/core.c", "update_curr(rq);\n");
}

} // namespace

class TestExclusions : public QObject {
    Q_OBJECT
private slots:
    void controlsShapeSearchPreviewReplaceAndUndo();
    void badPatternIsNamedAndNothingRuns_data();
    void badPatternIsNamedAndNothingRuns();
    void fieldHistoryAndBoxesSurviveARestart();
    void settingsFileKeepsThemOnlyWhenSet();
    void englishTexts();
};

void TestExclusions::controlsShapeSearchPreviewReplaceAndUndo() {
    Page t;
    MakeProject(t);
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, QStringLiteral("update_curr"));

    // Nothing set: every copy is searched, as always.
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.listedFiles(), QStringList({".cache/core.c", "build/core.c.o", "node_modules/x/fair.js",
                                           "sched/core.c", "sched/fair.c"}));

    // Each control leaves out its part.
    t.type(t.p->Wyklucz, QStringLiteral("build/"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.listedFiles(), QStringList({".cache/core.c", "node_modules/x/fair.js", "sched/core.c", "sched/fair.c"}));
    t.setChecked(t.p->PlikiIgnorowania, true);
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.listedFiles(), QStringList({".cache/core.c", "sched/core.c", "sched/fair.c"}));
    t.setChecked(t.p->PomijajUkryte, true);
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.listedFiles(), QStringList({"sched/core.c", "sched/fair.c"}));
    QCOMPARE(t.p->Wyklucz->itemText(0), QStringLiteral("build/"));

    // The preview, the replacing run and its undo see the same files.
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, QStringLiteral("update_curr_se"));
    t.f.dialogs.diffAnswers = {true};
    t.clickAndWait(t.p->Podglad);
    QCOMPARE(t.f.dialogs.diffs.size(), 1);
    QVERIFY(t.f.dialogs.diffs.front().contains(QStringLiteral("sched/core.c")));
    QVERIFY(!t.f.dialogs.diffs.front().contains(QStringLiteral("node_modules")));
    QVERIFY(!t.f.dialogs.diffs.front().contains(QStringLiteral("build/")));
    QVERIFY(!t.f.dialogs.diffs.front().contains(QStringLiteral(".cache")));
    QCOMPARE(readFile(t.file("sched/core.c")), QByteArray("update_curr_se(rq);\n"));
    QCOMPARE(readFile(t.file("sched/fair.c")), QByteArray("update_curr_se(cfs);\n"));
    for (const char* copy : {"node_modules/x/fair.js", "build/core.c.o", ".cache/core.c"})
        QVERIFY2(readFile(t.file(copy)).startsWith("update_curr("), copy);
    t.f.dialogs.questionAnswers = {true};
    t.clickAndWait(t.p->CofnijZamiane);
    QCOMPARE(readFile(t.file("sched/core.c")), QByteArray("update_curr(rq);\n"));
    QCOMPARE(readFile(t.file("sched/fair.c")), QByteArray("update_curr(cfs);\n"));
}

void TestExclusions::badPatternIsNamedAndNothingRuns_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("status");
    QTest::newRow("two ; in a row") << "build/;;*.o"
                                    << "Pole „Wyklucz” zawiera pusty wzorzec (dwa znaki „;” obok siebie?)";
    QTest::newRow("[ never closed") << "build/; src/[ab"
                                    << "Wzorzec „src/[ab” w polu „Wyklucz” nie zamyka nawiasu „[”";
}

void TestExclusions::badPatternIsNamedAndNothingRuns() {
    QFETCH(QString, field);
    QFETCH(QString, status);
    Page t;
    t.put("a.txt", "kot\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, QStringLiteral("kot"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.listedFiles(), QStringList({"a.txt"}));
    const int folders = t.p->Katalog->count();

    t.type(t.p->Wyklucz, field);
    t.setChecked(t.p->Zamieniaj1, true);
    t.type(t.p->ZamienNa1, QStringLiteral("pies"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.status(), status);
    // Nothing ran: the list and the file are as they were.
    QCOMPARE(t.listedFiles(), QStringList({"a.txt"}));
    QCOMPARE(readFile(t.file("a.txt")), QByteArray("kot\n"));
    QCOMPARE(t.p->Katalog->count(), folders);
}

void TestExclusions::fieldHistoryAndBoxesSurviveARestart() {
    Page t;
    t.put("a.txt", "kot\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, QStringLiteral("kot"));
    t.type(t.p->Wyklucz, QStringLiteral("*.o"));
    t.clickAndWait(t.p->Start);
    t.type(t.p->Wyklucz, QStringLiteral("build/; node_modules/"));
    t.setChecked(t.p->PlikiIgnorowania, true);
    t.setChecked(t.p->PomijajUkryte, true);
    t.clickAndWait(t.p->Start);
    t.restart();
    QCOMPARE(t.p->Wyklucz->currentText(), QStringLiteral("build/; node_modules/"));
    QCOMPARE(t.p->Wyklucz->itemText(0), QStringLiteral("build/; node_modules/"));
    QCOMPARE(t.p->Wyklucz->itemText(1), QStringLiteral("*.o"));
    QVERIFY(t.p->PlikiIgnorowania->isChecked());
    QVERIFY(t.p->PomijajUkryte->isChecked());
    QCOMPARE(readFile(t.f.path(QStringLiteral("Wykluczenia.ini"))), QByteArray("build/; node_modules/\r\n*.o\r\n"));
    const QByteArray cfg = readFile(t.f.path(QStringLiteral("Cfg.ini")));
    QVERIFY(cfg.contains("\r\nWyklucz=build/; node_modules/\r\nPlikiIgnorowania=1\r\nPomijajUkryte=1\r\n"));

    // Turned off again, they are written as off, and the restart keeps them off.
    t.setChecked(t.p->PlikiIgnorowania, false);
    t.setChecked(t.p->PomijajUkryte, false);
    t.type(t.p->Wyklucz, QString());
    t.restart();
    QVERIFY(!t.p->PlikiIgnorowania->isChecked());
    QVERIFY(!t.p->PomijajUkryte->isChecked());
    QCOMPARE(t.p->Wyklucz->currentText(), QString());
    QCOMPARE(t.p->Wyklucz->count(), 2);
}

void TestExclusions::settingsFileKeepsThemOnlyWhenSet() {
    Page t;
    t.type(t.p->Katalog, QStringLiteral("/tmp/a"));
    t.type(t.p->Wyrazenie1, QStringLiteral("x"));
    // None set: the eleven keys alone, as ever.
    const QString plain = t.file("plain.kwe");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{plain, 0});
    QTest::mouseClick(t.p->ZapiszWyrazenie1, Qt::LeftButton);
    QVERIFY(readFile(plain).endsWith("IgnorujPlikiBinarne=0\r\nTylkoCaleSlowa=0\r\n"));

    t.type(t.p->Wyklucz, QStringLiteral("build/;!keep.o"));
    t.setChecked(t.p->PlikiIgnorowania, true);
    const QString set = t.file("set.kwe");
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{set, 0});
    QTest::mouseClick(t.p->ZapiszWyrazenie1, Qt::LeftButton);
    QVERIFY(readFile(set).endsWith("TylkoCaleSlowa=0\r\nWyklucz=build/;!keep.o\r\nPlikiIgnorowania=1\r\n"));

    // Loading each puts the page back as the file says; a file without the keys means off.
    t.setChecked(t.p->PomijajUkryte, true);
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{plain, 0});
    QTest::mouseClick(t.p->WczytajWyrazenie1, Qt::LeftButton);
    QCOMPARE(t.p->Wyklucz->currentText(), QString());
    QVERIFY(!t.p->PlikiIgnorowania->isChecked());
    QVERIFY(!t.p->PomijajUkryte->isChecked());
    t.f.dialogs.fileAnswers.push_back(FileDialogAnswer{set, 0});
    QTest::mouseClick(t.p->WczytajWyrazenie1, Qt::LeftButton);
    QCOMPARE(t.p->Wyklucz->currentText(), QStringLiteral("build/;!keep.o"));
    QVERIFY(t.p->PlikiIgnorowania->isChecked());
    QVERIFY(!t.p->PomijajUkryte->isChecked());
}

void TestExclusions::englishTexts() {
    Page t;
    QVERIFY(QFile::copy(QStringLiteral(KWERDA_SOURCE_DIR "/lang/English.lng"), t.f.path(QStringLiteral("English.lng"))));
    t.restart();
    t.w->language().load(QStringLiteral("English"));
    QCOMPARE(t.p->LWyklucz->text(), QStringLiteral("Exclude"));
    QVERIFY(t.p->PlikiIgnorowania->toolTip().startsWith(QStringLiteral("Honour ignore files: ")));
    QVERIFY(t.p->PomijajUkryte->toolTip().startsWith(QStringLiteral("Skip hidden files and folders")));
    QVERIFY(t.p->Wyklucz->toolTip().startsWith(QStringLiteral("Folders and files not to search")));
    t.put("a.txt", "kot\n");
    t.type(t.p->Katalog, t.dir());
    t.type(t.p->Wyrazenie1, QStringLiteral("kot"));
    t.type(t.p->Wyklucz, QStringLiteral("a;"));
    t.clickAndWait(t.p->Start);
    QCOMPARE(t.status(), QStringLiteral("The \"Exclude\" field holds an empty pattern (two \";\" in a row?)"));
    kwerda::test::VerifyNoCaptionCut(*t.w, TGlowna::PageSzukajWPlikach);
    // Assistive technology reads the buttons as check boxes named by their hints.
    for (QToolButton* b : {t.p->PlikiIgnorowania, t.p->PomijajUkryte}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name), b->toolTip());
    }
}

QTEST_MAIN(TestExclusions)
#include "tst_exclusions.moc"
