// The command line's printers, fed as the search feeds them: a file's text (its bytes up
// to the first NUL), its matches in order with the numbers of their lines.
#include "cli/printers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kwerda;

namespace {

// The 1-based number of the line holding pos, lines ending at LF, CR LF or a lone CR.
uint64_t LineOf(std::string_view text, size_t pos) {
    uint64_t line = 1;
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
        else if (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n')) ++line;
    }
    // The LF of a CR LF belongs to the line the CR ends.
    if (pos < text.size() && text[pos] == '\n' && pos > 0 && text[pos - 1] == '\r') --line;
    return line;
}

struct File {
    std::string path;
    std::string bytes;                                // the file's bytes
    std::vector<std::pair<size_t, size_t>> matches; // [start, end) in them; empty: every `needle`
};

// Lines of text as pairs [start, end) of their bytes, line breaks left out, and where the
// next line begins.
struct Line {
    size_t start, end, next;
};
std::vector<Line> LinesOf(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = at;
        while (e < text.size() && text[e] != '\n' && text[e] != '\r') ++e;
        size_t next = e;
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        lines.push_back({at, e, next});
        at = next;
    }
    if (lines.empty()) lines.push_back({0, 0, 0});
    return lines;
}

// The least a search gives with a match: its lines and `around` lines on each side with
// their line breaks (without the last line's break when around is 0).
PrintText Around(std::string_view text, size_t s, size_t e, uint64_t around) {
    const std::vector<Line> lines = LinesOf(text);
    const size_t last = e > s ? e - 1 : s;
    size_t first = 0, final = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start <= s && (s < lines[i].next || i + 1 == lines.size())) first = i;
        if (lines[i].start <= last && (last < lines[i].next || i + 1 == lines.size())) final = i;
    }
    const size_t from = lines[first >= around ? first - around : 0].start;
    const size_t to = around == 0 ? lines[final].end : lines[std::min(final + around, lines.size() - 1)].next;
    return {text.substr(from, to - from), from};
}

// Prints files as a run would report them, every occurrence of needle a match unless a
// file names its matches: once with the whole text at every match, once with the least
// a search gives; both must print the same.
std::string Print(const std::vector<File>& files, std::string_view needle, PrintOptions o) {
    std::string outs[2];
    for (int least = 0; least < 2; ++least) {
        std::string& out = outs[least];
        Printer p(o, [&](std::string_view s) { out.append(s); });
        uint64_t searched = 0;
        for (const File& f : files) {
            const size_t nul = f.bytes.find('\0');
            const std::string_view text = std::string_view(f.bytes).substr(0, nul);
            std::vector<std::pair<size_t, size_t>> found = f.matches;
            if (found.empty())
                for (size_t at = text.find(needle); at != std::string_view::npos;
                     at = text.find(needle, at + needle.size()))
                    found.emplace_back(at, at + needle.size());
            if (!found.empty()) p.beginFile(f.path);
            for (auto [s, e] : found)
                p.match({s, e, LineOf(text, s)}, least ? Around(text, s, e, p.lines()) : PrintText{text, 0});
            if (!found.empty()) p.endFile({int64_t(f.bytes.size()), nul == std::string::npos ? -1 : int64_t(nul)});
            searched += f.bytes.size();
        }
        p.summary({files.size(), int64_t(searched), std::chrono::milliseconds(1500)});
    }
    EXPECT_EQ(outs[1], outs[0]) << "the least bytes around each match print as the whole text does";
    return outs[0];
}

PrintOptions Mode(PrintMode m) {
    PrintOptions o;
    o.mode = m;
    return o;
}

const std::string kA = "foo bar foo\nzz\nfoo\nq1\nq2\nq3\nq4\nq5\nfoo end\n";

struct BytesCase {
    const char* name;
    std::string bytes;
    std::string grep;    // -f grep --column
    std::string vimgrep; // --vimgrep
};

class PrinterBytes : public ::testing::TestWithParam<BytesCase> {};

