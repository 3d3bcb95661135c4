// kwerda-cli's printed forms as a user meets them, through the real search: grep lines,
// context lines, vimgrep lines, file lists, counts and JSON, byte for byte, over files
// whose lines end in every way a file's lines may end.
#include "shell_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <regex>
#include <variant>

using kwerda::test::Quote;
using kwerda::test::Result;
using kwerda::test::RunShell;
using kwerda::test::TempDir;

namespace {

// Runs kwerda-cli in t's folder (so that paths print as "d/…"), standard output a pipe.
Result Cli(const std::vector<std::string>& args, const TempDir& t) {
    std::string cmd = "cd " + Quote(t.path()) + " && LC_ALL=C.UTF-8 NO_COLOR= XDG_DATA_HOME=" + Quote(t / "data") +
                      " " + Quote(KWERDA_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    return RunShell(cmd, t);
}

// A folder of files whose lines end in every way: CR LF, lone CR, no final break, a NUL
// (the text ends there), matches at the first and last byte, two on one line.
void WriteFiles(const TempDir& t) {
    t.write("d/1-crlf.txt", "a\r\nx foo\r\nfoo\r\n");
    t.write("d/2-cr.txt", "a\rx foo\rb");
    t.write("d/3-nofinal.txt", "x\nlast foo");
    t.write("d/4-nul.bin", std::string("a foo\nb foo\0 foo\nfoo\n", 21));
    t.write("d/5-edges.txt", "foo\nmid foo foo\nend foo");
    t.write("d/6-none.txt", "nothing\n");
}

struct FormatCase {
    const char* name;
    std::vector<std::string> options;
    std::string out;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CliPrints : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CliPrints, ExactBytes) {
    TempDir t;
    WriteFiles(t);
    std::vector<std::string> args{"search", "-d", "d", "-e", "foo"};
    for (const auto& o : GetParam().options) args.push_back(o);
    Result r = Cli(args, t);
    EXPECT_EQ(r.out, GetParam().out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("\x1b["), std::string::npos) << "no progress line when standard error is no terminal";
    EXPECT_EQ(r.err, "") << "no summary unless --stats asks for it";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CliPrints,
    ::testing::Values(
        FormatCase{"grep",
                   {},
                   "d/1-crlf.txt:2:x foo\n"
                   "d/1-crlf.txt:3:foo\n"
                   "d/2-cr.txt:2:x foo\n"
                   "d/3-nofinal.txt:2:last foo\n"
                   "d/4-nul.bin:1:a foo\n"
                   "d/4-nul.bin:2:b foo\n"
                   "d/5-edges.txt:1:foo\n"
                   "d/5-edges.txt:2:mid foo foo\n"
                   "d/5-edges.txt:3:end foo\n"},
        FormatCase{"column",
                   {"--column", "-f", "grep"},
                   "d/1-crlf.txt:2:3:x foo\n"
                   "d/1-crlf.txt:3:1:foo\n"
                   "d/2-cr.txt:2:3:x foo\n"
                   "d/3-nofinal.txt:2:6:last foo\n"
                   "d/4-nul.bin:1:3:a foo\n"
                   "d/4-nul.bin:2:3:b foo\n"
                   "d/5-edges.txt:1:1:foo\n"
                   "d/5-edges.txt:2:5:mid foo foo\n"
                   "d/5-edges.txt:3:5:end foo\n"},
        FormatCase{"vimgrep",
                   {"--vimgrep"},
                   "d/1-crlf.txt:2:3:x foo\n"
                   "d/1-crlf.txt:3:1:foo\n"
                   "d/2-cr.txt:2:3:x foo\n"
                   "d/3-nofinal.txt:2:6:last foo\n"
                   "d/4-nul.bin:1:3:a foo\n"
                   "d/4-nul.bin:2:3:b foo\n"
                   "d/5-edges.txt:1:1:foo\n"
                   "d/5-edges.txt:2:5:mid foo foo\n"
                   "d/5-edges.txt:2:9:mid foo foo\n"
                   "d/5-edges.txt:3:5:end foo\n"},
        FormatCase{"context",
                   {"-C", "1"},
                   "d/1-crlf.txt-1-a\n"
                   "d/1-crlf.txt:2:x foo\n"
                   "d/1-crlf.txt:3:foo\n"
                   "--\n"
                   "d/2-cr.txt-1-a\n"
                   "d/2-cr.txt:2:x foo\n"
                   "d/2-cr.txt-3-b\n"
                   "--\n"
                   "d/3-nofinal.txt-1-x\n"
                   "d/3-nofinal.txt:2:last foo\n"
                   "--\n"
                   "d/4-nul.bin:1:a foo\n"
                   "d/4-nul.bin:2:b foo\n"
                   "--\n"
                   "d/5-edges.txt:1:foo\n"
                   "d/5-edges.txt:2:mid foo foo\n"
                   "d/5-edges.txt:3:end foo\n"},
        FormatCase{"before_after",
                   {"-A1", "-B", "0", "-m", "2*"},
                   "d/2-cr.txt:2:x foo\n"
                   "d/2-cr.txt-3-b\n"},
        FormatCase{"heading",
                   {"--heading", "-m", "*-cr*"},
                   "d/1-crlf.txt\n2:x foo\n3:foo\n\nd/2-cr.txt\n2:x foo\n"},
        FormatCase{"colour",
                   {"--color", "always", "-m", "5*", "--heading", "--no-heading"},
                   "\x1b[35md/5-edges.txt\x1b[0m:\x1b[32m1\x1b[0m:\x1b[1;31mfoo\x1b[0m\n"
                   "\x1b[35md/5-edges.txt\x1b[0m:\x1b[32m2\x1b[0m:mid \x1b[1;31mfoo\x1b[0m \x1b[1;31mfoo\x1b[0m\n"
                   "\x1b[35md/5-edges.txt\x1b[0m:\x1b[32m3\x1b[0m:end \x1b[1;31mfoo\x1b[0m\n"},
        FormatCase{"files_with_matches",
                   {"-l"},
                   "d/1-crlf.txt\nd/2-cr.txt\nd/3-nofinal.txt\nd/4-nul.bin\nd/5-edges.txt\n"},
        FormatCase{"count",
                   {"-c"},
                   "d/1-crlf.txt:2\nd/2-cr.txt:1\nd/3-nofinal.txt:1\nd/4-nul.bin:2\nd/5-edges.txt:3\n"},
        FormatCase{"count_matches",
                   {"--count-matches"},
                   "d/1-crlf.txt:2\nd/2-cr.txt:1\nd/3-nofinal.txt:1\nd/4-nul.bin:2\nd/5-edges.txt:4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One thread searches and prints each file with its whole bytes at hand; several hand
// the printer only the lines kept around each match. Both print alike.
TEST(CliPrint, SameOutputWhateverTheThreads) {
    TempDir t;
    WriteFiles(t);
    t.write("d/7-long.txt", "foo\n1\n2\nfoo\n3\n4\n5\n6\n7\nfoo foo\n8\r\n9\rfoo\n");
    t.write("d/8-multi.txt", "x\nab\ncd\ny\nab\r\ncd\n");
    for (auto options : std::vector<std::vector<std::string>>{
             {"-C", "2", "--column"}, {"-B", "3"}, {"--vimgrep"}, {"-c"}, {"--json", "-A", "2"}}) {
        std::string outs[2];
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args{"search", "-d", "d", "-s", "-e", "foo|b.+?c", "-j", i ? "4" : "1"};
            args.insert(args.end(), options.begin(), options.end());
            Result r = Cli(args, t);
            EXPECT_EQ(r.status, 0) << r.err;
            // The summary's time is the run's own.
            outs[i] = r.out.substr(0, r.out.find("{\"type\":\"summary\""));
        }
        EXPECT_EQ(outs[1], outs[0]) << options[0];
        EXPECT_NE(outs[0].find("8-multi.txt"), std::string::npos) << outs[0];
    }
}

// A windows-1250 file prints in its own bytes; its column counts bytes.
TEST(CliPrint, Windows1250LinesInTheirOwnBytes) {
    TempDir t;
    t.write("d/pl.txt", "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1\r\n");
    Result r = Cli({"search", "-d", "d", "--encoding", "windows-1250", "-e", "gęślą", "--column"}, t);
    EXPECT_EQ(r.out, "d/pl.txt:1:8:Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1\n") << r.err;
}

// A match over a line break (-s) prints every line it touches; vimgrep its first one.
TEST(CliPrint, MultiLineMatchWithDotAll) {
    TempDir t;
    t.write("d/m.txt", "x\nab\ncd\ny\n");
    t.write("d/w.txt", "x\r\nab\r\ncd\r\n");
    Result r = Cli({"search", "-d", "d", "-s", "-e", "b.+?c"}, t);
    EXPECT_EQ(r.out, "d/m.txt:2:ab\nd/m.txt:3:cd\nd/w.txt:2:ab\nd/w.txt:3:cd\n") << r.err;
    r = Cli({"search", "-d", "d", "-s", "-e", "b.+?c", "--vimgrep"}, t);
    EXPECT_EQ(r.out, "d/m.txt:2:2:ab\nd/w.txt:2:2:ab\n") << r.err;
    r = Cli({"search", "-d", "d", "-s", "-e", "b.+?c", "-c"}, t);
    EXPECT_EQ(r.out, "d/m.txt:2\nd/w.txt:2\n") << r.err;
}

// Just enough JSON to read kwerda-cli's messages back: objects, arrays, strings,
// numbers, null. Throws on anything that is not JSON.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> v;
    const Json& operator[](const std::string& key) const {
        static const Json none;
        const auto* o = std::get_if<std::map<std::string, Json>>(&v);
        if (!o) return none;
        auto it = o->find(key);
        return it == o->end() ? none : it->second;
    }
    const std::string& str() const { return std::get<std::string>(v); }
    double num() const { return std::get<double>(v); }
    const std::vector<Json>& arr() const { return std::get<std::vector<Json>>(v); }
    bool has(const std::string& key) const {
        const auto* o = std::get_if<std::map<std::string, Json>>(&v);
        return o && o->count(key);
    }
};

class JsonReader {
public:
    explicit JsonReader(std::string_view s) : s_(s) {}
    Json document() {
        Json j = value();
        ws();
        if (at_ != s_.size()) fail();
        return j;
    }

private:
    [[noreturn]] void fail() { throw std::runtime_error("not JSON at byte " + std::to_string(at_)); }
    void ws() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    char peek() {
        ws();
        if (at_ >= s_.size()) fail();
        return s_[at_];
    }
    void expect(char c) {
        if (peek() != c) fail();
        ++at_;
    }
    Json value() {
        const char c = peek();
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> o;
            if (peek() == '}') return ++at_, Json{o};
            for (;;) {
                std::string k = string();
                expect(':');
                o[k] = value();
                if (peek() == ',') { ++at_; continue; }
                expect('}');
                return Json{o};
            }
        }
        if (c == '[') {
            ++at_;
            std::vector<Json> a;
            if (peek() == ']') return ++at_, Json{a};
            for (;;) {
                a.push_back(value());
                if (peek() == ',') { ++at_; continue; }
                expect(']');
                return Json{a};
            }
        }
        if (c == '"') return Json{string()};
        if (s_.substr(at_, 4) == "null") return at_ += 4, Json{nullptr};
        if (s_.substr(at_, 4) == "true") return at_ += 4, Json{true};
        if (s_.substr(at_, 5) == "false") return at_ += 5, Json{false};
        size_t end = at_;
        while (end < s_.size() && (isdigit(static_cast<unsigned char>(s_[end])) || strchr("-+.eE", s_[end]))) ++end;
        if (end == at_) fail();
        const double d = std::stod(std::string(s_.substr(at_, end - at_)));
        at_ = end;
        return Json{d};
    }
    std::string string() {
        expect('"');
        std::string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            const unsigned char c = static_cast<unsigned char>(s_[at_++]);
            if (c < 0x20) fail();
            if (c != '\\') { out += char(c); continue; }
            if (at_ >= s_.size()) fail();
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                const unsigned cp = std::stoul(std::string(s_.substr(at_, 4)), nullptr, 16);
                at_ += 4;
                if (cp >= 0x80) fail(); // kwerda-cli escapes control bytes only
                out += char(cp);
                break;
            }
            default: fail();
            }
        }
        expect('"');
        return out;
    }
    std::string_view s_;
    size_t at_ = 0;
};

