/*
 * Formats search results into one of several output styles: grep-style lines with optional
 * context, headings, colour and columns; one line per match; file names only; per-file counts of
 * lines or matches; or one JSON message per line of output. Calls come in order: beginFile for
 * each file, then match for each of its matches in order of start with the text around it, then
 * endFile, and summary once at the very end. Matched lines gather into an open block whose bytes
 * are copied into held_ and viewed through text_. A match on a later line prints the block with
 * its context and starts a new one. All output collects in out_ and goes to the write callback in
 * large pieces. ProgressLine separately redraws a single throttled status line in place.
 */
#include "cli/printers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kwerda {

namespace {

// out_ is handed to the write callback once it holds at least this many bytes (64 KiB), so small
// lines are not written one by one.
constexpr size_t kWriteAt = 64 * 1024;

// Terminal colours, as ripgrep picks them: paths magenta, numbers green, matches bold red.
constexpr std::string_view kPathColor = "\x1b[35m";
constexpr std::string_view kNumberColor = "\x1b[32m";
constexpr std::string_view kMatchColor = "\x1b[1;31m";
constexpr std::string_view kReset = "\x1b[0m";

// 24 bytes fit the 20 decimal digits of any uint64_t, so to_chars cannot run out of room here.
void AppendNumber(std::string& out, uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// The JSON string of valid UTF-8, quotes included.
void AppendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    // Bytes that need no escape are copied as whole runs from plain up to the next escaped byte;
    // bytes at or above 0x80 pass through as they are, which is why the input must already be
    // valid UTF-8.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The run before this byte goes out first, so escapes stay in their place among the plain
        // bytes.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void AppendDuration(std::string& out, std::chrono::nanoseconds d) {
    // A negative duration is printed as zero. For 1,002,345,678 ns the fields are secs 1, nanos
    // 2345678 and human "1.002345s".
    const uint64_t ns = d.count() > 0 ? static_cast<uint64_t>(d.count()) : 0;
    out += "{\"secs\":";
    AppendNumber(out, ns / 1000000000);
    out += ",\"nanos\":";
    AppendNumber(out, ns % 1000000000);
    out += ",\"human\":\"";
    AppendNumber(out, ns / 1000000000);
    out += '.';
    // The microseconds are left-padded to six digits, so 2345 prints as 002345 and not as 2345.
    std::string micros = std::to_string((ns % 1000000000) / 1000);
    out.append(6 - micros.size(), '0').append(micros);
    out += "s\"}";
}

// The end of a JSON "stats" object, shared by a file's end and the summary: the bytes
// searched when known, then the bytes printed, matched lines and matches, closing the
// message.
void AppendStatsTail(std::string& out, int64_t bytesSearched, uint64_t printed, uint64_t lines, uint64_t matches) {
    // A negative count means the bytes searched are unknown, and the field is then left out
    // entirely.
    if (bytesSearched >= 0) {
        out += ",\"bytes_searched\":";
        AppendNumber(out, static_cast<uint64_t>(bytesSearched));
    }
    out += ",\"bytes_printed\":";
    AppendNumber(out, printed);
    out += ",\"matched_lines\":";
    AppendNumber(out, lines);
    out += ",\"matches\":";
    AppendNumber(out, matches);
    // This closes the stats object, the data object and the message itself; the newline keeps each
    // JSON message on its own line.
    out += "}}}\n";
}

} // namespace

// Accepts only strict UTF-8. It rejects overlong forms (C0, C1, E0 followed by less than A0, F0
// followed by less than 90), surrogates (ED followed by more than 9F), code points above U+10FFFF,
// and truncated sequences. Empty input is valid.
bool ValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t n;
        unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
        // n counts the continuation bytes after the lead byte. Only the second byte gets the
        // narrowed lo..hi range; any later bytes need only the 10xxxxxx form.
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c == 0xE0) n = 2, lo = 0xA0;
        else if (c == 0xED) n = 2, hi = 0x9F; // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) n = 2;
        else if (c == 0xF0) n = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 3;
        else if (c == 0xF4) n = 3, hi = 0x8F; // nothing beyond U+10FFFF
        else return false;
        // Fewer than n+1 bytes left means the sequence is cut off at the end of the input.
        if (static_cast<size_t>(end - p) <= n) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (size_t i = 2; i <= n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n + 1;
    }
    return true;
}

