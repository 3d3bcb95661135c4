/*
 * Checks how a search result (TWynik) is stored in the fixed-size record of a results file, how
 * the Wyniki list keeps and counts results, and how SaveResultsFile and LoadResultsFile round-trip
 * whole lists. A record is four text slots of 256 bytes, at offsets 0, 256, 512 and 768, each a
 * length byte followed by up to 255 bytes. After them come three little-endian 32-bit integers at
 * 1024, 1028 and 1032, for 1036 bytes in all. A line number of -1 marks a file header rather than
 * a match. Loading replaces the list's contents; a file shorter than one record throws and empties
 * the list, while a file that cannot be opened throws and leaves the list as it was.
 */
#include "search/wynik.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace kwerda;
using kwerda::test::TempDir;

namespace {

// A file header carries only the path, and NumerLinii -1 is what marks it as a header.
TWynik Header(std::string_view path) {
    TWynik w;
    w.NazwaPliku = path;
    w.NumerLinii = -1;
    return w;
}

TWynik Match(std::string_view path, std::string_view przed, std::string_view found, std::string_view po,
             int32_t line, int32_t pos, int32_t len) {
    TWynik w;
    w.NazwaPliku = path;
    w.TekstPrzed = przed;
    w.TekstZnaleziony = found;
    w.TekstPo = po;
    w.NumerLinii = line;
    w.Pozycja = pos;
    w.Dlugosc = len;
    return w;
}

// Compares all seven fields one by one, so a failure names the field that differs.
void ExpectSame(const TWynik& a, const TWynik& b) {
    EXPECT_EQ(a.TekstPrzed, b.TekstPrzed);
    EXPECT_EQ(a.TekstPo, b.TekstPo);
    EXPECT_EQ(a.TekstZnaleziony, b.TekstZnaleziony);
    EXPECT_EQ(a.NazwaPliku, b.NazwaPliku);
    EXPECT_EQ(a.NumerLinii, b.NumerLinii);
    EXPECT_EQ(a.Pozycja, b.Pozycja);
    EXPECT_EQ(a.Dlugosc, b.Dlugosc);
}

} // namespace

TEST(Record, LayoutIsTheResultsFileRecord) {
    char rec[kRecordSize];
    std::memset(rec, 0x55, sizeof rec);
    EncodeRecord(Match("/p/f", "ab", "x", "cd", 258, -2, 7), CodePage::windows1250(), rec);
    EXPECT_EQ(rec[0], 2);
    EXPECT_EQ(std::string(rec + 1, 2), "ab");
    EXPECT_EQ(rec[3], 0); // room after a text is zeroed
    EXPECT_EQ(rec[256], 2);
    EXPECT_EQ(std::string(rec + 257, 2), "cd");
    EXPECT_EQ(rec[512], 1);
    EXPECT_EQ(rec[513], 'x');
    EXPECT_EQ(rec[768], 4);
    EXPECT_EQ(std::string(rec + 769, 4), "/p/f");
    EXPECT_EQ(std::string(rec + 1024, 4), std::string("\x02\x01\x00\x00", 4));
    EXPECT_EQ(std::string(rec + 1028, 4), std::string("\xfe\xff\xff\xff", 4));
    EXPECT_EQ(std::string(rec + 1032, 4), std::string("\x07\x00\x00\x00", 4));
    ExpectSame(DecodeRecord(rec), Match("/p/f", "ab", "x", "cd", 258, -2, 7));
}

// The 200 two-byte characters make 400 bytes. Cutting at 255 would split the 128th character, so
// UTF-8 keeps 254. In the single-byte windows-1250 page every byte ends a character, so the same
// bytes are cut at 255.
TEST(Record, LongTextsAreCutTo255BytesAtACharacterBoundary) {
    std::string longAscii(300, 'a');
    std::string longUtf8;
    for (int i = 0; i < 200; ++i) longUtf8 += "ż"; // 2 bytes each: 254 fit, 256 do not
    Wyniki list(CodePage::utf8());
    // Appending already cuts each text to the list's code page limit: the 300-byte path and
    // context become 255 bytes.
    list.append(Match(longAscii, longAscii, longUtf8, "é", 0, 1, 1));
    TWynik w = list[0];
    EXPECT_EQ(w.NazwaPliku.size(), 255u);
    EXPECT_EQ(w.TekstPrzed, longAscii.substr(0, 255));
    EXPECT_EQ(w.TekstZnaleziony.size(), 254u);
    char rec[kRecordSize];
    EncodeRecord(Match("p", "", longUtf8, "", 0, 1, 1), CodePage::utf8(), rec);
    EXPECT_EQ(static_cast<unsigned char>(rec[512]), 254);
    EncodeRecord(Match("p", "", longUtf8, "", 0, 1, 1), CodePage::windows1250(), rec);
    EXPECT_EQ(static_cast<unsigned char>(rec[512]), 255);
}

