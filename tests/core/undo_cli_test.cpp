// kwerda-cli undo and search --dry-run as a user runs them: the journal lies in a
// temporary XDG_DATA_HOME (or under --home), and "patch -p1" applies the preview.
#include "shell_run.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

using kwerda::test::Quote;
using kwerda::test::Result;
using kwerda::test::RunShell;
using kwerda::test::Snapshot;
using kwerda::test::TempDir;
using kwerda::test::Tree;

namespace {

// Runs a shell command line in folder cwd; err is read from a file of t.
Result Shell(const std::string& line, const std::string& cwd, const TempDir& t) {
    // The cd runs inside the shell so the tool's relative paths resolve against cwd, and && keeps
    // the command from running in the wrong folder when cd fails.
    return RunShell("cd " + Quote(cwd) + " && " + line, t);
}

// kwerda-cli with its journal in t's "data" folder, run in cwd (t by default), after
// the command prefix when one is given.
Result Cli(const std::vector<std::string>& args, const TempDir& t, std::string cwd = "", std::string prefix = "") {
    // The prefix, such as "timeout ...", sits before the program so it wraps it and inherits the
    // locale and XDG_DATA_HOME; each argument is quoted, so an empty replacement or a name with a
    // space reaches the tool as one argument.
    std::string cmd = "LC_ALL=C.UTF-8 XDG_DATA_HOME=" + Quote(t / "data") + " " + prefix + " " + Quote(KWERDA_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd, cwd.empty() ? t.path() : cwd, t);
}


// a.txt and sub/b.txt contain "kot" and c.txt does not, so a replacing run changes two of three
// files; the unusual modes let Snapshot catch a restore that loses permissions.
void MakeTree(const TempDir& t, const std::string& root) {
    t.write(root + "/a.txt", "kot i kot\npies\n");
    t.write(root + "/sub/b.txt", "jeden\r\nkot\r\n");
    t.write(root + "/sub/c.txt", "pies\n");
    chmod((t / (root + "/a.txt")).c_str(), 0604);
    chmod((t / (root + "/sub/b.txt")).c_str(), 0750);
}

} // namespace

