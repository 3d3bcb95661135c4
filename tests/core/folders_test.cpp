/*
 * Tests how a search's folder field becomes folders and files. PodzielTekst splits the field at
 * ';', and BuildFolderList turns the elements into slash-ended folders, walking subfolders breadth
 * first when asked. WalkFolders gives the same list together with each folder's listing, its
 * error, and marks for a folder met again. MaskMatches and ListFiles decide which names a folder
 * yields, and SprawdzPlik tells text files from binary ones. Most tests build real trees, links
 * and fifos in a TempDir, and one forks a child with its own mount namespace.
 */
#include "search/folders.h"
#include "temp_dir.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::TempDir;
using Strings = std::vector<std::string>;

struct SplitCase {
    std::string text;
    Strings elements;
    // Only the text is printed, so a failing case is shown by its input.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, ElementsAreMaximalRunsWithoutSeparator) {
    Strings out;
    PodzielTekst(GetParam().text, ';', out);
    // Empty elements are dropped and spaces are kept, so "/a; /b" gives " /b".
    EXPECT_EQ(out, GetParam().elements);
}

INSTANTIATE_TEST_SUITE_P(FolderField, SplitTest,
                         ::testing::Values(SplitCase{"/a;;/b;", {"/a", "/b"}}, SplitCase{"", {}},
                                           SplitCase{";;;", {}}, SplitCase{"/a; /b", {"/a", " /b"}},
                                           SplitCase{";x", {"x"}}, SplitCase{"one", {"one"}}), kwerda::test::ReadableName{});

TEST(FolderList, WithoutSubfoldersEachElementGetsASlashAndDuplicatesStay) {
    // A slash is added only where one is missing, so "/b/" stays as it is, and the second "/a" is
    // kept.
    EXPECT_EQ(BuildFolderList("/a;/b/;/a", false), (Strings{"/a/", "/b/", "/a/"}));
    EXPECT_EQ(BuildFolderList("d", false), (Strings{"d/"}));
    EXPECT_TRUE(BuildFolderList("", false).empty());
}

TEST(FolderList, SubfoldersAreWalkedBreadthFirstInNameOrder) {
    TempDir t;
    t.mkdir("a/y");
    t.mkdir("a/x/z");
    t.mkdir("a/.hidden");
    t.write("a/x/file", "f");
    std::string a = t / "a";
    EXPECT_EQ(BuildFolderList(a, true),
              (Strings{a + "/", a + "/.hidden/", a + "/x/", a + "/y/", a + "/x/z/"}));
}

TEST(FolderList, AMissingFolderStandsAloneAndAFolderNamedTwiceIsWalkedTwice) {
    TempDir t;
    t.mkdir("a/x");
    std::string a = t / "a", missing = t / "missing";
    EXPECT_EQ(BuildFolderList(missing + ";" + a + ";" + a, true),
              (Strings{missing + "/", a + "/", a + "/x/", a + "/", a + "/x/"}));
}

TEST(FolderList, LinksToFoldersAreFollowedButCyclesAreNot) {
    TempDir t;
    t.mkdir("a/b");
    t.mkdir("other");
    ASSERT_EQ(symlink((t / "a").c_str(), (t / "a/b/up").c_str()), 0);       // back to an ancestor
    ASSERT_EQ(symlink((t / "other").c_str(), (t / "a/b/side").c_str()), 0);  // elsewhere
    ASSERT_EQ(symlink((t / "a/b").c_str(), (t / "a/self").c_str()), 0);      // sibling: not an ancestor
    std::string a = t / "a";
    EXPECT_EQ(BuildFolderList(a, true),
              (Strings{a + "/", a + "/b/", a + "/self/", a + "/b/side/", a + "/self/side/"}));
}

