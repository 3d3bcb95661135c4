/*
 * Shows a Qt compressed help file in one window shared by the whole program. open() resolves the
 * name and checks the file. It then creates or reuses the single HelpViewer held in s_instance,
 * has load() register the file in a fresh QHelpEngine collection inside a temporary folder, and
 * shows the requested page. load() replaces the engine and its contents, index and search widgets
 * only once the new engine is set up; releaseEngine() removes them in a fixed order. HelpBrowser
 * reads qthelp pages from the engine given by setEngine() and hands other links to the desktop.
 * The start topic may be known only after the contents model is built, so pendingHome_ defers
 * showing it until contentsReady(). Every error passes through reportError(), which records it for
 * lastError().
 */
#include "ui/help_viewer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace kwerda {

namespace {

// A QPointer clears itself when the window is deleted, so instance() cannot return a dangling
// pointer.
QPointer<HelpViewer> s_instance;
HelpViewer::ErrorReporter s_reporter;
QString s_lastError;

void reportError(QWidget* owner, const QString& text)
{
    // Stored before reporting, so lastError() holds the text whichever reporter receives it.
    s_lastError = text;
    if (s_reporter)
        s_reporter(owner, text);
    else
        QMessageBox::warning(owner, QStringLiteral("Kwerda"), text);
}

// The message names the file and says why, in Polish and in English: it has to be
// understood before any help (and whatever language file) could be read.
QString failureText(const QString& file, const QString& reasonPl, const QString& reasonEn)
{
    return QStringLiteral("Nie można otworzyć pliku pomocy.\nThe help file cannot be opened.\n\n"
                          "%1\n\n%2\n%3")
        .arg(QDir::toNativeSeparators(file), reasonPl, reasonEn);
}

// Help files are installed next to the executables, while the program folder may be
// the user's configuration folder: a relative name, or a name whose file is missing,
// is looked up in the executable's folder.
QString resolveHelpFile(const QString& name)
{
    // An empty name is returned unchanged; checkHelpFile() then reports it as missing.
    if (name.isEmpty())
        return name;
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QFileInfo info(name);
    // A relative name is resolved against the executable's folder, not the current directory. For
    // example, "pomoc.qch" becomes the executable folder path joined with "pomoc.qch".
    if (info.isRelative())
        return appDir.absoluteFilePath(name);
    // An absolute name whose file is missing falls back to the same file name in the executable's
    // folder, but only when that is a regular file. Otherwise the absolute name is kept, and
    // checkHelpFile() reports it as missing.
    if (!info.exists()) {
        const QString installed = appDir.absoluteFilePath(info.fileName());
        if (QFileInfo(installed).isFile())
            return installed;
    }
    return info.absoluteFilePath();
}

// Tests run in this order: existence, regular file, readability, help namespace. The first failure
// fills *error and returns false, so error must not be null.
bool checkHelpFile(const QString& file, QString* error)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists()) {
        *error = failureText(file, QStringLiteral("Plik nie istnieje."),
                             QStringLiteral("The file does not exist."));
        return false;
    }
    if (!info.isFile()) {
        *error = failureText(file, QStringLiteral("To nie jest plik."),
                             QStringLiteral("It is not a file."));
        return false;
    }
    // The open attempt gives an unreadable file its own reason, taken from errorString(), instead
    // of the generic not-a-help-file reason below.
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = failureText(file, QStringLiteral("Nie można odczytać pliku: %1").arg(probe.errorString()),
                             QStringLiteral("The file cannot be read: %1").arg(probe.errorString()));
        return false;
    }
    probe.close();
    // An empty namespace name means QHelpEngineCore cannot read the file as a .qch.
    if (QHelpEngineCore::namespaceName(file).isEmpty()) {
        *error = failureText(file, QStringLiteral("To nie jest plik pomocy (.qch) albo jest uszkodzony."),
                             QStringLiteral("It is not a help file (.qch), or it is damaged."));
        return false;
    }
    return true;
}

QString metaText(const QString& file, const char* name, const QString& fallback)
{
    // A missing or empty metadata entry gives the fallback, so each caller's default text shows.
    const QString text = QHelpEngineCore::metaData(file, QString::fromLatin1(name)).toString();
    return text.isEmpty() ? fallback : text;
}

} // namespace