// Each line is the file's own bytes without its line break; numbers count from 1, the
// column in bytes from 1.
TEST_P(PrinterBytes, GrepAndVimgrepLinesAreTheFilesOwnBytes) {
    const BytesCase& c = GetParam();
    PrintOptions o;
    o.column = true;
    EXPECT_EQ(Print({{"p", c.bytes, {}}}, "foo", o), c.grep);
    EXPECT_EQ(Print({{"p", c.bytes, {}}}, "foo", Mode(PrintMode::Vimgrep)), c.vimgrep);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrinterBytes,
    ::testing::Values(
        BytesCase{"lf", "foo bar foo\nzz\nfoo\n", "p:1:1:foo bar foo\np:3:1:foo\n",
                  "p:1:1:foo bar foo\np:1:9:foo bar foo\np:3:1:foo\n"},
        BytesCase{"crlf", "a\r\nx foo\r\nfoo\r\n", "p:2:3:x foo\np:3:1:foo\n", "p:2:3:x foo\np:3:1:foo\n"},
        BytesCase{"lone_cr", "a\rx foo\rb\r\rfoo", "p:2:3:x foo\np:5:1:foo\n", "p:2:3:x foo\np:5:1:foo\n"},
        BytesCase{"mixed", "a\r\nb\rc\nfoo", "p:4:1:foo\n", "p:4:1:foo\n"},
        BytesCase{"no_final_break", "x\nlast foo", "p:2:6:last foo\n", "p:2:6:last foo\n"},
        BytesCase{"first_and_last_byte", "foo\nmid\nend foo", "p:1:1:foo\np:3:5:end foo\n",
                  "p:1:1:foo\np:3:5:end foo\n"},
        BytesCase{"nul_ends_the_text", "a foo\nb foo\0 foo\nfoo\n", "p:1:3:a foo\np:2:3:b foo\n",
                  "p:1:3:a foo\np:2:3:b foo\n"},
        BytesCase{"windows_1250", "Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb9 foo ja\xbc\xf1\r\n",
                  "p:1:14:Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb9 foo ja\xbc\xf1\n",
                  "p:1:14:Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb9 foo ja\xbc\xf1\n"},
        BytesCase{"empty_lines_count", "\n\n\r\n\rfoo\n", "p:5:1:foo\n", "p:5:1:foo\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printer, SeveralMatchesOnALineGiveOneLineAndTheFirstColumn) {
    PrintOptions o;
    o.column = true;
    EXPECT_EQ(Print({{"d/a.txt", "x foo foo foo\n", {}}}, "foo", o), "d/a.txt:1:3:x foo foo foo\n");
}

// A match reaching over line breaks (an expression with "." across lines) shows every
// line it touches, as matching lines; JSON gives them as one message.
TEST(Printer, MultiLineMatchShowsEveryLineItTouches) {
    const std::string bytes = "x\r\nab\r\ncd\r\ny\r\n";
    const File f{"p", bytes, {{4, 8}}}; // "b\r\nc"
    PrintOptions o;
    o.column = true;
    EXPECT_EQ(Print({f}, "", o), "p:2:2:ab\np:3:1:cd\n");
    EXPECT_EQ(Print({f}, "", Mode(PrintMode::Vimgrep)), "p:2:2:ab\n");
    EXPECT_EQ(Print({f}, "", Mode(PrintMode::Count)), "p:2\n");
    EXPECT_EQ(Print({f}, "", Mode(PrintMode::CountMatches)), "p:1\n");
    const std::string json = Print({f}, "", Mode(PrintMode::Json));
    EXPECT_NE(json.find("{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"p\"},\"lines\":{\"text\":\"ab\\r\\ncd\\r\\n\"},"
                        "\"line_number\":2,\"absolute_offset\":3,\"submatches\":[{\"match\":{\"text\":\"b\\r\\nc\"},"
                        "\"start\":1,\"end\":5}]}}\n"),
              std::string::npos)
        << json;
}

// A match that ends with the line break it takes (an expression ending in "\n") is on
// one line; the line after it is not part of it.
TEST(Printer, MatchEndingWithItsLineBreakStaysOnItsLine) {
    const File f{"p", "a\nfoo\nb\n", {{2, 6}}};
    EXPECT_EQ(Print({f}, "", {}), "p:2:foo\n");
    const File crlf{"p", "a\r\nfoo\r\nb\r\n", {{3, 8}}};
    EXPECT_EQ(Print({crlf}, "", {}), "p:2:foo\n");
}

// Context lines as grep and ripgrep write them: "path-line-text", "--" between groups
// that do not touch, and between files.
TEST(Printer, ContextLinesInGrepForm) {
    PrintOptions o;
    o.before = o.after = 1;
    EXPECT_EQ(Print({{"b.txt", "nope\nfoo\n", {}}, {"a.txt", kA, {}}}, "foo", o),
              "b.txt-1-nope\n"
              "b.txt:2:foo\n"
              "--\n"
              "a.txt:1:foo bar foo\n"
              "a.txt-2-zz\n"
              "a.txt:3:foo\n"
              "a.txt-4-q1\n"
              "--\n"
              "a.txt-8-q5\n"
              "a.txt:9:foo end\n");
    o.before = 0;
    o.after = 2;
    EXPECT_EQ(Print({{"a", "foo\n1\nfoo\n2\n3\n4\nfoo", {}}}, "foo", o),
              "a:1:foo\na-2-1\na:3:foo\na-4-2\na-5-3\n--\na:7:foo\n");
    o.before = 3;
    o.after = 0;
    EXPECT_EQ(Print({{"a", "1\r\n2\r\nfoo\r\n3\r4\rfoo\n", {}}}, "foo", o),
              "a-1-1\na-2-2\na:3:foo\na-4-3\na-5-4\na:6:foo\n");
}

TEST(Printer, HeadingGroupsLinesUnderThePath) {
    PrintOptions o;
    o.heading = true;
    EXPECT_EQ(Print({{"b.txt", "nope\nfoo\n", {}}, {"a.txt", kA, {}}}, "foo", o),
              "b.txt\n2:foo\n\na.txt\n1:foo bar foo\n3:foo\n9:foo end\n");
    o.before = o.after = 1;
    EXPECT_EQ(Print({{"b.txt", "nope\nfoo\n", {}}, {"a.txt", kA, {}}}, "foo", o),
              "b.txt\n1-nope\n2:foo\n\na.txt\n1:foo bar foo\n2-zz\n3:foo\n4-q1\n--\n8-q5\n9:foo end\n");
}

TEST(Printer, ColourMarksPathsNumbersAndEveryMatch) {
    PrintOptions o;
    o.color = true;
    o.heading = true;
    EXPECT_EQ(Print({{"a", "x foo foo\n", {}}}, "foo", o),
              "\x1b[35ma\x1b[0m\n\x1b[32m1\x1b[0m:x \x1b[1;31mfoo\x1b[0m \x1b[1;31mfoo\x1b[0m\n");
    o.heading = false;
    o.column = true;
    EXPECT_EQ(Print({{"a", "x foo\n", {}}}, "foo", o),
              "\x1b[35ma\x1b[0m:\x1b[32m1\x1b[0m:\x1b[32m3\x1b[0m:x \x1b[1;31mfoo\x1b[0m\n");
    o = Mode(PrintMode::Vimgrep);
    o.color = true;
    EXPECT_EQ(Print({{"a", "x foo\n", {}}}, "foo", o),
              "\x1b[35ma\x1b[0m:\x1b[32m1\x1b[0m:\x1b[32m3\x1b[0m:x \x1b[1;31mfoo\x1b[0m\n");
}

TEST(Printer, FileListsAndCounts) {
    const std::vector<File> files{{"a", kA, {}}, {"none", "bar\n", {}}, {"b", "foo foo\n", {}}};
    EXPECT_EQ(Print(files, "foo", Mode(PrintMode::FilesWithMatches)), "a\nb\n");
    EXPECT_EQ(Print(files, "foo", Mode(PrintMode::Count)), "a:3\nb:1\n");
    EXPECT_EQ(Print(files, "foo", Mode(PrintMode::CountMatches)), "a:4\nb:2\n");
}

// The messages ripgrep's --json writes for the same file, byte for byte, but for the
// time taken.
TEST(Printer, JsonLinesInRipgrepsForm) {
    PrintOptions o = Mode(PrintMode::Json);
    o.after = 1;
    const std::string out = Print({{"a.txt", kA.substr(0, 19), {}}, {"none", "x\n", {}}}, "foo", o);
    const std::string file =
        "{\"type\":\"begin\",\"data\":{\"path\":{\"text\":\"a.txt\"}}}\n"
        "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"a.txt\"},\"lines\":{\"text\":\"foo bar foo\\n\"},"
        "\"line_number\":1,\"absolute_offset\":0,\"submatches\":[{\"match\":{\"text\":\"foo\"},\"start\":0,"
        "\"end\":3},{\"match\":{\"text\":\"foo\"},\"start\":8,\"end\":11}]}}\n"
        "{\"type\":\"context\",\"data\":{\"path\":{\"text\":\"a.txt\"},\"lines\":{\"text\":\"zz\\n\"},"
        "\"line_number\":2,\"absolute_offset\":12,\"submatches\":[]}}\n"
        "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"a.txt\"},\"lines\":{\"text\":\"foo\\n\"},"
        "\"line_number\":3,\"absolute_offset\":15,\"submatches\":[{\"match\":{\"text\":\"foo\"},\"start\":0,"
        "\"end\":3}]}}\n";
    const std::string end = "{\"type\":\"end\",\"data\":{\"path\":{\"text\":\"a.txt\"},\"binary_offset\":null,"
                            "\"stats\":{\"searches\":1,\"searches_with_match\":1,\"bytes_searched\":19,\"bytes_printed\":" +
                            std::to_string(file.size()) + ",\"matched_lines\":2,\"matches\":3}}}\n";
    EXPECT_EQ(out, file + end +
                       "{\"type\":\"summary\",\"data\":{\"elapsed_total\":{\"secs\":1,\"nanos\":500000000,\"human\":"
                       "\"1.500000s\"},\"stats\":{\"elapsed\":{\"secs\":1,\"nanos\":500000000,\"human\":\"1.500000s\"},"
                       "\"searches\":2,\"searches_with_match\":1,\"bytes_searched\":21,\"bytes_printed\":" +
                       std::to_string(file.size() + end.size()) + ",\"matched_lines\":2,\"matches\":3}}}\n");
}

// Bytes that are not UTF-8 (a windows-1250 file, a path) go as base64, each field on its
// own; text with quotes, backslashes and control bytes is escaped.
TEST(Printer, JsonGivesBytesThatAreNotUtf8AsBase64) {
    const std::string bytes = std::string("\"q\\\" \t\x01 foo\nza\xbf\xf3\xb3\xe6 foo\n") + '\0' + "foo\n";
    const std::string out = Print({{"d/\xe6.txt", bytes, {}}}, "foo", Mode(PrintMode::Json));
    EXPECT_NE(out.find("\"lines\":{\"text\":\"\\\"q\\\\\\\" \\t\\u0001 foo\\n\"}"), std::string::npos) << out;
    EXPECT_NE(out.find("\"path\":{\"bytes\":\"ZC/mLnR4dA==\"}"), std::string::npos) << out;
    EXPECT_NE(out.find("\"lines\":{\"bytes\":\"emG/87PmIGZvbwo=\"},\"line_number\":2,\"absolute_offset\":12,"
                       "\"submatches\":[{\"match\":{\"text\":\"foo\"},\"start\":7,\"end\":10}]"),
              std::string::npos)
        << out;
    // The text ends at the NUL: the match after it is not there, and the end says where.
    EXPECT_NE(out.find("\"binary_offset\":23,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"matches\":2}"), std::string::npos) << out;
}

TEST(Printer, Utf8ValidityAndBase64) {
    struct {
        const char* bytes;
        bool valid;
    } cases[] = {{"", true},          {"a\x7f", true},          {"\xc5\xbc\xc3\xb3\xc5\x82", true},
                 {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true}, {"\xc0\xaf", false},
                 {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false},   {"\xf4\x90\x80\x80", false},
                 {"\xc5", false},        {"\xe2\x82", false},       {"\x80", false},
                 {"\xff", false}};
    for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.bytes), c.valid) << c.bytes;
    for (auto [in, b64] : std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                        {"f", "Zg=="},
                                                                        {"fo", "Zm8="},
                                                                        {"foo", "Zm9v"},
                                                                        {"foob", "Zm9vYg=="},
                                                                        {std::string("\xff\xfe\0", 3), "//4A"}}) {
        std::string out;
        AppendBase64(out, in);
        EXPECT_EQ(out, b64) << in;
    }
}