// A run's walk reads every folder once, with one thread or several; what it gives is
// the folder list and, folder by folder, what a fresh listing of each gives, whatever the
// tree holds: several elements, a folder named twice, a missing one, links and a loop, a
// folder that cannot be read, and a mask that selects some names or none.
TEST(FolderList, RunWalkGivesTheFolderListAndEachFolderListing) {
    TempDir t;
    t.write("a/1.txt", "x");
    t.write("a/b/2.txt", "x");
    t.write("a/b/c/3.txt", "x");
    t.write("other/4.txt", "x");
    t.mkdir("a/empty");
    t.mkdir("a/closed");
    t.write("a/closed/5.txt", "x");
    // up makes a loop, side leads out of the tree, link.txt links to a file, and closed cannot be
    // read once its mode is 0.
    ASSERT_EQ(symlink((t / "a").c_str(), (t / "a/b/up").c_str()), 0);
    ASSERT_EQ(symlink((t / "other").c_str(), (t / "a/side").c_str()), 0);
    ASSERT_EQ(symlink((t / "a/1.txt").c_str(), (t / "a/b/link.txt").c_str()), 0);
    ASSERT_EQ(chmod((t / "a/closed").c_str(), 0), 0);
    t.write("a/b/skip.log", "x");
    // A wide level, whose folders several threads read at once.
    for (int i = 0; i < 40; ++i) t.write("a/b/w" + std::to_string(i) + "/f" + std::to_string(i % 7) + ".txt", "x");
    // a is named twice and missing once, so the list holds one folder with an error and the same
    // subtree twice.
    const std::string field = t / "a" + ";" + t / "missing" + ";" + t / "other" + ";" + t / "a";
    const Strings folders = BuildFolderList(field, true);
    for (const char* mask : {"*.*", "*.txt", ""}) {
        for (unsigned threads : {1u, 3u}) {
            // For every mask and for one or three threads, the walk must match BuildFolderList
            // entry by entry.
            const std::vector<FolderFiles> walk = WalkFolders(field, true, mask, CodePage::utf8(), threads);
            ASSERT_EQ(walk.size(), folders.size()) << mask << " " << threads;
            size_t files = 0;
            for (size_t i = 0; i < folders.size(); ++i) {
                EXPECT_EQ(walk[i].path, folders[i]);
                int freshError = -1;
                Strings fresh = ListFiles(folders[i], mask, CodePage::utf8(), &freshError);
                std::string joined;
                // A walk keeps a folder's names as one string, with each name ended by a NUL byte.
                for (const std::string& name : fresh) joined.append(name).push_back('\0');
                EXPECT_EQ(walk[i].names, joined) << folders[i] << " " << mask;
                EXPECT_EQ(walk[i].error, freshError) << folders[i];
                files += fresh.size();
            }
            if (std::string_view(mask) == "*.*") EXPECT_GE(files, 49u);
            // An empty mask selects no name, so no folder yields any files.
            if (std::string_view(mask).empty()) EXPECT_EQ(files, 0u);
        }
    }
    // Without subfolders each element stands alone.
    const std::vector<FolderFiles> flat = WalkFolders(field, false, "*.*", CodePage::utf8(), 2);
    ASSERT_EQ(flat.size(), 4u);
    // Without subfolders, a yields only its one file, 1.txt; its subfolders are neither listed nor
    // walked.
    EXPECT_EQ(flat[0].names, std::string("1.txt\0", 6));
    EXPECT_EQ(flat[1].error, ENOENT);
    // Access is given back so that the folder can be removed afterwards.
    chmod((t / "a/closed").c_str(), 0700);
}

