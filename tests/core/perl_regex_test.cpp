/*
 * Tests PerlRegEx, a PCRE2-backed search object whose pattern and subject are byte strings in a
 * code page, here UTF-8 or windows-1250. Each search follows the same order: set the pattern and
 * options, optionally Study, set the subject, then call Match once and MatchAgain until it returns
 * false. The parameterised match table runs every case in both code pages, with and without Study.
 * Other groups cover compile errors and their offsets, how the search state resets and continues,
 * byte offsets over invalid UTF-8, a compiled pattern shared across threads, the CR LF guard on
 * "^" and "$" checked against raw PCRE2, match limits, deep recursion and escaping.
 */
#include "search/perl_regex.h"

#include "param_names.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace kwerda;

namespace {

// Dereferences the lookup result directly; callers here pass only "utf-8" and "windows-1250".
CodePage PageNamed(const std::string& name) { return *CodePage::byName(name); }

// Every match of the current pattern in the subject, in order, with 1-based offsets.
std::vector<std::pair<int64_t, std::string>> AllMatches(PerlRegEx& re)
{
    std::vector<std::pair<int64_t, std::string>> found;
    // Match searches from the start of the subject and MatchAgain resumes after the previous
    // match, so this loop visits each match once, in order.
    for (bool ok = re.Match(); ok; ok = re.MatchAgain()) {
        // The cases below expect empty matches never to be reported, so every match must hold at
        // least one byte.
        EXPECT_GE(re.MatchedExpressionLength(), 1);
        EXPECT_EQ(re.MatchedExpressionView(), re.MatchedExpression());
        // matchStart is 0-based and MatchedExpressionOffset is 1-based, so a match on the first
        // byte gives 0 and 1.
        EXPECT_EQ(re.matchStart() + 1, uint64_t(re.MatchedExpressionOffset()));
        // matchEnd is exclusive, so for "ab" at byte 0 it is 2, and 2 - 0 equals the length.
        EXPECT_EQ(re.matchEnd() - re.matchStart(), uint64_t(re.MatchedExpressionLength()));
        found.emplace_back(re.MatchedExpressionOffset(), re.MatchedExpression());
        // Stops after 101 matches so a search that keeps succeeding cannot loop forever; the
        // larger tests below therefore compare only these first 101.
        if (found.size() > 100) break;
    }
    return found;
}

// Drops the offsets and keeps the matched texts in order.
std::vector<std::string> Texts(const std::vector<std::pair<int64_t, std::string>>& found)
{
    std::vector<std::string> texts;
    for (auto& f : found) texts.push_back(f.second);
    return texts;
}

// The cases show that D ignores blanks in the pattern ("to be" finds "tobe") and makes "^" and "$"
// work at every line break.
constexpr unsigned D = PerlRegEx::DefaultOptions;

// One row of the match table; expected holds every match in order, and an empty list means no
// match at all.
struct MatchCase {
    const char* name;
    const char* pattern; // typed (UTF-8); converted to the code page
    unsigned options;
    const char* subject;
    std::vector<std::string> expected;
};

// Each case runs in UTF-8 and in windows-1250, with and without Study.
class PerlRegExMatchTest : public ::testing::TestWithParam<std::tuple<MatchCase, const char*, bool>> {};

TEST_P(PerlRegExMatchTest, FindsExactlyTheExpectedMatches)
{
    const auto& [c, pageName, study] = GetParam();
    const CodePage cp = PageNamed(pageName);
    PerlRegEx re(cp);
    // The pattern is typed in UTF-8 and converted, so the same letters become one byte each in
    // windows-1250 and two in UTF-8.
    re.setRegEx(cp.fromUtf8(c.pattern));
    re.setOptions(c.options);
    // Study runs before the subject is set; the test name marks these runs with "_Jit".
    if (study) re.Study();
    re.setSubject(cp.fromUtf8(c.subject));
    std::vector<std::string> expected;
    // The expected texts are converted too, so the comparison is byte for byte in the page's own
    // encoding.
    for (const auto& e : c.expected) expected.push_back(cp.fromUtf8(e));
    EXPECT_EQ(Texts(AllMatches(re)), expected);
}

// Lone CR and lone LF each end a line, but "^" and "$" never fall between the CR and LF of a pair.
// No empty match is reported: "a*" on "baab" skips the empty match at offset 1 and yields "aa".
// Rows with options 0 or preDollarEndOnly leave out D and show "$" before a final "\n" only
// without DollarEndOnly.
const MatchCase kMatchCases[] = {
    {"CaselessPolishLetter", "ą", D | PerlRegEx::preCaseLess, "xĄy ą", {"Ą", "ą"}},
    {"CaseSensitivePolishLetter", "ą", D, "xĄy ą", {"ą"}},
    {"CaselessAsciiLetterIsNotPolishLetter", "A", D | PerlRegEx::preCaseLess, "Ą ą", {}},
    {"CaselessWordWithPolishLetters", "żółw", D | PerlRegEx::preCaseLess, "ŻÓŁW Żółw", {"ŻÓŁW", "Żółw"}},
    {"WordCharactersKnowPolishLetters", "\\w+", D, "zażółć, gęślą·jaźń", {"zażółć", "gęślą", "jaźń"}},
    {"WordBoundaryKnowsPolishLetters", "\\bżół", D, "zażółć żółw", {"żół"}},
    {"WholeWordWithPolishLetters", "\\bgęślą\\b", D, "gęśląc gęślą", {"gęślą"}},
    {"UpperCaseClass", "[[:upper:]]+", D, "abcŻÓŁWdef", {"ŻÓŁW"}},
    {"DotAllCrossesCrLf", "a.+b", D | PerlRegEx::preSingleLine, "a\r\nb", {"a\r\nb"}},
    {"DotStopsAtCrLfWithoutDotAll", "a.+b", D, "a\r\nb", {}},
    {"DotMatchesNeitherCrNorLf", "a.b", D, "a\rb a\nb a b", {"a b"}},
    {"CircumflexAtEveryLineStart", "^x", D, "x\r\nx\rx\nyx", {"x", "x", "x"}},
    {"CircumflexNeverBetweenCrAndLf", "^\\n", D, "a\r\nb", {}},
    {"CircumflexAfterLoneLf", "^\\n", D, "a\n\nb", {"\n"}},
    {"DollarBeforeLoneCr", "a$", D, "a\rb", {"a"}},
    {"DollarNeverBetweenCrAndLf", "\\r$", D, "a\r\nb", {}},
    {"TrailingBlanksEndBeforeTheCr", "\\s+$", D, "ab \r\ncd", {" "}},
    {"BlankLineNeverBetweenCrAndLf", "^\\s*$", D, "a\r\n\r\nb", {}},
    {"CircumflexInAlternation", "(?:^|q)\\n", D, "a\r\nb q\n", {"q\n"}},
    {"CircumflexAfterCrLfPair", "\\n^b", D, "a\r\nb", {"\nb"}},
    {"DollarBeforeCrLf", "b$", D, "ab\r\ncb", {"b", "b"}},
    {"ExtendedIgnoresBlanks", "to be", D, "to be tobe", {"tobe"}},
    {"ExtendedComment", "a # comment\nb", D, "ab a b", {"ab"}},
    {"TwoWordBoundariesNeverMatch", "\\b\\b", D, "ab cd", {}},
    {"EmptyOnlyPatternNeverMatches", "x*", D, "abc", {}},
    {"NotEmptyTriesOnToLongerMatch", "a*", D, "baab", {"aa"}},
    {"NotEmptyTriesOtherAlternatives", "(?=a)|b", D, "ab", {"b"}},
    {"MatchesDoNotOverlap", "aa", D, "aaa", {"aa"}},
    {"UnGreedy", "a+", D | PerlRegEx::preUnGreedy, "aaa", {"a", "a", "a"}},
    {"AnchoredAtSearchStart", "b", D | PerlRegEx::preAnchored, "ab", {}},
    {"DollarEndOnlyWithoutMultiline", "a$", PerlRegEx::preDollarEndOnly, "a\n", {}},
    {"DollarBeforeFinalBreakByDefault", "a$", 0, "a\n", {"a"}},
    {"ExtraIsAccepted", "a", D | PerlRegEx::preExtra, "bab", {"a"}},
};

// Builds names such as "CaselessPolishLetter_windows_1250_Jit": case name, page with '-' made '_',
// and "_Jit" when studied.
std::string MatchCaseName(const ::testing::TestParamInfo<PerlRegExMatchTest::ParamType>& info)
{
    std::string page = std::get<1>(info.param);
    // gtest accepts only letters, digits and '_' in test names, so the hyphen in "utf-8" is
    // replaced.
    for (char& ch : page)
        if (ch == '-') ch = '_';
    return std::string(std::get<0>(info.param).name) + "_" + page + (std::get<2>(info.param) ? "_Jit" : "");
}

// 33 cases × 2 pages × 2 study settings give 132 tests.
INSTANTIATE_TEST_SUITE_P(Cases, PerlRegExMatchTest,
                         ::testing::Combine(::testing::ValuesIn(kMatchCases),
                                            ::testing::Values("utf-8", "windows-1250"), ::testing::Bool()),
                         MatchCaseName);

// --- compile errors ------------------------------------------------------------------

struct ErrorCase {
    const char* pattern;
    RegexError::Kind kind;
    // A worked example: "(" fails at offset 1, just past the open group, and "[a" fails at 2, the
    // end of the pattern.
    long offset; // -1: not checked
    // gtest prints a failing parameter as its pattern through kwerda::test::Shown.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << kwerda::test::Shown(c.pattern); }
};

class PerlRegExCompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PerlRegExCompileErrorTest, CompileRaisesWithKindMessageAndOffset)
{
    const ErrorCase& c = GetParam();
    // The error patterns are ASCII, so the same bytes are tried unconverted under both code pages.
    for (const CodePage& cp : {CodePage::utf8(), CodePage::windows1250()}) {
        PerlRegEx re(cp);
        re.setRegEx(c.pattern);
        try {
            re.Compile();
            // Reaching this line means Compile did not throw.
            ADD_FAILURE() << "compiled: " << c.pattern;
        } catch (const RegexError& e) {
            EXPECT_EQ(e.kind, c.kind);
            // Each error must carry a non-empty message.
            EXPECT_STRNE(e.what(), "");
            if (c.offset >= 0) {
                EXPECT_EQ(e.offset, c.offset);
            }
        }
        // A failed compile must leave the object uncompiled.
        EXPECT_FALSE(re.compiled());
        // Match compiles first and fails the same way.
        re.setSubject("abc");
        // Match compiles on demand, so a bad pattern raises the same error type there as well.
        EXPECT_THROW(re.Match(), RegexError);
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, PerlRegExCompileErrorTest,
                         ::testing::Values(ErrorCase{"", RegexError::Empty, -1},
                                           ErrorCase{"(", RegexError::Syntax, 1},
                                           ErrorCase{"a)", RegexError::Syntax, 1},
                                           ErrorCase{"[a", RegexError::Syntax, 2},
                                           ErrorCase{"\\q", RegexError::Syntax, -1},
                                           ErrorCase{"(?<1a>x)", RegexError::Syntax, -1}), kwerda::test::ReadableName{});

// The byte 0xFF is never valid in UTF-8, but a single-byte page accepts every byte value.
TEST(PerlRegExCompile, InvalidUtf8PatternFailsOnlyInUtf8)
{
    PerlRegEx utf(CodePage::utf8());
    utf.setRegEx("a\xFF");
    EXPECT_THROW(utf.Compile(), RegexError);

    PerlRegEx single(CodePage::windows1250());
    single.setRegEx("a\xFF");
    EXPECT_NO_THROW(single.Compile());
}

// --- the search state ----------------------------------------------------------------

TEST(PerlRegExState, MatchAgainGoesOnFromTheEndOfThePreviousMatch)
{
    PerlRegEx re;
    re.setRegEx("ab");
    re.setSubject("abab xab");
    // In "abab xab", MatchAgain resumes right after each "ab", giving offsets 1, 3 and 7.
    const auto found = AllMatches(re);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].first, 1);
    EXPECT_EQ(found[1].first, 3);
    EXPECT_EQ(found[2].first, 7);
}

