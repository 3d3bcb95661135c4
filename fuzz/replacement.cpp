// The replacement-text syntax and the rewrite of a file. For a random expression,
// replacement text and file: replacing every match of the file's search text at once
// (ReplaceAll) must give what the matches' own replacements (ComputeReplacement) put
// together give; the file rewritten with its own line breaks must read, as a search
// text, as the one rewritten with CR LF after every line does (but for the empty last
// line that only the latter keeps, of a file without a final break whose last line was
// replaced by nothing), and the latter must be
// that replaced search text split into lines again; without a match the file stays
// byte for byte. Any difference aborts.
//
// Input: byte 0 holds the options, byte 1 the length n of the expression, byte 2 the
// length r of the replacement, then the expression, the replacement and the file.
//   bit 0  windows-1250 (else UTF-8)   bit 1  letter case does not matter
//   bit 2  "Tryb wieloliniowy" (dot-all)
#include "fuzz/printable.h"
#include "search/pattern.h"
#include "search/perl_regex.h"
#include "search/search_run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kwerda;

using kwerda::fuzz::Printable;

[[noreturn]] void Differs(const char* what, std::string_view expression, std::string_view replacement,
                          std::string_view file) {
    std::fprintf(stderr, "replacement: %s\n  expression \"%s\"\n  replacement \"%s\"\n  file \"%s\"\n", what,
                 Printable(expression).c_str(), Printable(replacement).c_str(), Printable(file).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned bits = data[0];
    const size_t n = data[1], r = data[2];
    if (size < 3 + n + r) return 0;
    const char* p = reinterpret_cast<const char*>(data) + 3;
    const std::string expression(p, n), replacement(p + n, r);
    std::string file(p + n + r, size - 3 - n - r);
    // A file with a NUL is never rewritten.
    if (const size_t nul = file.find('\0'); nul != std::string::npos) file.resize(nul);

    ExpressionOptions eo;
    eo.caseSensitive = !(bits & 2);
    eo.dotAll = bits & 4;
    PerlRegEx re(bits & 1 ? CodePage::windows1250() : CodePage::utf8());
    re.setOptions(RegexOptionsFor(eo));
    re.setRegEx(PatternFromOptions(expression, eo));
    re.setReplacement(replacement);
    std::string text, together, texts;
    std::vector<std::pair<size_t, size_t>> spans;
    std::vector<std::pair<size_t, size_t>> pieces; // offset and length in texts
    try {
        re.Compile();
        re.Study();
        BuildSearchText(file, text);
        re.setSubject(text);
        size_t copied = 0;
        for (bool found = re.Match(); found; found = re.MatchAgain()) {
            const std::string piece = re.ComputeReplacement();
            together.append(text, copied, re.matchStart() - copied).append(piece);
            copied = re.matchEnd();
            spans.push_back({re.matchStart(), re.matchEnd()});
            pieces.push_back({texts.size(), piece.size()});
            texts.append(piece);
        }
        together.append(text, std::min(copied, text.size()));
        re.setSubject(text);
        re.ReplaceAll();
    } catch (const RegexError&) {
        return 0; // no pattern, or PCRE2 gave up on the text
    }
    if (re.subject() != together)
        Differs("replacing all differs from the matches' replacements put together", expression, replacement, file);

    std::vector<TextEdit> edits;
    for (size_t i = 0; i < spans.size(); ++i)
        edits.push_back({spans[i].first, spans[i].second, std::string_view(texts).substr(pieces[i].first, pieces[i].second)});
    std::string kept, crlf, keptText, expected;
    RewrittenFile(file, edits, false, kept);
    RewrittenFile(file, edits, true, crlf);
    BuildSearchText(together, expected);
    if (crlf != expected) Differs("the CR LF rewrite is not the replaced text in lines", expression, replacement, file);
    BuildSearchText(kept, keptText);
    // A file without a final line break whose last line the edits empty keeps no empty
    // last line, where the CR LF rewrite gives it its line break.
    const bool lastLineEmptied = !file.empty() && file.back() != '\r' && file.back() != '\n' &&
                                 (kept.empty() || kept.back() == '\r' || kept.back() == '\n');
    if (keptText != crlf && !(lastLineEmptied && keptText + "\r\n" == crlf))
        Differs("the rewrite with the file's breaks reads otherwise", expression, replacement, file);
    if (edits.empty() && kept != file) Differs("a file without a match was changed", expression, replacement, file);
    return 0;
}