// Standard base64 with '=' padding; every 3 input bytes become 4 characters.
void AppendBase64(std::string& out, std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A single trailing byte gives two characters and "==". For example "M" (0x4D) gives v>>18 =
    // 19 ('T') and (v>>12)&63 = 16 ('Q'), so "TQ==".
    if (n - i == 1) {
        const uint32_t v = uint32_t(p[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
}

// Valid UTF-8 becomes {"text":...} and anything else becomes {"bytes":...} in base64, so the JSON
// stays valid whatever the file holds. Empty input becomes {"text":""}.
void AppendJsonData(std::string& out, std::string_view bytes) {
    if (ValidUtf8(bytes)) {
        out += "{\"text\":";
        AppendJsonString(out, bytes);
    } else {
        out += "{\"bytes\":\"";
        AppendBase64(out, bytes);
        out += '"';
    }
    out += '}';
}

// known must point to writable storage.
bool ColorWanted(std::string_view when, bool terminal, const char* noColor, bool* known) {
    *known = true;
    if (when == "always") return true;
    if (when == "never") return false;
    // In auto mode colour needs a terminal, and it is turned off by a non-null, non-empty noColor
    // string.
    if (when == "auto") return terminal && !(noColor && *noColor);
    *known = false;
    return false;
}

// The options are normalised once so that later code can test before, after, heading and color
// without checking the mode again. Context applies only to Grep and Json, headings only to Grep,
// and Json never gets colour.
Printer::Printer(PrintOptions options, Write write) : o_(options), write_(std::move(write)) {
    if (o_.mode != PrintMode::Grep && o_.mode != PrintMode::Json) o_.before = o_.after = 0;
    if (o_.mode != PrintMode::Grep) o_.heading = false;
    if (o_.mode == PrintMode::Json) o_.color = false;
}

namespace {

// Where the line that holds pos begins, in t. The LF of a CR LF belongs to the line the
// CR ends.
// A pos beyond t (in the line break after the bytes given) is on t's last line.
uint64_t LineStartIn(const PrintText& t, uint64_t pos) {
    const char* const b = t.bytes.data();
    // pos must not be below t.base. A pos past the held bytes is clamped to their end.
    size_t p = static_cast<size_t>(std::min<uint64_t>(pos - t.base, t.bytes.size()));
    // Stepping from the LF of a CR LF back to its CR makes the search below find the start of the
    // line that CR ends.
    if (p < t.bytes.size() && b[p] == '\n' && p > 0 && b[p - 1] == '\r') --p;
    // The last LF before p, then a CR after it.
    const void* lf = p ? memrchr(b, '\n', p) : nullptr;
    const size_t from = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) + 1 : 0;
    // A lone CR also ends a line. For "a\rb" at base 0 and pos 2 there is no LF, the CR is at 1,
    // and the line starts at 2.
    const void* cr = p > from ? memrchr(b + from, '\r', p - from) : nullptr;
    return t.base + (cr ? static_cast<size_t>(static_cast<const char*>(cr) - b) + 1 : from);
}

// Where the line that holds pos ends: its line break, or the end of t.
uint64_t LineEndIn(const PrintText& t, uint64_t pos) {
    const char* const b = t.bytes.data();
    const size_t n = t.bytes.size();
    size_t p = static_cast<size_t>(std::min<uint64_t>(pos - t.base, n));
    // For "a\r\nb", pos 2 (the LF) yields end 1, the CR. The line end never includes its break.
    if (p < n && b[p] == '\n' && p > 0 && b[p - 1] == '\r') return t.base + p - 1;
    // The first LF from p, then a CR before it.
    const void* lf = std::memchr(b + p, '\n', n - p);
    const size_t to = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) : n;
    // Whichever comes first, a CR or the LF, ends the line, so for "a\r\nb" and pos 0 the end is
    // 1.
    const void* cr = std::memchr(b + p, '\r', to - p);
    return t.base + (cr ? static_cast<size_t>(static_cast<const char*>(cr) - b) : to);
}

// The start of the line after the one that ends at end (its line break), or the end of t.
uint64_t NextLineIn(const PrintText& t, uint64_t end) {
    // end is expected to be a line end from LineEndIn. At or past the held bytes there is no next
    // line, so the result is the end of t.
    const size_t p = static_cast<size_t>(end - t.base), n = t.bytes.size();
    if (p >= n) return t.base + n;
    // A CR LF break is skipped as two bytes and any other break as one.
    if (t.bytes[p] == '\r' && p + 1 < n && t.bytes[p + 1] == '\n') return end + 2;
    return end + 1;
}

} // namespace

uint64_t Printer::lineStart(uint64_t pos) const { return LineStartIn(text_, pos); }
uint64_t Printer::lineEnd(uint64_t pos) const { return LineEndIn(text_, pos); }
uint64_t Printer::nextLine(uint64_t end) const { return NextLineIn(text_, end); }

uint64_t Printer::lines() const {
    // JSON gives each line with its line break, and grep lines with context need to see
    // where one line ends and the next begins to join groups that touch.
    const uint64_t context = std::max(o_.before, o_.after);
    // For example, Grep with before 2 and after 3 gives 4, Json without context gives 1, and every
    // other mode gives 0.
    if (o_.mode == PrintMode::Json) return std::max<uint64_t>(context, 1);
    if (o_.mode == PrintMode::Grep && context > 0) return context + 1;
    return 0;
}

// Must be called before the first match of each file; it drops everything held from the file
// before. The path is JSON-encoded once here and reused by every message.
void Printer::beginFile(std::string_view path) {
    path_.assign(path);
    pathJson_.clear();
    if (o_.mode == PrintMode::Json) AppendJsonData(pathJson_, path_);
    held_.clear();
    text_ = {};
    blockOpen_ = false;
    spans_.clear();
    printedInFile_ = false;
    afterLeft_ = 0;
    fileBegun_ = false;
    fileMatches_ = fileLines_ = 0;
    // This records how much output came before this file, so endFile can report the bytes printed
    // for this file alone.
    fileOutStart_ = bytesPrinted_ + out_.size();
}

// Copies the part of around that the block needs: the before-context lines, the matched lines with
// their final break, and the after-context lines.
void Printer::hold(PrintText around, uint64_t start, uint64_t lastEnd, bool extend) {
    const uint64_t aroundEnd = around.base + around.bytes.size();
    // The lines before, as far as they may be printed.
    uint64_t from = start;
    // Before-context never reaches back past around's first byte, or past printedNext_ (the first
    // line not yet printed in this file), so no line is printed twice.
    const uint64_t floor = std::max(around.base, printedInFile_ ? printedNext_ : 0);
    for (uint64_t n = 0; n < o_.before && from > floor; ++n) {
        // from - 1 is the break that ends the previous line. Asking for that line's start moves
        // back by one whole line.
        uint64_t breakAt = from - 1;
        if (breakAt > around.base && around.bytes[breakAt - around.base] == '\n' &&
            around.bytes[breakAt - 1 - around.base] == '\r')
            --breakAt;
        const uint64_t ls = LineStartIn(around, breakAt);
        // A line that starts below the floor is only partly available, so the walk stops rather
        // than print part of it.
        if (ls < floor) break;
        from = ls;
    }
    // The line break of the last line, and the lines after.
    uint64_t to = NextLineIn(around, lastEnd);
    // to starts just past the last matched line's break, and each step adds one whole line. With
    // after 2, to ends up just past the second following line, or at around's end if that comes
    // first.
    for (uint64_t n = 0; n < o_.after && to < aroundEnd; ++n) to = NextLineIn(around, LineEndIn(around, to));
    if (extend) {
        // Extending keeps text_.base and appends only the bytes past what is already held. The
        // caller checks that around begins no later than the held end.
        if (to > textEnd()) held_.append(around.bytes.substr(textEnd() - around.base, to - textEnd()));
    } else {
        held_.assign(around.bytes.substr(from - around.base, to - from));
        text_.base = from;
    }
    // text_.bytes is reset after every change, because held_ may have moved its storage when it
    // grew or was reassigned.
    text_.bytes = held_;
}

void Printer::maybeWrite() {
    if (out_.size() >= kWriteAt) flush();
}

void Printer::flush() {
    if (out_.empty()) return;
    // bytesPrinted_ counts only bytes already handed to the write callback; pending output is
    // out_.size() on top of it.
    bytesPrinted_ += out_.size();
    write_(out_);
    out_.clear();
}

// Prints the heading at most once per file, just before the file's first printed line.
void Printer::fileHeader() {
    if (!o_.heading || printedInFile_) return;
    // A blank line separates this file's heading from an earlier file's output.
    if (printedAny_) out_ += '\n';
    if (o_.color) out_.append(kPathColor).append(path_).append(kReset);
    else out_.append(path_);
    out_ += '\n';
}

// The begin message goes out only when a file first prints something, so a file without output
// gets neither a begin nor an end message.
void Printer::jsonBegin() {
    if (fileBegun_) return;
    fileBegun_ = true;
    out_ += "{\"type\":\"begin\",\"data\":{\"path\":";
    out_.append(pathJson_);
    out_ += "}}\n";
}

// fileMatches_ counts every match in every mode.
void Printer::match(const PrintMatch& m, PrintText around) {
    ++fileMatches_;
    switch (o_.mode) {
    // The path is printed on the first match only; later matches in the file add nothing.
    case PrintMode::FilesWithMatches:
        if (fileMatches_ == 1) {
            if (o_.color) out_.append(kPathColor).append(path_).append(kReset);
            else out_.append(path_);
            out_ += '\n';
            maybeWrite();
        }
        return;
    case PrintMode::CountMatches:
        return;
    // Each match prints its own line as path:line:column:text, where the column is the 1-based
    // byte offset within the line. For a line starting at 100 and a match at 104..107, the column
    // is 5.
    case PrintMode::Vimgrep: {
        const uint64_t ls = LineStartIn(around, m.start), le = LineEndIn(around, m.start);
        // The match is clipped to its first line: s never exceeds le, and e lies between s and le.
        const uint64_t s = std::min(m.start, le), e = std::clamp(m.end, s, le);
        auto part = [&](uint64_t from, uint64_t to) { return around.bytes.substr(from - around.base, to - from); };
        if (o_.color) {
            out_.append(kPathColor).append(path_).append(kReset).append(":");
            out_.append(kNumberColor), AppendNumber(out_, m.line), out_.append(kReset).append(":");
            out_.append(kNumberColor), AppendNumber(out_, m.start - ls + 1), out_.append(kReset).append(":");
            out_.append(part(ls, s)).append(kMatchColor).append(part(s, e)).append(kReset).append(part(e, le));
        } else {
            out_.append(path_) += ':';
            AppendNumber(out_, m.line);
            out_ += ':';
            AppendNumber(out_, m.start - ls + 1);
            out_ += ':';
            out_.append(part(ls, le));
        }
        out_ += '\n';
        printedAny_ = printedInFile_ = true;
        maybeWrite();
        return;
    }
    case PrintMode::Grep:
    case PrintMode::Count:
    case PrintMode::Json:
        break;
    }
    // Lines with matches gather into a block until a match starts on a later line; a
    // match reaching over line breaks takes the lines it reaches into the block.
    const uint64_t start = LineStartIn(around, m.start);
    const uint64_t aroundEnd = around.base + around.bytes.size();
    const uint64_t last = m.end > m.start ? std::min(m.end - 1, aroundEnd) : m.start;
    const uint64_t lastEnd = LineEndIn(around, std::max(last, m.start));
    // A match joins the open block only when its line starts on or before a line the block already
    // reaches, and around follows on from the held bytes without a gap.
    if (blockOpen_ && start <= blockEnd_ && around.base <= textEnd() && start >= text_.base) {
        hold(around, start, lastEnd, true);
        blockEnd_ = std::max(blockEnd_, lastEnd);
    } else {
        flushBlock();
        // The previous block's after-context must be printed before hold replaces the held bytes
        // it is read from, and it stops at the new match's line.
        if (printedInFile_) printAfterContext(start);
        hold(around, start, lastEnd, false);
        blockOpen_ = true;
        blockStart_ = start;
        blockLine_ = m.line;
        blockEnd_ = lastEnd;
    }
    // Later loops stop at the first span starting past a line, so they rely on spans arriving in
    // order of start.
    spans_.emplace_back(m.start, m.end);
}

void Printer::flushBlock() {
    if (!blockOpen_) return;
    blockOpen_ = false;
    // Count mode counts the block's lines instead of printing them, walking from blockStart_ until
    // a line end reaches blockEnd_. A match over three lines adds 3.
    if (o_.mode == PrintMode::Count) {
        uint64_t lines = 1;
        for (uint64_t ls = blockStart_;;) {
            const uint64_t le = lineEnd(ls);
            if (le >= blockEnd_) break;
            ls = nextLine(le);
            ++lines;
        }
        fileLines_ += lines;
    } else {
        printBlock();
    }
    spans_.clear();
    maybeWrite();
}

// Before a group: the previous group's lines after, the separator, the heading and
// the lines before this one.
void Printer::startGroup(uint64_t firstLineStart) {
    // The earlier group's after-context is finished first, and it stops short of this group's
    // first line.
    if (printedInFile_) printAfterContext(firstLineStart);
    // The lines before, not reaching back into what was printed or before the text.
    const uint64_t floor = std::max(text_.base, printedInFile_ ? printedNext_ : 0);
    std::vector<uint64_t> starts;
    // The starts are collected nearest first, up to o_.before of them, without going below the
    // floor.
    for (uint64_t ls = firstLineStart; starts.size() < o_.before && ls > floor;) {
        uint64_t breakAt = ls - 1;
        if (breakAt > text_.base && text_.bytes[breakAt - text_.base] == '\n' &&
            text_.bytes[breakAt - 1 - text_.base] == '\r')
            --breakAt;
        ls = lineStart(breakAt);
        if (ls < floor) break;
        starts.push_back(ls);
    }
    const uint64_t groupStart = starts.empty() ? firstLineStart : starts.back();
    if (o_.mode == PrintMode::Grep && (o_.before || o_.after)) {
        // The "--" separator appears only when this group does not touch what was printed just
        // before it in this file. Across files it appears only without headings, since a heading
        // already brings a blank line.
        const bool gap = printedInFile_ ? groupStart > printedNext_ : printedAny_ && !o_.heading;
        if (gap) out_ += "--\n";
    }
    if (o_.mode == PrintMode::Grep) fileHeader();
    if (o_.mode == PrintMode::Json) jsonBegin();
    // Walking the vector backwards prints the earliest line first. i = 0 is the line just above
    // the block, so its number is blockLine_ - 1.
    for (size_t i = starts.size(); i-- > 0;) {
        const uint64_t ls = starts[i], le = lineEnd(ls);
        const uint64_t number = blockLine_ - (i + 1);
        if (o_.mode == PrintMode::Json) jsonLines("context", ls, nextLine(le), number);
        else printLine(ls, le, nextLine(le), number, false, 0, false);
        printedInFile_ = printedAny_ = true;
    }
}

// Prints up to afterLeft_ lines after the last printed one, stopping before limit or where the
// held bytes end. printedLine_ holds the last printed number and is raised before each line.
void Printer::printAfterContext(uint64_t limit) {
    while (afterLeft_ > 0 && printedNext_ < limit && printedNext_ >= text_.base && printedNext_ < textEnd()) {
        const uint64_t ls = printedNext_, le = lineEnd(ls), next = nextLine(le);
        ++printedLine_;
        if (o_.mode == PrintMode::Json) jsonLines("context", ls, next, printedLine_);
        else printLine(ls, le, next, printedLine_, false, 0, false);
        printedNext_ = next;
        --afterLeft_;
    }
}

void Printer::printBlock() {
    startGroup(blockStart_);
    const uint64_t blockNext = nextLine(blockEnd_);
    uint64_t number = blockLine_;
    // JSON prints the whole block as one match message, line breaks included, but still counts its
    // lines for matched_lines.
    if (o_.mode == PrintMode::Json) {
        uint64_t lines = 1;
        for (uint64_t ls = blockStart_;;) {
            const uint64_t le = lineEnd(ls);
            if (le >= blockEnd_) break;
            ls = nextLine(le);
            ++lines;
        }
        jsonLines("match", blockStart_, blockNext, blockLine_);
        fileLines_ += lines;
        number += lines - 1;
    } else {
        for (uint64_t ls = blockStart_;;) {
            const uint64_t le = lineEnd(ls), next = nextLine(le);
            // The column of the first match on this line: where it starts, or 1 when it
            // comes from the line before.
            uint64_t column = 0;
            bool have = false;
            // The last line takes what is left (a match in its line break too, which
            // the bytes kept may not hold).
            const bool lastLine = le >= blockEnd_;
            for (const auto& [s, e] : spans_) {
                // A span touches this line if it starts on it or runs into it from an earlier
                // line, which gives column 1. On the last line a span may also lie in the break
                // that follows.
                if ((s >= ls || e > ls) && (s < next || lastLine)) {
                    column = (s > ls ? s - ls : 0) + 1;
                    have = true;
                    break;
                }
                // Spans are in order of start, so once one starts past this line, no later span
                // can touch it.
                if (s >= next && !lastLine) break;
            }
            printLine(ls, le, next, number, true, column, have);
            ++fileLines_;
            if (le >= blockEnd_) break;
            ls = next;
            ++number;
        }
    }
    printedInFile_ = printedAny_ = true;
    // This records where after-context resumes and the last printed line number, and restarts the
    // after-context count.
    printedNext_ = blockNext;
    printedLine_ = number;
    afterLeft_ = o_.after;
}

void Printer::printLine(uint64_t start, uint64_t end, uint64_t next, uint64_t number, bool matched,
                        uint64_t column, bool haveColumn) {
    // ':' follows the fields of a matched line and '-' those of a context line.
    const char sep = matched ? ':' : '-';
    if (!o_.heading) {
        if (o_.color) out_.append(kPathColor).append(path_).append(kReset);
        else out_.append(path_);
        out_ += sep;
    }
    if (o_.color) out_.append(kNumberColor);
    AppendNumber(out_, number);
    if (o_.color) out_.append(kReset);
    out_ += sep;
    // The column is printed only for matched lines, and it defaults to 1.
    if (o_.column && matched) {
        if (o_.color) out_.append(kNumberColor);
        AppendNumber(out_, haveColumn ? column : 1);
        if (o_.color) out_.append(kReset);
        out_ += sep;
    }
    if (!o_.color || !matched) {
        out_.append(bytes(start, end));
    } else {
        // Each match's part on this line in colour.
        uint64_t at = start;
        // Plain bytes from at up to each span are copied, then the span's visible part in colour.
        // For "abcabc" with spans (0,3) and (3,6), both halves are coloured.
        for (const auto& [s, e] : spans_) {
            if (s >= end) break;
            const uint64_t from = std::max(s, at), to = std::min(e, end);
            // A span that ends before this line, or lies wholly inside bytes already coloured,
            // adds nothing.
            if (to <= from) continue;
            out_.append(bytes(at, from)).append(kMatchColor).append(bytes(from, to)).append(kReset);
            at = to;
        }
        out_.append(bytes(at, end));
    }
    out_ += '\n';
    (void)next;
}

// The lines from start up to next, breaks included, go out as one message whose absolute_offset is
// start.
void Printer::jsonLines(const char* type, uint64_t start, uint64_t next, uint64_t number) {
    out_ += "{\"type\":\"";
    out_ += type;
    out_ += "\",\"data\":{\"path\":";
    out_.append(pathJson_);
    out_ += ",\"lines\":";
    AppendJsonData(out_, bytes(start, next));
    out_ += ",\"line_number\":";
    AppendNumber(out_, number);
    out_ += ",\"absolute_offset\":";
    AppendNumber(out_, start);
    out_ += ",\"submatches\":[";
    // Only match messages list submatches; context messages keep an empty array.
    if (std::string_view(type) == "match") {
        bool first = true;
        for (const auto& [s, e] : spans_) {
            if (!first) out_ += ',';
            first = false;
            // The matched bytes are clipped to the held text, but start and end keep the true
            // offsets from the block's first byte. For a block at 100 and a span 104..107, start
            // is 4 and end is 7.
            const uint64_t from = std::min(s, textEnd()), to = std::max(from, std::min(e, textEnd()));
            out_ += "{\"match\":";
            AppendJsonData(out_, bytes(from, to));
            out_ += ",\"start\":";
            AppendNumber(out_, s - start);
            out_ += ",\"end\":";
            AppendNumber(out_, e - start);
            out_ += '}';
        }
    }
    out_ += "]}}\n";
}

// Closes the open block, then prints whatever after-context the held bytes still allow.
void Printer::endFile(const PrintFileEnd& end) {
    flushBlock();
    uint64_t printed = 0;
    if (printedInFile_) printAfterContext(textEnd());
    switch (o_.mode) {
    case PrintMode::Count:
    case PrintMode::CountMatches: {
        const uint64_t n = o_.mode == PrintMode::Count ? fileLines_ : fileMatches_;
        // Files with a zero count print nothing.
        if (n == 0) break;
        if (o_.color) out_.append(kPathColor).append(path_).append(kReset);
        else out_.append(path_);
        out_ += ':';
        AppendNumber(out_, n);
        out_ += '\n';
        break;
    }
    case PrintMode::Json:
        // The end message is sent only if a begin message was.
        if (!fileBegun_) break;
        // Computed before the end message is appended, so bytes_printed covers this file's begin,
        // match and context messages but not the end message itself.
        printed = bytesPrinted_ + out_.size() - fileOutStart_;
        out_ += "{\"type\":\"end\",\"data\":{\"path\":";
        out_.append(pathJson_);
        out_ += ",\"binary_offset\":";
        if (end.binaryOffset >= 0) AppendNumber(out_, static_cast<uint64_t>(end.binaryOffset));
        else out_ += "null";
        out_ += ",\"stats\":{\"searches\":1,\"searches_with_match\":1";
        AppendStatsTail(out_, end.bytesSearched, printed, fileLines_, fileMatches_);
        break;
    default:
        break;
    }
    // These totals feed the JSON summary.
    if (fileMatches_) ++filesWithMatch_;
    totalMatches_ += fileMatches_;
    totalLines_ += fileLines_;
    maybeWrite();
}

// Must be the last call. Its flush sends whatever output is still pending, in every mode.
void Printer::summary(const PrintSummary& s) {
    if (o_.mode == PrintMode::Json) {
        const uint64_t printed = bytesPrinted_ + out_.size();
        out_ += "{\"type\":\"summary\",\"data\":{\"elapsed_total\":";
        AppendDuration(out_, s.elapsed);
        out_ += ",\"stats\":{\"elapsed\":";
        AppendDuration(out_, s.elapsed);
        out_ += ",\"searches\":";
        AppendNumber(out_, s.files);
        out_ += ",\"searches_with_match\":";
        AppendNumber(out_, filesWithMatch_);
        AppendStatsTail(out_, s.bytesSearched, printed, totalLines_, totalMatches_);
    }
    // Called even when nothing was added, so the last buffered output below kWriteAt is written.
    flush();
}

// A null clock falls back to steady_clock. started_ is read at construction, so delay counts from
// then.
ProgressLine::ProgressLine(bool enabled, std::function<void(std::string_view)> write, Clock clock,
                           std::chrono::milliseconds delay, std::chrono::milliseconds every)
    : enabled_(enabled), write_(std::move(write)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      started_(clock_()), delay_(delay), every_(every) {}

void ProgressLine::update(uint64_t files, uint64_t matches, std::string_view folder) {
    if (!enabled_) return;
    const auto now = clock_();
    // Nothing is drawn until delay has passed, then at most once every every_. After clear, the
    // next update redraws at once.
    if (now - started_ < delay_ || (shown_ && now - last_ < every_)) return;
    last_ = now;
    // The carriage return and erase-to-end-of-line make each draw overwrite the previous line.
    std::string line = "\r\x1b[K";
    const size_t prefixAt = line.size();
    AppendNumber(line, files);
    line += files == 1 ? " file, " : " files, ";
    AppendNumber(line, matches);
    line += matches == 1 ? " match: " : " matches: ";
    // The folder's end, where it differs from the last one, on what is left of one line.
    const size_t used = line.size() - prefixAt;
    // One column is left spare. If the counts already fill width_, room is 0 and the folder is
    // dropped.
    const size_t room = width_ > used + 1 ? width_ - used - 1 : 0;
    // The folder keeps its trailing bytes. For example, with width_ 40 and a 21-character prefix,
    // room is 18, so a 30-byte folder keeps its last 18 bytes.
    if (folder.size() > room) {
        folder = folder.substr(folder.size() - room);
        // Not in the middle of a UTF-8 letter.
        while (!folder.empty() && (static_cast<unsigned char>(folder.front()) & 0xC0) == 0x80)
            folder.remove_prefix(1);
    }
    line.append(folder);
    write_(line);
    shown_ = true;
}

// Erases the line only if one is showing, and it lets the next update draw without waiting for
// every_.
void ProgressLine::clear() {
    if (!shown_) return;
    write_("\r\x1b[K");
    shown_ = false;
}

} // namespace kwerda