// fileCount counts header entries (2 here) and matchCount counts the others (3). Indexing follows
// the order of append calls.
TEST(Wyniki, CountsFilesAndMatchesAndKeepsOrder) {
    Wyniki list;
    list.append(Header("a"));
    list.append(Match("a", "1", "x", "2", 0, 1, 1));
    list.append(Match("a", "3", "x", "4", 2, 9, 1));
    list.append(Header("b"));
    list.append(Match("b", "", "yy", "", 0, 1, 2));
    EXPECT_EQ(list.fileCount(), 2u);
    EXPECT_EQ(list.matchCount(), 3u);
    ExpectSame(list[2], Match("a", "3", "x", "4", 2, 9, 1));
    ExpectSame(list[3], Header("b"));
}

// Three matches plus one header make 4 × 1036 bytes. The "old" header already in `back` must be
// gone after the load.
TEST(ResultsFile, SaveAndLoadGiveBackTheSameRecords) {
    TempDir t;
    Wyniki list;
    list.append(Header("/d/a"));
    for (int i = 0; i < 3; ++i) list.append(Match("/d/a", "b\r\n", "m", "\tq", i, i + 1, 1));
    std::string file = t / "r.kws";
    SaveResultsFile(file, list);
    EXPECT_EQ(std::filesystem::file_size(file), 4u * 1036u);
    Wyniki back;
    back.append(Header("old"));
    LoadResultsFile(file, back);
    ASSERT_EQ(back.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) ExpectSame(back[i], list[i]);
}

// Lists are written a thousand records at a time: sizes around that step, and enough
// records to fill more than one block of the list's text pool.
class ResultsFileSizeTest : public ::testing::TestWithParam<size_t> {};

// Every seventh entry is a header. The 200-byte contexts and growing numbers test all fields
// across the write steps.
TEST_P(ResultsFileSizeTest, EveryRecordComesBackInOrder) {
    TempDir t;
    Wyniki list;
    const std::string context(200, 'c');
    for (size_t i = 0; i < GetParam(); ++i) {
        const std::string n = std::to_string(i);
        if (i % 7 == 0)
            list.append(Header("/f/" + n));
        else
            list.append(Match("/f/" + n, context, n, context, int32_t(i), int32_t(i + 1), int32_t(n.size())));
    }
    const std::string file = t / "r.kws";
    SaveResultsFile(file, list);
    // The file holds nothing but records, so an empty list gives an empty file.
    EXPECT_EQ(std::filesystem::file_size(file), GetParam() * kRecordSize);
    Wyniki back;
    // An empty file is shorter than one record and is refused on load.
    if (GetParam() == 0) {
        EXPECT_THROW(LoadResultsFile(file, back), std::runtime_error);
        return;
    }
    LoadResultsFile(file, back);
    ASSERT_EQ(back.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) ExpectSame(back[i], list[i]);
}

// These list sizes, 0 to 6000 records, straddle the write step named above.
INSTANTIATE_TEST_SUITE_P(Sizes, ResultsFileSizeTest, ::testing::Values(0u, 1u, 1023u, 1024u, 1025u, 6000u));

// The file holds 2 × 1036 + 500 bytes. Only whole records are read, so the 500 trailing bytes are
// dropped and two entries remain.
TEST(ResultsFile, ARemainderIsIgnored) {
    TempDir t;
    char rec[kRecordSize];
    EncodeRecord(Header("x"), CodePage::utf8(), rec);
    std::string bytes = std::string(rec, kRecordSize) + std::string(rec, kRecordSize) + std::string(500, 'z');
    std::string file = t.write("r.kws", bytes);
    Wyniki list;
    LoadResultsFile(file, list);
    EXPECT_EQ(list.size(), 2u);
}

// Both 0 and 1035 bytes fall short of one 1036-byte record. The load throws and clears the list,
// including the "old" header put there before.
TEST(ResultsFile, AShortFileFailsAndLeavesTheListEmpty) {
    TempDir t;
    for (size_t size : {0u, 1035u}) {
        std::string file = t.write("short.kws", std::string(size, '\0'));
        Wyniki list;
        list.append(Header("old"));
        EXPECT_THROW(LoadResultsFile(file, list), std::runtime_error);
        EXPECT_TRUE(list.empty());
    }
}

// The error message names the file. Unlike a short file, the list keeps its one entry.
TEST(ResultsFile, AFileThatCannotBeOpenedLeavesTheListAlone) {
    TempDir t;
    Wyniki list;
    list.append(Header("old"));
    try {
        LoadResultsFile(t / "missing.kws", list);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.kws"), std::string::npos);
    }
    EXPECT_EQ(list.size(), 1u);
}

// Every length byte of 255 stays within its slot's 255 bytes of room. All integers read as -1, so
// the line number -1 makes the entry a file header.
TEST(ResultsFile, DamagedRecordsAreReadSafely) {
    TempDir t;
    std::string junk(kRecordSize, '\xff'); // every length byte 255, every number -1
    Wyniki list;
    LoadResultsFile(t.write("junk.kws", junk), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].TekstPrzed.size(), 255u);
    EXPECT_EQ(list[0].NazwaPliku.size(), 255u);
    EXPECT_TRUE(list[0].isFileHeader());
}

// Saving does not create folders; the missing path makes it throw.
TEST(ResultsFile, SaveIntoAMissingFolderFails) {
    TempDir t;
    Wyniki list;
    list.append(Header("a"));
    EXPECT_THROW(SaveResultsFile(t / "no/such/folder/r.kws", list), std::runtime_error);
}
