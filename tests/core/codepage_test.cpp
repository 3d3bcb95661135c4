/*
 * These tests check how names and locale variables choose a code page, how text converts to and
 * from UTF-8, and how character lengths, letters and case behave. They also check which PCRE2
 * character tables each single-byte page builds. Every check goes through a CodePage obtained from
 * byName, fromLocale or the utf8 and windows1250 factories. The table checks read bytes through
 * the PCRE2 offsets below and compare them with pcre2_maketables or with known case pairs. The
 * locale cases change the process environment and restore it after each case.
 */
#include "platform/codepage.h"

#include "param_names.h"

#include <gtest/gtest.h>

// pcre2.h requires the code unit width to be set before it is included, and 8 selects the byte API
// that provides pcre2_maketables.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kwerda;

namespace {

// Offsets of PCRE2's table layout.
constexpr size_t kLcc = 0, kFcc = 256, kCbits = 512, kCtypes = 832;
// These are offsets inside the cbits block, where each class map is 32 bytes holding 256 bits. Ten
// maps fill the 320 bytes between kCbits and kCtypes.
constexpr size_t kCbitWord = 160, kCbitUpper = 96, kCbitLower = 128, kCbitSpace = 0;
// These are the bits of a ctypes entry for PCRE2's space, letter and word classes.
constexpr unsigned char kCtypeSpace = 0x01, kCtypeLetter = 0x02, kCtypeWord = 0x10;

// Byte b is bit b & 7 of byte b / 8 in the map. For b = 0xB9 (185), that is bit 1 of byte 23.
bool bit(const unsigned char* tables, size_t map, unsigned char b)
{
    return (tables[kCbits + map + b / 8] >> (b & 7)) & 1;
}

CodePage Named(const char* name)
{
    std::string error;
    auto cp = CodePage::byName(name, &error);
    EXPECT_TRUE(cp) << name << ": " << error;
    // On an unknown name this records the failure but returns UTF-8, so the calling test goes on
    // and reports its own checks.
    return cp ? *cp : CodePage::utf8();
}

// --- names ---------------------------------------------------------------------------

struct NameCase {
    // The name as given is paired with the name the code page reports and whether the page is
    // UTF-8.
    const char* given;
    const char* canonical;
    bool utf8;
    // gtest uses this to print only the given name for a case.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.given; }
};

class CodePageNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CodePageNameTest, AcceptedNameGivesCanonicalName)
{
    const NameCase& c = GetParam();
    std::string error;
    auto cp = CodePage::byName(c.given, &error);
    ASSERT_TRUE(cp) << error;
    EXPECT_EQ(cp->name(), c.canonical);
    EXPECT_EQ(cp->isUtf8(), c.utf8);
    // Only UTF-8 lacks PCRE2 tables, so every single-byte page must build them.
    EXPECT_EQ(cp->pcreTables() == nullptr, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Names, CodePageNameTest,
                         ::testing::Values(NameCase{"utf-8", "utf-8", true}, NameCase{"UTF-8", "utf-8", true},
                                           NameCase{"utf8", "utf-8", true}, NameCase{"UTF8", "utf-8", true},
                                           NameCase{"windows-1250", "windows-1250", false},
                                           NameCase{"cp1250", "windows-1250", false},
                                           NameCase{"CP1250", "windows-1250", false},
                                           NameCase{"iso-8859-2", "iso-8859-2", false},
                                           NameCase{"ISO8859-2", "iso-8859-2", false},
                                           NameCase{"koi8-r", "koi8-r", false},
                                           NameCase{"windows-1252", "windows-1252", false}), kwerda::test::ReadableName{});

class CodePageRefusedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CodePageRefusedTest, RefusedWithAReason)
{
    std::string error;
    EXPECT_FALSE(CodePage::byName(GetParam(), &error));
    EXPECT_FALSE(error.empty());
    // The reason must repeat the refused name.
    EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

// Unknown names, multi-byte code pages and EBCDIC (patterns are ASCII) are refused.
INSTANTIATE_TEST_SUITE_P(Names, CodePageRefusedTest,
                         ::testing::Values("no-such-page", "euc-jp", "utf-16", "shift_jis", "ibm-037"));

TEST(CodePageNames, EmptyNameIsRefused)
{
    std::string error;
    // An empty name is refused and still gives a reason.
    EXPECT_FALSE(CodePage::byName("", &error));
    EXPECT_FALSE(error.empty());
}

TEST(CodePageNames, HtmlCharset)
{
    // htmlCharset can differ in spelling from name(), as "Windows-1250" does here.
    EXPECT_EQ(CodePage::windows1250().htmlCharset(), "Windows-1250");
    EXPECT_EQ(CodePage::utf8().htmlCharset(), "UTF-8");
    EXPECT_EQ(Named("iso-8859-2").htmlCharset(), "iso-8859-2");
}

// --- locale --------------------------------------------------------------------------

struct LocaleCase {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* expected;
    friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << "LC_ALL " << kwerda::test::Shown(c.lcAll) << " LC_CTYPE " << kwerda::test::Shown(c.lcCtype) << " LANG " << kwerda::test::Shown(c.lang); }
};

