/*
 * Tests that SaveSearchSettingsFile writes a SearchSettings as the keys of a [Wyrazenie] section
 * with CRLF line ends, and that LoadSearchSettingsFile reads it back as an equal value. Each test
 * gets a fresh temporary folder from the fixture, writes or reads settings.kwe inside it, and
 * compares either the file's exact bytes or whole SearchSettings values. The cases cover defaults
 * for missing keys, sections or files, how flag values are parsed, sections and keys kept on save,
 * multi-line expressions, and how failures to read or write are reported.
 */
#include "export/search_settings.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

class SearchSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, whatever the test's name holds ('/' in parameterised
        // names): removed whole afterwards.
        std::string tmpl = (fs::temp_directory_path() / "kwerda-kwe-XXXXXX").string();
        // mkdtemp fills in the X's inside tmpl's own buffer, so dir_ is taken from tmpl only after
        // the call; the ASSERT ends the test before any file work when no folder could be made.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path() const { return (dir_ / "settings.kwe").string(); }
    // Binary mode, here and in contents(), keeps "\r\n" exactly as written, so tests can compare
    // bytes.
    void make(const std::string& bytes) const { std::ofstream(path(), std::ios::binary) << bytes; }
    std::string contents() const {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

// Only three fields are set, so the expected text also pins the defaults: Podkatalogi,
// WyrazenieRegularne and IstotnaWielkoscLiter are 1 and the other flags 0, and keys with empty
// values are still written.
TEST_F(SearchSettingsTest, SavesElevenKeysInOrder) {
    SearchSettings s;
    s.folder = "C:\\Teksty";
    s.mask = "*.txt";
    s.expression = "abc";
    SaveSearchSettingsFile(path(), s);
    EXPECT_EQ(contents(),
              "[Wyrazenie]\r\nKatalog=C:\\Teksty\r\nMaska=*.txt\r\nZamienNa=\r\nWyrazenie=abc\r\n"
              "Podkatalogi=1\r\nZamieniaj=0\r\nWyrazenieRegularne=1\r\nIstotnaWielkoscLiter=1\r\n"
              "TrybWieloliniowy=0\r\nIgnorujPlikiBinarne=0\r\nTylkoCaleSlowa=0\r\n");
}

// Every field is moved off its default, and the strings carry ';', '$' and backslashes, so any
// field lost or mangled on the way shows as inequality.
TEST_F(SearchSettingsTest, EverySettingComesBack) {
    SearchSettings s;
    s.folder = "/home/a;/srv/b/";
    s.mask = "*.c";
    s.replacement = "$1-\\n";
    s.expression = "(\\w+)\\s*=";
    s.subfolders = false;
    s.replace = true;
    s.regular = false;
    s.caseSensitive = false;
    s.dotAll = true;
    s.skipBinary = true;
    s.wholeWords = true;
    SaveSearchSettingsFile(path(), s);
    EXPECT_EQ(LoadSearchSettingsFile(path()), s);
}

// The three flags that default to on are turned off, so "=0" must be read as false rather than
// falling back to the default true.
TEST_F(SearchSettingsTest, AllOffAndEmptyComesBackOff) {
    SearchSettings s;
    s.subfolders = s.regular = s.caseSensitive = false;
    SaveSearchSettingsFile(path(), s);
    SearchSettings back = LoadSearchSettingsFile(path());
    EXPECT_EQ(back, s);
    EXPECT_FALSE(back.subfolders);
    EXPECT_FALSE(back.regular);
    EXPECT_FALSE(back.caseSensitive);
}

// A section holding only Wyrazenie leaves every other field at its SearchSettings{} default.
TEST_F(SearchSettingsTest, MissingKeysTakeDefaults) {
    make("[Wyrazenie]\r\nWyrazenie=abc\r\n");
    SearchSettings expected;
    expected.expression = "abc";
    EXPECT_EQ(LoadSearchSettingsFile(path()), expected);
}

// Only the Wyrazenie section is read, and a missing file gives defaults from this overload instead
// of failing.
TEST_F(SearchSettingsTest, FileWithoutSectionOrMissingFileGivesDefaults) {
    make("[Other]\r\nKatalog=/x/\r\n");
    EXPECT_EQ(LoadSearchSettingsFile(path()), SearchSettings{});
    EXPECT_EQ(LoadSearchSettingsFile((dir_ / "absent.kwe").string()), SearchSettings{});
}

struct OnOffCase {
    const char* value;
    bool replace;
    friend void PrintTo(const OnOffCase& c, std::ostream* os) { *os << kwerda::test::Shown(c.value); }
};

// Runs one load per OnOffCase, each file holding only a Zamieniaj line with that case's value
// text.
class ZamieniajValueTest : public SearchSettingsTest, public ::testing::WithParamInterface<OnOffCase> {};

TEST_P(ZamieniajValueTest, ReadsNonZeroIntegerAsOn) {
    make(std::string("[Wyrazenie]\r\nZamieniaj=") + GetParam().value + "\r\n");
    EXPECT_EQ(LoadSearchSettingsFile(path()).replace, GetParam().replace) << GetParam().value;
}

// "0x1" and "0X0" show that a hex prefix in either case is read as an integer; "tak" and "" are
// not integers and give replace's default, which is off, as NonIntegerGivesDefaultOn shows for
// keys defaulting to on.
INSTANTIATE_TEST_SUITE_P(Values, ZamieniajValueTest,
                         ::testing::Values(OnOffCase{"1", true}, OnOffCase{"2", true}, OnOffCase{"0x1", true},
                                           OnOffCase{"0X0", false}, OnOffCase{"0", false},
                                           OnOffCase{"tak", false}, OnOffCase{"", false}), kwerda::test::ReadableName{});

TEST_F(SearchSettingsTest, NonIntegerGivesDefaultOn) {
    make("[Wyrazenie]\r\nPodkatalogi=tak\r\nWyrazenieRegularne=yes\r\n");
    SearchSettings s = LoadSearchSettingsFile(path());
    EXPECT_TRUE(s.subfolders);
    EXPECT_TRUE(s.regular);
}

// The section name matches without regard to case; Wyrazenie is rewritten in place, the unknown
// Extra key stays, the missing keys are appended at the end of that section before [Z], and the
// comment line and spacing elsewhere are kept byte for byte.
TEST_F(SearchSettingsTest, OtherSectionsSurviveAndKeysAreReplaced) {
    make("; mine\r\n[Notes]\r\nA = keep me \r\n[wyrazenie]\r\nWyrazenie=old\r\nExtra=x\r\n[Z]\r\nz=1\r\n");
    SearchSettings s;
    s.expression = "new";
    SaveSearchSettingsFile(path(), s);
    EXPECT_EQ(contents(),
              "; mine\r\n[Notes]\r\nA = keep me \r\n[wyrazenie]\r\nWyrazenie=new\r\nExtra=x\r\n"
              "Katalog=\r\nMaska=\r\nZamienNa=\r\nPodkatalogi=1\r\nZamieniaj=0\r\nWyrazenieRegularne=1\r\n"
              "IstotnaWielkoscLiter=1\r\nTrybWieloliniowy=0\r\nIgnorujPlikiBinarne=0\r\nTylkoCaleSlowa=0\r\n"
              "[Z]\r\nz=1\r\n");
    // The extra key left in the section does not disturb loading.
    EXPECT_EQ(LoadSearchSettingsFile(path()), s);
}

TEST_F(SearchSettingsTest, MultiLineExpressionComesBackWhole) {
    SearchSettings s;
    s.expression = "^begin\r\n(?:.*)\r\nend$";
    s.replace = true;
    SaveSearchSettingsFile(path(), s);
    const std::string file = contents();
    // One value a line; the plain key keeps the first line for readers that know only it.
    EXPECT_NE(file.find("\r\nWyrazenie=^begin\r\nWyrazenieHex="), std::string::npos) << file;
    // The second line of the expression appears nowhere as plain text, so the whole value reaches
    // the loader only through WyrazenieHex.
    EXPECT_EQ(file.find("(?:"), std::string::npos);
    EXPECT_EQ(LoadSearchSettingsFile(path()), s);

    // Saving a one-line expression over it leaves no trace of the long one.
    s.expression = "short";
    // The plain key alone must now carry the value, and WyrazenieHex from the previous save must
    // be gone.
    SaveSearchSettingsFile(path(), s);
    EXPECT_EQ(contents().find("WyrazenieHex"), std::string::npos);
    EXPECT_EQ(LoadSearchSettingsFile(path()).expression, "short");
}

// The three-argument load returns false on failure, puts the path into the error text and leaves s
// as it was.
TEST_F(SearchSettingsTest, LoadOfUnreadableFileReportsIt) {
    SearchSettings s;
    s.mask = "unchanged";
    std::string error;
    const std::string absent = (dir_ / "absent.kwe").string();
    EXPECT_FALSE(LoadSearchSettingsFile(absent, s, &error));
    EXPECT_NE(error.find(absent), std::string::npos) << error;
    // A folder path fails the same way as a missing file.
    EXPECT_FALSE(LoadSearchSettingsFile(dir_.string(), s, &error));  // a folder
    EXPECT_EQ(s.mask, "unchanged");

    make("[Wyrazenie]\r\nMaska=*.h\r\n");
    // Mask takes the file's value, while subfolders, absent from the file, is still on.
    ASSERT_TRUE(LoadSearchSettingsFile(path(), s, &error));
    EXPECT_EQ(s.mask, "*.h");
    EXPECT_TRUE(s.subfolders);
}

TEST_F(SearchSettingsTest, SaveFailureRaisesErrorWithPath) {
    // "plain" is a regular file, so no file can be created under it and the save must fail.
    std::ofstream(dir_ / "plain") << "x";
    const std::string p = (dir_ / "plain" / "s.kwe").string();
    EXPECT_THROW(
        {
            try {
                SaveSearchSettingsFile(p, SearchSettings{});
            } catch (const IniWriteError& e) {
                EXPECT_STREQ(e.what(), ("Unable to write to " + p).c_str());
                throw;
            }
        },
        IniWriteError);
}

} // namespace
} // namespace kwerda
