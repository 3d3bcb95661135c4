#pragma once
// kwerda-cli's consumers of a run's events: the printer of its output, the progress
// line, and a tee that hands every event to each of them (and to the result list's
// consumer when records are wanted).
#include "cli/printers.h"
#include "search/search_events.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace kwerda {

// Hands every event to each consumer in turn; asks for what any of them needs.
class EventsTee : public SearchEvents {
public:
    void add(SearchEvents* e) { all_.push_back(e); }

    EventNeeds needs() const override {
        EventNeeds n;
        for (SearchEvents* e : all_) n |= e->needs();
        return n;
    }
    void onBadExpression(std::string_view error) override { each(&SearchEvents::onBadExpression, error); }
    void onRunBegins() override { each(&SearchEvents::onRunBegins); }
    void onFoldersListed(size_t n) override { each(&SearchEvents::onFoldersListed, n); }
    void onFolder(const RunProgress& p) override { each(&SearchEvents::onFolder, p); }
    void onFileBegins(const FileBegins& f) override { each(&SearchEvents::onFileBegins, f); }
    void onMatch(const FoundMatch& m) override { each(&SearchEvents::onMatch, m); }
    void onFileEnds(const FileEnds& f) override { each(&SearchEvents::onFileEnds, f); }
    void onFileFails(const SearchFailure& f) override { each(&SearchEvents::onFileFails, f); }
    void onNotWritten(std::string_view path, std::string_view message) override {
        each(&SearchEvents::onNotWritten, path, message);
    }
    void onFolderFails(const SearchFailure& f) override { each(&SearchEvents::onFolderFails, f); }
    void onFolderDone(const RunProgress& p) override { each(&SearchEvents::onFolderDone, p); }
    void onSummary(const RunSummary& s) override { each(&SearchEvents::onSummary, s); }

private:
    template <class F, class... A>
    void each(F f, const A&... a) {
        for (SearchEvents* e : all_) (e->*f)(a...);
    }
    std::vector<SearchEvents*> all_;
};

// The printer's side of a run: each file with a match, its matches with the bytes
// around them, and its end.
class PrintingEvents : public SearchEvents {
public:
    // flushEachFile: a file's lines are written as soon as it ends (for a terminal).
    PrintingEvents(Printer& printer, bool flushEachFile) : printer_(printer), flushEachFile_(flushEachFile) {}

    EventNeeds needs() const override {
        EventNeeds n;
        n.lines = printer_.needsBytes();
        n.linesAround = static_cast<int>(std::min<uint64_t>(printer_.lines(), INT_MAX));
        return n;
    }
    void onFileBegins(const FileBegins& f) override {
        printer_.beginFile(f.path);
        size_ = f.stamp.valid() ? f.stamp.size : -1;
    }
    void onMatch(const FoundMatch& m) override {
        printer_.match({m.fileOffset, m.fileOffset + m.fileLength, m.line + 1}, {m.bytes, m.bytesAt});
    }
    void onFileEnds(const FileEnds&) override {
        printer_.endFile({size_, -1});
        if (flushEachFile_) printer_.flush();
    }

private:
    Printer& printer_;
    const bool flushEachFile_;
    int64_t size_ = -1;
};

// Where the run is, on the terminal's progress line: files searched, matches found,
// the folder being searched.
class ProgressEvents : public SearchEvents {
public:
    explicit ProgressEvents(ProgressLine& line) : line_(line) {}
    void onFolder(const RunProgress& p) override { line_.update(p.filesDone, matches_, p.folder); }
    void onFolderDone(const RunProgress& p) override { line_.update(p.filesDone, matches_, p.folder); }
    void onFileEnds(const FileEnds& f) override { matches_ += f.matches; }

private:
    ProgressLine& line_;
    uint64_t matches_ = 0;
};

} // namespace kwerda
