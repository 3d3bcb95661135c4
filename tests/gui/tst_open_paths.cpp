// "kwerda PATH…" on the real window: folders fill the folder field, a results file fills
// the results list, a settings file the search page, any other file opens on the
// single-file page; a path that cannot be opened is reported and the others still open.
#include "app/application.h"
#include "app/main_window.h"
#include "app/open_paths.h"
#include "controls/qe_history_combo_box.h"
#include "export/search_settings.h"
#include "search/wynik.h"
#include "ui/results_view.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/single_file_page.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kwerda;
using kwerda::test::WindowFixture;

namespace {

// The error box, as the test sees it.
struct ReportedErrors {
    // The error texts reported, in the order they arrived.
    QStringList texts;
    ReportedErrors() {
        // The reporter is set on the application class, not on one window, so only one
        // ReportedErrors should be alive at a time.
        KwerdaApplication::setErrorReporter([this](const QString& t) { texts << t; });
    }
    // The reporter is cleared because the lambda holds this; without that, a later report would
    // write into a destroyed object.
    ~ReportedErrors() { KwerdaApplication::setErrorReporter({}); }
};

// The window as kwerda starts it, and a folder of files to name on its command line.
struct Start {
    WindowFixture f;
    QTemporaryDir files;
    TGlowna* w = nullptr;
    ReportedErrors errors;

    // The members are built before this body runs, so errors already collects reports made while
    // the window starts up.
    Start() {
        w = &f.make();
        // Start-up runs in the program's order: FormCreate first, then showAtStart.
        w->FormCreate();
        w->showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // A path in the files folder; made as a folder when it ends in '/'.
    QString path(const QString& rel) const {
        // The result is the files folder, then '/', then rel, not cleaned up, so "a/" gives a path
        // ending in '/' and mkpath creates that folder.
        const QString p = files.path() + QLatin1Char('/') + rel;
        if (rel.endsWith(QLatin1Char('/')))
            QDir().mkpath(p);
        return p;
    }
    QString put(const QString& rel, const QByteArray& bytes) const {
        const QString p = path(rel);
        // QVERIFY returns from the function it is in when it fails and needs a void function, so
        // here it runs inside a lambda and put can still return the path.
        [&] { QVERIFY(kwerda::test::writeFile(p, bytes)); }();
        return p;
    }
    // A results file of one file header and COUNT matches in FILE.
    QString results(const QString& rel, const std::string& file, int count) const {
        Wyniki list;
        // An entry with empty texts and line -1 is the file header, so results(..., 3) gives four
        // rows.
        list.append(TWynik{{}, {}, {}, file, -1, 0, 0});
        for (int i = 1; i <= count; ++i)
            list.append(TWynik{"przed ", " po", "kot", file, i, 7, 3});
        const QString p = path(rel);
        // The path is converted with QFile::encodeName before it is passed on as a std::string.
        SaveResultsFile(QFile::encodeName(p).toStdString(), list);
        return p;
    }
    // Whole words is on and subfolders off, the opposite of the window's starting ticks, so
    // loading the file shows in the checkboxes.
    QString settings(const QString& rel, const std::string& folder) const {
        SearchSettings s;
        s.folder = folder;
        s.mask = "*.txt";
        s.expression = "ko[tc]";
        s.wholeWords = true;
        s.subfolders = false;
        const QString p = path(rel);
        SaveSearchSettingsFile(QFile::encodeName(p).toStdString(), s);
        return p;
    }
    void open(const QStringList& paths) { OpenPaths(*w, paths); }

    QString katalog() const { return w->SzukajWPlikach->Katalog->currentText(); }
    // The number of rows in the results list, file headers included.
    int rows() { return w->searchCommands().model().rowCount(); }
    QString editorText() const { return w->PrzeszukajPlik->Edytor->toPlainText(); }
    QString editorFile() const { return w->PrzeszukajPlik->PlikEdytora->text(); }
};

} // namespace

class TestOpenPaths : public QObject {
    Q_OBJECT
private slots:
    void foldersFillTheFolderField();
    void aResultsFileFillsTheList();
    void aSettingsFileFillsTheSearchPage();
    void folderNamedWithSettingsIsTheOneSearched();
    void anyOtherFileOpensOnTheSingleFilePage();
    void relativePathsAreTakenFromTheCurrentFolder();
    void aPathThatCannotBeOpenedIsReportedAndTheOthersOpen_data();
    void aPathThatCannotBeOpenedIsReportedAndTheOthersOpen();
    void aResultsFileEndingInPartOfARecordIsLoadedAndSaid();
    void noPathsLeaveTheWindowAsItStarts();
};

void TestOpenPaths::foldersFillTheFolderField() {
    Start t;
    const QString a = t.path(QStringLiteral("a/"));
    const QString b = t.path(QStringLiteral("b c/"));
    // A folder named without its slash gets one; "a/./" is the folder a.
    t.open({a, b.chopped(1), a + QStringLiteral("./")});
    QCOMPARE(t.katalog(), a + QLatin1Char(';') + b + QLatin1Char(';') + a);
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
}

void TestOpenPaths::aResultsFileFillsTheList() {
    Start t;
    // The upper-case ".KWS" is still read as a results file.
    const QString kws = t.results(QStringLiteral("wyniki.KWS"), "/srv/dane/a.txt", 3);
    const QString katalogBefore = t.katalog();
    // The test starts on the options page, so that the switch back to the search page can be seen.
    t.w->ZSzukajWPlikachClick(TGlowna::PageOpcje);
    t.open({kws});
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    // Four rows: one file header and three matches. The folder field stays as it was.
    QCOMPARE(t.rows(), 4);
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
    QCOMPARE(t.katalog(), katalogBefore);
    ResultsModel& model = t.w->searchCommands().model();
    // Each match row shows its line number, the text before, the match in brackets and the text
    // after.
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("1: przed [kot] po"));
    QCOMPARE(model.data(model.index(3), Qt::DisplayRole).toString(), QStringLiteral("3: przed [kot] po"));
}