// The fixture saves LC_ALL, LC_CTYPE and LANG before each case and restores them after, so no
// case's settings reach the next case or other tests.
class CodePageLocaleTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override
    {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            // saved_ holds one entry per kVars name, in the same order. nullopt marks a variable
            // that was unset, so TearDown unsets it again instead of setting it empty.
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < 3; ++i) {
            if (saved_[i])
                setenv(kVars[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
    }
    // nullptr unsets the variable, while "" sets it empty, a value the last cases show fromLocale
    // skips.
    static void Set(const char* var, const char* value)
    {
        if (value)
            setenv(var, value, 1);
        else
            unsetenv(var);
    }
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_P(CodePageLocaleTest, CodePageOfTheLocale)
{
    const LocaleCase& c = GetParam();
    Set("LC_ALL", c.lcAll);
    Set("LC_CTYPE", c.lcCtype);
    Set("LANG", c.lang);
    // Only the codeset after the dot decides the page.
    EXPECT_EQ(CodePage::fromLocale().name(), c.expected);
}

// C, POSIX, no variable, no codeset and an untaken codeset such as eucJP all fall back to
// windows-1250. A "@euro" suffix after the codeset is ignored.
INSTANTIATE_TEST_SUITE_P(
    Locales, CodePageLocaleTest,
    ::testing::Values(LocaleCase{nullptr, nullptr, "pl_PL.UTF-8", "utf-8"},
                      LocaleCase{nullptr, nullptr, "en_US.utf8", "utf-8"},
                      LocaleCase{nullptr, nullptr, "C.UTF-8", "utf-8"},
                      LocaleCase{nullptr, nullptr, "pl_PL.ISO-8859-2", "iso-8859-2"},
                      LocaleCase{nullptr, nullptr, "de_DE.ISO-8859-15@euro", "iso-8859-15"},
                      LocaleCase{nullptr, nullptr, "C", "windows-1250"},
                      LocaleCase{nullptr, nullptr, "POSIX", "windows-1250"},
                      LocaleCase{nullptr, nullptr, nullptr, "windows-1250"},
                      LocaleCase{nullptr, nullptr, "pl_PL", "windows-1250"},
                      LocaleCase{nullptr, nullptr, "ja_JP.eucJP", "windows-1250"},
                      // LC_ALL before LC_CTYPE before LANG; an empty variable is skipped
                      LocaleCase{"pl_PL.UTF-8", "pl_PL.ISO-8859-2", "C", "utf-8"},
                      LocaleCase{nullptr, "pl_PL.ISO-8859-2", "pl_PL.UTF-8", "iso-8859-2"},
                      LocaleCase{"", "", "pl_PL.UTF-8", "utf-8"},
                      LocaleCase{"C", nullptr, "pl_PL.UTF-8", "windows-1250"}), kwerda::test::ReadableName{});

// --- conversion and characters -------------------------------------------------------

TEST(CodePageConversion, PolishLettersInWindows1250)
{
    const CodePage cp = CodePage::windows1250();
    EXPECT_EQ(cp.fromUtf8("ąĄżŻ·"), "\xB9\xA5\xBF\xAF\xB7");
    // fromUtf8 and toUtf8 are inverses on text the page holds.
    EXPECT_EQ(cp.toUtf8("\xB9\xA5\xBF\xAF\xB7"), "ąĄżŻ·");
}

TEST(CodePageConversion, CharacterOutsideTheCodePageBecomesQuestionMark)
{
    const CodePage cp = CodePage::windows1250();
    // fromUtf8 never fails: whatever cannot be written becomes "?".
    EXPECT_EQ(cp.fromUtf8("a€b中c"), "a\x80" "b?c"); // the euro sign is 0x80 in windows-1250
    EXPECT_EQ(Named("iso-8859-2").fromUtf8("a€b"), "a?b");
    EXPECT_EQ(cp.fromUtf8("a\xFF" "b"), "a?b"); // invalid UTF-8 typed in
}

struct ExactCase {
    const char* codePage;
    const char* utf8;
    bool held;
    const char* bytesOrMissing; // the bytes when held, else the character reported
    friend void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.codePage << " " << kwerda::test::Shown(c.utf8); }
};

class CodePageExactTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(CodePageExactTest, RefusesWhatTheCodePageCannotHold)
{
    const ExactCase& c = GetParam();
    std::string out, missing;
    // fromUtf8Exact reports whether everything fit. On success out holds the bytes. On failure
    // missing names the character that did not fit, and for invalid UTF-8 that is the raw byte.
    ASSERT_EQ(Named(c.codePage).fromUtf8Exact(c.utf8, out, &missing), c.held);
    EXPECT_EQ(c.held ? out : missing, c.bytesOrMissing);
}

INSTANTIATE_TEST_SUITE_P(Conversions, CodePageExactTest, ::testing::Values(
    ExactCase{"windows-1250", "zażółć €", true, "za\xBF\xF3\xB3\xE6 \x80"},
    ExactCase{"windows-1250", "a中b", false, "中"},
    ExactCase{"iso-8859-2", "a€", false, "€"},
    ExactCase{"windows-1250", "a\xFF", false, "\xFF"},
    ExactCase{"utf-8", "ą😀", true, "ą😀"},
    ExactCase{"utf-8", "a\xC3", false, "\xC3"},
    ExactCase{"windows-1250", "", true, ""}), kwerda::test::ReadableName{});

TEST(CodePageConversion, UnassignedAndInvalidBytesShowAsReplacementCharacter)
{
    EXPECT_EQ(Named("iso-8859-3").toUtf8("a\xA5" "b"), "a\xEF\xBF\xBD" "b"); // 0xA5 is unassigned
    // In UTF-8 the invalid 0xFF becomes U+FFFD and the valid é after it passes through. fromUtf8
    // on the UTF-8 page copies the bytes unchanged, invalid ones included.
    EXPECT_EQ(CodePage::utf8().toUtf8("a\xFF\xC3\xA9"), "a\xEF\xBF\xBD\xC3\xA9");
    EXPECT_EQ(CodePage::utf8().fromUtf8("a\xFF"), "a\xFF");
}

TEST(CodePageConversion, EveryAssignedByteRoundTrips)
{
    const CodePage cp = CodePage::windows1250();
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, char(b));
        const std::string shown = cp.toUtf8(byte);
        // A byte that toUtf8 shows as U+FFFD is unassigned and is skipped. Every other byte must
        // convert back to itself.
        if (shown == "\xEF\xBF\xBD") continue;
        EXPECT_EQ(cp.fromUtf8(shown), byte) << "byte " << b;
    }
}

