// Inputs where a run once found less than a full search of the search text, or where a
// saved file came back wrong. Each search row is checked twice: the run (with the
// shortcuts that let it pass over files) and a plain search of the whole search text
// must both find exactly the expected texts.
#include "export/search_settings.h"
#include "platform/ini_file.h"
#include "search/perl_regex.h"
#include "search/search_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace kwerda;
using kwerda::test::TempDir;

namespace {

struct SearchCase {
    const char* name;
    const char* codePage;
    std::string expression; // bytes of the code page
    std::string file;
    std::vector<std::string> found;
    bool caseless = false;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class FoundTexts : public SearchSink {
public:
    std::vector<std::string> texts;
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii >= 0) texts.emplace_back(w.TekstZnaleziony);
    }
};

std::vector<std::string> RunFinds(const SearchCase& c, int threads) {
    TempDir t;
    t.write("f", c.file);
    RunOptions o;
    o.folders = t.path();
    o.mask = "*";
    o.expression = c.expression;
    o.codePage = *CodePage::byName(c.codePage);
    o.expr.caseSensitive = !c.caseless;
    o.threads = threads;
    FoundTexts sink;
    const RunResult r = RunSearch(o, sink);
    EXPECT_EQ(r.outcome, RunOutcome::Finished) << r.error;
    return sink.texts;
}

std::vector<std::string> PlainSearchFinds(const SearchCase& c) {
    PerlRegEx re(*CodePage::byName(c.codePage));
    ExpressionOptions o;
    o.caseSensitive = !c.caseless;
    re.setOptions(RegexOptionsFor(o));
    re.setRegEx(c.expression);
    std::string text;
    BuildSearchText(c.file, text);
    re.setSubject(text);
    std::vector<std::string> found;
    for (bool ok = re.Match(); ok; ok = re.MatchAgain()) found.push_back(re.MatchedExpression());
    return found;
}

class SearchExactnessTest : public ::testing::TestWithParam<SearchCase> {};

// A run's records as "PATH:POSITION+LENGTH", matches only.
struct Found : SearchSink {
    std::vector<std::string> records;
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii >= 0)
            records.push_back(std::string(w.NazwaPliku) + ":" + std::to_string(w.Pozycja) + "+" +
                              std::to_string(w.Dlugosc));
    }
};

// The records a plain search of each file's whole search text gives, in the same form,
// files[f] lying in folder as "f" + (10 + f); none when plain does not compile.
std::optional<std::vector<std::string>> PlainRecords(PerlRegEx& plain, const std::vector<std::string>& files,
                                                     const std::string& folder) {
    try {
        plain.Compile();
    } catch (const RegexError&) {
        return std::nullopt;
    }
    plain.Study();
    std::vector<std::string> records;
    for (size_t f = 0; f < files.size(); ++f) {
        std::string text;
        BuildSearchText(files[f], text);
        plain.setSubject(text);
        for (bool ok = plain.Match(); ok; ok = plain.MatchAgain())
            records.push_back(folder + "f" + std::to_string(10 + f) + ":" + std::to_string(plain.matchStart() + 1) +
                              "+" + std::to_string(plain.matchEnd() - plain.matchStart()));
    }
    return records;
}

