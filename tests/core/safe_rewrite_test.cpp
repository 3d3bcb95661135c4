// A replacing run loses nothing: killed at any moment it leaves each file old or new in
// full and the next run clears what it left; a file changed under it is left to its
// other writer; a full disk leaves the old file and says why.
#include "platform/file_io.h"
#include "search/search_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::TempDir;

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : Names(folder))
        if (n.find(".kwerda-") != std::string::npos) out.push_back(n);
    return out;
}

struct Silent : SearchSink {
    void onRecord(const TWynik&) override {}
};

RunOptions Replacing(const std::string& folder, const std::string& expression, const std::string& replacement) {
    RunOptions o;
    o.folders = folder;
    o.mask = "*";
    o.expression = expression;
    o.replace = true;
    o.replacement = replacement;
    o.threads = 1;
    return o;
}

// kwerda-cli started with args, its output thrown away, its own program folder and data
// folders in home.
pid_t StartCli(const std::vector<std::string>& args, const std::string& home, rlim_t fileSizeLimit = RLIM_INFINITY,
               const std::string& errFile = "/dev/null") {
    std::vector<std::string> all = {KWERDA_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--home", home + "program"});
    const std::string dataHome = "XDG_DATA_HOME=" + home + "data";
    const std::string configHome = "XDG_CONFIG_HOME=" + home + "config";
    const std::string homeVar = "HOME=" + home;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        int out = open("/dev/null", O_WRONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (fileSizeLimit != RLIM_INFINITY) {
            // A full disk as a process sees it: a write beyond the limit fails (EFBIG)
            // instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"LC_ALL=C.UTF-8", dataHome, configHome, homeVar};
        if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
        if (const char* lsan = getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + lsan);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s.append(piece);
    return s;
}

} // namespace

// ---- Temporary files ----

TEST(RewriteTemporaries, NamesOfTheirFormAreKnown) {
    struct Case {
        const char* name;
        bool temporary;
    } cases[] = {{".f.kwerda-Ab12Cd", true},   {".a.b.kwerda-000000", true}, {".f.kwerda-Ab12C", false},
                 {"f.kwerda-Ab12Cd", false},   {"..kwerda-Ab12Cd", false},   {".f.kwerda-Ab12C!", false},
                 {".f.kwerda-Ab12Cde", false}, {".f.kwerdA-Ab12Cd", false}};
    for (const Case& c : cases) EXPECT_EQ(IsRewriteTemporaryName(c.name), c.temporary) << c.name;
}

TEST(RewriteTemporaries, OneLeftByAKilledRewriteGoesWithTheNextRunAndIsNeverSearched) {
    TempDir t;
    t.write("f", "old x");
    t.write(".f.kwerda-Ab12Cd", "new x, half written");
    struct Listing : SearchSink {
        std::vector<std::string> files;
        void onRecord(const TWynik& w) override {
            if (w.NumerLinii < 0) files.push_back(std::string(w.NazwaPliku));
        }
    } r;
    RunOptions o = Replacing(t.path(), "x", "x");
    o.replace = false;
    RunSearch(o, r);
    EXPECT_EQ(r.files, std::vector<std::string>{t / "f"});
    EXPECT_EQ(Names(t.path()), std::vector<std::string>{"f"});
    EXPECT_EQ(TempDir::read(t / "f"), "old x");
}

TEST(RewriteTemporaries, OneOfARunningRewriteOrWithoutItsFileStays) {
    TempDir t;
    t.write("f", "x");
    const std::string busy = t.write(".f.kwerda-Busy00", "being written");
    t.write(".gone.kwerda-Ab12Cd", "whose file is not there");
    // A running rewrite holds its temporary file locked.
    const int fd = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Silent r;
    RunSearch(Replacing(t.path(), "x", "y"), r);
    close(fd);
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{".f.kwerda-Busy00", ".gone.kwerda-Ab12Cd", "f"}));
    EXPECT_EQ(TempDir::read(t / "f"), "y");
}

