// The undo journal of replacing runs: round trips on a small tree, files changed since a
// run, the size limit, and journals cut short by a crash at every byte.
#include "as_user.h"
#include "search/journal.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::AsOrdinaryUser;
using kwerda::test::Snapshot;
using kwerda::test::TempDir;
using kwerda::test::Tree;

namespace {

class NoSink : public SearchSink {
public:
    void onRecord(const TWynik&) override {}
};


// A tree with LF and CR LF files, odd permissions, a name with a tab and a line break,
// a file without a match and one with a NUL byte (never rewritten).
void MakeTree(const TempDir& t) {
    t.write("d/a.txt", "kot i kot\npies\n");
    t.write("d/crlf.txt", "jeden\r\nkot\r\n");
    t.write("d/sub/b.txt", "bez kota? nie: kot");
    t.write("d/sub/tab\tand\nbreak", "kot");
    t.write("d/none.txt", "pies\n");
    t.write("d/nul.bin", std::string("kot\0kot", 7));
    chmod((t / "d/a.txt").c_str(), 0640);
    chmod((t / "d/crlf.txt").c_str(), 0751);
    chmod((t / "d/sub/b.txt").c_str(), 0600);
}

RunResult Replace(const std::string& folders, const std::string& expr, const std::string& by,
                  const std::string& undo, uint64_t limit = kDefaultUndoLimit, std::string* run = nullptr) {
    RunOptions o;
    o.folders = folders;
    o.mask = "*";
    o.expression = expr;
    o.replace = true;
    o.replacement = by;
    UndoJournal journal(undo, UndoRunInfo{folders, "*", expr, by, "UTF-8"}, limit);
    o.rewrites = &journal;
    NoSink sink;
    RunResult r = RunSearch(o, sink);
    journal.finish();
    if (run) *run = journal.run();
    return r;
}

} // namespace

TEST(Journal, ReplaceThenUndoGivesTheTreeBackByteForByteWithPermissions) {
    TempDir t;
    MakeTree(t);
    const std::string undo = t / "undo/";
    const Tree before = Snapshot(t / "d/");
    ASSERT_EQ(Replace(t / "d/", "kot", "KOCUR", undo).outcome, RunOutcome::Finished);
    ASSERT_NE(Snapshot(t / "d/"), before);

    std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].info.expression, "kot");
    EXPECT_EQ(runs[0].info.folders, t / "d/");
    const UndoReport report = UndoRun(runs[0]);
    EXPECT_EQ(report.restored.size(), 4u);
    EXPECT_TRUE(report.changed.empty());
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(Snapshot(t / "d/"), before);
    // Nothing is left to undo: the run's folder is gone.
    EXPECT_TRUE(ListUndoRuns(undo).empty());
}

TEST(Journal, AFileChangedSinceTheRunIsLeftAndNamedTheRestRestored) {
    TempDir t;
    MakeTree(t);
    const std::string undo = t / "undo/";
    Tree before = Snapshot(t / "d/");
    Replace(t / "d/", "kot", "KOCUR", undo);
    t.write("d/a.txt", "edited by hand\n");

    UndoReport report = UndoRun(ListUndoRuns(undo).at(0));
    EXPECT_EQ(report.changed, std::vector<std::string>{t / "d/a.txt"});
    EXPECT_EQ(report.restored.size(), 3u);
    Tree after = Snapshot(t / "d/");
    EXPECT_EQ(after["a.txt"].bytes, "edited by hand\n");
    after.erase("a.txt");
    before.erase("a.txt");
    EXPECT_EQ(after, before);
    // The run stays, marked undone, so that it can be tried again.
    std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].undone);
}

