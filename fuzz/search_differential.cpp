// A run of the engine over one file against a plain search of the file's whole search
// text with the expression object alone. The run may pass over a file by its shortcuts
// (required texts, the raw-bytes pass) only when the plain search finds nothing there;
// any difference in the matches, or in the file a replacing run leaves, aborts. A file
// rewritten with its own line breaks must read, as a search text, as the plain search's
// replaced text does.
//
// Input: byte 0 holds the options, byte 1 the length n of the expression, the next n
// bytes the expression (bytes of the code page), the rest the file.
//   bit 0  windows-1250 (else UTF-8)       bit 4  "Tryb wieloliniowy" (dot-all)
//   bit 1  letter case does not matter     bit 5  two threads (else one)
//   bit 2  plain text (else regular)       bit 6  replace every match by "<$0>"
//   bit 3  whole words (plain text only)   bit 7  a rewritten file gets CR LF after every line
#include "fuzz/fuzz_folder.h"
#include "fuzz/printable.h"
#include "search/perl_regex.h"
#include "search/search_run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwerda;

struct Match {
    int64_t line, pos, len;
    std::string before, found, after;
    bool operator==(const Match&) const = default;
};

class Matches : public SearchSink {
public:
    std::vector<Match> found;
    bool skipped = false;
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii >= 0)
            found.push_back({w.NumerLinii, w.Pozycja, w.Dlugosc, std::string(w.TekstPrzed),
                             std::string(w.TekstZnaleziony), std::string(w.TekstPo)});
    }
    void onSkipped(std::string_view, int) override { skipped = true; }
};

using kwerda::fuzz::Printable;

[[noreturn]] void Differs(const char* what, const RunOptions& o, std::string_view file) {
    std::fprintf(stderr, "search_differential: %s\n  code page %s, regular %d, case %d, whole words %d, dot-all %d, "
                         "threads %d, replace %d, CR LF %d\n  expression \"%s\"\n  file \"%s\"\n",
                 what, o.codePage.name().c_str(), o.expr.regular, o.expr.caseSensitive, o.expr.wholeWords,
                 o.expr.dotAll, o.threads, o.replace, o.crlfBreaks, Printable(o.expression).c_str(), Printable(file).c_str());
    std::abort();
}

void Print(const char* who, const std::vector<Match>& m) {
    std::fprintf(stderr, "  %s:", who);
    for (const Match& x : m)
        std::fprintf(stderr, " (line %lld, pos %lld, len %lld, \"%s\" \"%s\" \"%s\")", (long long)x.line,
                     (long long)x.pos, (long long)x.len, Printable(x.before).c_str(), Printable(x.found).c_str(),
                     Printable(x.after).c_str());
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned bits = data[0];
    const size_t n = data[1];
    if (size < 2 + n) return 0;
    const std::string expression(reinterpret_cast<const char*>(data) + 2, n);
    const std::string file(reinterpret_cast<const char*>(data) + 2 + n, size - 2 - n);

    static const fuzz::Folder folder;
    RunOptions o;
    o.folders = folder.path();
    o.mask = "*";
    o.expression = expression;
    o.codePage = bits & 1 ? CodePage::windows1250() : CodePage::utf8();
    o.expr.caseSensitive = !(bits & 2);
    o.expr.regular = !(bits & 4);
    o.expr.wholeWords = bits & 8;
    o.expr.dotAll = bits & 16;
    o.threads = bits & 32 ? 2 : 1;
    o.replace = bits & 64;
    o.replacement = "<$0>";
    o.crlfBreaks = bits & 128;
    // Context lengths from none to a few characters, and the usual 20, by the file's size.
    o.context = file.size() % 8 == 7 ? 20 : static_cast<int>(file.size() % 8);

    // The plain search: the search text built whole, every match in turn.
    PerlRegEx plain(o.codePage);
    plain.setOptions(RegexOptionsFor(o.expr));
    plain.setRegEx(PatternFromOptions(o.expression, o.expr));
    plain.setReplacement(o.replacement);
    bool compiles = true;
    try {
        plain.Compile();
    } catch (const RegexError&) {
        compiles = false;
    }
    try {
        // The run matches with the JIT; so does the plain search. (In PCRE2 10.42 the
        // interpreter and the JIT disagree on "^" right after invalid UTF-8.)
        if (compiles) plain.Study();
    } catch (const RegexError&) {
        return 0;
    }
    std::string text;
    BuildSearchText(file, text);
    std::vector<Match> expected;
    std::string rewritten = file;
    if (compiles) {
        plain.setSubject(text);
        try {
            for (bool ok = plain.Match(); ok; ok = plain.MatchAgain()) {
                const size_t start = plain.matchStart(), len = plain.matchEnd() - start;
                std::string found = plain.MatchedExpression();
                // A file with a NUL is searched but never rewritten: no replacement shown.
                if (o.replace && file.find('\0') == std::string::npos) found += " | " + plain.ComputeReplacement();
                expected.push_back({LiniaPozycji(text, int64_t(start) + 1), int64_t(start) + 1, int64_t(len),
                                    std::string(Otoczenie(text, start, len, -o.context, o.codePage)), found,
                                    std::string(Otoczenie(text, start, len, o.context, o.codePage))});
            }
            // A file with a NUL is never rewritten: its search text ends there.
            if (o.replace && !expected.empty() && file.find('\0') == std::string::npos) {
                plain.ReplaceAll();
                BuildSearchText(plain.subject(), rewritten);
            }
        } catch (const RegexError&) {
            return 0; // PCRE2 gave up (backtracking limits): nothing to compare
        }
    }

    const std::string path = folder.write("f", file);
    Matches run;
    const RunResult result = RunSearch(o, run);
    if (!compiles) {
        if (result.outcome != RunOutcome::BadExpression) Differs("the run compiled what the plain search did not", o, file);
        return 0;
    }
    if (result.outcome == RunOutcome::BadExpression) Differs("the run did not compile the expression", o, file);
    // PCRE2's limits may stop the run's own passes where the plain search got through.
    if (result.outcome == RunOutcome::WriteFailed || run.skipped) return 0;
    if (run.found != expected) {
        Print("plain search", expected);
        Print("run", run.found);
        Differs("the run found other matches", o, file);
    }
    if (o.replace) {
        std::string after = folder.read(path);
        // A rewrite with its own line breaks, seen as the search text.
        if (!o.crlfBreaks && rewritten != file) {
            std::string text;
            BuildSearchText(after, text);
            // A last line emptied by the edits of a file without a final line break is
            // no line of its own there.
            const char last = file.empty() ? '\n' : file.back();
            if (last != '\r' && last != '\n' && (after.empty() || after.back() == '\r' || after.back() == '\n') &&
                text + "\r\n" == rewritten)
                text += "\r\n";
            after = std::move(text);
        }
        if (after != rewritten) Differs("the replacing run left another file", o, file);
    }
    return 0;
}
