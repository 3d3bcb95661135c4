#include "search/match_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kwerda;

namespace {

struct EndsCase {
    const char* name;
    const char* pattern;
    bool caseless;
    std::string bytes;
    std::vector<size_t> ends; // every offset just past a match
};

void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }

class MatchEndsTest : public ::testing::TestWithParam<EndsCase> {};

} // namespace

TEST_P(MatchEndsTest, TellsWhereEveryMatchEnds) {
    if (!MatchEnds::Supported()) GTEST_SKIP() << "no Hyperscan in this build or on this processor";
    const EndsCase& c = GetParam();
    MatchEnds ends(c.pattern, c.caseless);
    ASSERT_TRUE(ends.available());
    std::vector<size_t> found = {99}; // cleared first
    ASSERT_TRUE(ends.Find(c.bytes, found));
    EXPECT_EQ(found, c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchEndsTest,
    ::testing::Values(
        // Matches of several lengths from one start all end somewhere.
        EndsCase{"EveryEndOfRepeats", "[A-Z]{2,}_[0-9]+", false, "x AB_12 CD_3\nEF_4", {6, 7, 12, 17}},
        EndsCase{"LineStartsOnly", "^ab", false, "ab\nab x ab", {2, 5}},
        EndsCase{"LineEndsAndTheEnd", "b$", false, "ab\nb x\nab", {2, 9}},
        EndsCase{"Caseless", "abc", true, "ABC aBc abd", {3, 7}},
        EndsCase{"CaseCounts", "abc", false, "ABC aBc abc", {11}},
        EndsCase{"NoMatch", "[0-9]{3}", false, "12 34\n5", {}},
        EndsCase{"EmptyBytes", "a", false, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An expression that matches an empty text is not taken (every offset would end one):
// the expression object then searches alone, and Find tells nothing.
TEST(MatchEnds, AnExpressionMatchingNothingIsNotTaken) {
    MatchEnds ends("a*", false);
    EXPECT_FALSE(ends.available());
    std::vector<size_t> found = {1};
    EXPECT_FALSE(ends.Find("aaa", found));
    EXPECT_TRUE(found.empty());
}