void TestOpenPaths::aSettingsFileFillsTheSearchPage() {
    Start t;
    const QString kwe = t.settings(QStringLiteral("s.kwe"), "/srv/dane/");
    t.open({kwe});
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    SearchPage* p = t.w->SzukajWPlikach;
    QCOMPARE(t.katalog(), QStringLiteral("/srv/dane/"));
    QCOMPARE(p->Maska->currentText(), QStringLiteral("*.txt"));
    QCOMPARE(p->Wyrazenie1->toPlainText(), QStringLiteral("ko[tc]"));
    QVERIFY(p->CaleSlowa1->isChecked());
    QVERIFY(!p->Podkatalogi->isChecked());
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
}

void TestOpenPaths::folderNamedWithSettingsIsTheOneSearched() {
    Start t;
    const QString folder = t.path(QStringLiteral("tu/"));
    // In either order: the settings come first, the folders named take the field.
    for (const bool settingsFirst : {true, false}) {
        const QString kwe = t.settings(QStringLiteral("s.kwe"), "/srv/dane/");
        t.open(settingsFirst ? QStringList{kwe, folder} : QStringList{folder, kwe});
        QCOMPARE(t.katalog(), folder);
        QCOMPARE(t.w->SzukajWPlikach->Maska->currentText(), QStringLiteral("*.txt"));
    }
}

void TestOpenPaths::anyOtherFileOpensOnTheSingleFilePage() {
    Start t;
    const QString txt = t.put(QStringLiteral("list.txt"), "Ala ma kota\r\ni psa\r\n");
    const QString kwsFolder = t.path(QStringLiteral("folder.kws/"));
    // A folder is a folder whatever its name; the file is the last path named.
    t.open({kwsFolder, txt});
    QVERIFY2(t.errors.texts.isEmpty(), qPrintable(t.errors.texts.join('\n')));
    // The file's CRLF line ends appear as '\n' in the editor.
    QCOMPARE(t.editorText(), QStringLiteral("Ala ma kota\ni psa\n"));
    QCOMPARE(t.editorFile(), txt);
    QCOMPARE(t.w->currentPage(), int(TGlowna::PagePrzeszukajPlik));
    QCOMPARE(t.katalog(), kwsFolder);
    QCOMPARE(t.rows(), 0);
}

