#include "search/search_run.h"
#include "search/folders.h"
#include "as_user.h"
#include "temp_dir.h"

#include "param_names.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>

#include <iterator>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::AsOrdinaryUser;
using kwerda::test::TempDir;

namespace {

// Writes every call of the run as a line of text, so expectations read like the run.
class Recorder : public SearchSink {
public:
    std::string log;
    std::vector<std::string> records;
    Wyniki list{CodePage::utf8()};
    std::atomic<bool>* stopAfterFirstFolder = nullptr;

    void onStatus(RunStatus s, std::string_view folder) override {
        static const char* names[] = {"bad", "building", "started", "folder", "summary"};
        log += std::string(names[static_cast<int>(s)]) + (folder.empty() ? "" : " " + std::string(folder)) + "\n";
        if (s == RunStatus::Folder && stopAfterFirstFolder) stopAfterFirstFolder->store(true);
    }
    void onClear() override { log += "clear\n"; }
    void onRecord(const TWynik& w) override {
        list.append(w);
        records.push_back(std::string(w.NazwaPliku) + "|" + std::to_string(w.NumerLinii) + "|" +
                          std::to_string(w.Pozycja) + "|" + std::to_string(w.Dlugosc) + "|" + std::string(w.TekstPrzed) +
                          "[" + std::string(w.TekstZnaleziony) + "]" + std::string(w.TekstPo));
    }
    void onSummary(const RunSummary& s) override {
        log += "counts " + std::to_string(s.matches) + " " + std::to_string(s.files) + "\n";
    }
    void onSkipped(std::string_view path, int error) override {
        records.push_back("skipped " + std::string(path) + " " + std::to_string(error));
    }
};

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

RunOptions Opts(const std::string& dir, const std::string& expr) {
    RunOptions o;
    o.folders = dir;
    o.mask = "*.*";
    o.expression = expr;
    return o;
}

} // namespace

struct TextCase {
    std::string bytes;
    std::string text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.bytes); }
};

class SearchTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SearchTextTest, LinesEndInCrLf) {
    std::string out;
    BuildSearchText(GetParam().bytes, out);
    EXPECT_EQ(out, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, SearchTextTest,
    ::testing::Values(TextCase{"", ""}, TextCase{"a", "a\r\n"}, TextCase{"a\n", "a\r\n"},
                      TextCase{"a\r\nb\r\n", "a\r\nb\r\n"}, TextCase{"a\rb", "a\r\nb\r\n"},
                      TextCase{"a\n\rb", "a\r\n\r\nb\r\n"}, TextCase{"\n\n", "\r\n\r\n"},
                      TextCase{std::string("ab\0cd", 5), "ab\r\n"}, TextCase{std::string("\0x", 2), ""},
                      TextCase{"a\r\r\nb", "a\r\n\r\nb\r\n"}), kwerda::test::ReadableName{});

TEST(Otoczenie, CountsCharactersAndStopsAtTheEdges) {
    std::string t = "0123456789\r\n";
    CodePage cp = CodePage::windows1250();
    EXPECT_EQ(Otoczenie(t, 5, 1, -3, cp), "234");
    EXPECT_EQ(Otoczenie(t, 5, 1, 3, cp), "678");
    EXPECT_EQ(Otoczenie(t, 1, 1, -3, cp), "0");
    EXPECT_EQ(Otoczenie(t, 0, 1, -3, cp), "");
    EXPECT_EQ(Otoczenie(t, 8, 1, 20, cp), "9\r\n");
    EXPECT_EQ(Otoczenie(t, 5, 1, 0, cp), "");
    // UTF-8 counts characters, not bytes; an invalid byte is one character.
    std::string u = "żółw\xff" "a\r\n";
    EXPECT_EQ(Otoczenie(u, u.find('a'), 1, -2, CodePage::utf8()), "w\xff");
    EXPECT_EQ(Otoczenie(u, 0, 2, 2, CodePage::utf8()), "ół");
}

TEST(LiniaPozycji, EveryPositionHasALineAndBreaksBelongToTheirLine) {
    std::string t = "ab\r\n\r\nc\r\n";
    // positions 1..9: a b CR LF | CR LF | c CR LF
    int expected[] = {0, 0, 0, 0, 1, 1, 2, 2, 2};
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(LiniaPozycji(t, p), expected[p - 1]) << "position " << p;
}

TEST(ContextFromText, NumbersOrTwenty) {
    EXPECT_EQ(ContextFromText("5"), 5);
    EXPECT_EQ(ContextFromText(""), 20);
    EXPECT_EQ(ContextFromText("x"), 20);
    EXPECT_EQ(ContextFromText("0"), 0);
    EXPECT_EQ(ContextFromText("-4"), 0);
}

TEST(RunSummary, SecondsText) {
    EXPECT_EQ((RunSummary{0, 0, 999}.secondsText()), "< 1");
    EXPECT_EQ((RunSummary{0, 0, 1000}.secondsText()), "1");
    EXPECT_EQ((RunSummary{0, 0, 1999}.secondsText()), "1");
}

TEST(Run, ReportsStatusProgressRecordsAndSummaryInOrder) {
    TempDir t;
    t.write("d/a.txt", "one x\ntwo x\n");
    t.write("d/sub/b.txt", "x");
    t.write("d/sub/c.txt", "nothing");
    Recorder r;
    RunOptions o = Opts(t / "d", "x");
    o.context = 3;
    RunResult res = RunSearch(o, r);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    std::string d = t / "d/";
    EXPECT_EQ(r.log, "clear\nbuilding\nstarted\nfolder " + d + "\nfolder " + d + "sub/\ncounts 3 2\nsummary\n");
    EXPECT_EQ(r.records, (std::vector<std::string>{
                             d + "a.txt|-1|0|0|[]", d + "a.txt|0|5|1|ne [x]\r\nt",
                             d + "a.txt|1|12|1|wo [x]\r\n", d + "sub/b.txt|-1|0|0|[]",
                             d + "sub/b.txt|0|1|1|[x]\r\n"}));
}

TEST(Run, BadOrEmptyExpressionEndsTheRunBeforeAnythingChanges) {
    TempDir t;
    for (auto [expr, regular] : {std::pair{"(", true}, {"", true}, {"", false}}) {
        Recorder r;
        RunOptions o = Opts(t.path(), expr);
        o.expr.regular = regular;
        EXPECT_EQ(RunSearch(o, r).outcome, RunOutcome::BadExpression) << expr;
        EXPECT_EQ(r.log, "bad\n");
    }
}

TEST(Run, EmptyWholeWordPlainTextRunsAndFindsNothing) {
    TempDir t;
    t.write("a", "word word");
    Recorder r;
    RunOptions o = Opts(t.path(), "");
    o.expr.regular = false;
    o.expr.wholeWords = true;
    RunResult res = RunSearch(o, r);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    EXPECT_EQ(res.summary.matches, 0u);
    EXPECT_TRUE(r.records.empty());
}

TEST(Run, EdgeFilesAndMatches) {
    TempDir t;
    t.write("empty", "");
    t.write("nulfirst", std::string("\0abc", 4));
    t.write("nulmid", std::string("aaa\0aaa", 7));
    t.write("three", "a\nb\nc");
    Recorder r;
    RunOptions o = Opts(t.path(), "aa|\\n");
    o.context = 0;
    RunSearch(o, r);
    std::string d = t.path();
    EXPECT_EQ(r.records, (std::vector<std::string>{
                             d + "nulmid|-1|0|0|[]", d + "nulmid|0|1|2|[aa]", d + "nulmid|0|5|1|[\n]",
                             d + "three|-1|0|0|[]", d + "three|0|3|1|[\n]", d + "three|1|6|1|[\n]",
                             d + "three|2|9|1|[\n]"}));
}

TEST(Run, SkipBinaryLeavesOutFilesThatFailTheTextTest) {
    TempDir t;
    t.write("bin", "x\x01");
    t.write("txt", "x");
    for (bool skip : {false, true}) {
        Recorder r;
        RunOptions o = Opts(t.path(), "x");
        o.skipBinary = skip;
        EXPECT_EQ(RunSearch(o, r).summary.files, skip ? 1u : 2u);
    }
}

TEST(Run, FolderNamedTwiceIsSearchedTwiceAndEmptyFieldSearchesNothing) {
    TempDir t;
    t.write("a", "x");
    Recorder twice;
    EXPECT_EQ(RunSearch(Opts(t.path() + ";" + t.path(), "x"), twice).summary.matches, 2u);
    Recorder none;
    RunResult res = RunSearch(Opts("", "x"), none);
    EXPECT_EQ(res.summary.matches, 0u);
    EXPECT_EQ(none.log, "clear\nbuilding\nstarted\ncounts 0 0\nsummary\n");
}

TEST(Run, StopEndsTheRunAfterTheCurrentFolder) {
    TempDir t;
    t.write("1/a", "x");
    t.write("2/a", "x");
    t.write("3/a", "x");
    std::atomic<bool> stop{false};
    Recorder r;
    r.stopAfterFirstFolder = &stop;
    RunResult res = RunSearch(Opts(t / "1;" + t / "2;" + t / "3", "x"), r, &stop);
    EXPECT_EQ(res.outcome, RunOutcome::Stopped);
    EXPECT_EQ(res.summary.matches, 1u);
    EXPECT_TRUE(r.log.ends_with("counts 1 1\nsummary\n")) << r.log;
}

// Closing the window cancels a run: no file is started after the one being searched,
// and a file being rewritten is written whole. Set at the first record, in both the
// threaded and the replacing (one file at a time) run.
class CancelTest : public ::testing::TestWithParam<bool> {};

TEST_P(CancelTest, CancelEndsTheRunBeforeTheNextFile) {
    const bool replace = GetParam();
    TempDir t;
    for (const char* name : {"a", "b", "c"}) t.write(std::string("1/") + name, "x\n");
    t.write("2/a", "x\n");
    struct CancellingRecorder : Recorder {
        std::atomic<bool> cancel{false};
        void onRecord(const TWynik& w) override {
            Recorder::onRecord(w);
            cancel.store(true);
        }
    } r;
    RunOptions o = Opts(t / "1;" + t / "2", "x");
    o.threads = 2;
    o.replace = replace;
    o.replacement = "y";
    RunResult res = RunSearch(o, r, nullptr, &r.cancel);
    EXPECT_EQ(res.outcome, RunOutcome::Stopped);
    ASSERT_EQ(r.records.size(), 2u);  // the first file's header and its match
    EXPECT_EQ(res.summary.matches, 1u);
    EXPECT_EQ(t.read(t / "1/a"), replace ? "y\n" : "x\n");
    EXPECT_EQ(t.read(t / "1/b"), "x\n");
    EXPECT_EQ(t.read(t / "2/a"), "x\n");
}

INSTANTIATE_TEST_SUITE_P(Run, CancelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Replacing" : "Searching"; });

TEST(Run, ReplacingRewritesOnlyFilesWithMatchesAndListsBothTexts) {
    for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF after every line" : "line breaks kept");
    TempDir t;
    std::string hit = t.write("hit.txt", "ax\nb");
    std::string miss = t.write("miss.txt", "a\nb");
    chmod(hit.c_str(), 0640);
    struct stat before{};
    stat(miss.c_str(), &before);
    Recorder r;
    RunOptions o = Opts(t.path(), "(x)");
    o.replace = true;
    o.replacement = "<$1y>";
    o.context = 1;
    o.crlfBreaks = crlf;
    RunSearch(o, r);
    EXPECT_EQ(TempDir::read(hit), crlf ? "a<xy>\r\nb\r\n" : "a<xy>\nb");
    EXPECT_EQ(TempDir::read(miss), "a\nb");
    struct stat after{};
    stat(miss.c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    stat(hit.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(r.records[1], hit + "|0|2|1|a[x | <xy>]\r");
    }
}

TEST(Run, AFileWithANulIsNeverRewrittenAndListedWithoutReplacement) {
    TempDir t;
    std::string bytes("x\0tail x", 8);
    std::string p = t.write("nul", bytes);
    Recorder r;
    RunOptions o = Opts(t.path(), "x");
    o.replace = true;
    o.replacement = "y";
    o.context = 0;
    RunSearch(o, r);
    EXPECT_EQ(TempDir::read(p), bytes);
    EXPECT_EQ(r.records[1], p + "|0|1|1|[x]");
}

TEST(Run, ALinkIsReplacedThroughAndStaysALink) {
    TempDir t;
    std::string target = t.write("real/f", "x");
    t.mkdir("links");
    ASSERT_EQ(symlink(target.c_str(), (t / "links/f").c_str()), 0);
    Recorder r;
    RunOptions o = Opts(t / "links", "x");
    o.replace = true;
    o.replacement = "y";
    RunSearch(o, r);
    EXPECT_EQ(TempDir::read(target), "y");
    struct stat st{};
    ASSERT_EQ(lstat((t / "links/f").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Run, AFileThatCannotBeWrittenEndsTheRunKeepingTheRecordsSoFar) {
    TempDir t;
    std::string a = t.write("a", "x");
    std::string b = t.write("b", "x");
    std::string c = t.write("c", "x");
    chmod(b.c_str(), 0444);
    AsOrdinaryUser(t.path(), [&] {
        Recorder r;
        RunOptions o = Opts(t.path(), "x");
        o.replace = true;
        o.replacement = "y";
        RunResult res = RunSearch(o, r);
        EXPECT_EQ(res.outcome, RunOutcome::WriteFailed);
        EXPECT_NE(res.error.find("Permission denied"), std::string::npos) << res.error;
        EXPECT_EQ(r.records.size(), 4u);
        EXPECT_EQ(r.log.find("summary"), std::string::npos);
    });
    EXPECT_EQ(TempDir::read(a), "y");
    EXPECT_EQ(TempDir::read(b), "x");
    EXPECT_EQ(TempDir::read(c), "x");
}

TEST(Run, Windows1250ContextAndCaselessPolish) {
    TempDir t;
    t.write("f", "x \xa5 y\r\n"); // "x Ą y" in windows-1250
    Recorder r;
    RunOptions o = Opts(t.path(), "\xb9"); // "ą"
    o.expr.caseSensitive = false;
    o.context = 2;
    o.codePage = CodePage::windows1250();
    RunSearch(o, r);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[1], t.path() + "f|0|3|1|x [\xa5] y");
}

TEST(Run, SeveralThreadsGiveTheSameRecordsInTheSameOrder) {
    TempDir t;
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 9; ++f)
            t.write("d" + std::to_string(d) + "/f" + std::to_string(f),
                    std::string(static_cast<size_t>(f * 700), 'y') + (f % 3 ? "x\nyx" : "none") + "\n");
    t.write("d3/unreadable-dir-as-file.txt", "x");
    std::vector<std::string> base;
    for (int threads : {1, 2, 4}) {
        Recorder r;
        RunOptions o = Opts(t.path() + ";" + t.path(), "x");
        o.threads = threads;
        RunResult res = RunSearch(o, r);
        EXPECT_EQ(res.outcome, RunOutcome::Finished);
        if (threads == 1) {
            base = r.records;
            EXPECT_GT(base.size(), 100u);
        } else {
            EXPECT_EQ(r.records, base) << threads << " threads";
        }
    }
}

// A folder the run meets again (through a link, or named twice) gives under each name
// what a run over that one folder gives: records, contexts, a file that cannot be read,
// a file that is a link relative to its folder, a large one read in parts; one thread or
// several.
TEST(Run, AFolderMetAgainGivesWhatASearchOfItAloneGives) {
    TempDir t;
    t.write("d/real/f1", "x one\nno\nx two x\n");
    t.write("d/real/f2", "nothing\n");
    t.write("d/real/big", Repeat("abc\n", 200000) + "x at the end\n");
    t.write("d/real/sub/f3", "x\n");
    t.write("d/real/closed", "x\n");
    t.write("d/other/target", "x target\n");
    t.write("d/real/other/target", "x another target\n");
    ASSERT_EQ(symlink("../other/target", (t / "d/real/rel").c_str()), 0);
    ASSERT_EQ(symlink((t / "d/real").c_str(), (t / "d/alias").c_str()), 0);
    ASSERT_EQ(chmod((t / "d/real/closed").c_str(), 0), 0);
    const std::string field = t / "d" + ";" + t / "d/real";
    AsOrdinaryUser(t.path(), [&] {
        // Folder by folder, each searched alone: nothing there is met twice.
        std::vector<std::string> expected;
        for (const std::string& folder : BuildFolderList(field, true)) {
            Recorder alone;
            RunOptions o = Opts(folder, "x");
            o.subfolders = false;
            RunSearch(o, alone);
            expected.insert(expected.end(), alone.records.begin(), alone.records.end());
        }
        EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                                [](const std::string& r) { return r.find("/rel|0|1|1|[x] target") != std::string::npos; }),
                  3);
        EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                                [](const std::string& r) { return r.find("skipped") == 0; }),
                  3);
        for (int threads : {1, 2, 4}) {
            Recorder r;
            RunOptions o = Opts(field, "x");
            o.threads = threads;
            RunSearch(o, r);
            EXPECT_EQ(r.records, expected) << threads << " threads";
        }
    });
}

