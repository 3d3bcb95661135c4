#include "search/pattern.h"

#include "search/perl_regex.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kwerda;

namespace {

ExpressionOptions Regular() { return {}; }

ExpressionOptions Plain(bool wholeWords = false)
{
    ExpressionOptions o;
    o.regular = false;
    o.wholeWords = wholeWords;
    return o;
}

ExpressionOptions Caseless(ExpressionOptions o)
{
    o.caseSensitive = false;
    return o;
}

ExpressionOptions DotAll(ExpressionOptions o)
{
    o.dotAll = true;
    return o;
}

// --- the pattern text ----------------------------------------------------------------

struct LiteralCase {
    std::string text;
    std::string pattern;
    friend void PrintTo(const LiteralCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }
};

class LiteralPatternTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralPatternTest, EscapesWhatTheExtendedSyntaxWouldRead)
{
    EXPECT_EQ(LiteralPattern(GetParam().text), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LiteralPatternTest,
    ::testing::Values(LiteralCase{"abc", "abc"}, LiteralCase{"to be", "to\\ be"}, LiteralCase{"a#b", "a\\#b"},
                      LiteralCase{"1+1=(2)", "1\\+1=\\(2\\)"}, LiteralCase{"a\tb\r\nc", "a\\\tb\\\r\\\nc"},
                      LiteralCase{"\v\f", "\\\v\\\f"}, LiteralCase{"$^|{}[]*?.\\", "\\$\\^\\|\\{\\}\\[\\]\\*\\?\\.\\\\"},
                      LiteralCase{"żółw x", "\\Qżół\\Ew\\ x"}, LiteralCase{"a\xB9" "b", "a\\Q\xB9\\Eb"}), kwerda::test::ReadableName{});

struct PatternCase {
    const char* expression;
    ExpressionOptions options;
    const char* pattern;
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.expression)) << (c.options.regular ? " regular" : " plain") << (c.options.caseSensitive ? "" : " caseless") << (c.options.dotAll ? " dotall" : "") << (c.options.wholeWords ? " words" : ""); }
};

class PatternFromOptionsTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternFromOptionsTest, PatternText)
{
    EXPECT_EQ(PatternFromOptions(GetParam().expression, GetParam().options), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(Options, PatternFromOptionsTest,
                         ::testing::Values(PatternCase{"a.b c", Regular(), "a.b c"},
                                           // whole words play no part for a regular expression
                                           PatternCase{"a.b c", [] { auto o = Regular(); o.wholeWords = true; return o; }(),
                                                       "a.b c"},
                                           PatternCase{"a.b c", Plain(), "a\\.b\\ c"},
                                           PatternCase{"a.b c", Plain(true), "\\ba\\.b\\ c\\b"},
                                           PatternCase{"", Plain(true), "\\b\\b"}, PatternCase{"", Plain(), ""}), kwerda::test::ReadableName{});

struct OptionsCase {
    ExpressionOptions options;
    unsigned expected;
    friend void PrintTo(const OptionsCase& c, std::ostream* os) { *os << (c.options.regular ? "regular" : "plain") << (c.options.caseSensitive ? "" : " caseless") << (c.options.dotAll ? " dotall" : "") << (c.options.wholeWords ? " words" : ""); }
};

class RegexOptionsForTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(RegexOptionsForTest, OptionSet)
{
    EXPECT_EQ(RegexOptionsFor(GetParam().options), GetParam().expected);
}

constexpr unsigned D = PerlRegEx::DefaultOptions;

INSTANTIATE_TEST_SUITE_P(
    Options, RegexOptionsForTest,
    ::testing::Values(OptionsCase{Regular(), D}, OptionsCase{Plain(), D}, OptionsCase{Plain(true), D},
                      OptionsCase{Caseless(Regular()), D | PerlRegEx::preCaseLess},
                      OptionsCase{DotAll(Regular()), D | PerlRegEx::preSingleLine},
                      // "Tryb wieloliniowy" still counts while hidden in plain-text mode
                      OptionsCase{DotAll(Caseless(Plain())), D | PerlRegEx::preCaseLess | PerlRegEx::preSingleLine}), kwerda::test::ReadableName{});

// --- what the pattern finds ----------------------------------------------------------

struct FindCase {
    const char* name;
    const char* expression; // typed (UTF-8); converted to the code page
    ExpressionOptions options;
    const char* subject;
    std::vector<std::string> expected;
};

class PatternFindTest : public ::testing::TestWithParam<std::tuple<FindCase, const char*>> {};

TEST_P(PatternFindTest, FindsExactlyTheExpectedText)
{
    const auto& [c, pageName] = GetParam();
    const CodePage cp = *CodePage::byName(pageName);
    PerlRegEx re(cp);
    re.setRegEx(PatternFromOptions(cp.fromUtf8(c.expression), c.options));
    re.setOptions(RegexOptionsFor(c.options));
    re.Study();
    re.setSubject(cp.fromUtf8(c.subject));
    std::vector<std::string> found;
    for (bool ok = re.Match(); ok && found.size() < 20; ok = re.MatchAgain()) found.push_back(cp.toUtf8(re.MatchedExpression()));
    EXPECT_EQ(found, c.expected);
}

const FindCase kFindCases[] = {
    {"PlainBlankIsABlank", "to be", Plain(), "tobe to be", {"to be"}},
    {"PlainBlankNotFoundWithoutIt", "to be", Plain(), "tobe", {}},
    {"PlainHashIsNoComment", "a#b", Plain(), "a ab a#b", {"a#b"}},
    {"PlainSpecialCharacters", "1+1=(2)", Plain(), "11=2 1+1=(2)", {"1+1=(2)"}},
    {"PlainTabAndLineBreaks", "a\tb\r\nc", Plain(), "a\tb\r\nc ab\r\nc", {"a\tb\r\nc"}},
    {"PlainEverySpecialCharacter", "$^|{}[]*?.\\()+# ", Plain(), "x$^|{}[]*?.\\()+# y", {"$^|{}[]*?.\\()+# "}},
    {"PlainQuoteMarkersInText", "a\\Eb\\Qc", Plain(), "a\\Eb\\Qc", {"a\\Eb\\Qc"}},
    {"PlainPolishLettersNextToSpecials", "(żółw) #1", Plain(), "(żółw) #1 żółw", {"(żółw) #1"}},
    {"PlainCaseless", "ą", Caseless(Plain()), "Ą ą A", {"Ą", "ą"}},
    {"PlainCaselessAsciiIsNotPolish", "A", Caseless(Plain()), "Ą", {}},
    {"PlainDotAllChangesNothing", "a.b", DotAll(Plain()), "a\nb a.b", {"a.b"}},
    {"PlainWholeWords", "kot", Plain(true), "kot kotek kot. skot", {"kot", "kot"}},
    {"PlainWholeWordsPolish", "żół", Plain(true), "żółw żół", {"żół"}},
    {"PlainEmptyWholeWordsFindsNothing", "", Plain(true), "ab cd", {}},
    {"RegularIsExtended", "to be", Regular(), "to be tobe", {"tobe"}},
    {"RegularIgnoresWholeWords", "kot", [] { auto o = Regular(); o.wholeWords = true; return o; }(), "skot", {"kot"}},
    {"RegularDotAll", "a.+b", DotAll(Regular()), "a\r\nb", {"a\r\nb"}},
    {"RegularNoDotAll", "a.+b", Regular(), "a\r\nb", {}},
    {"RegularLineStarts", "^x", Regular(), "x\r\nx", {"x", "x"}},
};

std::string FindCaseName(const ::testing::TestParamInfo<PatternFindTest::ParamType>& info)
{
    std::string page = std::get<1>(info.param);
    for (char& ch : page)
        if (ch == '-') ch = '_';
    return std::string(std::get<0>(info.param).name) + "_" + page;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternFindTest,
                         ::testing::Combine(::testing::ValuesIn(kFindCases), ::testing::Values("utf-8", "windows-1250")),
                         FindCaseName);

// Characters that the extended syntax would drop from a pattern outside ASCII: the
// ellipsis is byte 0x85 (NEL) in windows-1250; U+2028 and U+200E in UTF-8.
TEST(PatternFind, PlainTextKeepsCharactersTheExtendedSyntaxDrops)
{
    struct Case {
        CodePage cp;
        std::string text;
        std::string without;
    };
    for (const Case& c : {Case{CodePage::windows1250(), "a\x85" "b", "ab"},
                          Case{CodePage::utf8(), "a\xE2\x80\xA8" "b", "ab"},
                          Case{CodePage::utf8(), "a\xE2\x80\x8E" "b", "ab"},
                          Case{CodePage::utf8(), "a\xC2\x85" "b", "ab"}}) {
        PerlRegEx re(c.cp);
        re.setRegEx(PatternFromOptions(c.text, Plain()));
        re.setOptions(RegexOptionsFor(Plain()));
        re.setSubject(c.without + " " + c.text);
        ASSERT_TRUE(re.Match()) << c.cp.name();
        EXPECT_EQ(re.MatchedExpression(), c.text);
        EXPECT_FALSE(re.MatchAgain());
    }
}

// In a single-byte code page every byte of a regular expression above ASCII is a
// character that matches itself: none is dropped as white space by the extended syntax.
TEST(PatternFind, EveryByteAboveAsciiMatchesItselfInSingleByteCodePages)
{
    for (const char* name : {"windows-1250", "iso-8859-2", "windows-1252", "koi8-r"}) {
        const CodePage cp = *CodePage::byName(name);
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string c(1, char(b));
            for (const std::string& expression : {"a" + c + "z", "[x]" + c + "{2}"}) {
                PerlRegEx re(cp);
                re.setRegEx(expression);
                re.setOptions(RegexOptionsFor(Regular()));
                const std::string subject = expression[0] == 'a' ? "az a" + c + "z" : "x" + c + " x" + c + c;
                re.setSubject(subject);
                ASSERT_TRUE(re.Match()) << name << " " << b << " " << expression;
                EXPECT_EQ(re.MatchedExpression(), expression[0] == 'a' ? "a" + c + "z" : "x" + c + c) << name << " " << b;
            }
        }
    }
}

// A compile error in such a pattern is reported where the typed expression has it.
TEST(PatternFind, ErrorOffsetCountsTheTypedBytes)
{
    auto offset = [](const CodePage& cp, const std::string& pattern) {
        PerlRegEx re(cp);
        re.setRegEx(pattern);
        try {
            re.Compile();
        } catch (const RegexError& e) {
            return e.offset;
        }
        return -2L;
    };
    for (const char* shape : {"%%(", "a%b)", "%[%", "%%%{2,1}"}) {
        std::string ellipsis(shape), letter(shape);
        for (char& c : ellipsis)
            if (c == '%') c = '\x85';
        for (char& c : letter)
            if (c == '%') c = 'x';
        EXPECT_GE(offset(CodePage::utf8(), letter), 0) << shape;
        EXPECT_EQ(offset(CodePage::windows1250(), ellipsis), offset(CodePage::utf8(), letter)) << shape;
    }
}

TEST(PatternFind, PlainEmptyExpressionDoesNotCompile)
{
    PerlRegEx re;
    re.setRegEx(PatternFromOptions("", Plain()));
    try {
        re.Compile();
        ADD_FAILURE() << "compiled";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.kind, RegexError::Empty);
    }
}

} // namespace

