// The help window over the help files the build makes in the program folder.
#include "ui/help_viewer.h"

#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextBrowser>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace kwerda;

namespace {

// The folder comes from the build through the KWERDA_BIN_DIR macro, so every installed path below
// points at that build's output and not at the working folder.
const QString kBinDir = QStringLiteral(KWERDA_BIN_DIR);

// Joins the folder and the name with one slash and does not check that the file exists;
// installed("Help.qch") gives kBinDir + "/Help.qch".
QString installed(const char* name)
{
    return kBinDir + QLatin1Char('/') + QLatin1String(name);
}

// Waits until the engine's worker threads have built the contents and the index.
bool waitForModels(HelpViewer* viewer)
{
    // QTest::qWaitFor keeps processing events and re-checks the condition until it holds or its
    // default timeout ends, then returns false; row counts are checked as well as the flags, so an
    // empty model with no creation in progress does not count as ready.
    QHelpEngine* engine = viewer->helpEngine();
    return QTest::qWaitFor([engine] {
        return !engine->contentModel()->isCreatingContents()
            && engine->contentModel()->rowCount() > 0
            && !engine->indexModel()->isCreatingIndex()
            && engine->indexModel()->rowCount() > 0;
    });
}

// Lists the titles of the direct children of parent in row order, reading column 0 only; a default
// QModelIndex ({}) gives the top-level topics and a leaf gives an empty list.
QStringList childTitles(QHelpContentModel* model, const QModelIndex& parent)
{
    QStringList titles;
    for (int row = 0; row < model->rowCount(parent); ++row)
        titles << model->contentItemAt(model->index(row, 0, parent))->title();
    return titles;
}

} // namespace

// QtTest runs initTestCase once, init before every test function and data row, and cleanupTestCase
// at the end; reported_ gathers the texts passed to the viewer's error reporter, so tests can
// count and read the errors.
class TstHelpViewer : public QObject {
    Q_OBJECT

    QStringList reported_;

private slots:
    void initTestCase()
    {
        // The lambda captures this, which is why cleanupTestCase resets the reporter before the
        // object goes away; the check that follows fails the whole run at once when the help files
        // were not built.
        HelpViewer::setErrorReporter([this](QWidget*, const QString& text) { reported_ << text; });
        QVERIFY2(QFile::exists(installed("Pomoc.qch")) && QFile::exists(installed("Help.qch")),
                 "the help files are missing: build the kwerda_help target (needs qhelpgenerator)");
    }

    void init()
    {
        // Clearing the reports and closing any window before each test keeps counts such as
        // reported_.size() == 1 and checks such as instance() == nullptr independent of the test
        // that ran before.
        reported_.clear();
        HelpViewer::closeAll();
    }

    void cleanupTestCase()
    {
        HelpViewer::closeAll();
        // An empty function removes the reporter so no later call reaches the captured this.
        HelpViewer::setErrorReporter({});
    }

