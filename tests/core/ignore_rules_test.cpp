// gitignore patterns and the walk's exclusions, with git as the reference: every tree
// here is also given to `git ls-files --others --exclude-standard`, and the files the
// walk keeps must be exactly the files git lists.
#include "search/folders.h"
#include "search/ignore_rules.h"
#include "search/search_run.h"

#include "as_user.h"
#include "git_oracle.h"
#include "param_names.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sys/stat.h>

using namespace kwerda;
using namespace kwerda::test;

namespace {

using FileSet = std::set<std::string>;

// The files a walk of root keeps, relative to root.
FileSet WalkedFiles(const std::string& root, const WalkExclusions& ex, unsigned threads = 1,
                    std::vector<UnreadIgnoreFile>* unread = nullptr) {
    FileSet out;
    // The walk is recursive with mask "*". Each folder path starts with root, so root must end in
    // '/' to make the results relative. For example, root "/t/" and folder "/t/d/" with the name
    // "keep.c" give "d/keep.c", which is the same form git prints.
    for (const FolderFiles& f : WalkFolders(root, true, "*", CodePage::utf8(), threads, ex, unread))
        ForEachFileName(f.names, [&](std::string_view name) { out.insert(f.path.substr(root.size()) + std::string(name)); });
    return out;
}

// Lists the symmetric difference of the two sets, first what only the walk keeps and then what
// only git lists, each in set order, so a failure shows just the disagreeing paths.
std::string Describe(const FileSet& kwerda, const FileSet& git) {
    std::string s;
    for (const std::string& f : kwerda)
        if (!git.count(f)) s += "  only Kwerda keeps: " + f + "\n";
    for (const std::string& f : git)
        if (!kwerda.count(f)) s += "  only git lists:    " + f + "\n";
    return s;
}

// What every tree is checked with: the walk (one thread and three) against git.
void ExpectSameAsGit(const TempDir& tree, const TempDir& scratch, const std::vector<std::string>& excludes,
                     const std::string& context) {
    // Builds both forms of the same exclusions. git gets each pattern as its own -x argument, and
    // the walk gets them joined by ';' as one field. For example, {"build/", "!keep.o", "/doc"}
    // becomes the field "build/;!keep.o;/doc".
    std::string gitArgs, field;
    for (const std::string& x : excludes) {
        gitArgs += " -x " + Quote(x);
        field += (field.empty() ? "" : ";") + x;
    }
    // With -z git ends every name with a NUL and quotes nothing, so names like "s ", "#h" or "[k]"
    // come back byte for byte. Because of -C, they are relative to the tree.
    const Result r =
        RunShell("git -C " + Quote(tree.path()) + " ls-files -z --others --exclude-standard" + gitArgs, scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    FileSet git;
    // Each name ends in a NUL, so after the last one `at` lands exactly on r.out.size() and the
    // loop stops.
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\0', at);
        git.insert(r.out.substr(at, end - at));
        at = end + 1;
    }
    // The second field turns on reading ignore files and the third leaves hidden names in,
    // matching what git does with --exclude-standard.
    const WalkExclusions ex{field, true, false};
    // One thread is compared with git. Three threads are then compared with that one-thread
    // result, so a parallel walk has to keep exactly the same set, not merely an equivalent one.
    const FileSet one = WalkedFiles(tree.path(), ex, 1);
    EXPECT_EQ(one, git) << context << Describe(one, git);
    EXPECT_EQ(WalkedFiles(tree.path(), ex, 3), one) << context;
}

struct GitCase {
    const char* name;
    // A path ending in '/' is created as an empty folder. Any other path is written as a file
    // holding those bytes.
    std::vector<std::pair<std::string, std::string>> files; // path, bytes
    std::vector<std::string> excludes = {};                 // the exclude field, pattern by pattern
};

// gtest prints the case's name rather than its bytes when a case fails.
void PrintTo(const GitCase& c, std::ostream* os) { *os << c.name; }

class AgainstGit : public ::testing::TestWithParam<GitCase> {};

TEST_P(AgainstGit, WalkKeepsExactlyTheFilesGitLists) {
    IsolatedGit isolated;
    TempDir tree, scratch;
    ASSERT_TRUE(GitAvailable(scratch)) << "git is the reference of these tests";
    // The tree must be a git work tree before the files go in. Otherwise ls-files fails, and
    // .git/info/exclude has no folder to live in.
    GitInit(tree.path(), scratch);
    std::string listing;
    for (const auto& [path, bytes] : GetParam().files) {
        if (path.back() == '/') tree.mkdir(path);
        else tree.write(path, bytes);
        // Only the ignore texts are collected, from .gitignore files and .git/info/exclude, so a
        // failure shows the patterns that produced it.
        if (path.find("gitignore") != std::string::npos || path.find("exclude") != std::string::npos)
            listing += path + ":\n" + bytes + "\n";
    }
    ExpectSameAsGit(tree, scratch, GetParam().excludes, listing);
}

// Each case names the rule of git it shows; the expected set is git's own.
INSTANTIATE_TEST_SUITE_P(
    Rules, AgainstGit,
    ::testing::Values(
        GitCase{"ProjectWithBuildOutput",
                {{".gitignore", "build/\nnode_modules/\n"},
                 {"sched/core.c", "x"}, {"sched/fair.c", "x"}, {"build/core.c.o", "x"},
                 {"node_modules/x/fair.js", "x"}, {"src/build", "a file named build stays"}}},
        GitCase{"NegationReincludesAFile",
                {{".gitignore", "*.log\n!keep.log\n"}, {"a.log", ""}, {"keep.log", ""}, {"d/keep.log", ""}, {"d/b.log", ""}}},
        GitCase{"AnchoredPatternsOnlyAtTheirFolder",
                {{".gitignore", "/top.txt\nsub/x.txt\n"}, {"top.txt", ""}, {"d/top.txt", ""},
                 {"sub/x.txt", ""}, {"d/sub/x.txt", ""}}},
        GitCase{"DirectoryOnlyPatternLeavesFilesOfThatName",
                {{".gitignore", "out/\n"}, {"out/a", ""}, {"d/out", "a file"}, {"d/e/out/b", ""}}},
        GitCase{"DoubleStarEverywhere",
                {{".gitignore", "**/gen\na/**/z\nlogs/**\n**/m/**/n.c\n"},
                 {"gen/1", ""}, {"x/y/gen/2", ""}, {"a/z", ""}, {"a/b/c/z", ""}, {"b/a/z", ""},
                 {"logs/1/2", ""}, {"logs", "/"}, {"m/n.c", ""}, {"q/m/r/s/n.c", ""}, {"m/n.h", ""}}},
        GitCase{"EscapesAndTrailingBlanks",
                {{".gitignore", "\\#hash\n\\!bang\nsp\\ \ntrail   \n# comment\n\n"},
                 {"#hash", ""}, {"!bang", ""}, {"sp ", ""}, {"sp", ""}, {"trail", ""}, {"trail ", ""}}},
        GitCase{"CharacterClasses",
                {{".gitignore", "*.[oa]\n[!x]y\nn[[:digit:]]\nr[a-c]z\n[]]q\nu[\n"},
                 {"m.o", ""}, {"m.a", ""}, {"m.c", ""}, {"ay", ""}, {"xy", ""}, {"n1", ""}, {"nn", ""},
                 {"rbz", ""}, {"rdz", ""}, {"]q", ""}, {"u[", ""}}},
        GitCase{"NestedFileReincludesWhatItsParentExcluded",
                {{".gitignore", "*.c\n"}, {"d/.gitignore", "!keep.c\n"}, {"d/keep.c", ""}, {"d/drop.c", ""},
                 {"keep.c", ""}, {"e/keep.c", ""}}},
        GitCase{"FileInsideAnExcludedFolderCannotComeBack",
                {{".gitignore", "vendor/\n!vendor/keep.c\n"}, {"vendor/keep.c", ""}, {"vendor/other.c", ""},
                 {"vendor/sub/.gitignore", "!*\n"}, {"vendor/sub/x", ""}}},
        GitCase{"DeeperFileWinsOverParentAndParentOverInfoExclude",
                {{".git/info/exclude", "*.tmp\n!keep.dat\n"}, {".gitignore", "!a.tmp\n*.dat\n"},
                 {"a.tmp", ""}, {"b.tmp", ""}, {"keep.dat", ""}, {"d/.gitignore", "!*.dat\n"}, {"d/x.dat", ""}}},
        GitCase{"CrLfLinesAndByteOrderMark",
                {{".gitignore", "\xEF\xBB\xBF" "first\r\nsecond  \r\n"}, {"first", ""}, {"second", ""}, {"third", ""}}},
        GitCase{"SlashInsideMatchesFromTheFileFolder",
                {{"d/.gitignore", "e/f\n*/g\n"}, {"d/e/f", ""}, {"d/x/e/f", ""}, {"e/f", ""}, {"d/h/g", ""}, {"d/h/i/g", ""}}},
        GitCase{"ExcludeFieldWinsOverIgnoreFiles",
                {{".gitignore", "*.o\n"}, {"a.o", ""}, {"keep.o", ""}, {"build/x", ""}, {"src/build/y", ""}, {"doc/z", ""},
                 {"src/doc/z", ""}},
                {"build/", "!keep.o", "/doc"}}),
    [](const ::testing::TestParamInfo<GitCase>& i) { return std::string(i.param.name); });

// Random trees and ignore files built from the names in them, each walked and listed by
// git. The pieces cover what the cases above name one by one, in combinations no one
// would write by hand.
class RandomTree {
public:
    // The seeded engine makes each seed rebuild the same tree, patterns and exclude field every
    // run. Printing the seed is enough to reproduce a failure.
    explicit RandomTree(unsigned seed) : rng_(seed) {}

