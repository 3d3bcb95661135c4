/*
 * Checks IniFile, a reader and writer of profile-style ini files, and its helpers against exact
 * file bytes. Reading covers case-insensitive names, trimming, the removal of one pair of quotes,
 * first duplicates winning, the 2047-byte value cut, line endings, and parsing of integers and
 * booleans. Writing must change only the affected line, add missing keys and sections with CRLF,
 * cut values at their first line break, keep the file mode, and raise IniWriteError with the path.
 * WriteWholeText and ReadWholeText keep multi-line text whole through a hex companion key next to
 * the plain one. Every test works in a fresh temporary folder, writing raw bytes with make and
 * reading them back with contents.
 */
#include "as_user.h"
#include "platform/ini_file.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, whatever the test's name holds ('/' in parameterised
        // names): removed whole afterwards.
        std::string tmpl = (fs::temp_directory_path() / "kwerda-ini-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and fails with null, so the folder name is only
        // known after this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner full rights back before removing, because a test may have left the
        // folder read-only. The error_code form keeps teardown from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name = "test.ini") const { return (dir_ / name).string(); }
    std::string make(const std::string& bytes, const std::string& name = "test.ini") const {
        // Binary mode keeps every \r and \n as given. The temporary stream is closed before the
        // path is returned.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string contents(const std::string& name = "test.ini") const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

// ---- Reading rules ----

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsValueByPrivateProfileRules) {
    const ReadCase& c = GetParam();
    IniFile ini(make(c.file));
    // "<def>" marks "not found" apart from an empty value.
    EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected);
}

// The later cases pin edge rules. A second "[a]" is not merged into "[A]", so its j is not found.
// A lone CR ends a line or a value. Bytes that are not UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"SectionAndKeyIgnoreCase", "[ZakladkaOpcje]\r\nZnakSeparatora=;\r\n", "zakladkaOPCJE", "ZNAKseparatora", ";"},
        ReadCase{"BlanksAroundNamesAndValue", "  [ A ]  \n\t key \t=  v w \t\n", "A", "key", "v w"},
        ReadCase{"DoubleQuotesRemovedInnerBlanksKept", "[A]\nk=  \"  v  \"  \n", "A", "k", "  v  "},
        ReadCase{"SingleQuotesRemoved", "[A]\nk='v'\n", "A", "k", "v"},
        ReadCase{"OnlyOnePairOfQuotes", "[A]\nk=\"\"v\"\"\n", "A", "k", "\"v\""},
        ReadCase{"UnmatchedQuotesKept", "[A]\nk=\"v'\n", "A", "k", "\"v'"},
        ReadCase{"LoneQuoteKept", "[A]\nk=\"\n", "A", "k", "\""},
        ReadCase{"EmptyValue", "[A]\nk=\n", "A", "k", ""},
        ReadCase{"EqualsInValue", "[A]\nk=a=b\n", "A", "k", "a=b"},
        ReadCase{"MissingKeyGivesDefault", "[A]\nk=v\n", "A", "x", "<def>"},
        ReadCase{"MissingSectionGivesDefault", "[A]\nk=v\n", "B", "k", "<def>"},
        ReadCase{"LineWithoutEqualsGivesDefault", "[A]\nk\n", "A", "k", "<def>"},
        ReadCase{"KeyOfOtherSectionNotFound", "[A]\nk=1\n[B]\nj=2\n", "B", "k", "<def>"},
        ReadCase{"KeyBeforeFirstSectionNotFound", "k=0\n[A]\nj=1\n", "A", "k", "<def>"},
        ReadCase{"FirstDuplicateKeyWins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        ReadCase{"FirstDuplicateSectionWins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", "<def>"},
        ReadCase{"CommentIsNoKey", "[A]\n;k=1\n", "A", ";k", "<def>"},
        ReadCase{"LastLineWithoutBreak", "[A]\r\nk=v", "A", "k", "v"},
        ReadCase{"LoneCrEndsALine", "[A]\rk=v\rj=w", "A", "j", "w"},
        ReadCase{"LoneCrEndsAValue", "[A]\nk=v\rj=w\n", "A", "k", "v"},
        ReadCase{"ValueCutTo2047Bytes", "[A]\nk=" + std::string(3000, 'x') + "\n", "A", "k", std::string(2047, 'x')},
        ReadCase{"BytesKept", "[A]\nk=\xB9\xE6\xEA\n", "A", "k", "\xB9\xE6\xEA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    IniFile ini(path("none.ini"));
    EXPECT_FALSE(ini.sectionExists("A"));
    // A missing file is read as empty rather than as an error.
    EXPECT_EQ(ini.readString("A", "k", "d"), "d");
    EXPECT_EQ(ini.readInteger("A", "k", 7), 7);
}

TEST_F(IniFileTest, DefaultIsReturnedAsGiven) {
    IniFile ini(make("[ZakladkaOpcje]\n"));
    // The default is not trimmed like a read value; its trailing blank stays.
    EXPECT_EQ(ini.readString("ZakladkaOpcje", "ZnakSeparatora", ", "), ", ");
}

struct IntCase {
    const char* value;
    int32_t expected;
    friend void PrintTo(const IntCase& c, std::ostream* os) { *os << kwerda::test::Shown(c.value); }
};

class IniIntegerTest : public IniFileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IniIntegerTest, ReadsIntegerOrDefault) {
    IniFile ini(make(std::string("[A]\nk=") + GetParam().value + "\n"));
    // 99 marks rejected input, since no valid case expects it.
    EXPECT_EQ(ini.readInteger("A", "k", 99), GetParam().expected) << GetParam().value;
}