// ---------------------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // With links not opened automatically, every click goes through followLink(), which decides
    // between this browser and the desktop.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

void HelpBrowser::setEngine(QHelpEngine* engine)
{
    engine_ = engine;
    // Clearing on null leaves no page of a released engine on screen.
    if (!engine)
        clear();
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    QUrl url = name;
    if (url.isRelative())
        url = source().resolved(url);
    // Non-help addresses go to the base class with the unresolved name.
    if (url.scheme() != QLatin1String("qthelp"))
        return QTextBrowser::loadResource(type, name);
    // Without an engine the data is empty, so an HTML request gets the "page not in the help file"
    // page.
    const QByteArray data = engine_ ? engine_->fileData(url) : QByteArray();
    switch (type) {
    case QTextDocument::HtmlResource:
        // The missing page's path is HTML-escaped, so characters of the address cannot be read as
        // markup.
        if (data.isEmpty())
            return QStringLiteral("<html><body><p>Nie ma tej strony w pliku pomocy.<br>"
                                  "This page is not in the help file.</p><p><tt>%1</tt></p>"
                                  "</body></html>")
                .arg(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toHtmlEscaped());
        return QString::fromUtf8(data);
    case QTextDocument::StyleSheetResource:
        return QString::fromUtf8(data);
    default:
        // Images and any other resource types are returned as raw bytes.
        return data;
    }
}

void HelpBrowser::followLink(const QUrl& link)
{
    // Help addresses go through setSource(), so they enter the browser's back/forward history;
    // anything else is opened by the desktop.
    const QUrl url = link.isRelative() ? source().resolved(link) : link;
    if (url.scheme() == QLatin1String("qthelp"))
        setSource(url);
    else
        QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------------------

HelpViewer::HelpViewer() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("HelpViewer"));
    // This window is not counted when Qt decides to quit after the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    // Buttons are added to the bar in call order: back, forward, home, then the stretch.
    auto makeButton = [this, bar](QStyle::StandardPixmap icon, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    back_ = makeButton(QStyle::SP_ArrowBack, "Wstecz");
    forward_ = makeButton(QStyle::SP_ArrowForward, "Dalej");
    home_ = makeButton(QStyle::SP_DirHomeIcon, "StronaStartowa");
    bar->addStretch(1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    tabs_ = new QTabWidget(splitter_);
    tabs_->setObjectName(QStringLiteral("Nawigacja"));
    // The panes get their parent from addTab(). load() later adds the engine's widgets to their
    // layouts.
    contentsPane_ = new QWidget;
    auto* contentsLayout = new QVBoxLayout(contentsPane_);
    contentsLayout->setContentsMargins(2, 2, 2, 2);
    indexPane_ = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPane_);
    indexLayout->setContentsMargins(2, 2, 2, 2);
    filter_ = new QLineEdit(indexPane_);
    filter_->setObjectName(QStringLiteral("SzukajWIndeksie"));
    filter_->setClearButtonEnabled(true);
    indexLayout->addWidget(filter_);
    searchPane_ = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPane_);
    searchLayout->setContentsMargins(2, 2, 2, 2);
    // Tab texts stay empty until retranslate() fills them from the loaded file. It addresses the
    // tabs by index 0, 1 and 2, so this order must be kept.
    tabs_->addTab(contentsPane_, QString());
    tabs_->addTab(indexPane_, QString());
    tabs_->addTab(searchPane_, QString());

    browser_ = new HelpBrowser(splitter_);
    browser_->setObjectName(QStringLiteral("StronaPomocy"));
    splitter_->addWidget(tabs_);
    splitter_->addWidget(browser_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Starts at 230 pixels for navigation and 570 for the page. Because of the stretch factors,
    // resizing changes only the page's width.
    splitter_->setSizes({230, 570});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(splitter_, 1);
    resize(820, 600);

    // Esc and Ctrl+W close the window, as they close a viewer window on the desktop.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
                                     QKeySequence(QKeySequence::Close)}) {
        // A window shortcut works wherever focus is inside the help window.
        auto* close = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    // No history exists before the first page; the availability signals enable the buttons
    // afterwards.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(home_, &QToolButton::clicked, this, [this] { showPage(Contents); });
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpViewer::syncContents);
    // index_ is null before the first load, so the filter is ignored until an index widget exists.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (index_)
            index_->filterIndices(text);
    });
    connect(filter_, &QLineEdit::returnPressed, this, [this] {
        if (index_)
            index_->activateCurrentItem();
    });
}