TEST(Journal, TwoRunsOverTheSameFilesUndoInTurn) {
    TempDir t;
    MakeTree(t);
    const std::string undo = t / "undo/";
    const Tree original = Snapshot(t / "d/");
    Replace(t / "d/", "kot", "kit", undo);
    const Tree afterFirst = Snapshot(t / "d/");
    Replace(t / "d/", "kit", "kat", undo);

    std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
    ASSERT_EQ(runs.size(), 2u);
    // The first run's files were rewritten again: undoing it first touches none of them.
    UndoReport early = UndoRun(runs[0]);
    EXPECT_TRUE(early.restored.empty());
    EXPECT_EQ(early.changed.size(), 4u);

    UndoRun(runs[1]);
    EXPECT_EQ(Snapshot(t / "d/"), afterFirst);
    UndoRun(ListUndoRuns(undo).at(0));
    EXPECT_EQ(Snapshot(t / "d/"), original);
}

TEST(Journal, AFolderSearchedTwiceComesBackToItsFirstBytes) {
    TempDir t;
    t.write("d/f", "aaa");
    const std::string undo = t / "undo/";
    // The second pass sees the first pass's output.
    Replace(t / "d/;" + t / "d/", "a", "aa", undo);
    ASSERT_EQ(TempDir::read(t / "d/f").substr(0, 13), std::string(12, 'a'));
    EXPECT_EQ(ListUndoRuns(undo).at(0).files.size(), 2u);
    UndoRun(ListUndoRuns(undo).at(0));
    EXPECT_EQ(TempDir::read(t / "d/f"), "aaa");
}

TEST(Journal, TheOldestRunsGoWhenTheLimitIsPassedTheLastOneStays) {
    TempDir t;
    t.write("d/f", "a");
    const std::string undo = t / "undo/";
    std::string first, second, third;
    Replace(t / "d/", "a", "b", undo, kDefaultUndoLimit, &first);
    Replace(t / "d/", "b", "c", undo, kDefaultUndoLimit, &second);
    ASSERT_EQ(ListUndoRuns(undo).size(), 2u);
    Replace(t / "d/", "c", "d", undo, 1, &third);
    std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run, third);
    EXPECT_NE(first, second);
}

// Two programs replacing at once: the one that ends first neither drops the other's
// run for the limit nor lets it be undone halfway.
TEST(Journal, ARunStillReplacingIsNeitherDroppedNorUndone) {
    TempDir t;
    t.write("d/f", "a");
    t.write("e/g", "x");
    const std::string undo = t / "undo/";
    UndoJournal running(undo, UndoRunInfo{t / "e/", "*", "x", "y", "UTF-8"});
    FileRewrite g{"x", "y"};
    ASSERT_TRUE(running.beforeRewrite(t / "e/g", g));
    Replace(t / "d/", "a", "b", undo, 1);
    std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].run, running.run());
    EXPECT_THROW(UndoRun(runs[0]), std::runtime_error);

    running.finish();
    ASSERT_EQ(ListUndoRuns(undo).size(), 2u);
    EXPECT_NO_THROW(UndoRun(ListUndoRuns(undo).at(0)));
}

TEST(Journal, ARunThatRewritesNothingLeavesNoRun) {
    TempDir t;
    t.write("d/f", "a");
    Replace(t / "d/", "zzz", "b", t / "undo/");
    EXPECT_TRUE(ListUndoRuns(t / "undo/").empty());
}

TEST(Journal, AJournalThatCannotBeWrittenEndsTheRunBeforeAnyFileIsTouched) {
    TempDir t;
    t.write("d/f", "kot");
    t.write("undo", "a file where the folder should be");
    RunResult r = Replace(t / "d/", "kot", "pies", t / "undo/");
    EXPECT_EQ(r.outcome, RunOutcome::WriteFailed);
    EXPECT_NE(r.error.find("undo journal"), std::string::npos) << r.error;
    EXPECT_EQ(TempDir::read(t / "d/f"), "kot");
}

