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
        // stays small over a tree of large files without a match. Where the run allows
        // it, a large file is searched in parts instead, and no record's position limits
        // it.
        bool passedOver = false;
        const auto started = std::chrono::steady_clock::now();
        const FileName name =
            folderFd == AT_FDCWD ? FileName(path) : FileName(folderFd, path.c_str() + path.rfind('/') + 1);
        OpenedFile opened;
        if (int err = OpenForReading(name, inParts_ ? SIZE_MAX : kMaxSearchText, &opened.fd, &opened.stamp)) {
            AddReadTime(started);
            return err;
        }
        if (inParts_ && static_cast<uint64_t>(opened.stamp.size) > o_.largeFilePart) {
            AddReadTime(started);
            stamp_ = opened.stamp;
            return SearchInParts(path, opened.fd, onMatch);
        }
        if (int err = ReadFile(opened, &passedOver, started)) return err;
        opened.close();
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
            const int err = SearchBytes(bytes, onMatch, WholeFile(bytes));
            if (file_.size() >= kKeptBufferSize) file_ = FileBuffer();
            return err;
        }
        return SearchText(path, bytes, onMatch, WholeFile(bytes), replacing);
    }

    // Where the bytes being searched lie in the file: a large file is searched in parts,
    // each of whose matches is told at its place in the whole file.
    struct PartAt {
        // The part's first byte in the file, its line (from 0) and its place in the
        // file's search text.
        uint64_t file = 0, line = 0, text = 0;
        // The bytes of the file kept around the part, from byte bytesAt of the file on:
        // the lines before and after its matches that the consumer wants are there.
        std::string_view bytes;
        uint64_t bytesAt = 0;
        bool whole = true; // the part is the whole file (its text up to the first NUL)
    };
    static PartAt WholeFile(std::string_view bytes) { return PartAt{0, 0, 0, bytes, 0, true}; }

    // Searches bytes (no NUL) in their search text, from the line of the first match found
    // in them when the expression is blind to line breaks. A whole file is rewritten when
    // replacing; a part of one is never.
    template <class OnMatch>
    int SearchText(const std::string& path, std::string_view bytes, OnMatch& onMatch, const PartAt& at,
                   bool replacing) {
        size_t firstInBytes = 0;
        if (lineBreakBlind_ && !regex_.MatchesIn(bytes, &firstInBytes)) return 0;
        // A whole file's search text may still be (up to twice) too large: positions
        // beyond the record's fields are refused, never cut or wrapped.
        if (at.whole && bytes.size() > kMaxSearchText / 2 && SearchTextSize(bytes) > kMaxSearchText)
            return EOVERFLOW;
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
        if (at.whole && !replacing && !needs_.lines && file_.size() >= kKeptBufferSize) file_ = FileBuffer();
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
        uint64_t line = 0;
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
            line += CountByte(std::string_view(subject).substr(lineFrom, start - lineFrom), '\n');
            lineFrom = start;
            m.textOffset = at.text + start;
            m.textLength = len;
            m.line = at.line + line;
            if (needs_.lines) InFile(bytes, cursor, start, start + len, at, m);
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
    static void InFile(std::string_view bytes, LineCursor& cursor, size_t start, size_t end, const PartAt& at,
                       FoundMatch& m) {
        while (start >= cursor.breakEnd() && !cursor.last()) cursor.next();
        const size_t lineStart = cursor.fileStart(), fileOffset = cursor.fileAt(start);
        while (end > cursor.breakEnd() && !cursor.last()) cursor.next();
        m.fileOffset = at.file + fileOffset;
        m.fileLength = cursor.fileAt(end) - fileOffset;
        m.lineStart = at.file + lineStart;
        m.lineEnd = at.file + cursor.fileStart() + cursor.line().size();
        m.bytes = at.bytes;
        m.bytesAt = at.bytesAt;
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
    int SearchBytes(std::string_view bytes, OnMatch& onMatch, const PartAt& at) {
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
        uint64_t line = 0;
        bool first = at.whole;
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
                line += CountByte(std::string_view(b + counted, start - counted), '\n');
                counted = start;
                FoundMatch& m = match_;
                m.textOffset = at.text + start + line;
                m.textLength = stop - start;
                m.line = at.line + line;
                m.fileOffset = at.file + start;
                m.fileLength = stop - start;
                if (needs_.lines) {
                    const void* lf = start > 0 ? memrchr(b, '\n', start) : nullptr;
                    m.lineStart = at.file + (lf ? static_cast<const char*>(lf) - b + 1 : 0);
                    const void* next = std::memchr(b + start, '\n', size - start);
                    m.lineEnd = at.file + (next ? static_cast<const char*>(next) - b : size);
                    m.bytes = at.bytes;
                    m.bytesAt = at.bytesAt;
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

    // A file held open while it is read or searched.
    struct OpenedFile {
        int fd = -1;
        FileStamp stamp;
        void close() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        ~OpenedFile() { close(); }
    };

    void AddReadTime(std::chrono::steady_clock::time_point started) {
        readNs_ += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    }

    // Reads the opened file into file_, timing it from started (readNs_). Sets
    // *passedOver, with file_ left empty, for a large file without any of the required
    // texts.
    int ReadFile(const OpenedFile& file, bool* passedOver, std::chrono::steady_clock::time_point started) {
        const int err = required_.empty()
                            ? ReadOpenedFile(file.fd, file.stamp, file_, kMaxSearchText)
                            : ReadOpenedFileIfWanted(file.fd, file.stamp, file_, kMaxSearchText, kPartSize,
                                                     requiredOverlap_, holdsRequired_, passedOver);
        AddReadTime(started);
        return err;
    }

    // Searches a large file, open as fd, in parts that end after a line break (never
    // between a CR and its LF; a line longer than a part lengthens its part), each part
    // as a whole file is searched and its matches told at their places in the file, so
    // that what is told is what searching the file whole would tell. Memory stays near
    // a part's size whatever the file's. The text ends at the first NUL, as a whole
    // file's does; the lines the consumer wants around a match (EventNeeds::linesAround)
    // are kept from the part before and read ahead from the next. Only for a run that
    // needs no record texts, replaces nothing and whose expression is blind to line
    // breaks, so that no match spans two parts. Returns 0, or the errno of a failed read.
    template <class OnMatch>
    int SearchInParts(const std::string& path, int fd, OnMatch& onMatch) {
        if (o_.skipBinary) {
            // Passed over whole, as when read whole, however far on the test fails.
            bool binary = false;
            if (int err = BinaryTest(fd, &binary)) return err;
            if (binary || lseek(fd, 0, SEEK_SET) != 0) return binary ? 0 : errno;
        }
        const size_t part = PartBytes();
        const int around = needs_.lines ? std::max(needs_.linesAround, 0) : 0;
        FileBuffer& buf = parts_;
        buf.setSize(0);
        size_t filled = 0, start = 0, target = part;
        // Of the part being gathered: its bytes before scanned are looked through for line
        // breaks (and, in a line longer than a part, for a NUL), and its last break whole
        // ends at lastBreak (start when it has none).
        size_t scanned = 0, lastBreak = 0;
        uint64_t bufAt = 0;
        PartAt at;
        at.whole = false;
        bool end = false;
        for (;;) {
            while (!end && filled < target) {
                char* const p = buf.reserve(target);
                const auto started = std::chrono::steady_clock::now();
                const ssize_t n = read(fd, p + filled, target - filled);
                AddReadTime(started);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    const int err = errno;
                    parts_ = FileBuffer();
                    return err;
                }
                if (n == 0)
                    end = true;
                else
                    filled += static_cast<size_t>(n);
                buf.setSize(filled);
            }
            const std::string_view kept = buf.view();
            size_t stop = filled;
            if (!end) {
                // After the last line break read whole (a CR at the end may be the first
                // half of a CR LF), less the lines after it that the consumer wants.
                const size_t to = filled - (kept[filled - 1] == '\r' ? 1 : 0);
                if (const size_t b = BreakEndBefore(kept, scanned, to); b > scanned) lastBreak = b;
                stop = lastBreak > start ? LinesBack(kept, lastBreak, around) : start;
                if (stop <= start) {
                    // A line longer than a part, or lines wanted after it not read yet: the
                    // part goes on, unless the text ends at a NUL in what was read.
                    if (const void* z = std::memchr(kept.data() + scanned, 0, to - scanned)) {
                        filled = static_cast<size_t>(static_cast<const char*>(z) - kept.data());
                        buf.setSize(filled);
                        end = true;
                    }
                    scanned = to;
                    target = filled + part;
                    continue;
                }
            }
            // The text ends at the first NUL: the part's lines are counted in the same
            // look for one, and the lines read after it are looked through for one too.
            std::string_view bytes = kept.substr(start, stop - start);
            size_t nul = std::string_view::npos;
            const LineCount lines = CountLines(bytes, &nul);
            if (nul == std::string_view::npos && !end) {
                if (const void* z = std::memchr(kept.data() + stop, 0, filled - stop))
                    nul = static_cast<size_t>(static_cast<const char*>(z) - (kept.data() + start));
            }
            if (nul != std::string_view::npos) {
                filled = start + nul;
                buf.setSize(filled);
                end = true;
                if (filled > stop) continue; // the rest, up to the NUL, is the last part
                bytes = bytes.substr(0, nul);
            }
            if (!bytes.empty()) {
                at.bytes = buf.view();
                at.bytesAt = bufAt;
                if (int err = SearchPart(path, bytes, onMatch, at)) return err;
                at.file += bytes.size();
                at.line += lines.breaks;
                at.text += lines.textSize;
            }
            if (end) break;
            // Kept for the next part: the lines before it that the consumer wants.
            const size_t keep = LinesBack(kept, stop, around);
            char* const p = buf.reserve(0);
            std::memmove(p, p + keep, filled - keep);
            filled -= keep;
            buf.setSize(filled);
            bufAt += keep;
            start = scanned = lastBreak = stop - keep;
            target = start + part;
        }
        parts_ = FileBuffer();
        return 0;
    }

    // One part of a large file (no NUL, ending after a line break or at the text's end),
    // searched as a whole file without a NUL is.
    template <class OnMatch>
    int SearchPart(const std::string& path, std::string_view bytes, OnMatch& onMatch, const PartAt& at) {
        if (!required_.empty() && !required_.HoldsAny(bytes)) return 0;
        if (!std::memchr(bytes.data(), '\r', bytes.size())) return SearchBytes(bytes, onMatch, at);
        return SearchText(path, bytes, onMatch, at, false);
    }

    // The end of the last line break in bytes [from, to): the byte after its LF, or after
    // a lone CR; from when there is none (a break at from ends after it).
    static size_t BreakEndBefore(std::string_view bytes, size_t from, size_t to) {
        if (to <= from) return from;
        const char* const b = bytes.data();
        const void* lf = memrchr(b + from, '\n', to - from);
        const size_t afterLf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) + 1 : from;
        // Only a lone CR after the last LF can end a later line.
        const void* cr = memrchr(b + afterLf, '\r', to - afterLf);
        return cr ? static_cast<size_t>(static_cast<const char*>(cr) - b) + 1 : afterLf;
    }

    // Reads the open file to its end, testing it as IsBinaryContent tests a file read whole.
    int BinaryTest(int fd, bool* binary) {
        *binary = false;
        char* const p = parts_.reserve(kPartSize);
        for (;;) {
            const auto started = std::chrono::steady_clock::now();
            const ssize_t n = read(fd, p, kPartSize);
            AddReadTime(started);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return 0;
            if (IsBinaryContent(std::string_view(p, static_cast<size_t>(n)))) {
                *binary = true;
                return 0;
            }
        }
    }

    // The bytes of a part: small enough to stay in the processor's caches between the
    // reading and the searching, never more than the size from which a file is large.
    size_t PartBytes() const { return std::max<size_t>(std::min(o_.largeFilePart, kLargePart), 1); }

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
    // Parts of a file searched in parts (SearchInParts).
    static constexpr size_t kLargePart = 1024 * 1024;
    // Buffers of this size and more are given back after each file.
    static constexpr size_t kKeptBufferSize = 1 * 1024 * 1024;
    const size_t requiredOverlap_ = std::max<size_t>(required_.longest(), 1) - 1;
    const FilePartTest holdsRequired_ = [this](std::string_view part) { return required_.HoldsAny(part); };
    const bool lineBreakBlind_ = expr_.lineBreakBlind();
    // Large files are searched in parts (SearchInParts).
    const bool inParts_ = !needs_.recordTexts && !o_.replace && lineBreakBlind_;
    FileBuffer file_, parts_;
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
