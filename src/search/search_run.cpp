#include "search/search_run.h"

#include "platform/file_io.h"
#include "platform/sha256.h"
#include "search/folders.h"
#include "search/literal_scan.h"
#include "search/match_ends.h"
#include "search/perl_regex.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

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

size_t SearchTextSize(std::string_view bytes) {
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes = bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
    if (bytes.empty()) return 0;
    // Each line break becomes two bytes, and the last line gets one if it has none.
    size_t size = bytes.size();
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // A lone CR or LF gains a byte; a CR LF stays two.
    size += CountByte(bytes, '\n');
    while (const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p))) {
        if (cr + 1 == end || cr[1] != '\n')
            ++size;
        else
            --size; // its LF was counted
        p = cr + 1;
    }
    const char last = bytes.back();
    if (last != '\r' && last != '\n') size += 2;
    return size;
}

std::string_view LineBreakStyle(std::string_view bytes) {
    const char* begin = bytes.data();
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', bytes.size()));
    const size_t upto = cr ? static_cast<size_t>(cr - begin) : bytes.size();
    if (std::memchr(begin, '\n', upto) || !cr) return "\n";
    return cr + 1 < begin + bytes.size() && cr[1] == '\n' ? "\r\n" : "\r";
}

namespace {

// The lines of a file's bytes, one after the other, each with its place in the file and
// in the search text (where every line break is CR LF, and the last line has one even
// when the file does not).
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : b_(bytes) {
        nextCr_ = Find('\r', 0);
        nextLf_ = Find('\n', 0);
        measure();
    }
    // The line's text in the search text: [textStart, textEnd); its break follows
    // there, two bytes long.
    size_t textStart() const { return s_; }
    size_t textEnd() const { return s_ + len_; }
    size_t breakEnd() const { return s_ + len_ + 2; }
    // The line in the file: its bytes, then its break (empty for the last line of a
    // file that does not end with a break).
    std::string_view line() const { return b_.substr(bStart_, len_); }
    std::string_view lineBreak() const { return b_.substr(bStart_ + len_, breakLen_); }
    // The line is the file's last (nothing follows its break).
    bool last() const { return bStart_ + len_ + breakLen_ >= b_.size(); }
    // The line's first byte in the file.
    size_t fileStart() const { return bStart_; }
    // The place in the file of the search text's offset t, on this line or its break: a
    // byte of the search text's CR LF that the file's break lacks (a lone CR or LF stands
    // for both, a last line has none) is where the file's break ends, or before its LF.
    size_t fileAt(size_t t) const {
        if (t <= textEnd()) return bStart_ + (t - s_);
        const size_t k = t - textEnd(), brk = bStart_ + len_;
        if (breakLen_ == 2) return brk + k;
        if (breakLen_ == 0) return brk;
        if (b_[brk] == '\r') return brk + 1;
        return k == 2 ? brk + 1 : brk;
    }
    void next() {
        bStart_ += len_ + breakLen_;
        s_ += len_ + 2;
        measure();
    }

private:
    size_t Find(char c, size_t from) const {
        if (from >= b_.size()) return b_.size();
        const void* hit = std::memchr(b_.data() + from, c, b_.size() - from);
        return hit ? static_cast<const char*>(hit) - b_.data() : b_.size();
    }
    void measure() {
        if (nextCr_ < bStart_) nextCr_ = Find('\r', bStart_);
        if (nextLf_ < bStart_) nextLf_ = Find('\n', bStart_);
        const size_t brk = std::min(nextCr_, nextLf_);
        len_ = brk - bStart_;
        breakLen_ = brk == b_.size() ? 0 : (b_[brk] == '\r' && brk + 1 < b_.size() && b_[brk + 1] == '\n') ? 2 : 1;
    }

    std::string_view b_;
    size_t bStart_ = 0, s_ = 0, len_ = 0, breakLen_ = 0;
    size_t nextCr_ = 0, nextLf_ = 0;
};

} // namespace

void RewrittenFile(std::string_view original, const std::vector<TextEdit>& edits, bool crlfBreaks, std::string& out) {
    out.clear();
    if (crlfBreaks) {
        std::string text, edited;
        BuildSearchText(original, text);
        edited.reserve(text.size());
        size_t at = 0;
        for (const TextEdit& e : edits) {
            edited.append(text, at, e.start - at).append(e.text);
            at = e.end;
        }
        edited.append(text, std::min(at, text.size()));
        BuildSearchText(edited, out);
        return;
    }
    out.reserve(original.size() + original.size() / 16);
    const std::string_view style = LineBreakStyle(original);
    // Replacement texts, and the parts of line breaks that a match cut in two, wait here
    // until the file's own bytes go on: their line breaks are written in the file's
    // style, a CR LF that spans two of them as one break.
    // Where a break so written would join the CR before it (or the LF after it) into one
    // CR LF, it is written as CR LF, so that the file keeps its number of lines.
    std::string pending;
    auto flush = [&] {
        for (size_t i = 0; i < pending.size(); ++i) {
            const char c = pending[i];
            if (c == '\r' || c == '\n') {
                out.append(style == "\n" && !out.empty() && out.back() == '\r' ? "\r\n" : style);
                if (c == '\r' && i + 1 < pending.size() && pending[i + 1] == '\n') ++i;
            } else {
                out += c;
            }
        }
        pending.clear();
    };
    auto verbatim = [&](std::string_view bytes) {
        if (!pending.empty()) flush();
        if (!bytes.empty() && bytes.front() == '\n' && !out.empty() && out.back() == '\r') out += '\n';
        out.append(bytes);
    };
    LineCursor line(original);
    // Where pending holds half of the line break that the file's last line lacks.
    size_t missingBreakFrom = 0, missingBreakTo = std::string::npos;
    // The file's bytes under the search text's [from, to).
    auto copy = [&](size_t from, size_t to) {
        while (from < to) {
            while (from >= line.breakEnd()) line.next();
            if (from < line.textEnd()) {
                const size_t upto = std::min(to, line.textEnd());
                verbatim(line.line().substr(from - line.textStart(), upto - from));
                from = upto;
            } else if (from == line.textEnd() && to >= line.breakEnd()) {
                verbatim(line.lineBreak());
                from = line.breakEnd();
            } else {
                // Half of a line break (the other half matched): a break of its own, as
                // it would be in the search text. Where the file had no break (its last
                // line), only when a replacement text follows it.
                const size_t upto = std::min(to, line.breakEnd());
                if (line.lineBreak().empty() && missingBreakTo != pending.size()) missingBreakFrom = pending.size();
                for (size_t at = from; at < upto; ++at) pending += at == line.textEnd() ? '\r' : '\n';
                if (line.lineBreak().empty()) missingBreakTo = pending.size();
                from = upto;
            }
        }
    };
    size_t at = 0;
    for (const TextEdit& e : edits) {
        copy(at, e.start);
        pending.append(e.text);
        at = e.end;
    }
    copy(at, SearchTextSize(original));
    if (missingBreakTo == pending.size()) pending.resize(missingBreakFrom);
    flush();
}