// Each file of folder gets a second name in t/names/: the journal then copies its old
// bytes, as it must, instead of keeping its old inode (which the other name would still
// reach).
void GiveSecondNames(const TempDir& t, const std::string& folder) {
    std::filesystem::create_directories(t / "names");
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(t / folder))
        ASSERT_EQ(link(e.path().c_str(), (t / "names/" + std::to_string(++n)).c_str()), 0) << e.path();
}

// The old bytes damaged where they are kept, in the journal or in the kept inode
// (written over in place by someone who held it open).
TEST(Journal, DamagedOldBytesAreRefusedAndTheirFileLeftAsTheRunWroteIt) {
    for (bool inJournal : {true, false}) {
        SCOPED_TRACE(inJournal ? "old bytes in the journal" : "old inode kept");
        TempDir t;
        t.write("d/f", "kot");
        t.write("d/g", "kot kot");
        if (inJournal) GiveSecondNames(t, "d");
        const std::string undo = t / "undo/";
        Replace(t / "d/", "kot", "pies", undo);
        const Tree rewritten = Snapshot(t / "d/");
        UndoRunEntry run = ListUndoRuns(undo).at(0);
        ASSERT_EQ(run.files.size(), 2u);
        ASSERT_EQ(run.files[0].path, t / "d/f");
        ASSERT_EQ(run.files[0].kept.empty(), inJournal);
        if (inJournal) {
            std::string journal = TempDir::read(run.folder + "journal");
            ASSERT_EQ(journal.substr(run.files[0].offset, 3), "kot");
            journal[run.files[0].offset] = 'K';
            t.write("undo/" + run.run + "/journal", journal);
        } else {
            ASSERT_EQ(TempDir::read(run.files[0].kept), "kot");
            const int fd = open(run.files[0].kept.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, "K", 1, 0), 1);
            close(fd);
        }

        UndoReport report = UndoRun(run);
        ASSERT_EQ(report.failed.size(), 1u);
        EXPECT_NE(report.failed[0].find(t / "d/f"), std::string::npos) << report.failed[0];
        EXPECT_EQ(report.restored, std::vector<std::string>{t / "d/g"});
        EXPECT_EQ(TempDir::read(t / "d/f"), rewritten.at("f").bytes);
        EXPECT_EQ(TempDir::read(t / "d/g"), "kot kot");
        EXPECT_TRUE(ListUndoRuns(undo).at(0).undone);
    }
}