// Hex takes "0x", "0X" or "$". Hex up to 32 bits wraps into int32, so "0xFFFFFFFF" gives -1, while
// decimal beyond 2147483647 is rejected. Quotes and blanks are removed before parsing.
INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegerTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"1", 1}, IntCase{"-17", -17}, IntCase{"+5", 5},
                      IntCase{" 12 ", 12}, IntCase{"\"3\"", 3}, IntCase{"0x1F", 31}, IntCase{"0XA", 10},
                      IntCase{"$ff", 255}, IntCase{"0xFFFFFFFF", -1}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", INT32_MIN}, IntCase{"2147483648", 99},
                      IntCase{"0x100000000", 99}, IntCase{"tak", 99}, IntCase{"", 99}, IntCase{"1.5", 99},
                      IntCase{"12a", 99}, IntCase{"0x", 99}, IntCase{"16777215", 16777215}), kwerda::test::ReadableName{});

TEST_F(IniFileTest, BooleanIsAnyNonZeroInteger) {
    IniFile ini(make("[A]\na=1\nb=0\nc=2\nd=0x1\ne=tak\nf=-1\n"));
    EXPECT_TRUE(ini.readBool("A", "a", false));
    EXPECT_FALSE(ini.readBool("A", "b", true));
    EXPECT_TRUE(ini.readBool("A", "c", false));
    EXPECT_TRUE(ini.readBool("A", "d", false));
    // "tak" is no integer, so the default decides, as the next line shows with true.
    EXPECT_FALSE(ini.readBool("A", "e", false));
    EXPECT_TRUE(ini.readBool("A", "e", true));
    EXPECT_TRUE(ini.readBool("A", "f", false));
    EXPECT_TRUE(ini.readBool("A", "missing", true));
}

TEST_F(IniFileTest, ReadSectionListsKeysInFileOrderAsSpelled) {
    IniFile ini(make("[A]\nStart.Caption=x\n; comment\n\n  Hint = y\nbare\n=nameless\n[B]\nother=1\n"));
    // A bare name without '=' is listed, even though readString gives the default for it.
    // "=nameless", comments and blank lines are not listed.
    EXPECT_EQ(ini.readSection("a"), (std::vector<std::string>{"Start.Caption", "Hint", "bare"}));
    EXPECT_TRUE(ini.valueExists("A", "start.caption"));
    EXPECT_FALSE(ini.valueExists("A", "other"));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ini.sectionExists("b"));
    EXPECT_TRUE(ini.readSection("C").empty());
}