int32_t LiniaPozycji(std::string_view searchText, int64_t position) {
    if (position <= 1) return 0;
    size_t upto = std::min(static_cast<size_t>(position - 1), searchText.size());
    return static_cast<int32_t>(CountByte(searchText.substr(0, upto), '\n'));
}

namespace {

// Asks the run's observer (if any) whether path may get newBytes; the observer may bring
// readAs's stamp up to date.
bool Allowed(RewriteObserver* observer, const std::string& path, FileBuffer& readAs, std::string_view newBytes,
             std::string_view oldHash, std::string_view newHash) {
    if (!observer) return true;
    FileStamp stamp = readAs.stamp();
    FileRewrite file{readAs.view(), newBytes, stamp.valid() ? &stamp : nullptr, oldHash, newHash};
    const bool allowed = observer->beforeRewrite(path, file);
    readAs.setStamp(stamp);
    return allowed;
}

// The largest search text whose positions and lengths the record's 32-bit fields hold.
constexpr size_t kMaxSearchText = INT32_MAX;

// What a run's expression allows, worked out once from one reading of it and shared,
// read only, by every searching thread: the compiled (and JIT-compiled) pattern, the
// texts every match holds and their scanner, the automata that tell where matches end.
class CompiledExpression {
public:
    explicit CompiledExpression(const RunOptions& o)
        : pattern_(PatternFromOptions(o.expression, o.expr)), regex_(o.codePage) {
        regex_.setOptions(RegexOptionsFor(o.expr));
        regex_.setRegEx(pattern_);
        if (o.replace) regex_.setReplacement(o.replacement);
    }
    // Compiles the pattern: throws RegexError for a bad expression. Study then
    // JIT-compiles it, and works out the rest.
    void Compile() { regex_.Compile(); }
    void Study(const RunOptions& o) {
        regex_.Study();
        lineBreakBlind_ = o.expr.regular ? LineBreakFree(pattern_) : pattern_.find_first_of("\r\n") == std::string::npos;
        // Texts one of which every match holds; none of them holds a line break, so a file
        // whose bytes hold none of them has no match. Where letter case does not count they
        // are compared as the expression object compares them.
        required_ = LiteralScan(RequiredScanTexts(pattern_, o.codePage, !o.expr.caseSensitive));
        // For an expression blind to line breaks, of plain syntax and without required
        // texts: where its matches end, told by an automaton.
        if (MatchEnds::Supported() && (required_.empty() || required_.holdsEmpty()) && lineBreakBlind_ &&
            PlainByteSyntax(pattern_, o.codePage, !o.expr.caseSensitive)) {
            matchEnds_ = std::make_unique<MatchEnds>(pattern_, !o.expr.caseSensitive);
            if (!matchEnds_->available()) matchEnds_.reset();
        }
    }

    const PerlRegEx& regex() const { return regex_; }
    // Plain text without line breaks, and an expression that cannot see line breaks,
    // match in the raw bytes exactly when they match in the search text (which differs
    // only in its line breaks, and CR and LF are alike to a word boundary), so a file
    // without a match there is passed over without building its search text: most
    // files of a big tree.
    bool lineBreakBlind() const { return lineBreakBlind_; }
    const LiteralScan& required() const { return required_; }
    const MatchEnds* matchEnds() const { return matchEnds_.get(); }

private:
    const std::string pattern_;
    PerlRegEx regex_;
    bool lineBreakBlind_ = false;
    LiteralScan required_;
    std::unique_ptr<MatchEnds> matchEnds_;
};

// Searches files one at a time with its own match state and buffers over the run's
// expression. Each thread of a run has one.
class FileSearcher {
public:
    FileSearcher(const RunOptions& o, const EventNeeds& needs, const CompiledExpression& expr)
        : o_(o), needs_(needs), expr_(expr), regex_(o.codePage) {
        regex_.ShareCompiled(expr.regex());
        if (o.replace) regex_.setReplacement(o.replacement);
    }

    // Rewrites go to batch, which writes them in order with shared flushes; without
    // one, each file is written before the next is searched.
    void setRewriteBatch(RewriteBatch* batch) { batch_ = batch; }
    RewriteBatch& rewriteBatch() { return *batch_; }
    // A searcher of a thread that searches ahead writes no file: the bytes a file was
    // read as and the bytes it is to get wait for the thread that writes (takeRewrite).
    void deferRewrites() { defer_ = true; }
    bool takeRewrite(FileBuffer& readAs, std::string& bytes) {
        if (!deferred_) return false;
        deferred_ = false;
        readAs = std::move(file_);
        bytes = std::move(raw_);
        return true;
    }
    // Nanoseconds spent opening and reading files so far.
    uint64_t readNanoseconds() const { return readNs_; }
    // The stamp of the file last read whole (invalid when it was not).
    const FileStamp& readStamp() const { return file_.stamp(); }
    // The stamp of the file being searched, as it was read: kept while its matches are
    // told, also when its bytes have been given back.
    const FileStamp& stamp() const { return stamp_; }

    // What SzukajWPliku returns when the expression gave up on the file (a limit of
    // backtracking or memory reached): its matches so far have been told, the file is
    // not rewritten, and reason() says which limit.
    static constexpr int kGaveUp = -1;
    const std::string& reason() const { return reason_; }