// A folder met again is read once: each of its names gives what the first visit read,
// even when a file changed in between.
TEST(Run, AFolderMetAgainIsReadOnce) {
    TempDir t;
    const std::string f = t.write("d/real/f", "x\n");
    ASSERT_EQ(symlink((t / "d/real").c_str(), (t / "d/alias").c_str()), 0);
    struct ChangingRecorder : Recorder {
        std::string file, when;
        void onStatus(RunStatus s, std::string_view folder) override {
            Recorder::onStatus(s, folder);
            if (s == RunStatus::Folder && folder == when) std::ofstream(file, std::ios::trunc) << "changed x x\n";
        }
    } r;
    r.file = f;
    r.when = t / "d/real/";
    RunOptions o = Opts(t / "d", "x");
    o.threads = 1;
    RunSearch(o, r);
    EXPECT_EQ(r.records, (std::vector<std::string>{t / "d/alias/f|-1|0|0|[]", t / "d/alias/f|0|1|1|[x]\r\n",
                                                   t / "d/real/f|-1|0|0|[]", t / "d/real/f|0|1|1|[x]\r\n"}));
    EXPECT_EQ(TempDir::read(f), "changed x x\n");
}

// A replacing run on several threads writes what one thread writes, in the same order,
// with the same records, also where the run comes to a file again after rewriting it (a
// folder named twice, a link to a folder of the tree): there the second visit sees the
// first one's output, as "ab" -> "abab" shows by the number of matches.
TEST(Run, AReplacingRunWithSeveralThreadsWritesWhatOneThreadWrites) {
    struct Order : RewriteObserver {
        std::vector<std::string> paths;
        std::string base;
        bool beforeRewrite(const std::string& path, FileRewrite&) override {
            paths.push_back(path.substr(base.size()));
            return true;
        }
    };
    std::vector<std::string> baseRecords, baseOrder;
    std::map<std::string, std::string> baseFiles;
    for (int threads : {1, 3}) {
        TempDir t;
        for (int d = 0; d < 6; ++d)
            for (int f = 0; f < 40; ++f)
                t.write("d/s" + std::to_string(d) + "/f" + std::to_string(f),
                        std::string(static_cast<size_t>(f * 300), 'y') + (f % 4 ? "ab\nyab" : "none") + "\n");
        ASSERT_EQ(symlink((t / "d/s1").c_str(), (t / "d/s5/again").c_str()), 0);
        Recorder r;
        Order order;
        order.base = t.path();
        RunOptions o = Opts(t / "d;" + t / "d/s2", "ab");
        o.threads = threads;
        o.replace = true;
        o.replacement = "abab";
        o.rewrites = &order;
        const RunResult res = RunSearch(o, r);
        EXPECT_EQ(res.outcome, RunOutcome::Finished);
        std::vector<std::string> records;
        for (const std::string& rec : r.records) records.push_back(rec.substr(t.path().size()));
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(t / "d"))
            if (e.is_regular_file() && !e.is_symlink()) files[e.path().string().substr(t.path().size())] = TempDir::read(e.path());
        if (threads == 1) {
            baseRecords = records;
            baseOrder = order.paths;
            baseFiles = files;
            // Files of s1 are rewritten twice, those of s2 twice: their text doubled again.
            EXPECT_EQ(TempDir::read(t / "d/s1/f1"), std::string(300, 'y') + "abababab\nyabababab\n");
            EXPECT_EQ(TempDir::read(t / "d/s0/f1"), std::string(300, 'y') + "abab\nyabab\n");
        } else {
            EXPECT_EQ(records, baseRecords);
            EXPECT_EQ(order.paths, baseOrder);
            EXPECT_EQ(files, baseFiles);
        }
    }
}