// ---- A file changed between its read and its rewrite ----

struct ChangeCase {
    const char* name;
    // What another writer does to the file (path) while the run is busy with it.
    void (*change)(const std::string& path);
    bool gone; // the file is no longer there afterwards
    std::string expected; // the file afterwards, unless gone
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class ChangedFileTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedFileTest, IsLeftToItsOtherWriterAndTheRunGoesOn) {
    const ChangeCase& c = GetParam();
    TempDir t;
    const std::string a = t.write("a", "x one");
    const std::string b = t.write("b", "x two");
    const std::string d = t.write("c", "x three");
    // Times of the past, so that a change now shows in the times too.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& p : {a, b, d}) ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), past, 0), 0);
    // The records of a file come between its read and its rewrite.
    struct Changer : SearchSink {
        std::string target;
        void (*change)(const std::string&) = nullptr;
        std::vector<std::string> notWritten;
        void onRecord(const TWynik& w) override {
            if (w.NumerLinii >= 0 && std::string(w.NazwaPliku) == target && change) {
                change(target);
                change = nullptr;
            }
        }
        void onNotWritten(std::string_view path, std::string_view message) override {
            notWritten.push_back(std::string(path) + ": " + std::string(message));
        }
    } sink;
    sink.target = b;
    sink.change = c.change;
    const RunResult res = RunSearch(Replacing(t.path(), "x", "y"), sink);
    EXPECT_EQ(res.outcome, RunOutcome::Finished) << res.error;
    ASSERT_EQ(sink.notWritten.size(), 1u);
    EXPECT_NE(sink.notWritten[0].find(b + ": Cannot write file \"" + b + "\". It changed after it was read"),
              std::string::npos)
        << sink.notWritten[0];
    ASSERT_EQ(res.notWritten.size(), 1u);
    EXPECT_EQ(TempDir::read(a), "y one");
    EXPECT_EQ(TempDir::read(d), "y three");
    if (c.gone)
        EXPECT_FALSE(std::filesystem::exists(b));
    else
        EXPECT_EQ(TempDir::read(b), c.expected);
    EXPECT_TRUE(Temporaries(t.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFileTest,
    ::testing::Values(
        ChangeCase{"WrittenInPlace", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "x edited"; },
                   false, "x edited"},
        ChangeCase{"SameSizeTimesPutBack",
                   [](const std::string& p) {
                       // Its times put back, as a copy that keeps times does.
                       std::ofstream(p, std::ios::in | std::ios::out) << "X";
                       const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
                       utimensat(AT_FDCWD, p.c_str(), past, 0);
                   },
                   false, "X two"},
        ChangeCase{"ReplacedByRename",
                   [](const std::string& p) {
                       std::ofstream(p + ".new") << "x two";
                       std::filesystem::rename(p + ".new", p);
                   },
                   false, "x two"},
        ChangeCase{"Removed", [](const std::string& p) { std::filesystem::remove(p); }, true, ""}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// ---- Rewrites written a batch at a time ----

// Each file gets its own new bytes, in the order added; the hook before the renames
// comes once a batch, while every file of that batch is still old and every file of the
// batches before it is new; written names the files in order.
TEST(RewriteBatch, WritesTheFilesInOrderWithOneFlushBeforeTheRenamesOfEachBatch) {
    TempDir t;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back(t.write("d/f" + std::to_string(i), "old " + std::to_string(i)));
    std::vector<std::string> written;
    size_t added = 0;
    int flushes = 0;
    RewriteBatch::Hooks hooks;
    hooks.beforeRenames = [&] {
        ++flushes;
        for (size_t i = 0; i < added; ++i)
            EXPECT_EQ(TempDir::read(paths[i]).substr(0, 3), i < written.size() ? "new" : "old") << paths[i];
    };
    hooks.written = [&](const std::string& path) { written.push_back(path); };
    hooks.changed = [&](const std::string& path, const FileChangedError&) { ADD_FAILURE() << path; };
    {
        RewriteBatch batch(hooks, 3);
        FileBuffer read;
        for (const std::string& p : paths) {
            ASSERT_EQ(ReadWholeFile(p, read), 0);
            ++added;
            batch.add(p, "new " + p, &read);
        }
        EXPECT_EQ(written.size(), 6u); // two full batches
        batch.commit();
    }
    EXPECT_EQ(flushes, 3);
    EXPECT_EQ(written, paths);
    for (const std::string& p : paths) EXPECT_EQ(TempDir::read(p), "new " + p);
    EXPECT_TRUE(Temporaries(t / "d").empty());
}

// A file changed by someone else while its rewrite waited in the batch is left as they
// made it and named; the others of the batch are written.
TEST(RewriteBatch, AFileChangedWhileItsRewriteWaitsIsLeftTheOthersAreWritten) {
    TempDir t;
    const std::string a = t.write("d/a", "old"), b = t.write("d/b", "old"), c = t.write("d/c", "old");
    std::vector<std::string> written, changed;
    RewriteBatch::Hooks hooks;
    hooks.written = [&](const std::string& path) { written.push_back(path); };
    hooks.changed = [&](const std::string& path, const FileChangedError&) { changed.push_back(path); };
    RewriteBatch batch(hooks);
    for (const std::string& p : {a, b, c}) {
        FileBuffer read;
        ASSERT_EQ(ReadWholeFile(p, read), 0);
        batch.add(p, "new", &read);
    }
    t.write("d/b", "theirs");
    batch.commit();
    EXPECT_EQ(TempDir::read(a), "new");
    EXPECT_EQ(TempDir::read(b), "theirs");
    EXPECT_EQ(TempDir::read(c), "new");
    EXPECT_EQ(written, (std::vector<std::string>{a, c}));
    EXPECT_EQ(changed, (std::vector<std::string>{b}));
    EXPECT_TRUE(Temporaries(t / "d").empty());
}

// Rewrites never committed (the run ended by an error elsewhere, or killed) leave the
// files old and no file behind, not even a temporary name.
TEST(RewriteBatch, RewritesNotCommittedLeaveTheFilesAndNothingElse) {
    TempDir t;
    const std::string a = t.write("d/a", "old"), b = t.write("d/b", "old");
    {
        RewriteBatch batch({});
        batch.add(a, "new", nullptr);
        batch.add(b, "new", nullptr);
        EXPECT_EQ(Names(t / "d"), (std::vector<std::string>{"a", "b"}));
    }
    EXPECT_EQ(TempDir::read(a), "old");
    EXPECT_EQ(TempDir::read(b), "old");
    EXPECT_EQ(Names(t / "d"), (std::vector<std::string>{"a", "b"}));
}

// A replacing run over more files than a batch holds rewrites every one of them, and a
// folder named twice sees its first pass's rewrites on its second.
TEST(RewriteBatch, ARunOverManyBatchesRewritesEveryFile) {
    TempDir t;
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) paths.push_back(t.write("d/" + std::to_string(1000 + i), "x\n"));
    Silent r;
    const RunResult res = RunSearch(Replacing(t / "d;" + t / "d", "x", "xy"), r);
    EXPECT_EQ(res.outcome, RunOutcome::Finished);
    EXPECT_EQ(res.summary.matches, 600u);
    for (const std::string& p : paths) EXPECT_EQ(TempDir::read(p), "xyy\n") << p;
    EXPECT_TRUE(Temporaries(t / "d").empty());
}

// ---- A full disk ----

// With one thread or several: the files before the one that cannot be written are
// written, that one and those after it stay as they were.
TEST(FullDisk, TheRunEndsWithTheSystemsReasonAndTheFileStaysAsItWas) {
    for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir t;
        const std::string big = Repeat("x", 64 * 1024);
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) paths.push_back(t.write("d/" + std::to_string(100 + i), i == 20 ? big : "x"));
        const std::string& path = paths[20];
        // The engine itself, in a process of its own whose files may not grow beyond 16 KiB.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &lim);
            Silent r;
            RunOptions o = Replacing(t / "d", "x", "y");
            o.threads = threads;
            const RunResult res = RunSearch(o, r);
            const bool said = res.outcome == RunOutcome::WriteFailed &&
                              res.error == "Cannot write file \"" + path + "\". " + std::strerror(EFBIG);
            if (!said) std::fprintf(stderr, "outcome %d, error: %s\n", int(res.outcome), res.error.c_str());
            _exit(said ? 0 : 1);
        }
        EXPECT_EQ(Wait(pid), 0);
        for (int i = 0; i < 40; ++i) {
            if (i < 20)
                EXPECT_EQ(TempDir::read(paths[i]), "y") << paths[i];
            else if (i == 20)
                EXPECT_EQ(TempDir::read(path), big);
            else
                EXPECT_EQ(TempDir::read(paths[i]), "x") << paths[i]; // the run ended at the big one
        }
        EXPECT_TRUE(Temporaries(t / "d").empty());
    }
}