    // Searches one file and calls onMatch(const FoundMatch&) for each match in order,
    // with what the run's consumer needs; rewrites the file when replacing. Returns 0,
    // the errno when the file cannot be read, or kGaveUp. A failed rewrite throws. With
    // folderFd, a descriptor of the folder the path ends in, the file is opened by its
    // name there.
    template <class OnMatch>
    int SzukajWPliku(const std::string& path, OnMatch&& onMatch, int folderFd = AT_FDCWD) {
        match_ = FoundMatch();
        match_.path = path;
        try {
            return Search(path, onMatch, folderFd);
        } catch (const RegexError& e) {
            if (e.kind != RegexError::Limit) throw;
            deferred_ = false;
            text_ = regex_.takeSubject();
            if (text_.capacity() >= kKeptBufferSize) text_ = std::string();
            if (file_.size() >= kKeptBufferSize) file_ = FileBuffer();
            reason_ = e.what();
            return kGaveUp;
        }
    }

private:
    template <class OnMatch>
    int Search(const std::string& path, OnMatch& onMatch, int folderFd) {
        deferred_ = false;
        stamp_ = FileStamp();
        // A file too large for the record's positions is refused before it is read. A
        // large file that must hold one of the required texts to match is first read
        // through in parts and kept whole only when one of them is there, so that memory
        // stays small over a tree of large files without a match.
        bool passedOver = false;
        if (int err = ReadFile(folderFd == AT_FDCWD ? FileName(path)
                                                    : FileName(folderFd, path.c_str() + path.rfind('/') + 1),
                               &passedOver))
            return err;
        if (passedOver) return 0;
        // A file whose rewrite waits in the batch (a folder named twice) is searched as
        // that rewrite leaves it.
        if (batch_ && batch_->holds(file_.stamp())) {
            batch_->commit();
            return Search(path, onMatch, folderFd);
        }
        stamp_ = file_.stamp();
        std::string_view bytes = file_.view();
        if (o_.skipBinary && IsBinaryContent(bytes)) return 0;
        // The required texts are looked for in the whole file first: a file without them
        // has none before its first NUL either, and needs no look for one.
        if (!required_.empty() && !required_.HoldsAny(bytes)) return 0;
        // The search text ends at the first NUL; writing it back would lose the rest of
        // the file, so such a file is searched but never rewritten.
        const void* nul = std::memchr(bytes.data(), 0, bytes.size());
        bool replacing = o_.replace && !nul;
        if (nul) {
            bytes = bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
            if (!required_.empty() && !required_.HoldsAny(bytes)) return 0;
        }
        if (bytes.empty()) return 0;
        if (lineBreakBlind_ && !replacing && !std::memchr(bytes.data(), '\r', bytes.size())) {
            const int err = SearchBytes(bytes, onMatch);
            if (file_.size() >= kKeptBufferSize) file_ = FileBuffer();
            return err;
        }
        size_t firstInBytes = 0;
        if (lineBreakBlind_ && !regex_.MatchesIn(bytes, &firstInBytes)) return 0;
        // Its search text may still be (up to twice) too large: positions beyond the
        // record's fields are refused, never cut or wrapped.
        if (bytes.size() > kMaxSearchText / 2 && SearchTextSize(bytes) > kMaxSearchText) return EOVERFLOW;
        // An expression blind to line breaks matches on the same lines of the search text
        // as of the bytes: the search starts on the line of the first match found there.
        size_t from = 0;
        if (lineBreakBlind_ && firstInBytes > 0) {
            LineCursor cursor(bytes);
            while (!cursor.lineBreak().empty() &&
                   static_cast<size_t>(cursor.lineBreak().data() - bytes.data()) + cursor.lineBreak().size() <=
                       firstInBytes)
                cursor.next();
            from = cursor.textStart();
        }
        BuildSearchText(bytes, text_);
        // A large file's bytes are not needed once its search text is made, unless it is
        // to be rewritten: memory goes back at once rather than after the next file.
        if (!replacing && !needs_.lines && file_.size() >= kKeptBufferSize) file_ = FileBuffer();
        regex_.setSubject(std::move(text_));
        const std::string& subject = regex_.subject();
        // So is a large search text once searched.
        auto releaseText = [this] {
            text_ = regex_.takeSubject();
            if (text_.capacity() >= kKeptBufferSize) text_ = std::string();
        };
        if (!regex_.MatchFrom(from)) {
            releaseText();
            return 0;
        }
        size_t lineFrom = 0;
        int32_t line = 0;
        edits_.clear();
        editTexts_.clear();
        // The file's bytes are still there only when the consumer asked for its lines.
        LineCursor cursor(needs_.lines ? bytes : std::string_view());
        FoundMatch& m = match_;
        do {
            size_t start = regex_.matchStart();
            size_t len = regex_.matchEnd() - start;
            std::string_view found = regex_.MatchedExpressionView();
            if (replacing) {
                const std::string replacement = regex_.ComputeReplacement();
                found_.assign(found).append(" | ").append(replacement);
                found = found_;
                edits_.push_back({start, start + len, editTexts_.size(), replacement.size()});
                editTexts_.append(replacement);
            }
            // Lines are counted forward from the previous match, never from the start.
            line += static_cast<int32_t>(CountByte(std::string_view(subject).substr(lineFrom, start - lineFrom), '\n'));
            lineFrom = start;
            m.textOffset = start;
            m.textLength = len;
            m.line = static_cast<uint64_t>(line);
            if (needs_.lines) InFile(bytes, cursor, start, start + len, m);
            if (needs_.recordTexts) {
                m.before = Otoczenie(subject, start, len, -o_.context, o_.codePage);
                m.found = found;
                m.after = Otoczenie(subject, start, len, o_.context, o_.codePage);
            }
            onMatch(static_cast<const FoundMatch&>(m));
        } while (regex_.MatchAgain());
        releaseText();
        if (replacing) {
            // Made from the matches just found: the same ones, in the same order, that
            // replacing all of them in the search text would take.
            std::vector<TextEdit> edits;
            edits.reserve(edits_.size());
            for (const Edit& e : edits_)
                edits.push_back({e.start, e.end, std::string_view(editTexts_).substr(e.textAt, e.textLen)});
            RewrittenFile(bytes, edits, o_.crlfBreaks, raw_);
            if (defer_) {
                deferred_ = true;
                return 0;
            }
            if (Allowed(o_.rewrites, path, file_, raw_, {}, {})) {
                // Written only when the file is still what was read.
                if (batch_) {
                    batch_->add(path, raw_, &file_);
                } else {
                    if (o_.rewrites) o_.rewrites->flush();
                    WriteFileAtomically(path, raw_, &file_);
                    if (o_.rewrites) o_.rewrites->afterRewrite(path);
                }
            }
        }
        return 0;
    }