TEST_F(IniFileTest, ReadSectionStopsAt16384Bytes) {
    // 99-byte names take 100 bytes each: 163 fit whole in 16383 bytes, the 164th is cut
    // to the 82 bytes left before the closing NUL, and the list ends there.
    std::string file = "[A]\n";
    for (int i = 0; i < 200; ++i) {
        // A four-digit number and 95 'k's make unique 99-byte names.
        std::string name = std::to_string(1000 + i) + std::string(95, 'k');
        file += name + "=1\n";
    }
    IniFile ini(make(file));
    std::vector<std::string> keys = ini.readSection("A");
    ASSERT_EQ(keys.size(), 164u);
    EXPECT_EQ(keys[162], "1162" + std::string(95, 'k'));
    EXPECT_EQ(keys[163], "1163" + std::string(78, 'k'));
}

// ---- Writing ----

TEST_F(IniFileTest, WriteKeepsEveryOtherByte) {
    // Mixes LF and CRLF, blanks around names and values, comments, and a last line without a
    // break. Every byte but the target line must survive.
    const std::string before =
        "; Kwerda settings\n"
        "[Other]\r\n"
        "  Odd  =   spacing here  \n"
        "\n"
        "[Wyrazenie]\n"
        "; a comment inside\n"
        "  katalog   =  old value \r\n"
        "Maska=*.txt\n"
        "\n"
        "[Tail]\n"
        "x=1";
    const std::string p = make(before);
    IniFile ini(p);
    // The section and key are found regardless of case. Only that line is rewritten, as
    // "Katalog=/new/" with the spelling given here, ending in CRLF.
    ini.writeString("WYRAZENIE", "Katalog", "/new/");
    const std::string expected =
        "; Kwerda settings\n"
        "[Other]\r\n"
        "  Odd  =   spacing here  \n"
        "\n"
        "[Wyrazenie]\n"
        "; a comment inside\n"
        "Katalog=/new/\r\n"
        "Maska=*.txt\n"
        "\n"
        "[Tail]\n"
        "x=1";
    EXPECT_EQ(contents(), expected);
    EXPECT_EQ(ini.readString("Wyrazenie", "katalog", ""), "/new/");
    // A fresh object rereads the file, so the untouched line reads back trimmed as before.
    EXPECT_EQ(IniFile(p).readString("Other", "odd", ""), "spacing here");
}

TEST_F(IniFileTest, MissingKeyGoesAfterLastLineOfItsSection) {
    make("[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n");
    IniFile ini(path());
    ini.writeString("a", "New", "v");
    ini.writeInteger("A", "Num", -5);
    // Both keys land after k=1 and before the blank line, in the order written.
    EXPECT_EQ(contents(), "[A]\r\nk=1\r\nNew=v\r\nNum=-5\r\n\r\n[B]\r\nj=2\r\n");
}

TEST_F(IniFileTest, MissingKeyAfterLastLineWithoutBreak) {
    make("[A]\nk=1");
    IniFile(path()).writeBool("A", "b", true);
    // The unterminated last line gets a CRLF before the new key is added.
    EXPECT_EQ(contents(), "[A]\nk=1\r\nb=1\r\n");
}

TEST_F(IniFileTest, MissingSectionGoesAtEndOfFile) {
    make("[A]\nk=1");
    IniFile ini(path());
    ini.writeBool("Jezyk", "PytajOWybor", false);
    // false is written as "0", and the new section goes at the very end.
    EXPECT_EQ(contents(), "[A]\nk=1\r\n[Jezyk]\r\nPytajOWybor=0\r\n");
}

TEST_F(IniFileTest, NewFileIsCreatedWithCrLf) {
    IniFile ini(path("new.ini"));
    ini.writeString("Wyrazenie", "Katalog", "C:\\Teksty");
    ini.writeString("Wyrazenie", "Maska", "*.txt");
    EXPECT_EQ(contents("new.ini"), "[Wyrazenie]\r\nKatalog=C:\\Teksty\r\nMaska=*.txt\r\n");
}