// Which patterns may be tried on a file's raw bytes: those that can neither match a
// line break nor tell CR from LF or from the ends of the text.
class LineBreakFreeTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(LineBreakFreeTest, Decides)
{
    const auto& [pattern, expected] = GetParam();
    EXPECT_EQ(LineBreakFree(pattern), expected) << pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LineBreakFreeTest,
    ::testing::Values(
        std::make_tuple("EXPORT_SYMBOL", true), std::make_tuple("(spin_lock|mutex_lock)\\(", true),
        std::make_tuple("\\bstruct\\ [a-z_]+_ops\\b", true), std::make_tuple("[A-Z]{2,}_[0-9]+", true),
        std::make_tuple("(?:a|b)(?=c)(?!d)(?<=e)(?<!f)(?>g)", true), std::make_tuple("(?<n>a)\\1(?P<m>b)(?'o'c)", true),
        std::make_tuple("\\Qa.b\\E", true), std::make_tuple("\\d\\w\\h\\t\\.\\$\\ ", true),
        std::make_tuple("a\nb c", true),          // blanks and line breaks of the pattern are ignored
        std::make_tuple("[]a]", true), std::make_tuple("[\\]\\-x-z]", true),
        // Things that may see a line break.
        std::make_tuple("^a", true), std::make_tuple("a$", true), std::make_tuple("[$^]", true),
        std::make_tuple("a.b", false),
        std::make_tuple("a\\sb", false), std::make_tuple("a\\Sb", false), std::make_tuple("\\W", false),
        std::make_tuple("\\D", false), std::make_tuple("\\R", false), std::make_tuple("\\v", false),
        std::make_tuple("a\\z", false), std::make_tuple("a\\Z", false), std::make_tuple("\\x0a", false),
        std::make_tuple("\\n", false), std::make_tuple("\\r", false), std::make_tuple("\\N", false),
        std::make_tuple("\\p{L}", false), std::make_tuple("\\\n", false), std::make_tuple("[^a]", false),
        std::make_tuple("[\\s]", false), std::make_tuple("[\\W]", false), std::make_tuple("[[:space:]]", false),
        std::make_tuple("[\t-z]", false), std::make_tuple("[\\t-z]", false), std::make_tuple("[a\n]", false),
        std::make_tuple("(?s)a", false), std::make_tuple("(?-x)a b", false), std::make_tuple("(*CR)a", false),
        std::make_tuple("a#comment", false), std::make_tuple("\\Qa\nb\\E", false), std::make_tuple("[a", false),
        std::make_tuple("a\\", false), std::make_tuple("(?C1)a", false), std::make_tuple("\\Ka", false),
        // Two digits may be an octal code: "\\15" is CR, "\\12" LF (fewer groups than that).
        std::make_tuple("\\15", false), std::make_tuple("\\12", false), std::make_tuple("(a)\\10", false),
        std::make_tuple("(a)\\1", true), std::make_tuple("[\\12]", false), std::make_tuple("[\\1]", false)), kwerda::test::FirstElementName{});