std::string FromBase64(const std::string& s) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        const size_t v = kAlphabet.find(c);
        if (v == std::string::npos) throw std::runtime_error("not base64");
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// {"text": …} or {"bytes": base64} as the bytes it stands for.
std::string Data(const Json& j) {
    if (j.has("text")) return j["text"].str();
    if (j.has("bytes")) return FromBase64(j["bytes"].str());
    throw std::runtime_error("neither text nor bytes");
}

// Every line of --json is a JSON message; every match's offsets point at its bytes in
// the file, and its lines are the file's own, line breaks included.
TEST(CliPrint, JsonMessagesParseAndPointAtTheFilesBytes) {
    TempDir t;
    WriteFiles(t);
    t.write("d/7-pl.txt", "Za\xbf\xf3\xb3\xe6 foo \"q\\\" \t\r\n");
    t.write("d/8-multi.txt", "x\nab\ncd\ny\n");
    Result r = Cli({"search", "-d", "d", "-s", "-e", "foo|b.+?c", "--json", "-A", "1"}, t);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> types;
    std::map<std::string, int> matchesOf;
    size_t submatches = 0;
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every message ends with a line break";
        const std::string line = r.out.substr(at, end - at);
        at = end + 1;
        Json m;
        ASSERT_NO_THROW(m = JsonReader(line).document()) << line;
        const std::string type = m["type"].str();
        if (types.empty() || types.back() != type) types.push_back(type);
        if (type != "match" && type != "context") continue;
        const Json& d = m["data"];
        const std::string path = Data(d["path"]);
        const std::string file = TempDir::read(t / path);
        const std::string lines = Data(d["lines"]);
        const auto offset = static_cast<size_t>(d["absolute_offset"].num());
        EXPECT_EQ(file.substr(offset, lines.size()), lines) << line;
        EXPECT_TRUE(offset == 0 || file[offset - 1] == '\n' || file[offset - 1] == '\r') << "a line's start: " << line;
        for (const Json& s : d["submatches"].arr()) {
            const auto start = static_cast<size_t>(s["start"].num()), stop = static_cast<size_t>(s["end"].num());
            EXPECT_EQ(lines.substr(start, stop - start), Data(s["match"])) << line;
            ++submatches;
            ++matchesOf[path];
        }
    }
    EXPECT_EQ(types.front(), "begin");
    EXPECT_EQ(types.back(), "summary");
    EXPECT_EQ(matchesOf["d/5-edges.txt"], 4);
    EXPECT_EQ(matchesOf["d/4-nul.bin"], 2) << "nothing after the NUL";
    EXPECT_EQ(matchesOf["d/8-multi.txt"], 1);
    EXPECT_EQ(submatches, 12u);
    // The windows-1250 line is not UTF-8: its bytes come as base64, the match as text.
    EXPECT_NE(r.out.find("\"lines\":{\"bytes\":\"WmG/87PmIGZvbyAicVwiIAkNCg==\"}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"lines\":{\"text\":\"ab\\ncd\\n\"},\"line_number\":2,\"absolute_offset\":2,"
                         "\"submatches\":[{\"match\":{\"text\":\"b\\nc\"},\"start\":1,\"end\":4}]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"type\":\"context\",\"data\":{\"path\":{\"text\":\"d/2-cr.txt\"},\"lines\":{\"text\":"
                         "\"b\"},\"line_number\":3,\"absolute_offset\":8,\"submatches\":[]}}\n"),
              std::string::npos)
        << r.out;
}

