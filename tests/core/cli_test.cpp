// kwerda-cli as a user runs it: exit status, standard output and standard error.
#include "as_user.h"
#include "shell_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

using kwerda::test::AsOrdinaryUser;
using kwerda::test::ProgramForOrdinaryUser;
using kwerda::test::Quote;
using kwerda::test::Result;
using kwerda::test::RunShell;
using kwerda::test::TempDir;

namespace {

// Runs the program (by default kwerda-cli where it was built) with args; a replacing
// run's undo journal goes to t's "data" folder.
Result Cli(const std::vector<std::string>& args, const TempDir& t, const std::string& program = KWERDA_CLI_PATH) {
    // LC_ALL pins the locale, so every machine runs the program with the same code page.
    // XDG_DATA_HOME keeps the undo journal inside the temporary folder. Each argument is quoted
    // because a shell would otherwise split a folder list such as ".../nope;.../d" at the
    // semicolon.
    std::string cmd = "LC_ALL=C.UTF-8 XDG_DATA_HOME=" + Quote(t / "data") + " " + Quote(program);
    for (const auto& a : args) cmd += " " + Quote(a);
    return RunShell(cmd, t);
}

} // namespace

TEST(Cli, SearchPrintsTheListAndTheSummaryAndExitsZero) {
    TempDir t;
    t.write("d/a.txt", "jeden kot\ndwa koty\n");
    t.write("d/b.log", "kot");
    // The mask "*.txt" leaves out b.log, even though b.log also holds "kot".
    Result r = Cli({"search", "-d", t / "d", "-m", "*.txt", "-e", "kot", "-f", "list", "--context-chars", "4"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    // In the list format, a "Plik:" line names the file. Each match line then gives the match
    // number, a tab, the line counted from zero, a tab and the text around the match with the
    // match in brackets. Lines end in CR LF, and the summary goes to standard error, not standard
    // output.
    EXPECT_EQ(r.out, "Plik: " + t / "d/a.txt" + "\r\n1\t0\tden [kot] dw\r\n2\t1\tdwa [kot]y \r\n");
    EXPECT_NE(r.err.find("Znaleziono 2 pasujących ciągów znaków w 1 plikach w czasie < 1 sekund"), std::string::npos)
        << r.err;
}

TEST(Cli, FolderFieldIsTakenAsTyped) {
    TempDir t;
    t.write("d/f", "x");
    Result r = Cli({"search", "-d", t / "d", "-e", "x", "-f", "csv", "--context-chars", "0"}, t);
    // The path is printed as the folder was typed, then "/" and the file name. A csv row is the
    // match number, the path, the line from zero and the bracketed match, separated by ", ".
    EXPECT_NE(r.out.find("1, " + t / "d/f" + ", 0, [x]"), std::string::npos);
}

TEST(Cli, NothingFoundExitsOne) {
    TempDir t;
    t.write("f", "abc");
    Result r = Cli({"search", "-d", t.path(), "-e", "zzz"}, t);
    // Status 1 means the search ran but matched nothing, and standard output stays empty.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(Cli, BadExpressionSaysSoTouchesNothingAndExitsTwo) {
    TempDir t;
    std::string f = t.write("f", "(x");
    // A replacement and a results file are both requested, so the test shows that the bad pattern
    // is caught before anything is written. The file holds "(x", which a literal "(" would have
    // found and rewritten.
    Result r = Cli({"search", "-d", t.path(), "-e", "(", "-r", "y", "-o", t / "r.kws"}, t);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Podane wyrażenie regularne zawiera błędy"), std::string::npos);
    EXPECT_EQ(TempDir::read(f), "(x");
    EXPECT_FALSE(std::filesystem::exists(t / "r.kws"));
}

TEST(Cli, UsageErrorsExitTwoWithAMessage) {
    TempDir t;
    // The five cases are an unknown option, an unknown code page, no expression, an unknown format
    // and an unknown command. args.back() labels whichever case fails.
    for (auto args : std::vector<std::vector<std::string>>{
             {"search", "--bogus"},
             {"search", "-d", "x", "-e", "x", "--encoding", "no-such-code-page"},
             {"search", "-d", "x"},
             {"search", "-d", "x", "-e", "x", "-f", "pdf"},
             {"frobnicate"}}) {
        Result r = Cli(args, t);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("kwerda-cli: "), std::string::npos) << args.back();
    }
}

TEST(Cli, MissingFolderIsReportedAndTheRunGoesOn) {
    TempDir t;
    t.write("d/f", "x");
    // Folders are separated by ";", so this lists a missing folder first and then the real one.
    Result r = Cli({"search", "-d", t / "nope;" + t / "d", "-e", "x", "-f", "csv"}, t);
    // The run goes on, and its status tells that it could not search everything.
    EXPECT_EQ(r.status, 2);
    // The missing folder is named with a "/" added after it, and the real folder is still
    // searched.
    EXPECT_NE(r.err.find("no such folder: " + t / "nope/"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(t / "d/f"), std::string::npos) << r.out;
}

// Everything left out has its reason on standard error, and the count follows the
// summary; what is found stays the same.
TEST(Cli, EverythingLeftOutIsNamedWithItsReason) {
    TempDir t;
    t.write("d/a.txt", "x");
    // Each case gives a mask, a folder list, the expected status, texts that must appear on
    // standard error and texts that must not.
    struct Case {
        std::string mask, folders;
        int status;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {"*.*", t / "d", 0, {}, {"left out", "the mask"}},
        {"", t / "d", 1, {"kwerda-cli: the mask is empty: no file is selected"}, {"left out"}},
        {"*.txt;*.c", t / "d", 1,
         {"kwerda-cli: the mask \"*.txt;*.c\" is one pattern: \";\" does not separate masks"}, {"left out"}},
        // Found, but not everything could be searched: status 2, as grep and rg.
        {"*.txt", t / "nope;" + t / "d", 2,
         {"no such folder: " + t / "nope/", "kwerda-cli: files and folders left out: 1 (named above)"},
         {"the mask"}},
    };
    for (const Case& c : cases) {
        Result r = Cli({"search", "-d", c.folders, "-m", c.mask, "-e", "x", "-f", "csv", "--context-chars", "0"}, t);
        EXPECT_EQ(r.status, c.status) << c.mask << "\n" << r.err;
        for (const std::string& text : c.said)
            EXPECT_NE(r.err.find(text), std::string::npos) << c.mask << "\n" << r.err;
        for (const std::string& text : c.unsaid)
            EXPECT_EQ(r.err.find(text), std::string::npos) << c.mask << "\n" << r.err;
        // A file is found exactly when the status is not 1. The empty mask and the mask holding
        // ";" select nothing, while "*.*" and "*.txt" select a.txt.
        EXPECT_EQ(r.out.find(t / "d/a.txt") != std::string::npos, c.status != 1) << c.mask << "\n" << r.out;
    }
}

TEST(Cli, UnreadableFileIsReportedAndTheRunGoesOn) {
    TempDir t;
    t.write("d/a", "x");
    const std::string b = t.write("d/b", "x");
    t.write("d/c", "x");
    // Mode 0 denies reading only to a user without root's bypass of permission bits, so the search
    // runs inside AsOrdinaryUser.
    chmod(b.c_str(), 0);
    const std::string cli = ProgramForOrdinaryUser(KWERDA_CLI_PATH); // before it may be out of reach
    AsOrdinaryUser(t.path(), [&] {
        Result r = Cli({"search", "-d", t / "d", "-e", "x", "-f", "csv", "--context-chars", "0"}, t, cli);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("cannot read " + b + ": Permission denied"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(t / "d/a"), std::string::npos);
        EXPECT_NE(r.out.find(t / "d/c"), std::string::npos);
        // b is absent from the output, while a and c on either side of it are present.
        EXPECT_EQ(r.out.find(b), std::string::npos);
    });
}

// A file the expression gives up on is named with the expression's reason; the run goes
// on, and ends with the same output and status at every number of threads.
TEST(Cli, AFileTheExpressionGivesUpOnIsNamedAndTheRunGoesOn) {
    TempDir t;
    // The nested quantifier in "(a+)+$" backtracks over 5000 letters followed by "b" until PCRE2's
    // match limit stops it. The "|x" branch still matches the other two files.
    const std::string a = t.write("d/a.txt", std::string(5000, 'a') + "b");
    t.write("d/b.txt", "x");
    t.write("d/c.txt", "x");
    std::string first;
    // Each run's output is compared with the first, single-threaded run, so the order of records
    // must not depend on the number of threads.
    for (const char* threads : {"1", "2", "4"}) {
        Result r = Cli({"search", "-d", t / "d", "-e", "(a+)+$|x", "-f", "csv", "-j", threads}, t);
        EXPECT_EQ(r.status, 2) << threads << ": " << r.err;
        EXPECT_NE(r.err.find("gave up on " + a + ": match limit exceeded"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(t / "d/b.txt"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(t / "d/c.txt"), std::string::npos) << r.out;
        if (first.empty()) first = r.out;
        EXPECT_EQ(r.out, first) << threads;
    }
}

TEST(Cli, UnwritableFileEndsAReplacingRunWithTheSystemError) {
    TempDir t;
    const std::string a = t.write("d/a", "x");
    const std::string b = t.write("d/b", "x");
    const std::string c = t.write("d/c", "x");
    // Mode 0444 leaves b readable but not writable, so the search finds x in b and the replacement
    // fails there.
    chmod(b.c_str(), 0444);
    const std::string cli = ProgramForOrdinaryUser(KWERDA_CLI_PATH); // before it may be out of reach
    AsOrdinaryUser(t.path(), [&] {
        Result r = Cli({"search", "-d", t / "d", "-e", "x", "-r", "y", "-o", t / "r.kws"}, t, cli);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        // No summary is printed when the run ends on a write error.
        EXPECT_EQ(r.err.find("Znaleziono"), std::string::npos) << r.err;
        // The records so far are kept: in the export and in the results file.
        EXPECT_NE(r.out.find(a), std::string::npos);
        EXPECT_NE(TempDir::read(t / "r.kws").find(a), std::string::npos);
    });
    // a is rewritten while b and c keep their text. Unlike the read failures above, a write
    // failure ends the run instead of letting it go on.
    EXPECT_EQ(TempDir::read(a), "y");
    EXPECT_EQ(TempDir::read(b), "x");
    EXPECT_EQ(TempDir::read(c), "x");
}

TEST(Cli, ReplaceSaveAndReExport) {
    TempDir t;
    std::string f = t.write("d/f.txt", "ala ma kota\n");
    // \U1 writes group 1 in upper case, so "kota" becomes "Kota". With -q, standard output stays
    // empty.
    Result r = Cli({"search", "-d", t / "d", "-e", "(k)ota", "-r", "\\U1ota", "-o", t / "r.kws", "-q"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(TempDir::read(f), "ala ma Kota\n");
    // The results file is a whole number of 1036-byte blocks. One replaced match gives two blocks,
    // and two matches give three in the test below.
    EXPECT_EQ(std::filesystem::file_size(t / "r.kws"), 2u * 1036u);
    Result e = Cli({"export", "-f", "csv", "--separator", ";", t / "r.kws"}, t);
    EXPECT_EQ(e.status, 0) << e.err;
    // --separator puts ";" between the fields. A replaced match is shown as the old text, " | "
    // and the new text, all inside the brackets.
    EXPECT_EQ(e.out, "Lp;Plik;Linia;Tekst\r\n1;" + f + ";0;ala ma [kota | Kota] \r\n");
}

TEST(Cli, ExportOfATruncatedResultsFileFails) {
    TempDir t;
    // 1000 bytes is less than one 1036-byte block, so the file holds no whole record and the
    // export fails, naming the file.
    std::string kws = t.write("r.kws", std::string(1000, '\0'));
    Result r = Cli({"export", kws}, t);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("r.kws"), std::string::npos) << r.err;
}

TEST(Cli, ExportOfAResultsFileCutInARecordWarnsAndKeepsTheWholeRecords) {
    TempDir t;
    t.write("d/f", "x\nx\n");
    ASSERT_EQ(Cli({"search", "-d", t / "d", "-e", "x", "-q", "-o", t / "r.kws"}, t).status, 0);
    const std::string whole = TempDir::read(t / "r.kws");
    ASSERT_EQ(whole.size(), 3u * 1036);
    // Cutting 100 bytes from 3 × 1036 = 3108 leaves 3008 = 2 × 1036 + 936. Two whole blocks remain
    // and 936 bytes are reported, so only the first of the two matches is exported and the status
    // stays 0.
    const std::string cut = t.write("cut.kws", whole.substr(0, whole.size() - 100));
    Result r = Cli({"export", "-f", "csv", cut}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: " + cut + " ends in 936 bytes that are not a whole record"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "Lp, Plik, Linia, Tekst\r\n1, " + t / "d/f" + ", 0, [x] x \r\n");
    // A whole file exports without a word.
    Result w = Cli({"export", "-f", "csv", t / "r.kws"}, t);
    EXPECT_EQ(w.err, "");
}

TEST(Cli, OutWritesTheExportToAFile) {
    TempDir t;
    t.write("d/f", "x");
    // --out sends the export to a file and leaves standard output empty. The HTML names UTF-8 as
    // its charset, which is the code page of the C.UTF-8 locale that Cli sets.
    Result r = Cli({"search", "-d", t / "d", "-e", "x", "-f", "html-table", "--out", t / "o.htm"}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(TempDir::read(t / "o.htm").find("charset=UTF-8"), std::string::npos);
}

TEST(Cli, ExpressionFromAFileKeepsItsBytes) {
    TempDir t;
    t.write("d/f", "a\r\nb");
    // The file holds the escapes \r and \n as text, and the expression they form matches across
    // the CR LF in f. The match shows that the file's expression is used even though -e is also
    // given.
    std::string e = t.write("expr", "a\\r\\nb");
    Result r = Cli({"search", "-d", t / "d", "-e", "unused", "--expr-file", e, "-f", "csv", "--context-chars", "0"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[a b]"), std::string::npos) << r.out;
}

TEST(Cli, Windows1250ConvertsTheTypedExpression) {
    TempDir t;
    t.write("d/f", "\xa3\xf3" "d\x9f\r\n"); // "Łódź"
    // The file's letters differ in case from the typed "łÓDŹ", so -i needs the typed UTF-8
    // converted to the page's bytes. The output keeps the file's own bytes.
    Result r = Cli({"search", "-d", t / "d", "-e", "łÓDŹ", "-i", "--encoding", "windows-1250", "-f", "csv"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[\xa3\xf3" "d\x9f]"), std::string::npos);
}

// An expression or a replacement that the code page cannot hold is refused with the
// character named, before any file is read or written: with "?" in its place the
// expression would find other text and the replacement would write "?" into the files.
TEST(Cli, TextTheCodePageCannotHoldIsRefusedAndTouchesNothing) {
    TempDir t;
    const std::string f = t.write("d/f", "ab a?b\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string missing;
    } cases[] = {{{"-e", "a日b"}, "日"},
                 {{"-e", "a", "-r", "日"}, "日"},
                 {{"-e", "a", "-r", "€"}, ""}, // the euro sign is byte 0x80 of windows-1250
                 {{"-e", "(a)", "-r", "\\U1 ✓"}, "✓"}};
    for (const Case& c : cases) {
        // Every case uses windows-1250 and csv, with the case's own options appended at the end.
        std::vector<std::string> args = {"search", "-d", t / "d", "--encoding", "windows-1250", "-f", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Cli(args, t);
        SCOPED_TRACE(c.args.back());
        // Only the euro case fits the page: each "a" becomes byte 0x80, and f is written back for
        // the next case.
        if (c.missing.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(TempDir::read(f), "\x80" "b \x80?b\r\n");
            t.write("d/f", "ab a?b\r\n");
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Tekstu nie można zapisać w stronie kodowej windows-1250: brak w niej znaku „" + c.missing +
                             "”."),
                  std::string::npos)
            << r.err;
        // A refused case writes nothing to standard output and leaves f as it was.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(TempDir::read(f), "ab a?b\r\n");
    }
}

TEST(Cli, LanguageFileChangesTheSummaryAndTheHeadings) {
    TempDir t;
    t.write("d/f", "x");
    Result r = Cli({"search", "--home", t / "home", "--language", "English", "-d", t / "d", "-e", "x", "-f", "csv"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Found 1 matching strings in 1 files in < 1 seconds"), std::string::npos) << r.err;
    // The first 22 bytes are the 21 characters of the English heading line and its CR.
    EXPECT_EQ(r.out.substr(0, 22), "No., File, Line, Text\r") << r.out;
    // An unknown language ends the run with status 2, and the message names that language.
    Result bad = Cli({"search", "--language", "Klingon", "-d", t / "d", "-e", "x"}, t);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Klingon"), std::string::npos);
}

TEST(Cli, SettingsWrittenByOneRunStartTheNext) {
    TempDir t;
    t.write("d/a.txt", "Kot\nkot\n");
    t.write("d/sub/b.txt", "kot");
    Result first = Cli({"search", "-d", t / "d", "-m", "*.txt", "-F", "-i", "-w", "--no-subdirs", "-e", "kot",
                        "--save-settings", t / "s.kwe", "-f", "csv"},
                       t);
    EXPECT_EQ(first.status, 0) << first.err;
    std::string kwe = TempDir::read(t / "s.kwe");
    // The settings file has CR LF lines, with sections such as [Wyrazenie] and keys such as
    // Katalog, which holds the folder as given.
    EXPECT_NE(kwe.find("[Wyrazenie]\r\n"), std::string::npos) << kwe;
    EXPECT_NE(kwe.find("Katalog=" + t / "d" + "\r\n"), std::string::npos) << kwe;
    Result again = Cli({"search", "--settings", t / "s.kwe", "-f", "csv"}, t);
    EXPECT_EQ(again.status, 0) << again.err;
    // Options read back from the file reproduce the first run's output byte for byte.
    EXPECT_EQ(again.out, first.out);
    // An option given on the command line wins over the file.
    Result sub = Cli({"search", "--settings", t / "s.kwe", "-m", "b.*", "-f", "csv"}, t);
    // "b.*" matches neither a.txt nor, with --no-subdirs taken from the file, sub/b.txt, so
    // nothing is found.
    EXPECT_EQ(sub.status, 1);
    Result missing = Cli({"search", "--settings", t / "none.kwe"}, t);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.kwe"), std::string::npos);
}

TEST(Cli, ConfigGivesExportStringsContextAndCodePage) {
    TempDir t;
    t.write("d/f", "ab \xb1x\xb1 cd\r\n"); // windows-1250 "ą"
    // The config sets the separator " ; ", the markers << and >>, two characters of context and
    // windows-1250.
    std::string cfg = t.write("Cfg.ini", "[ZakladkaOpcje]\r\nZnakSeparatora=\" ; \"\r\nZnakOtwierajacy=<<\r\n"
                                         "ZnakZamykajacy=>>\r\nIloscZnakowOtoczenia=2\r\nStronaKodowa=windows-1250\r\n");
    Result r = Cli({"search", "--config", cfg, "-d", t / "d", "-e", "x", "-f", "csv"}, t);
    EXPECT_EQ(r.status, 0) << r.err;
    // Two single-byte characters of context appear on each side of x: a space and byte 0xB1 before
    // it, and byte 0xB1 and a space after it. The separator keeps its own spaces.
    EXPECT_NE(r.out.find("1 ; " + t / "d/f" + " ; 0 ;  \xb1<<x>>\xb1 "), std::string::npos) << r.out;
    Result over = Cli({"search", "--config", cfg, "-d", t / "d", "-e", "x", "-f", "csv", "--context-chars", "0", "--open", "["}, t);
    // --context-chars and --open on the command line win over the config, while the closing marker
    // still comes from the config.
    EXPECT_NE(over.out.find(" ; 0 ; [x>>\r\n"), std::string::npos) << over.out;
}