struct CharCase {
    const char* bytes;
    size_t firstLen; // charLen at the start
    size_t lastLen;  // charLenBefore at the end
    friend void PrintTo(const CharCase& c, std::ostream* os) { *os << kwerda::test::Shown(c.bytes); }
};

class CodePageUtf8CharTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(CodePageUtf8CharTest, CharacterLengthsForwardsAndBackwards)
{
    const CharCase& c = GetParam();
    const std::string s = c.bytes;
    const CodePage cp = CodePage::utf8();
    EXPECT_EQ(cp.charLen(s.data(), s.data() + s.size()), c.firstLen);
    EXPECT_EQ(cp.charLenBefore(s.data(), s.data() + s.size()), c.lastLen);
    // In windows-1250 every character is one byte, whatever the bytes are.
    EXPECT_EQ(CodePage::windows1250().charLen(s.data(), s.data() + s.size()), 1u);
    EXPECT_EQ(CodePage::windows1250().charLenBefore(s.data(), s.data() + s.size()), 1u);
}

// Every invalid sequence counts as a single byte in both directions. In "\xC3\xA9\xA9", é is 2
// bytes forwards, but the trailing continuation byte stands alone backwards.
INSTANTIATE_TEST_SUITE_P(Utf8, CodePageUtf8CharTest,
                         ::testing::Values(CharCase{"a", 1, 1}, CharCase{"ą", 2, 2}, CharCase{"€", 3, 3},
                                           CharCase{"\xF0\x9F\x98\x80", 4, 4},
                                           CharCase{"\xFF", 1, 1},             // never in UTF-8
                                           CharCase{"\xE2\x82", 1, 1},         // truncated
                                           CharCase{"\xC0\x80", 1, 1},         // overlong
                                           CharCase{"\xED\xA0\x80", 1, 1},     // surrogate
                                           CharCase{"\xF4\x90\x80\x80", 1, 1}, // above U+10FFFF
                                           CharCase{"\xC3\xA9\xA9", 2, 1},     // stray continuation
                                           CharCase{"a\xC5\xBC", 1, 2}), kwerda::test::ReadableName{});