// The texts one of which every match holds: read from the leading literal characters;
// nothing whenever that is not certain.
class RequiredTextsTest
    : public ::testing::TestWithParam<std::tuple<const char*, std::vector<std::string>>> {};

TEST_P(RequiredTextsTest, Reads)
{
    const auto& [pattern, expected] = GetParam();
    EXPECT_EQ(RequiredTexts(pattern), expected) << pattern;
}

using Texts = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Patterns, RequiredTextsTest,
    ::testing::Values(
        std::make_tuple("EXPORT_SYMBOL", Texts{"EXPORT_SYMBOL"}),
        std::make_tuple("(spin_lock|mutex_lock|rcu_read_lock)\\(", Texts{"spin_lock(", "mutex_lock(", "rcu_read_lock("}),
        std::make_tuple("\\bstruct\\ [a-z_]+_ops\\b", Texts{"struct "}),
        std::make_tuple("ab|^cd|\\bef", Texts{"ab", "cd", "ef"}),
        std::make_tuple("a b\tc", Texts{"abc"}),           // blanks are ignored
        std::make_tuple("ab\\tc", Texts{"ab"}),              // an escape other than punctuation ends it
        std::make_tuple("abc?d", Texts{"ab"}), std::make_tuple("abc*", Texts{"ab"}),
        std::make_tuple("abc{0,2}", Texts{"ab"}), std::make_tuple("abc+d", Texts{"abc"}),
        std::make_tuple("abc ?", Texts{"ab"}), std::make_tuple("\\.\\$x", Texts{".$x"}),
        std::make_tuple("(?:ab|cd)+x|ef", Texts{"ab", "cd", "ef"}), std::make_tuple("(?<n>ab)\\1", Texts{"ab"}),
        std::make_tuple("((ab|cd)e|f)g", Texts{"abeg", "cdeg", "fg"}),
        // After a group: its texts are followed by the characters after it only where each
        // is a whole match of its branch, and the group stands once.
        std::make_tuple("(ab|cd)x", Texts{"abx", "cdx"}), std::make_tuple("(ab|cd)x|ef", Texts{"abx", "cdx", "ef"}),
        std::make_tuple("(\\bab|^cd)x", Texts{"abx", "cdx"}), std::make_tuple("(ab|cd)\\Qx y\\E", Texts{"abx y", "cdx y"}),
        std::make_tuple("(ab|cd)#c\nx", Texts{"abx", "cdx"}), std::make_tuple("(ab|cd)xy?", Texts{"abx", "cdx"}),
        std::make_tuple("(ab\\d|cd)x", Texts{"ab", "cd"}), std::make_tuple("(ab|cd+)x", Texts{"ab", "cd"}),
        std::make_tuple("(ab|cd?)x", Texts{"ab", "c"}), std::make_tuple("(ab|cd)x?", Texts{"ab", "cd"}),
        std::make_tuple("(ab|cd)+x", Texts{"ab", "cd"}), std::make_tuple("(ab|cd)(ef)", Texts{"ab", "cd"}),
        std::make_tuple("(ab(?=c)|d)x", Texts{"ab", "d"}), std::make_tuple("(ab|\\Qc\nd\\E)x", Texts{"ab", "c"}),
        std::make_tuple("(a(b|c)d|e)f", Texts{"a", "e"}), std::make_tuple("((ab|cd)|e)f", Texts{"abf", "cdf", "ef"}),
        std::make_tuple("ab[|]c|d", Texts{"ab", "d"}), std::make_tuple("ab\\|c", Texts{"ab|c"}),
        std::make_tuple("ab(?=x|y)|cd", Texts{"ab", "cd"}), std::make_tuple("ab#x|y\ncd|ef", Texts{"abcd", "ef"}),
        std::make_tuple("ab#x|y\rc|d", Texts{"abc", "d"}), // a comment ends at CR too
        std::make_tuple("ab\\Q|\\E|cd", Texts{"ab|", "cd"}), std::make_tuple("\\Qa b#\\E+c", Texts{"a b#"}),
        std::make_tuple("\\Qab\\E", Texts{"ab"}), std::make_tuple("\\Qab\\E?", Texts{"a"}),
        std::make_tuple("\\Qa\nb\\E", Texts{"a"}), // a line break ends the text
        // Whatever PCRE2 passes over between a character and its quantifier.
        std::make_tuple("ab#x\n?", Texts{"a"}), std::make_tuple("ab#x\r*", Texts{"a"}),
        std::make_tuple("ab(?#x)?", Texts{"a"}), std::make_tuple("ab\\E?", Texts{"a"}),
        std::make_tuple("ab\\Q\\E{0,1}", Texts{"a"}), std::make_tuple("ab(?#x|y)c|d", Texts{"abc", "d"}),
        // The characters the extended syntax ignores in UTF-8.
        std::make_tuple("a\xC2\x85" "b", Texts{"ab"}), std::make_tuple("a\xE2\x80\x8E" "b", Texts{"ab"}),
        std::make_tuple("a\xE2\x80\x8F" "b", Texts{"ab"}), std::make_tuple("a\xE2\x80\xA8" "b", Texts{"ab"}),
        std::make_tuple("a\xE2\x80\xA9" "b", Texts{"ab"}), std::make_tuple("ab\xC2\x85?", Texts{"a"}),
        // A POSIX class only where PCRE2 reads one.
        std::make_tuple("ab[[:a]|cd:]]", Texts{"ab", "cd:"}), std::make_tuple("ab[[:alpha:]|]c|d", Texts{"ab", "d"}),
        std::make_tuple("ab\\c|c|d", Texts{"ab", "d"}), // "\c" takes the next character
        std::make_tuple("\xc5\xbc?a", Texts{}), std::make_tuple("a\xc5\xbc?", Texts{"a"}),
        std::make_tuple("\xc5\xbc+a", Texts{"\xc5\xbc"}),
        // Nothing certain.
        std::make_tuple("a?b", Texts{}), std::make_tuple("ab|c?d", Texts{}), std::make_tuple("(ab)?c", Texts{}),
        std::make_tuple("(ab)*c", Texts{}), std::make_tuple("(ab){0,1}c", Texts{}), std::make_tuple("ab|", Texts{}),
        std::make_tuple("\\d+ab", Texts{}), std::make_tuple(".ab", Texts{}), std::make_tuple("[ab]c", Texts{}),
        std::make_tuple("(?i)ab", Texts{}), std::make_tuple("ab(?i)c|d", Texts{}), std::make_tuple("ab(?-x)c", Texts{}),
        std::make_tuple("(?=ab)abc", Texts{}), std::make_tuple("(?|ab|cd)", Texts{}), std::make_tuple("(*CR)ab", Texts{}),
        std::make_tuple("ab(?R)?", Texts{}), std::make_tuple("", Texts{}),
        std::make_tuple("ab)", Texts{}), std::make_tuple("ab\\", Texts{}), std::make_tuple("ab[c", Texts{}),
        std::make_tuple("ab[\\Q]\\E]|cd", Texts{}), std::make_tuple("ab(?#", Texts{})), kwerda::test::FirstElementName{});

