#pragma once
// One search run over folders: the engine shared by the window and the command line.
// The run reports what happens as events (search_events.h); it knows nothing of who
// listens. It works on the caller's thread (the window calls it from a worker thread).
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "search/folders.h"
#include "search/pattern.h"
#include "search/rewrite.h"
#include "search/search_events.h"
#include "search/search_text.h"
#include "search/wynik.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

struct RunOptions {
    std::string folders;     // the folder field: folders separated by ';', taken as typed
    std::string mask;        // one file-name mask
    // Folders and files the walk leaves out (none by default). An ignore file it cannot
    // read is told to the sink's onSkipped once, and the run goes on without it.
    WalkExclusions exclusions;
    std::string expression;  // bytes in codePage
    std::string replacement; // bytes in codePage; used only when replace is set
    ExpressionOptions expr;
    bool subfolders = true;
    bool skipBinary = false;
    bool replace = false;
    int context = 20;        // context characters on each side
    // Threads that search files (0: one per processor).
    // The records come in the same order whatever the number.
    int threads = 0;
    CodePage codePage = CodePage::utf8();
    // A rewritten file gets CR LF after every line, the last one too; otherwise it
    // keeps its own line breaks (RewrittenFile).
    bool crlfBreaks = false;
    // Told of every rewrite of a replacing run, when given; not owned.
    RewriteObserver* rewrites = nullptr;
    // A file larger than this is read and searched in parts (of a MiB, or of this many
    // bytes when that is less) when the run's consumer needs no record texts, nothing is
    // replaced and no match can span a line break: memory stays bounded, and no 32-bit
    // position limits the file.
    size_t largeFilePart = size_t(64) << 20;
};

// The context length of a typed text: its number, 20 when it is not a number; a
// negative number counts as 0.
int ContextFromText(std::string_view text);

// The status texts a run shows, by message key.
enum class RunStatus {
    WyrazenieZawieraBledy,   // the expression does not compile; the run ends
    TworzenieListyPlikow,    // the folder list is being built
    RozpoczetoPrzeszukiwanie,// the folder list is ready
    Folder,                  // a folder's files are being searched (its path is given)
    ZnalezionoWPlikach,      // the summary
};

// The result list's consumer of a run's events: it is told of file-header and match
// records in list order (a file-header record before the first match of a file whose
// path differs from the last one recorded), and of where the run is.
class SearchSink {
public:
    virtual ~SearchSink() = default;
    virtual void onStatus(RunStatus status, std::string_view folder) {}
    // The result list is to be emptied: the expression compiled and the run begins.
    virtual void onClear() {}
    // A file-header record or a match record, in list order.
    virtual void onRecord(const TWynik& record) = 0;
    virtual void onSummary(const RunSummary& summary) {}
    // A folder that cannot be listed or a file that cannot be read; the run skips it
    // and goes on. error is the errno: EFBIG for a file over 2 GiB and EOVERFLOW for one
    // whose search text would be (positions beyond the record's 32-bit fields).
    virtual void onSkipped(std::string_view path, int error) {}
    // The same, with the reason in words (SearchFailure); error is 0 when the expression
    // gave up on the file. By default it is told as onSkipped.
    virtual void onFailed(std::string_view path, int error, std::string_view reason) { onSkipped(path, error); }
    // A file of a replacing run that changed after it was read: it is left as it is now
    // (its records are those of what was read) and the run goes on. message says so.
    virtual void onNotWritten(std::string_view path, std::string_view message) {}
};

enum class RunOutcome { BadExpression, Finished, Stopped, WriteFailed };

struct RunResult {
    RunOutcome outcome = RunOutcome::Finished;
    std::string error;   // the compile error or the system's write error
    RunSummary summary;  // for Finished and Stopped
    // The messages of the files left unwritten because they changed after they were
    // read (onNotWritten), in order.
    std::vector<std::string> notWritten;
};

// Runs one search. stop, when given, is tested after each folder (the Stop command).
// cancel, when given, is tested before each file (closing the window): the run ends as
// stopped without starting another file, and a file being rewritten is finished first.
// A file that cannot be written back ends the run with WriteFailed; the records so far
// have been reported.
// A file or folder that cannot be searched whole (SearchFailure) is named and left, and
// the run goes on; RunSummary::failed counts them.
RunResult RunSearch(const RunOptions& options, SearchEvents& events,
                    const std::atomic<bool>* stop = nullptr,
                    const std::atomic<bool>* cancel = nullptr);
// The same, told to the result list's consumer.
RunResult RunSearch(const RunOptions& options, SearchSink& sink,
                    const std::atomic<bool>* stop = nullptr,
                    const std::atomic<bool>* cancel = nullptr);

// Turns a run's events into the result list's records and statuses (SearchSink). A
// consumer that shows more of the run (how many folders are done) derives from it.
class RecordEvents : public SearchEvents {
public:
    explicit RecordEvents(SearchSink& sink) : sink_(sink) {}
    EventNeeds needs() const override;
    void onBadExpression(std::string_view error) override;
    void onRunBegins() override;
    void onFoldersListed(size_t folders) override;
    void onFolder(const RunProgress& progress) override;
    void onFileBegins(const FileBegins& file) override;
    void onMatch(const FoundMatch& match) override;
    void onFileFails(const SearchFailure& failure) override;
    void onNotWritten(std::string_view path, std::string_view message) override;
    void onFolderFails(const SearchFailure& failure) override;
    void onSummary(const RunSummary& summary) override;

private:
    SearchSink& sink_;
    std::string lastPath_;
};

} // namespace kwerda