// A folder the walk meets again, through a link or named twice, is marked as the first
// folder it is; its subfolders as theirs.
TEST(FolderList, AFolderMetAgainIsMarkedAsTheFirst) {
    TempDir t;
    t.write("a/x/y/f", "x");
    t.mkdir("a/z");
    ASSERT_EQ(symlink((t / "a/x").c_str(), (t / "a/link").c_str()), 0);
    const std::string a = t / "a";
    const std::vector<FolderFiles> walk = WalkFolders(a + ";" + t / "a/x;" + t / "missing", true, "*.*", CodePage::utf8(), 2);
    Strings paths;
    std::vector<long> sameAs;
    std::vector<unsigned> copies;
    for (const FolderFiles& f : walk) {
        paths.push_back(f.path);
        sameAs.push_back(f.sameAs);
        copies.push_back(f.copies);
    }
    // link sorts before x, so a/link/ is the first path to reach the folder x and its child y.
    // a/x/ appears again as the second element.
    EXPECT_EQ(paths, (Strings{a + "/", a + "/link/", a + "/x/", a + "/z/", a + "/link/y/", a + "/x/y/", a + "/x/",
                              a + "/x/y/", t / "missing/"}));
    // sameAs holds the index of the first entry for the same folder. x/ at 2 and 6 point to link/
    // at 1, x/y/ at 5 and 7 point to link/y/ at 4, and first entries hold -1.
    EXPECT_EQ(sameAs, (std::vector<long>{-1, -1, 1, -1, -1, 4, 1, 4, -1}));
    // copies counts the later entries, recorded on the first entry only: 2 each on link/ and
    // link/y/.
    EXPECT_EQ(copies, (std::vector<unsigned>{0, 2, 0, 0, 2, 0, 0, 0, 0}));

    // Without subfolders too; a missing folder named twice is not the same folder.
    const std::vector<FolderFiles> flat = WalkFolders(a + ";" + t / "m" + ";" + a + ";" + t / "m", false, "*.*",
                                                      CodePage::utf8(), 1);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[2].sameAs, 0);
    EXPECT_EQ(flat[0].copies, 1u);
    // The two entries for a, at 0 and 2, are linked, but the missing m at 1 and 3 are not.
    EXPECT_EQ(flat[3].sameAs, -1);
}

// The same folder mounted a second time (a bind mount) is another folder to the walk:
// what is mounted below each may differ.
TEST(FolderList, TheSameFolderInAnotherMountIsNotMarked) {
    TempDir t;
    t.write("a/x/f", "x");
    t.mkdir("a/bound");
    const std::string a = t / "a";
    // Buffered output is flushed first so that the child does not write it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A mount namespace of the child's own: the mount goes with it.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((t / "a/x").c_str(), (t / "a/bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const std::vector<FolderFiles> walk = WalkFolders(a, true, "*.*", CodePage::utf8(), 1);
        // bound/ and x/ are the same folder yet are listed separately, in byte order, and neither
        // is marked.
        bool ok = walk.size() == 3 && walk[1].path == a + "/bound/" && walk[2].path == a + "/x/";
        for (const FolderFiles& f : walk) ok = ok && f.sameAs == -1 && f.copies == 0;
        // _exit leaves without running the test framework's exit handlers in the child.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 77 means the child could not set up its namespace or mount, so the test is skipped
    // rather than failed.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for this user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct MaskCase {
    std::string mask, name;
    bool matches;
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.mask) << " " << ::testing::PrintToString(c.name); }
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

// These hold in both kinds of code page: the names are ASCII.
TEST_P(MaskTest, Matches) {
    // Each case is checked under both code pages.
    for (const CodePage& cp : {CodePage::utf8(), CodePage::windows1250()})
        EXPECT_EQ(MaskMatches(GetParam().mask, GetParam().name, cp), GetParam().matches) << cp.name();
}

// Matching is case-sensitive and covers the whole name. "*.*" also takes names with no dot or a
// leading dot, a mask holding ';' is not split into two masks, and an empty mask matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, MaskTest,
    ::testing::Values(MaskCase{"*.*", "Makefile", true}, MaskCase{"*.*", ".hidden", true},
                      MaskCase{"*.txt", "a.txt", true}, MaskCase{"*.txt", "a.TXT", false},
                      MaskCase{"*.txt", "a.txt.bak", false}, MaskCase{"?.c", "a.c", true},
                      MaskCase{"?.c", "ab.c", false}, MaskCase{"a*b*c", "axxbyyc", true},
                      MaskCase{"a*b*c", "axxbyy", false}, MaskCase{"*.txt;*.log", "a.txt", false},
                      MaskCase{"", "a", false}, MaskCase{"*", "anything", true},
                      MaskCase{"**x", "x", true}), kwerda::test::ReadableName{});

