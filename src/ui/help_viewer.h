#pragma once
// The help window: a Qt compressed help file (.qch) shown with its contents, its index
// and its pages. One window serves the whole program; every call of open() reuses it,
// loading another file when the name differs (a language change names another help).
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QHelpEngine;
class QHelpContentWidget;
class QHelpIndexWidget;
class QHelpSearchQueryWidget;
class QHelpSearchResultWidget;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTemporaryDir;
class QToolButton;

namespace kwerda {

// Shows the pages of a help engine. Addresses of the help file (qthelp://, and
// relative links inside its pages) are read from the engine; a click on any other
// address (web, mail) hands it to the desktop.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    void setEngine(QHelpEngine* engine);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void followLink(const QUrl& link);
    QHelpEngine* engine_ = nullptr;
};

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    enum Page { Contents, Index, Guide };

    // The topic that the "Przewodnik" button opens; every help file of the program
    // holds it under this name.
    static constexpr const char* GuideTopic = "przewod.htm";

    // Shows the help window on qchPath: at the file's start topic (Contents), with its
    // index in front (Index), or at the guide topic (Guide). A relative name is taken
    // from the folder of the executable, where the help files are installed; so is a
    // name whose file is missing when the executable's folder holds a file of that
    // name. Returns the window, or nullptr when the file is missing or is no help file
    // that can be read: the reason then goes to the error reporter (a message box over
    // owner unless a test set another) and to lastError(). Never throws.
    static HelpViewer* open(const QString& qchPath, Page page, QWidget* owner = nullptr);

    // The window, when one has been opened and not closed by closeAll().
    static HelpViewer* instance();
    // Closes and releases the help window (the end of the program calls it).
    static void closeAll();

    // Receives the text of every error open() reports. An empty function restores
    // the message box.
    using ErrorReporter = std::function<void(QWidget* owner, const QString& text)>;
    static void setErrorReporter(ErrorReporter reporter);
    // The text of the last error open() reported; empty after a successful open().
    static QString lastError();

    ~HelpViewer() override;

    // The help file shown (absolute path).
    QString helpFile() const { return file_; }
    // The address of the page shown (qthelp://namespace/folder/page).
    QUrl currentUrl() const;
    // The start topic of the file shown.
    QUrl startUrl() const { return start_; }
    // The page of the navigation pane in front: Contents or Index.
    Page navigationPage() const;

    QHelpEngine* helpEngine() const { return engine_.get(); }
    HelpBrowser* browser() const { return browser_; }
    QHelpContentWidget* contentsView() const { return contents_; }
    QHelpIndexWidget* indexView() const { return index_; }
    QLineEdit* indexFilter() const { return filter_; }
    // Full-text search over every page: the query above the hits, on the third tab of
    // the navigation pane. The file's words are indexed on a worker thread when the
    // file is loaded.
    QWidget* searchPane() const { return searchPane_; }
    QHelpSearchQueryWidget* searchQuery() const { return query_; }
    QHelpSearchResultWidget* searchResults() const { return results_; }
    QTabWidget* navigation() const { return tabs_; }

private:
    HelpViewer();
    // Makes the engine for file, replacing the one shown. False (with *error) when
    // the file cannot be used; the window then keeps what it showed.
    bool load(const QString& file, QString* error);
    void showPage(Page page);
    void showUrl(const QUrl& url);
    QUrl topicUrl(const QString& fileName) const;
    void retranslate();
    void contentsReady();
    void syncContents(const QUrl& url);
    void releaseEngine();

    std::unique_ptr<QTemporaryDir> cache_;
    std::unique_ptr<QHelpEngine> engine_;
    int generation_ = 0;
    QString file_;
    qint64 fileStamp_ = 0;
    QString namespace_;
    QUrl start_;
    bool startFromContents_ = false;
    bool pendingHome_ = false;
    bool freshHistory_ = false;

    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* contentsPane_ = nullptr;
    QWidget* indexPane_ = nullptr;
    QWidget* searchPane_ = nullptr;
    QHelpSearchQueryWidget* query_ = nullptr;
    QHelpSearchResultWidget* results_ = nullptr;
    QHelpContentWidget* contents_ = nullptr;
    QHelpIndexWidget* index_ = nullptr;
    QLineEdit* filter_ = nullptr;
    HelpBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* home_ = nullptr;
};

} // namespace kwerda
