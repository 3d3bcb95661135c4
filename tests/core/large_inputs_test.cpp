// Inputs at and beyond the limits: each gives a clear result or message, memory stays
// bounded, nothing crashes. The tests that need gigabytes written or hundreds of
// thousands of files run only with KWERDA_SLOW_TESTS=1.
#include "platform/file_io.h"
#include "search/search_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::TempDir;

namespace {

bool SlowTestsWanted() {
    const char* v = std::getenv("KWERDA_SLOW_TESTS");
    return v && std::string(v) == "1";
}

// Records "path line pos len", skips "skipped path errno".
struct Log : SearchSink {
    std::vector<std::string> lines;
    std::function<void(const TWynik&)> onMatch;
    void onRecord(const TWynik& w) override {
        if (w.NumerLinii < 0) return;
        lines.push_back(std::string(w.NazwaPliku) + " " + std::to_string(w.NumerLinii) + " " +
                        std::to_string(w.Pozycja) + " " + std::to_string(w.Dlugosc));
        if (onMatch) onMatch(w);
    }
    void onSkipped(std::string_view path, int error) override {
        lines.push_back("skipped " + std::string(path) + " " + std::strerror(error));
    }
};

RunOptions Search(const std::string& folder, const std::string& expression) {
    RunOptions o;
    o.folders = folder;
    o.mask = "*";
    o.expression = expression;
    o.threads = 1;
    return o;
}

// A file of size bytes that holds nothing (a hole): no disk, no time.
std::string Sparse(const TempDir& t, const std::string& name, off_t size) {
    const std::string path = t / name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    return path;
}

} // namespace

TEST(LargeInputs, AFileOver2GiBIsNamedTooLargeAndNotRead) {
    TempDir t;
    const std::string big = Sparse(t, "big", (off_t(1) << 31) + 10);
    const std::string small = t.write("small", "x");
    Log log;
    const RunResult res = RunSearch(Search(t.path(), "x"), log);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"skipped " + big + " " + std::strerror(EFBIG), small + " 0 1 1"}));
}

// The export formats and results files hold 32-bit positions: there kwerda-cli names a
// file over 2 GiB as too large. Its grep lines have none, and search it (a hole, whose
// text ends at its first byte, a NUL).
TEST(LargeInputs, KwerdaCliSaysAFileIsTooLargeForTheRecords) {
    TempDir t;
    // The messages go to a file beside the searched folder, never into it: the run
    // would search them.
    t.mkdir("d");
    const std::string big = Sparse(t, "d/big", (off_t(1) << 31) + 10);
    for (const std::string options : {"-f list --out '" + t / "out'", "-o '" + t / "r.kws'", std::string()}) {
        const std::string cmd = "LC_ALL=C.UTF-8 '" + std::string(KWERDA_CLI_PATH) + "' search -d '" + t / "d" +
                                "' -e x " + options + " >/dev/null 2>'" + t / "err'";
        const int status = WEXITSTATUS(std::system(cmd.c_str()));
        const std::string err = TempDir::read(t / "err");
        const size_t named =
            err.find("not searched, too large: " + big + " (positions beyond 2 GiB do not fit a result record)");
        if (options.empty()) {
            EXPECT_EQ(status, 1) << err;
            EXPECT_EQ(named, std::string::npos) << err;
        } else {
            // Named, and the run ends as one that could not search every file.
            EXPECT_EQ(status, 2) << options;
            EXPECT_NE(named, std::string::npos) << options << ": " << err;
        }
    }
}

TEST(LargeInputs, ALineOf100MBIsSearchedAndReplacedWithTheRightPositions) {
    TempDir t;
    constexpr size_t kLine = 100u << 20;
    std::string bytes(kLine, 'a');
    bytes.replace(kLine - 10, 6, "needle");
    const std::string path = t.write("long", bytes);
    Log log;
    RunOptions o = Search(t.path(), "ne+dle");
    o.replace = true;
    o.replacement = "pin";
    o.context = 4;
    const RunResult res = RunSearch(o, log);
    EXPECT_EQ(res.outcome, RunOutcome::Finished) << res.error;
    EXPECT_EQ(log.lines, std::vector<std::string>{path + " 0 " + std::to_string(kLine - 9) + " 6"});
    bytes.replace(kLine - 10, 6, "pin");
    std::string after;
    ASSERT_EQ(ReadWholeFile(path, after), 0);
    EXPECT_TRUE(after == bytes); // no final line break added
}