// In a large file, an expression blind to line breaks is searched for from the line
// of its first match in the file's bytes: the records are those of a search from the
// start, with the right lines and places, LF or CR LF breaks alike.
TEST(Run, ALargeFileIsSearchedFromTheLineOfItsFirstMatch) {
    for (const std::string brk : {"\n", "\r\n", "\r"}) {
        TempDir t;
        std::string bytes;
        for (int i = 0; i < 600000; ++i) bytes += (i == 500000 || i == 500002 ? "ab x" : "abcdefgh") + brk;
        t.write("big", bytes);
        Recorder r;
        RunOptions o = Opts(t.path(), "x");
        o.context = 3;
        RunSearch(o, r);
        ASSERT_EQ(r.records.size(), 3u) << brk.size();
        // Lines of 8 bytes and of 4 ("ab x"), each with CR LF in the search text.
        EXPECT_EQ(r.records[1], t.path() + "big|500000|" + std::to_string(500000 * 10 + 4) + "|1|ab [x]\r\na") << brk.size();
        EXPECT_EQ(r.records[2], t.path() + "big|500002|" + std::to_string(500002 * 10 - 4 + 4) + "|1|ab [x]\r\na") << brk.size();
    }
}

// Files with many matches fill a thread's batch beyond what it may hold before the
// reporter takes it: the batch is handed over in parts, the records still in order.
TEST(Run, BatchesWithManyRecordsGiveTheRecordsOfOneThread) {
    TempDir t;
    for (int f = 0; f < 8; ++f) t.write("d/f" + std::to_string(10 + f), Repeat("x" + std::to_string(f) + "\n", 12000 + f));
    std::vector<std::string> base;
    for (int threads : {1, 3}) {
        Recorder r;
        RunOptions o = Opts(t / "d", "x");
        o.threads = threads;
        EXPECT_EQ(RunSearch(o, r).outcome, RunOutcome::Finished);
        if (threads == 1) {
            base = std::move(r.records);
            EXPECT_EQ(base.size(), 8u + 8u * 12000u + 28u);
        } else {
            EXPECT_TRUE(r.records == base) << threads << " threads";
        }
    }
}

