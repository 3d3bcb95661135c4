#pragma once
// What the parts of a run share: the reporter that tells the run's consumer what was
// found, in list order; what a file gave, kept until it is reported; the run's context.
#include "search/compiled_expression.h"
#include "search/folders.h"
#include "search/search_events.h"
#include "search/search_run.h"
#include "search/search_text.h"

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

namespace kwerda {

class FileSearcher;
class SameFolderFindings;

// Tells the run's consumer what the searching gave, in list order, and counts it.
class Reporter {
public:
    Reporter(SearchEvents& events, const EventNeeds& needs, size_t folders)
        : events_(events), needs_(needs), folders_(folders) {}

    const EventNeeds& needs() const { return needs_; }

    // A match of path, straight from the searcher (stamp: the file as read).
    void match(const std::string& path, const FileStamp& stamp, const FoundMatch& m) {
        if (!open_) begin(path, stamp);
        events_.onMatch(m);
        ++inFile_;
    }
    // The end of a file searched here (after its last match, if any).
    void endFile(const std::string& path) {
        ++searched;
        if (!open_) return;
        events_.onFileEnds(FileEnds{path, inFile_});
        matches += inFile_;
        inFile_ = 0;
        open_ = false;
    }
    // A file that could not be searched whole: error is the errno, or 0 when the
    // expression gave up (reason then says why).
    void fileFails(const std::string& path, int error, std::string_view reason) {
        ++failed;
        const std::string text = error ? std::generic_category().message(error) : std::string();
        events_.onFileFails(SearchFailure{path, error, error ? std::string_view(text) : reason});
    }
    void folderFails(const std::string& path, int error) {
        ++failed;
        const std::string text = std::generic_category().message(error);
        events_.onFolderFails(SearchFailure{path, error, text});
    }
    void folder(std::string_view path) { events_.onFolder(progress(path)); }
    void folderDone(std::string_view path) {
        ++foldersDone_;
        events_.onFolderDone(progress(path));
    }
    void passedOver(size_t files) { searched += files; }

    size_t files = 0, matches = 0, failed = 0;
    uint64_t searched = 0;

private:
    void begin(const std::string& path, const FileStamp& stamp) {
        // The same path twice in a row (a folder named twice, all of whose matches lie in
        // one file) is one file of the summary.
        if (path != lastPath_) {
            ++files;
            lastPath_ = path;
        }
        events_.onFileBegins(FileBegins{path, stamp});
        open_ = true;
    }
    RunProgress progress(std::string_view path) const {
        return RunProgress{path, folders_, foldersDone_, searched};
    }

    SearchEvents& events_;
    const EventNeeds needs_;
    const size_t folders_;
    size_t foldersDone_ = 0;
    bool open_ = false;
    uint64_t inFile_ = 0;
    std::string lastPath_;
};

inline bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// A file left to the other program that changed it: named in the run's result and to
// the consumer.
inline void ReportNotWritten(SearchEvents& events, std::vector<std::string>& notWritten, const std::string& path,
                      const FileChangedError& e) {
    notWritten.emplace_back(e.what());
    events.onNotWritten(path, e.what());
}

// What searching a file gave, kept until it is reported: its matches, their record
// texts one after the other in pool, the bytes of the file they need in lines, and the
// errno it could not be searched with (or 0), or kGaveUp with the expression's reason.
struct FileFindings {
    struct Match {
        uint64_t textOffset, textLength, line;
        uint32_t before, found, after;
    };
    // Where a match lies in the file, with its bytes (at in lines).
    struct Place {
        uint64_t fileOffset, fileLength, lineStart, lineEnd;
        uint64_t bytesAt;
        size_t at, size;
    };
    int error = 0;
    std::string reason;
    FileStamp stamp;
    std::string pool;
    std::vector<Match> matches;
    std::string lines;
    std::vector<Place> places;
    uint64_t linesEnd = 0; // where the bytes kept last end in the file

    void add(const FoundMatch& m, const EventNeeds& needs) {
        pool.append(m.before).append(m.found).append(m.after);
        matches.push_back({m.textOffset, m.textLength, m.line, static_cast<uint32_t>(m.before.size()),
                           static_cast<uint32_t>(m.found.size()), static_cast<uint32_t>(m.after.size())});
        if (!needs.lines) return;
        // The bytes a match needs, joined to those of the match before when they touch.
        const std::string_view all = m.bytes;
        const uint64_t from = m.bytesAt + LinesBack(all, m.lineStart - m.bytesAt, needs.linesAround);
        const uint64_t to = m.bytesAt + LinesOn(all, m.lineEnd - m.bytesAt, needs.linesAround);
        Place p{m.fileOffset, m.fileLength, m.lineStart, m.lineEnd, from, lines.size(), 0};
        if (!places.empty() && from <= linesEnd) {
            const Place& last = places.back();
            p.at = last.at + static_cast<size_t>(from - last.bytesAt);
        }
        const uint64_t keptFrom = !places.empty() && from <= linesEnd ? std::max(from, linesEnd) : from;
        if (to > keptFrom) lines.append(all.substr(keptFrom - m.bytesAt, to - keptFrom));
        linesEnd = std::max(linesEnd, to);
        p.size = static_cast<size_t>(std::max(to, linesEnd) - from);
        places.push_back(p);
    }
    size_t bytes() const {
        return pool.capacity() + matches.capacity() * sizeof(Match) + lines.capacity() +
               places.capacity() * sizeof(Place) + reason.capacity();
    }
};

// What every part of a run reads: its options, its folders, where its events go, and
// how it is stopped.
struct RunContext {
    const RunOptions& o;
    const CompiledExpression& expr;
    const std::vector<FolderFiles>& folders;
    SameFolderFindings* same; // set by SearchFolders
    Reporter& rep;
    SearchEvents& events;
    const std::atomic<bool>* stop;   // tested after each folder
    const std::atomic<bool>* cancel; // tested before each file
    std::vector<std::string>& notWritten;
};

// Searches the folders' files, told in list order, with searcher on this thread and, with
// more than one thread, others searching ahead. True when the run was stopped.
bool SearchFolders(RunContext& run, FileSearcher& searcher, unsigned threads);

} // namespace kwerda