TEST(PerlRegExState, MatchStartsAgainAfterAPassThatEndedAtTheLastCharacter)
{
    PerlRegEx re;
    re.setRegEx("c");
    re.setSubject("abc");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchedExpressionOffset(), 3);
    // Once a pass has ended, further MatchAgain calls keep returning false; only Match starts over
    // from the beginning.
    EXPECT_FALSE(re.MatchAgain());
    EXPECT_FALSE(re.MatchAgain());
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchedExpressionOffset(), 3);
}

TEST(PerlRegExState, SettingTheSubjectPutsTheSearchBackToTheStart)
{
    PerlRegEx re;
    re.setRegEx("a");
    re.setSubject("xxa");
    ASSERT_TRUE(re.Match());
    // A new subject clears the previous match (length 0) and resets the position, so MatchAgain
    // finds "a" at offset 1 of "ab".
    re.setSubject("ab");
    EXPECT_EQ(re.MatchedExpressionLength(), 0);
    ASSERT_TRUE(re.MatchAgain());
    EXPECT_EQ(re.MatchedExpressionOffset(), 1);
}

TEST(PerlRegExState, LookBehindSeesTextBeforeTheSearchStart)
{
    PerlRegEx re;
    re.setRegEx("(?<=a)b");
    re.setSubject("abab");
    // Both "b"s are preceded by "a", at offsets 2 and 4, so both must be found.
    EXPECT_EQ(AllMatches(re).size(), 2u);
}

