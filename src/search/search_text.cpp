/*
 * Turns a file's bytes into its search text, or measures that text without building it, and also
 * counts lines, reports the first break's style, maps search-text positions to line numbers and
 * widens a match to nearby characters or lines. BuildSearchText, SearchTextSize and CountLines
 * apply the same rules: stop at the first NUL, treat CR LF, a lone CR and a lone LF each as one
 * break, write every break as CR LF, and give an unterminated last line one. If one of these three
 * changes, the others must change with it. LinesBack and LinesOn work on the file's own bytes,
 * while LiniaPozycji works on the built text.
 */
#include "search/search_text.h"

#include "search/literal_scan.h"

namespace kwerda {

// Example: "a\rb" becomes "a\r\nb\r\n" and "a\r\n" stays "a\r\n". A file that ends in a break gets
// no extra empty line, because p reaches end and the loop stops.
void BuildSearchText(std::string_view bytes, std::string& out) {
    out.clear();
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes = bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
    if (bytes.empty()) return;
    // The reserve is only an estimate, one byte per 16 input bytes plus the final CR LF, so out
    // may still grow.
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Next CR and next LF, each searched once and kept until passed.
    const char* nextCr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    const char* nextLf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!nextCr) nextCr = end;
    if (!nextLf) nextLf = end;
    while (p < end) {
        // Whichever break comes first ends the line; the other pointer is kept because it still
        // lies ahead.
        const char* brk = std::min(nextCr, nextLf);
        out.append(p, brk - p);
        out.append("\r\n", 2);
        // Reached only for a last line without a break, which has just been given its CR LF.
        if (brk == end) break;
        p = brk + ((*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
        // A pointer is searched again only once p has passed it, so memchr scans each stretch of
        // bytes once for each character.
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
        // Negated through int64_t so that the lowest int does not overflow.
        size_t n = static_cast<size_t>(-static_cast<int64_t>(count));
        if (!cp.isUtf8()) {
            // Without UTF-8 a character is one byte, so this takes the n bytes before start, or
            // fewer near the text's start.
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
    // substr clamps the count, so a match near the end gets whatever bytes remain.
    if (!cp.isUtf8()) return text.substr(from, n);
    const char* p = text.data() + from;
    const char* end = text.data() + text.size();
    // Advances one whole character at a time and stops at the text's end.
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
    // Worked: "a\r\nb" has 4 bytes. Its LF adds 1, its CR before that LF takes 1 back, and the
    // last line's missing break adds 2, giving 6, the size of "a\r\nb\r\n".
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

LineCount CountLines(std::string_view bytes, size_t* nul) {
    *nul = std::string_view::npos;
    bool holdsCr = false;
    // The NUL cut and the CR loop run only when holdsCr is set. Otherwise the first count stands
    // and the while condition below yields nullptr at once.
    uint64_t lf = CountByte(bytes, '\n', '\r', '\0', &holdsCr);
    if (holdsCr) {
        if (const void* at = std::memchr(bytes.data(), 0, bytes.size())) {
            *nul = static_cast<size_t>(static_cast<const char*>(at) - bytes.data());
            bytes = bytes.substr(0, *nul);
            lf = CountByte(bytes, '\n');
        }
    }
    // Empty bytes, or a NUL at the very start, give zero breaks and size zero; *nul is already
    // set.
    if (bytes.empty()) return {};
    uint64_t crlf = 0, loneCr = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const char* cr = holdsCr ? static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))
                                    : nullptr) {
        if (cr + 1 < end && cr[1] == '\n')
            ++crlf;
        else
            ++loneCr;
        p = cr + 1;
    }
    const char last = bytes.back();
    // Every break becomes CR LF, and a last line without one gets one.
    const uint64_t breaks = lf + loneCr;
    // Worked: "a\rb\r\n" has 5 bytes, one LF, one CR LF and one lone CR. That gives 2 breaks and 5
    // + 1 - 1 + 1 = 6 bytes, the size of "a\r\nb\r\n".
    return {breaks, bytes.size() + lf - crlf + loneCr + (last != '\r' && last != '\n' ? 2 : 0)};
}

std::string_view LineBreakStyle(std::string_view bytes) {
    const char* begin = bytes.data();
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', bytes.size()));
    const size_t upto = cr ? static_cast<size_t>(cr - begin) : bytes.size();
    // An LF before the first CR, or no CR at all, means the first break is LF; empty bytes also
    // give "\n".
    if (std::memchr(begin, '\n', upto) || !cr) return "\n";
    return cr + 1 < begin + bytes.size() && cr[1] == '\n' ? "\r\n" : "\r";
}

int32_t LiniaPozycji(std::string_view searchText, int64_t position) {
    if (position <= 1) return 0;
    size_t upto = std::min(static_cast<size_t>(position - 1), searchText.size());
    return static_cast<int32_t>(CountByte(searchText.substr(0, upto), '\n'));
}

size_t LinesBack(std::string_view bytes, size_t from, int count) {
    const char* const b = bytes.data();
    for (int i = 0; i < count && from > 0; ++i) {
        // Steps back over the break that ends the previous line (two bytes for CR LF), then back
        // to the first byte after the break before that. Stops at 0, and a count of 0 or less
        // returns from unchanged.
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
    // The break of the last line reached is included. Example: in "a\nb\nc", to 1 with count 1
    // gives 4, just after "b\n"; count 0 gives 2.
    return pastBreak(to);
}

} // namespace kwerda