TEST(CliPrint, ExitStatusesStay) {
    TempDir t;
    WriteFiles(t);
    for (auto options : std::vector<std::vector<std::string>>{{}, {"-l"}, {"-c"}, {"--json"}, {"--vimgrep"}}) {
        std::vector<std::string> args{"search", "-d", "d", "-e", "zzz"};
        args.insert(args.end(), options.begin(), options.end());
        Result r = Cli(args, t);
        EXPECT_EQ(r.status, 1) << r.err;
        if (options.empty() || options[0] != "--json") EXPECT_EQ(r.out, "");
    }
    Result r = Cli({"search", "-d", "d", "-e", "(", "--json"}, t);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

// Standard error holds errors only, as grep's and ripgrep's does, unless --stats asks for
// the summary; the export formats end with it as they always did.
TEST(CliPrint, SummaryOnlyWhereAskedFor) {
    TempDir t;
    t.write("e/a.txt", "foo\n");
    const std::string summary = "Znaleziono 1 pasujących ciągów znaków w 1 plikach w czasie < 1 sekund\n";
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{{{}, ""},
                                           {{"--vimgrep"}, ""},
                                           {{"--json"}, ""},
                                           {{"-l"}, ""},
                                           {{"-c"}, ""},
                                           {{"--count-matches"}, ""},
                                           {{"-q"}, ""},
                                           {{"--stats"}, summary},
                                           {{"--json", "--stats"}, summary},
                                           {{"-f", "csv"}, summary},
                                           {{"-f", "list", "-q"}, summary},
                                           {{"-f", "table", "--stats"}, summary}}) {
        std::vector<std::string> args{"search", "-d", "e", "-e", "foo"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = Cli(args, t);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err) << (c.options.empty() ? "grep" : c.options[0]);
    }
    // Errors and the files left out are still named.
    t.write("e/b.txt", "foo\n");
    chmod((t / "e/b.txt").c_str(), 0);
    if (access((t / "e/b.txt").c_str(), R_OK) != 0) {
        Result r = Cli({"search", "-d", "e", "-e", "foo"}, t);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cannot read e/b.txt"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("files and folders left out: 1 (named above)"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Znaleziono"), std::string::npos) << r.err;
    }
}