TEST(PerlRegExState, OffsetsAndLengthsAreBytes)
{
    const char* text = "zażółć żółw";
    // In UTF-8, "zażółć " takes 11 bytes, so "żółw" starts at offset 12 and takes 7 bytes. In
    // windows-1250 each letter is one byte, giving offset 8 and length 4.
    for (auto [cp, offset, length] : {std::tuple{CodePage::utf8(), 12, 7}, std::tuple{CodePage::windows1250(), 8, 4}}) {
        PerlRegEx re(cp);
        re.setRegEx(cp.fromUtf8("żółw"));
        re.setSubject(cp.fromUtf8(text));
        ASSERT_TRUE(re.Match()) << cp.name();
        EXPECT_EQ(re.MatchedExpressionOffset(), offset) << cp.name();
        EXPECT_EQ(re.MatchedExpressionLength(), length) << cp.name();
        EXPECT_EQ(re.matchStart(), size_t(offset - 1));
    }
}

class PerlRegExInvalidUtf8Test : public ::testing::TestWithParam<bool> {};

TEST_P(PerlRegExInvalidUtf8Test, InvalidBytesNeverStopTheSearch)
{
    PerlRegEx re(CodePage::utf8());
    re.setRegEx("ab|ą");
    re.setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preCaseLess);
    if (GetParam()) re.Study();
    // Each escaped group is invalid UTF-8, which puts "ab" at offset 2, "AB" at 6, "Ą" at 10 and
    // the final "ab" at 15.
    re.setSubject("\xFF" "ab\xC0\x80" "AB\xE2\x82Ą\xED\xA0\x80" "ab\xF0");
    const auto found = AllMatches(re);
    // The pattern is caseless, so "AB" and "Ą" count as matches too.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], (std::pair<int64_t, std::string>{2, "ab"}));
    EXPECT_EQ(found[1], (std::pair<int64_t, std::string>{6, "AB"}));
    EXPECT_EQ(found[2], (std::pair<int64_t, std::string>{10, "Ą"}));
    EXPECT_EQ(found[3], (std::pair<int64_t, std::string>{15, "ab"}));
}

