#include "search/search_run.h"

#include "platform/file_io.h"
#include "search/folders.h"
#include "search/perl_regex.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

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

void BuildSearchText(std::string_view bytes, std::string& out) {
    out.clear();
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes = bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
    if (bytes.empty()) return;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Next CR and next LF, each searched once and kept until passed.
    const char* nextCr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    const char* nextLf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!nextCr) nextCr = end;
    if (!nextLf) nextLf = end;
    while (p < end) {
        const char* brk = std::min(nextCr, nextLf);
        out.append(p, brk - p);
        out.append("\r\n", 2);
        if (brk == end) break;
        p = brk + ((*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
        if (nextCr < p) {
            nextCr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            if (!nextCr) nextCr = end;
        }
        if (nextLf < p) {
            nextLf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!nextLf) nextLf = end;
        }
    }
}

std::string_view Otoczenie(std::string_view text, size_t start, size_t len, int count,
                           const CodePage& cp) {
    if (count == 0) return {};
    if (count < 0) {
        size_t n = static_cast<size_t>(-static_cast<int64_t>(count));
        if (!cp.isUtf8()) {
            size_t from = start > n ? start - n : 0;
            return text.substr(from, start - from);
        }
        const char* begin = text.data();
        const char* p = begin + start;
        for (size_t i = 0; i < n && p > begin; ++i) p -= cp.charLenBefore(begin, p);
        return text.substr(p - begin, start - (p - begin));
    }
    size_t from = std::min(start + len, text.size());
    size_t n = static_cast<size_t>(count);
    if (!cp.isUtf8()) return text.substr(from, n);
    const char* p = text.data() + from;
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < n && p < end; ++i) p += cp.charLen(p, end);
    return text.substr(from, p - (text.data() + from));
}

int32_t LiniaPozycji(std::string_view searchText, int64_t position) {
    if (position <= 1) return 0;
    size_t upto = std::min(static_cast<size_t>(position - 1), searchText.size());
    return static_cast<int32_t>(std::count(searchText.begin(), searchText.begin() + upto, '\n'));
}

namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); }

// The state of one run: the compiled expression, the reused buffers and the last file
// that received a record.
class Run {
public:
    Run(const RunOptions& o, SearchSink& sink) : o_(o), sink_(sink), regex_(o.codePage) {}

    PerlRegEx& regex() { return regex_; }

    // Searches one file, reports its records, rewrites it when replacing.
    void SzukajWPliku(const std::string& path) {
        if (int err = ReadWholeFile(path, file_)) {
            sink_.onSkipped(path, err);
            return;
        }
        std::string_view bytes = file_.view();
        if (o_.skipBinary && IsBinaryContent(bytes)) return;
        // The search text ends at the first NUL; writing it back would lose the rest of
        // the file, so such a file is searched but never rewritten.
        const void* nul = std::memchr(bytes.data(), 0, bytes.size());
        bool replacing = o_.replace && !nul;
        if (nul) bytes = bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
        if (bytes.empty()) return;
        if (lineBreakBlind_ && !regex_.MatchesIn(bytes)) return;
        BuildSearchText(bytes, text_);
        regex_.setSubject(std::move(text_));
        const std::string& subject = regex_.subject();
        if (!regex_.Match()) {
            text_ = regex_.takeSubject();
            return;
        }
        size_t lineFrom = 0;
        int32_t line = 0;
        do {
            size_t start = regex_.matchStart();
            size_t len = regex_.matchEnd() - start;
            std::string_view found = regex_.MatchedExpressionView();
            if (replacing) {
                found_.assign(found).append(" | ").append(regex_.ComputeReplacement());
                found = found_;
            }
            // Lines are counted forward from the previous match, never from the start.
            line += static_cast<int32_t>(std::count(subject.begin() + lineFrom, subject.begin() + start, '\n'));
            lineFrom = start;
            DodajWynik(path, Otoczenie(subject, start, len, -o_.context, o_.codePage), found,
                       Otoczenie(subject, start, len, o_.context, o_.codePage), line,
                       Clamp32(static_cast<int64_t>(start) + 1), Clamp32(static_cast<int64_t>(len)));
        } while (regex_.MatchAgain());
        if (replacing) {
            regex_.ReplaceAll();
            BuildSearchText(regex_.subject(), raw_);
            text_ = regex_.takeSubject();
            WriteFileAtomically(path, raw_);
        } else {
            text_ = regex_.takeSubject();
        }
    }