    void contentsOpensAtStartTopic_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<QString>("contentsTab");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("guideTitle");
        QTest::newRow("Polish") << installed("Pomoc.qch") << "Kwerda – Pomoc" << "Spis treści"
                                << "Okno programu ma cztery strony" << "Przewodnik";
        QTest::newRow("English") << installed("Help.qch") << "Kwerda – Help" << "Contents"
                                 << "The window has four pages" << "Guide";
    }

    void contentsOpensAtStartTopic()
    {
        QFETCH(QString, file);
        QFETCH(QString, windowTitle);
        QFETCH(QString, contentsTab);
        QFETCH(QString, phrase);
        QFETCH(QString, guideTitle);

        // The Contents page is asked for; the checks below expect the start topic, index.html,
        // served under the qthelp scheme, with tab 0 current.
        HelpViewer* viewer = HelpViewer::open(file, HelpViewer::Contents);
        QVERIFY(viewer);
        QVERIFY(reported_.isEmpty());
        QVERIFY(HelpViewer::lastError().isEmpty());
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->helpFile(), file);
        QCOMPARE(viewer->windowTitle(), windowTitle);
        QCOMPARE(viewer->navigationPage(), HelpViewer::Contents);
        QCOMPARE(viewer->navigation()->tabText(0), contentsTab);
        QCOMPARE(viewer->navigation()->currentIndex(), 0);
        QCOMPARE(viewer->currentUrl().scheme(), QStringLiteral("qthelp"));
        QCOMPARE(viewer->currentUrl().fileName(), QStringLiteral("index.html"));
        // On failure the message shows the first 300 characters of the page text, enough to see
        // which page was loaded instead.
        QVERIFY2(viewer->browser()->toPlainText().contains(phrase),
                 qPrintable(viewer->browser()->toPlainText().left(300)));

        // The contents: one root topic holding the guide first; the tree follows the
        // page shown.
        QVERIFY(waitForModels(viewer));
        QHelpContentModel* model = viewer->helpEngine()->contentModel();
        QCOMPARE(childTitles(model, {}), QStringList{QStringLiteral("Kwerda")});
        const QModelIndex root = model->index(0, 0);
        QCOMPARE(childTitles(model, root).value(0), guideTitle);
        // QTRY_COMPARE re-checks for a while, since the tree's current item is expected to follow
        // the shown page only after the events that sync it are processed.
        QTRY_COMPARE(viewer->contentsView()->currentIndex(), root);
    }

    // Every topic of the contents opens a page of the file whose title is the topic's.
    void everyContentsTopicOpensItsPage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Polish") << installed("Pomoc.qch");
        QTest::newRow("English") << installed("Help.qch");
    }

    void everyContentsTopicOpensItsPage()
    {
        QFETCH(QString, file);
        HelpViewer* viewer = HelpViewer::open(file, HelpViewer::Contents);
        QVERIFY(viewer);
        QVERIFY(waitForModels(viewer));
        QHelpContentModel* model = viewer->helpEngine()->contentModel();

        // Breadth-first walk from the single root topic: pending is a queue, takeFirst gives the
        // oldest entry and each topic's children are appended after it.
        QList<QModelIndex> pending{model->index(0, 0)};
        int topics = 0;
        while (!pending.isEmpty()) {
            const QModelIndex at = pending.takeFirst();
            QHelpContentItem* item = model->contentItemAt(at);
            // The signal is emitted directly, as a click on the tree would, so the check tests
            // only what the viewer does with the URL.
            emit viewer->contentsView()->linkActivated(item->url());
            QCOMPARE(viewer->currentUrl(), item->url());
            QCOMPARE(viewer->browser()->documentTitle(), item->title());
            ++topics;
            for (int row = 0; row < model->rowCount(at); ++row)
                pending << model->index(row, 0, at);
        }
        // The count includes the root, so the walk must reach exactly 15 topics; adding or
        // removing a topic in the help sources changes this number.
        QCOMPARE(topics, 15);
    }

    void indexListsKeywordsAndOpensThem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("indexTab");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("anchor");
        // An empty anchor means the keyword's page is expected to open with no fragment in its
        // URL.
        QTest::newRow("Polish mask") << installed("Pomoc.qch") << "Indeks" << "Maska"
                                     << "szukanie.html" << "maska";
        QTest::newRow("Polish configuration file") << installed("Pomoc.qch") << "Indeks" << "Cfg.ini"
                                                   << "pliki.html" << "cfg";
        QTest::newRow("English command line") << installed("Help.qch") << "Index" << "kwerda-cli"
                                              << "wiersz.html" << "";
        QTest::newRow("English replacement") << installed("Help.qch") << "Index" << "replacement text"
                                             << "zamiana.html" << "";
    }

    void indexListsKeywordsAndOpensThem()
    {
        QFETCH(QString, file);
        QFETCH(QString, indexTab);
        QFETCH(QString, keyword);
        QFETCH(QString, page);
        QFETCH(QString, anchor);

        HelpViewer* viewer = HelpViewer::open(file, HelpViewer::Index);
        QVERIFY(viewer);
        QVERIFY(reported_.isEmpty());
        QCOMPARE(viewer->navigationPage(), HelpViewer::Index);
        QCOMPARE(viewer->navigation()->tabText(1), indexTab);
        // The index shows beside the start topic.
        QCOMPARE(viewer->currentUrl().fileName(), QStringLiteral("index.html"));

        QVERIFY(waitForModels(viewer));
        const QStringList keywords = viewer->helpEngine()->indexModel()->stringList();
        // More than 50 keywords is the sanity bound; on failure every keyword is printed, joined
        // by '|'.
        QVERIFY2(keywords.size() > 50, qPrintable(keywords.join(QLatin1Char('|'))));
        QVERIFY(keywords.contains(keyword));

        // Typing the keyword and pressing Enter opens its page.
        viewer->indexFilter()->setText(keyword);
        QCOMPARE(viewer->indexView()->currentIndex().data().toString(), keyword);
        QTest::keyClick(viewer->indexFilter(), Qt::Key_Return);
        QCOMPARE(viewer->currentUrl().fileName(), page);
        QCOMPARE(viewer->currentUrl().fragment(), anchor);
        QVERIFY(!viewer->browser()->toPlainText().isEmpty());
    }

    // Esc and Ctrl+W close the help window, from any of its parts.
    void escAndCtrlWClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    void escAndCtrlWClose()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // Both pages are tried within each data row; the window closed by the key in the first
        // pass is opened again by open() in the second.
        for (int page : {int(HelpViewer::Contents), int(HelpViewer::Index)}) {
            HelpViewer* viewer = HelpViewer::open(installed("Pomoc.qch"), HelpViewer::Page(page));
            QVERIFY(viewer);
            QVERIFY(QTest::qWaitForWindowActive(viewer));
            // The cast gives both branches of the conditional the same type, because the filter
            // and the browser are different widget classes.
            QWidget* target = page == HelpViewer::Index ? static_cast<QWidget*>(viewer->indexFilter())
                                                        : viewer->browser();
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // A closed window counts as not visible; closeAll in init disposes of it later.
            QVERIFY(!viewer->isVisible());
        }
    }

    // The search tab finds a word on every page of the help: typed and Enter, the hits
    // are listed, and a hit opens its page from the keyboard.
    void fullTextSearchFindsAPage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("page");
        QTest::newRow("Polish") << installed("Pomoc.qch") << "Szukaj" << "apostrof" << "zamiana.html";
        QTest::newRow("English") << installed("Help.qch") << "Search" << "apostrophe" << "zamiana.html";
    }

    void fullTextSearchFindsAPage()
    {
        QFETCH(QString, file);
        QFETCH(QString, tab);
        QFETCH(QString, word);
        QFETCH(QString, page);
        HelpViewer* viewer = HelpViewer::open(file, HelpViewer::Contents);
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTabBar* bar = viewer->navigation()->tabBar();
        QCOMPARE(bar->tabText(2), tab);
        // The tab is clicked at the centre of its rectangle so the switch goes through the tab bar
        // as a user's click would, not through setCurrentIndex.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        QCOMPARE(viewer->navigation()->currentWidget(), viewer->searchPane());
        // findChild returns the first matching child, the query widget's line edit; a null result
        // fails the test here instead of crashing later.
        auto* input = viewer->searchQuery()->findChild<QLineEdit*>();
        QVERIFY(input);
        QTextBrowser* hits = viewer->searchResults()->findChild<QTextBrowser*>();
        QVERIFY(hits);
        // The words are indexed on a worker thread: the search is tried again until it
        // finds what the page holds.
        QHelpSearchEngine* engine = viewer->helpEngine()->searchEngine();
        // Each try makes a new spy before typing, so only this try's searchingFinished counts;
        // selectAll makes the typed word replace the previous one. The result is true when a
        // signal came, or came within 2000 ms, and its first argument, the hit count, is above
        // zero. If the wait times out, the short-circuit skips done.first(). All tries together
        // stop after 30000 ms.
        QVERIFY(QTest::qWaitFor([&] {
            QSignalSpy done(engine, &QHelpSearchEngine::searchingFinished);
            input->setFocus();
            input->selectAll();
            QTest::keyClicks(input, word);
            QTest::keyClick(input, Qt::Key_Return);
            return (!done.isEmpty() || done.wait(2000)) && done.first().first().toInt() > 0;
        }, 30000));
        // The hit: the page's title and the words around the one found.
        QTRY_VERIFY2(hits->toPlainText().contains(word), qPrintable(hits->toPlainText()));
        hits->setFocus();
        // Tab moves focus to the first link in the hits browser, and Return follows it.
        QTest::keyClick(hits, Qt::Key_Tab);
        QTest::keyClick(hits, Qt::Key_Return);
        QTRY_COMPARE(viewer->currentUrl().fileName(), page);
        // The comparison ignores case, since the word may stand capitalised on the page.
        QVERIFY(viewer->browser()->toPlainText().contains(word, Qt::CaseInsensitive));
    }

    void guideShowsItsTopic_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("heading");
        QTest::newRow("Polish") << installed("Pomoc.qch") << "Przewodnik";
        QTest::newRow("English") << installed("Help.qch") << "Guide";
    }

    void guideShowsItsTopic()
    {
        QFETCH(QString, file);
        QFETCH(QString, heading);
        HelpViewer* viewer = HelpViewer::open(file, HelpViewer::Guide);
        QVERIFY(viewer);
        QVERIFY(reported_.isEmpty());
        // GuideTopic is a Latin-1 character constant, converted so it can be compared with the
        // URL's file name.
        QCOMPARE(viewer->currentUrl().fileName(), QString::fromLatin1(HelpViewer::GuideTopic));
        QCOMPARE(viewer->browser()->documentTitle(), heading);
        QVERIFY(viewer->browser()->toPlainText().startsWith(heading));
    }

    // One window serves every call; another file replaces the one shown, and only
    // the new file's contents remain.
    void oneWindowIsReused()
    {
        HelpViewer* first = HelpViewer::open(installed("Pomoc.qch"), HelpViewer::Contents);
        QVERIFY(first);
        HelpViewer* again = HelpViewer::open(installed("Pomoc.qch"), HelpViewer::Guide);
        QCOMPARE(again, first);
        // The second call reuses the window and moves it to the guide, which is przewod.htm in the
        // Polish file.
        QCOMPARE(again->currentUrl().fileName(), QStringLiteral("przewod.htm"));

        HelpViewer* english = HelpViewer::open(installed("Help.qch"), HelpViewer::Contents);
        QCOMPARE(english, first);
        QCOMPARE(HelpViewer::instance(), first);
        QCOMPARE(english->helpFile(), installed("Help.qch"));
        // Only the English namespace stays registered, so the Polish file's documentation has been
        // unregistered from the engine.
        QCOMPARE(english->helpEngine()->registeredDocumentations(),
                 QStringList{QStringLiteral("kwerda.help.en")});
        QCOMPARE(english->navigation()->tabText(1), QStringLiteral("Index"));
        // The Polish pages visited before are no longer reachable with Back.
        QCOMPARE(english->currentUrl().host(), QStringLiteral("kwerda.help.en"));
        // The browser history was cleared on the switch, so Back cannot reach the Polish pages.
        QVERIFY(!english->browser()->isBackwardAvailable());
        QVERIFY(waitForModels(english));
        QHelpContentModel* model = english->helpEngine()->contentModel();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(childTitles(model, model->index(0, 0)).value(0), QStringLiteral("Guide"));

        HelpViewer::closeAll();
        // closeAll also clears the single instance, so the next open builds a new window.
        QVERIFY(HelpViewer::instance() == nullptr);
    }

    // Links inside a page lead to pages of the same help file, anchors included.
    void linkInsidePageOpensTarget()
    {
        HelpViewer* viewer = HelpViewer::open(installed("Pomoc.qch"), HelpViewer::Guide);
        QVERIFY(viewer);
        // The URL is relative; the check expects it to be resolved against the shown page into the
        // same file's szukanie.html with its anchor.
        emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("szukanie.html#maska")));
        QCOMPARE(viewer->currentUrl().fileName(), QStringLiteral("szukanie.html"));
        QCOMPARE(viewer->currentUrl().fragment(), QStringLiteral("maska"));
        QCOMPARE(viewer->browser()->documentTitle(), QStringLiteral("Szukanie w plikach"));
    }

    // The help files live next to the executable: a bare name, or a path whose file is
    // missing, finds the installed file of that name.
    void nameIsLookedUpInProgramFolder_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        // Both rows must end at the same installed file: a name with no folder, and an absolute
        // path into a folder that does not exist.
        QTest::newRow("bare name") << "Pomoc.qch" << installed("Pomoc.qch");
        QTest::newRow("missing folder") << "/nonexistent-kwerda-home/Help.qch" << installed("Help.qch");
    }

    void nameIsLookedUpInProgramFolder()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        HelpViewer* viewer = HelpViewer::open(given, HelpViewer::Contents);
        QVERIFY(viewer);
        QVERIFY(reported_.isEmpty());
        QCOMPARE(viewer->helpFile(), shown);
    }

    void badFileGivesClearError_data()
    {
        QTest::addColumn<QString>("name");
        // A null QByteArray writes nothing, while QByteArray("") is empty but not null and so
        // makes a file of zero bytes.
        QTest::addColumn<QByteArray>("content"); // null: nothing is made
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "Brak-pomocy.qch" << QByteArray() << false << "Plik nie istnieje.";
        QTest::newRow("empty") << "Pusty.qch" << QByteArray("") << false << "To nie jest plik pomocy";
        QTest::newRow("not a help file") << "Tekst.qch" << QByteArray("to nie jest pomoc\n") << false
                                         << "To nie jest plik pomocy";
        QTest::newRow("folder") << "Folder.qch" << QByteArray() << true << "To nie jest plik.";
    }

    void badFileGivesClearError()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        QFETCH(QString, reason);

        // QTemporaryDir removes itself and its contents when the test function returns.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        if (folder) {
            QVERIFY(QDir().mkdir(path));
        } else if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        // A bad file must give no window, exactly one report, the same text in lastError, the
        // Polish sentence first and the English one after it, the full path, and the row's reason.
        QCOMPARE(HelpViewer::open(path, HelpViewer::Contents), nullptr);
        QVERIFY(HelpViewer::instance() == nullptr);
        QCOMPARE(reported_.size(), 1);
        const QString text = reported_.first();
        QCOMPARE(HelpViewer::lastError(), text);
        QVERIFY(text.startsWith(QStringLiteral("Nie można otworzyć pliku pomocy.")));
        QVERIFY(text.contains(QStringLiteral("The help file cannot be opened.")));
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        // A file that failed was not made into anything, even for a moment.
        QVERIFY(folder || content.isNull() || QFileInfo(path).size() == content.size());
    }

    // A failed open leaves the window showing what it showed.
    void failedOpenKeepsShownHelp()
    {
        HelpViewer* viewer = HelpViewer::open(installed("Pomoc.qch"), HelpViewer::Guide);
        QVERIFY(viewer);
        // The failing path is absolute and missing; the checks below expect one report and the
        // same window still on the Polish guide.
        QCOMPARE(HelpViewer::open(QStringLiteral("/nonexistent-kwerda-home/Brak.qch"), HelpViewer::Contents),
                 nullptr);
        QCOMPARE(reported_.size(), 1);
        QCOMPARE(HelpViewer::instance(), viewer);
        QCOMPARE(viewer->helpFile(), installed("Pomoc.qch"));
        QCOMPARE(viewer->currentUrl().fileName(), QStringLiteral("przewod.htm"));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstHelpViewer)
#include "tst_help_viewer.moc"