TEST(UndoCli, UndoRestoresTheLastRunAndThenHasNothingLeft) {
    TempDir t;
    MakeTree(t, "d");
    const Tree before = Snapshot(t / "d/");
    ASSERT_EQ(Cli({"search", "-d", t / "d", "-e", "kot", "-r", "KOT", "-q"}, t).status, 0);
    ASSERT_NE(Snapshot(t / "d/"), before);

    Result r = Cli({"undo"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    // Each restored file is printed with its full path on its own line; c.txt, never changed, is
    // not listed.
    EXPECT_EQ(r.out, "restored: " + t / "d/sub/b.txt" + "\nrestored: " + t / "d/a.txt" + "\n");
    EXPECT_EQ(Snapshot(t / "d/"), before);

    r = Cli({"undo"}, t);
    // An empty journal exits with 1 and says "Nothing to undo".
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nothing to undo"), std::string::npos) << r.err;
}

TEST(UndoCli, AFileEditedSinceIsNamedAndLeftTheOthersRestored) {
    TempDir t;
    MakeTree(t, "d");
    Tree before = Snapshot(t / "d/");
    Cli({"search", "-d", t / "d", "-e", "kot", "-r", "KOT", "-q"}, t);
    t.write("d/a.txt", "mine now\n");
    Result r = Cli({"undo"}, t);
    EXPECT_EQ(r.status, 0);
    // The edited file is named with its run number and left alone, and the exit status is still 0
    // because the other file was restored.
    EXPECT_NE(r.err.find("changed since run 1, left as it is: " + t / "d/a.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 files restored, 1 changed since"), std::string::npos) << r.err;
    Tree after = Snapshot(t / "d/");
    EXPECT_EQ(after["a.txt"].bytes, "mine now\n");
    EXPECT_EQ(after["sub/b.txt"], before["sub/b.txt"]);
}

TEST(UndoCli, TwoRunsUndoneOneAfterTheOtherListedNewestLast) {
    TempDir t;
    MakeTree(t, "d");
    const Tree original = Snapshot(t / "d/");
    Cli({"search", "-d", t / "d", "-e", "kot", "-r", "kit", "-q"}, t);
    const Tree first = Snapshot(t / "d/");
    // The second run touches only a.txt, so the two runs differ in which files they changed.
    Cli({"search", "-d", t / "d", "-m", "a.txt", "-e", "k(i)t", "-r", "\\U1", "-q"}, t);

    Result list = Cli({"undo", "--list"}, t);
    EXPECT_EQ(list.status, 0);
    // Runs are listed one per line as number, tab, details, oldest first, so run 2 is found after
    // a line break.
    const size_t one = list.out.find("1\t"), two = list.out.find("\n2\t");
    ASSERT_NE(one, std::string::npos) << list.out;
    ASSERT_NE(two, std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 files", one), std::string::npos) << list.out;
    // Run 2's line holds its folder, a tab, and the expression and replacement joined by " -> ".
    EXPECT_NE(list.out.find(t / "d\tk(i)t -> \\U1", two), std::string::npos) << list.out;

    // Each undo takes the newest run: first back to the state after run 1, then to the original.
    EXPECT_EQ(Cli({"undo"}, t).status, 0);
    EXPECT_EQ(Snapshot(t / "d/"), first);
    EXPECT_EQ(Cli({"undo"}, t).status, 0);
    EXPECT_EQ(Snapshot(t / "d/"), original);
    EXPECT_EQ(Cli({"undo", "--list"}, t).status, 1);
}

TEST(UndoCli, UndoOfAnUnknownRunIsAnErrorAndHomeMovesTheJournal) {
    TempDir t;
    MakeTree(t, "d");
    const Tree before = Snapshot(t / "d/");
    Cli({"search", "--home", t / "home", "-d", t / "d", "-e", "kot", "-r", "x", "-q"}, t);
    EXPECT_TRUE(std::filesystem::exists(t / "home/undo/1/journal"));
    EXPECT_FALSE(std::filesystem::exists(t / "data"));
    // An unknown run number exits with 2, unlike the 1 for an empty journal.
    EXPECT_EQ(Cli({"undo", "7", "--home", t / "home"}, t).status, 2);
    EXPECT_EQ(Cli({"undo", "1", "--home", t / "home"}, t).status, 0);
    EXPECT_EQ(Snapshot(t / "d/"), before);
}

TEST(UndoCli, ARunOverARelativeFolderIsUndoneFromAnotherFolder) {
    TempDir t;
    MakeTree(t, "d");
    // elsewhere/d exists, so an undo that resolved "d" against its own working folder would find a
    // folder there instead of the one changed.
    t.mkdir("elsewhere/d");
    const Tree before = Snapshot(t / "d/");
    ASSERT_EQ(Cli({"search", "-d", "d", "-e", "kot", "-r", "x", "-q"}, t).status, 0);
    ASSERT_NE(Snapshot(t / "d/"), before);
    const Result r = Cli({"undo"}, t, t / "elsewhere");
    EXPECT_EQ(r.status, 0) << r.err;
    // The output still names files under t/d with full paths, so the run's folder was recorded
    // absolute.
    EXPECT_EQ(r.out, "restored: " + t / "d/sub/b.txt" + "\nrestored: " + t / "d/a.txt" + "\n");
    EXPECT_EQ(Snapshot(t / "d/"), before);
}

TEST(UndoCli, NoUndoKeepsNoJournal) {
    TempDir t;
    MakeTree(t, "d");
    Cli({"search", "-d", t / "d", "-e", "kot", "-r", "x", "-q", "--no-undo"}, t);
    // The default journal lies under data/kwerda/undo, while --home puts it directly under
    // home/undo.
    EXPECT_FALSE(std::filesystem::exists(t / "data/kwerda/undo/1"));
}

// kwerda-cli killed at some moment of a replacing run over files large enough for the
// journal's writes to take a while: undo afterwards gives back the original tree, or
// finds nothing to undo when the kill came before the first rewrite. Never an error.
TEST(UndoCli, ARunKilledAtAnyMomentIsUndoneToTheOriginalTree) {
    for (const char* delay : {"0.01", "0.05", "0.15", "0.4"}) {
        SCOPED_TRACE(std::string("killed after ") + delay + " s");
        TempDir t;
        for (int i = 0; i < 30; ++i) {
            std::string bytes;
            for (int line = 0; line < 4000; ++line) bytes += "kot number " + std::to_string(line) + "\n";
            t.write("d/f" + std::to_string(i), bytes);
        }
        const Tree original = Snapshot(t / "d/");
        // timeout sends SIGKILL after the delay, so the run may die at any point; its own status
        // is not checked.
        Cli({"search", "-d", t / "d", "-e", "kot", "-r", "pies", "-q"}, t, "", "timeout -s KILL " + std::string(delay));
        const Result undo = Cli({"undo"}, t);
        // Both 0 (restored) and 1 (nothing to undo) are accepted; only 2, an error, fails.
        EXPECT_NE(undo.status, 2) << undo.err;
        // A kill in the instant between a rewrite's temporary name and its rename leaves
        // that temporary file for the next run over the folder to remove.
        Tree after = Snapshot(t / "d/");
        // Names containing ".kwerda-" are the temporary files described above, so they are dropped
        // before comparing.
        std::erase_if(after, [](const auto& f) { return f.first.find(".kwerda-") != std::string::npos; });
        EXPECT_EQ(after, original) << undo.out << undo.err;
    }
}

// One preview over a tree in one code page: "patch -p1" applied to a copy must give
// exactly what the real run writes.
struct PreviewCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    std::vector<std::string> options;                      // expression, replacement, flags
};

class DryRun : public ::testing::TestWithParam<PreviewCase> {};

// Each case runs twice, with the preview folder given relative to t/preview and absolute; the real
// run always uses the relative "d" under t/real.
TEST_P(DryRun, PatchOfThePreviewGivesWhatTheRunWrites) {
    const PreviewCase& c = GetParam();
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute folder" : "relative folder");
        TempDir t;
        for (const auto& [name, bytes] : c.files) {
            t.write("preview/d/" + name, bytes);
            t.write("real/d/" + name, bytes);
        }
        const Tree before = Snapshot(t / "preview/");
        std::vector<std::string> args = {"search", "-d", absolute ? t / "preview/d" : std::string("d"), "--dry-run",
                                         "-q", "-o", t / "r.kws"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result preview = Cli(args, t, t / "preview");
        ASSERT_EQ(preview.status, 0) << preview.err;
        EXPECT_EQ(Snapshot(t / "preview/"), before) << "the preview changed a file";
        EXPECT_TRUE(std::filesystem::exists(t / "r.kws"));
        EXPECT_FALSE(std::filesystem::exists(t / "data")) << "a preview keeps no journal";
        t.write("diff", preview.out);

        args[2] = "d";
        // Removes "--dry-run", "-q", "-o" and the report path, the four arguments after the
        // folder, so the real run writes the files.
        args.erase(args.begin() + 3, args.begin() + 7);
        ASSERT_EQ(Cli(args, t, t / "real").status, 0);
        // patch -p1 drops the first component of each path in the diff; with an absolute folder it
        // runs from "/", so the rest resolves from the root, otherwise from t/preview.
        const Result patched = Shell("patch -p1 -s < " + Quote(t / "diff"), absolute ? "/" : t / "preview", t);
        ASSERT_EQ(patched.status, 0) << patched.out << patched.err << preview.out;
        EXPECT_EQ(Snapshot(t / "preview/"), Snapshot(t / "real/")) << preview.out;
    }
}

const std::string kCp1250Lower = "\xbf\xf3\xb3w";  // "żółw" in windows-1250
const std::string kCp1250Upper = "\xaf\xd3\xa3W";  // "ŻÓŁW"

// The lambda makes each case's name its test name, so names must be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Expressions, DryRun,
    ::testing::Values(
        PreviewCase{"Groups",
                    {{"a.txt", "jan@kot\nnic\nola@pies\n"}, {"none.txt", "nic\n"}},
                    {"-e", "(\\w+)@(\\w+)", "-r", "$2 <- \\1"}},
        PreviewCase{"CaseChangesAndIgnoredCase",
                    {{"a.txt", "Kot kot KOT\n"}, {"b.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\nkot\n11\n12\n13\n14\nkot\n"}},
                    {"-i", "-e", "(k)ot", "-r", "\\U1ot"}},
        PreviewCase{"MultiLineMatchJoinsLines",
                    {{"a.txt", "koniec\r\npoczatek\r\nkoniec\r\n"}, {"b.txt", "x\nkoniec\npoczatek\n"}},
                    {"-s", "-e", "koniec.*?poczatek", "-r", "razem"}},
        PreviewCase{"EmptyReplacementAndFilesWithoutAFinalBreak",
                    {{"a.txt", "usun to\nzostaw"}, {"b", "usun"}, {"space name.txt", "usun tu\n"}},
                    {"-e", "usun ?", "-r", ""}},
        PreviewCase{"CrLfAndLfFilesAndANulFileLeftOut",
                    {{"lf.txt", "a\nb\nx\nc\n"}, {"crlf.txt", "a\r\nx\r\n"}, {"cr.txt", "a\rx\r"},
                     {"nul.bin", std::string("x\0x", 3)}},
                    {"-e", "x", "-r", "y"}},
        PreviewCase{"Windows1250Text",
                    {{"pl.txt", "ma\xb3y " + kCp1250Lower + "\n" + kCp1250Upper + "\n"}},
                    {"--encoding", "windows-1250", "-i", "-e", "(\xc5\xbc\xc3\xb3\xc5\x82w)", "-r", "\\U1!"}},
        PreviewCase{"Utf8TextAndAName",
                    {{"\xc5\xbc\xc3\xb3\xc5\x82w.txt", "du\xc5\xbcy \xc5\xbc\xc3\xb3\xc5\x82w\nkot\n"}},
                    {"--encoding", "utf-8", "-e", "\xc5\xbc\xc3\xb3\xc5\x82w", "-r", "\xc5\xbb\xc3\x93\xc5\x81W"}}),
    [](const auto& info) { return std::string(info.param.name); });