TEST_P(PerlRegExInvalidUtf8Test, InvalidByteIsNoCharacterOfThePattern)
{
    PerlRegEx re(CodePage::utf8());
    re.setRegEx("a.b|\\w+");
    if (GetParam()) re.Study();
    // "." does not match the invalid byte, so "a.b" fails; "\w+" then matches around each invalid
    // byte, splitting "a", "b", "cż" and "ż".
    re.setSubject("a\xFF" "b cż\xFFż");
    EXPECT_EQ(Texts(AllMatches(re)), (std::vector<std::string>{"a", "b", "cż", "ż"}));
}

INSTANTIATE_TEST_SUITE_P(Jit, PerlRegExInvalidUtf8Test, ::testing::Bool());

TEST(PerlRegExState, ChangingPatternOptionsOrCodePageDiscardsTheCompiledPattern)
{
    PerlRegEx re;
    // A new object starts with DefaultOptions and, as the code-page checks below show, the UTF-8
    // page.
    EXPECT_EQ(re.options(), PerlRegEx::DefaultOptions);
    re.setRegEx("a");
    re.Compile();
    // Setting the same pattern text keeps the compiled pattern; a different text drops it.
    re.setRegEx("a");
    EXPECT_TRUE(re.compiled());
    re.setRegEx("b");
    EXPECT_FALSE(re.compiled());

    // Study compiles the pattern if needed.
    re.Study();
    EXPECT_TRUE(re.compiled());
    // Setting equal options keeps the compiled pattern, while any change drops it.
    re.setOptions(PerlRegEx::DefaultOptions);
    EXPECT_TRUE(re.compiled());
    re.setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preCaseLess);
    EXPECT_FALSE(re.compiled());

    re.Compile();
    // Setting the page the object already uses keeps the compiled pattern, while switching pages
    // drops it.
    re.setCodePage(CodePage::utf8());
    EXPECT_TRUE(re.compiled());
    re.setCodePage(CodePage::windows1250());
    EXPECT_FALSE(re.compiled());
    EXPECT_EQ(re.codePage().name(), "windows-1250");

    // The new settings are in force at the next match.
    re.setSubject("\xA5" "B");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchedExpression(), "B");
}

