#include "search/literal_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace kwerda;

namespace {

using Way = LiteralScan::Way;

std::vector<Way> AvailableWays() {
    std::vector<Way> ways;
    for (Way w : {Way::Portable, Way::Sse2, Way::Avx2})
        if (LiteralScan::Available(w)) ways.push_back(w);
    return ways;
}

const char* Name(Way w) { return w == Way::Portable ? "portable" : w == Way::Sse2 ? "SSE2" : "AVX2"; }

constexpr size_t kNone = std::string_view::npos;

// The plain answer: the first start at or after from where every byte of a text is one
// of the two its position accepts.
size_t NaiveFind(const std::vector<ScanText>& texts, std::string_view bytes, size_t from = 0) {
    for (size_t at = from; at <= bytes.size(); ++at)
        for (const ScanText& t : texts) {
            if (at + t.bytes.size() > bytes.size()) continue;
            bool all = true;
            for (size_t i = 0; i < t.bytes.size() && all; ++i) {
                const char partner = t.partners.empty() ? t.bytes[i] : t.partners[i];
                all = bytes[at + i] == t.bytes[i] || bytes[at + i] == partner;
            }
            if (all) return at;
        }
    return kNone;
}

bool NaiveHolds(const std::vector<ScanText>& texts, std::string_view bytes) {
    return NaiveFind(texts, bytes) != kNone;
}

// Partners of ASCII letters: each letter's other case.
std::string AsciiPartners(std::string_view text) {
    std::string p(text);
    for (char& c : p)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c ^= 0x20;
    return p;
}

} // namespace

TEST(LiteralScan, ThePortableWayIsAlwaysThereAndTheScannerTakesTheWidestWay) {
    EXPECT_TRUE(LiteralScan::Available(Way::Portable));
    const LiteralScan scan(std::vector<ScanText>{{"ab", ""}});
    const std::vector<Way> ways = AvailableWays();
    EXPECT_EQ(scan.way(), ways.back());
    // AVX2 is only taken where SSE2 is there too.
    if (LiteralScan::Available(Way::Avx2)) EXPECT_TRUE(LiteralScan::Available(Way::Sse2));
}

struct ScanCase {
    const char* name;
    std::vector<ScanText> texts;
    std::string bytes;
    bool holds;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class LiteralScanCaseTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LiteralScanCaseTest, EveryWayGivesTheExpectedAnswer) {
    const ScanCase& c = GetParam();
    ASSERT_EQ(NaiveHolds(c.texts, c.bytes), c.holds) << "the case itself is wrong";
    const LiteralScan scan(c.texts);
    const size_t first = NaiveFind(c.texts, c.bytes);
    for (Way w : AvailableWays()) {
        EXPECT_EQ(scan.HoldsAny(c.bytes, w), c.holds) << Name(w);
        EXPECT_EQ(scan.Find(c.bytes, 0, w), first) << Name(w);
    }
    EXPECT_EQ(scan.HoldsAny(c.bytes), c.holds);
}

const std::string kLong = "a_rather_long_text_whose_rarest_bytes_stand_far_in_beyond_sixty_four_bytes_QZ";

INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralScanCaseTest,
    ::testing::Values(
        ScanCase{"NoTextsHoldNothing", {}, "anything", false},
        ScanCase{"EmptyTextIsHeldByEmptyBytes", {{"", ""}}, "", true},
        ScanCase{"EmptyTextIsHeldByAnyBytes", {{"", ""}, {"zz", ""}}, "abc", true},
        ScanCase{"EmptyBytesHoldNoText", {{"a", ""}}, "", false},
        ScanCase{"TextLongerThanTheBytes", {{"abcd", ""}}, "abc", false},
        ScanCase{"OneByteTextAlone", {{"q", ""}}, "q", true},
        ScanCase{"OneByteTextLast", {{"q", ""}}, std::string(40, 'x') + "q", true},
        ScanCase{"OneByteTextMissing", {{"q", ""}}, std::string(100, 'x'), false},
        ScanCase{"TwoByteTextSplitByTheEnd", {{"qz", ""}}, std::string(63, 'x') + "q", false},
        ScanCase{"TwoByteTextInOrderOnly", {{"qz", ""}}, std::string(70, 'z') + "zq" + std::string(70, 'q'), false},
        ScanCase{"CaselessLetters", {{"mutex_lock", AsciiPartners("mutex_lock")}}, "x = MuTeX_LoCk;", true},
        ScanCase{"CaselessNeedsEveryPosition", {{"mutex_lock", AsciiPartners("mutex_lock")}}, "MUTEX-LOCK mutex_loc", false},
        // The case partners of a single-byte code page: "ą" 0xB9 and "Ą" 0xA5 differ in
        // more than one bit, "ż" 0xBF and "Ż" 0xAF in one.
        ScanCase{"PartnersDifferingInSeveralBits", {{"\xB9\xB9", "\xA5\xA5"}}, std::string(50, ' ') + "\xA5\xB9", true},
        ScanCase{"PartnersDifferingInSeveralBitsOnly", {{"\xB9\xB9", "\xA5\xA5"}}, std::string(50, ' ') + "\xA5\x99\x9D\xB9", false},
        ScanCase{"PartnersDifferingInOneBit", {{"\xBF" "a", "\xAF" "A"}}, std::string(33, '.') + "\xAF" "a", true},
        // A text of NUL bytes: the bytes scanned are padded with zeros past their end,
        // which must never count.
        ScanCase{"NulTextNotFoundInThePadding", {{std::string(2, '\0'), ""}}, std::string("abc\0", 4), false},
        ScanCase{"NulTextAtTheEnd", {{std::string(2, '\0'), ""}}, std::string(45, 'a') + std::string(2, '\0'), true},
        ScanCase{"HighBytes", {{"\xFF\xFE", ""}}, std::string(31, '\xFF') + "\xFE", true},
        // A later group of texts (four go together) holds the one that is there.
        ScanCase{"ManyTextsTheLastThere",
                 {{"t00", ""}, {"t01", ""}, {"t02", ""}, {"t03", ""}, {"t04", ""}, {"t05", ""}, {"t06", ""},
                  {"t07", ""}, {"t08", ""}, {"t09", ""}, {"t10", ""}, {"t11", ""}, {"t12", ""}, {"t13", ""},
                  {"t14", ""}, {"t15", ""}, {"t16", ""}, {"t17", ""}, {"the last", ""}},
                 std::string(200, 't') + "the last", true},
        ScanCase{"ManyTextsNoneThere",
                 {{"t00", ""}, {"t01", ""}, {"t02", ""}, {"t03", ""}, {"t04", ""}, {"t05", ""}, {"t06", ""}},
                 std::string(200, 't') + "t0 t1", false},
        ScanCase{"TextsOfDifferentLengthsAtTheEnd", {{"long text here", ""}, {"ab", ""}}, std::string(90, '-') + "ab", true},
        // A text longer than the bytes tested in a block, whose rarest bytes lie beyond them.
        ScanCase{"LongTextAtTheEnd", {{kLong, ""}}, std::string(100, 'a') + kLong, true},
        ScanCase{"LongTextCutShort", {{kLong, ""}}, std::string(100, 'a') + kLong.substr(0, kLong.size() - 1), false},
        ScanCase{"LongTextAlone", {{kLong, ""}}, kLong, true},
        ScanCase{"VeryLongTextAfterNearMisses", {{std::string(250, 'a') + "QZ", ""}}, std::string(950, 'a') + "QZ", true},
        ScanCase{"VeryLongTextMissing", {{std::string(250, 'a') + "QZ", ""}}, std::string(950, 'a') + "Q", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each text at every start of bytes of many lengths: around the 16- and 32-byte blocks,
// the very first and the very last start. The bytes around it hold near misses (the text
// with one byte changed), so that the tests of two positions pass where no text stands.
TEST(LiteralScan, TextsAtEveryStartOfBytesOfEveryLength) {
    const std::vector<std::vector<ScanText>> sets = {
        {{"q", ""}},
        {{"qz", ""}},
        {{"k_m", "K_M"}},
        {{"\xB9z\xB9", "\xA5Z\xA5"}},
        {{"spin_lock", ""}, {"mutex_lock", ""}, {"rcu_read_lock", ""}},
        // Texts with the same last bytes, tested together there: of one length, of
        // lengths far apart, caseless.
        {{"spin_lock(", ""}, {"mutex_lock(", ""}, {"rcu_read_lock(", ""}},
        {{"ab_qz", ""}, {"cd_qz", ""}},
        {{"x_qz", ""}, {std::string(60, 'y') + "_qz", ""}},
        {{"spin_lock", AsciiPartners("spin_lock")}, {"mutex_lock", AsciiPartners("mutex_lock")}},
        {{"mutex_lock", AsciiPartners("mutex_lock")}, {"\xE2\x84\xAA", ""}},
        {{"ab", ""}, {"cd", ""}, {"ef", ""}, {"gh", ""}, {"ij", ""}, {"kl", ""}},
        {{kLong, ""}},
    };
    const std::vector<Way> ways = AvailableWays();
    int compared = 0;
    for (const auto& texts : sets) {
        const LiteralScan scan(texts);
        for (const ScanText& t : texts) {
            // A near miss: the text with its last byte changed to one no text accepts there.
            std::string miss = t.bytes;
            miss.back() = '#';
            for (size_t size : {t.bytes.size(), size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32}, size_t{33},
                                size_t{47}, size_t{63}, size_t{64}, size_t{65}, size_t{95}, size_t{96}, size_t{97},
                                size_t{130}, size_t{200}}) {
                if (size < t.bytes.size()) continue;
                std::string filler;
                while (filler.size() < size) filler += miss + "-";
                filler.resize(size);
                ASSERT_FALSE(NaiveHolds(texts, filler)) << "filler holds a text";
                for (Way w : ways) ASSERT_FALSE(scan.HoldsAny(filler, w)) << Name(w) << " size " << size;
                for (size_t at = 0; at + t.bytes.size() <= size; ++at) {
                    std::string bytes = filler;
                    bytes.replace(at, t.bytes.size(), t.bytes);
                    // Where the text is caseless, its other case stands there.
                    std::string other = filler;
                    other.replace(at, t.bytes.size(), t.partners.empty() ? t.bytes : t.partners);
                    const size_t first = NaiveFind(texts, bytes), otherFirst = NaiveFind(texts, other);
                    ASSERT_LE(first, at);
                    for (Way w : ways) {
                        ASSERT_TRUE(scan.HoldsAny(bytes, w)) << Name(w) << " size " << size << " at " << at;
                        ASSERT_TRUE(scan.HoldsAny(other, w)) << Name(w) << " size " << size << " at " << at;
                        ASSERT_EQ(scan.Find(bytes, 0, w), first) << Name(w) << " size " << size << " at " << at;
                        ASSERT_EQ(scan.Find(other, 0, w), otherFirst) << Name(w) << " size " << size << " at " << at;
                        // From just past it, the next one (if any) lies beyond.
                        ASSERT_EQ(scan.Find(bytes, first + 1, w), NaiveFind(texts, bytes, first + 1))
                            << Name(w) << " size " << size << " at " << at;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// Generated texts and bytes from a small alphabet (so that texts stand there often and
// the two tested bytes pass often where they do not): every way gives the plain answer.
TEST(LiteralScan, EveryWayGivesThePlainAnswerOnGeneratedInputs) {
    std::mt19937 random(20261213);
    // Bytes and their partners: letters, a pair differing in several bits, NUL, and
    // bytes without partner.
    const std::string alphabet("aAbB\xB9\xA5\0_x", 9);
    auto partnerOf = [](char c) -> char {
        switch (c) {
        case 'a': return 'A';
        case 'A': return 'a';
        case 'b': return 'B';
        case 'B': return 'b';
        case '\xB9': return '\xA5';
        case '\xA5': return '\xB9';
        default: return c;
        }
    };
    const std::vector<Way> ways = AvailableWays();
    int held = 0, notHeld = 0;
    for (int n = 0; n < 3000; ++n) {
        std::vector<ScanText> texts(1 + random() % 7);
        const bool caseless = random() % 2;
        const size_t maxLength = random() % 4 == 0 ? 80 : 6;
        for (ScanText& t : texts) {
            const size_t length = 1 + random() % maxLength;
            for (size_t i = 0; i < length; ++i) t.bytes += alphabet[random() % alphabet.size()];
            if (caseless)
                for (char c : t.bytes) t.partners += partnerOf(c);
        }
        std::string bytes;
        const size_t size = random() % 300;
        for (size_t i = 0; i < size; ++i) bytes += alphabet[random() % (random() % 2 ? 3 : alphabet.size())];
        // Often one text, or its other case, near a block edge or an end.
        if (random() % 2 && !bytes.empty()) {
            const ScanText& t = texts[random() % texts.size()];
            const std::string& put = caseless && random() % 2 ? t.partners : t.bytes;
            const size_t at = random() % bytes.size();
            bytes.replace(at, std::min(put.size(), bytes.size() - at), put.substr(0, std::min(put.size(), bytes.size() - at)));
        }
        const size_t first = NaiveFind(texts, bytes);
        const bool expected = first != kNone;
        (expected ? held : notHeld)++;
        const LiteralScan scan(texts);
        const size_t from = random() % (bytes.size() + 1);
        const size_t firstFrom = NaiveFind(texts, bytes, from);
        for (Way w : ways) {
            ASSERT_EQ(scan.HoldsAny(bytes, w), expected) << Name(w) << " case " << n;
            ASSERT_EQ(scan.Find(bytes, 0, w), first) << Name(w) << " case " << n;
            ASSERT_EQ(scan.Find(bytes, from, w), firstFrom) << Name(w) << " case " << n << " from " << from;
        }
        // A cursor gives every start in turn, also when asked from a start short of the
        // one it gave last.
        LiteralScan::Cursor cursor(scan, bytes);
        for (size_t at = 0, turn = 0; at <= bytes.size(); ++turn) {
            const size_t got = cursor.next(at);
            ASSERT_EQ(got, NaiveFind(texts, bytes, at)) << "case " << n << " from " << at;
            if (got == kNone) break;
            at = turn % 3 == 2 && got > at ? at + (got - at) / 2 + 1 : got + 1;
        }
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(held, 500);
    EXPECT_GT(notHeld, 500);
}

// The bytes may lie anywhere in memory: a text is found at every alignment.
TEST(LiteralScan, EveryAlignmentOfTheBytes) {
    const LiteralScan scan({{"needle", AsciiPartners("needle")}, {"pin", ""}});
    std::string storage(256, '.');
    for (size_t offset = 0; offset < 40; ++offset)
        for (size_t at : {size_t{0}, size_t{25}, size_t{58}, size_t{94}}) {
            std::string bytes = storage;
            bytes.replace(offset + at, 6, "NEEDLE");
            const std::string_view view = std::string_view(bytes).substr(offset, 100);
            for (Way w : AvailableWays()) {
                EXPECT_TRUE(scan.HoldsAny(view, w)) << Name(w) << " offset " << offset << " at " << at;
                EXPECT_FALSE(scan.HoldsAny(view.substr(0, at + 5), w)) << Name(w) << " offset " << offset;
            }
        }
}

TEST(LiteralScan, LongestIsTheLongestTextAndEmptyMeansNoTexts) {
    EXPECT_TRUE(LiteralScan().empty());
    EXPECT_EQ(LiteralScan().longest(), 0u);
    EXPECT_FALSE(LiteralScan().HoldsAny("x"));
    const LiteralScan scan({{"ab", ""}, {"abcde", ""}, {"x", ""}});
    EXPECT_FALSE(scan.empty());
    EXPECT_EQ(scan.longest(), 5u);
    EXPECT_FALSE(LiteralScan(std::vector<ScanText>{{"", ""}}).empty());
}

// Counting a byte: every way gives the plain count, at every length and alignment, where
// the counters must be summed before they wrap (runs of 255 and 256 blocks of the byte),
// and for a byte with the high bit set.
TEST(CountByte, EveryWayGivesThePlainCountAtEveryLengthAndAlignment) {
    std::mt19937 gen(7);
    std::string random(20000, '\0');
    for (char& c : random) c = "\n\nab\xff"[gen() % 5];
    const std::string runs = std::string(255 * 32, '\n') + "x" + std::string(256 * 32 + 17, '\n');
    for (const std::string* source : std::initializer_list<const std::string*>{&random, &runs})
        for (char c : {'\n', '\xff', 'z'})
            for (size_t from = 0; from < 40; ++from)
                for (size_t len : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(31), size_t(33), size_t(100),
                                   size_t(4095), source->size() - 40}) {
                    const std::string_view bytes = std::string_view(*source).substr(from, len);
                    const size_t plain = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), c));
                    for (Way w : AvailableWays())
                        ASSERT_EQ(CountByte(bytes, c, w), plain) << Name(w) << " from " << from << " length " << len;
                    ASSERT_EQ(CountByte(bytes, c), plain);
                    // Counted with a look for two other bytes in the same pass: 'b' where
                    // the random bytes have it, 'x' only in the middle of the runs (seen in
                    // a vector or in the tail), '\r' and '\0' nowhere.
                    for (auto [other, another] : {std::pair{'b', '\r'}, std::pair{'\r', 'b'}, std::pair{'\0', 'x'},
                                                  std::pair{'\r', '\0'}}) {
                        const bool holds = bytes.find(other) != std::string_view::npos ||
                                           bytes.find(another) != std::string_view::npos;
                        for (Way w : AvailableWays()) {
                            bool seen = !holds;
                            ASSERT_EQ(CountByte(bytes, c, other, another, &seen, w), plain) << Name(w);
                            ASSERT_EQ(seen, holds) << Name(w) << " " << int(other) << " " << int(another) << " from "
                                                   << from << " length " << len;
                        }
                    }
                }
}
