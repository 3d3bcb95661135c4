// The line breaks of a file that a replacing run rewrites: its own kept by default, CR LF
// after every line on request; the records count CR LF as two either way.
#include "search/search_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace kwerda;
using kwerda::test::TempDir;

namespace {

struct Records : SearchSink {
    std::vector<std::string> found; // "line pos len text"
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii < 0) return;
        found.push_back(std::to_string(w.NumerLinii) + " " + std::to_string(w.Pozycja) + " " +
                        std::to_string(w.Dlugosc) + " " + std::string(w.TekstZnaleziony));
    }
};

struct BreakCase {
    const char* name;
    std::string file, expression, replacement;
    std::string kept;  // the file afterwards, its line breaks kept
    std::string crlf;  // the file afterwards, CR LF after every line
    bool lastLineEmptied = false;
    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

// Runs a replacing run over one file; returns the file afterwards and the records.
std::string Rewrite(const BreakCase& c, bool crlf, std::vector<std::string>* records = nullptr) {
    TempDir t;
    const std::string path = t.write("f", c.file);
    RunOptions o;
    o.folders = t.path();
    o.mask = "*";
    o.expression = c.expression;
    o.replace = true;
    o.replacement = c.replacement;
    o.crlfBreaks = crlf;
    Records r;
    const RunResult res = RunSearch(o, r);
    EXPECT_EQ(res.outcome, RunOutcome::Finished) << res.error;
    if (records) *records = r.found;
    return TempDir::read(path);
}

class LineBreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreakTest, RewrittenFileKeepsItsBreaksOrTakesCrLfOnRequest) {
    const BreakCase& c = GetParam();
    std::vector<std::string> keptRecords, crlfRecords;
    EXPECT_EQ(Rewrite(c, false, &keptRecords), c.kept);
    EXPECT_EQ(Rewrite(c, true, &crlfRecords), c.crlf);
    // The records do not depend on how the file is written back.
    EXPECT_EQ(keptRecords, crlfRecords);
    // Both files read alike in the search text: only their line breaks differ (and an
    // emptied last line of a file without a final break is a line only with CR LF).
    std::string a, b;
    BuildSearchText(c.kept, a);
    BuildSearchText(c.crlf, b);
    if (c.lastLineEmptied) a += "\r\n";
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineBreakTest,
    ::testing::Values(
        BreakCase{"OneWordInAnLfFileWithoutFinalBreak", "one two\nthree", "two", "2", "one 2\nthree",
                  "one 2\r\nthree\r\n"},
        BreakCase{"CrLfFile", "a x\r\nb\r\n", "x", "y", "a y\r\nb\r\n", "a y\r\nb\r\n"},
        BreakCase{"LoneCrFile", "a x\rb\r", "x", "y", "a y\rb\r", "a y\r\nb\r\n"},
        BreakCase{"MixedFileKeepsEachBreak", "x\nb\r\nc\rd", "x", "y", "y\nb\r\nc\rd", "y\r\nb\r\nc\r\nd\r\n"},
        BreakCase{"BreakInTheReplacementOfAFileWithoutBreaksIsLf", "ax", "x", "1\r\n2", "a1\n2", "a1\r\n2\r\n"},
        BreakCase{"BreakInTheReplacementTakesTheFilesStyle", "x\r\nb", "x", "1\n2", "1\r\n2\r\nb",
                  "1\r\n2\r\nb\r\n"},
        BreakCase{"BreakInTheReplacementOfALoneCrFile", "x\rb", "x", "1\r\n2", "1\r2\rb", "1\r\n2\r\nb\r\n"},
        BreakCase{"MatchAcrossABreakIsReplacedWhole", "a\nb\nc", "a\\r\\nb", "-", "-\nc", "-\r\nc\r\n"},
        BreakCase{"GroupHoldingABreakTakesTheFilesStyle", "a\nb", "(a\\r\\nb)", "[$1]", "[a\nb]", "[a\r\nb]\r\n"},
        BreakCase{"CrOfTheSearchTextRemovedFromAnLfFile", "a\nb\n", "\\r", "", "a\nb\n", "a\r\nb\r\n"},
        BreakCase{"LfOfTheSearchTextRemovedFromACrLfFile", "a\r\nb", "\\n", "", "a\r\nb", "a\r\nb\r\n"},
        BreakCase{"TheLastBreakMatchedAndReplaced", "a\nb\n", "b\\r\\n", "c", "a\nc", "a\r\nc\r\n"},
        BreakCase{"AMissingLastBreakStaysMissing", "a\nb", "b\\r\\n", "c", "a\nc", "a\r\nc\r\n"},
        BreakCase{"EndOfLineAnchor", "a\nb", "b$", "c", "a\nc", "a\r\nc\r\n"},
        BreakCase{"ABreakAfterALoneCrStaysTwoBreaks", "a\nb\rc", "c", "\nC", "a\nb\r\r\nC", "a\r\nb\r\n\r\nC\r\n"},
        BreakCase{"EmptyLinesKept", "\n\nx\n\n", "x", "y", "\n\ny\n\n", "\r\n\r\ny\r\n\r\n"},
        BreakCase{"TheOnlyLineEmptiedLeavesAnEmptyFile", "ab", "(a+)b", "\\U5", "", "\r\n", true},
        BreakCase{"TheLastLineEmptiedLeavesNoEmptyLine", "a\nab", "ab", "", "a\n", "a\r\n\r\n", true},
        BreakCase{"ABreakReplacingTheLastWord", "ab", "b", "\n", "a\n", "a\r\n\r\n", true},
        BreakCase{"ABreakReplacingTheLastWordAndTheEnd", "ab", "b\\r\\n", "\n", "a\n", "a\r\n"},
        BreakCase{"HalfOfAMissingLastBreakBeforeAReplacement", "b", "\\n", "X", "b\nX", "b\r\nX\r\n"},
        BreakCase{"HalfOfAMissingLastBreakAtTheEnd", "b", "\\n", "", "b", "b\r\n"}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(LineBreaks, StyleIsThatOfTheFirstBreak) {
    EXPECT_EQ(LineBreakStyle("a\r\nb\nc"), "\r\n");
    EXPECT_EQ(LineBreakStyle("a\rb\r\n"), "\r");
    EXPECT_EQ(LineBreakStyle("a\nb\r\n"), "\n");
    EXPECT_EQ(LineBreakStyle("abc"), "\n");
    EXPECT_EQ(LineBreakStyle("a\r"), "\r");
}

TEST(LineBreaks, SearchTextSizeIsCountedWithoutBuildingIt) {
    for (const std::string& bytes : std::vector<std::string>{"", "a", "a\n", "a\r", "a\r\n", "\r\r\n\n", "a\nb", std::string("ab\0\n\n", 5),
                              "\r", "x\r\ny\rz\n"}) {
        std::string text;
        BuildSearchText(bytes, text);
        EXPECT_EQ(SearchTextSize(bytes), text.size()) << ::testing::PrintToString(bytes);
    }
}

} // namespace