TEST_P(SearchExactnessTest, RunAndPlainSearchFindExactlyTheExpectedTexts) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(PlainSearchFinds(c), c.found);
    for (int threads : {1, 2}) EXPECT_EQ(RunFinds(c, threads), c.found) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchExactnessTest,
    ::testing::Values(
        // White space that the extended syntax ignores in UTF-8 is no required text.
        SearchCase{"NelIgnoredInUtf8", "utf-8", "a\xC2\x85" "b", "ab", {"ab"}},
        SearchCase{"LineSeparatorIgnoredInUtf8", "utf-8", "a\xE2\x80\xA8" "b", "ab", {"ab"}},
        // In windows-1250 byte 0x85 is the ellipsis, a character like any other.
        SearchCase{"EllipsisIsACharacterInWindows1250", "windows-1250", "Czekaj\x85",
                   "Czekaj na mnie\r\nCzekaj\x85 tu", {"Czekaj\x85"}},
        // A comment between a character and its quantifier.
        SearchCase{"CommentBeforeQuantifier", "utf-8", "ab#\n?", "a", {"a"}},
        SearchCase{"BracketCommentBeforeQuantifier", "utf-8", "ab(?#)?", "a", {"a"}},
        SearchCase{"StrayQuoteEndBeforeQuantifier", "utf-8", "ab\\E?", "a", {"a"}},
        // Octal codes of CR and LF, not back references.
        SearchCase{"OctalCrInAFileWithoutLineBreaks", "utf-8", "\\15", "x", {"\r"}},
        SearchCase{"OctalCrInAnLfFile", "windows-1250", "\\15", "a\nb", {"\r", "\r"}},
        SearchCase{"OctalLf", "utf-8", "\\12", "x", {"\n"}},
        // "[:" that starts no POSIX class: the class ends at the first ']'.
        SearchCase{"ColonBracketThatIsNoPosixClass", "utf-8", "ab[[:a]|cd:]]", "cd:]]", {"cd:]]"}},
        // Letter case not counting: in UTF-8 "k" also matches KELVIN SIGN and "s" LATIN
        // SMALL LETTER LONG S, characters of other lengths.
        SearchCase{"CaselessKelvinSign", "utf-8", "mutex_lock", "MUTEX_LOC\xE2\x84\xAA", {"MUTEX_LOC\xE2\x84\xAA"}, true},
        SearchCase{"CaselessLongS", "utf-8", "(spin|mask)_", "ma\xC5\xBFK_ \xC5\xBFPIN_", {"ma\xC5\xBFK_", "\xC5\xBFPIN_"}, true},
        SearchCase{"CaselessKelvinSignOnly", "utf-8", "k", "\xE2\x84\xAA", {"\xE2\x84\xAA"}, true},
        SearchCase{"CaselessKelvinSignWithoutAMatch", "utf-8", "ky", "\xE2\x84\xAAx", {}, true},
        SearchCase{"CaselessPolishInUtf8", "utf-8", "\xC5\xBC\xC3\xB3\xC5\x82w", "\xC5\xBB\xC3\x93\xC5\x81W", {"\xC5\xBB\xC3\x93\xC5\x81W"}, true},
        // windows-1250: "ą" 0xB9 and "Ą" 0xA5 differ in several bits, "ż" 0xBF and "Ż" 0xAF in one.
        SearchCase{"CaselessPolishInWindows1250", "windows-1250", "\\Qza\xBF\xF3\xB3\xE6 \xB9\\E", "ZA\xAF\xD3\xA3\xC6 \xA5",
                   {"ZA\xAF\xD3\xA3\xC6 \xA5"}, true},
        SearchCase{"CaselessEllipsisHasNoOtherCase", "windows-1250", "a\x85", "A\x85 a.", {"A\x85"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Generated cases in the same spirit: patterns made of the pieces above (comments,
// quotations, octal codes, "[:" in classes, NEL) around literal text, on generated
// files in both code pages; every run must find what a plain search finds.
TEST(SearchExactness, GeneratedPatternsFindWhatAPlainSearchFinds) {
    std::mt19937 random(913);
    TempDir t;
    const std::string alphabet("ab1 :[]|\r\n\x85\xC2", 12);
    std::vector<std::string> files;
    for (int f = 0; f < 16; ++f) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        files.push_back(text);
        t.write("f" + std::to_string(10 + f), text);
    }
    const char* const pieces[] = {"a",     "b",       "ab",      "#c\n",     "(?#c)",       "\\E",  "\\Q\\E",
                                  "\\Qa b\\E", "?",  "*",       "+",         "\\15",        "\\12", "\\1",
                                  "(a)",   "[[:a]|b:]]", "[[:alpha:]]", "\xC2\x85", "\x85", "|",     "\\c|",
                                  "(?:a|b)", "{0,1}", "\\b",     "^",         "$",           "[ab]",  " "};
    int compared = 0;
    for (int n = 0; n < 300; ++n) {
        std::string pattern;
        const int count = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) pattern += pieces[random() % std::size(pieces)];
        for (const CodePage& cp : {CodePage::utf8(), CodePage::windows1250()}) {
            PerlRegEx plain(cp);
            plain.setRegEx(pattern);
            const auto expected = PlainRecords(plain, files, t.path());
            if (!expected) continue; // not an expression PCRE2 compiles
            Found run;
            RunOptions o;
            o.folders = t.path();
            o.mask = "*";
            o.expression = pattern;
            o.codePage = cp;
            o.threads = 1;
            RunSearch(o, run);
            ASSERT_EQ(run.records, *expected) << cp.name() << " " << pattern;
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

// Caseless searches on generated files made of letters with partners of other lengths
// (in UTF-8 "k" and KELVIN SIGN, "s" and LONG S, a cut KELVIN SIGN) or of other bits
// (windows-1250 "ą" 0xB9 and "Ą" 0xA5), with plain text and regular expressions that
// have required texts (with long parts between "k" and "s", and short): every run must
// find what a plain search finds.
TEST(SearchExactness, GeneratedCaselessSearchesFindWhatAPlainSearchFinds) {
    struct Page {
        CodePage cp;
        std::vector<std::string> units;  // what the files are made of
        std::vector<std::string> pieces; // what the expressions are made of
    };
    const Page pages[] = {
        {CodePage::utf8(),
         {"k", "K", "\xE2\x84\xAA", "\xE2\x84", "s", "S", "\xC5\xBF", "a", "A", " ", "\n", "_", "\xC4\x85", "\xC4\x84"},
         {"k", "s", "a", "ks", "sa", "ak", "(k|s)", "(a|ka)", "\\b", "_", "\\ ", "K", "\xC4\x85", "\xE2\x84\xAA",
          "aa_k", "s_aA"}},
        {CodePage::windows1250(),
         {"k", "K", "s", "S", "a", "A", "\xB9", "\xA5", "\xBF", "\xAF", " ", "\r\n", "\x85", "_"},
         {"k", "s", "a", "ks", "sa", "(k|s)", "\\b", "_", "\xB9", "\xBF", "\xB9\xBF", "A", "\x85", "(\xB9|a)"}},
    };
    std::mt19937 random(1412);
    int compared = 0;
    for (const Page& page : pages) {
        TempDir t;
        std::vector<std::string> files;
        for (int f = 0; f < 16; ++f) {
            std::string text;
            const int length = static_cast<int>(random() % 40);
            for (int i = 0; i < length; ++i) text += page.units[random() % page.units.size()];
            files.push_back(text);
            t.write("f" + std::to_string(10 + f), text);
        }
        for (int n = 0; n < 150; ++n) {
            std::string expression;
            const int count = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < count; ++i) expression += page.pieces[random() % page.pieces.size()];
            RunOptions o;
            o.folders = t.path();
            o.mask = "*";
            o.expression = expression;
            o.codePage = page.cp;
            o.threads = 1;
            o.expr.caseSensitive = false;
            o.expr.regular = random() % 3 != 0;
            PerlRegEx plain(page.cp);
            plain.setOptions(RegexOptionsFor(o.expr));
            plain.setRegEx(PatternFromOptions(expression, o.expr));
            const auto expected = PlainRecords(plain, files, t.path());
            if (!expected) continue; // not an expression PCRE2 compiles
            Found run;
            RunSearch(o, run);
            ASSERT_EQ(run.records, *expected) << page.cp.name() << " " << expression << " regular " << o.expr.regular;
            ++compared;
        }
    }
    EXPECT_GT(compared, 250);
}

// A run's records in full: "PATH line POSITION+LENGTH [BEFORE|FOUND|AFTER]".
struct FullRecords : SearchSink {
    std::vector<std::string> records;
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii >= 0)
            records.push_back(std::string(w.NazwaPliku) + " " + std::to_string(w.NumerLinii) + " " +
                              std::to_string(w.Pozycja) + "+" + std::to_string(w.Dlugosc) + " [" +
                              std::string(w.TekstPrzed) + "|" + std::string(w.TekstZnaleziony) + "|" +
                              std::string(w.TekstPo) + "]");
    }
};

// What a plain search of each file's whole search text gives, in FullRecords' form,
// files[f] lying in folder as "f" + (10 + f); none when the expression does not compile.
std::optional<std::vector<std::string>> PlainFullRecords(const std::vector<std::string>& files,
                                                         const std::string& folder, const RunOptions& o) {
    PerlRegEx plain(o.codePage);
    plain.setOptions(RegexOptionsFor(o.expr));
    plain.setRegEx(PatternFromOptions(o.expression, o.expr));
    try {
        plain.Study();
    } catch (const RegexError&) {
        return std::nullopt;
    }
    std::vector<std::string> records;
    for (size_t f = 0; f < files.size(); ++f) {
        std::string text;
        BuildSearchText(files[f], text);
        plain.setSubject(text);
        for (bool ok = plain.Match(); ok; ok = plain.MatchAgain()) {
            const size_t start = plain.matchStart(), len = plain.matchEnd() - start;
            records.push_back(folder + "f" + std::to_string(10 + f) + " " +
                              std::to_string(LiniaPozycji(text, int64_t(start) + 1)) + " " + std::to_string(start + 1) +
                              "+" + std::to_string(len) + " [" +
                              std::string(Otoczenie(text, start, len, -o.context, o.codePage)) + "|" +
                              plain.MatchedExpression() + "|" +
                              std::string(Otoczenie(text, start, len, o.context, o.codePage)) + "]");
        }
    }
    return records;
}

// Files with LF line breaks alone are searched in their own bytes (line by line where
// every match holds one of a few texts): every record, its line and both contexts
// included, must be what a plain search of the whole search text gives. The files hold
// many lines, lines with one of the texts but no match, characters of several bytes
// (and a cut one) where contexts end, and a last line with and without its line break;
// the expressions give one group of required texts, several groups, or none.
TEST(SearchExactness, LfFilesGiveThePlainSearchsRecordsWithLinesAndContexts) {
    std::mt19937 random(1213);
    const std::vector<std::string> units = {"spin_lock", "mutex_lock", "rcu_read_lock", "(", "(", " ", "\n", "\n",
                                            "x", "_", "k", "\xC4\x85", "\xE2\x82\xAC", "\xE2\x84\xAA", "\xC3", "lock"};
    const std::vector<std::pair<std::string, bool>> expressions = {
        {"(spin_lock|mutex_lock|rcu_read_lock)\\(", true},
        {"lock\\(", true},
        {"\\block\\b", true},
        {"(t1|t2|t3|t4|t5|spin|mutex)_lock", true}, // more texts than one group holds
        {"^spin", true},
        {"lock$", true},
        {"\\(\\ ?x", true},
        // No required text: lines where an automaton sees a match end (plain syntax), or
        // the whole bytes at once.
        {"[a-z_]+\\(", true},
        {"[a-z]{2,}_[a-z]+", true},
        {"(x|_)+\\(", true},
        {"^[a-z_(]+$", true},
        {"[a-z]+\\b", true},
        {"\xC4\x85+", true},
        {"lock(", false},
        {"mutex_lock", false},
    };
    int compared = 0;
    for (const CodePage& cp : {CodePage::utf8(), CodePage::windows1250()}) {
        TempDir t;
        std::vector<std::string> files;
        for (int f = 0; f < 12; ++f) {
            std::string text;
            const int length = static_cast<int>(random() % (f < 4 ? 400 : 60));
            for (int i = 0; i < length; ++i) text += units[random() % units.size()];
            if (f % 3 == 0) text += "\n";
            files.push_back(text);
            t.write("f" + std::to_string(10 + f), text);
        }
        for (const auto& [expression, regular] : expressions)
            for (bool caseless : {false, true})
                for (int context : {0, 1, 3, 20, 100}) {
                    RunOptions o;
                    o.folders = t.path();
                    o.mask = "*";
                    o.expression = expression;
                    o.codePage = cp;
                    o.context = context;
                    o.expr.regular = regular;
                    o.expr.caseSensitive = !caseless;
                    const auto plain = PlainFullRecords(files, t.path(), o);
                    ASSERT_TRUE(plain) << expression;
                    const std::vector<std::string>& expected = *plain;
                    for (int threads : {1, 2}) {
                        o.threads = threads;
                        FullRecords run;
                        const RunResult r = RunSearch(o, run);
                        ASSERT_EQ(r.outcome, RunOutcome::Finished) << r.error;
                        ASSERT_EQ(run.records, expected) << cp.name() << " " << expression << " caseless " << caseless
                                                         << " context " << context << " threads " << threads;
                        compared += static_cast<int>(expected.size());
                    }
                }
    }
    // Most of the comparisons were of records, not of empty lists.
    EXPECT_GT(compared, 10000);
}

// Generated expressions of plain syntax without required texts (searched where an
// automaton sees their matches end, where the build has one) and others near them, on
// generated files with LF line breaks: every record is what a plain search gives.
TEST(SearchExactness, GeneratedPlainSyntaxSearchesGiveThePlainSearchsRecords) {
    std::mt19937 random(2026);
    TempDir t;
    const char* const units[] = {"a", "b", "_", "(", "1", "2", "x", "\n", " ", "B", "\xC4\x85"};
    std::vector<std::string> files;
    for (int f = 0; f < 12; ++f) {
        std::string text;
        const int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i) text += units[random() % std::size(units)];
        files.push_back(text);
        t.write("f" + std::to_string(10 + f), text);
    }
    const char* const pieces[] = {"a",   "b",     "_",     "[ab]", "[a-c]", "x",   "(a|b)", "(?:ab|_)", "+",  "*",
                                  "?",   "{2}",   "{1,3}", "{2,}", "^",     "$",   "\\(", "[0-9]",    "1",  "+?",
                                  "[_(]", "(x|_)", "\\b", "[^a]", "B",    "\\d"};
    int compared = 0, records = 0;
    for (int n = 0; n < 400; ++n) {
        std::string expression;
        const int count = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) expression += pieces[random() % std::size(pieces)];
        RunOptions o;
        o.folders = t.path();
        o.mask = "*";
        o.expression = expression;
        o.codePage = random() % 4 == 0 ? CodePage::windows1250() : CodePage::utf8();
        o.expr.caseSensitive = random() % 3 != 0;
        o.context = static_cast<int>(random() % 6);
        o.threads = 1 + static_cast<int>(random() % 2);
        const auto expected = PlainFullRecords(files, t.path(), o);
        if (!expected) continue; // not an expression PCRE2 compiles
        FullRecords run;
        RunSearch(o, run);
        ASSERT_EQ(run.records, *expected) << o.codePage.name() << " " << expression << " caseless "
                                          << !o.expr.caseSensitive << " context " << o.context;
        ++compared;
        records += static_cast<int>(expected->size());
    }
    EXPECT_GT(compared, 250);
    EXPECT_GT(records, 5000);
}

