#pragma once
// The commands of the search page ("Szukaj w plikach"): a run on a worker thread with
// its progress, Stop, the results list with its files, export and context menu, the
// search-settings files, the folder choice and the histories.
//
// A run works on its own thread and reports to a sink that only collects: records in a
// batch, the latest status, bar maximum and value. The window takes what was collected
// at most ~30 times a second, so the list grows in batches in the run's order and the
// window never waits for the run.
#include "search/perl_regex.h"
#include "search/wynik.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QModelIndex;
class QTimer;

namespace kwerda {

class ResultsModel;

// A file or folder a run left out: its path and the errno of the failure, or 0 and the
// expression's own reason when the expression gave up on the file.
struct LeftOut {
    std::string path;
    int error = 0;
    std::string reason;
};
class CommandHost;
class SearchPage;
struct UndoReport;

class SearchCommands : public QObject {
    Q_OBJECT
public:
    // Connects the controls of page to the commands, which reach the rest of the
    // window through host (the owner of this object: its window).
    SearchCommands(CommandHost& host, SearchPage& page);
    ~SearchCommands() override;

    // True while a run works.
    bool running() const;
    // True once the run was asked to end: Stop, Esc, or closing the window.
    bool stopping() const;
    // Called on the run's thread as the run begins each folder, before its files;
    // tests use it to hold a run at a known place. None by default.
    using FolderHook = std::function<void(const std::string& folder)>;
    static void setFolderHook(FolderHook hook);
    // Closing the window: asks a run to end before its next file and waits for it (a
    // replacing run finishes the file it writes).
    void stopAndWait();

    // The result list and the model the results list shows it through.
    const Wyniki& wyniki() const { return wyniki_; }
    ResultsModel& model() { return *model_; }

    // The expression object of the search: its case and "." options follow the check
    // boxes at every moment (the two handlers below); a run takes them from it.
    const PerlRegEx& regEx() const { return RegEx; }

    // Loads the results file FILENAME into the list, as "Wczytaj wyniki" does with the
    // file chosen in its dialog; a file that cannot be read leaves the list as it was.
    // Nothing happens while a run works.
    void loadResults(const QString& fileName);
    // Loads the search-settings file FILENAME into the page's fields and options, as
    // "Wczytaj wyrażenie" does; throws std::runtime_error naming the file and the
    // system's reason when it cannot be read, and the page stays as it was. Nothing
    // happens while a run works.
    void loadSettings(const QString& fileName);

    // The handlers, each connected to its control by the constructor.
    void StartClick();
    void ZatrzymajClick();
    void PrzegladajClick();
    void ZapiszWyniki1Click();
    void WczytajWyniki1Click();
    void EksportujWyniki1Click();
    void ZapiszWyrazenie1Click();
    void WczytajWyrazenie1Click();
    void IstotnaWielkoscLiter1Click();
    void TrybWieloliniowy1Click();
    void WynikiWyszukiwaniaDblClick();
    void DolnyPanel1DblClick();
    // A click on the bar after a run that left files or folders out (or whose mask
    // selects nothing): the list of them with the reasons, in a small window.
    void PostepClick();
    // "Podgląd": the replacing run as it would run, files untouched; its diff is shown
    // and, when the user confirms, the run follows.
    void PodgladClick();
    // "Cofnij zamianę": after a question that names the files, the last replacing run
    // kept in the undo journal is undone on the worker thread; the list then shows the
    // files restored.
    void CofnijZamianeClick();

    // What the last run left out and why, one text each, as PostepClick lists it.
    const QStringList& leftOutTexts() const { return leftOutTexts_; }

    // The undo journal's folder of this window, ending in '/'.
    const std::string& undoFolder() const { return undoFolder_; }

signals:
    // A run ended (finished, stopped, or by a failed write) and the window shows its end.
    void runEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Run;
    class WindowSink;
    class WindowEvents;

    // Takes what the run collected since the last call into the list and the bar.
    void takeProgress();
    void startRun(bool preview);
    void finishRun();
    void showPreview(const std::string& diff, size_t files, const CodePage& codePage);
    void showUndone(const UndoReport& report);
    void setRunning(bool running);
    // The menu of row index, at globalAt (screen coordinates); nothing for no row.
    void showContextMenu(const QModelIndex& index, const QPoint& globalAt);
    // Keeps texts as the list PostepClick shows (the bar offers it when not empty), and
    // brings an open list up to date.
    void showLeftOut(const QStringList& texts);
    // The largest line number of the rows the results list shows now, so that every
    // row of the view leaves the same room for its number.
    int widestLineInView() const;
    void applyLanguage();

    CommandHost& host_;
    SearchPage& page_;
    PerlRegEx RegEx;
    Wyniki wyniki_;
    ResultsModel* model_;
    QTimer* progressTimer_;
    QObject* bottomPanel_ = nullptr;
    QObject* resultsList_ = nullptr;
    QObject* progressBar_ = nullptr;
    std::vector<LeftOut> leftOut_;
    QStringList leftOutTexts_;
    QPointer<QDialog> leftOutDialog_;
    QElapsedTimer sinceShown_;  // since the list last showed new rows
    qint64 nextShowMs_ = 0;
    std::unique_ptr<Run> run_;
    std::string undoFolder_;
};

} // namespace kwerda
