/*
 * Tests the mapping between byte offsets in a file's bytes and UTF-16 positions in the editor's
 * text, for UTF-8 and single-byte code pages. A table of fixed ranges pins EditorRangeOf,
 * EditorPosition and EditorText, and further tests cover EngineOffset and EngineRangeOf going back
 * to bytes. EngineBytes and FileBytes are checked for turning editor text into bytes, and LayoutOf
 * with SpliceBreaks for keeping a file's mixed line breaks. Generated tests compare the functions
 * with a plain unit-by-unit reference and check that every PerlRegEx match selects its own text.
 * They also check that a splice shows the same text as the whole new file.
 */
#include "search/editor_offsets.h"

#include "search/perl_regex.h"
#include "search/search_run.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kwerda;
using namespace std::string_literals;

namespace {

// Encodes editor text as UTF-8 with LF breaks so that two texts can be compared; a character that
// cannot be encoded fails the expectation and prints what was missing.
std::string Utf8(std::u16string_view s) {
    std::string out;
    std::string missing;
    EXPECT_TRUE(EngineBytes(s, CodePage::utf8(), "\n", out, &missing)) << missing;
    return out;
}

// Dereferenced without a check, so the name must be one that byName finds.
CodePage Page(const std::string& name) {
    return *CodePage::byName(name);
}

// ---- The table of cases ------------------------------------------------------------

struct RangeCase {
    const char* name;
    const char* codePage;
    std::string bytes;
    // End is exclusive: 2 to 3 in "abc" is the c.
    size_t start, end;      // a byte range of bytes
    // The editor positions the byte range should map to, also exclusive at the end.
    size_t editorStart, editorEnd;
    std::u16string selected; // what the editor range shows
    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
};

class EditorRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(EditorRangeTest, SelectsTheHit) {
    const RangeCase& c = GetParam();
    const CodePage cp = Page(c.codePage);
    // The whole range, the single positions for each edge, and the shown substring must all agree.
    const EditorRange r = EditorRangeOf(c.bytes, cp, c.start, c.end);
    EXPECT_EQ(r.start, c.editorStart);
    EXPECT_EQ(r.end, c.editorEnd);
    EXPECT_EQ(EditorPosition(c.bytes, cp, c.start, Edge::Start), c.editorStart);
    EXPECT_EQ(EditorPosition(c.bytes, cp, c.end, Edge::End), c.editorEnd);
    const std::u16string text = EditorText(c.bytes, cp);
    EXPECT_EQ(text.substr(r.start, r.end - r.start), c.selected);
}

// In ThirdLine each CR LF is one position, so byte 9 (y) is position 7. In PolishUtf8 each
// two-byte letter is one position, so bytes 11 to 16 become 7 to 10. Half a CR LF selects the
// whole break, as in JustTheCr and JustTheLf. A range starting inside a character starts at that
// character. An invalid byte shows as U+F700 plus its value, and a paragraph separator is shown
// byte by byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorRangeTest,
    ::testing::Values(
        RangeCase{"MatchAtTheEnd", "utf-8", "abc", 2, 3, 2, 3, u"c"},
        RangeCase{"ThirdLine", "utf-8", "ab\r\ncd\r\nxyz\r\n", 9, 10, 7, 8, u"y"},
        RangeCase{"ThirdLine1250", "windows-1250", "ab\r\ncd\r\nxyz\r\n", 8, 11, 6, 9, u"xyz"},
        RangeCase{"AcrossALineBreak", "utf-8", "a\r\nb", 0, 4, 0, 3, u"a\nb"},
        RangeCase{"JustTheCr", "utf-8", "abc\r\nd", 3, 4, 3, 4, u"\n"},
        RangeCase{"JustTheLf", "utf-8", "abc\r\nd", 4, 5, 3, 4, u"\n"},
        RangeCase{"EndOnTheCr", "utf-8", "abc\r\nd", 1, 4, 1, 4, u"bc\n"},
        RangeCase{"StartOnTheLf", "utf-8", "abc\r\nd", 4, 6, 3, 5, u"\nd"},
        RangeCase{"LoneCr", "utf-8", "a\rb", 2, 3, 2, 3, u"b"},
        RangeCase{"PolishUtf8", "utf-8", "zażółć gęś", 11, 16, 7, 10, u"gęś"},
        RangeCase{"Polish1250", "windows-1250", "za\xbf\xf3\xb3\xe6 g\xea\x9c", 7, 10, 7, 10, u"gęś"},
        RangeCase{"FourByteBefore", "utf-8", "\xf0\x9f\x98\x80x", 4, 5, 2, 3, u"x"},
        RangeCase{"FourByteItself", "utf-8", "a\xf0\x9f\x98\x80x", 1, 5, 1, 3, u"\U0001F600"},
        RangeCase{"InsideACharacter", "utf-8", "a\xc4\x85z", 2, 3, 1, 2, u"ą"},
        RangeCase{"InvalidByteBefore", "utf-8", "\xc4x\xffy", 3, 4, 3, 4, u"y"},
        RangeCase{"InvalidBytesShown", "utf-8", "\xe2\x82z", 0, 2, 0, 2, u"\uf7e2\uf782"},
        RangeCase{"ParagraphSeparatorByBytes", "utf-8", "a\xe2\x80\xa9" "b", 4, 5, 4, 5, u"b"}),
    [](const auto& info) { return std::string(info.param.name); });