TEST(FullDisk, KwerdaCliSaysWhyAndExitsTwo) {
    TempDir t;
    const std::string big = Repeat("x\n", 32 * 1024);
    const std::string path = t.write("d/b", big);
    const pid_t pid = StartCli({"search", "-d", t / "d", "-e", "x", "-r", "y", "-q"}, t.path(), 16384, t / "err");
    EXPECT_EQ(Wait(pid), 2);
    const std::string err = TempDir::read(t / "err");
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
    EXPECT_EQ(TempDir::read(path), big);
    EXPECT_TRUE(Temporaries(t / "d").empty());
}

// ---- Killed ----

namespace {

struct KillMoment {
    const char* name;
    uint32_t event; // an inotify event of the folder to count (0: none)
    int count;      // the moment comes with this many of them
    int delayMs;    // and so many milliseconds later
    // Run without the undo journal, so that the temporary names lie beside the files
    // (with the journal they lie in its staging folder, where this test does not look).
    bool noUndo;
    friend void PrintTo(const KillMoment& m, std::ostream* os) { *os << m.name; }
};

class KillTest : public ::testing::TestWithParam<KillMoment> {};

} // namespace

TEST_P(KillTest, EveryFileIsOldOrNewAndTheNextRunLeavesNoTemporary) {
    const KillMoment& m = GetParam();
    TempDir t;
    const std::string folder = t.mkdir("d") + "/";
    constexpr int kFiles = 24;
    const std::string oldText = Repeat("old line\n", 20000);
    const std::string newText = Repeat("new line\n", 20000);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(t.write("d/f" + std::to_string(100 + i), oldText));

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    std::vector<std::string> args = {"search", "-d", folder, "-e", "old", "-r", "new", "-q"};
    if (m.noUndo) args.push_back("--no-undo");
    const pid_t pid = StartCli(args, t.path());
    ASSERT_GT(pid, 0);

    // Stopped at the moment (the process may be a little further by then), then killed.
    std::chrono::steady_clock::time_point counted{};
    int seen = 0;
    bool exited = false;
    while (!exited) {
        if (seen >= m.count) {
            const auto now = std::chrono::steady_clock::now();
            if (counted == std::chrono::steady_clock::time_point{}) counted = now;
            if (now - counted >= std::chrono::milliseconds(m.delayMs)) break;
        }
        struct pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 1);
        alignas(struct inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(watch, buf, sizeof buf)) > 0)
            for (char* at = buf; at < buf + n;) {
                auto* e = reinterpret_cast<struct inotify_event*>(at);
                if ((e->mask & m.event) && (m.event != IN_CREATE || IsRewriteTemporaryName(e->name))) ++seen;
                at += sizeof *e + e->len;
            }
        int status = 0;
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    close(watch);
    if (!exited) {
        kill(pid, SIGSTOP);
        const size_t left = Temporaries(folder).size();
        kill(pid, SIGKILL);
        Wait(pid);
        RecordProperty("temporaries_at_the_kill", std::to_string(left));
    }

    int oldFiles = 0, newFiles = 0;
    for (const std::string& p : paths) {
        const std::string now = TempDir::read(p);
        if (now == oldText)
            ++oldFiles;
        else if (now == newText)
            ++newFiles;
        else
            ADD_FAILURE() << p << " is neither old nor new: " << now.size() << " bytes";
    }
    RecordProperty("new_files", std::to_string(newFiles));

    // The next run (a search) clears what the killed one left.
    EXPECT_EQ(Wait(StartCli({"search", "-d", folder, "-e", "nothing such", "-q"}, t.path())), 1);
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    EXPECT_EQ(Names(folder).size(), size_t(kFiles));
}