    // Where the search text's [start, end) lies in the file's bytes (those of the cursor,
    // which is moved on to the line of end; both are at or after the previous match's end).
    static void InFile(std::string_view bytes, LineCursor& cursor, size_t start, size_t end, FoundMatch& m) {
        while (start >= cursor.breakEnd() && !cursor.last()) cursor.next();
        m.lineStart = cursor.fileStart();
        m.fileOffset = cursor.fileAt(start);
        while (end > cursor.breakEnd() && !cursor.last()) cursor.next();
        m.fileLength = cursor.fileAt(end) - m.fileOffset;
        m.lineEnd = cursor.fileStart() + cursor.line().size();
        m.bytes = bytes;
        m.bytesAt = 0;
    }

    // Searches the bytes (no NUL) of a file without a CR for an expression blind to line
    // breaks. Its search text differs from them only by a CR before each LF and a CR LF
    // after a last line without one, so a match lies on the same line in both: at byte s
    // of the bytes and at s plus the number of LFs before s in the search text. As no
    // match spans a line break, only some lines are searched where they can be told:
    // those that hold a required text (every match holds one), or else those where the
    // automaton of an expression of plain syntax sees a match end. Returns 0, or
    // EOVERFLOW for a search text too large for the record's positions (told at the first
    // match, as a file without one is none).
    template <class OnMatch>
    int SearchBytes(std::string_view bytes, OnMatch& onMatch) {
        const char* const b = bytes.data();
        const size_t size = bytes.size();
        const bool byTexts = !required_.empty() && !required_.holdsEmpty();
        LiteralScan::Cursor texts(required_, byTexts ? bytes : std::string_view());
        const bool byEnds = !byTexts && matchEnds_ && matchEnds_->Find(bytes, ends_, *scratch_);
        size_t nextEnd = 0;
        // A byte at or after pos on the next line to search, or npos.
        auto candidate = [&](size_t pos) {
            if (byTexts) return texts.next(pos);
            while (nextEnd < ends_.size() && ends_[nextEnd] <= pos) ++nextEnd;
            return nextEnd < ends_.size() ? ends_[nextEnd] - 1 : std::string_view::npos;
        };
        size_t pos = 0, counted = 0;
        int32_t line = 0;
        bool first = true;
        while (pos < size) {
            // The bytes searched this time: the rest, or the line of the next candidate.
            size_t from = pos, end = size;
            if (byTexts || byEnds) {
                const size_t hit = candidate(pos);
                if (hit == std::string_view::npos) break;
                if (const void* lf = memrchr(b + pos, '\n', hit - pos)) from = static_cast<const char*>(lf) - b + 1;
                const void* lf = std::memchr(b + hit, '\n', size - hit);
                end = lf ? static_cast<const char*>(lf) - b + 1 : size;
            }
            size_t start = 0, stop = 0;
            while (regex_.MatchIn(bytes.substr(0, end), from, &start, &stop)) {
                if (first) {
                    first = false;
                    if (size > kMaxSearchText / 2 && SearchTextSize(bytes) > kMaxSearchText) return EOVERFLOW;
                }
                line += static_cast<int32_t>(CountByte(std::string_view(b + counted, start - counted), '\n'));
                counted = start;
                FoundMatch& m = match_;
                m.textOffset = start + static_cast<size_t>(line);
                m.textLength = stop - start;
                m.line = static_cast<uint64_t>(line);
                m.fileOffset = start;
                m.fileLength = stop - start;
                if (needs_.lines) {
                    const void* lf = start > 0 ? memrchr(b, '\n', start) : nullptr;
                    m.lineStart = lf ? static_cast<const char*>(lf) - b + 1 : 0;
                    const void* next = std::memchr(b + start, '\n', size - start);
                    m.lineEnd = next ? static_cast<const char*>(next) - b : size;
                    m.bytes = bytes;
                    m.bytesAt = 0;
                }
                if (needs_.recordTexts) {
                    m.before = ContextBefore(bytes, start);
                    m.found = bytes.substr(start, stop - start);
                    m.after = ContextAfter(bytes, stop);
                }
                onMatch(static_cast<const FoundMatch&>(m));
                from = stop;
            }
            pos = end;
        }
        if (ends_.capacity() > kKeptEnds) ends_ = std::vector<size_t>();
        return 0;
    }

    // The context before byte at, and after it, of the bytes of a file without a CR, as
    // its search text has them. The bytes looked at reach as far as the characters asked
    // for may (4 bytes each) and a few more, so that a character is read as it is in the
    // whole text.
    size_t ContextReach() const { return 4 * static_cast<size_t>(o_.context) + 8; }
    std::string_view ContextBefore(std::string_view bytes, size_t at) {
        if (o_.context <= 0) return {};
        const size_t from = at > ContextReach() ? at - ContextReach() : 0;
        const std::string_view text = WithCrLf(bytes.substr(from, at - from), false, before_);
        return Otoczenie(text, text.size(), 0, -o_.context, o_.codePage);
    }
    std::string_view ContextAfter(std::string_view bytes, size_t at) {
        if (o_.context <= 0) return {};
        const size_t to = std::min(bytes.size(), at + ContextReach());
        const bool lastBreak = to == bytes.size() && bytes.back() != '\n';
        return Otoczenie(WithCrLf(bytes.substr(at, to - at), lastBreak, after_), 0, 0, o_.context, o_.codePage);
    }
    // Bytes without a CR as a search text has them (each LF after a CR; with lastBreak a
    // CR LF after them): the bytes themselves when that changes nothing, else out.
    static std::string_view WithCrLf(std::string_view bytes, bool lastBreak, std::string& out) {
        const char* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
        if (!lf && !lastBreak) return bytes;
        out.clear();
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        for (; lf; lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            out.append(p, size_t(lf - p)).append("\r\n", 2);
            p = lf + 1;
        }
        out.append(p, size_t(end - p));
        if (lastBreak) out.append("\r\n", 2);
        return out;
    }

    // Reads file into file_, timing it (readNs_). Sets *passedOver, with file_ left
    // empty, for a large file without any of the required texts.
    int ReadFile(const FileName& file, bool* passedOver) {
        const auto started = std::chrono::steady_clock::now();
        const int err = required_.empty() ? ReadWholeFile(file, file_, kMaxSearchText)
                                          : ReadWholeFileIfWanted(file, file_, kMaxSearchText, kPartSize,
                                                                  requiredOverlap_, holdsRequired_, passedOver);
        readNs_ += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
        return err;
    }

