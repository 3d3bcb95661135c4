/*
 * Tests PerlRegEx replacement: ComputeReplacement expanding a replacement string for the first
 * match, ReplaceAll rewriting every match of the subject, and Replace with MatchAgain stepping
 * through matches one at a time. The parameterised suites run each case in both utf-8 and
 * windows-1250: pattern, subject and replacement are converted from UTF-8 by the CodePage and the
 * result converted back, so case changes on Polish letters are checked in both encodings. Each
 * test sets pattern, subject and replacement before matching; ReplaceAll and Replace leave the
 * rewritten text in subject().
 */
#include "search/perl_regex.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace kwerda;

namespace {

// One ComputeReplacement case; name becomes part of the gtest name through CaseName.
struct ReplacementCase {
    const char* name;
    const char* pattern; // UTF-8; each text is converted to the code page of the run
    const char* subject;
    const char* replacement;
    const char* expected; // ComputeReplacement for the first match
};

// Each parameter pairs a case with a code page name.
class ReplacementTest : public ::testing::TestWithParam<std::tuple<ReplacementCase, const char*>> {};

TEST_P(ReplacementTest, ExpandsForTheFirstMatch)
{
    const auto& [c, pageName] = GetParam();
    // Dereferenced without a check; only the two page names listed in the instantiations reach
    // here.
    const CodePage cp = *CodePage::byName(pageName);
    PerlRegEx re(cp);
    re.setRegEx(cp.fromUtf8(c.pattern));
    re.setSubject(cp.fromUtf8(c.subject));
    re.setReplacement(cp.fromUtf8(c.replacement));
    // Asserted so no replacement is compared after a failed match; the no-match expansion has its
    // own test below.
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(cp.toUtf8(re.ComputeReplacement()), c.expected);
}

// Ten groups matched against "abcdefghij" make group n the nth letter, so a two-digit reference
// such as 10 has an existing group ("j").
constexpr const char* kTenGroups = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)";

const ReplacementCase kCases[] = {
    {"UpperGroupOne", "(a+)b", "aab", "\\U1", "AA"},
    {"MissingGroupGivesNothing", "(a)", "a", "<$2>", "<>"},
    {"NoControlEscapes", "a", "a", "\\n\\t", "\\n\\t"},
    {"DoubleDollar", "a", "a", "$$1", "$1"},
    {"BackslashDollar", "a", "a", "\\$1", "$1"},
    {"DoubleBackslash", "a", "a", "\\\\1", "\\1"},
    {"TrailingBackslashStays", "a", "a", "x\\", "x\\"},
    {"TrailingDollarStays", "a", "a", "x$", "x$"},
    {"LoneBackslash", "a", "a", "\\", "\\"},
    {"OtherDollarStays", "a", "a", "$x $ {1}", "$x $ {1}"},
    {"GroupZeroIsTheMatch", "b+", "abbc", "[$0|\\0]", "[bb|bb]"},
    {"TwoDigitsWhenThatGroupExists", kTenGroups, "abcdefghij", "\\10 $10", "j j"},
    {"OneDigitWhenTwoDigitGroupDoesNot", "(a)", "a", "\\10 $12", "a0 a2"},
    {"TwoDigitsAboveGroupCount", kTenGroups, "abcdefghij", "\\11", "a1"},
    {"LeadingZeroTwoDigits", "(a)", "a", "$01", "a"},
    {"BracedNumber", kTenGroups, "abcdefghij", "${1}0 ${10} ${010} ${11}", "a0 j j "},
    {"HugeBracedNumber", "(a)", "a", "<${99999999999999999999}>", "<>"},
    {"GroupCountIsHighestGroupThatTookPart", "(a)|(b)", "b", "[$1|$2|\\12]", "[|b|2]"},
    {"GroupCountExcludesGroupsAfterTheLastSet", "(a)(x)?", "a", "\\12", "a2"},
    {"BracedName", "(?<word>\\w+)", "abc", "<${word}>", "<abc>"},
    {"BracedUnknownNameStays", "(?<word>\\w+)", "abc", "<${nope}>", "<${nope}>"},
    {"BracedBadNameStays", "(?<word>\\w+)", "abc", "${ word}${1x}", "${ word}${1x}"},
    {"GName", "(?<word>\\w+)", "abc", "\\g<word>-\\G<word>", "abc-abc"},
    {"GUnknownNameRemoved", "(?<word>\\w+)", "abc", "<\\g<nope>>", "<>"},
    {"GUnclosedStays", "(?<word>\\w+)", "abc", "\\g<word", "\\g<word"},
    {"NameWithUnderscoreAndDigits", "(?<_x1>a)(?<y>b)?", "a", "${_x1}${y}.", "a."},
    {"DuplicateNameTakesTheGroupThatMatched", "(?J)(?<n>a)|(?<n>b)", "b", "${n}", "b"},
    {"InsertedTextIsNotScannedAgain", "(.+)", "$1\\U1", "\\1", "$1\\U1"},
    {"UpperEitherCase", "(\\w+)", "żółw", "\\U1 \\u1", "ŻÓŁW ŻÓŁW"},
    {"LowerEitherCase", "(\\w+)", "ŻÓŁW", "\\L1 \\l1", "żółw żółw"},
    {"FirstUpperRestLower", "(.+)", "źDŹBŁO bEZ", "\\F1|\\f1", "Źdźbło bez|Źdźbło bez"},
    {"CaseChangeOfWholeMatch", "\\w+", "gęś", "\\U0", "GĘŚ"},
    {"CaseChangeTwoDigitRule", kTenGroups, "abcdefghij", "\\U10\\U11", "JA1"},
    {"CaseLetterWithoutDigitStays", "a", "a", "\\U \\Ux \\I", "\\U \\Ux \\I"},
    {"CaseLetterAtEndStays", "a", "a", "\\U", "\\U"},
    {"EveryWordUpper", "(.+)", "zażółć GĘŚLĄ jaźń", "\\I1", "Zażółć Gęślą Jaźń"},
    {"EveryWordApostrophePassedOver", "(.+)", "'tis o'neil-KOWALSKI", "\\i1", "'Tis O'neil-Kowalski"},
    {"EveryWordSeparators", "(.+)", "a!b\"c#d$e%f&g(h)i*j+k,l-m.n<o?p[q{r·s", "\\I1",
     "A!B\"C#D$E%F&G(H)I*J+K,L-M.N<O?P[Q{R·S"},
    {"EveryWordNotSeparators", "(.+)", "a:b;c=d>e@f]g}h/i_j~k", "\\I1", "A:b;c=d>e@f]g}h/i_j~k"},
    {"EveryWordAfterControlCharacter", "(.+)", "ab\tcd\x01" "ef", "\\I1", "Ab\tCd\x01" "Ef"},
    {"EveryWordDigitFirst", "(.+)", "1st ÓSMY", "\\I1", "1st Ósmy"},
};