HelpViewer::~HelpViewer()
{
    releaseEngine();
}

HelpViewer* HelpViewer::instance()
{
    return s_instance.data();
}

void HelpViewer::closeAll()
{
    // Deleting the window runs its destructor, which releases the engine and removes its
    // collection file. The next open() creates a new window.
    delete s_instance.data();
    s_instance = nullptr;
}

void HelpViewer::setErrorReporter(ErrorReporter reporter)
{
    // An empty function tests false in reportError(), which then falls back to the message box.
    s_reporter = std::move(reporter);
}

QString HelpViewer::lastError()
{
    return s_lastError;
}

HelpViewer* HelpViewer::open(const QString& qchPath, Page page, QWidget* owner)
{
    // Cleared first, so a successful open() leaves lastError() empty.
    s_lastError.clear();
    const QString file = resolveHelpFile(qchPath);
    QString error;
    if (!checkHelpFile(file, &error)) {
        reportError(owner, error);
        return nullptr;
    }

    HelpViewer* viewer = s_instance.data();
    // A failed load deletes only a window made by this call; an existing window keeps the file it
    // showed.
    const bool created = viewer == nullptr;
    if (created)
        viewer = new HelpViewer;
    if (!viewer->load(file, &error)) {
        if (created)
            delete viewer;
        reportError(owner, error);
        return nullptr;
    }
    if (created) {
        s_instance = viewer;
        // Connected once per created window. The viewer is the context object, so the connection
        // ends when the viewer is deleted.
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, viewer,
                    &HelpViewer::closeAll);
        // The help window is not owned by the main window (it stays open beside it and
        // is not hidden by it); it opens over it the first time.
        const QWidget* over = owner ? owner->window() : nullptr;
        if (over && over->isVisible())
            viewer->move(over->geometry().center() - viewer->rect().center());
    }
    viewer->showPage(page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    // When the guide topic is missing, the window still shows, falling back to the start topic,
    // and the window is returned. lastError() is then non-empty even though the return is not
    // null.
    if (page == Guide && !viewer->topicUrl(QString::fromLatin1(GuideTopic)).isValid())
        reportError(owner, failureText(file,
                                       QStringLiteral("Plik pomocy nie zawiera tematu „%1”.").arg(QLatin1String(GuideTopic)),
                                       QStringLiteral("The help file has no topic \"%1\".").arg(QLatin1String(GuideTopic))));
    return viewer;
}