    size_t files = 0, matches = 0;

private:
    // Plain text without line breaks matches the same places in the raw bytes as in
    // the search text (which differs only in its line breaks, and CR and LF are alike
    // to a word boundary), so a file without a match there is passed over without
    // building its search text: most files of a big tree.
    static bool LineBreakBlind(const RunOptions& o) {
        return !o.expr.regular && o.expression.find_first_of("\r\n") == std::string::npos;
    }

    void DodajWynik(const std::string& path, std::string_view przed, std::string_view znaleziony,
                    std::string_view po, int32_t line, int32_t pos, int32_t len) {
        if (path != ostatniPlik_) {
            TWynik header;
            header.NazwaPliku = path;
            header.NumerLinii = -1;
            sink_.onRecord(header);
            ++files;
            ostatniPlik_ = path;
        }
        TWynik w;
        w.TekstPrzed = przed;
        w.TekstPo = po;
        w.TekstZnaleziony = znaleziony;
        w.NazwaPliku = path;
        w.NumerLinii = line;
        w.Pozycja = pos;
        w.Dlugosc = len;
        sink_.onRecord(w);
        ++matches;
    }

    const RunOptions& o_;
    SearchSink& sink_;
    PerlRegEx regex_;
    const bool lineBreakBlind_ = LineBreakBlind(o_);
    FileBuffer file_;
    std::string raw_, text_, found_, ostatniPlik_;
};

} // namespace

RunResult RunSearch(const RunOptions& o, SearchSink& sink, const std::atomic<bool>* stop) {
    RunResult result;
    Run run(o, sink);
    PerlRegEx& regex = run.regex();
    regex.setOptions(RegexOptionsFor(o.expr));
    regex.setRegEx(PatternFromOptions(o.expression, o.expr));
    try {
        regex.Compile();
    } catch (const RegexError& e) {
        sink.onStatus(RunStatus::WyrazenieZawieraBledy, {});
        result.outcome = RunOutcome::BadExpression;
        result.error = e.what();
        return result;
    }
    auto started = std::chrono::steady_clock::now();
    try {
        regex.Study();
    } catch (const RegexError& e) {
        result.outcome = RunOutcome::WriteFailed;
        result.error = e.what();
        return result;
    }
    if (o.replace) regex.setReplacement(o.replacement);

    int value = 1;
    sink.onValue(value);
    sink.onClear();
    sink.onStatus(RunStatus::TworzenieListyPlikow, {});
    std::vector<std::string> folders = BuildFolderList(o.folders, o.subfolders);
    sink.onMax(static_cast<int>(std::min<size_t>(folders.size(), INT_MAX)));
    sink.onStatus(RunStatus::RozpoczetoPrzeszukiwanie, {});

    bool stopped = false;
    try {
        for (const std::string& folder : folders) {
            sink.onStatus(RunStatus::Folder, folder);
            int err = 0;
            for (const std::string& name : ListFiles(folder, o.mask, &err)) run.SzukajWPliku(folder + name);
            if (err) sink.onSkipped(folder, err);
            sink.onValue(++value);
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
        }
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::WriteFailed;
        result.error = e.what();
        result.summary.files = run.files;
        result.summary.matches = run.matches;
        return result;
    }

    result.summary.files = run.files;
    result.summary.matches = run.matches;
    result.summary.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started).count();
    result.outcome = stopped ? RunOutcome::Stopped : RunOutcome::Finished;
    sink.onSummary(result.summary);
    sink.onStatus(RunStatus::ZnalezionoWPlikach, {});
    sink.onEndSound();
    return result;
}

} // namespace kwerda
