#pragma once
// A scanner that tells whether and where bytes hold one of a few literal texts, each position of
// a text accepting one byte value or two (a byte and its case partner). Made once, it
// serves any number of threads: its methods are const and it keeps no state between
// calls.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

// One text to look for: at position i the byte bytes[i] or the byte partners[i] (the
// same byte where only one is accepted). partners is either empty (every position
// accepts its byte alone) or as long as bytes.
struct ScanText {
    std::string bytes;
    std::string partners;
};

class LiteralScan {
public:
    // The ways of scanning. Every way gives the same answers; Portable needs nothing of
    // the processor, the others only where Available says so.
    enum class Way { Portable, Sse2, Avx2 };

    // A scanner that holds no texts: HoldsAny is false for every input.
    LiteralScan() = default;
    // A scanner for texts, scanning the widest way this processor has. An empty text
    // is held by any input, the empty one too.
    explicit LiteralScan(std::vector<ScanText> texts);

    // True when the scanner was given no texts.
    bool empty() const { return texts_.empty() && !holdsEmpty_; }
    // The length of the longest text (0 when there are none): a text that two parts of
    // a file share is whole in the second when the parts overlap by one byte less.
    size_t longest() const { return longest_; }

    // True if and only if one of the texts stands somewhere in bytes.
    bool HoldsAny(std::string_view bytes) const { return HoldsAny(bytes, way_); }
    // The same, scanning one given way (Portable where the way is not available).
    bool HoldsAny(std::string_view bytes, Way way) const;

    // The first start at or after from where one of the texts stands, or npos.
    size_t Find(std::string_view bytes, size_t from = 0) const { return Find(bytes, from, way_); }
    size_t Find(std::string_view bytes, size_t from, Way way) const;
    // True when one of the texts is empty: every start holds it.
    bool holdsEmpty() const { return holdsEmpty_; }

    // The texts of one buffer from left to right: next(from) gives the first start at or
    // after from where one of them stands (npos: none), from never going back between
    // calls. Each group of texts scans the bytes only once in all.
    class Cursor {
    public:
        Cursor(const LiteralScan& scan, std::string_view bytes);
        size_t next(size_t from);

    private:
        const LiteralScan& scan_;
        std::string_view bytes_;
        std::vector<size_t> next_; // each group's first start found, npos when none is left
        std::vector<bool> valid_;  // whether next_ has been found
    };

    // True when this build and this processor can scan that way.
    static bool Available(Way way);
    // The way HoldsAny(bytes) scans.
    Way way() const { return way_; }

    // One text as it is scanned: the accepted bytes of each position, and the two
    // positions whose bytes are tested first (the least common ones among its first 64,
    // apart when they can be).
    struct Text {
        std::string lo, hi; // the accepted bytes at each position (lo[i] == hi[i] when one)
        bool single = true; // every position accepts one byte
        size_t first = 0, second = 0;
    };
    // How the tested positions of a group of texts are compared in a block: each with
    // one byte; each with one byte after setting the one bit where its two accepted
    // bytes differ; or each with two bytes.
    enum class Test { OneByte, OneBit, TwoBytes };
    // Texts scanned together in one pass over the bytes.
    struct Group {
        size_t from = 0, count = 0; // texts_[from, from + count)
        size_t shortest = 0;        // the shortest text's length
        size_t farthest = 0;        // the largest tested position
        Test test = Test::OneByte;
        // Where every text of the group accepts the same bytes at two places counted back
        // from its end, whether a text stands somewhere is told by one test of those two
        // places for all of them: at[k] in a window as long as the shortest text, which
        // accepts lo[k] or hi[k] there.
        bool shared = false;
        size_t at[2] = {0, 0};
        unsigned char lo[2] = {0, 0}, hi[2] = {0, 0};
        Test sharedTest = Test::OneByte;
    };

private:
    // The first start where one of a group's texts stands in [begin, begin + size), or
    // npos.
    size_t FindInGroup(const Group& g, const unsigned char* begin, size_t size, Way way) const;
    // Whether one of a group's texts stands in [begin, begin + size): by its shared test
    // where it has one.
    bool HoldsInGroup(const Group& g, const unsigned char* begin, size_t size, Way way) const;
    // Gives a group its shared test where one serves.
    void ShareTests(Group& g) const;

    std::vector<Text> texts_;
    std::vector<Group> groups_;
    size_t longest_ = 0;
    bool holdsEmpty_ = false;
    Way way_ = Way::Portable;
};

// The number of bytes of bytes equal to c, counted the widest way this processor has,
// or the way asked for (where the processor lacks it, a narrower one).
size_t CountByte(std::string_view bytes, char c);
size_t CountByte(std::string_view bytes, char c, LiteralScan::Way way);
// The same, and in the same pass whether bytes hold the byte other or another
// (*holdsOther).
size_t CountByte(std::string_view bytes, char c, char other, char another, bool* holdsOther);
size_t CountByte(std::string_view bytes, char c, char other, char another, bool* holdsOther,
                 LiteralScan::Way way);

} // namespace kwerda