    void build(const TempDir& t) {
        // The tree is built before any pattern is drawn, because patternFor draws its paths from
        // folders_ and files_.
        makeFolder(t, "", 0);
        // The root always, a few folders below it sometimes.
        writeIgnore(t, "", ".gitignore");
        // folders_ starts with the root "", which is skipped here because it already has its
        // .gitignore. Each other folder gets one about one time in three.
        for (const std::string& d : folders_)
            if (!d.empty() && pick(3) == 0) writeIgnore(t, d, ".gitignore");
        if (pick(3) == 0) writeIgnore(t, "", ".git/info/exclude");
        if (pick(4) == 0) {
            // When no global ignore file is drawn, globalFile_ stays empty and the test writes a
            // global configuration without core.excludesFile.
            globalFile_ = t / ".git/global-ignore";
            writeIgnore(t, "", ".git/global-ignore");
        }
        // git reads -x patterns as they are, where the field drops blanks around them.
        for (int i = pick(3); i > 0; --i) {
            std::string x = patternFor("");
            while (x.back() == ' ' && x[x.size() - 2] != '\\') x.pop_back();
            excludes_.push_back(x);
        }
    }
    const std::string& listing() const { return listing_; }
    const std::string& globalFile() const { return globalFile_; }
    const std::vector<std::string>& excludes() const { return excludes_; }

private:
    // Uniform in [0, n-1]. n must not be 0, and `any` needs a non-empty vector.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    template <class T> const T& any(const std::vector<T>& v) { return v[pick(v.size())]; }

