// The events of a run, as a consumer other than the result list sees them: where each
// match lies in the file's bytes and in its search text, and how a file that cannot be
// searched whole is told, whatever the number of threads.
#include "search/search_run.h"
#include "as_user.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::AsOrdinaryUser;
using kwerda::test::TempDir;

namespace {

// The lines of bytes (breaks CR LF, lone CR, lone LF) from the count-th line before the
// one starting at from to the count-th after the one ending at to, breaks included: what
// a printer of context lines takes from FoundMatch::bytes.
std::string LinesAround(std::string_view bytes, size_t from, size_t to, int count) {
    for (int i = 0; i < count && from > 0; ++i) {
        from -= from >= 2 && bytes[from - 1] == '\n' && bytes[from - 2] == '\r' ? 2 : 1;
        while (from > 0 && bytes[from - 1] != '\n' && bytes[from - 1] != '\r') --from;
    }
    auto pastBreak = [&](size_t at) {
        if (at >= bytes.size()) return bytes.size();
        return at + (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1);
    };
    for (int i = 0; i < count && to < bytes.size(); ++i) {
        to = pastBreak(to);
        while (to < bytes.size() && bytes[to] != '\n' && bytes[to] != '\r') ++to;
    }
    to = pastBreak(to);
    return std::string(bytes.substr(from, to - from));
}

// Line breaks and NULs as they are written in C.
std::string Shown(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

// Every event as a line of text; paths are written relative to base.
class EventLog : public SearchEvents {
public:
    EventLog(std::string base, EventNeeds needs) : base_(std::move(base)), needs_(needs) {}
    std::string log;
    std::function<void()> afterWalk;

    EventNeeds needs() const override { return needs_; }
    void onBadExpression(std::string_view error) override { log += "bad " + std::string(error) + "\n"; }
    void onRunBegins() override { log += "begins\n"; }
    void onFoldersListed(size_t folders) override {
        log += "listed " + std::to_string(folders) + "\n";
        if (afterWalk) afterWalk();
    }
    void onFolder(const RunProgress& p) override {
        log += "folder " + Rel(p.folder) + " " + std::to_string(p.foldersDone) + "/" + std::to_string(p.folders) +
               " files " + std::to_string(p.filesDone) + "\n";
    }
    void onFileBegins(const FileBegins& f) override {
        log += "file " + Rel(f.path) + (f.stamp.valid() ? " stamped" : " unstamped") + "\n";
    }
    void onMatch(const FoundMatch& m) override {
        log += "match " + Rel(m.path) + " line " + std::to_string(m.line) + " text " + std::to_string(m.textOffset) +
               "+" + std::to_string(m.textLength);
        if (needs_.lines) {
            EXPECT_LE(m.bytesAt, m.lineStart);
            EXPECT_LE(m.lineEnd, m.bytesAt + m.bytes.size());
            const size_t from = static_cast<size_t>(m.lineStart - m.bytesAt);
            const size_t to = static_cast<size_t>(m.lineEnd - m.bytesAt);
            log += " file " + std::to_string(m.fileOffset) + "+" + std::to_string(m.fileLength) + " lines " +
                   std::to_string(m.lineStart) + "-" + std::to_string(m.lineEnd) + " [" +
                   Shown(m.bytes.substr(from, to - from)) + "]";
            if (needs_.linesAround > 0)
                log += " around [" + Shown(LinesAround(m.bytes, from, to, needs_.linesAround)) + "]";
        }
        if (needs_.recordTexts)
            log += " record " + Shown(m.before) + "[" + Shown(m.found) + "]" + Shown(m.after);
        log += "\n";
    }
    void onFileEnds(const FileEnds& f) override {
        log += "ends " + Rel(f.path) + " " + std::to_string(f.matches) + "\n";
    }
    void onFileFails(const SearchFailure& f) override {
        log += "fails " + Rel(f.path) + " " + std::to_string(f.error) + " " + std::string(f.reason) + "\n";
    }
    void onFolderFails(const SearchFailure& f) override {
        log += "folder fails " + Rel(f.path) + " " + std::to_string(f.error) + " " + std::string(f.reason) + "\n";
    }
    void onFolderDone(const RunProgress& p) override {
        log += "done " + Rel(p.folder) + " " + std::to_string(p.foldersDone) + "/" + std::to_string(p.folders) +
               " files " + std::to_string(p.filesDone) + "\n";
    }
    void onSummary(const RunSummary& s) override {
        log += "summary matches " + std::to_string(s.matches) + " files " + std::to_string(s.files) + " searched " +
               std::to_string(s.searched) + " failed " + std::to_string(s.failed) + "\n";
    }

private:
    std::string Rel(std::string_view path) const {
        return path.substr(0, base_.size()) == base_ ? std::string(path.substr(base_.size())) : std::string(path);
    }
    std::string base_;
    EventNeeds needs_;
};

RunOptions Opts(const std::string& folders, const std::string& expr, int threads) {
    RunOptions o;
    o.folders = folders;
    o.mask = "*.*";
    o.expression = expr;
    o.threads = threads;
    return o;
}

std::string Errno(int e) { return std::to_string(e) + " " + std::strerror(e); }

} // namespace

// A file that cannot be searched whole, among two files that match: the run names it
// with the real reason and goes on, with the same events at every number of threads.
enum class Failure { Limit, Unreadable, Vanished, TooLarge };

class FileFailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(FileFailureTest, IsNamedAndTheRunGoesOnAlikeAtEveryThreadCount) {
    TempDir t;
    const std::string bad = t / "d/a.txt";
    std::string reason;
    switch (GetParam()) {
    case Failure::Limit:
        // Backtracking that grows with every "a": the expression gives up.
        t.write("d/a.txt", std::string(5000, 'a') + "b");
        reason = "0 match limit exceeded";
        break;
    case Failure::Unreadable:
        t.write("d/a.txt", "x");
        ASSERT_EQ(chmod(bad.c_str(), 0), 0);
        reason = Errno(EACCES);
        break;
    case Failure::Vanished:
        t.write("d/a.txt", "x");
        reason = Errno(ENOENT);
        break;
    case Failure::TooLarge: {
        // Sparse: over 2 GiB long, holding no block.
        const int fd = open(t.write("d/a.txt", "").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, (int64_t(2) << 30) + 1), 0);
        close(fd);
        reason = Errno(EFBIG);
        break;
    }
    }
    t.write("d/b.txt", "x\n");
    t.write("d/c.txt", "y x\n");
    const std::string expected = "begins\n"
                                 "listed 1\n"
                                 "folder d/ 0/1 files 0\n"
                                 "fails d/a.txt " + reason + "\n"
                                 "file d/b.txt stamped\n"
                                 "match d/b.txt line 0 text 0+1 file 0+1 lines 0-1 [x]\n"
                                 "ends d/b.txt 1\n"
                                 "file d/c.txt stamped\n"
                                 "match d/c.txt line 0 text 2+1 file 2+1 lines 0-3 [y x]\n"
                                 "ends d/c.txt 1\n"
                                 "done d/ 1/1 files 3\n"
                                 "summary matches 2 files 2 searched 3 failed 1\n";
    auto runs = [&] {
        for (int threads : {1, 2, 4}) {
            if (GetParam() == Failure::Vanished) t.write("d/a.txt", "x");
            EventLog events(t.path(), EventNeeds{false, true, 0});
            if (GetParam() == Failure::Vanished) events.afterWalk = [&] { unlink(bad.c_str()); };
            // A file over 2 GiB is too large for a search that reads it whole: that of an
            // expression that can match a line break (one before "y", which no file here has).
            const RunResult r = RunSearch(
                Opts(t / "d", GetParam() == Failure::TooLarge ? "(a+)+$|x|\\ny" : "(a+)+$|x", threads), events);
            EXPECT_EQ(r.outcome, RunOutcome::Finished) << threads << " threads: " << r.error;
            EXPECT_EQ(r.summary.failed, 1u) << threads << " threads";
            EXPECT_EQ(events.log, expected) << threads << " threads";
        }
    };
    if (GetParam() == Failure::Unreadable)
        AsOrdinaryUser(t.path(), runs);
    else
        runs();
}