INSTANTIATE_TEST_SUITE_P(Moments, KillTest,
                         ::testing::Values(KillMoment{"AtOnce", 0, 0, 0, false},
                                           KillMoment{"WhenTheFirstTemporaryIsNamed", IN_CREATE, 1, 0, true},
                                           KillMoment{"WhenTheFifthTemporaryIsNamed", IN_CREATE, 5, 0, true},
                                           KillMoment{"AfterTheFirstRename", IN_MOVED_TO, 1, 0, false},
                                           KillMoment{"TwoMillisecondsAfterTheThirdRename", IN_MOVED_TO, 3, 2, false},
                                           KillMoment{"AfterTheTwelfthRename", IN_MOVED_TO, 12, 0, false},
                                           KillMoment{"AfterTheFirstRenameWithoutUndo", IN_MOVED_TO, 1, 0, true}),
                         [](const ::testing::TestParamInfo<KillMoment>& info) { return std::string(info.param.name); });

// ---- Killed while the old file is compared ----

namespace {

struct CheckKill {
    const char* name;
    int files;   // rewritten together in one batch; 0: one file by WriteFileAtomically
    int killAt;  // killed while the file of this index (from 0) is compared
    friend void PrintTo(const CheckKill& k, std::ostream* os) { *os << k.name; }
};

class KilledWhileComparedTest : public ::testing::TestWithParam<CheckKill> {};

int checksLeft = 0;

} // namespace