TEST(LargeInputs, APathOf4000BytesIsSearchedAndOneBeyondTheSystemsLimitIsNamed) {
    TempDir t;
    // Folders of 199-byte names down to about 4,000 bytes of path, then more below,
    // made one within the other so that no call needs the whole path.
    const std::string part(199, 'd');
    int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string path = t.path();
    std::string deep4000;
    for (int level = 0; level < 26; ++level) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0) << level;
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        path += part + "/";
        if (deep4000.empty() && path.size() >= 3800) {
            const std::string name(4000 - path.size(), 'f'); // a path of exactly 4,000 bytes
            deep4000 = path + name;
            const int f = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(f, "x", 1), 1);
            close(f);
        }
    }
    close(fd);
    // Taken down the same way afterwards: no call may need a path beyond the limit.
    struct Down {
        std::string top, part, file;
        ~Down() {
            std::vector<int> fds{open(top.c_str(), O_RDONLY | O_DIRECTORY)};
            while (fds.back() >= 0) fds.push_back(openat(fds.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
            fds.pop_back();
            for (size_t i = fds.size(); i-- > 0;) {
                unlinkat(fds[i], file.c_str(), 0);
                unlinkat(fds[i], part.c_str(), AT_REMOVEDIR); // emptied a level below
                close(fds[i]);
            }
        }
    } down{t.path(), part, deep4000.substr(deep4000.rfind('/') + 1)};
    ASSERT_LT(deep4000.size(), size_t(PATH_MAX));
    ASSERT_EQ(deep4000.size(), 4000u);
    ASSERT_GT(path.size(), size_t(PATH_MAX));
    Log log;
    const RunResult res = RunSearch(Search(t.path(), "x"), log);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), deep4000 + " 0 1 1");
    // The folders beyond the system's limit cannot be listed: each is named.
    for (size_t i = 1; i < log.lines.size(); ++i)
        EXPECT_NE(log.lines[i].find(std::strerror(ENAMETOOLONG)), std::string::npos) << log.lines[i];
    EXPECT_GT(log.lines.size(), 1u);
}

TEST(LargeInputs, LinkLoopsEndAndAreNamed) {
    TempDir t;
    const std::string real = t.write("d/real", "x");
    ASSERT_EQ(symlink(".", (t / "d/self").c_str()), 0);   // a folder on its own path
    ASSERT_EQ(symlink("b", (t / "d/a").c_str()), 0);      // a loop of links
    ASSERT_EQ(symlink("a", (t / "d/b").c_str()), 0);
    Log log;
    const RunResult res = RunSearch(Search(t / "d", "x"), log);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    const std::string loop = std::strerror(ELOOP);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"skipped " + t / "d/a " + loop, "skipped " + t / "d/b " + loop,
                                                   real + " 0 1 1"}));
}

TEST(LargeInputs, APipeIsNeverOpened) {
    TempDir t;
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0644), 0);
    const std::string real = t.write("real", "x");
    Log log;
    // A pipe opened for reading would wait for a writer for ever.
    const RunResult res = RunSearch(Search(t.path(), "x"), log);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    EXPECT_EQ(log.lines, std::vector<std::string>{real + " 0 1 1"});
}

TEST(LargeInputs, AFileThatVanishesAfterTheListingIsNamed) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "searching");
        TempDir t;
        const std::string a = t.write("a", "x");
        const std::string b = t.write("b", "x");
        const std::string c = t.write("c", "x");
        Log log;
        // The folder is listed before its first file is read.
        log.onMatch = [&](const TWynik& w) {
            if (std::string(w.NazwaPliku) == a) std::remove(b.c_str());
        };
        RunOptions o = Search(t.path(), "x");
        o.replace = replace;
        o.replacement = "y";
        const RunResult res = RunSearch(o, log);
        EXPECT_EQ(res.outcome, RunOutcome::Finished);
        EXPECT_EQ(log.lines, (std::vector<std::string>{a + " 0 1 1", "skipped " + b + " " + std::strerror(ENOENT),
                                                       c + " 0 1 1"}));
        EXPECT_FALSE(std::filesystem::exists(b));
    }
}

TEST(LargeInputs, AFolderOf200000FilesIsSearched) {
    if (!SlowTestsWanted()) GTEST_SKIP() << "KWERDA_SLOW_TESTS=1 runs it (about a minute)";
    TempDir t;
    const std::string folder = t.mkdir("many") + "/";
    constexpr int kFiles = 200000;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%06d", i);
        const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        if (i % 1000 == 0) {
            ASSERT_EQ(write(fd, "x", 1), 1);
        }
        close(fd);
    }
    struct Count : SearchSink {
        size_t files = 0, matches = 0, skipped = 0;
        void onRecord(const TWynik& w) override { ++(w.NumerLinii < 0 ? files : matches); }
        void onSkipped(std::string_view, int) override { ++skipped; }
    } count;
    RunOptions o = Search(folder, "x");
    o.threads = 0;
    const RunResult res = RunSearch(o, count);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    EXPECT_EQ(count.files, size_t(kFiles / 1000));
    EXPECT_EQ(count.matches, size_t(kFiles / 1000));
    EXPECT_EQ(count.skipped, 0u);
}

TEST(LargeInputs, AFileWhoseSearchTextWouldPass2GiBIsNamedAndLeftAsItIs) {
    if (!SlowTestsWanted()) GTEST_SKIP() << "KWERDA_SLOW_TESTS=1 runs it (writes 1.1 GB)";
    TempDir t;
    // 1.1 GB of line breaks: the search text (two bytes a line) would pass 2 GiB.
    const std::string path = t / "breaks";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(1 << 20, '\n');
        for (int i = 0; i < 1100; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
        ASSERT_EQ(write(fd, "x", 1), 1);
        close(fd);
    }
    // Searching alone (the file's own bytes are searched, being without a CR) and
    // replacing: both name it.
    for (bool replace : {false, true}) {
        Log log;
        RunOptions o = Search(t.path(), "x");
        o.replace = replace;
        o.replacement = "y";
        const RunResult res = RunSearch(o, log);
        EXPECT_EQ(res.outcome, RunOutcome::Finished);
        EXPECT_EQ(log.lines, std::vector<std::string>{"skipped " + path + " " + std::strerror(EOVERFLOW)})
            << "replace " << replace;
    }
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (off_t(1100) << 20) + 1);
}