TEST(CodePageCharacters, CutAtBoundaryNeverSplitsAUtf8Character)
{
    const CodePage u = CodePage::utf8();
    // cutAtBoundary returns the longest prefix within the limit that ends between characters. "aż"
    // is 3 bytes and a limit of 2 would split ż, so it gives 1.
    EXPECT_EQ(u.cutAtBoundary("aż", 2), 1u);
    EXPECT_EQ(u.cutAtBoundary("aż", 3), 3u);
    EXPECT_EQ(u.cutAtBoundary("aż", 10), 3u);
    EXPECT_EQ(u.cutAtBoundary("a\xFF\xFF", 2), 2u); // invalid bytes are characters of one byte
    // "€€" is 6 bytes, and a limit of 5 keeps only the first €.
    EXPECT_EQ(u.cutAtBoundary("€€", 5), 3u);
    // windows-1250 treats each byte as a character, so the limit of 2 stands even inside the UTF-8
    // bytes of ż.
    EXPECT_EQ(CodePage::windows1250().cutAtBoundary("aż", 2), 2u);
}

TEST(CodePageCharacters, LettersAndCodePoints)
{
    const CodePage w = CodePage::windows1250();
    const std::string s = "\xB9" "1\xB7";
    // In windows-1250, 0xB9 is a letter while the digit and 0xB7 are not. codePointAt gives the
    // Unicode value of the byte.
    EXPECT_TRUE(w.isLetterAt(s.data(), s.data() + 3));
    EXPECT_FALSE(w.isLetterAt(s.data() + 1, s.data() + 3));
    EXPECT_FALSE(w.isLetterAt(s.data() + 2, s.data() + 3));
    EXPECT_EQ(w.codePointAt(s.data() + 2, s.data() + 3), 0xB7);
    // An unassigned byte gives code point -1 and is no letter.
    EXPECT_EQ(Named("iso-8859-3").codePointAt("\xA5", nullptr), -1);
    EXPECT_FALSE(Named("iso-8859-3").isLetterAt("\xA5", nullptr));

    const CodePage u = CodePage::utf8();
    const std::string t = "ż\xFF";
    EXPECT_TRUE(u.isLetterAt(t.data(), t.data() + t.size()));
    // The two bytes of ż decode to U+017C, and the stray 0xFF after it gives -1.
    EXPECT_EQ(u.codePointAt(t.data(), t.data() + t.size()), 0x17C);
    EXPECT_EQ(u.codePointAt(t.data() + 2, t.data() + t.size()), -1);
    EXPECT_FALSE(u.isLetterAt(t.data() + 2, t.data() + t.size()));
}

// --- case ----------------------------------------------------------------------------

class CodePageCaseTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CodePageCaseTest, PolishLettersChangeCase)
{
    const CodePage cp = Named(GetParam());
    // The digit, the hyphen and ß must come back unchanged in both directions.
    const std::string lower = cp.fromUtf8("zażółć gęślą jaźń 1-ß");
    const std::string upper = cp.fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ 1-ß");
    EXPECT_EQ(cp.upper(lower), upper);
    EXPECT_EQ(cp.lower(upper), lower);
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageCaseTest, ::testing::Values("utf-8", "windows-1250", "iso-8859-2"));

TEST(CodePageCase, InvalidUtf8StaysAsItIs)
{
    // Invalid or truncated UTF-8 is copied as it is, while the valid letters around it change
    // case.
    EXPECT_EQ(CodePage::utf8().upper("a\xFF\xC5"), "A\xFF\xC5");
    EXPECT_EQ(CodePage::utf8().lower("\xE2\x82Ż"), "\xE2\x82ż");
}

// --- PCRE2 tables --------------------------------------------------------------------