    // rel is "" for the root or a path ending in '/'. depth stops nesting below three levels.
    void makeFolder(const TempDir& t, const std::string& rel, int depth) {
        folders_.push_back(rel);
        t.mkdir(rel.empty() ? "." : rel);
        // The names include ones that gitignore syntax reads specially: a leading '#' or '!', a
        // trailing blank, brackets, a dot prefix, and "a.O" beside ".o" names to test case.
        static const std::vector<std::string> names = {"a", "b", "ab", "x.o", "y.c", "z.txt", "build", "lib", "Doc",
                                                       "#h", "!b", "s ", "[k]", "a.O", "m1", "gen", ".hid"};
        const size_t entries = 1 + pick(5);
        for (size_t i = 0; i < entries; ++i) {
            const std::string name = any(names);
            const std::string path = rel + name;
            struct stat st{};
            // A drawn name that already exists is skipped. A folder may therefore get fewer
            // entries than drawn, and no name is ever both a file and a folder.
            if (lstat((t / path).c_str(), &st) == 0) continue;
            // One entry in three becomes a folder while the depth allows it.
            if (depth < 3 && pick(3) == 0) {
                makeFolder(t, path + "/", depth + 1);
            } else {
                t.write(path, "x");
                files_.push_back(path);
            }
        }
    }