    const RunOptions& o_;
    const EventNeeds needs_;
    const CompiledExpression& expr_;
    PerlRegEx regex_;
    const LiteralScan& required_ = expr_.required();
    const MatchEnds* const matchEnds_ = expr_.matchEnds();
    const std::unique_ptr<MatchEnds::Scratch> scratch_ =
        matchEnds_ ? std::make_unique<MatchEnds::Scratch>(*matchEnds_) : nullptr;
    std::vector<size_t> ends_;
    static constexpr size_t kKeptEnds = size_t(1) << 16;
    // Files larger than a part are read in parts first; parts overlap so that a required
    // text across the border of two parts is seen whole in the second.
    static constexpr size_t kPartSize = 256 * 1024;
    // Buffers of this size and more are given back after each file.
    static constexpr size_t kKeptBufferSize = 1 * 1024 * 1024;
    const size_t requiredOverlap_ = std::max<size_t>(required_.longest(), 1) - 1;
    const FilePartTest holdsRequired_ = [this](std::string_view part) { return required_.HoldsAny(part); };
    const bool lineBreakBlind_ = expr_.lineBreakBlind();
    FileBuffer file_;
    FileStamp stamp_;
    FoundMatch match_;
    std::string reason_;
    RewriteBatch* batch_ = nullptr;
    bool defer_ = false, deferred_ = false;
    uint64_t readNs_ = 0;
    std::string raw_, text_, found_, before_, after_;
    // The replaced matches of the file being searched, their texts one after the
    // other in editTexts_.
    struct Edit {
        size_t start, end, textAt, textLen;
    };
    std::vector<Edit> edits_;
    std::string editTexts_;
};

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

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// A file left to the other program that changed it: named in the run's result and to
// the consumer.
void ReportNotWritten(SearchEvents& events, std::vector<std::string>& notWritten, const std::string& path,
                      const FileChangedError& e) {
    notWritten.emplace_back(e.what());
    events.onNotWritten(path, e.what());
}

// The first byte of the line count lines before the line that begins at from, and the
// end of the line count lines after the one that ends at to (its break included), in
// bytes whose lines end at CR LF, a lone CR or a lone LF.
size_t LinesBack(std::string_view bytes, size_t from, int count) {
    const char* const b = bytes.data();
    for (int i = 0; i < count && from > 0; ++i) {
        from -= from >= 2 && b[from - 1] == '\n' && b[from - 2] == '\r' ? 2 : 1;
        while (from > 0 && b[from - 1] != '\n' && b[from - 1] != '\r') --from;
    }
    return from;
}
size_t LinesOn(std::string_view bytes, size_t to, int count) {
    const char* const b = bytes.data();
    const size_t size = bytes.size();
    auto pastBreak = [&](size_t at) {
        if (at >= size) return size;
        return at + (b[at] == '\r' && at + 1 < size && b[at + 1] == '\n' ? 2 : 1);
    };
    for (int i = 0; i < count && to < size; ++i) {
        to = pastBreak(to);
        while (to < size && b[to] != '\n' && b[to] != '\r') ++to;
    }
    return pastBreak(to);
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

// A folder held open while its files are searched, so that they are opened by name in it
// (AT_FDCWD, and then their paths, when it cannot be opened). It is opened when the first
// file is: a folder whose files are all taken from an earlier one, or that has none,
// costs nothing.
class OpenFolder {
public:
    explicit OpenFolder(const std::string& path) : path_(path) {}
    ~OpenFolder() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() {
        if (fd_ == kNotOpened) fd_ = open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return fd_ >= 0 ? fd_ : AT_FDCWD;
    }

private:
    static constexpr int kNotOpened = -2;
    const std::string& path_;
    int fd_ = kNotOpened;
};

// Searches path, a file of the folder folderFd (or AT_FDCWD), into found.
void SearchInto(FileSearcher& searcher, const std::string& path, int folderFd, const EventNeeds& needs,
                FileFindings& found) {
    try {
        found.error = searcher.SzukajWPliku(
            path, [&found, &needs](const FoundMatch& m) { found.add(m, needs); }, folderFd);
        if (found.error == FileSearcher::kGaveUp) found.reason = searcher.reason();
    } catch (const std::exception& e) {
        // Nothing is written on a searching thread: what fails here is memory.
        found.error = FileSearcher::kGaveUp;
        found.reason = e.what();
    }
    if (!found.matches.empty()) found.stamp = searcher.stamp();
}

// Tells what a file gave, as searching it here would.
void Report(const std::string& path, const FileFindings& found, Reporter& rep) {
    std::string_view pool(found.pool);
    size_t at = 0;
    FoundMatch m;
    m.path = path;
    for (size_t i = 0; i < found.matches.size(); ++i) {
        const FileFindings::Match& f = found.matches[i];
        m.textOffset = f.textOffset;
        m.textLength = f.textLength;
        m.line = f.line;
        m.before = pool.substr(at, f.before);
        m.found = pool.substr(at + f.before, f.found);
        m.after = pool.substr(at + f.before + f.found, f.after);
        at += f.before + f.found + f.after;
        if (i < found.places.size()) {
            const FileFindings::Place& p = found.places[i];
            m.fileOffset = p.fileOffset;
            m.fileLength = p.fileLength;
            m.lineStart = p.lineStart;
            m.lineEnd = p.lineEnd;
            m.bytes = std::string_view(found.lines).substr(p.at, p.size);
            m.bytesAt = p.bytesAt;
        }
        rep.match(path, found.stamp, m);
    }
    rep.endFile(path);
    if (found.error) rep.fileFails(path, found.error > 0 ? found.error : 0, found.reason);
}

// A folder the walk meets again (FolderFiles::sameAs) holds the very files of the first:
// a run that only searches takes what each of them gave from here instead of reading it
// again. What a file gave is kept until every later folder has taken it, up to kLimit
// bytes in all; beyond that, and for a file not searched yet (threads run ahead), the
// later folder searches the file itself.
class SameFolderFindings {
public:
    SameFolderFindings(const std::vector<FolderFiles>& folders, bool used) : folders_(folders), used_(used) {}

    // The folder whose files a file of folder at may be taken from, or -1.
    long source(size_t at) const { return used_ ? folders_[at].sameAs : -1; }
    // Whether what the files of folder at give is kept for a later folder.
    bool keeps(size_t at) const { return used_ && folders_[at].copies > 0; }

    // Keeps what the file name of folder at gave, when a later folder is that folder.
    void keep(size_t at, std::string_view name, const FileFindings& found) {
        if (!keeps(at)) return;
        const size_t size = found.bytes() + name.size() + sizeof(Entry);
        std::lock_guard lock(m_);
        if (bytes_ + size > kLimit) return;
        auto [it, added] = kept_.try_emplace(Key(at, name), Entry{found, folders_[at].copies});
        if (added) bytes_ += size;
    }

    // What the file name of folder from gave, into found; false when it is not kept.
    bool take(long from, std::string_view name, FileFindings& found) {
        std::lock_guard lock(m_);
        auto it = kept_.find(Key(static_cast<size_t>(from), name));
        if (it == kept_.end()) return false;
        if (--it->second.left > 0) {
            found = it->second.found;
        } else {
            bytes_ -= it->second.found.bytes() + name.size() + sizeof(Entry);
            found = std::move(it->second.found);
            kept_.erase(it);
        }
        return true;
    }

private:
    struct Entry {
        FileFindings found;
        unsigned left; // later folders yet to take it
    };
    static std::string Key(size_t at, std::string_view name) {
        std::string key = std::to_string(at);
        key.push_back('/');
        key.append(name);
        return key;
    }
    static constexpr size_t kLimit = size_t(64) << 20;
    const std::vector<FolderFiles>& folders_;
    const bool used_;
    std::mutex m_;
    std::map<std::string, Entry> kept_;
    size_t bytes_ = 0;
};

// What every part of a run reads: its options, its folders, where its events go, and
// how it is stopped.
struct RunContext {
    const RunOptions& o;
    const CompiledExpression& expr;
    const std::vector<FolderFiles>& folders;
    SameFolderFindings& same;
    Reporter& rep;
    SearchEvents& events;
    const std::atomic<bool>* stop;   // tested after each folder
    const std::atomic<bool>* cancel; // tested before each file
    std::vector<std::string>& notWritten;
};

// Searches path (a file of the folder folderFd, or AT_FDCWD) on this thread, its matches
// told as they are found.
void SearchHere(RunContext& run, FileSearcher& searcher, const std::string& path, int folderFd) {
    int err = 0;
    try {
        err = searcher.SzukajWPliku(
            path, [&](const FoundMatch& m) { run.rep.match(path, searcher.stamp(), m); }, folderFd);
    } catch (const FileChangedError& e) {
        // Someone else's newer content wins; the run goes on with the next file.
        run.rep.endFile(path);
        ReportNotWritten(run.events, run.notWritten, path, e);
        return;
    }
    run.rep.endFile(path);
    if (err == FileSearcher::kGaveUp)
        run.rep.fileFails(path, 0, searcher.reason());
    else if (err)
        run.rep.fileFails(path, err, {});
}

bool SequentialFolders(RunContext& run, FileSearcher& searcher) {
    FileFindings found;
    const EventNeeds& needs = run.rep.needs();
    for (size_t at = 0; at < run.folders.size(); ++at) {
        const FolderFiles& folder = run.folders[at];
        if (Stopped(run.cancel)) return true;
        run.rep.folder(folder.path);
        bool cancelled = false;
        std::string path;
        const long source = run.same.source(at);
        OpenFolder open(folder.path);
        ForEachFileName(folder.names, [&](std::string_view name) {
            if (cancelled || (cancelled = Stopped(run.cancel))) return;
            path.assign(folder.path).append(name);
            if (source >= 0 && run.same.take(source, name, found)) {
                Report(path, found, run.rep);
            } else if (run.same.keeps(at)) {
                found = FileFindings();
                SearchInto(searcher, path, open.fd(), needs, found);
                Report(path, found, run.rep);
                run.same.keep(at, name, found);
            } else {
                SearchHere(run, searcher, path, open.fd());
            }
        });
        if (cancelled) return true;
        if (folder.error) run.rep.folderFails(folder.path, folder.error);
        run.rep.folderDone(folder.path);
        if (Stopped(run.stop)) return true;
    }
    return false;
}

// Several threads search files ahead while this one hands their records to the sink in
// exactly the order a single thread would, folder by folder; Stop is still honoured
// after the folder being reported, and the work queued beyond it is dropped.
// Files go to the threads in batches of up to 32 files of one folder, so that a thread
// takes work, and wakes the reporter, once per batch rather than once per file.
class ParallelFolders {
public:
    static bool Run(RunContext& run, FileSearcher& searcher, unsigned threads) {
        ParallelFolders p(run.o, run.rep.needs(), run.expr, run.folders, run.same);
        std::vector<std::thread> workers;
        try {
            for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&p] { p.work(); });
            workers.emplace_back([&p] { p.prefetch(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started do the work.
            if (workers.empty()) {
                p.finish();
                return SequentialFolders(run, searcher);
            }
        }
        bool stopped = false;
        try {
            stopped = p.report(run, searcher);
        } catch (...) {
            p.finish();
            for (auto& t : workers) t.join();
            throw;
        }
        p.finish();
        for (auto& t : workers) t.join();
        return stopped;
    }

private:
    struct FileJob {
        std::string_view name;
        FileFindings found;
        // In a replacing run: the file as read (its stamp even when it has no match), and
        // when it is to be rewritten, its bytes as read and as they are to be written.
        FileStamp stamp;
        bool rewrite = false;
        FileBuffer readAs;
        std::string bytes;
        std::string oldHash, newHash; // of readAs and bytes, when the observer wants them
    };
    // Consecutive files of one folder; the first and last batch of a folder carry its
    // start and its end.
    struct Batch {
        const FolderFiles* folder = nullptr;
        bool first = false, last = false;
        bool done = false;
        size_t held = 0; // bytes its results hold
        std::vector<FileJob> files;
    };
    static constexpr size_t kHeldLimit = size_t(16) << 20, kSplitBytes = size_t(1) << 20;

    ParallelFolders(const RunOptions& o, const EventNeeds& needs, const CompiledExpression& expr,
                    const std::vector<FolderFiles>& folders, SameFolderFindings& same)
        : o_(o), needs_(needs), expr_(expr), folders_(folders), same_(same) {}

    void work() {
        // The expression compiled once for the run, each worker matching with its own
        // state.
        FileSearcher searcher(o_, needs_, expr_);
        if (o_.replace) searcher.deferRewrites();
        std::string path;
        std::unique_lock lock(m_);
        for (;;) {
            // Batches already done (a folder without files) or reported are passed over.
            ++idle_;
            // Results waiting to be reported are held to about kHeldLimit bytes: beyond
            // it only the batch the reporter waits for is taken.
            cv_.wait(lock, [&] {
                while (next_ < jobs_.size() && (!jobs_[next_] || jobs_[next_]->done)) ++next_;
                return finished_ || (next_ < jobs_.size() && (held_ < kHeldLimit || next_ == reported_));
            });
            --idle_;
            if (next_ >= jobs_.size()) return;
            Batch* batch = jobs_[next_++].get();
            lock.unlock();
            const uint64_t readBefore = searcher.readNanoseconds();
            const size_t filesBefore = batch->files.size();
            const size_t folderAt = static_cast<size_t>(batch->folder - folders_.data());
            const long source = same_.source(folderAt);
            OpenFolder open(batch->folder->path);
            for (size_t i = 0; i < batch->files.size(); ++i) {
                FileJob& job = batch->files[i];
                if (source < 0 || !same_.take(source, job.name, job.found)) {
                    path.assign(batch->folder->path).append(job.name);
                    SearchInto(searcher, path, open.fd(), needs_, job.found);
                    same_.keep(folderAt, job.name, job.found);
                }
                if (o_.replace) {
                    job.stamp = searcher.readStamp();
                    job.rewrite = searcher.takeRewrite(job.readAs, job.bytes);
                    if (job.rewrite && o_.rewrites && o_.rewrites->wantsHashes()) {
                        job.oldHash = Sha256Hex(job.readAs.view());
                        job.newHash = Sha256Hex(job.bytes);
                    }
                }
                batch->held += job.found.bytes() + job.readAs.size() + job.bytes.capacity();
                // A batch whose results grow large is handed over at once; the rest of its
                // files become a batch of their own, which this thread goes on with.
                if (batch->held >= kSplitBytes && i + 1 < batch->files.size()) {
                    auto rest = std::make_unique<Batch>();
                    rest->folder = batch->folder;
                    rest->last = std::exchange(batch->last, false);
                    rest->files.assign(std::make_move_iterator(batch->files.begin() + static_cast<ptrdiff_t>(i) + 1),
                                       std::make_move_iterator(batch->files.end()));
                    batch->files.resize(i + 1);
                    Batch* next = rest.get();
                    lock.lock();
                    size_t at = reported_;
                    while (jobs_[at].get() != batch) ++at;
                    jobs_.insert(jobs_.begin() + static_cast<ptrdiff_t>(at) + 1, std::move(rest));
                    if (next_ > at) ++next_; // taken, by this thread
                    if (prefetch_ > at) ++prefetch_;
                    const bool wake = finishBatch(batch);
                    lock.unlock();
                    if (wake) doneCv_.notify_one();
                    batch = next;
                    i = static_cast<size_t>(-1);
                }
            }
            readFiles_.fetch_add(filesBefore, std::memory_order_relaxed);
            readNs_.fetch_add(searcher.readNanoseconds() - readBefore, std::memory_order_relaxed);
            lock.lock();
            if (finishBatch(batch)) {
                // Woken out of the lock, the reporter does not wait for it.
                lock.unlock();
                doneCv_.notify_one();
                lock.lock();
            }
        }
    }

    // Asks the system to read ahead the files the threads come to next, while reading
    // waits for the disk (a cold cache): the disk then has more to do at once than one
    // request per thread. While files come from memory it only looks, now and then.
    void prefetch() {
        std::vector<std::string> paths;
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait_for(lock, std::chrono::milliseconds(5));
            if (finished_) return;
            const uint64_t files = readFiles_.load(std::memory_order_relaxed);
            if (files < 64 || readNs_.load(std::memory_order_relaxed) / files < kSlowReadNs) continue;
            // A few batches ahead of the threads, never behind them.
            if (prefetch_ < next_) prefetch_ = next_;
            while (prefetch_ < jobs_.size() && prefetch_ < next_ + kPrefetchBatches && !finished_) {
                const Batch* batch = jobs_[prefetch_++].get();
                if (!batch || batch->done) continue;
                paths.clear();
                for (const FileJob& job : batch->files) paths.push_back(batch->folder->path + std::string(job.name));
                lock.unlock();
                for (const std::string& path : paths) {
                    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                    if (fd < 0) continue;
                    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
                    close(fd);
                }
                lock.lock();
                if (prefetch_ < next_) prefetch_ = next_;
            }
        }
    }

    // Marks a batch searched (the lock held); true when the reporter is to be woken. The
    // reporter, waiting for the batch at its head, is woken when that batch is done and
    // there is a run of batches to report at once, or the threads are about to run out of
    // batches to take, or results pile up: each wake takes a processor from a searching
    // thread.
    bool finishBatch(Batch* batch) {
        batch->done = true;
        held_ += batch->held;
        if (!reporterWaiting_ || reported_ >= jobs_.size() || !jobs_[reported_]->done) return false;
        size_t run = 0;
        for (size_t i = reported_; i < jobs_.size() && run < kWakeBatches && jobs_[i]->done; ++i) ++run;
        while (next_ < jobs_.size() && (!jobs_[next_] || jobs_[next_]->done)) ++next_;
        return run >= kWakeBatches || jobs_.size() - next_ < kWakeBatches || held_ >= kHeldLimit / 2;
    }

    void finish() {
        std::lock_guard lock(m_);
        finished_ = true;
        next_ = jobs_.size(); // drop what nobody has started
        cv_.notify_all();
    }

    // Queues the folders' files ahead of the workers, at most about kAhead files in
    // flight, and reports the batches in order, taking every finished one at the head
    // at once.
    bool report(RunContext& run, FileSearcher& searcher) {
        const std::vector<FolderFiles>& folders = run.folders;
        const std::atomic<bool>* cancel = run.cancel;
        // A replacing run holds the files to rewrite until they are written: fewer ahead.
        const size_t kAhead = o_.replace ? 256 : 1024;
        constexpr size_t kBatch = 32;
        // The files (device, inode) this run has rewritten: a thread that read one of
        // them ahead may have read it before its rewrite, so such a file is searched
        // again here, in its turn (a folder named twice, a link into the tree).
        std::set<std::pair<uint64_t, uint64_t>> rewritten;
        auto key = [](const FileStamp& st) { return std::make_pair(st.device, st.inode); };
        size_t nextFolder = 0;
        size_t pending = 0; // files queued, not yet reported
        std::vector<std::unique_ptr<Batch>> ready, queued;
        size_t freed = 0; // bytes of results reported since the workers were last told
        std::string path;
        for (;;) {
            if (Stopped(cancel)) return true;
            while (nextFolder < folders.size() && pending < kAhead) {
                const FolderFiles& folder = folders[nextFolder++];
                auto batch = std::make_unique<Batch>();
                batch->folder = &folder;
                batch->first = true;
                ForEachFileName(folder.names, [&](std::string_view name) {
                    if (batch->files.size() == kBatch) {
                        queued.push_back(std::move(batch));
                        batch = std::make_unique<Batch>();
                        batch->folder = &folder;
                    }
                    batch->files.emplace_back().name = name;
                    ++pending;
                });
                batch->last = true;
                queued.push_back(std::move(batch));
            }
            if (!queued.empty()) {
                for (auto& b : queued) b->done = b->files.empty();
                bool wake = false;
                {
                    std::lock_guard lock(m_);
                    for (auto& b : queued) jobs_.push_back(std::move(b));
                    wake = idle_ > 0;
                }
                if (wake) cv_.notify_all();
                queued.clear();
            }
            if (reported_ == jobs_.size() && nextFolder == folders.size()) return false;
            {
                std::unique_lock lock(m_);
                auto headReady = [&] { return reported_ < jobs_.size() && jobs_[reported_]->done; };
                if (!headReady()) {
                    reporterWaiting_ = true;
                    doneCv_.wait(lock, headReady);
                    reporterWaiting_ = false;
                }
                while (headReady()) ready.push_back(std::move(jobs_[reported_++]));
            }
            for (std::unique_ptr<Batch>& batch : ready) {
                if (Stopped(cancel)) return true;
                const FolderFiles& folder = *batch->folder;
                if (batch->first) run.rep.folder(folder.path);
                size_t passedOver = 0;
                for (FileJob& job : batch->files) {
                    --pending;
                    if (o_.replace && job.stamp.valid() && rewritten.count(key(job.stamp))) {
                        if (Stopped(cancel)) return true;
                        path.assign(folder.path).append(job.name);
                        SearchHere(run, searcher, path, AT_FDCWD);
                        if (searcher.readStamp().valid()) rewritten.insert(key(searcher.readStamp()));
                        continue;
                    }
                    if (job.found.matches.empty() && !job.found.error) {
                        ++passedOver;
                        continue;
                    }
                    if (Stopped(cancel)) return true;
                    path.assign(folder.path).append(job.name);
                    Report(path, job.found, run.rep);
                    if (job.rewrite) {
                        rewritten.insert(key(job.stamp));
                        try {
                            if (Allowed(o_.rewrites, path, job.readAs, job.bytes, job.oldHash, job.newHash))
                                searcher.rewriteBatch().add(path, job.bytes, std::move(job.readAs));
                        } catch (const FileChangedError& e) {
                            // Someone else's newer content wins; the run goes on.
                            ReportNotWritten(run.events, run.notWritten, path, e);
                        }
                    }
                }
                run.rep.passedOver(passedOver);
                const bool folderDone = batch->last;
                freed += batch->held;
                batch.reset(); // its records are out: free them
                if (folderDone) {
                    if (folder.error) run.rep.folderFails(folder.path, folder.error);
                    run.rep.folderDone(folder.path);
                    if (Stopped(run.stop)) return true;
                }
            }
            ready.clear();
            if (freed > 0) {
                bool wake = false;
                {
                    std::lock_guard lock(m_);
                    held_ -= freed;
                    wake = idle_ > 0;
                }
                freed = 0;
                if (wake) cv_.notify_all();
            }
        }
    }

    const RunOptions& o_;
    const EventNeeds needs_;
    const CompiledExpression& expr_;
    const std::vector<FolderFiles>& folders_;
    SameFolderFindings& same_;
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    std::deque<std::unique_ptr<Batch>> jobs_;
    size_t next_ = 0, reported_ = 0;
    size_t held_ = 0; // bytes the results of finished batches hold
    size_t prefetch_ = 0; // the next batch to read ahead
    // Files the threads have read, and the time reading them took.
    std::atomic<uint64_t> readFiles_{0}, readNs_{0};
    static constexpr uint64_t kSlowReadNs = 40000;
    static constexpr size_t kPrefetchBatches = 8;
    static constexpr size_t kWakeBatches = 8;
    int idle_ = 0;                 // workers waiting for a job
    bool reporterWaiting_ = false; // the reporter waits for the job at its head
    bool finished_ = false;
};

} // namespace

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
    const std::vector<FolderFiles> folders = WalkFolders(o.folders, o.subfolders, o.mask, o.codePage, threads);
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
        }});
    if (o.replace) searcher.setRewriteBatch(&batch);
    bool stopped = false;
    // A run that only searches reads a folder met again only once; a replacing run
    // searches each file in its turn, since an earlier name of it may have been rewritten.
    SameFolderFindings same(folders, !o.replace);
    RunContext run{o, expr, folders, same, rep, events, stop, cancel, result.notWritten};
    auto counts = [&] {
        result.summary.files = rep.files;
        result.summary.matches = rep.matches;
        result.summary.searched = rep.searched;
        result.summary.failed = rep.failed;
    };
    try {
        if (threads <= 1)
            stopped = SequentialFolders(run, searcher);
        else
            stopped = ParallelFolders::Run(run, searcher, threads);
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
    value_ = 1;
    sink_.onValue(value_);
    sink_.onClear();
    sink_.onStatus(RunStatus::TworzenieListyPlikow, {});
}

void RecordEvents::onFoldersListed(size_t folders) {
    sink_.onMax(static_cast<int>(std::min<size_t>(folders, INT_MAX)));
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

void RecordEvents::onFolderDone(const RunProgress&) { sink_.onValue(++value_); }

void RecordEvents::onSummary(const RunSummary& summary) {
    sink_.onSummary(summary);
    sink_.onStatus(RunStatus::ZnalezionoWPlikach, {});
    sink_.onEndSound();
}

} // namespace kwerda
