#include "search/rewrite.h"

#include "search/search_text.h"

namespace kwerda {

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

// Asks the run's observer (if any) whether path may get newBytes; the observer may bring
// readAs's stamp up to date.
bool RewriteAllowed(RewriteObserver* observer, const std::string& path, FileBuffer& readAs, std::string_view newBytes,
                    std::string_view oldHash, std::string_view newHash) {
    if (!observer) return true;
    FileStamp stamp = readAs.stamp();
    FileRewrite file{readAs.view(), newBytes, stamp.valid() ? &stamp : nullptr, oldHash, newHash};
    const bool allowed = observer->beforeRewrite(path, file);
    readAs.setStamp(stamp);
    return allowed;
}

} // namespace kwerda