    // A pattern made from a path of the tree below base, changed here and there.
    std::string patternFor(const std::string& base) {
        // Collects every file and folder below base, relative to it. Folders lose their trailing
        // '/', and base itself is left out. For example, with base "d/", "d/e/f" gives "e/f" and
        // "d/x/" gives "x".
        std::vector<std::string> below;
        for (const std::string& f : files_)
            if (f.compare(0, base.size(), base) == 0) below.push_back(f.substr(base.size()));
        for (const std::string& d : folders_)
            if (d.size() > base.size() && d.compare(0, base.size(), base) == 0)
                below.push_back(d.substr(base.size(), d.size() - base.size() - 1));
        // Keeps the draw defined when nothing lies below base.
        if (below.empty()) below.push_back("a");
        std::string path = any(below);
        std::vector<std::string> parts;
        // Splits on '/', for example "x/y.c" into {"x", "y.c"}.
        for (size_t at = 0;;) {
            const size_t slash = path.find('/', at);
            parts.push_back(path.substr(at, slash - at));
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        // Often only the last name, so that it matches at any depth.
        if (pick(2) == 0) parts.erase(parts.begin(), parts.end() - 1);
        for (std::string& p : parts) {
            // Seven of the twelve outcomes rewrite the part and the other five leave it. For
            // example, "build" becomes "[b-z]uild" in case 3, "[!q]uild" in case 4, and "*ild" in
            // case 5, because 5/2 is 2 and the second half starts at index 2.
            switch (pick(12)) {
            case 0: p = "*"; break;
            case 1: p = "**"; break;
            case 2: if (!p.empty()) p[pick(p.size())] = '?'; break;
            case 3: if (!p.empty()) p = "[" + p.substr(0, 1) + "-z]" + p.substr(1); break;
            case 4: if (!p.empty()) p = "[!q]" + p.substr(1); break;
            case 5: p = "*" + p.substr(p.size() / 2); break;
            case 6: if (!p.empty()) p = "[[:alpha:]]" + p.substr(1); break;
            default: break;
            }
            // Names that the syntax would read otherwise are escaped, most of the time.
            if (!p.empty() && (p[0] == '#' || p[0] == '!') && pick(4) != 0) p = "\\" + p;
            if (!p.empty() && p.back() == ' ' && pick(4) != 0) p.insert(p.size() - 1, "\\");
            // Unescaped, "[k]" is a class matching the name "k". Escaped, it names the literal
            // "[k]".
            if (p == "[k]" && pick(2) == 0) p = "\\[k]";
        }
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
        if (pick(4) == 0) out = "/" + out;
        if (pick(4) == 0) out = "**/" + out;
        if (pick(4) == 0) out += "/";
        if (pick(8) == 0) out += "/**";
        if (pick(4) == 0) out = "!" + out;
        // Two trailing blanks, which an unescaped pattern loses.
        if (pick(8) == 0) out += "  ";
        return out;
    }

    void writeIgnore(const TempDir& t, const std::string& base, const std::string& name) {
        std::string text;
        const size_t lines = 1 + pick(6);
        for (size_t i = 0; i < lines; ++i) {
            if (pick(10) == 0) text += "# comment\n";
            // A .gitignore draws its patterns from below its own folder. The info/exclude and
            // global files apply from the top, so they draw from the root. About one line in ten
            // ends in CRLF.
            text += patternFor(name == ".gitignore" ? base : "") + (pick(10) == 0 ? "\r\n" : "\n");
        }
        t.write(base + name, text);
        // Each ignore file's text goes into the failure listing under its path.
        listing_ += base + name + ":\n" + text;
    }

    std::mt19937 rng_;
    std::vector<std::string> folders_, files_, excludes_;
    std::string listing_, globalFile_;
};

} // namespace

TEST(AgainstGitRandomTrees, WalkKeepsExactlyTheFilesGitLists) {
    // One isolated configuration serves every seed. setExcludesFile rewrites it each round, so one
    // seed's global ignore file never leaks into the next.
    IsolatedGit isolated;
    TempDir scratch;
    ASSERT_TRUE(GitAvailable(scratch)) << "git is the reference of these tests";
    for (unsigned seed = 1; seed <= 60; ++seed) {
        TempDir tree;
        GitInit(tree.path(), scratch);
        RandomTree r(seed);
        r.build(tree);
        isolated.setExcludesFile(r.globalFile());
        std::string context = "seed " + std::to_string(seed) + "\n" + r.listing() + "exclude field:";
        for (const std::string& x : r.excludes()) context += " " + x;
        ExpectSameAsGit(tree, scratch, r.excludes(), context + "\n");
        // Stops at the first failing seed, so the output shows one tree rather than a cascade.
        if (HasFailure()) break;
    }
}

TEST(AgainstGit, FolderBelowTheTopHonoursTheIgnoreFilesAboveIt) {
    IsolatedGit isolated;
    TempDir tree, scratch;
    ASSERT_TRUE(GitAvailable(scratch));
    GitInit(tree.path(), scratch);
    tree.write(".gitignore", "*.o\n/p/q/top-only\n");
    tree.write("p/.gitignore", "!keep.o\nlocal\n");
    for (const char* f : {"p/q/a.o", "p/q/keep.o", "p/q/local", "p/q/top-only", "p/q/c.c"}) tree.write(f, "");
    // Running git from inside p/q makes it read the ignore files of p and of the top, and print
    // names relative to p/q. This output is newline separated, not NUL separated.
    const Result r = RunShell("cd " + Quote(tree / "p/q") + " && git ls-files --others --exclude-standard", scratch);
    // a.o is ignored by the top "*.o", keep.o is re-included by p/.gitignore, local is ignored by
    // p, and top-only is ignored by the anchored top pattern. Only c.c and keep.o remain.
    EXPECT_EQ(r.out, "c.c\nkeep.o\n");
    // The walk starts below the top of the work tree and must still apply the ignore files of p
    // and the top, as git does.
    EXPECT_EQ(WalkedFiles(tree / "p/q/", WalkExclusions{"", true, false}), (FileSet{"c.c", "keep.o"}));
}

TEST(IgnoreFiles, OutsideAGitWorkTreeGitignoreAndIgnoreFilesStillHold) {
    TempDir tree;
    // No git init here: the ignore files apply without a work tree.
    tree.write(".gitignore", "*.o\n");
    tree.write("d/.ignore", "*.c\n!keep.o\n");
    for (const char* f : {"a.o", "a.c", "d/b.o", "d/keep.o", "d/b.c", "d/b.h"}) tree.write(f, "");
    // .ignore is read after .gitignore of the same folder, so it wins there.
    EXPECT_EQ(WalkedFiles(tree.path(), WalkExclusions{"", true, false}),
              (FileSet{".gitignore", "a.c", "d/.ignore", "d/b.h", "d/keep.o"}));
    // With default exclusions, all eight files are kept, counting both ignore files.
    EXPECT_EQ(WalkedFiles(tree.path(), {}).size(), 8u) << "off by default";
}

TEST(IgnoreFiles, GitFolderIsLeftOutOnlyWhenIgnoreFilesAreHonoured) {
    TempDir tree;
    tree.write(".git/config", "");
    tree.write("a", "");
    EXPECT_EQ(WalkedFiles(tree.path(), WalkExclusions{"", true, false}), (FileSet{"a"}));
    // With defaults, .git is an ordinary folder and its files are listed.
    EXPECT_EQ(WalkedFiles(tree.path(), {}), (FileSet{".git/config", "a"}));
}

TEST(SkipHidden, NamesBeginningWithADotAreLeftOutAtEveryDepth) {
    TempDir tree;
    for (const char* f : {".a", "b", ".d/c", "e/.f", "e/g", "e/.h/i"}) tree.write(f, "");
    // .d/c and e/.h/i drop out because their folders are hidden, even though their own names are
    // not.
    EXPECT_EQ(WalkedFiles(tree.path(), WalkExclusions{"", false, true}), (FileSet{"b", "e/g"}));
}

TEST(Exclusions, WithNothingSetTheWalkIsTheWalkWithoutExclusions) {
    TempDir tree;
    for (const char* f : {".a", "b", ".git/c", "build/d", ".gitignore"}) tree.write(f, "*\n");
    // Compares the call without an exclusions argument to one with a default WalkExclusions,
    // folder by folder and in order. Even with .gitignore, .git and hidden names present, nothing
    // may change.
    const auto plain = WalkFolders(tree.path(), true, "*.*", CodePage::utf8(), 2);
    const auto withDefaults = WalkFolders(tree.path(), true, "*.*", CodePage::utf8(), 2, WalkExclusions{});
    ASSERT_EQ(plain.size(), withDefaults.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].path, withDefaults[i].path);
        EXPECT_EQ(plain[i].names, withDefaults[i].names);
    }
}