// Files that lie with the journal and have one name are kept as their old inodes: no
// byte is copied, the inode the run read is the one kept, and only the journal reaches
// it after the run. A file with a second name is copied, and its other name keeps the
// old bytes. Undo gives both back.
TEST(Journal, OldInodesAreKeptAndAFileWithASecondNameIsCopied) {
    TempDir t;
    const std::string big(100000, 'k');
    t.write("d/one", "kot\n" + big);
    t.write("d/two", "kot kot\n" + big);
    ASSERT_EQ(link((t / "d/two").c_str(), (t / "other-name").c_str()), 0);
    struct stat one{};
    ASSERT_EQ(stat((t / "d/one").c_str(), &one), 0);
    const Tree original = Snapshot(t / "d/");
    const std::string undo = t / "undo/";
    ASSERT_EQ(Replace(t / "d/", "kot", "pies", undo).outcome, RunOutcome::Finished);
    EXPECT_EQ(TempDir::read(t / "d/one").substr(0, 5), "pies\n");
    EXPECT_EQ(TempDir::read(t / "other-name"), "kot kot\n" + big);

    const UndoRunEntry run = ListUndoRuns(undo).at(0);
    ASSERT_EQ(run.files.size(), 2u);
    ASSERT_FALSE(run.files[0].kept.empty());
    EXPECT_TRUE(run.files[1].kept.empty());
    struct stat kept{};
    ASSERT_EQ(stat(run.files[0].kept.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, one.st_ino);
    EXPECT_EQ(kept.st_nlink, 1u);
    // The journal holds the copied file's bytes, not the kept one's.
    const uint64_t journal = std::filesystem::file_size(run.folder + "journal");
    EXPECT_GT(journal, big.size());
    EXPECT_LT(journal, 2 * big.size());

    const UndoReport report = UndoRun(run);
    EXPECT_EQ(report.restored.size(), 2u);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(Snapshot(t / "d/"), original);
}

// A file in a folder the run cannot write is written over in place: its old inode
// cannot keep the old bytes, so they are copied, and undo gives them back.
TEST(Journal, AFileWrittenInPlaceHasItsOldBytesCopied) {
    TempDir t;
    t.write("d/ro/f", "kot");
    t.write("d/w/g", "kot");
    const std::string undo = t / "undo/";
    std::filesystem::create_directories(undo);
    AsOrdinaryUser(t / "", [&] {
        ASSERT_EQ(chmod((t / "d/ro").c_str(), 0555), 0);
        ASSERT_EQ(Replace(t / "d/", "kot", "pies", undo).outcome, RunOutcome::Finished);
        EXPECT_EQ(TempDir::read(t / "d/ro/f"), "pies");
        const UndoRunEntry run = ListUndoRuns(undo).at(0);
        ASSERT_EQ(run.files.size(), 2u);
        EXPECT_TRUE(run.files[0].kept.empty()) << run.files[0].path;
        EXPECT_FALSE(run.files[1].kept.empty()) << run.files[1].path;
        EXPECT_EQ(UndoRun(run).restored.size(), 2u);
        EXPECT_EQ(TempDir::read(t / "d/ro/f"), "kot");
        EXPECT_EQ(TempDir::read(t / "d/w/g"), "kot");
        chmod((t / "d/ro").c_str(), 0755);
    });
}

// A crash can stop the journal at any byte. The run renames a file only after its
// record (line and old bytes, or line and kept inode) is on disk, so at a cut the files
// whose records are whole may hold the run's bytes (the last of them perhaps still its
// old ones), and the others hold their old ones. Undo then gives back the whole original
// tree, or (a cut inside the first line) finds no run. The cuts are taken around every
// line break and inside every stretch of old bytes.
TEST(Journal, AJournalCutAnywhereRestoresOrFindsNothingAndLosesNoFile) {
    for (bool inJournal : {true, false}) {
        SCOPED_TRACE(inJournal ? "old bytes in the journal" : "old inodes kept");
        TempDir t;
        t.write("d/1", "kot\n");
        t.write("d/2", "a kot b\n");
        t.write("d/3", "kot kot");
        if (inJournal) GiveSecondNames(t, "d");
        const Tree original = Snapshot(t / "d/");
        const std::string undo = t / "undo/";
        std::string run;
        Replace(t / "d/", "kot", "pies", undo, kDefaultUndoLimit, &run);
        const Tree rewritten = Snapshot(t / "d/");
        const std::string journal = TempDir::read(undo + run + "/journal");
        const std::vector<UndoFileEntry> files = ListUndoRuns(undo).at(0).files;
        ASSERT_EQ(files.size(), 3u);
        for (const UndoFileEntry& f : files) ASSERT_EQ(f.kept.empty(), inJournal);
        // Where a record ends.
        auto end = [](const UndoFileEntry& f) { return f.offset + (f.kept.empty() ? f.oldSize : 0); };
        // The kept inodes go with a full undo: each cut starts with them again.
        std::map<std::string, std::string> keptBytes;
        for (const UndoFileEntry& f : files)
            if (!f.kept.empty()) keptBytes[f.kept] = TempDir::read(f.kept);

        std::vector<size_t> cuts = {0, 1, journal.size()};
        for (size_t at = 0; (at = journal.find('\n', at)) != std::string::npos; ++at)
            for (size_t c : {at - 1, at, at + 1}) cuts.push_back(c);
        for (const UndoFileEntry& f : files)
            if (f.kept.empty()) cuts.push_back(f.offset + f.oldSize / 2);

        for (size_t cut : cuts) {
            if (cut > journal.size()) continue;
            for (bool lastRenamed : {false, true}) {
                SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes, last whole record's file renamed: " +
                             std::to_string(lastRenamed));
                std::vector<std::string> whole;
                for (const UndoFileEntry& f : files)
                    if (end(f) <= cut) whole.push_back(f.path);
                for (const auto& [name, state] : original) {
                    const std::string path = t / "d/" + name;
                    const bool logged = std::find(whole.begin(), whole.end(), path) != whole.end();
                    const bool renamed = logged && (lastRenamed || path != whole.back());
                    t.write("d/" + name, renamed ? rewritten.at(name).bytes : state.bytes);
                }
                t.write("undo/" + run + "/journal", journal.substr(0, cut));
                for (const UndoFileEntry& f : files)
                    if (!f.kept.empty()) t.write("undo/" + run + "/" + std::to_string(f.number), keptBytes.at(f.kept));

                std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
                if (!runs.empty()) {
                    EXPECT_LE(runs.back().files.size(), whole.size());
                    UndoReport report = UndoRun(runs.back());
                    EXPECT_TRUE(report.failed.empty());
                    EXPECT_TRUE(report.changed.empty());
                }
                EXPECT_EQ(Snapshot(t / "d/"), original);
                // The run's folder may be gone after a full undo: it comes back with the next cut.
                std::filesystem::create_directories(undo + run);
            }
        }
    }
}