// CR LF, lone CR and lone LF each become one \n, a four-byte character becomes a surrogate pair,
// and a byte that starts no valid character becomes U+F700 plus the byte.
TEST(EditorText, ShowsEveryUnit) {
    EXPECT_EQ(EditorText("a\r\nb\rc\nd", CodePage::utf8()), u"a\nb\nc\nd");
    EXPECT_EQ(EditorText("\xf0\x9f\x98\x80", CodePage::utf8()), u"\U0001F600");
    EXPECT_EQ(EditorText("\xb9\xa5", CodePage::windows1250()), u"ąĄ");
    EXPECT_EQ(EditorText("\xc4\x85\xc4", CodePage::utf8()), u"ą\uf7c4");
    // The private-use block itself is shown byte by byte, so it can never be taken for
    // a shown byte.
    EXPECT_EQ(EditorText("\xef\x9e\x80", CodePage::utf8()), u"\uf7ef\uf79e\uf780");
}

// The text a, emoji, b has positions a 0, emoji 1 and 2, b 3. Position 2 falls between the
// surrogates, so Start goes back to byte 1 and End forward to byte 5. A position on the \n of a CR
// LF maps back to both bytes.
TEST(EngineOffset, InsideASurrogatePairGoesToTheCharacter) {
    const std::string bytes = "a\xf0\x9f\x98\x80" "b";
    const CodePage cp = CodePage::utf8();
    EXPECT_EQ(EngineOffset(bytes, cp, 2, Edge::Start), 1u);
    EXPECT_EQ(EngineOffset(bytes, cp, 2, Edge::End), 5u);
    EXPECT_EQ(EngineOffset(bytes, cp, 3, Edge::Start), 5u);
    EXPECT_EQ(EngineRangeOf(bytes, cp, 3, 4), (EditorRange{5, 6}));
    EXPECT_EQ(EngineRangeOf("x\r\ny", cp, 1, 2), (EditorRange{1, 3}));
}

// ---- Text to bytes ------------------------------------------------------------------

TEST(EngineBytes, GivesBackTheBytesItWasShownFrom) {
    // Every byte except CR and LF, in each code page, survives EditorText and EngineBytes
    // unchanged.
    for (const char* name : {"utf-8", "windows-1250", "iso-8859-2"}) {
        std::string all;
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all += char(b);
        // The breaks are CR LF because EngineBytes writes every break as the "\r\n" it is given.
        all += "\r\nend\r\n";
        const CodePage cp = Page(name);
        std::string back;
        ASSERT_TRUE(EngineBytes(EditorText(all, cp), cp, "\r\n", back)) << name;
        EXPECT_EQ(back, all) << name;
    }
}