TEST(Exclusions, AnExcludedFolderIsNeverListedAndAnUnreadableIgnoreFileIsNamedOnce) {
    TempDir tree;
    tree.write("closed/x.c", "");
    tree.write("open/y.c", "");
    tree.write("sub/.gitignore", "*.c\n");
    tree.write("sub/z.c", "");
    tree.write("sub/w.h", "");
    // Mode 0 makes the folder unlistable and the ignore file unreadable for the user the lambda
    // runs as.
    chmod((tree / "closed").c_str(), 0);
    chmod((tree / "sub/.gitignore").c_str(), 0);
    AsOrdinaryUser(tree.path(), [&] {
        // Left out, the folder that cannot be listed costs nothing and says nothing.
        const auto walk = WalkFolders(tree.path(), true, "*", CodePage::utf8(), 1, WalkExclusions{"closed", false, false});
        for (const FolderFiles& f : walk) EXPECT_EQ(f.error, 0) << f.path;
        // The root, open and sub are walked; closed is never opened, so no folder reports an
        // error.
        EXPECT_EQ(walk.size(), 3u);
        // Not left out, it is a folder that cannot be listed.
        const auto plain = WalkFolders(tree.path(), true, "*", CodePage::utf8(), 1);
        // Without the exclusion, closed is the fourth folder, listed with its error.
        EXPECT_EQ(plain.size(), 4u);
        // The ignore file that cannot be read is named once; its folder is walked without it.
        std::vector<UnreadIgnoreFile> unread;
        // Two threads still report the unreadable file once. sub/z.c is kept because "*.c" was
        // never read, and sub/.gitignore itself is a kept file.
        const FileSet kept = WalkedFiles(tree.path(), WalkExclusions{"closed", true, false}, 2, &unread);
        EXPECT_EQ(kept, (FileSet{"open/y.c", "sub/.gitignore", "sub/w.h", "sub/z.c"}));
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(unread[0].path, tree / "sub/.gitignore");
        EXPECT_EQ(unread[0].error, EACCES);
    });
}

