// The top of a run: the expression read once, the walk, the searching, the summary; and
// the result list's consumer of the run's events.
#include "search/search_run.h"

#include "platform/file_io.h"
#include "search/compiled_expression.h"
#include "search/file_searcher.h"
#include "search/folders.h"
#include "search/run_parts.h"

#include <algorithm>
#include <cstring>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <malloc.h>

namespace kwerda {

int ContextFromText(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 20;
    return std::max(value, 0);
}

std::string RunSummary::secondsText() const {
    int64_t s = milliseconds / 1000;
    return s == 0 ? std::string("< 1") : std::to_string(s);
}

RunResult RunSearch(const RunOptions& o, SearchEvents& events, const std::atomic<bool>* stop,
                    const std::atomic<bool>* cancel) {
    // Buffers of large files are taken from the system and given back whole (a fixed
    // threshold: the C library would otherwise raise it to the largest buffer freed and
    // keep such buffers in its heap for good).
    static const bool fixedThreshold = mallopt(M_MMAP_THRESHOLD, 1 * 1024 * 1024) == 1;
    (void)fixedThreshold;
    RunResult result;
    const EventNeeds needs = events.needs();
    CompiledExpression expr(o);
    try {
        expr.Compile();
    } catch (const RegexError& e) {
        result.outcome = RunOutcome::BadExpression;
        result.error = e.what();
        events.onBadExpression(result.error);
        return result;
    }
    auto started = std::chrono::steady_clock::now();
    try {
        expr.Study(o);
    } catch (const RegexError& e) {
        result.outcome = RunOutcome::WriteFailed;
        result.error = e.what();
        return result;
    }
    FileSearcher searcher(o, needs, expr);

    events.onRunBegins();
    // Threads search files ahead; a replacing run still rewrites the files one after the
    // other in list order, so that a file that cannot be written ends it with nothing
    // written after it.
    unsigned threads = o.threads > 0 ? static_cast<unsigned>(o.threads) : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    std::vector<UnreadIgnoreFile> unreadIgnoreFiles;
    const std::vector<FolderFiles> folders =
        WalkFolders(o.folders, o.subfolders, o.mask, o.codePage, threads, o.exclusions, &unreadIgnoreFiles);
    for (const UnreadIgnoreFile& f : unreadIgnoreFiles)
        events.onFileFails(SearchFailure{f.path, f.error, std::strerror(f.error)});
    events.onFoldersListed(folders.size());

    Reporter rep(events, needs, folders.size());
    // A replacing run's rewrites are flushed to disk a batch at a time; files a rewrite
    // finds changed since they were read are named and left.
    RewriteBatch batch(RewriteBatch::Hooks{
        [&o] {
            if (o.rewrites) o.rewrites->flush();
        },
        [&o](const std::string& path) {
            if (o.rewrites) o.rewrites->afterRewrite(path);
        },
        [&](const std::string& path, const FileChangedError& e) {
            ReportNotWritten(events, result.notWritten, path, e);
        },
        [&o](uint64_t device) { return o.rewrites ? o.rewrites->stagingFolder(device) : std::string(); }});
    if (o.replace) searcher.setRewriteBatch(&batch);
    bool stopped = false;
    RunContext run{o, expr, folders, nullptr, rep, events, stop, cancel, result.notWritten};
    auto counts = [&] {
        result.summary.files = rep.files;
        result.summary.matches = rep.matches;
        result.summary.searched = rep.searched;
        result.summary.failed = rep.failed;
    };
    try {
        stopped = SearchFolders(run, searcher, threads);
        batch.commit();
    } catch (const std::exception& e) {
        // What was found before the failure is written, where it still can be.
        try {
            batch.commit();
        } catch (const std::exception&) {
        }
        result.outcome = RunOutcome::WriteFailed;
        result.error = e.what();
        counts();
        return result;
    }

    counts();
    result.summary.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started).count();
    result.outcome = stopped ? RunOutcome::Stopped : RunOutcome::Finished;
    events.onSummary(result.summary);
    return result;
}

RunResult RunSearch(const RunOptions& o, SearchSink& sink, const std::atomic<bool>* stop,
                    const std::atomic<bool>* cancel) {
    RecordEvents records(sink);
    return RunSearch(o, records, stop, cancel);
}

EventNeeds RecordEvents::needs() const {
    EventNeeds n;
    n.recordTexts = true;
    return n;
}

void RecordEvents::onBadExpression(std::string_view) { sink_.onStatus(RunStatus::WyrazenieZawieraBledy, {}); }

void RecordEvents::onRunBegins() {
    sink_.onClear();
    sink_.onStatus(RunStatus::TworzenieListyPlikow, {});
}

void RecordEvents::onFoldersListed(size_t) {
    sink_.onStatus(RunStatus::RozpoczetoPrzeszukiwanie, {});
}

void RecordEvents::onFolder(const RunProgress& progress) { sink_.onStatus(RunStatus::Folder, progress.folder); }

void RecordEvents::onFileBegins(const FileBegins& file) {
    if (file.path == lastPath_) return;
    lastPath_.assign(file.path);
    TWynik header;
    header.NazwaPliku = file.path;
    header.NumerLinii = -1;
    sink_.onRecord(header);
}

void RecordEvents::onMatch(const FoundMatch& m) {
    TWynik w;
    w.TekstPrzed = m.before;
    w.TekstPo = m.after;
    w.TekstZnaleziony = m.found;
    w.NazwaPliku = m.path;
    // The search text is at most 2^31 - 1 bytes long (a longer one is refused as
    // EOVERFLOW), so its offsets fit the record's fields.
    w.NumerLinii = static_cast<int32_t>(m.line);
    w.Pozycja = static_cast<int32_t>(m.textOffset + 1);
    w.Dlugosc = static_cast<int32_t>(m.textLength);
    sink_.onRecord(w);
}

void RecordEvents::onFileFails(const SearchFailure& f) { sink_.onFailed(f.path, f.error, f.reason); }

void RecordEvents::onNotWritten(std::string_view path, std::string_view message) {
    sink_.onNotWritten(path, message);
}

void RecordEvents::onFolderFails(const SearchFailure& f) { sink_.onFailed(f.path, f.error, f.reason); }

void RecordEvents::onSummary(const RunSummary& summary) {
    sink_.onSummary(summary);
    sink_.onStatus(RunStatus::ZnalezionoWPlikach, {});
}

} // namespace kwerda
