#pragma once
// The commands of the single-file page ("Przeszukaj plik") and of the expression test
// panel on the help page: opening, saving and closing a file, Find, Next and Replace
// all in the editor, Find and Next on the sample line.
//
// The editor shows the file's search text (every line break CR LF, cut at the first
// NUL, in the code page chosen when the file was read) through the editor text model
// of search/editor_offsets.h, so that engine offsets select exactly their text. Long
// work (reading and showing a file, counting, replacing, writing) runs on a thread of
// its own while the window keeps painting; input waits until it is done.
#include "platform/codepage.h"
#include "search/editor_offsets.h"
#include "search/perl_regex.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTextDocument;

namespace kwerda {

class CommandHost;
class HelpPage;
class SingleFilePage;

class SingleFileCommands : public QObject {
    Q_OBJECT
public:
    // Connects the controls of the single-file page and of the help page's test panel
    // to the commands, which reach the rest of the window through host (the owner of
    // this object: its window).
    SingleFileCommands(CommandHost& host, SingleFilePage& page, HelpPage& help);
    ~SingleFileCommands() override;

    // Opens a result of the results list: the file `path` (bytes as the file system
    // gave them) on the single-file page, the match at the 1-based position `pozycja`
    // of its search text with `dlugosc` characters selected and scrolled into view, or
    // the caret at the start for a file-header record; `Nastepny` is disabled. Returns
    // false when the user kept unsaved changes (nothing changed). Throws
    // std::runtime_error with the system's reason when the file cannot be read; the
    // editor and `PlikEdytora` are then as they were. The caller shows the page.
    bool showResult(const std::string& path, bool fileHeader, int32_t pozycja, int32_t dlugosc);

    // Opens `path` on the page as Open does, after the question about unsaved changes
    // (the program's command line). Returns false when the user kept them; throws as
    // showResult does. The caller shows the page.
    bool openFile(const std::string& path);

    // Before the editor's text is dropped (closing the window): true when it may go,
    // asking the user first when it was changed (Save / Discard / Cancel). A save that
    // fails is reported in the error box and keeps the text (false). False also while a
    // command of the page is still working.
    bool confirmDiscard();

    // Brings the editor's selection (or the large-file view's) into view: after the page
    // was shown and laid out.
    void scrollToSelection();

    // Files larger than this many bytes are opened only after the user confirms, and
    // then shown read-only in a view that keeps the text once (LargeTextView): the
    // editor takes about ten times a file's size in memory, and reading 100 MB into it
    // takes some seconds.
    static constexpr uint64_t kLargeFileLimit = uint64_t(64) << 20;
    // After this long, reading a file shows its progress window.
    static constexpr int kSlowAfterMs = 300;
    // For tests: another large-file limit, and a hook called on the reading thread
    // after each piece of a file's text is in its document (empty: none).
    static void setLargeFileLimit(uint64_t bytes);
    static void setLoadHook(std::function<void()> hook);

    // The page's handlers, connected to its controls.
    void WczytajPlikClick();
    void ZapiszPlikClick();
    void ZapiszPlikJakoClick();
    void ZamknijClick();
    void ZnajdzClick();
    void NastepnyClick();
    void WszystkieClick();
    void IstotnaWielkoscLiter2Click();
    void TrybWieloliniowy2Click();
    void ZamienNa2Exit();
    // The test panel's handlers.
    void ZnajdzTestClick();
    void NastepnyTestClick();

private:
    struct Loaded;

    // Reads the file and builds its document on a worker thread; throws with the
    // system's reason. The range of [start, end) of the search text is computed too.
    // A file above the large-file limit is read only when the user says so; reading
    // that takes long shows a progress window whose Cancel stops it. Nothing when the
    // user declined or cancelled.
    std::optional<Loaded> load(const std::string& path, size_t start, size_t end);
    // Puts a loaded file into the editor (or a large one into the read-only view):
    // document, PlikEdytora, code page and layout.
    void show(Loaded& loaded);
    // Shows the read-only view of a large file in the editor's place (on), or the
    // editor again; the commands that change or write the text are disabled with it.
    void showLargeView(bool on);
    // Selects the engine offsets [start, end) of the large file's text in its view.
    void selectInView(size_t start, size_t end);
    // Find and Next on the large file's text, which the view keeps (the expression
    // searches it where it lies: no copy).
    void findInView();
    void nextInView();
    // Replaces the editor's document by doc (built on a worker thread).
    void installDocument(std::unique_ptr<QTextDocument> doc);
    // The editor's text is now the file's (opened or saved): not modified, its line breaks
    // those of the file.
    void markClean();
    // The editor's text; a line break is U+2029 (which EngineBytes takes for '\n').
    QString editorText() const;
    // The code page of the editor's text: that of the open file, or the chosen one.
    CodePage editorCodePage() const;
    CodePage chosenCodePage() const;
    // Typed text in the code page; throws with JStronaKodowaNieMiesci when it lacks a
    // character.
    std::string inCodePage(const QString& text, const CodePage& codePage) const;
    // The pattern and options of the page's boxes into RegExPlik, compiled; false, with
    // the status line saying so, for a bad expression.
    bool compilePattern(const CodePage& codePage);
    // Writes the editor's text to path in the file's layout; throws on failure.
    void saveTo(const std::string& path);
    // Selects [start, end) of the editor and scrolls it into view.
    void selectInEditor(size_t start, size_t end);
    // Selects RegExPlik's current match, or replaces it first in replace mode.
    void showMatch(bool replace);
    // Find, Replace all and the test panel's Find; a text the code page cannot hold
    // leaves them by an exception that the handlers show in the status line.
    void find();
    void replaceAll();
    void findInSample();
    // Selects RegExTest's current match in the sample.
    void selectInSample();
    void setStan(const std::string& text);
    void setStanTest(const std::string& text);
    // Runs work on a worker thread; the window paints meanwhile, input waits. With
    // slow: when work is still running after kSlowAfterMs, slow() is called (to show
    // a modal window) and input is handled from then on.
    template <class Work> auto offThread(Work work) -> decltype(work());
    template <class Work, class Slow> auto offThread(Work work, Slow slow) -> decltype(work());

    CommandHost& host_;
    SingleFilePage& page_;
    HelpPage& help_;

    PerlRegEx RegExPlik;
    PerlRegEx RegExTest;

    // The open file: its path (bytes), code page and layout. No path: no file.
    std::string path_;
    std::optional<CodePage> fileCodePage_;
    FileLayout layout_;
    int blocks_ = 0;  // the editor's lines (blocks) before its latest change
    std::string cleanBreaks_;  // layout_.breaks of the text as opened or last saved

    // The open file is shown in the read-only view (too large for the editor), and
    // where Next searches on in its text.
    bool large_ = false;
    size_t largeNext_ = 0;

    // A command of the page is working on a worker thread.
    bool busy_ = false;
    // The page itself is changing the editor's text (not the user).
    bool editing_ = false;
};

} // namespace kwerda