TEST(Printer, ColorWhen) {
    bool known = false;
    EXPECT_TRUE(ColorWanted("always", false, "1", &known));
    EXPECT_FALSE(ColorWanted("never", true, nullptr, &known));
    EXPECT_TRUE(ColorWanted("auto", true, nullptr, &known));
    EXPECT_TRUE(ColorWanted("auto", true, "", &known));
    EXPECT_FALSE(ColorWanted("auto", true, "1", &known));
    EXPECT_FALSE(ColorWanted("auto", false, nullptr, &known));
    EXPECT_TRUE(known);
    ColorWanted("sometimes", true, nullptr, &known);
    EXPECT_FALSE(known);
}

// Far into a large file the offsets and line numbers are 64-bit: the text given is the
// part of the file around the matches.
TEST(Printer, OffsetsBeyondFourGiB) {
    const uint64_t base = (uint64_t(5) << 32) + 7;
    const std::string part = "x\nab foo\n";
    std::string out;
    Printer p(Mode(PrintMode::Json), [&](std::string_view s) { out.append(s); });
    p.beginFile("big");
    p.match({base + 5, base + 8, uint64_t(3) << 32}, {part, base});
    p.endFile({int64_t(base + part.size()), -1});
    p.flush();
    EXPECT_NE(out.find("\"line_number\":12884901888,\"absolute_offset\":21474836489,\"submatches\":[{\"match\":{"
                       "\"text\":\"foo\"},\"start\":3,\"end\":6}]"),
              std::string::npos)
        << out;
}

