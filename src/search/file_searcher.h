#pragma once
// The per-file searcher: reads a file, finds the expression's matches in it (in its bytes
// where that gives the same matches, else in its search text), tells each with what the
// run's consumer needs, and rewrites the file in a replacing run.
#include "platform/file_io.h"
#include "search/compiled_expression.h"
#include "search/folders.h"
#include "search/rewrite.h"
#include "search/search_events.h"
#include "search/search_run.h"
#include "search/search_text.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>

namespace kwerda {

// The largest search text whose positions and lengths the record's 32-bit fields hold.
constexpr size_t kMaxSearchText = INT32_MAX;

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
            if (RewriteAllowed(o_.rewrites, path, file_, raw_, {}, {})) {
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

} // namespace kwerda