TEST(Exclusions, ReplacingRunLeavesExcludedFilesAsTheyWere) {
    TempDir tree;
    tree.write(".gitignore", "node_modules/\n");
    tree.write("src/a.c", "update_curr();\n");
    tree.write("node_modules/x/a.js", "update_curr();\n");
    tree.write("build/a.o", "update_curr();\n");
    // Discards every record; only the run's summary and the files on disk are checked.
    struct Quiet : SearchSink {
        void onRecord(const TWynik&) override {}
    } sink;
    RunOptions o;
    o.folders = tree.path();
    o.mask = "*.*";
    o.expression = "update_curr";
    o.replacement = "update_current";
    o.replace = true;
    // node_modules is left out by .gitignore and build by the field. Only src/a.c is searched and
    // rewritten, so summary.files is 1.
    o.exclusions = WalkExclusions{"build/", true, false};
    const RunResult r = RunSearch(o, sink);
    EXPECT_EQ(r.summary.files, 1u);
    EXPECT_EQ(TempDir::read(tree / "src/a.c"), "update_current();\n");
    EXPECT_EQ(TempDir::read(tree / "node_modules/x/a.js"), "update_curr();\n");
    EXPECT_EQ(TempDir::read(tree / "build/a.o"), "update_curr();\n");
}

struct FieldCase {
    const char* field;
    ExcludeFieldError::Kind kind;
    // On success this holds the expected count of patterns as text, for example "3". On failure it
    // holds the pattern the error names.
    const char* pattern; // the one named, or the count of patterns read when fine
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.field; }

class ExcludeField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ExcludeField, BadPatternsAreNamedAndGoodOnesRead) {
    std::vector<IgnorePattern> out;
    const ExcludeFieldError e = ReadExcludeField(GetParam().field, out);
    EXPECT_EQ(e.kind, GetParam().kind);
    if (e.kind == ExcludeFieldError::None) {
        EXPECT_EQ(std::to_string(out.size()), GetParam().pattern);
    } else {
        EXPECT_EQ(e.pattern, GetParam().pattern);
        // A bad field yields no patterns at all, not the ones read before the bad one.
        EXPECT_TRUE(out.empty());
    }
}