TEST_F(IniFileTest, ValueIsWrittenUpToFirstLineBreak) {
    // A line break would let the rest of the value pose as keys or sections.
    IniFile ini(path());
    // Only "first" is written, so "[B]" and "Zamieniaj=1" never reach the file.
    ini.writeString("A", "k", "first\r\n[B]\r\nZamieniaj=1");
    ini.writeString("A", "j", "one\ntwo");
    EXPECT_EQ(contents(), "[A]\r\nk=first\r\nj=one\r\n");
    EXPECT_FALSE(ini.sectionExists("B"));
}

TEST_F(IniFileTest, WritesOfTwoObjectsBothStay) {
    // b exists before a writes, yet b's write does not drop the key a added.
    IniFile a(path()), b(path());
    a.writeString("S", "one", "1");
    b.writeString("S", "two", "2");
    IniFile c(path());
    EXPECT_EQ(c.readString("S", "one", ""), "1");
    EXPECT_EQ(c.readString("S", "two", ""), "2");
}

TEST_F(IniFileTest, WriteKeepsPermissions) {
    make("[A]\nk=1\n");
    ASSERT_EQ(chmod(path().c_str(), 0640), 0);
    IniFile(path()).writeString("A", "k", "2");
    struct stat st{};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The rewritten line ends in CRLF even though the file used LF.
    EXPECT_EQ(contents(), "[A]\nk=2\r\n");
}

TEST_F(IniFileTest, DeleteKeyRemovesOnlyItsLine) {
    make("[A]\nk=1\nj=2\n[B]\nk=3\n");
    IniFile ini(path());
    // The key is matched regardless of case, and only within its own section; B's k stays.
    // Deleting an absent key changes nothing.
    ini.deleteKey("a", "K");
    ini.deleteKey("A", "absent");
    EXPECT_EQ(contents(), "[A]\nj=2\n[B]\nk=3\n");
}

TEST_F(IniFileTest, WriteUnderRegularFileRaisesErrorWithPath) {
    make("not a folder", "file");
    // The parent is a regular file, so the write cannot succeed.
    const std::string p = path("file") + "/Cfg.ini";
    IniFile ini(p);
    try {
        ini.writeString("A", "k", "v");
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + p).c_str());
        EXPECT_EQ(e.path(), p);
    }
}

TEST_F(IniFileTest, WriteIntoReadOnlyFolderRaisesErrorWithPath) {
    make("[A]\nk=1\n");
    ASSERT_EQ(chmod(path().c_str(), 0444), 0);
    // A read-only file in a read-only folder makes the write fail for the user the lambda runs as.
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    kwerda::test::AsOrdinaryUser(dir_.string(), [&] {
        IniFile ini(path());
        try {
            ini.writeString("A", "k", "2");
            ADD_FAILURE() << "no error";
        } catch (const IniWriteError& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + path()).c_str());
        }
    });
    chmod(dir_.c_str(), 0755);
    // The failed write left the original bytes in place.
    EXPECT_EQ(contents(), "[A]\nk=1\n");
}

TEST_F(IniFileTest, IniQuotedReadsBackAsWritten) {
    for (std::string v : {", ", " lead", "plain", "\"q\"", "'x'", "", "a \"b\" c"}) {
        IniFile ini(path());
        // IniQuoted wraps a value so that trimming and the removal of one quote pair give it back.
        // For example, ", " would otherwise read as ",".
        ini.writeString("A", "k", IniQuoted(v));
        EXPECT_EQ(IniFile(path()).readString("A", "k", "<def>"), v) << v;
    }
    EXPECT_EQ(IniQuoted("plain"), "plain");
}

// ---- Texts that come back whole ----

