#pragma once
// What a search run reports, as it happens: the events of a run. The engine finds matches
// and tells a consumer of these events; the consumer decides how they look (the result
// list of records, the window's model, the exports, the command line's printers).
//
// The order of a run's events, whatever the number of threads:
//   onRunBegins, onFoldersListed(n),
//   then for each folder, in the walk's order:
//     onFolder(progress),
//     for each of its files, in name order:
//       when it has a match: onFileBegins, onMatch for each match in the file's order,
//         onFileEnds;
//       when it could not be searched whole: onFileFails (after the matches found
//         before the failure, if any: a file the expression gave up on part way);
//     onFolderFails when the folder could not be listed whole, onFolderDone(progress);
//   onSummary when the run finished or was stopped.
// onNotWritten names a file of a replacing run left as another program changed it, when
// the rewrite finds it so (which may be after the events of later files).
// A run whose expression does not compile reports onBadExpression and nothing else.
// Every event comes on the thread that called RunSearch; the views an event holds are
// valid only during the call.
#include "platform/file_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kwerda {

// What a consumer asks to be told of each match. Each costs the searching threads work
// and memory, so a consumer asks only for what it shows.
struct EventNeeds {
    // FoundMatch::before, found and after: the texts of the match's record.
    bool recordTexts = false;
    // FoundMatch::fileOffset, fileLength, lineStart, lineEnd and bytes: where the match
    // lies in the file's own bytes, and those bytes.
    bool lines = false;
    // With lines: how many lines before the match's first line and after its last line
    // FoundMatch::bytes holds at least (where the file has them).
    int linesAround = 0;

    EventNeeds& operator|=(const EventNeeds& o) {
        recordTexts |= o.recordTexts;
        lines |= o.lines;
        if (o.linesAround > linesAround) linesAround = o.linesAround;
        return *this;
    }
};

// A file with a match, before its first match is told.
struct FileBegins {
    std::string_view path;
    // The file as it was read (invalid when unknown).
    FileStamp stamp;
};

// One match. A file's search text is its bytes before the first NUL, each line followed
// by CR LF (BuildSearchText): lines end at CR LF, a lone CR or a lone LF, in the file as
// in the search text, so both have the same lines. Offsets count from 0.
struct FoundMatch {
    std::string_view path;
    // The match in the search text. Its line (from 0) is the line of its first byte.
    uint64_t textOffset = 0, textLength = 0;
    uint64_t line = 0;

    // With EventNeeds::lines. The match in the file's bytes: a match that takes half of
    // a line break the file does not have (the CR of the CR LF that stands for a lone LF)
    // holds none of it there.
    uint64_t fileOffset = 0, fileLength = 0;
    // The lines the match lies on, in the file's bytes: from the first byte of its first
    // line to the end of its last line, that line's break left out. A match that ends
    // with a line break (or inside one) ends on that break's line.
    uint64_t lineStart = 0, lineEnd = 0;
    // Bytes of the file: bytes[0] is the file's byte at bytesAt. They hold at least
    // [lineStart, lineEnd) and EventNeeds::linesAround lines on each side (with their
    // breaks) where the file has them, never beyond the first NUL.
    std::string_view bytes;
    uint64_t bytesAt = 0;

    // With EventNeeds::recordTexts: the match's record. found is the match as in the search
    // text (in a replacing run: followed by " | " and its replacement); before and after
    // are RunOptions::context characters of the search text on each side of it, as many
    // as there are.
    std::string_view before, found, after;
};

// The end of a file with a match.
struct FileEnds {
    std::string_view path;
    uint64_t matches = 0;
};

// A file or folder the run could not search whole. It is named and left; the run goes on.
struct SearchFailure {
    std::string_view path;   // a folder's path ends in '/'
    // The system's errno: ENOENT for a file or folder gone (or a folder that does not
    // exist), EFBIG for a file over 2 GiB and EOVERFLOW for one whose search text would be
    // (positions beyond the record's 32-bit fields). 0 when the expression gave up on the
    // file (a limit reached): reason then says which.
    int error = 0;
    // What went wrong in the words of whoever found it: the system's text for error, or
    // the expression's own (e.g. "match limit exceeded").
    std::string_view reason;
};

// Where the run is: told as the files of a folder begin to be reported and as they end.
struct RunProgress {
    std::string_view folder;
    size_t folders = 0;     // folders the walk found
    size_t foldersDone = 0; // folders reported whole
    uint64_t filesDone = 0; // files reported (searched, passed over or failed)
};

// The run's end.
struct RunSummary {
    size_t matches = 0;
    // Files with a match (a path told twice in a row, as a folder named twice may, once).
    size_t files = 0;
    int64_t milliseconds = 0;
    uint64_t searched = 0;  // files reported (searched, passed over or failed)
    size_t failed = 0;      // files and folders that failed (onFileFails, onFolderFails)
    // Whole seconds, the fraction dropped; "< 1" under one second.
    std::string secondsText() const;
};

// A consumer of a run's events. Every event has a default that does nothing.
class SearchEvents {
public:
    virtual ~SearchEvents() = default;
    // Asked once, before the run begins.
    virtual EventNeeds needs() const { return {}; }

    // The expression does not compile: the run ends before it begins.
    virtual void onBadExpression(std::string_view error) {}
    // The expression compiled; the walk through the folders begins.
    virtual void onRunBegins() {}
    // The walk is done: the files of this many folders are to be searched.
    virtual void onFoldersListed(size_t folders) {}
    virtual void onFolder(const RunProgress& progress) {}
    virtual void onFileBegins(const FileBegins& file) {}
    virtual void onMatch(const FoundMatch& match) {}
    virtual void onFileEnds(const FileEnds& file) {}
    virtual void onFileFails(const SearchFailure& failure) {}
    // A file of a replacing run that changed after it was read: it is left as it is now
    // (its matches are those of what was read) and the run goes on. message says so.
    virtual void onNotWritten(std::string_view path, std::string_view message) {}
    virtual void onFolderFails(const SearchFailure& failure) {}
    virtual void onFolderDone(const RunProgress& progress) {}
    // The run finished, or was stopped.
    virtual void onSummary(const RunSummary& summary) {}
};

} // namespace kwerda