TEST(Run, StopWithSeveralThreadsReportsOnlyTheFolderInProgress) {
    TempDir t;
    for (int d = 1; d <= 3; ++d)
        for (int f = 0; f < 20; ++f) t.write(std::to_string(d) + "/f" + std::to_string(f), "x");
    std::atomic<bool> stop{false};
    Recorder r;
    r.stopAfterFirstFolder = &stop;
    RunOptions o = Opts(t / "1;" + t / "2;" + t / "3", "x");
    o.threads = 2;
    RunResult res = RunSearch(o, r, &stop);
    EXPECT_EQ(res.outcome, RunOutcome::Stopped);
    EXPECT_EQ(res.summary.matches, 20u);
    EXPECT_EQ(r.records.size(), 40u);
}

// A trailing "(?-x)" changes nothing a pattern matches, but it is an option setting, so
// a run with it always builds the search text of every file: the reference for the
// runs that first look in the raw bytes.
std::string SearchedInFull(const std::string& pattern) { return pattern + "(?-x)"; }

// Plain text is first looked for in the raw bytes; the records must be those of the
// same text written as a regular expression searched in full.
TEST(Run, PlainTextFindsWhatTheEquivalentRegularExpressionFinds) {
    TempDir t;
    t.write("lf", "ab\nab\n");
    t.write("cr", "ab\rab");
    t.write("crlf", "x ab\r\nab");
    t.write("nul", std::string("ab\0ab", 5));
    t.write("words", "ab\rabc\n-ab-");
    t.write("blank", "ab ab");
    struct Case {
        std::string plain, regex;
        bool wholeWords, caseSensitive;
    } cases[] = {{"ab", "ab", false, true}, {"ab", "\\bab\\b", true, true}, {"AB", "AB", false, false},
                 {"b a", "b\\ a", false, true}};
    for (const Case& c : cases) {
        Recorder plain, regex;
        RunOptions p = Opts(t.path(), c.plain);
        p.expr.regular = false;
        p.expr.wholeWords = c.wholeWords;
        p.expr.caseSensitive = c.caseSensitive;
        RunOptions r = Opts(t.path(), SearchedInFull(c.regex));
        r.expr.caseSensitive = c.caseSensitive;
        RunSearch(p, plain);
        RunSearch(r, regex);
        EXPECT_EQ(plain.records, regex.records) << c.plain;
        EXPECT_FALSE(plain.records.empty()) << c.plain;
    }
}