TEST(Progress, ShownAfterTheDelayRedrawnInPlaceAndCleared) {
    using namespace std::chrono;
    steady_clock::time_point now{};
    std::string err;
    ProgressLine line(true, [&](std::string_view s) { err.append(s); }, [&] { return now; });
    line.update(1, 0, "/a/");
    EXPECT_EQ(err, "") << "nothing in the first half second";
    now += milliseconds(600);
    line.update(12, 3, "/a/b/");
    EXPECT_EQ(err, "\r\x1b[K12 files, 3 matches: /a/b/");
    err.clear();
    now += milliseconds(10);
    line.update(13, 3, "/a/c/");
    EXPECT_EQ(err, "") << "not redrawn more than ten times a second";
    now += milliseconds(200);
    line.setWidth(22);
    line.update(1, 1, "/very/long/folder/name/\xc5\xbc\xc3\xb3/");
    EXPECT_EQ(err, "\r\x1b[K1 file, 1 match: \xc3\xb3/") << "cut at a letter, to the width";
    err.clear();
    line.clear();
    EXPECT_EQ(err, "\r\x1b[K");
    err.clear();
    line.clear();
    EXPECT_EQ(err, "") << "cleared once";

    ProgressLine off(false, [&](std::string_view s) { err.append(s); }, [&] { return now; });
    now += seconds(5);
    off.update(1, 1, "/a/");
    off.clear();
    EXPECT_EQ(err, "") << "nothing when standard error is no terminal";
}

} // namespace