TEST(PerlRegExState, StudiedAndUnstudiedFindTheSameMatches)
{
    std::string subject;
    // Every seventh line, starting with the first, is "Żółw\rkot\n"; the others end in CR LF, so
    // both line-break forms occur.
    for (int i = 0; i < 2000; ++i) subject += (i % 7 ? "kot żółw\r\n" : "Żółw\rkot\n");
    std::vector<std::pair<int64_t, std::string>> results[2];
    for (int study = 0; study < 2; ++study) {
        PerlRegEx re;
        // Blanks are ignored under D, so this is "^ż\w+" or "\bkot$".
        re.setRegEx("^ż\\w+ | \\bkot$");
        re.setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preCaseLess);
        if (study) re.Study();
        re.setSubject(subject);
        results[study] = AllMatches(re);
    }
    // Because AllMatches stops at 101, this compares the first 101 matches, and the size check
    // confirms that limit was reached.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_GT(results[0].size(), 100u);
}

TEST(PerlRegExState, SharedCompiledPatternMatchesOnSeveralThreadsAndOutlivesItsMaker)
{
    std::string subject;
    for (int i = 0; i < 3000; ++i) subject += (i % 5 ? "Kot żółw kot\n" : "żÓŁW\r\n");
    auto made = std::make_unique<PerlRegEx>();
    made->setRegEx("(?<w>ż\\w+) | kot$");
    made->setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preCaseLess);
    made->Study();
    made->setSubject(subject);
    std::vector<std::pair<int64_t, std::string>> expected;
    // Collects matches directly rather than through AllMatches, so all of them are kept and the
    // count can exceed 1000.
    for (bool ok = made->Match(); ok; ok = made->MatchAgain())
        expected.emplace_back(made->MatchedExpressionOffset(), made->MatchedExpression());
    ASSERT_GT(expected.size(), 1000u);

    std::vector<std::unique_ptr<PerlRegEx>> sharing;
    for (int i = 0; i < 4; ++i) {
        sharing.push_back(std::make_unique<PerlRegEx>(PageNamed("windows-1250")));
        // ShareCompiled takes the pattern, options and code page of the source; an object built
        // for windows-1250 ends up on UTF-8.
        sharing.back()->ShareCompiled(*made);
        EXPECT_EQ(sharing.back()->regEx(), made->regEx());
        EXPECT_EQ(sharing.back()->options(), made->options());
        EXPECT_TRUE(sharing.back()->codePage().isUtf8());
    }
    // Destroying the source before the threads run shows the shared compiled pattern stays usable
    // without it.
    made.reset();
    std::vector<std::vector<std::pair<int64_t, std::string>>> found(sharing.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sharing.size(); ++i)
        threads.emplace_back([&, i] {
            sharing[i]->setSubject(subject);
            for (bool ok = sharing[i]->Match(); ok; ok = sharing[i]->MatchAgain())
                found[i].emplace_back(sharing[i]->MatchedExpressionOffset(), sharing[i]->MatchedExpression());
        });
    for (auto& t : threads) t.join();
    for (const auto& f : found) EXPECT_EQ(f, expected);

    // Each keeps its own subject and match state.
    sharing[0]->setReplacement("<${w}>");
    sharing[0]->setSubject("żaba kot");
    ASSERT_TRUE(sharing[0]->Match());
    EXPECT_EQ(sharing[0]->ComputeReplacement(), "<żaba>");
    EXPECT_EQ(sharing[1]->subject(), subject);

    PerlRegEx notCompiled;
    notCompiled.setRegEx("x");
    // Sharing from an object that has not compiled a pattern throws std::logic_error.
    EXPECT_THROW(sharing[2]->ShareCompiled(notCompiled), std::logic_error);
}