std::string CaseName(const ::testing::TestParamInfo<ReplacementTest::ParamType>& info)
{
    // Hyphens become underscores because gtest names allow only letters, digits and underscores.
    std::string page = std::get<1>(info.param);
    for (char& ch : page)
        if (ch == '-') ch = '_';
    return std::string(std::get<0>(info.param).name) + "_" + page;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacementTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values("utf-8", "windows-1250")),
                         CaseName);

TEST(Replacement, WithoutAMatchGroupsAreEmpty)
{
    PerlRegEx re;
    re.setRegEx("(a)");
    re.setSubject("b");
    // Without a match every group reference and case change expands to nothing, while $$ still
    // gives "$", so "<$1\\U1$$>" yields "<$>".
    re.setReplacement("<$1\\U1$$>");
    EXPECT_FALSE(re.Match());
    EXPECT_EQ(re.ComputeReplacement(), "<$>");
}

// --- Replace and ReplaceAll ----------------------------------------------------------

TEST(ReplaceAll, InsertedTextIsNeverSearchedAgain)
{
    PerlRegEx re;
    re.setRegEx("a");
    re.setReplacement("aa");
    re.setSubject("aaa");
    // Only the three matches of the starting "aaa" are replaced; the inserted a's are passed over,
    // giving six a's rather than an endless loop.
    EXPECT_EQ(re.ReplaceAll(), 3u);
    EXPECT_EQ(re.subject(), "aaaaaa");
}

struct ReplaceAllCase {
    const char* pattern;
    const char* subject;
    const char* replacement;
    size_t count;
    const char* result;
    // Lets gtest show just the pattern and subject of a failing case.
    friend void PrintTo(const ReplaceAllCase& c, std::ostream* os) {
        *os << kwerda::test::Shown(c.pattern) << " in " << kwerda::test::Shown(c.subject);
    }
};

class ReplaceAllTest : public ::testing::TestWithParam<std::tuple<ReplaceAllCase, const char*>> {};