TEST(CliPrint, OptionsThatDoNotGoTogetherAreRefused) {
    TempDir t;
    WriteFiles(t);
    for (auto options : std::vector<std::vector<std::string>>{{"-C", "3", "-f", "csv"},
                                                             {"-A", "1", "-f", "list"},
                                                             {"--json", "--vimgrep"},
                                                             {"-l", "-c"},
                                                             {"--json", "-f", "table"},
                                                             {"--color", "sometimes"},
                                                             {"-A", "x"},
                                                             {"-C", "-1"},
                                                             {"-f", "pdf"}}) {
        std::vector<std::string> args{"search", "-d", "d", "-e", "foo"};
        args.insert(args.end(), options.begin(), options.end());
        Result r = Cli(args, t);
        EXPECT_EQ(r.status, 2) << options[0];
        EXPECT_EQ(r.out, "") << options[0];
        EXPECT_NE(r.err.find("kwerda-cli: "), std::string::npos) << options[0];
    }
}

// The results file and the export formats are those of the window, whatever is printed:
// -o with grep lines writes the records that -f list shows.
TEST(CliPrint, ResultsFileAndExportsStayAsTheyWere) {
    TempDir t;
    WriteFiles(t);
    Result grep = Cli({"search", "-d", "d", "-e", "foo", "-o", "r.kws", "--context-chars", "3"}, t);
    Result list = Cli({"search", "-d", "d", "-e", "foo", "-f", "list", "--context-chars", "3"}, t);
    Result again = Cli({"export", "-f", "list", "r.kws"}, t);
    ASSERT_EQ(grep.status, 0) << grep.err;
    EXPECT_EQ(again.out, list.out);
    EXPECT_NE(list.out.find("Plik: d/5-edges.txt\r\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t1\tid [foo] fo"), std::string::npos) << list.out;
}