std::string FailureName(const ::testing::TestParamInfo<Failure>& info) {
    static const char* const names[] = {"Limit", "Unreadable", "Vanished", "TooLarge"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileFailureTest,
                         ::testing::Values(Failure::Limit, Failure::Unreadable, Failure::Vanished, Failure::TooLarge),
                         FailureName);

// A replacing run writes nothing into a file the expression gave up on, and goes on.
TEST(SearchEvents, AReplacingRunLeavesAFileGivenUpOnAsItWas) {
    TempDir t;
    const std::string hard = std::string(5000, 'a') + "b x";
    for (int threads : {1, 3}) {
        const std::string a = t.write("d/a.txt", hard);
        const std::string b = t.write("d/b.txt", "x\n");
        RunOptions o = Opts(t / "d", "(a+)+$|x", threads);
        o.replace = true;
        o.replacement = "z";
        EventLog events(t.path(), EventNeeds{});
        const RunResult r = RunSearch(o, events);
        EXPECT_EQ(r.outcome, RunOutcome::Finished) << r.error;
        EXPECT_NE(events.log.find("fails d/a.txt 0 match limit exceeded\n"), std::string::npos) << events.log;
        EXPECT_EQ(TempDir::read(a), hard);
        EXPECT_EQ(TempDir::read(b), "z\n");
    }
}

struct PlaceCase {
    const char* name;
    std::string bytes;
    std::string expression;
    bool dotAll;
    int linesAround;
    std::string matches; // the "match" lines of the log, paths left out
};

class MatchPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Where each match lies, in the search text and in the file's own bytes, with the lines
// around it: the same whether the file is searched on the reporting thread, ahead of it,
// or in a folder met again.
TEST_P(MatchPlaceTest, InTheSearchTextAndInTheFilesBytes) {
    const PlaceCase& c = GetParam();
    TempDir t;
    t.write("d/f", c.bytes);
    for (int threads : {1, 2}) {
        for (const std::string& folders : {t / "d", t / "d;" + t / "d"}) {
            EventLog events(t.path(), EventNeeds{true, true, c.linesAround});
            RunOptions o = Opts(folders, c.expression, threads);
            o.expr.dotAll = c.dotAll;
            o.context = 3;
            RunSearch(o, events);
            std::string matches;
            size_t at = 0;
            while ((at = events.log.find("match d/f ", at)) != std::string::npos) {
                const size_t end = events.log.find('\n', at);
                matches += events.log.substr(at + 10, end + 1 - at - 10);
                at = end;
            }
            std::string expected = c.matches;
            if (folders.find(';') != std::string::npos) expected += c.matches;
            EXPECT_EQ(matches, expected) << threads << " threads, folders " << folders;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchPlaceTest,
    ::testing::Values(
        PlaceCase{"CrLf", "one\r\ntwo x\r\nthree", "x", false, 0,
                  R"(line 1 text 9+1 file 9+1 lines 5-10 [two x] record wo [x]\r\nt)" "\n"},
        PlaceCase{"Lf", "one\ntwo x\nthree", "x", false, 0,
                  R"(line 1 text 9+1 file 8+1 lines 4-9 [two x] record wo [x]\r\nt)" "\n"},
        PlaceCase{"LoneCr", "one\rtwo x\rthree", "x", false, 0,
                  R"(line 1 text 9+1 file 8+1 lines 4-9 [two x] record wo [x]\r\nt)" "\n"},
        PlaceCase{"FirstAndLastByte", "x\ny x", "x", false, 0,
                  R"(line 0 text 0+1 file 0+1 lines 0-1 [x] record [x]\r\ny)" "\n"
                  R"(line 1 text 5+1 file 4+1 lines 2-5 [y x] record \ny [x]\r\n)" "\n"},
        PlaceCase{"BeforeNul", std::string("ab x\nx\0x\n", 9), "x", false, 0,
                  R"(line 0 text 3+1 file 3+1 lines 0-4 [ab x] record ab [x]\r\nx)" "\n"
                  R"(line 1 text 6+1 file 5+1 lines 5-6 [x] record x\r\n[x]\r\n)" "\n"},
        // Over a line break: the file's break, whichever it is, is the search text's CR LF.
        PlaceCase{"MultiLineLf", "a1\nb2\nc3\n", "1\\Rb", false, 0,
                  R"(line 0 text 1+4 file 1+3 lines 0-5 [a1\nb2] record a[1\r\nb]2\r\n)" "\n"},
        PlaceCase{"MultiLineCrLf", "a1\r\nb2\r\nc3\r\n", "1.+2", true, 0,
                  R"(line 0 text 1+5 file 1+5 lines 0-6 [a1\r\nb2] record a[1\r\nb2]\r\nc)" "\n"},
        PlaceCase{"EndsWithTheBreak", "x\ny\n", "x\\R", false, 0,
                  R"(line 0 text 0+3 file 0+2 lines 0-1 [x] record [x\r\n]y\r\n)" "\n"},
        // The CR of a CR LF that stands for a lone LF is not in the file.
        PlaceCase{"HalfASyntheticBreak", "x\ny\n", "x\\r", false, 0,
                  R"(line 0 text 0+2 file 0+1 lines 0-1 [x] record [x\r]\ny\r)" "\n"},
        PlaceCase{"LinesAround", "l0\nl1\nl2 x\nl3\nl4\n", "x", false, 1,
                  R"(line 2 text 11+1 file 9+1 lines 6-10 [l2 x] around [l1\nl2 x\nl3\n] record l2 [x]\r\nl)" "\n"},
        PlaceCase{"LinesAroundMixedBreaks", "l0\r\nl1\rx\nl3\r\nl4", "x", false, 2,
                  R"(line 2 text 8+1 file 7+1 lines 7-8 [x] around [l0\r\nl1\rx\nl3\r\nl4] record 1\r\n[x]\r\nl)" "\n"},
        PlaceCase{"TwoMatchesSharingLines", "a\nx b x\nc\n", "x", false, 1,
                  R"(line 1 text 3+1 file 2+1 lines 2-7 [x b x] around [a\nx b x\nc\n] record a\r\n[x] b )" "\n"
                  R"(line 1 text 7+1 file 6+1 lines 2-7 [x b x] around [a\nx b x\nc\n] record  b [x]\r\nc)" "\n"}),
    [](const auto& info) { return std::string(info.param.name); });