TEST_P(ReplaceAllTest, ReplacesEveryMatchOfTheStartingText)
{
    const auto& [c, pageName] = GetParam();
    const CodePage cp = *CodePage::byName(pageName);
    PerlRegEx re(cp);
    re.setRegEx(cp.fromUtf8(c.pattern));
    // Case-insensitive matching lets "ą" match "Ą" as well, as the second case shows.
    re.setOptions(PerlRegEx::DefaultOptions | PerlRegEx::preCaseLess);
    re.setReplacement(cp.fromUtf8(c.replacement));
    re.setSubject(cp.fromUtf8(c.subject));
    EXPECT_EQ(re.ReplaceAll(), c.count);
    EXPECT_EQ(cp.toUtf8(re.subject()), c.result);
    // After ReplaceAll no further match is left to find.
    EXPECT_FALSE(re.MatchAgain());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Combine(
        ::testing::Values(ReplaceAllCase{"(\\w+)@(\\w+)", "jan@kwerda, ala@żółw!", "$2 u \\U1", 2,
                                         "kwerda u JAN, żółw u ALA!"},
                          ReplaceAllCase{"ą", "Ąbą", "[$0]", 2, "[Ą]b[ą]"},
                          ReplaceAllCase{"x", "abc", "y", 0, "abc"},
                          ReplaceAllCase{"^", "a\r\nb", "y", 0, "a\r\nb"},
                          ReplaceAllCase{"\\r\\n", "a\r\nb\r\n", "\n", 2, "a\nb\n"},
                          ReplaceAllCase{"\\w+", "ab cd", "", 2, " "},
                          // the matches are those of the text before replacing
                          ReplaceAllCase{"\\ba", "aa a", "-", 2, "-a -"},
                          ReplaceAllCase{"(?<=a)b", "abab", "a", 2, "aaaa"}),
        ::testing::Values("utf-8", "windows-1250")), kwerda::test::FirstElementName{});

TEST(ReplaceAll, LargeSubjectInOnePass)
{
    std::string subject;
    // 100000 copies of "kot " make 400000 bytes; each "kot" to "pies" adds one byte, hence 500000.
    for (int i = 0; i < 100000; ++i) subject += "kot ";
    PerlRegEx re;
    re.setRegEx("kot");
    re.Study();
    re.setReplacement("pies");
    re.setSubject(subject);
    EXPECT_EQ(re.ReplaceAll(), 100000u);
    EXPECT_EQ(re.subject().size(), 500000u);
    EXPECT_EQ(re.subject().substr(0, 10), "pies pies ");
}

TEST(Replace, ReplacesTheCurrentMatchAndGoesOnAfterTheInsertedText)
{
    PerlRegEx re;
    re.setRegEx("a(b)?");
    re.setReplacement("[\\U1a]");
    re.setSubject("ab a ab");
    ASSERT_TRUE(re.Match());
    // Replace returns the inserted text, and the current match then covers it.
    EXPECT_EQ(re.Replace(), "[Ba]");
    EXPECT_EQ(re.subject(), "[Ba] a ab");
    // Offsets count from 1: "[Ba]" starts at the first character.
    EXPECT_EQ(re.MatchedExpressionOffset(), 1);
    EXPECT_EQ(re.MatchedExpression(), "[Ba]");
    // The "a" just inserted is not searched again.
    ASSERT_TRUE(re.MatchAgain());
    // The search resumes after "[Ba]": in "[Ba] a ab" the next "a" is at 0-based index 5, reported
    // as 6.
    EXPECT_EQ(re.MatchedExpressionOffset(), 6);
    EXPECT_EQ(re.Replace(), "[a]");
    EXPECT_EQ(re.subject(), "[Ba] [a] ab");
    ASSERT_TRUE(re.MatchAgain());
    // In "[Ba] [a] ab" the last "a" is at 0-based index 9, reported as 10.
    EXPECT_EQ(re.MatchedExpressionOffset(), 10);
    EXPECT_EQ(re.Replace(), "[Ba]");
    EXPECT_FALSE(re.MatchAgain());
    EXPECT_EQ(re.subject(), "[Ba] [a] [Ba]");
}

TEST(Replace, WithoutAMatchChangesNothing)
{
    PerlRegEx re;
    re.setRegEx("x");
    re.setReplacement("y");
    re.setSubject("abc");
    EXPECT_FALSE(re.Match());
    // With no current match, Replace returns an empty string and leaves the subject unchanged.
    EXPECT_EQ(re.Replace(), "");
    EXPECT_EQ(re.subject(), "abc");
}

} // namespace