void TestOpenPaths::relativePathsAreTakenFromTheCurrentFolder() {
    Start t;
    const QString d = t.path(QStringLiteral("d/"));
    t.put(QStringLiteral("d/plik.txt"), "tekst\n");
    const QString old = QDir::currentPath();
    // Relative paths are resolved against the current folder at the moment OpenPaths runs. The old
    // folder is put back right after the call.
    QVERIFY(QDir::setCurrent(t.files.path()));
    t.open({QStringLiteral("d"), QStringLiteral("d/../d/plik.txt")});
    QDir::setCurrent(old);
    QCOMPARE(t.katalog(), d);
    // "d/../d/plik.txt" is cleaned, so it ends up as d's path (which ends in '/') followed by
    // "plik.txt".
    QCOMPARE(t.editorFile(), d + QStringLiteral("plik.txt"));
}

void TestOpenPaths::aPathThatCannotBeOpenedIsReportedAndTheOthersOpen_data() {
    QTest::addColumn<QString>("bad");
    QTest::newRow("missing results file") << QStringLiteral("brak.kws");
    QTest::newRow("empty results file") << QStringLiteral("pusty.kws");
    QTest::newRow("missing settings file") << QStringLiteral("brak.kwe");
    QTest::newRow("missing file") << QStringLiteral("brak.txt");
    QTest::newRow("missing folder") << QStringLiteral("brak/");
}

// Good results are loaded first, three rows. Then a good folder is opened together with one path
// that fails, which must give exactly one error while the folder is still taken.
void TestOpenPaths::aPathThatCannotBeOpenedIsReportedAndTheOthersOpen() {
    QFETCH(QString, bad);
    Start t;
    t.put(QStringLiteral("pusty.kws"), QByteArray());
    const QString folder = t.path(QStringLiteral("a/"));
    const QString kws = t.results(QStringLiteral("dobre.kws"), "/srv/a.txt", 2);
    t.open({kws});
    QCOMPARE(t.rows(), 3);
    SearchPage* p = t.w->SzukajWPlikach;
    const QString maskBefore = p->Maska->currentText();
    const QString expressionBefore = p->Wyrazenie1->toPlainText();
    const QString badPath = t.files.path() + QLatin1Char('/') + bad;

    t.open({folder, badPath});
    QCOMPARE(t.errors.texts.size(), 1);
    // chopped(true) removes one character, the trailing '/' of the folder row, so that fileName
    // gives "brak" rather than an empty string.
    QVERIFY2(t.errors.texts.front().contains(QFileInfo(badPath.chopped(bad.endsWith('/'))).fileName()),
             qPrintable(t.errors.texts.front()));
    QCOMPARE(t.katalog(), folder);
    // What failed changed nothing: the list, the fields, the single-file page.
    QCOMPARE(t.rows(), 3);
    QCOMPARE(p->Maska->currentText(), maskBefore);
    QCOMPARE(p->Wyrazenie1->toPlainText(), expressionBefore);
    QCOMPARE(t.editorFile(), QString());
    QCOMPARE(t.w->currentPage(), int(TGlowna::PageSzukajWPlikach));
}

void TestOpenPaths::aResultsFileEndingInPartOfARecordIsLoadedAndSaid() {
    Start t;
    const QString kws = t.results(QStringLiteral("w.kws"), "/srv/a.txt", 2);
    QFile f(kws);
    QVERIFY(f.open(QIODevice::Append));
    // "xyz" added after the last whole record makes the file end in part of a record.
    f.write("xyz");
    f.close();
    t.open({kws});
    // The whole records are kept, three rows. One message is shown, and it must contain "3", the
    // number of rows loaded.
    QCOMPARE(t.rows(), 3);
    QCOMPARE(t.f.dialogs.messages.size(), 1);
    QVERIFY2(t.f.dialogs.messages.front().contains(QStringLiteral("3")), qPrintable(t.f.dialogs.messages.front()));
}

void TestOpenPaths::noPathsLeaveTheWindowAsItStarts() {
    Start t;
    const QString katalog = t.katalog();
    const int page = t.w->currentPage();
    // An empty list must change neither the folder field nor the page, and must report nothing.
    t.open({});
    QCOMPARE(t.katalog(), katalog);
    QCOMPARE(t.w->currentPage(), page);
    QVERIFY(t.errors.texts.isEmpty());
}

// Each slot builds its own Start, so every test begins with a new window and a new files folder.
QTEST_MAIN(TestOpenPaths)
#include "tst_open_paths.moc"
