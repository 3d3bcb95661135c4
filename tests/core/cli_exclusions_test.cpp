// kwerda-cli's --exclude, --ignore-files, --skip-hidden and --files as a user runs them:
// the file set, bad patterns refused before anything runs, an unreadable ignore file
// named once, settings files that keep the new keys only when set.
#include "as_user.h"
#include "shell_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kwerda::test::AsOrdinaryUser;
using kwerda::test::Quote;
using kwerda::test::Result;
using kwerda::test::RunShell;
using kwerda::test::TempDir;

namespace {

// Runs the built kwerda-cli through the shell with each argument quoted. XDG_DATA_HOME and HOME
// point inside the temporary folder, so whatever the program keeps under them stays there and is
// shared by the runs of one test; GIT_CONFIG_NOSYSTEM=1 keeps the system's git configuration out.
Result Cli(const std::vector<std::string>& args, const TempDir& t) {
    std::string cmd = "LC_ALL=C.UTF-8 XDG_DATA_HOME=" + Quote(t / "data") + " HOME=" + Quote(t / "home") +
                      " GIT_CONFIG_NOSYSTEM=1 " + Quote(KWERDA_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    return RunShell(cmd, t);
}

// The project of the tests: sources, build output its .gitignore names, a copied
// package, a hidden folder.
void MakeProject(const TempDir& t) {
    // The .gitignore drops node_modules/ and *.o only under --ignore-files; build/ goes only
    // through --exclude, and .cache and .gitignore only through --skip-hidden or a ".*" pattern.
    t.write("p/.gitignore", "node_modules/\n*.o\n");
    t.write("p/sched/core.c", "update_curr(rq);\n");
    t.write("p/sched/core.o", "update_curr(rq);\n");
    t.write("p/node_modules/x/fair.js", "update_curr(js);\n");
    t.write("p/build/core.c", "update_curr(rq);\n");
    t.write("p/.cache/core.c", "update_curr(rq);\n");
}

} // namespace

TEST(CliExclusions, FilesListsWhatARunWouldSearchAfterEveryExclusion) {
    TempDir t;
    MakeProject(t);
    // p ends in "/", so p + "sched/core.c" is the full path the program prints.
    const std::string p = t / "p/";
    struct Case {
        std::vector<std::string> options;
        std::string files;
    };
    // The walk lists a level at a time, each folder's files in name order.
    const Case cases[] = {
        {{}, p + ".gitignore\n" + p + ".cache/core.c\n" + p + "build/core.c\n" + p + "sched/core.c\n" + p +
                 "sched/core.o\n" + p + "node_modules/x/fair.js\n"},
        {{"--ignore-files"}, p + ".gitignore\n" + p + ".cache/core.c\n" + p + "build/core.c\n" + p + "sched/core.c\n"},
        {{"--skip-hidden"}, p + "build/core.c\n" + p + "sched/core.c\n" + p + "sched/core.o\n" + p +
                                "node_modules/x/fair.js\n"},
        {{"--ignore-files", "--skip-hidden", "--exclude", "build/"}, p + "sched/core.c\n"},
        {{"--exclude", "build/;.*", "--exclude", "*.js"}, p + "sched/core.c\n" + p + "sched/core.o\n"},
        {{"--ignore-files", "--exclude", "!core.o"}, p + ".gitignore\n" + p + ".cache/core.c\n" + p + "build/core.c\n" +
                                                           p + "sched/core.c\n" + p + "sched/core.o\n"},
        {{"-m", "*.c", "--exclude", "/build"}, p + ".cache/core.c\n" + p + "sched/core.c\n"},
    };
    // Each case appends its options to a --files run. In the fifth, one --exclude value holds two
    // patterns split at ";": build/ drops build/core.c, ".*" drops .gitignore and .cache, and *.js
    // drops fair.js, leaving sched/core.c and sched/core.o. In the sixth, "!core.o" brings back
    // what the .gitignore's *.o left out.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"search", "-d", t / "p", "--files"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Cli(args, t);
        std::string shown;
        for (const std::string& o : c.options) shown += o + " ";
        EXPECT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.out, c.files) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    // Nothing to search: exit status 1, as a search that finds nothing.
    const Result none = Cli({"search", "-d", t / "p", "--files", "--exclude", "*"}, t);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

TEST(CliExclusions, SearchAndReplaceLeaveOutWhatFilesLeavesOut) {
    TempDir t;
    MakeProject(t);
    // The exclusions of the fourth case above; the csv output must name sched/core.c and none of
    // the left-out names.
    const Result s = Cli({"search", "-d", t / "p", "--ignore-files", "--skip-hidden", "--exclude", "build/", "-e",
                          "update_curr", "-f", "csv"}, t);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("sched/core.c"), std::string::npos);
    for (const char* left : {"core.o", "node_modules", "build", ".cache"})
        EXPECT_EQ(s.out.find(left), std::string::npos) << left;