// In a single-byte code page every byte above ASCII is a character of its own, byte 0x85
// (the ellipsis in windows-1250) too.
class RequiredTextsSingleByteTest
    : public ::testing::TestWithParam<std::tuple<const char*, std::vector<std::string>>> {};

TEST_P(RequiredTextsSingleByteTest, Reads)
{
    const auto& [pattern, expected] = GetParam();
    EXPECT_EQ(RequiredTexts(pattern, CodePage::windows1250()), expected) << pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RequiredTextsSingleByteTest,
    ::testing::Values(std::make_tuple("Czekaj\x85", Texts{"Czekaj\x85"}),
                      std::make_tuple("a\xC2\x85" "b", Texts{"a\xC2\x85" "b"}),
                      std::make_tuple("ab\xB9?", Texts{"ab"}), std::make_tuple("\xC5\xBC?a", Texts{"\xC5"}),
                      std::make_tuple("\xB9+", Texts{"\xB9"})), kwerda::test::FirstElementName{});

// ---- The required texts as a scanner looks for them ----

namespace {

using TextAndPartners = std::vector<std::pair<std::string, std::string>>;

TextAndPartners Pairs(const std::vector<ScanText>& texts)
{
    TextAndPartners out;
    for (const ScanText& t : texts) out.emplace_back(t.bytes, t.partners);
    return out;
}

struct ScanTextsCase {
    const char* name;
    const char* codePage;
    std::string pattern;
    bool caseless;
    TextAndPartners expected;
};

void PrintTo(const ScanTextsCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class RequiredScanTextsTest : public ::testing::TestWithParam<ScanTextsCase> {};

TEST_P(RequiredScanTextsTest, Gives)
{
    const ScanTextsCase& c = GetParam();
    EXPECT_EQ(Pairs(RequiredScanTexts(c.pattern, *CodePage::byName(c.codePage), c.caseless)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredScanTextsTest,
    ::testing::Values(
        ScanTextsCase{"CaseCountsTextsAsTheyAre", "utf-8", "(spin|Mutex)_lock", false,
                      {{"spin_lock", ""}, {"Mutex_lock", ""}}},
        ScanTextsCase{"CaseCountsAboveAsciiToo", "utf-8", "\xC5\xBC\xC3\xB3\xC5\x82w", false,
                      {{"\xC5\xBC\xC3\xB3\xC5\x82w", ""}}},
        ScanTextsCase{"CaselessLettersTakeTheOtherCase", "utf-8", "Mutex_lo\\.1", true,
                      {{"Mutex_lo.1", "mUTEX_LO.1"}}},
        // "k" and "s" also match KELVIN SIGN and LONG S: the longest part without them
        // stands for a text, or where it is shorter than three characters the text and
        // those characters on their own.
        ScanTextsCase{"CaselessKAndSLeaveTheLongestPartWithoutThem", "utf-8", "mutex_lock|Spin_lock|mask_lock", true,
                      {{"mutex_loc", "MUTEX_LOC"}, {"pin_loc", "PIN_LOC"}, {"_loc", "_LOC"}}},
        ScanTextsCase{"CaselessKWithShortPartsAlsoTheKelvinSign", "utf-8", "ok|_k_", true,
                      {{"ok", "OK"}, {"_k_", "_K_"}, {"\xE2\x84\xAA", ""}}},
        ScanTextsCase{"CaselessSWithShortPartsAlsoTheLongS", "utf-8", "As|pin_", true,
                      {{"As", "aS"}, {"pin_", "PIN_"}, {"\xC5\xBF", ""}}},
        ScanTextsCase{"CaselessKAndS", "utf-8", "sk", true, {{"sk", "SK"}, {"\xE2\x84\xAA", ""}, {"\xC5\xBF", ""}}},
        ScanTextsCase{"CaselessAboveAsciiInUtf8GivesNothing", "utf-8", "ab|\xC5\xBC\xC3\xB3\xC5\x82w", true, {}},
        ScanTextsCase{"CaselessWithoutTextsGivesNothing", "utf-8", "a?b", true, {}},
        ScanTextsCase{"InlineOptionsGiveNothing", "utf-8", "(?-i)ab", true, {}},
        // windows-1250: "ą" 0xB9 and "Ą" 0xA5, "ż" 0xBF and "Ż" 0xAF; the ellipsis 0x85 has
        // no other case; no Kelvin sign there.
        ScanTextsCase{"CaselessWindows1250Letters", "windows-1250", "\\Q\xB9\xBF\\Ek\x85", true,
                      {{"\xB9\xBFk\x85", "\xA5\xAFK\x85"}}},
        ScanTextsCase{"CaselessIso8859_2Letters", "iso-8859-2", "\\Q\xB1\\E", true, {{"\xB1", "\xA1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Every UTF-8 character, one after the other (surrogates left out).
std::string EveryCharacter()
{
    std::string s;
    for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | (c >> 18));
            s += char(0x80 | ((c >> 12) & 0x3F));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// What the expression object matches of a one-character pattern in the subject, caseless,
// with and without its JIT.
std::set<std::string> MatchedCaseless(const CodePage& cp, const std::string& pattern, const std::string& subject,
                                      bool study)
{
    ExpressionOptions o;
    o.caseSensitive = false;
    PerlRegEx re(cp);
    re.setOptions(RegexOptionsFor(o));
    re.setRegEx(pattern);
    re.Compile();
    if (study) re.Study();
    re.setSubject(subject);
    std::set<std::string> found;
    for (bool ok = re.Match(); ok; ok = re.MatchAgain()) found.insert(re.MatchedExpression());
    return found;
}

// What the scan texts of a one-character pattern accept: the character, its partner,
// and the texts of their own.
std::set<std::string> Accepted(const std::vector<ScanText>& texts)
{
    std::set<std::string> accepted;
    for (const ScanText& t : texts) {
        accepted.insert(t.bytes);
        if (!t.partners.empty()) accepted.insert(t.partners);
    }
    return accepted;
}

} // namespace

// In UTF-8 every ASCII character is accepted exactly as PCRE2 matches it caselessly,
// among all characters: the other case of a letter, and KELVIN SIGN for "k" and "K",
// LATIN SMALL LETTER LONG S for "s" and "S".
TEST(RequiredScanTexts, CaselessAsciiAcceptsWhatTheExpressionObjectMatchesInUtf8)
{
    const std::string subject = EveryCharacter();
    int compared = 0;
    for (int c = 1; c < 0x80; ++c) {
        if (c == '\r' || c == '\n') continue;
        const std::string pattern = LiteralPattern(std::string(1, char(c)));
        const std::vector<ScanText> texts = RequiredScanTexts(pattern, CodePage::utf8(), true);
        if (texts.empty()) continue; // a blank read as an escape: no required text
        for (bool study : {false, true})
            EXPECT_EQ(MatchedCaseless(CodePage::utf8(), pattern, subject, study), Accepted(texts))
                << "character " << c << (study ? " (JIT)" : "");
        ++compared;
    }
    EXPECT_GE(compared, 120);
}

// In single-byte code pages every byte is accepted exactly as PCRE2 matches it caselessly
// with the code page's character tables, among all 256 bytes.
TEST(RequiredScanTexts, CaselessBytesAcceptWhatTheExpressionObjectMatchesInSingleByteCodePages)
{
    std::string subject;
    for (int b = 0; b < 256; ++b) subject += char(b);
    for (const char* name : {"windows-1250", "iso-8859-2", "windows-1251", "windows-1252", "iso-8859-7"}) {
        const CodePage cp = *CodePage::byName(name);
        int pairs = 0, compared = 0;
        for (int b = 1; b < 256; ++b) {
            if (b == '\r' || b == '\n') continue;
            const std::string pattern = LiteralPattern(std::string(1, char(b)));
            const std::vector<ScanText> texts = RequiredScanTexts(pattern, cp, true);
            if (texts.empty()) continue; // a blank read as an escape: no required text
            ASSERT_EQ(texts.size(), 1u) << name << " " << b;
            ++compared;
            const std::set<std::string> accepted = Accepted(texts);
            pairs += accepted.size() == 2;
            // With the JIT, as the run matches, exactly; without it PCRE2 10.42 matches
            // less for some bytes (0xFF does not match its partner in windows-1251 and
            // windows-1252), and never more.
            EXPECT_EQ(MatchedCaseless(cp, pattern, subject, true), accepted) << name << " byte " << b;
            const std::set<std::string> interpreted = MatchedCaseless(cp, pattern, subject, false);
            EXPECT_TRUE(std::includes(accepted.begin(), accepted.end(), interpreted.begin(), interpreted.end()))
                << name << " byte " << b << " without the JIT";
        }
        // The 26 ASCII letter pairs and the code page's own, counted from both sides.
        EXPECT_GT(pairs, 2 * 26) << name;
        EXPECT_GE(compared, 250) << name;
    }
}

// Expressions an automaton over bytes reads exactly as the expression object reads them
// in the code page, and the ones it may not.
struct PlainSyntaxCase {
    const char* pattern;
    bool utf8Case, utf8Caseless, windows1250Case, windows1250Caseless;
};

void PrintTo(const PlainSyntaxCase& c, std::ostream* os) { *os << c.pattern; }

class PlainByteSyntaxTest : public ::testing::TestWithParam<PlainSyntaxCase> {};

TEST_P(PlainByteSyntaxTest, Decides)
{
    const PlainSyntaxCase& c = GetParam();
    EXPECT_EQ(PlainByteSyntax(c.pattern, CodePage::utf8(), false), c.utf8Case) << c.pattern;
    EXPECT_EQ(PlainByteSyntax(c.pattern, CodePage::utf8(), true), c.utf8Caseless) << c.pattern;
    EXPECT_EQ(PlainByteSyntax(c.pattern, CodePage::windows1250(), false), c.windows1250Case) << c.pattern;
    EXPECT_EQ(PlainByteSyntax(c.pattern, CodePage::windows1250(), true), c.windows1250Caseless) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PlainByteSyntaxTest,
    ::testing::Values(
        PlainSyntaxCase{"[A-Z]{2,}_[A-Z]{2,}_[0-9]+", true, false, true, false},
        PlainSyntaxCase{"(foo|bar)+?\\(x{2}y{1,3}z?", true, true, true, false},
        PlainSyntaxCase{"^[0-9a-f]+$", true, false, true, false},
        PlainSyntaxCase{"(?:ab|c)*d\\.\\$\\ \\#\\-\\/", true, true, true, false},
        PlainSyntaxCase{"[-_ab\\]]x[a-]", true, true, true, false},
        // "k" and "s" match KELVIN SIGN and LONG S where case does not count in UTF-8,
        // and so may a range of letters.
        PlainSyntaxCase{"lock", true, false, true, false}, PlainSyntaxCase{"aS", true, false, true, false},
        PlainSyntaxCase{"[a-c]", true, false, true, false}, PlainSyntaxCase{"[0-9]x", true, true, true, false},
        // Classes, escapes and the like whose meaning depends on the code page or on
        // more than the bytes.
        PlainSyntaxCase{"\\bword\\b", false, false, false, false}, PlainSyntaxCase{"\\d+", false, false, false, false},
        PlainSyntaxCase{"\\w", false, false, false, false}, PlainSyntaxCase{"a.b", false, false, false, false},
        PlainSyntaxCase{"[^a]", false, false, false, false}, PlainSyntaxCase{"[[:alpha:]]", false, false, false, false},
        PlainSyntaxCase{"[]a]", false, false, false, false}, PlainSyntaxCase{"[a-Z]", false, false, false, false},
        PlainSyntaxCase{"[A-z]", false, false, false, false}, PlainSyntaxCase{"[0-a]", false, false, false, false},
        PlainSyntaxCase{"[\\d]", false, false, false, false}, PlainSyntaxCase{"[a", false, false, false, false},
        PlainSyntaxCase{"\\x41", false, false, false, false}, PlainSyntaxCase{"(a)\\1", false, false, false, false},
        PlainSyntaxCase{"\\Qa\\E", false, false, false, false}, PlainSyntaxCase{"\xC4\x85", false, false, false, false},
        PlainSyntaxCase{"a b", false, false, false, false}, PlainSyntaxCase{"a#c", false, false, false, false},
        PlainSyntaxCase{"(?i)a", false, false, false, false}, PlainSyntaxCase{"(?=a)b", false, false, false, false},
        PlainSyntaxCase{"(*CR)a", false, false, false, false}, PlainSyntaxCase{"a++", false, false, false, false},
        PlainSyntaxCase{"a{2}+", false, false, false, false}, PlainSyntaxCase{"a{,3}", false, false, false, false},
        PlainSyntaxCase{"a{1001}", false, false, false, false}, PlainSyntaxCase{"a{3,2}", false, false, false, false},
        PlainSyntaxCase{"a{2", false, false, false, false}, PlainSyntaxCase{"*a", false, false, false, false},
        PlainSyntaxCase{"a]", false, false, false, false}, PlainSyntaxCase{"a}", false, false, false, false},
        PlainSyntaxCase{"a\\<", false, false, false, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