// ---- Saved files ----

struct SavedCase {
    const char* name;
    std::string before;  // the file as found
    bool settings;       // saved and loaded as search settings, else one INI key
    std::string key;     // INI key (section "S") when !settings
    std::string value;   // the value or expression written
    std::string otherKey, otherValue; // a key of the file that must read as before
};

void PrintTo(const SavedCase& c, std::ostream* os) { *os << c.name; }

class SavedExactnessTest : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedExactnessTest, WhatIsWrittenReadsBack) {
    const SavedCase& c = GetParam();
    TempDir t;
    const std::string path = t.write("file.ini", c.before);
    if (c.settings) {
        SearchSettings s;
        s.expression = c.value;
        SaveSearchSettingsFile(path, s);
        EXPECT_EQ(LoadSearchSettingsFile(path), s);
    } else {
        IniFile(path).writeString("S", c.key, c.value);
        EXPECT_EQ(IniFile(path).readString("S", c.key, "<missing>"), c.value);
    }
    if (!c.otherKey.empty()) {
        const char* section = c.settings ? kSearchSettingsSection : "S";
        EXPECT_EQ(IniFile(path).readString(section, c.otherKey, "<missing>"), c.otherValue);
    }
}

std::string KeysFillingTheListing() {
    std::string keys;
    for (int i = 0; i < 200; ++i) keys += "Klucz" + std::to_string(1000 + i) + std::string(90, 'k') + "=1\n";
    return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedExactnessTest,
    ::testing::Values(
        // A lone CR ends the file's last line.
        SavedCase{"LoneCrAfterHeader", "[S]\r", false, "K", "v", "", ""},
        SavedCase{"LoneCrAfterLastValue", "[S]\na=1\r", false, "K", "v", "a", "1"},
        // Stale copies of the extra key of a whole text.
        SavedCase{"DuplicatedHexKey", "[Wyrazenie]\nWyrazenie=a\nWyrazenieHex=41\nWyrazenieHex=610A62\n", true, "",
                  "a", "", ""},
        SavedCase{"HexKeyBeyondTheListingLimit",
                  "[Wyrazenie]\nWyrazenie=a\n" + KeysFillingTheListing() + "WyrazenieHex=610A62\nx=y\n", true, "", "a",
                  "x", "y"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