// '?' is one character: a UTF-8 letter of two bytes, a single byte under windows-1250.
struct CodePageMaskCase {
    const char* codePage;
    std::string mask, name;
    bool matches;
    friend void PrintTo(const CodePageMaskCase& c, std::ostream* os) { *os << c.codePage << " " << ::testing::PrintToString(c.mask) << " " << ::testing::PrintToString(c.name); }
};

class CodePageMaskTest : public ::testing::TestWithParam<CodePageMaskCase> {};

TEST_P(CodePageMaskTest, QuestionMarkIsOneCharacter) {
    const CodePageMaskCase& c = GetParam();
    EXPECT_EQ(MaskMatches(c.mask, c.name, *CodePage::byName(c.codePage)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, CodePageMaskTest,
    ::testing::Values(CodePageMaskCase{"utf-8", "plik?.txt", "plik\xC5\x9B.txt", true},      // plikś.txt
                      CodePageMaskCase{"utf-8", "plik??.txt", "plik\xC5\x9B.txt", false},
                      CodePageMaskCase{"utf-8", "plik?.txt", "plik\xF0\x9F\x98\x80.txt", true},  // 4 bytes
                      CodePageMaskCase{"utf-8", "*?.txt", "\xC5\x9B.txt", true},
                      CodePageMaskCase{"utf-8", "*\xC5\x9B?", "a\xC5\x9B\xC4\x85", true},      // *ś? on aśą
                      CodePageMaskCase{"utf-8", "?", "\xFF", true},                          // an invalid byte
                      CodePageMaskCase{"utf-8", "??", "\xC5", false},
                      CodePageMaskCase{"windows-1250", "plik?.txt", "plik\x9C.txt", true},  // plikś.txt
                      CodePageMaskCase{"windows-1250", "plik??.txt", "plik\xC5\x9B.txt", true},
                      CodePageMaskCase{"windows-1250", "plik?.txt", "plik\xC5\x9B.txt", false}), kwerda::test::ReadableName{});

TEST(ListFiles, FilesInByteOrderHiddenIncludedFoldersAndPipesLeftOut) {
    TempDir t;
    t.write("b.txt", "");
    t.write("B.txt", "");
    t.write(".h.txt", "");
    t.write("a.log", "");
    t.mkdir("dir.txt");
    ASSERT_EQ(mkfifo((t / "pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink((t / "b.txt").c_str(), (t / "link.txt").c_str()), 0);
    // Byte order puts .h.txt before B.txt before b.txt. The link to a file is listed, while the
    // folder and the fifo are not, although both match *.txt.
    EXPECT_EQ(ListFiles(t.path(), "*.txt", CodePage::utf8()), (Strings{".h.txt", "B.txt", "b.txt", "link.txt"}));
    EXPECT_TRUE(ListFiles(t.path(), "", CodePage::utf8()).empty());
    int err = 0;
    // A missing folder gives an empty list and reports ENOENT through the error pointer.
    EXPECT_TRUE(ListFiles(t / "missing/", "*.*", CodePage::utf8(), &err).empty());
    EXPECT_EQ(err, ENOENT);
}

struct BinaryCase {
    std::string name;
    std::string bytes;
    int result;
    friend void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }
};

class BinaryTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryTest, SprawdzPlik) {
    TempDir t;
    std::string p = t.write("f", GetParam().bytes);
    EXPECT_EQ(SprawdzPlik(p), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BinaryTest,
    ::testing::Values(BinaryCase{"empty", "", 0},
                      BinaryCase{"text", "a\tb\fc\r\nd\n\x7f\xff", 0},
                      BinaryCase{"ctrlZ", "abc\x1a", 1},
                      BinaryCase{"vt", "a\vb", 1},
                      BinaryCase{"nulLate", std::string(3 << 20, 'a') + std::string(1, '\0'), 1},
                      BinaryCase{"esc", "\x1b[0m", 1}),
    [](const auto& info) { return info.param.name; });

TEST(SprawdzPlik, MissingFileOrFolderIsMinusOne) {
    TempDir t;
    EXPECT_EQ(SprawdzPlik(t / "nothing"), -1);
    // A folder gives -1 just as a missing file does.
    EXPECT_EQ(SprawdzPlik(t.path()), -1);
}