bool HelpViewer::load(const QString& file, QString* error)
{
    // The same file with the same modification time is not reloaded, which keeps the page and
    // history shown.
    const qint64 stamp = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    if (engine_ && file == file_ && stamp == fileStamp_)
        return true;

    // The temporary folder is made once per window. After a failure it is reset, so the next load
    // tries again.
    if (!cache_) {
        cache_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kwerda-help-XXXXXX"));
        if (!cache_->isValid()) {
            const QString why = cache_->errorString();
            cache_.reset();
            *error = failureText(file, QStringLiteral("Nie można utworzyć folderu tymczasowego: %1").arg(why),
                                 QStringLiteral("A temporary folder cannot be made: %1").arg(why));
            return false;
        }
    }
    // A fresh collection for every file: a collection that still named the file of
    // another language would show both contents at once.
    const QString collection = cache_->filePath(QStringLiteral("help-%1.qhc").arg(++generation_));
    auto engine = std::make_unique<QHelpEngine>(collection);
    // Registering documentation writes to the collection, which a read-only engine does not allow.
    engine->setReadOnly(false);
    const QString ns = QHelpEngineCore::namespaceName(file);
    // The first setupData() opens the empty collection, and the second makes the registered file
    // visible. On any failure the new collection file is removed, and the engine shown stays
    // untouched.
    if (!engine->setupData() || !engine->registerDocumentation(file) || !engine->setupData()) {
        const QString why = engine->error();
        engine.reset();
        QFile::remove(collection);
        *error = failureText(file, QStringLiteral("Błąd pliku pomocy: %1").arg(why),
                             QStringLiteral("Help file error: %1").arg(why));
        return false;
    }

    // The old engine is released only after the new one is ready.
    releaseEngine();
    engine_ = std::move(engine);
    file_ = file;
    fileStamp_ = stamp;
    namespace_ = ns;

    // These widgets come from the engine. releaseEngine() deletes them explicitly before the next
    // file's widgets are added.
    contents_ = engine_->contentWidget();
    contents_->setObjectName(QStringLiteral("SpisTresciPomocy"));
    contentsPane_->layout()->addWidget(contents_);
    index_ = engine_->indexWidget();
    index_->setObjectName(QStringLiteral("IndeksPomocy"));
    indexPane_->layout()->addWidget(index_);
    browser_->setEngine(engine_.get());
    // The pages of the file shown before are not in this engine: the history starts
    // again with the first page shown from it.
    freshHistory_ = true;

    connect(contents_, &QHelpContentWidget::linkActivated, this, &HelpViewer::showUrl);
    connect(index_, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { showUrl(link.url); });
    connect(index_, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                // Several documents can match one keyword; the first one is shown.
                if (!links.isEmpty())
                    showUrl(links.first().url);
            });
    // Full-text search: the words of every page are indexed in the collection's folder
    // (the temporary one) on the engine's worker thread.
    QHelpSearchEngine* search = engine_->searchEngine();
    query_ = search->queryWidget();
    query_->setObjectName(QStringLiteral("SzukajWPomocy"));
    results_ = search->resultWidget();
    results_->setObjectName(QStringLiteral("WynikiWPomocy"));
    searchPane_->layout()->addWidget(query_);
    searchPane_->layout()->addWidget(results_);
    connect(query_, &QHelpSearchQueryWidget::search, this,
            [this, search] { search->search(query_->searchInput()); });
    connect(results_, &QHelpSearchResultWidget::requestShowLink, this, &HelpViewer::showUrl);
    search->reindexDocumentation();

    // The contents may finish building after load() returns; contentsReady() then settles start_
    // and any deferred start page.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this,
            &HelpViewer::contentsReady);
    // A filter typed for the previous file is applied again once the new index is built.
    connect(engine_->indexModel(), &QHelpIndexModel::indexCreated, this, [this] {
        if (!filter_->text().isEmpty())
            index_->filterIndices(filter_->text());
    });

    // The start topic: the one the file names, else its "index.html", else the first
    // entry of its contents (known once the contents are built).
    start_ = topicUrl(metaText(file, "kwerda.start", QStringLiteral("index.html")));
    if (!start_.isValid())
        start_ = topicUrl(QStringLiteral("index.html"));
    startFromContents_ = !start_.isValid();
    // A deferred start request from the previous file does not carry over.
    pendingHome_ = false;
    retranslate();
    // Contents that are already built are handled now instead of waiting for contentsCreated.
    if (!engine_->contentModel()->isCreatingContents() && engine_->contentModel()->rowCount() > 0)
        contentsReady();
    return true;
}

void HelpViewer::releaseEngine()
{
    // The engine goes first: its models are filled by worker threads that report
    // to the widgets, so the widgets must outlive them.
    const QString collection = engine_ ? engine_->collectionFile() : QString();
    browser_->setEngine(nullptr);
    engine_.reset();
    delete contents_;
    contents_ = nullptr;
    delete index_;
    index_ = nullptr;
    // The result widget deletes the search engine unless the engine went first.
    delete query_;
    query_ = nullptr;
    delete results_;
    results_ = nullptr;
    // Removing each collection keeps the temporary folder from gaining a file per load.
    if (!collection.isEmpty())
        QFile::remove(collection);
}