// The comparison of the old file with what was read takes a whole read; a rewrite killed
// then leaves no file of its own in the folder (its new content has no name yet), the
// files renamed before it new and the rest old.
TEST_P(KilledWhileComparedTest, LeavesNoNamedFile) {
    const CheckKill& k = GetParam();
    TempDir t;
    const std::string folder = t.mkdir("d") + "/";
    // Where the file system has no nameless files every rewrite is named from the start.
    const int probe = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "no O_TMPFILE here: " << std::strerror(errno);
    close(probe);
    const int files = std::max(k.files, 1);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) paths.push_back(t.write("d/f" + std::to_string(i), "old " + std::to_string(i)));

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        checksLeft = k.killAt;
        test_hooks::whileChecking = [](const std::string&) {
            if (checksLeft-- == 0) raise(SIGKILL);
        };
        if (k.files == 0) {
            FileBuffer read;
            if (ReadWholeFile(paths[0], read) != 0) _exit(3);
            WriteFileAtomically(paths[0], "new 0", &read);
        } else {
            RewriteBatch batch({});
            for (int i = 0; i < files; ++i) {
                FileBuffer read;
                if (ReadWholeFile(paths[i], read) != 0) _exit(3);
                batch.add(paths[i], "new " + std::to_string(i), std::move(read));
            }
            batch.commit();
        }
        _exit(0); // not killed: the check was never reached
    }
    ASSERT_EQ(Wait(pid), -SIGKILL);

    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    EXPECT_EQ(Names(folder).size(), size_t(files));
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(TempDir::read(paths[i]), (i < k.killAt ? "new " : "old ") + std::to_string(i)) << paths[i];
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledWhileComparedTest,
                         ::testing::Values(CheckKill{"OneFile", 0, 0}, CheckKill{"FirstOfABatch", 4, 0},
                                           CheckKill{"ThirdOfABatch", 4, 2}, CheckKill{"LastOfABatch", 4, 3}),
                         [](const ::testing::TestParamInfo<CheckKill>& info) { return std::string(info.param.name); });

