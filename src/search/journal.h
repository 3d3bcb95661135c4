#pragma once
// The undo journal of replacing runs. Before a run rewrites a file, the file's bytes are
// kept in a folder of the run, with the new content's size and SHA-256, and made durable
// (fsync) before the new content takes the file's name; so a run can be undone later,
// also after a crash between the two. Undoing restores a file only when it still holds
// exactly what the run wrote.
//
// Layout: UNDO/N/ for run N (N counts up from 1), holding "journal": text lines, each
// closed by a check of its own; the line of a rewritten file is followed by the file's
// old bytes, so that one flush per file makes both durable. Reading stops at the first
// line that is cut short or fails its check, and at old bytes cut short: a crash can only
// cut the end, and a file whose record is not whole was never renamed. An "undone" file
// beside the journal marks a run that was undone but left files behind.
#include "search/search_run.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

inline constexpr uint64_t kDefaultUndoLimit = uint64_t(1) << 30;

// The undo folder, ending in '/': chosenHome + "undo/" when a program folder was chosen
// (--home); otherwise $XDG_DATA_HOME/kwerda/undo/, or ~/.local/share/kwerda/undo/ when
// XDG_DATA_HOME is unset or not absolute.
std::string UndoFolder(const std::string& chosenHome);

// What a run was: shown by the list of runs.
struct UndoRunInfo {
    std::string folders, mask, expression, replacement; // bytes of codePage
    std::string codePage;                               // its name
};

// Journals one replacing run into undoFolder. The run's folder is made at the first
// rewrite, so a run that rewrites nothing leaves nothing.
class UndoJournal : public RewriteObserver {
public:
    UndoJournal(std::string undoFolder, UndoRunInfo info, uint64_t limit = kDefaultUndoLimit);
    ~UndoJournal() override;

    // Keeps oldBytes durably; throws std::runtime_error when it cannot (the run then
    // ends before the file is touched).
    bool beforeRewrite(const std::string& path, std::string_view oldBytes, std::string_view newBytes) override;
    void flush() override;
    void afterRewrite(const std::string& path) override;

    // After the run: drops the oldest runs while all runs together take more than the
    // limit (this run stays, whatever its size, and so do runs still replacing).
    void finish();

    // This run's number, "" while nothing was rewritten.
    const std::string& run() const { return run_; }

private:
    void start();
    void append(std::string line, bool durable);

    std::string folder_, run_, runFolder_;
    std::string cwd_; // ending in '/': what a relative path of the run is relative to
    UndoRunInfo info_;
    uint64_t limit_;
    int journalFd_ = -1;
    int files_ = 0;
    std::string line_;
};

struct UndoFileEntry {
    int number = 0;            // 1 for the run's first rewritten file, and so on
    uint64_t offset = 0;       // where its old bytes lie in the journal
    std::string path;          // absolute (a relative path of the run joined to its folder)
    uint64_t oldSize = 0, newSize = 0;
    std::string oldHash, newHash; // SHA-256, hexadecimal
    bool written = false;      // the run recorded that the new content took the name
    int64_t newTime = 0;       // the rewritten file's modification time (ns), when written
};

struct UndoRunEntry {
    std::string run;           // its number
    std::string folder;        // its folder in the undo folder, ending in '/'
    int64_t time = 0;          // seconds since 1970
    UndoRunInfo info;
    std::vector<UndoFileEntry> files;
    uint64_t bytes = 0;        // disk taken by the run's folder
    bool undone = false;
};

// The runs kept in undoFolder, oldest first. A run folder without a readable journal
// header is passed over. The old bytes are not read.
std::vector<UndoRunEntry> ListUndoRuns(const std::string& undoFolder);

struct UndoReport {
    std::vector<std::string> restored;  // given back their bytes from before the run
    std::vector<std::string> changed;   // changed (or removed) since the run: not touched
    std::vector<std::string> unchanged; // already hold their bytes from before the run
    std::vector<std::string> failed;    // "path: why" (the kept copy is damaged, a write failed)
};

// Undoes run: restores, atomically and with their permissions, the files that still
// hold what the run wrote (the last rewrite first, so a file the run wrote twice gets
// its first bytes). The run's folder is removed when no file was left changed or failed;
// otherwise the run stays, marked undone, to be tried again. A run that is still
// replacing (in another program) is refused with std::runtime_error.
UndoReport UndoRun(const UndoRunEntry& run);

} // namespace kwerda