    const Result dry = Cli({"search", "-d", t / "p", "--ignore-files", "--skip-hidden", "--exclude", "build/", "-e",
                            "update_curr", "-r", "update_curr_se", "--dry-run"}, t);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("sched/core.c"), std::string::npos);
    EXPECT_EQ(dry.out.find("node_modules"), std::string::npos);

    const Result r = Cli({"search", "-d", t / "p", "--ignore-files", "--skip-hidden", "--exclude", "build/", "-e",
                          "update_curr", "-r", "update_curr_se", "-q"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempDir::read(t / "p/sched/core.c"), "update_curr_se(rq);\n");
    // "update_curr(" is 12 bytes; a replaced file would start "update_curr_se(", so its first 12
    // bytes would read "update_curr_" and the check tells a left-out file from a replaced one.
    for (const char* left : {"p/sched/core.o", "p/node_modules/x/fair.js", "p/build/core.c", "p/.cache/core.c"})
        EXPECT_EQ(TempDir::read(t / left).substr(0, 12), "update_curr(") << left;
    // undo is a separate process, so it relies on what the replace run left behind; core.c must
    // get back its text from before the replacement.
    const Result u = Cli({"undo"}, t);
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(TempDir::read(t / "p/sched/core.c"), "update_curr(rq);\n");
}

TEST(CliExclusions, BadPatternsAreNamedAndNothingRuns) {
    TempDir t;
    t.write("p/a.txt", "kot\n");
    struct Case {
        std::vector<std::string> excludes;
        std::string message;
    };
    const Case cases[] = {
        {{"a;;b"}, "kwerda-cli: --exclude: an empty pattern (two \";\" in a row, or one at either end)\n"},
        {{"a", ""}, "kwerda-cli: --exclude: an empty pattern (two \";\" in a row, or one at either end)\n"},
        {{"build/", "src/[ab"}, "kwerda-cli: --exclude: \"[\" never closed in pattern \"src/[ab\"\n"},
    };
    // Each case asks for a replacement, yet the checks want status 2, empty standard output and
    // a.txt unchanged: a bad pattern stops the run before any file is touched. An empty --exclude
    // value gives the same message as "a;;b".
    for (const Case& c : cases) {
        std::vector<std::string> args = {"search", "-d", t / "p", "-e", "kot", "-r", "pies"};
        for (const std::string& x : c.excludes) {
            args.push_back("--exclude");
            args.push_back(x);
        }
        const Result r = Cli(args, t);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Only the message's own length is compared, so anything standard error adds after it does
        // not fail the case.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(TempDir::read(t / "p/a.txt"), "kot\n");
    }
}

TEST(CliExclusions, AnUnreadableIgnoreFileIsNamedOnceAndTheRunGoesOn) {
    TempDir t;
    t.write("p/.gitignore", "*.log\n");
    t.write("p/a.log", "kot\n");
    t.write("p/b.txt", "kot\n");
    t.mkdir("home");
    // Mode 0 makes the ignore file unreadable to its owner; under root the checks below run as
    // nobody, for whom the bits hold.
    chmod((t / "p/.gitignore").c_str(), 0);
    AsOrdinaryUser(t.path(), [&] {
        // Hidden names skipped, the ignore file is not searched itself (which would name it
        // again as a file that cannot be read).
        const Result r =
            Cli({"search", "-d", t / "p", "--ignore-files", "--skip-hidden", "-e", "kot", "-q", "-j", "3", "--stats"},
                t);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string named = "kwerda-cli: cannot read " + t / "p/.gitignore" + ": Permission denied\n";
        // A find result of 0 requires the message to be the first thing on standard error, even
        // with -j 3 searching on several threads.
        EXPECT_EQ(r.err.find(named), 0u) << r.err;
        EXPECT_EQ(r.err.find(named, 1), std::string::npos) << "named twice: " << r.err;
        // Without its rules both files are searched.
        EXPECT_NE(r.err.find("w 2 plikach"), std::string::npos) << r.err;
    });
}

TEST(CliExclusions, SettingsFileKeepsTheNewKeysOnlyWhenSet) {
    TempDir t;
    t.write("p/a.txt", "kot\n");
    const Result plain = Cli({"search", "-d", t / "p", "-e", "kot", "-q", "--save-settings", t / "plain.kwe"}, t);
    EXPECT_EQ(plain.status, 0) << plain.err;
    const std::string kwe = TempDir::read(t / "plain.kwe");
    // With none of the new options set, the file must end at the TylkoCaleSlowa line, each line
    // closed by CR LF, and hold no Wyklucz key.
    const std::string eleventh = "IgnorujPlikiBinarne=0\r\nTylkoCaleSlowa=0\r\n";
    ASSERT_GE(kwe.size(), eleventh.size());
    EXPECT_EQ(kwe.substr(kwe.size() - eleventh.size()), eleventh);
    EXPECT_EQ(kwe.find("Wyklucz"), std::string::npos);

    const Result set = Cli({"search", "-d", t / "p", "-e", "kot", "-q", "--skip-hidden", "--exclude", "*.txt",
                            "--save-settings", t / "set.kwe"}, t);
    // Status 1: *.txt leaves out a.txt, the only file, so nothing is searched. The new keys must
    // follow TylkoCaleSlowa, Wyklucz then PomijajUkryte, each set to what was asked.
    EXPECT_EQ(set.status, 1) << set.err;
    const std::string kwe2 = TempDir::read(t / "set.kwe");
    EXPECT_NE(kwe2.find("TylkoCaleSlowa=0\r\nWyklucz=*.txt\r\nPomijajUkryte=1\r\n"), std::string::npos) << kwe2;
    // The file brings them back.
    const Result again = Cli({"search", "--settings", t / "set.kwe", "--files"}, t);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
}