TEST(CodePageTables, AsciiHalfEqualsPcre2sOwnTables)
{
    // gtest runs in the "C" locale, where pcre2_maketables gives the ASCII classes.
    const unsigned char* own = pcre2_maketables(nullptr);
    ASSERT_NE(own, nullptr);
    const unsigned char* ours = CodePage::windows1250().pcreTables();
    ASSERT_NE(ours, nullptr);
    // The first 128 entries of lcc, fcc and ctypes must equal PCRE2's own.
    for (size_t b = 0; b < 128; ++b) {
        EXPECT_EQ(ours[kLcc + b], own[kLcc + b]) << "lcc " << b;
        EXPECT_EQ(ours[kFcc + b], own[kFcc + b]) << "fcc " << b;
        EXPECT_EQ(ours[kCtypes + b], own[kCtypes + b]) << "ctype " << b;
    }
    // Each of the ten maps is 32 bytes, and its first 16 hold the bits of bytes 0 to 127, so only
    // those are compared.
    for (size_t map = 0; map < 320; map += 32)
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(ours[kCbits + map + i], own[kCbits + map + i]) << "class " << map / 32 << " byte " << i;
    // pcre2_maketables allocates its tables, which are released with pcre2_maketables_free.
    pcre2_maketables_free(nullptr, own);
}

TEST(CodePageTables, PolishCasePairsAndWordCharactersInWindows1250)
{
    const unsigned char* t = CodePage::windows1250().pcreTables();
    struct Pair {
        unsigned char lower, upper;
    };
    // ą Ą, ż Ż, ś Ś, ź Ź, ł Ł, ó Ó, ę Ę, ć Ć, ń Ń
    for (Pair p : {Pair{0xB9, 0xA5}, Pair{0xBF, 0xAF}, Pair{0x9C, 0x8C}, Pair{0x9F, 0x8F}, Pair{0xB3, 0xA3},
                   Pair{0xF3, 0xD3}, Pair{0xEA, 0xCA}, Pair{0xE6, 0xC6}, Pair{0xF1, 0xD1}}) {
        SCOPED_TRACE(int(p.lower));
        // lcc maps both cases to the lower letter, and fcc maps each case to the other.
        EXPECT_EQ(t[kLcc + p.upper], p.lower);
        EXPECT_EQ(t[kLcc + p.lower], p.lower);
        EXPECT_EQ(t[kFcc + p.upper], p.lower);
        EXPECT_EQ(t[kFcc + p.lower], p.upper);
        EXPECT_TRUE(bit(t, kCbitWord, p.lower));
        EXPECT_TRUE(bit(t, kCbitWord, p.upper));
        EXPECT_TRUE(bit(t, kCbitLower, p.lower));
        EXPECT_TRUE(bit(t, kCbitUpper, p.upper));
        // The upper letter's ctypes entry must carry both the letter bit and the word bit.
        EXPECT_EQ(t[kCtypes + p.upper] & (kCtypeLetter | kCtypeWord), kCtypeLetter | kCtypeWord);
    }
    // The middle dot, the no-break space and the section sign are neither letters nor
    // white space.
    for (unsigned char b : {0xB7, 0xA0, 0xA7}) {
        EXPECT_FALSE(bit(t, kCbitWord, b)) << int(b);
        EXPECT_FALSE(bit(t, kCbitSpace, b)) << int(b);
        EXPECT_EQ(t[kCtypes + b] & (kCtypeLetter | kCtypeWord | kCtypeSpace), 0) << int(b);
        // A byte with no case keeps itself in lcc.
        EXPECT_EQ(t[kLcc + b], b);
    }
}

TEST(CodePageTables, CaseFlipIsSymmetricInEveryCodePageTried)
{
    for (const char* name : {"windows-1250", "iso-8859-2", "windows-1252", "iso-8859-9", "koi8-r", "windows-1251"}) {
        const unsigned char* t = Named(name).pcreTables();
        for (int b = 0; b < 256; ++b) {
            // Applying fcc twice must give the byte back, and flipping must not change the lower
            // case. A byte without a pair passes only if fcc maps it to itself.
            EXPECT_EQ(t[kFcc + t[kFcc + b]], b) << name << " byte " << b;
            EXPECT_EQ(t[kLcc + t[kFcc + b]], t[kLcc + b]) << name << " byte " << b;
        }
    }
}

TEST(CodePageTables, MadeOncePerCodePageEvenFromManyThreads)
{
    // Eight threads ask at once, alternating between two names for the same page. All must get one
    // table pointer, so tables are built once per page and shared whatever name was used.
    std::vector<const unsigned char*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            auto cp = CodePage::byName(i % 2 ? "cp1257" : "windows-1257");
            seen[i] = cp ? cp->pcreTables() : nullptr;
        });
    for (auto& th : threads) th.join();
    ASSERT_NE(seen[0], nullptr);
    for (const unsigned char* p : seen) EXPECT_EQ(p, seen[0]);
    // The alias cp1250 and the windows1250 factory also share one set of tables.
    EXPECT_EQ(Named("cp1250").pcreTables(), CodePage::windows1250().pcreTables());
}

} // namespace