namespace {

// Lines of text without the texts looked for below, at least size bytes of them.
std::string Filler(size_t size) {
    std::string filler;
    while (filler.size() < size) filler += "filler text without it\n";
    return filler;
}

} // namespace

// Large files are first read in parts for the texts every match must hold; a text on
// the border of two parts, at the very start or end, or after a NUL must give the
// records of a full search.
TEST(Run, LargeFilesReadInPartsFindWhatAFullSearchFinds) {
    TempDir t;
    constexpr size_t kPart = 256 * 1024;
    const std::string filler = Filler(3 * kPart);
    const std::string needle = "needle_in_it";
    for (size_t at : {size_t{0}, kPart - 1, kPart - needle.size() + 1, kPart, 2 * kPart - 5, filler.size() - needle.size()}) {
        std::string content = filler;
        content.replace(at, needle.size(), needle);
        t.write("at" + std::to_string(at), content);
    }
    std::string afterNul = filler;
    afterNul[100] = '\0';
    afterNul.replace(kPart + 7, needle.size(), needle);
    t.write("after-nul", afterNul);
    t.write("none", filler);
    for (const std::string& expression : {needle, std::string("needle_(in|on)_it"), std::string("needle_\\w\\w_it")}) {
        Recorder parts, full;
        RunSearch(Opts(t.path(), expression), parts);
        RunSearch(Opts(t.path(), SearchedInFull(expression)), full);
        EXPECT_EQ(parts.records, full.records) << expression;
        EXPECT_EQ(parts.records.size(), 12u) << expression; // six files, a header and a match each
    }
}