// A character the code page cannot encode makes EngineBytes return false and puts that character,
// as UTF-8, in missing; a lone high surrogate also fails for UTF-8.
TEST(EngineBytes, RefusesACharacterTheCodePageLacks) {
    std::string out, missing;
    EXPECT_FALSE(EngineBytes(u"ab\u0436", CodePage::windows1250(), "\r\n", out, &missing));
    EXPECT_EQ(missing, "ж");
    EXPECT_FALSE(EngineBytes(u"\U0001F600", CodePage::windows1250(), "\r\n", out, &missing));
    EXPECT_EQ(missing, "\xf0\x9f\x98\x80");
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    EXPECT_FALSE(EngineBytes(std::u16string_view(lone, 3), CodePage::utf8(), "\r\n", out, &missing));
    EXPECT_TRUE(EngineBytes(u"ąę\U0001F600", CodePage::utf8(), "\r\n", out, &missing));
    EXPECT_EQ(out, "ąę\xf0\x9f\x98\x80");
}

// ---- Files written back ----------------------------------------------------------------

struct FileCase {
    const char* name;
    const char* codePage;
    std::string bytes;
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class FileRoundTripTest : public ::testing::TestWithParam<FileCase> {};

// The bytes go through BuildSearchText and EditorText, and FileBytes with the layout LayoutOf took
// from the original must give back the original byte for byte.
TEST_P(FileRoundTripTest, UnchangedTextGivesTheFileBack) {
    const FileCase& c = GetParam();
    const CodePage cp = Page(c.codePage);
    std::string search;
    BuildSearchText(c.bytes, search);
    const FileLayout layout = LayoutOf(c.bytes);
    std::string back;
    ASSERT_TRUE(FileBytes(EditorText(search, cp), cp, layout, back));
    EXPECT_EQ(back, c.bytes);
}

// Breaks of each kind and mixed, no final break, an empty file, bytes after a NUL, invalid UTF-8,
// and characters that EditorText shows byte by byte.
INSTANTIATE_TEST_SUITE_P(
    Files, FileRoundTripTest,
    ::testing::Values(FileCase{"Lf", "utf-8", "one\ntwo\n"},
                      FileCase{"NoFinalBreak", "utf-8", "one\ntwo"},
                      FileCase{"CrLf", "utf-8", "one\r\ntwo\r\n"},
                      FileCase{"CrLfNoFinalBreak", "windows-1250", "one\r\ntwo"},
                      FileCase{"Cr", "utf-8", "one\rtwo\r"},
                      FileCase{"Empty", "utf-8", ""},
                      FileCase{"OnlyABreak", "utf-8", "\r\n"},
                      FileCase{"EmptyLines", "utf-8", "\n\n\n"},
                      FileCase{"CutAtNul", "utf-8", "text\nmore\0binary\n\xff\0"s},
                      FileCase{"NulFirst", "utf-8", "\0abc"s},
                      FileCase{"InvalidUtf8", "utf-8", "\xff\xfe\xc4\nok\xe2\x82\n"},
                      FileCase{"PrivateUseAndSeparators", "utf-8", "\xef\x9e\x80\xe2\x80\xa9\xe2\x80\xa8\xef\xb7\x90\n"},
                      FileCase{"Polish1250", "windows-1250", "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1\r\n\x81\x83\x88\x90\x98\r\n"},
                      FileCase{"Polish1250NoBreak", "windows-1250", "\xa5\xa3\xaf"},
                      FileCase{"Mixed", "utf-8", "one\r\ntwo\nthree\rfour\r\n\n"},
                      FileCase{"MixedNoFinalBreak", "utf-8", "one\ntwo\r\nthree"},
                      FileCase{"MixedCrFirstAtNul", "windows-1250", "a\rb\r\nc\n\0\r\n"s}),
    [](const auto& info) { return std::string(info.param.name); });

// With the layout of "a\r\nb", every break is written as CR LF, and the final break is dropped
// because the file had none; with an empty FileLayout, "x\n" keeps its final LF.
TEST(FileBytes, TypedTextIsWrittenWithTheFilesBreak) {
    const FileLayout layout = LayoutOf("a\r\nb");
    std::string out;
    ASSERT_TRUE(FileBytes(u"a\nb\nc\n", CodePage::utf8(), layout, out));
    // The last line break belongs to the search text, not to the file.
    EXPECT_EQ(out, "a\r\nb\r\nc");
    ASSERT_TRUE(FileBytes(u"a\nb\nc", CodePage::utf8(), layout, out));
    EXPECT_EQ(out, "a\r\nb\r\nc");
    ASSERT_TRUE(FileBytes(u"x\n", CodePage::utf8(), FileLayout{}, out));
    EXPECT_EQ(out, "x\n");
    // The paragraph separator of Qt's text document is a line break too.
    ASSERT_TRUE(FileBytes(u"a\u2029b\u2029", CodePage::windows1250(), layout, out));
    EXPECT_EQ(out, "a\r\nb");
}

// Lines inserted into or removed from a file of mixed breaks: the lines around the
// edit keep their own breaks, the new ones get the first line's.
TEST(FileBytes, EditedMixedFileKeepsTheBreaksOfItsOtherLines) {
    // line is the first line SpliceBreaks touches; removed and added count the lines taken out and
    // put in.
    struct Case {
        const char* name;
        size_t line, removed, added;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {"a line inserted first", 0, 0, 1, u"new\none\ntwo\nthree\nfour\n", "new\r\none\r\ntwo\nthree\rfour"},
        {"the second line removed", 1, 1, 0, u"one\nthree\nfour\n", "one\r\nthree\rfour"},
        {"two lines joined", 1, 1, 0, u"one\ntwothree\nfour\n", "one\r\ntwothree\rfour"},
        {"a line split", 2, 0, 1, u"one\ntwo\nth\nree\nfour\n", "one\r\ntwo\nth\r\nree\rfour"},
    };
    for (const Case& c : cases) {
        FileLayout layout = LayoutOf("one\r\ntwo\nthree\rfour");
        // One letter per break between the four lines: c for CR LF, n for LF, r for CR.
        ASSERT_EQ(layout.breaks, "cnr");
        SpliceBreaks(layout, c.line, c.removed, c.added);
        std::string out;
        ASSERT_TRUE(FileBytes(c.text, CodePage::utf8(), layout, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // A file whose lines all end alike lists no breaks.
    EXPECT_EQ(LayoutOf("a\r\nb\r\n").breaks, "");
    // Once two breaks differ, every break is listed: LF then CR LF gives nc.
    EXPECT_EQ(LayoutOf("a\nb\r\n").breaks, "nc");
}

// ---- Generated comparisons ---------------------------------------------------------------

// Pieces of random texts: line breaks of every kind, characters of one to four bytes,
// invalid bytes, characters shown byte by byte.
const std::vector<std::string> kPieces = {
    "a", "b", " ", "\r", "\n", "\r\n", "\xc4\x85", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
    "\x80", "\xc4", "\xe2\x82", "\xff", "\xef\x9e\x80", "\xe2\x80\xa9", "\x81", "\xb9",
};

// Pieces are drawn uniformly and joined, so neighbours can form new sequences, such as "\r"
// followed by "\n" making one CR LF.
std::string RandomText(std::mt19937& rng, size_t pieces) {
    std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
    std::string s;
    for (size_t i = 0; i < pieces; ++i)
        s += kPieces[pick(rng)];
    return s;
}

// The plain reference: the units of a text, one by one, by the rules of the header.
struct RefUnit {
    // A unit covers bytes starting at byte, and positions editor positions starting at pos.
    size_t byte, bytes, pos, positions;
};

// CR LF is one unit of one position. In UTF-8, a valid character is one unit of one position, or
// two above U+FFFF, while an invalid byte or a code point shown by bytes gives one-byte units.
// Single-byte code pages give one unit per byte.
std::vector<RefUnit> ReferenceUnits(const std::string& s, const CodePage& cp) {
    std::vector<RefUnit> units;
    size_t pos = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1, k = 1;
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            n = 2;
        } else if (cp.isUtf8() && s[i] != '\r' && s[i] != '\n') {
            const int32_t c = cp.codePointAt(&s[i], s.data() + s.size());
            // The U+F7xx block is the one EditorText uses for raw bytes, and U+2029 is a line
            // break for FileBytes; like U+FDD0 and U+FDD1, they are shown byte by byte.
            const bool byBytes = c < 0 || (c >= 0xF700 && c <= 0xF7FF) || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
            if (!byBytes) {
                n = cp.charLen(&s[i], s.data() + s.size());
                k = c >= 0x10000 ? 2 : 1;
            }
        }
        units.push_back({i, n, pos, k});
        i += n;
        pos += k;
    }
    return units;
}

// An offset at a unit's first byte gives its position; one inside a unit gives the unit's start,
// or its end for End; one at the text's end gives the total length. For a CR LF at byte 3, offset
// 4 gives its position for Start and one more for End.
size_t RefPosition(const std::vector<RefUnit>& units, size_t offset, Edge edge) {
    for (const RefUnit& u : units) {
        if (offset == u.byte)
            return u.pos;
        if (offset < u.byte + u.bytes)
            return edge == Edge::Start ? u.pos : u.pos + u.positions;
    }
    return units.empty() ? 0 : units.back().pos + units.back().positions;
}

// The same rule the other way: a position inside a surrogate pair gives the character's first
// byte, or the byte after its last for End.
size_t RefOffset(const std::vector<RefUnit>& units, size_t position, Edge edge) {
    for (const RefUnit& u : units) {
        if (position == u.pos)
            return u.byte;
        if (position < u.pos + u.positions)
            return edge == Edge::Start ? u.byte : u.byte + u.bytes;
    }
    return units.empty() ? 0 : units.back().byte + units.back().bytes;
}

TEST(EditorOffsetsGenerated, AgreeWithThePlainReference) {
    // Fixed seeds give the same random texts on every run.
    std::mt19937 rng(8);
    for (const char* name : {"utf-8", "windows-1250"}) {
        const CodePage cp = Page(name);
        for (int round = 0; round < 300; ++round) {
            // Between 0 and 39 pieces, so the empty text is covered too.
            const std::string s = RandomText(rng, round % 40);
            const auto units = ReferenceUnits(s, cp);
            const std::u16string text = EditorText(s, cp);
            const size_t length = units.empty() ? 0 : units.back().pos + units.back().positions;
            ASSERT_EQ(text.size(), length) << name << " round " << round;
            // Every offset from 0 through the end is checked, for both edges.
            for (size_t off = 0; off <= s.size(); ++off) {
                ASSERT_EQ(EditorPosition(s, cp, off, Edge::Start), RefPosition(units, off, Edge::Start))
                    << name << " round " << round << " offset " << off;
                ASSERT_EQ(EditorPosition(s, cp, off, Edge::End), RefPosition(units, off, Edge::End))
                    << name << " round " << round << " offset " << off;
            }
            for (size_t pos = 0; pos <= text.size(); ++pos) {
                ASSERT_EQ(EngineOffset(s, cp, pos, Edge::Start), RefOffset(units, pos, Edge::Start));
                ASSERT_EQ(EngineOffset(s, cp, pos, Edge::End), RefOffset(units, pos, Edge::End));
            }
            // The text written back is the text the search ran on.
            std::string back;
            ASSERT_TRUE(EngineBytes(text, cp, "\r\n", back));
            std::string expected = s;
            // Each lone CR or LF is expected back as CR LF; an existing CR LF is left as it is.
            for (size_t i = 0; i < expected.size(); ++i) {
                // Line breaks come back as CR LF.
                if (expected[i] == '\r' && (i + 1 == expected.size() || expected[i + 1] != '\n'))
                    expected.insert(i + 1, 1, '\n');
                else if (expected[i] == '\n' && (i == 0 || expected[i - 1] != '\r'))
                    expected.insert(i, 1, '\r');
            }
            ASSERT_EQ(back, expected) << name << " round " << round;
        }
    }
}

// Every match the engine finds in a random text is selected by the editor range of
// its offsets: the editor shows exactly the matched text (rounded out to whole line
// breaks where a match takes only half of one).
TEST(EditorOffsetsGenerated, EngineMatchesSelectTheirText) {
    std::mt19937 rng(81);
    // Several patterns can match a lone CR or LF, half of a CR LF, which the editor can show only
    // as a whole break.
    const char* patterns[] = {".", "\\r", "\\n", "\\R", "[^a]+", "a|b", "\\w+", "\\s", "(?s).{1,3}", "$\\r?"};
    for (const char* name : {"utf-8", "windows-1250"}) {
        const CodePage cp = Page(name);
        for (const char* pattern : patterns) {
            PerlRegEx re(cp);
            re.setRegEx(pattern);
            re.Compile();
            for (int round = 0; round < 60; ++round) {
                re.setSubject(RandomText(rng, 1 + round % 30));
                const std::string& s = re.subject();
                const std::u16string text = EditorText(s, cp);
                for (bool found = re.Match(); found; found = re.MatchAgain()) {
                    const size_t start = re.matchStart(), end = re.matchEnd();
                    const EditorRange r = EditorRangeOf(s, cp, start, end);
                    // The editor range mapped back to bytes must cover the match and be wider by
                    // at most one byte on each side.
                    const EditorRange back = EngineRangeOf(s, cp, r.start, r.end);
                    ASSERT_LE(back.start, start) << name << " " << pattern;
                    ASSERT_GE(back.end, end) << name << " " << pattern;
                    // Rounded out by at most the other half of a CR LF.
                    ASSERT_LE(start - back.start, 1u);
                    ASSERT_LE(back.end - end, 1u);
                    // The editor's selection must equal the text shown for the covered bytes.
                    ASSERT_EQ(text.substr(r.start, r.end - r.start),
                              EditorText(std::string_view(s).substr(back.start, back.end - back.start), cp))
                        << name << " " << pattern << " round " << round;
                }
            }
        }
    }
}

// A replacement made in the editor as a splice shows the same text as the whole new
// text would, and selects the inserted text at the same place.
TEST(EditorOffsetsGenerated, SpliceShowsTheNewText) {
    std::mt19937 rng(88);
    for (const char* name : {"utf-8", "windows-1250"}) {
        const CodePage cp = Page(name);
        for (int round = 0; round < 2000; ++round) {
            const std::string before = RandomText(rng, round % 25);
            std::uniform_int_distribution<size_t> at(0, before.size());
            // Two random offsets, sorted, give a range that may be empty or may cut through a
            // character or a CR LF.
            size_t start = at(rng), end = at(rng);
            if (start > end)
                std::swap(start, end);
            const std::string inserted = RandomText(rng, round % 4);
            // The splice is computed from the old bytes and gives the editor span from..to to
            // replace; SpliceText then gives the new text for that span from the new bytes.
            const EditorSplice splice = SpliceBefore(before, cp, start, end);
            const std::string after = before.substr(0, start) + inserted + before.substr(end);
            const size_t newEnd = start + inserted.size();
            std::u16string shown = EditorText(before, cp);
            ASSERT_LE(splice.to, shown.size());
            // The spliced text must equal EditorText of the whole new bytes; comparing through
            // Utf8 makes a failure print readable text.
            shown.replace(splice.from, splice.to - splice.from, SpliceText(after, cp, splice, newEnd));
            ASSERT_EQ(Utf8(shown), Utf8(EditorText(after, cp)))
                << name << " round " << round << " start " << start << " end " << end;
            // SplicedRangeOf must select the inserted bytes at the same positions as a fresh
            // EditorRangeOf over the new bytes.
            ASSERT_EQ(SplicedRangeOf(after, cp, splice, newEnd, start, newEnd), EditorRangeOf(after, cp, start, newEnd));
        }
    }
}

} // namespace