class WholeTextTest : public IniFileTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WholeTextTest, ComesBackWhole) {
    const std::string text = GetParam();
    {
        // The writer is gone before the reader is made, so the text is read from disk.
        IniFile ini(path());
        WriteWholeText(ini, "S", "Wyrazenie", text);
    }
    IniFile ini(path());
    EXPECT_EQ(ReadWholeText(ini, "S", "Wyrazenie", "<def>"), text);
    // The plain key holds what a reader that knows only it would expect.
    std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
    // The plain key still reads as IniReadForm of the text up to its first CR or LF.
    EXPECT_EQ(ini.readString("S", "Wyrazenie", ""), IniReadForm(firstLine));
}

// The 3000-byte text is longer than the 2047-byte value cut, and the last text holds a NUL byte.
// Neither could survive in the plain key alone.
INSTANTIATE_TEST_SUITE_P(WholeTexts, WholeTextTest,
                         ::testing::Values(std::string("abc"), std::string(""), std::string("a\r\nb\r\n[c]"),
                                           std::string("line\nnext"), std::string("  spaced  "),
                                           std::string("\"quoted\""), std::string("x\r\n"),
                                           std::string(3000, 'z'), std::string("\xB9\x00\xFF", 3)), kwerda::test::ReadableName{});

TEST_F(IniFileTest, OneLineTextNeedsNoExtraKey) {
    IniFile ini(path());
    WriteWholeText(ini, "Wyrazenie", "Wyrazenie", "abc");
    EXPECT_EQ(contents(), "[Wyrazenie]\r\nWyrazenie=abc\r\n");
}

TEST_F(IniFileTest, OneLineTextRemovesExtraKeyOfEarlierWrite) {
    IniFile ini(path());
    WriteWholeText(ini, "S", "W", "a\r\nb");
    // The plain key holds the first line. WHex holds every byte in hex: "a\r\nb" is 61 0D 0A 62.
    EXPECT_EQ(contents(), "[S]\r\nW=a\r\nWHex=610D0A62\r\n");
    WriteWholeText(ini, "S", "W", "c");
    EXPECT_EQ(contents(), "[S]\r\nW=c\r\n");
    EXPECT_EQ(ReadWholeText(IniFile(path()), "S", "W", ""), "c");
}

TEST_F(IniFileTest, WholeTextKeepsOneExtraKeyAndDropsEveryStaleCopy) {
    make("[S]\r\nW=a\r\nWHex=41\r\n[T]\r\nWHex=42\r\n[s]\r\nWHex=610A62\r\nwhex=43\r\n");
    IniFile ini(path());
    WriteWholeText(ini, "S", "W", "x\ny");
    // The [S] copy is rewritten. The [s] section, the same name in another case, loses both stale
    // copies, while [T] keeps its own.
    EXPECT_EQ(contents(), "[S]\r\nW=x\r\nWHex=780A79\r\n[T]\r\nWHex=42\r\n[s]\r\n");
    WriteWholeText(ini, "S", "W", "x");
    EXPECT_EQ(contents(), "[S]\r\nW=x\r\n[T]\r\nWHex=42\r\n[s]\r\n");
}

TEST_F(IniFileTest, PlainKeyEditedElsewhereWinsOverExtraKey) {
    make("[S]\r\nW=edited\r\nWHex=610D0A62\r\n");
    // The plain value no longer matches the first line of the hex text ("a"), and the read returns
    // the plain value.
    EXPECT_EQ(ReadWholeText(IniFile(path()), "S", "W", ""), "edited");
}

TEST_F(IniFileTest, MalformedExtraKeyIsIgnored) {
    // An odd count of hex digits, and later non-hex characters, both make the extra key count for
    // nothing.
    make("[S]\r\nW=a\r\nWHex=610D0A6\r\n");
    EXPECT_EQ(ReadWholeText(IniFile(path()), "S", "W", ""), "a");
    make("[S]\r\nW=a\r\nWHex=61ZZ\r\n");
    EXPECT_EQ(ReadWholeText(IniFile(path()), "S", "W", ""), "a");
}

} // namespace
} // namespace kwerda