void HelpViewer::retranslate()
{
    // Reads file_, so it must run after load() sets it. Without metadata, the Polish defaults
    // show.
    setWindowTitle(metaText(file_, "kwerda.title", QStringLiteral("Kwerda – Pomoc")));
    tabs_->setTabText(0, metaText(file_, "kwerda.contents", QStringLiteral("Spis treści")));
    tabs_->setTabText(1, metaText(file_, "kwerda.index", QStringLiteral("Indeks")));
    tabs_->setTabText(2, metaText(file_, "kwerda.search", QStringLiteral("Szukaj")));
    filter_->setPlaceholderText(metaText(file_, "kwerda.find", QStringLiteral("Szukaj w indeksie")));
    back_->setToolTip(metaText(file_, "kwerda.back", QStringLiteral("Wstecz")));
    forward_->setToolTip(metaText(file_, "kwerda.forward", QStringLiteral("Dalej")));
    home_->setToolTip(metaText(file_, "kwerda.home", QStringLiteral("Strona startowa")));
}

// Matches the last path component only, returning the first file of namespace_ with that name in
// any folder. It returns an invalid URL without an engine or for an empty name.
QUrl HelpViewer::topicUrl(const QString& fileName) const
{
    if (!engine_ || fileName.isEmpty())
        return QUrl();
    const QList<QUrl> files = engine_->files(namespace_, QString());
    for (const QUrl& url : files) {
        if (url.fileName() == fileName)
            return url;
    }
    return QUrl();
}

void HelpViewer::contentsReady()
{
    // With no named start topic, the first top-level contents entry becomes the start.
    if (startFromContents_) {
        QHelpContentModel* model = engine_->contentModel();
        if (QHelpContentItem* first = model->contentItemAt(model->index(0, 0)))
            start_ = first->url();
    }
    if (pendingHome_ && start_.isValid()) {
        pendingHome_ = false;
        showUrl(start_);
    }
    // Selection waits while contents are built, so it is synced here once they are ready.
    syncContents(currentUrl());
}

void HelpViewer::showPage(Page page)
{
    switch (page) {
    case Contents:
        tabs_->setCurrentWidget(contentsPane_);
        if (start_.isValid())
            showUrl(start_);
        else
            pendingHome_ = true;
        break;
    case Index:
        tabs_->setCurrentWidget(indexPane_);
        filter_->setFocus();
        // The page shown is kept if it belongs to this file. The namespace is lowercased because
        // QUrl stores hosts in lowercase.
        if (!currentUrl().isValid() || currentUrl().host() != namespace_.toLower()) {
            if (start_.isValid())
                showUrl(start_);
            else
                pendingHome_ = true;
        }
        break;
    case Guide: {
        tabs_->setCurrentWidget(contentsPane_);
        // Falls back to the start topic. open() reports the missing guide separately.
        const QUrl guide = topicUrl(QString::fromLatin1(GuideTopic));
        if (guide.isValid())
            showUrl(guide);
        else if (start_.isValid())
            showUrl(start_);
        else
            pendingHome_ = true;
        break;
    }
    }
}

void HelpViewer::showUrl(const QUrl& url)
{
    if (!url.isValid())
        return;
    browser_->setSource(url);
    // After a new file loads, the history restarts at its first page, so Back cannot reach pages
    // of the released engine.
    if (freshHistory_) {
        browser_->clearHistory();
        freshHistory_ = false;
    }
}

void HelpViewer::syncContents(const QUrl& url)
{
    if (!contents_ || !url.isValid() || engine_->contentModel()->isCreatingContents())
        return;
    QUrl page = url;
    // Contents entries name pages, so the fragment is dropped before the lookup. For example,
    // p.html#x selects the entry for p.html.
    page.setFragment(QString());
    const QModelIndex at = contents_->indexOf(page);
    if (at.isValid())
        contents_->setCurrentIndex(at);
}

QUrl HelpViewer::currentUrl() const
{
    return browser_->source();
}

HelpViewer::Page HelpViewer::navigationPage() const
{
    // The search tab reports as Contents, since only the index pane gives Index.
    return tabs_->currentWidget() == indexPane_ ? Index : Contents;
}

} // namespace kwerda