// On a terminal (a pseudo-terminal made by script(1)): a heading, colours, and a progress
// line on standard error that is cleared before the output and at the end.
TEST(CliPrint, TerminalGetsHeadingColourAndProgress) {
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    TempDir t;
    t.write("e/5-edges.txt", "foo\nmid foo foo\nend foo");
    t.write("e/sub/9.txt", "foo\n");
    const std::string cli =
        "KWERDA_PROGRESS_DELAY_MS=0 LC_ALL=C.UTF-8 " + Quote(KWERDA_CLI_PATH) + " search -d e -e foo --stats";
    Result r = RunShell("cd " + Quote(t.path()) + " && env -u NO_COLOR script -qec " + Quote(cli) + " /dev/null", t);
    // script writes what the terminal got, each line break as CR LF. Without the
    // progress line's drawings and clearings, it is the heading form in colour.
    const std::string& out = r.out;
    const std::string shown = std::regex_replace(out, std::regex("\r\x1b\\[K([0-9]+ files?, [0-9]+ match(es)?: [^\r\n]*)?"), "");
    EXPECT_EQ(shown.substr(0, shown.find("Znaleziono")),
              "\x1b[35me/5-edges.txt\x1b[0m\r\n"
              "\x1b[32m1\x1b[0m:\x1b[1;31mfoo\x1b[0m\r\n"
              "\x1b[32m2\x1b[0m:mid \x1b[1;31mfoo\x1b[0m \x1b[1;31mfoo\x1b[0m\r\n"
              "\x1b[32m3\x1b[0m:end \x1b[1;31mfoo\x1b[0m\r\n"
              "\r\n"
              "\x1b[35me/sub/9.txt\x1b[0m\r\n"
              "\x1b[32m1\x1b[0m:\x1b[1;31mfoo\x1b[0m\r\n")
        << out;
    // Drawn in place: the line cleared, then the counts and the folder.
    EXPECT_TRUE(std::regex_search(out, std::regex("\r\x1b\\[K[0-9]+ files?, [0-9]+ match(es)?: e/"))) << out;
    // The last drawing is cleared before the summary.
    const size_t drawnMany = out.rfind(" matches: "), drawnOne = out.rfind(" match: ");
    const size_t lastDraw = drawnMany == std::string::npos ? drawnOne
                            : drawnOne == std::string::npos ? drawnMany
                                                            : std::max(drawnMany, drawnOne);
    ASSERT_NE(lastDraw, std::string::npos) << out;
    const size_t summary = out.find("Znaleziono");
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_NE(out.find("\r\x1b[K", lastDraw), std::string::npos) << out;
    EXPECT_LT(out.find("\r\x1b[K", lastDraw), summary) << out;

    // NO_COLOR turns the colours off, on a terminal too.
    r = RunShell("cd " + Quote(t.path()) + " && NO_COLOR=1 script -qec " + Quote(cli) + " /dev/null", t);
    EXPECT_EQ(r.out.find("\x1b[35m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("e/5-edges.txt\r\n1:foo\r\n"), std::string::npos) << r.out;
}

// Files that show where a search in parts could go wrong: a CR LF at a part's border
// (every border is met by one of the part sizes below), lone CRs, a NUL after some lines,
// no final line break, a line longer than a part, matches at the first and last byte,
// windows-1250 text.
void WriteBorderFiles(const TempDir& t) {
    t.write("d/1-crlf.txt", "foo a\r\nb\r\nx foo\r\n\r\nfoo\r\nc\r\nd foo\r\ne\r\n");
    t.write("d/2-cr.txt", "a\rx foo\rb\r\rfoo c\rd\re\rfoo\r");
    t.write("d/3-nul.bin", std::string("a foo\nb\nc foo\nd\0 foo\nfoo\n", 25));
    t.write("d/4-nofinal.txt", "x\nfoo y\nz\nlast foo");
    t.write("d/5-long.txt", "a\n" + std::string(60, 'q') + " foo " + std::string(50, 'r') + "\nb foo\n" +
                                std::string(70, 's') + "\nfoo\n");
    t.write("d/6-mixed.txt", "foo\r\n1\n2\r3\r\n4 foo\n\n5\r\n6\r7\n8 foo\r\n9\rfoo");
    t.write("d/7-pl.txt", "\xa3\xf3\x64\x9f foo\r\nza\xbf\xf3\xb3\xe6\r\n\xb3\xf3\x64\x9f\r\n");
    t.write("d/8-none.txt", std::string(90, 'n') + "\n");
}

// A search that reads large files in parts prints exactly what searching them whole
// prints, in every grep form, wherever the parts' borders fall. KWERDA_LARGE_FILE_PART
// makes every file here large, with parts of that many bytes.
class CliPrintsInParts : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CliPrintsInParts, AsWhole) {
    TempDir t;
    WriteBorderFiles(t);
    auto run = [&](const std::vector<std::string>& search, const std::string& part, const char* threads) {
        std::string cmd = "cd " + Quote(t.path()) + " && LC_ALL=C.UTF-8 " +
                          (part.empty() ? std::string() : "KWERDA_LARGE_FILE_PART=" + part + " ") +
                          Quote(KWERDA_CLI_PATH) + " search -d d --encoding windows-1250 -j " + threads;
        for (const auto& a : search) cmd += " " + Quote(a);
        for (const auto& a : GetParam().options) cmd += " " + Quote(a);
        Result r = RunShell(cmd, t);
        EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
        // The run's time differs from run to run.
        return std::regex_replace(r.out, std::regex("\"elapsed[a-z_]*\":\\{[^}]*\\},?"), "");
    };
    for (const std::vector<std::string>& search : std::vector<std::vector<std::string>>{
             {"-e", "foo"}, {"-i", "-e", "ŁÓDŹ|^fo+|o$|\\bx"}, {"-e", "[a-z]o{2}"}}) {
        const std::string whole = run(search, "", "1");
        EXPECT_NE(whole.find("6-mixed.txt"), std::string::npos) << whole;
        EXPECT_EQ(whole.find("8-none.txt"), std::string::npos) << whole;
        for (int part : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 29, 64})
            EXPECT_EQ(run(search, std::to_string(part), part % 2 ? "1" : "3"), whole)
                << search.back() << ", parts of " << part << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CliPrintsInParts,
                         ::testing::Values(FormatCase{"grep", {}, {}}, FormatCase{"column", {"--column"}, {}},
                                           FormatCase{"after", {"-A", "1"}, {}},
                                           FormatCase{"before", {"-B", "2"}, {}},
                                           FormatCase{"context", {"-C", "3"}, {}},
                                           FormatCase{"vimgrep", {"--vimgrep"}, {}},
                                           FormatCase{"json", {"--json", "-C", "1"}, {}},
                                           FormatCase{"count", {"-c"}, {}},
                                           FormatCase{"count_matches", {"--count-matches"}, {}},
                                           FormatCase{"files", {"-l"}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file over 2 GiB is searched in parts in the grep forms: its matches print with their
// 64-bit offsets. The file's text ends at its first NUL, so its bytes before the match
// are real lines (a hole would read as NULs): 2 GiB of disk for the moment the test
// runs, skipped where the file system has no room for them.
TEST(CliPrint, AFileOver2GiBPrintsItsMatchesWith64BitOffsets) {
    TempDir t;
    t.mkdir("d");
    const std::string path = t / "d/big.log";
    constexpr off_t kBlock = off_t(1) << 20, kBlocks = 2049; // just over 2 GiB
    struct statvfs fs{};
    if (statvfs(t.path().c_str(), &fs) != 0 || uint64_t(fs.f_bavail) * fs.f_frsize < (uint64_t(kBlocks) + 512) * kBlock)
        GTEST_SKIP() << "no room for a file over 2 GiB";
    std::string block;
    while (block.size() < size_t(kBlock)) block += "2026-12-13 20:16:10 INFO worker started, queue 17 of 64\n";
    block.resize(size_t(kBlock) - 1);
    block += '\n';
    const std::string tail = "2026-12-13 20:16:11 ERROR needle in the log\nlast line\n";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (off_t i = 0; i < kBlocks; ++i) {
            if (pwrite(fd, block.data(), block.size(), i * kBlock) != ssize_t(block.size())) {
                close(fd);
                GTEST_SKIP() << "the file system refused 2 GiB: " << std::strerror(errno);
            }
        }
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kBlocks * kBlock), ssize_t(tail.size()));
        close(fd);
    }
    const uint64_t offset = uint64_t(kBlocks) * kBlock;
    const uint64_t line = uint64_t(kBlocks) * uint64_t(std::count(block.begin(), block.end(), '\n')) + 1;
    Result r = RunShell("cd " + Quote(t.path()) + " && LC_ALL=C.UTF-8 " + Quote(KWERDA_CLI_PATH) +
                            " search -d d -e needle --json",
                        t);
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("too large"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"d/big.log\"},\"lines\":{\"text\":"
                         "\"2026-12-13 20:16:11 ERROR needle in the log\\n\"},\"line_number\":" +
                         std::to_string(line) + ",\"absolute_offset\":" + std::to_string(offset) +
                         ",\"submatches\":[{\"match\":{\"text\":\"needle\"},\"start\":26,\"end\":32}]}}\n"),
              std::string::npos)
        << r.out;
}

} // namespace
