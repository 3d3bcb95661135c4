/*
 * Checks that ReadExportConfig takes the separator, brackets, context length, colours and code
 * page from the [ZakladkaOpcje] section of an INI file. It also checks that it falls back to fixed
 * defaults when a key is missing or holds no integer. Each test writes raw bytes to a per-process
 * temporary file, wraps that file in IniFile, and removes it in TearDown.
 */
#include "export/export_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

class ExportConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at once from sharing one file.
        path_ = (fs::temp_directory_path() / ("kwerda-cfg-" + std::to_string(getpid()) + ".ini")).string();
    }
    void TearDown() override { fs::remove(path_); }
    IniFile make(const std::string& bytes) {
        // Binary mode keeps the \r\n line ends exactly as given. The temporary stream is
        // destroyed, and so flushed, at the end of this statement, before IniFile opens the path.
        std::ofstream(path_, std::ios::binary) << bytes;
        return IniFile(path_);
    }
    std::string path_;
};

TEST_F(ExportConfigTest, MissingKeysGiveDefaults) {
    // Tekst=1 sits in another section, so colours.Tekst staying 0 shows that only [ZakladkaOpcje]
    // is read.
    ExportConfig c = ReadExportConfig(make("[ZakladkaSzukajWPlikach]\r\nTekst=1\r\n"));
    EXPECT_EQ(c.separator, ", ");
    EXPECT_EQ(c.opening, "[");
    EXPECT_EQ(c.closing, "]");
    EXPECT_EQ(c.contextLength, 20);
    EXPECT_EQ(c.colours.TloNaglowka, 12163711u);
    EXPECT_EQ(c.colours.Tekst, 0u);
    EXPECT_EQ(c.colours.NieparzystyRzad, 15591136u);
    EXPECT_EQ(c.codePage, "");
}

TEST_F(ExportConfigTest, ReadsOptionsSection) {
    ExportConfig c = ReadExportConfig(make(
        "[ZakladkaOpcje]\r\nZnakSeparatora=\"; \"\r\nZnakOtwierajacy=<<\r\nZnakZamykajacy=>>\r\n"
        "IloscZnakowOtoczenia=35\r\nTloStrony=255\r\nTekst=0x10\r\nZnalezionyTekst=zielony\r\n"
        "ParzystyRzad=65280\r\nStronaKodowa=windows-1250\r\n"));
    // The quotes are removed and the trailing space inside them is kept.
    EXPECT_EQ(c.separator, "; ");
    EXPECT_EQ(c.opening, "<<");
    EXPECT_EQ(c.closing, ">>");
    EXPECT_EQ(c.contextLength, 35);
    EXPECT_EQ(c.colours.TloStrony, 255u);
    // 0x10 is read as hexadecimal, giving 16.
    EXPECT_EQ(c.colours.Tekst, 16u);
    EXPECT_EQ(c.colours.ZnalezionyTekst, 16711680u);  // no integer: the default
    EXPECT_EQ(c.colours.ParzystyRzad, 65280u);
    EXPECT_EQ(c.codePage, "windows-1250");
}

TEST_F(ExportConfigTest, ContextLengthThatIsNoIntegerGives20) {
    EXPECT_EQ(ReadExportConfig(make("[ZakladkaOpcje]\r\nIloscZnakowOtoczenia=abc\r\n")).contextLength, 20);
    // An empty value falls back the same way as text that is not a number.
    EXPECT_EQ(ReadExportConfig(make("[ZakladkaOpcje]\r\nIloscZnakowOtoczenia=\r\n")).contextLength, 20);
}

} // namespace
} // namespace kwerda