// ---- Killed between naming and renaming ----

namespace {

struct NamedKill {
    const char* name;
    int files;    // rewritten together in one batch; 0: one file by WriteFileAtomically
    int killAt;   // killed once the file of this index (from 0) is named
    bool staging; // a staging folder is given on the files' file system
    friend void PrintTo(const NamedKill& k, std::ostream* os) { *os << k.name; }
};

class KilledWhileNamedTest : public ::testing::TestWithParam<NamedKill> {};

int namesLeft = 0;

std::vector<std::string> Staged(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : Names(folder))
        if (IsStagedRewriteName(n)) out.push_back(n);
    return out;
}

} // namespace

// The moment between giving the new content a name and renaming it over the file: with a
// staging folder the name lies there and the user's folder holds only its own files; the
// staged leftover is removed once its writer is dead. Without one the name lies beside
// the file, and the next run's listing removes it.
TEST_P(KilledWhileNamedTest, LeavesTheNameInTheStagingFolderOnly) {
    const NamedKill& k = GetParam();
    TempDir t;
    const std::string folder = t.mkdir("d") + "/";
    const std::string staging = t.mkdir("stage") + "/";
    const int probe = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "no O_TMPFILE here: " << std::strerror(errno);
    close(probe);
    const int files = std::max(k.files, 1);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) paths.push_back(t.write("d/f" + std::to_string(i), "old " + std::to_string(i)));

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        namesLeft = k.killAt;
        test_hooks::whileNamed = [](const std::string&, const std::string&) {
            if (namesLeft-- == 0) raise(SIGKILL);
        };
        struct stat st{};
        if (stat(staging.c_str(), &st) != 0) _exit(3);
        const StagingFolders stagingFor = [&](uint64_t device) {
            return k.staging && device == st.st_dev ? staging : std::string();
        };
        if (k.files == 0) {
            FileBuffer read;
            if (ReadWholeFile(paths[0], read) != 0) _exit(3);
            WriteFileAtomically(paths[0], "new 0", &read, stagingFor);
        } else {
            RewriteBatch batch({{}, {}, {}, stagingFor});
            for (int i = 0; i < files; ++i) {
                FileBuffer read;
                if (ReadWholeFile(paths[i], read) != 0) _exit(3);
                batch.add(paths[i], "new " + std::to_string(i), std::move(read));
            }
            batch.commit();
        }
        _exit(0); // not killed: the moment was never reached
    }
    ASSERT_EQ(Wait(pid), -SIGKILL);

    for (int i = 0; i < files; ++i)
        EXPECT_EQ(TempDir::read(paths[i]), (i < k.killAt ? "new " : "old ") + std::to_string(i)) << paths[i];
    if (k.staging) {
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
        EXPECT_EQ(Names(folder).size(), size_t(files));
        ASSERT_EQ(Staged(staging).size(), 1u);
        EXPECT_EQ(RemoveLeftoverStaged(staging), 1u);
        EXPECT_EQ(Names(staging), std::vector<std::string>{});
    } else {
        ASSERT_EQ(Temporaries(folder).size(), 1u);
        EXPECT_EQ(Temporaries(folder)[0].rfind(".f" + std::to_string(k.killAt) + ".kwerda-", 0), 0u);
        EXPECT_EQ(Names(staging), std::vector<std::string>{});
        EXPECT_TRUE(RemoveLeftoverTemporary(folder, Temporaries(folder).at(0)));
        EXPECT_EQ(Names(folder).size(), size_t(files));
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledWhileNamedTest,
                         ::testing::Values(NamedKill{"OneFileStaged", 0, 0, true},
                                           NamedKill{"FirstOfABatchStaged", 4, 0, true},
                                           NamedKill{"ThirdOfABatchStaged", 4, 2, true},
                                           NamedKill{"LastOfABatchStaged", 4, 3, true},
                                           NamedKill{"ThirdOfABatchBeside", 4, 2, false}),
                         [](const ::testing::TestParamInfo<NamedKill>& info) { return std::string(info.param.name); });