// The CR LF guard of "^" and "$" must leave every other "^" and "$" of a pattern alone
// (classes, escapes, quoting, comments, callouts, option settings, verbs): on text
// without CR LF pairs the object finds what PCRE2 itself finds.
class PerlRegExAnchorGuardTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PerlRegExAnchorGuardTest, SameMatchesAsPcre2WhereNoCrLfIsInvolved)
{
    const std::string pattern = GetParam();
    // The subject holds literal "^" and "$", lone CR and lone LF, but no CR LF pair, so the guard
    // should change nothing here.
    const std::string subject = "^a$ ^$\nab,cd\rb\n^^$$ x\x1e #\n\xC5\xBC^ a b\nb\n";

    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    // ANYCRLF makes lone CR and lone LF line breaks in the reference search as well.
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_MULTILINE | PCRE2_EXTENDED | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_UCP |
                                         PCRE2_MATCH_INVALID_UTF,
                                     &error, &offset, cc);
    pcre2_compile_context_free(cc);
    ASSERT_NE(code, nullptr) << pattern;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    std::vector<std::pair<int64_t, std::string>> expected;
    // Each reference search resumes at the end of the last match; PCRE2_NOTEMPTY rules out empty
    // matches, so the position always moves forward.
    for (size_t from = 0;;) {
        if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, PCRE2_NOTEMPTY, md,
                        nullptr) < 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        // Adds 1 so the offset is 1-based, as MatchedExpressionOffset is.
        expected.emplace_back(int64_t(ov[0]) + 1, subject.substr(ov[0], ov[1] - ov[0]));
        from = ov[1];
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);

    for (bool study : {false, true}) {
        PerlRegEx re;
        re.setRegEx(pattern);
        if (study) re.Study();
        re.setSubject(subject);
        // The default-constructed object, studied or not, must give the same list.
        EXPECT_EQ(AllMatches(re), expected) << pattern << (study ? " (JIT)" : "");
    }
}

// Each pattern puts "^" or "$" in a spot where it is not an anchor, or in a real anchor position
// next to such spots.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PerlRegExAnchorGuardTest,
    ::testing::Values("^\\W", "\\w$", "^a|b$", "[$^]", "[^^]+", "[]^$]", "[[:^alpha:]]+", "[\\]^]",
                      "\\^\\$", "\\Q^$\\E", "\\Q^", "\\c^", "\\p{^L}+", "\\x{5e}", "\\$\\ ?$",
                      "x # ^ [ comment\n^b", "(?-x)^ a", "(?-x: x # [^a] ) # (\n ^a", "(?#^$)^b", "(?C'^$')^b",
                      "(?C{^}}})^b", "(?^)^a", "(?^x: ^ a )", "(?i-x)^A", "(*MARK:^$)^a", "(*atomic:^a)",
                      "(?<=^|,)\\w+", "(?=^)\\w", "^\\w+$", "(?|^(a)|(b)$)", "(?<n>^\\w)\\k<n>?"));

class PerlRegExLimitTest : public ::testing::TestWithParam<bool> {};