// A process killed at each step of a replacing run (after a file's record is written
// and before the renames; after the renames): undo afterwards gives back the original tree.
class KillAt : public RewriteObserver {
public:
    KillAt(UndoJournal& journal, int file, bool afterRename) : journal_(journal), file_(file), after_(afterRename) {}
    bool beforeRewrite(const std::string& path, FileRewrite& file) override {
        journal_.beforeRewrite(path, file);
        if (++seen_ == file_ && !after_) raise(SIGKILL);
        return true;
    }
    bool wantsHashes() const override { return journal_.wantsHashes(); }
    void flush() override { journal_.flush(); }
    void afterRewrite(const std::string& path) override {
        journal_.afterRewrite(path);
        if (++written_ == file_ && after_) raise(SIGKILL);
    }

private:
    UndoJournal& journal_;
    int file_, seen_ = 0, written_ = 0;
    bool after_;
};

TEST(Journal, ARunKilledAtAnyStepIsUndoneToTheOriginalTree) {
    for (int file = 1; file <= 3; ++file) {
        for (bool afterRename : {false, true}) {
            SCOPED_TRACE("killed at file " + std::to_string(file) + (afterRename ? " after" : " before") +
                         " its rename");
            TempDir t;
            t.write("d/1", "kot\n");
            t.write("d/2", "a kot b\r\n");
            t.write("d/3", "kot kot");
            const Tree original = Snapshot(t / "d/");
            const std::string undo = t / "undo/";
            fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                RunOptions o;
                o.folders = t / "d/";
                o.mask = "*";
                o.expression = "kot";
                o.replace = true;
                o.replacement = "pies";
                UndoJournal journal(undo, UndoRunInfo{o.folders, "*", "kot", "pies", "UTF-8"});
                KillAt kill(journal, file, afterRename);
                o.rewrites = &kill;
                NoSink sink;
                RunSearch(o, sink);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const std::vector<UndoRunEntry> runs = ListUndoRuns(undo);
            ASSERT_EQ(runs.size(), 1u);
            // The three rewrites are written together: none before the renames, all after.
            EXPECT_EQ(runs[0].files.size(), static_cast<size_t>(afterRename ? 3 : file));
            const UndoReport report = UndoRun(runs[0]);
            EXPECT_EQ(report.restored.size(), static_cast<size_t>(afterRename ? 3 : 0));
            EXPECT_TRUE(report.failed.empty());
            EXPECT_EQ(Snapshot(t / "d/"), original);
        }
    }
}