// "a; ;b" fails because a blank-only pattern counts as empty, and "!" because negating nothing
// leaves nothing. "[]" and "[!]" stay open because a ']' right after the opening is a member.
// "[\\]" stays open because the backslash escapes the ']'. "\\[x" has no class at all.
INSTANTIATE_TEST_SUITE_P(
    Field, ExcludeField,
    ::testing::Values(FieldCase{"", ExcludeFieldError::None, "0"}, FieldCase{"   ", ExcludeFieldError::None, "0"},
                      FieldCase{"build/; node_modules/ ;*.o", ExcludeFieldError::None, "3"},
                      FieldCase{"a;;b", ExcludeFieldError::EmptyPattern, ""},
                      FieldCase{"a;", ExcludeFieldError::EmptyPattern, ""},
                      FieldCase{";a", ExcludeFieldError::EmptyPattern, ""},
                      FieldCase{"a; ;b", ExcludeFieldError::EmptyPattern, ""},
                      FieldCase{"!", ExcludeFieldError::EmptyPattern, ""},
                      FieldCase{"x;src/[ab", ExcludeFieldError::UnterminatedClass, "src/[ab"},
                      FieldCase{"[", ExcludeFieldError::UnterminatedClass, "["},
                      FieldCase{"[]", ExcludeFieldError::UnterminatedClass, "[]"},
                      FieldCase{"[!]", ExcludeFieldError::UnterminatedClass, "[!]"},
                      FieldCase{"[[:alpha:]", ExcludeFieldError::UnterminatedClass, "[[:alpha:]"},
                      FieldCase{"\\[x", ExcludeFieldError::None, "1"},
                      FieldCase{"[]]", ExcludeFieldError::None, "1"},
                      FieldCase{"[[:alpha:]]", ExcludeFieldError::None, "1"},
                      FieldCase{"[\\]", ExcludeFieldError::UnterminatedClass, "[\\]"}),
    kwerda::test::ReadableName{});

TEST(ExcludeFieldPatterns, BlanksAroundPatternsAreDroppedAndAnEscapedOneKept) {
    std::vector<IgnorePattern> out;
    ASSERT_EQ(ReadExcludeField(" build/ ;  a\\ ", out).kind, ExcludeFieldError::None);
    ASSERT_EQ(out.size(), 2u);
    // The trailing '/' is taken off the glob and kept as dirOnly.
    EXPECT_EQ(out[0].glob, "build");
    EXPECT_TRUE(out[0].dirOnly);
    EXPECT_EQ(out[1].glob, "a\\ ");
    // The escaped blank stays in the glob with its backslash. The pattern has no slash, so it
    // matches "a " as a file below any folder.
    EXPECT_TRUE(IgnorePatternMatches(out[1], "d/a ", false));
}

// The sorted list must say what trying every pattern from the last says, for lists where
// names, endings and globs of one name compete.
TEST(IgnoreListSorting, GivesTheVerdictOfTheLastMatchingPattern) {
    // The fixed seed makes all 2000 rounds repeatable; a failure names its round.
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const std::vector<std::string> pieces = {"a", "b.o", "*.o", "*o", "b*", "?.o", "[ab].o", "**/b.o", "a/b.o",
                                             "/b.o", "*", "x/**", "**", "b.o/", "a/", "!b.o", "!*.o", "!a/"};
    const std::vector<std::string> paths = {"b.o", "a/b.o", "a", "x/a/b.o", "x", "c.o", "a/x/b.o", "o"};
    for (int round = 0; round < 2000; ++round) {
        std::vector<IgnorePattern> patterns;
        // Each round uses 1 to 8 patterns, drawn with repetition, so duplicates and conflicting
        // negations occur.
        for (size_t i = 0, n = 1 + pick(8); i < n; ++i) {
            IgnorePattern p;
            ASSERT_TRUE(ReadIgnoreLine(pieces[pick(pieces.size())], p));
            patterns.push_back(p);
        }
        // The sorted IgnoreList must agree with MatchIgnoreList over the same patterns for every
        // path, taken both as a file and as a folder.
        const IgnoreList list(patterns);
        for (const std::string& path : paths)
            for (bool isDir : {false, true})
                ASSERT_EQ(list.match(path, isDir), MatchIgnoreList(patterns, path, isDir)) << "round " << round << " " << path;
    }
}