namespace {

std::string namedAs;
size_t removedWhileNamed = 0;
std::string stagingOfTest;

} // namespace

// A staged name whose rewrite still runs is not a leftover: it is kept until renamed. The
// file keeps its permissions through the staging folder, and a staging folder that
// refuses the name (here: gone) sends it beside the file, as without one.
TEST(StagedRewrites, ALiveRewriteKeepsItsNameAndARefusingFolderSendsItBesideTheFile) {
    TempDir t;
    const std::string folder = t.mkdir("d") + "/";
    const int probe = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "no O_TMPFILE here: " << std::strerror(errno);
    close(probe);
    stagingOfTest = t.mkdir("stage") + "/";
    const std::string path = t.write("d/f", "old");
    chmod(path.c_str(), 0640);
    test_hooks::whileNamed = [](const std::string&, const std::string& tmp) {
        namedAs = tmp;
        removedWhileNamed = RemoveLeftoverStaged(stagingOfTest);
    };
    struct Case {
        std::string staging;
        bool staged;
    } cases[] = {{stagingOfTest, true}, {t / "gone/", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staging);
        namedAs.clear();
        removedWhileNamed = 99;
        FileBuffer read;
        ASSERT_EQ(ReadWholeFile(path, read), 0);
        WriteFileAtomically(path, "new " + c.staging, &read, [&](uint64_t) { return c.staging; });
        EXPECT_EQ(TempDir::read(path), "new " + c.staging);
        EXPECT_EQ(removedWhileNamed, 0u);
        const std::string expectedFolder = c.staged ? stagingOfTest : folder;
        EXPECT_EQ(namedAs.substr(0, namedAs.rfind('/') + 1), expectedFolder);
        const std::string name = namedAs.substr(namedAs.rfind('/') + 1);
        EXPECT_EQ(c.staged ? IsStagedRewriteName(name) : IsRewriteTemporaryName(name), true) << name;
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"f"});
        EXPECT_EQ(Names(stagingOfTest), std::vector<std::string>{});
    }
    test_hooks::whileNamed = nullptr;
}

TEST(StagedRewrites, NamesOfTheirFormAreKnownAndOnlyThoseAreRemoved) {
    struct Case {
        const char* name;
        bool staged;
    } cases[] = {{".kwerda-Ab12Cd", true}, {".kwerda-Ab12C", false},  {"kwerda-Ab12Cd", false},
                 {".kwerda-Ab12C!", false}, {".f.kwerda-Ab12Cd", false}, {".kwerda-Ab12Cde", false}};
    TempDir t;
    const std::string staging = t.mkdir("s") + "/";
    for (const Case& c : cases) {
        EXPECT_EQ(IsStagedRewriteName(c.name), c.staged) << c.name;
        t.write(std::string("s/") + c.name, "x");
    }
    EXPECT_EQ(RemoveLeftoverStaged(staging), 1u);
    EXPECT_EQ(Names(staging).size(), std::size(cases) - 1);
    EXPECT_TRUE(Staged(staging).empty());
}