namespace {
int namesBeforeKill = 0;
} // namespace

// Killed between giving a new content its name and renaming it: the name lies in the
// run's staging folder, not in the tree; the next run removes it, but not the staged names
// of a run still replacing; undo gives back the original tree and never reads it.
TEST(Journal, ARunKilledBetweenNamingAndRenamingLeavesItsNameWithTheJournalOnly) {
    TempDir t;
    t.write("d/1", "kot\n");
    t.write("d/2", "a kot b\r\n");
    t.write("d/3", "kot kot");
    t.write("e/f", "kot");
    const Tree original = Snapshot(t / "d/");
    const std::string undo = t / "undo/";
    const int probe = open((t / "d").c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "no O_TMPFILE here: " << std::strerror(errno);
    close(probe);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        namesBeforeKill = 1; // the second file
        test_hooks::whileNamed = [](const std::string&, const std::string&) {
            if (namesBeforeKill-- == 0) raise(SIGKILL);
        };
        RunOptions o;
        o.folders = t / "d/";
        o.mask = "*";
        o.expression = "kot";
        o.replace = true;
        o.replacement = "pies";
        o.threads = 1;
        UndoJournal journal(undo, UndoRunInfo{o.folders, "*", "kot", "pies", "UTF-8"});
        o.rewrites = &journal;
        NoSink sink;
        RunSearch(o, sink);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(t / "d")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(TempDir::read(t / "d/1"), "pies\n");
    EXPECT_EQ(TempDir::read(t / "d/2"), "a kot b\r\n");
    const UndoRunEntry killed = ListUndoRuns(undo).at(0);
    std::vector<std::string> staged;
    for (const auto& e : std::filesystem::directory_iterator(killed.folder + "staging"))
        staged.push_back(e.path().filename());
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_TRUE(IsStagedRewriteName(staged[0])) << staged[0];
    EXPECT_EQ(TempDir::read(killed.folder + "staging/" + staged[0]), "a pies b\r\n");

    // Another program replacing meanwhile, with a staged name of its own.
    UndoJournal running(undo, UndoRunInfo{t / "e/", "*", "x", "y", "UTF-8"});
    FileRewrite g{"x", "y"};
    ASSERT_TRUE(running.beforeRewrite(t / "e/f", g));
    struct stat st{};
    ASSERT_EQ(stat(undo.c_str(), &st), 0);
    const std::string runningStaging = running.stagingFolder(st.st_dev);
    ASSERT_FALSE(runningStaging.empty());
    EXPECT_EQ(running.stagingFolder(st.st_dev + 1), "");
    t.write(runningStaging.substr(t.path().size()) + ".kwerda-AAAAAA", "y");

    // The next run, whatever it rewrites, removes the killed run's staged name only.
    Replace(t / "e/", "kot", "kos", undo);
    EXPECT_FALSE(std::filesystem::exists(killed.folder + "staging"));
    EXPECT_TRUE(std::filesystem::exists(runningStaging + ".kwerda-AAAAAA"));
    running.finish();

    const UndoReport report = UndoRun(ListUndoRuns(undo).at(0));
    EXPECT_EQ(report.restored, std::vector<std::string>{t / "d/1"});
    EXPECT_TRUE(report.failed.empty());
    EXPECT_TRUE(report.changed.empty());
    EXPECT_EQ(Snapshot(t / "d/"), original);
}

TEST(Journal, UndoFolderFollowsTheChosenProgramFolderElseXdgDataHome) {
    EXPECT_EQ(UndoFolder("/p/home"), "/p/home/undo/");
    EXPECT_EQ(UndoFolder("/p/home/"), "/p/home/undo/");
    const char* old = getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(UndoFolder(""), "/x/data/kwerda/undo/");
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(UndoFolder(""), std::string(getenv("HOME")) + "/.local/share/kwerda/undo/");
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}