// The same with letter case not counting: the texts in another case, and in UTF-8 with
// KELVIN SIGN and LONG S for "k" and "s" (three and two bytes), on the border of two parts
// too, where the parts must overlap by the longest of the texts looked for.
TEST(Run, CaselessLargeFilesReadInPartsFindWhatAFullSearchFinds) {
    TempDir t;
    constexpr size_t kPart = 256 * 1024;
    const std::string filler = Filler(3 * kPart);
    // "mask_lock" written with other characters of its caseless matches.
    const std::string forms[] = {"MASK_LOCK", "Mask_Lock", "MA\xC5\xBF" "K_LOCK", "MASK_LOC\xE2\x84\xAA",
                                 "ma\xC5\xBF\xE2\x84\xAA_lock"};
    int files = 0;
    for (const std::string& form : forms)
        for (size_t at : {size_t{0}, kPart - 1, kPart - 2, kPart - form.size() + 1, kPart - 8, 2 * kPart - 5,
                          filler.size() - form.size()}) {
            std::string content = filler;
            content.replace(at, form.size(), form);
            t.write("f" + std::to_string(files++), content);
        }
    t.write("none", filler);
    // Texts of their own for KELVIN SIGN and LONG S come with "k_l" and "as" (their parts
    // without "k" and "s" are short); the others have long enough parts.
    for (const std::string& expression : {std::string("mask_lock"), std::string("(mask|spin)_LOCK"), std::string("mask_\\w"),
                                          std::string("k_l"), std::string("as")}) {
        Recorder parts, full;
        RunOptions o = Opts(t.path(), expression);
        o.expr.caseSensitive = false;
        RunOptions f = Opts(t.path(), SearchedInFull(expression));
        f.expr.caseSensitive = false;
        RunSearch(o, parts);
        RunSearch(f, full);
        EXPECT_EQ(parts.records, full.records) << expression;
        EXPECT_EQ(parts.records.size(), 2u * files) << expression; // a header and a match each
    }
}