TEST_P(PerlRegExLimitTest, GivingUpIsAnErrorNotTheEndOfTheMatches)
{
    PerlRegEx re;
    // Nested alternatives over 40 "a"s with no digit backtrack far beyond the 1000-step limit that
    // the pattern sets.
    re.setRegEx("(*LIMIT_MATCH=1000)(a|a)+\\d");
    if (GetParam()) re.Study();
    re.setSubject(std::string(40, 'a'));
    try {
        re.Match();
        ADD_FAILURE() << "no error";
    } catch (const RegexError& e) {
        // Hitting the limit must throw a Limit error rather than return false as if no match
        // existed.
        EXPECT_EQ(e.kind, RegexError::Limit);
        EXPECT_STRNE(e.what(), "");
    }
    // The failed search leaves no match recorded.
    EXPECT_EQ(re.MatchedExpressionLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(Jit, PerlRegExLimitTest, ::testing::Bool());

// Expressions that recurse once per character (PCRE2's own test patterns) over a few
// hundred KiB: where the JIT's machine stack runs out, the interpreter finds the match,
// in the subject and in a text searched with MatchIn alike.
class PerlRegExDeepTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PerlRegExDeepTest, OutgrowingTheJitStackStillFindsTheMatch)
{
    std::string text;
    while (text.size() < 400 * 1024) text += "filler line of text\r\n";
    PerlRegEx re;
    // preSingleLine lets "." cross CR and LF, so each pattern spans the whole text, from offset 0
    // to text.size().
    re.setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preSingleLine);
    re.setRegEx(GetParam());
    re.Study();
    re.setSubject(text);
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.matchStart(), 0u);
    EXPECT_EQ(re.matchEnd(), text.size());
    // Starting with start = 1 and end = 0 proves that MatchIn wrote both bounds.
    size_t start = 1, end = 0;
    // MatchIn searches the given text from offset 0 and reports 0-based byte bounds.
    ASSERT_TRUE(re.MatchIn(text, 0, &start, &end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, text.size());
}

INSTANTIATE_TEST_SUITE_P(Patterns, PerlRegExDeepTest, ::testing::Values("\\A(.)*\\Z", "\\A(.)*?\\z"));

TEST(PerlRegExState, TakeSubjectHandsTheTextOver)
{
    PerlRegEx re;
    re.setRegEx("a");
    re.setSubject("xa");
    ASSERT_TRUE(re.Match());
    // takeSubject returns the text and leaves the subject empty, so the next Match finds nothing.
    EXPECT_EQ(re.takeSubject(), "xa");
    EXPECT_EQ(re.subject(), "");
    EXPECT_FALSE(re.Match());
}

// --- escaping ------------------------------------------------------------------------

struct EscapeCase {
    std::string in;
    std::string out;
    // gtest prints a failing parameter as its input text.
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }
};

class PerlRegExEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PerlRegExEscapeTest, EscapesAndStillMatchesItself)
{
    const EscapeCase& c = GetParam();
    // Characters such as '#', blanks, '-', ':' and bytes above 0x7F are left as they are.
    EXPECT_EQ(PerlRegEx::EscapeRegExChars(c.in), c.out);
    // Without the extended option the escaped text finds exactly the original.
    PerlRegEx re(CodePage::windows1250());
    // Options are set to preMultiLine alone, without the extended option, so blanks and '#' in the
    // escaped text stay literal.
    re.setOptions(PerlRegEx::preMultiLine);
    re.setRegEx(PerlRegEx::EscapeRegExChars(c.in));
    // Wrapping the text in "<" and ">" means the match has to be located inside the subject, not
    // at its ends.
    re.setSubject("<" + c.in + ">");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchedExpression(), c.in);
}

// NUL becomes "\0", but before a digit it becomes "\000", so the following "1" cannot extend the
// octal escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, PerlRegExEscapeTest,
    ::testing::Values(EscapeCase{"a.b", "a\\.b"},
                      EscapeCase{"$()*+.?[\\]^{}|", "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\}\\|"},
                      EscapeCase{"a#b -/:<=>!", "a#b -/:<=>!"}, EscapeCase{"\xB9\xA5", "\xB9\xA5"},
                      EscapeCase{std::string("a\0b", 3), "a\\0b"},
                      // a digit after NUL must not become part of an octal escape
                      EscapeCase{std::string("\0" "1", 2), "\\0001"}, EscapeCase{std::string("\0", 1), "\\0"}), kwerda::test::ReadableName{});

} // namespace
