#pragma once
// The undo journal of replacing runs. Before a run rewrites a file, the file's bytes are
// kept in a folder of the run, with the new content's size and SHA-256, and made durable
// (fsync) before the new content takes the file's name; so a run can be undone later,
// also after a crash between the two. Undoing restores a file only when it still holds
// exactly what the run wrote.
//
// Layout: UNDO/N/ for run N (N counts up from 1), holding "journal": text lines, each
// closed by a check of its own. A rewritten file's old bytes are kept in one of two ways:
//  - "kept": the file's own old inode, hard-linked as UNDO/N/<file number> before the
//    new content takes its name, so nothing is copied (the rename leaves the old inode
//    to the journal alone). Taken when the file lies on the journal's file system, has
//    no other name, sits in a folder the run can write (so it is replaced, not written
//    over), and the link is still the inode that was read;
//  - "file": otherwise the line is followed by the old bytes in the journal itself.
// Reading stops at the first line that is cut short or fails its check, and at old
// bytes cut short: a crash can only cut the end, and a file whose record is not whole
// was never renamed. An "undone" file beside the journal marks a run that was undone
// but left files behind. UNDO/N/staging/ is where the run names new contents that lie on
// the journal's file system for the moment before their renames, so that a run killed
// then leaves no file in the user's folders; such a name left by a killed run is no part
// of the journal (undo never reads it) and the next run removes it (finish).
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

    // Keeps the old bytes (durable at the next flush); throws std::runtime_error when it
    // cannot (the run then ends before the file is touched).
    bool beforeRewrite(const std::string& path, FileRewrite& file) override;
    bool wantsHashes() const override { return true; }
    void flush() override;
    void afterRewrite(const std::string& path) override;
    // The run's staging folder, for a device that is the journal's.
    std::string stagingFolder(uint64_t device) override;

    // After the run: removes what killed runs left in their staging folders, and drops
    // the oldest runs while all runs together take more than the
    // limit (this run stays, whatever its size, and so do runs still replacing).
    void finish();

    // This run's number, "" while nothing was rewritten.
    const std::string& run() const { return run_; }

private:
    void start();
    void append(std::string line, bool durable);
    bool keepInode(const std::string& path, FileStamp& stamp, int number);

    std::string folder_, run_, runFolder_;
    std::string cwd_; // ending in '/': what a relative path of the run is relative to
    UndoRunInfo info_;
    uint64_t limit_;
    int journalFd_ = -1;
    uint64_t device_ = 0; // the journal's file system
    bool linked_ = false; // old inodes linked since the last flush
    int staging_ = 0;     // the staging folder: 0 not made yet, 1 made, -1 refused
    int files_ = 0;
    std::string line_;
};

struct UndoFileEntry {
    int number = 0;            // 1 for the run's first rewritten file, and so on
    uint64_t offset = 0;       // where its line ends in the journal: its old bytes, when not kept
    std::string kept;          // the file that keeps them (its old inode), or empty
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