// Expressions that cannot see line breaks are first tried on the raw bytes too; every
// line-break form, a NUL and the ends of the text must give the records of a full search.
TEST(Run, ExpressionsBlindToLineBreaksFindWhatAFullSearchFinds) {
    TempDir t;
    t.write("lf", "ab\nab\n");
    t.write("cr", "ab\rab");
    t.write("crlf", "x ab\r\nab");
    t.write("nul", std::string("1ab\0ab", 6));
    t.write("words", "ab\rabc\n-ab-\r\n\r\n");
    t.write("digits", "9ab\r7ab\nab9");
    t.write("none", "a\nb\r\na\rb");
    for (const char* pattern : {"ab", "\\bab\\b", "a(?=b)", "b(?!\\w)", "(?<=\\d)ab", "[a-c]+",
                                "(?<w>a)b", "x|ab\\b", "\\Qab\\E", "a\\wb?", "ab\\B", "\\Bb",
                                "^ab", "ab$", "^ab$", "b$|^a"}) {
        Recorder quick, full;
        RunSearch(Opts(t.path(), pattern), quick);
        RunSearch(Opts(t.path(), SearchedInFull(pattern)), full);
        EXPECT_EQ(quick.records, full.records) << pattern;
        EXPECT_FALSE(quick.records.empty()) << pattern;
    }
}

// Generated cases: 24 short files of letters, digits, blanks, CR, LF and NUL, and
// patterns of one to four pieces, each run quick and in full.
struct GeneratedCases {
    std::mt19937 random;
    TempDir t;

    explicit GeneratedCases(unsigned seed) : random(seed) {
        const std::string alphabet("ab1 \r\n\0", 7);
        for (int f = 0; f < 24; ++f) {
            std::string text;
            const int length = static_cast<int>(random() % 24);
            for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
            t.write("f" + std::to_string(f), text);
        }
    }
    template <size_t N>
    std::string pattern(const char* const (&pieces)[N]) {
        std::string out;
        const int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) out += pieces[random() % N];
        return out;
    }
    void expectSameAsFullSearch(const std::string& pattern) {
        Recorder quick, full;
        RunSearch(Opts(t.path(), pattern), quick);
        RunSearch(Opts(t.path(), SearchedInFull(pattern)), full);
        ASSERT_EQ(quick.records, full.records) << pattern;
    }
};

// The same on generated patterns made of pieces that cannot see line breaks.
TEST(Run, GeneratedExpressionsBlindToLineBreaksFindWhatAFullSearchFinds) {
    GeneratedCases cases(20261213);
    const char* const pieces[] = {"a",      "b",     "ab",     "\\b",     "\\B",       "\\d",    "\\w",  "[ab]",
                                  "[a-c1]", "(?=a)", "(?!b)",  "(?<=a)", "(?<!b)",   "a?",    "b*",  "(a|b)",
                                  "\\Qa\\E", "1+",    "\\ ",    "(?:ab)+", "(?<g>a)\\1", "^",     "$"};
    int tried = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string pattern = cases.pattern(pieces);
        if (!LineBreakFree(pattern)) continue;
        ++tried;
        ASSERT_NO_FATAL_FAILURE(cases.expectSameAsFullSearch(pattern));
    }
    EXPECT_GT(tried, 250);
}

// Files without one of the texts every match must hold are passed over; generated
// patterns with alternatives, groups and optional parts must still find what a full
// search finds.
TEST(Run, GeneratedExpressionsWithRequiredTextsFindWhatAFullSearchFinds) {
    GeneratedCases cases(1213);
    const char* const pieces[] = {"a",      "b",   "ab",   "ba?", "(a|b)", "(ab|ba)+", "(?:a|1)?", "a*",
                                  "b{0,1}", "\\d", "[ab]", "|",   "\\b",   "^",        "$",        "(?<g>ab)",
                                  "1",      "\\ ", "#c\n", "\\s", ".",     "b+",       "(a|)b",    "(?=a)"};
    int withTexts = 0;
    for (int n = 0; n < 400; ++n) {
        const std::string pattern = cases.pattern(pieces);
        withTexts += RequiredTexts(pattern).empty() ? 0 : 1;
        ASSERT_NO_FATAL_FAILURE(cases.expectSameAsFullSearch(pattern));
    }
    EXPECT_GT(withTexts, 100);
}
