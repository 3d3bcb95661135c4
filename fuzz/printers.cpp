// The grep printer against a plain one: every line of a file's text marked when a match
// touches it, the lines within the context of a marked line printed, "--" where printed
// lines do not follow each other. And the printer fed the least bytes a search gives
// around each match must print what it prints fed the whole text. Any difference aborts.
//
// Input: byte 0 holds the options, byte 1 the length n of the needle (1 to 4 used), the
// next n bytes the needle, the rest the file. Every occurrence of the needle (none
// overlapping) in the file's text, its bytes before the first NUL, is a match.
//   bits 0-1  lines before (0-3)     bit 4  count lines (-c) instead of grep lines
//   bits 2-3  lines after (0-3)      bit 5  the column of each line's first match
#include "cli/printers.h"
#include "fuzz/printable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwerda;
using kwerda::fuzz::Printable;

struct Line {
    size_t start, end, next;
};

std::vector<Line> LinesOf(std::string_view text) {
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t e = at;
        while (e < text.size() && text[e] != '\n' && text[e] != '\r') ++e;
        size_t next = e;
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        lines.push_back({at, e, next});
        at = next;
    }
    return lines;
}

// The line holding pos; the LF of a CR LF is on the line the CR ends.
size_t LineIndex(const std::vector<Line>& lines, size_t pos) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (pos < lines[i].next) return i;
    return lines.size() - 1;
}

std::string Plain(std::string_view text, const std::vector<std::pair<size_t, size_t>>& matches,
                  const PrintOptions& o) {
    const std::vector<Line> lines = LinesOf(text);
    std::vector<char> matched(lines.size()), shown(lines.size());
    std::vector<size_t> column(lines.size(), 0);
    for (auto [s, e] : matches) {
        const size_t a = LineIndex(lines, s), b = LineIndex(lines, e > s ? e - 1 : s);
        for (size_t i = a; i <= b; ++i) {
            if (!matched[i]) column[i] = i == a ? s - lines[i].start + 1 : 1;
            matched[i] = 1;
        }
    }
    std::string out;
    if (o.mode == PrintMode::Count) {
        const size_t n = std::count(matched.begin(), matched.end(), 1);
        return n ? "p:" + std::to_string(n) + "\n" : "";
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!matched[i]) continue;
        for (size_t j = i >= o.before ? i - o.before : 0; j <= std::min(lines.size() - 1, i + o.after); ++j) shown[j] = 1;
    }
    long last = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i]) continue;
        if ((o.before || o.after) && last >= 0 && static_cast<size_t>(last) + 1 != i) out += "--\n";
        const char sep = matched[i] ? ':' : '-';
        out += "p";
        out += sep;
        out += std::to_string(i + 1);
        out += sep;
        if (o.column && matched[i]) out += std::to_string(column[i]) + sep;
        out.append(text.substr(lines[i].start, lines[i].end - lines[i].start));
        out += '\n';
        last = static_cast<long>(i);
    }
    return out;
}

std::string Printed(std::string_view text, const std::vector<std::pair<size_t, size_t>>& matches,
                    const PrintOptions& o, bool least) {
    const std::vector<Line> lines = LinesOf(text);
    std::string out;
    Printer p(o, [&](std::string_view s) { out.append(s); });
    if (!matches.empty()) p.beginFile("p");
    for (auto [s, e] : matches) {
        const size_t a = LineIndex(lines, s), b = LineIndex(lines, e > s ? e - 1 : s);
        PrintText around{text, 0};
        if (least) {
            const size_t k = p.lines();
            const size_t from = lines[a >= k ? a - k : 0].start;
            const size_t to = k == 0 ? lines[b].end : lines[std::min(b + k, lines.size() - 1)].next;
            around = {text.substr(from, to - from), from};
        }
        p.match({s, e, a + 1}, around);
    }
    if (!matches.empty()) p.endFile({});
    p.flush();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    PrintOptions o;
    o.before = data[0] & 3;
    o.after = (data[0] >> 2) & 3;
    o.mode = data[0] & 16 ? PrintMode::Count : PrintMode::Grep;
    o.column = data[0] & 32;
    const size_t n = std::min<size_t>(1 + data[1] % 4, size - 2);
    const std::string_view needle = in.substr(2, n);
    std::string_view text = in.substr(2 + n);
    text = text.substr(0, text.find('\0'));
    std::vector<std::pair<size_t, size_t>> matches;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        matches.emplace_back(at, at + needle.size());

    const std::string plain = Plain(text, matches, o);
    for (bool least : {false, true}) {
        const std::string printed = Printed(text, matches, o, least);
        if (printed != plain) {
            std::fprintf(stderr,
                         "printers: %s differs\n  before %d, after %d, count %d, column %d\n  needle \"%s\"\n"
                         "  text \"%s\"\n  printed \"%s\"\n  plain \"%s\"\n",
                         least ? "the printer fed the least bytes" : "the printer", int(o.before), int(o.after),
                         o.mode == PrintMode::Count, o.column, Printable(needle).c_str(), Printable(text).c_str(),
                         Printable(printed).c_str(), Printable(plain).c_str());
            std::abort();
        }
    }
    return 0;
}
