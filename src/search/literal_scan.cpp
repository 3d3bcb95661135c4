#include "search/literal_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && !defined(KWERDA_PORTABLE_SCAN)
#define KWERDA_SCAN_SIMD 1
#include <immintrin.h>
#else
#define KWERDA_SCAN_SIMD 0
#endif

namespace kwerda {

namespace {

// How common each byte is in source code and text: 8 steps for each doubling, 0 for a
// byte never seen. Measured over a Linux source tree with some text in other code pages
// and a few binary files: the blank is the most common byte, then '_', 'e' and 't'.
constexpr std::array<uint8_t, 256> kByteScore = {
    146, 101,  97, 102,  89,  88,  88,  90,  95, 213, 213,  83,  87,  85,  84,  88,
     87,  83,  81,  82,  84,  84,  82,  83,  84,  82,  81,  85,  85,  82,  83,  85,
    236, 166, 190, 193, 155, 168, 180, 159, 198, 198, 198, 171, 202, 196, 189, 192,
    212, 199, 196, 191, 189, 184, 185, 180, 186, 178, 181, 198, 178, 195, 191, 146,
    162, 206, 193, 206, 202, 208, 200, 195, 191, 205, 152, 187, 202, 201, 202, 200,
    203, 174, 205, 206, 206, 194, 190, 183, 189, 183, 169, 174, 172, 174, 136, 223,
    150, 210, 196, 208, 209, 219, 206, 197, 198, 213, 162, 190, 205, 202, 211, 208,
    204, 179, 212, 211, 215, 204, 196, 188, 201, 188, 173, 184, 169, 184, 148,  82,
    139, 131, 134, 127, 134, 128, 126, 125, 130, 127, 124, 127, 134, 126, 121, 130,
    125, 119, 113, 118, 130, 125, 125, 122, 126, 125, 133, 124, 133, 124, 119, 121,
    128, 126, 118, 117, 125, 125, 122, 122, 132, 118, 121, 117, 118, 124, 129, 130,
    129, 118, 114, 119, 121, 114, 123, 118, 136, 123, 131, 131, 135, 129, 121, 127,
     88,  82, 110, 112,  85,  90,  82,  81,  82,  82,  80,  81,  82,  80,  83,  81,
     90,  88,  81,  80,  82,  79,  81,  80,  81,  79,  80,  77,  82,  80,  80,  82,
     85,  82, 120, 135, 143, 149, 145, 143, 139, 135, 109, 124, 126, 111,  82, 129,
     84,  83,  81,  83,  83,  81,  79,  81,  84,  81,  82,  81,  82,  79,  84,  90,
};

// The share of positions that hold one of the bytes, up to a common factor.
double Weight(unsigned char lo, unsigned char hi) {
    double w = std::exp2(kByteScore[lo] / 8.0);
    if (hi != lo) w += std::exp2(kByteScore[hi] / 8.0);
    return w;
}

// The positions of a text tested in a block lie within its first bytes.
constexpr size_t kTestReach = 64;

using Text = LiteralScan::Text;
using Group = LiteralScan::Group;
using Test = LiteralScan::Test;

inline unsigned char Lo(const Text& t, size_t i) { return static_cast<unsigned char>(t.lo[i]); }
inline unsigned char Hi(const Text& t, size_t i) { return static_cast<unsigned char>(t.hi[i]); }

// True when the text stands at at (which has room for it).
inline bool TextAt(const Text& t, const unsigned char* at) {
    if (t.single) return std::memcmp(at, t.lo.data(), t.lo.size()) == 0;
    for (size_t i = 0; i < t.lo.size(); ++i)
        if (at[i] != Lo(t, i) && at[i] != Hi(t, i)) return false;
    return true;
}

// The way a position's accepted bytes are tested in a block.
Test TestFor(const Text& t, size_t i) {
    const unsigned char diff = Lo(t, i) ^ Hi(t, i);
    if (diff == 0) return Test::OneByte;
    return (diff & (diff - 1)) == 0 ? Test::OneBit : Test::TwoBytes;
}

constexpr size_t kNone = std::string_view::npos;

// Each text by memchr of the bytes its least common position accepts, compared whole
// where one is found: the first start of any of them, or kNone.
size_t PortableScan(const Text* texts, size_t count, const unsigned char* begin, size_t size) {
    size_t first = kNone;
    for (const Text* t = texts; t != texts + count && first != 0; ++t) {
        const size_t len = t->lo.size();
        if (len > size) continue;
        const size_t f = t->first;
        for (const unsigned char c : {Lo(*t, f), Hi(*t, f)}) {
            if (first == 0) break;
            const unsigned char* from = begin + f;
            // Only starts before the first one found so far count.
            const unsigned char* const last = begin + std::min(size - len, first == kNone ? size : first - 1) + f;
            while (from <= last) {
                const auto* hit = static_cast<const unsigned char*>(std::memchr(from, c, size_t(last - from) + 1));
                if (!hit) break;
                if (TextAt(*t, hit - f)) {
                    first = size_t(hit - f - begin);
                    break;
                }
                from = hit + 1;
            }
            if (Lo(*t, f) == Hi(*t, f)) break;
        }
    }
    return first;
}

// The widest way of scanning this processor has, found once.
LiteralScan::Way WidestWay() {
    static const LiteralScan::Way widest = LiteralScan::Available(LiteralScan::Way::Avx2)   ? LiteralScan::Way::Avx2
                                           : LiteralScan::Available(LiteralScan::Way::Sse2) ? LiteralScan::Way::Sse2
                                                                                            : LiteralScan::Way::Portable;
    return widest;
}

} // namespace

LiteralScan::LiteralScan(std::vector<ScanText> texts) {
    for (ScanText& s : texts) {
        if (s.bytes.empty()) {
            holdsEmpty_ = true;
            continue;
        }
        Text t;
        t.lo = std::move(s.bytes);
        t.hi = s.partners.size() == t.lo.size() ? std::move(s.partners) : t.lo;
        t.single = t.lo == t.hi;
        const size_t n = t.lo.size();
        auto weight = [&](size_t i) { return Weight(Lo(t, i), Hi(t, i)); };
        // The least common position first; the second least common one next, where a
        // neighbour counts as twice as common (neighbouring bytes go together often, as
        // the "_l" of "_lock"). Both among the first bytes of a long text, so that the
        // blocks reach the end of the bytes (see Blocks).
        const size_t reach = std::min(n, kTestReach);
        for (size_t i = 1; i < reach; ++i)
            if (weight(i) < weight(t.first)) t.first = i;
        t.second = t.first;
        double best = 0;
        for (size_t i = 0; i < reach; ++i) {
            if (i == t.first) continue;
            const size_t apart = i > t.first ? i - t.first : t.first - i;
            const double w = weight(i) * (apart == 1 ? 2 : 1);
            if (t.second == t.first || w < best) {
                t.second = i;
                best = w;
            }
        }
        longest_ = std::max(longest_, n);
        texts_.push_back(std::move(t));
    }
    // Groups of up to four texts, whose tests a block keeps at hand.
    constexpr size_t kGroupTexts = 4;
    for (size_t from = 0; from < texts_.size(); from += kGroupTexts) {
        Group g;
        g.from = from;
        g.count = std::min(kGroupTexts, texts_.size() - from);
        g.shortest = texts_[from].lo.size();
        for (size_t i = from; i < from + g.count; ++i) {
            const Text& t = texts_[i];
            g.shortest = std::min(g.shortest, t.lo.size());
            g.farthest = std::max({g.farthest, t.first, t.second});
            g.test = std::max({g.test, TestFor(t, t.first), TestFor(t, t.second)});
        }
        ShareTests(g);
        groups_.push_back(g);
    }
    way_ = WidestWay();
}

void LiteralScan::ShareTests(Group& g) const {
    if (g.count < 2) return;
    const size_t window = g.shortest;
    // The places, counted back from the ends (0 the last byte), where every text accepts
    // the same bytes; within the first bytes of the window, like every tested position.
    std::vector<size_t> places;
    const Text& first = texts_[g.from];
    for (size_t back = 0; back < window; ++back) {
        if (window - 1 - back >= kTestReach) break;
        const size_t at = first.lo.size() - 1 - back;
        bool same = true;
        for (size_t i = g.from + 1; i < g.from + g.count && same; ++i) {
            const Text& t = texts_[i];
            const size_t there = t.lo.size() - 1 - back;
            same = t.lo[there] == first.lo[at] && t.hi[there] == first.hi[at];
        }
        if (same) places.push_back(back);
    }
    if (places.size() < 2) return;
    auto weight = [&](size_t back) {
        const size_t at = first.lo.size() - 1 - back;
        return Weight(Lo(first, at), Hi(first, at));
    };
    // The least common place, and the next least common one (a neighbour counting as
    // twice as common), as for a single text.
    size_t a = places[0];
    for (size_t back : places)
        if (weight(back) < weight(a)) a = back;
    size_t b = a;
    double best = 0;
    for (size_t back : places) {
        if (back == a) continue;
        const size_t apart = back > a ? back - a : a - back;
        const double w = weight(back) * (apart == 1 ? 2 : 1);
        if (b == a || w < best) {
            b = back;
            best = w;
        }
    }
    // Shared when its two places pass about as seldom as the texts' own ones do.
    double own = 0;
    for (size_t i = g.from; i < g.from + g.count; ++i) {
        const Text& t = texts_[i];
        own = std::max(own, Weight(Lo(t, t.first), Hi(t, t.first)) * Weight(Lo(t, t.second), Hi(t, t.second)));
    }
    if (weight(a) * best > 4 * own) return;
    g.shared = true;
    size_t k = 0;
    for (size_t back : {a, b}) {
        const size_t at = first.lo.size() - 1 - back;
        g.at[k] = window - 1 - back;
        g.lo[k] = Lo(first, at);
        g.hi[k] = Hi(first, at);
        const unsigned char diff = g.lo[k] ^ g.hi[k];
        g.sharedTest = std::max(g.sharedTest, diff == 0 ? Test::OneByte : (diff & (diff - 1)) == 0 ? Test::OneBit : Test::TwoBytes);
        ++k;
    }
}

bool LiteralScan::Available(Way way) {
    switch (way) {
    case Way::Portable:
        return true;
#if KWERDA_SCAN_SIMD
    case Way::Sse2:
        return true;
    case Way::Avx2:
        return __builtin_cpu_supports("avx2");
#else
    case Way::Sse2:
    case Way::Avx2:
        return false;
#endif
    }
    return false;
}

#if KWERDA_SCAN_SIMD

// The block scans: a block of W starts (16 or 32) tests the two chosen positions of each
// text of a group at once, one unaligned load for each, and compares a text whole only
// at the starts where both held an accepted byte. The tests are made for a group's
// number of texts and kind of test, so that they stay in registers.
namespace {

// Runs block(base, size, at) over every start of the bytes, width starts at a time,
// until it finds a text; gives the first start where one stands, or kNone. The last starts, where the loads of a whole block would pass
// the end, are tested in a buffer of zeros with room for the loads of their blocks:
// bytes beyond the end may pass the tests of two positions but never a whole
// comparison, which is bounded by the bytes copied. Inlined into each block scan, so
// that block is too.
constexpr size_t kPadBuffer = 256;
static_assert(kPadBuffer >= 2 * (kTestReach + 32), "room for the last blocks");

template <class Block>
__attribute__((always_inline)) inline size_t Blocks(const Group& g, const unsigned char* begin, size_t size,
                                                    size_t width, Block&& block) {
    size_t at = 0;
    if (size >= g.farthest + width)
        for (const size_t last = size - g.farthest - width; at <= last; at += width)
            if (const size_t found = block(begin, size, at); found != kNone) return found;
    if (at + g.shortest > size) return kNone;
    alignas(32) unsigned char pad[kPadBuffer] = {};
    const size_t left = size - at; // less than g.farthest + width
    std::memcpy(pad, begin + at, left);
    for (size_t from = 0; from < left; from += width)
        if (const size_t found = block(pad, left, from); found != kNone) return at + found;
    return kNone;
}

// The bytes a position is compared with in a block: want (after setting orBits), or
// want and other.
struct Probe {
    unsigned char orBits, want, other;
};

template <Test K>
Probe ProbeFor(const Text& t, size_t i) {
    const unsigned char lo = Lo(t, i), hi = Hi(t, i);
    if constexpr (K == Test::OneBit) return {static_cast<unsigned char>(lo ^ hi), static_cast<unsigned char>(lo | hi), 0};
    return {0, lo, hi};
}

// The first start of a block where the two tests of text t both held (bits of hits)
// and the text stands whole, or kNone.
inline size_t Confirm(const Text& t, uint32_t hits, const unsigned char* base, size_t size, size_t at) {
    while (hits) {
        const size_t start = at + size_t(__builtin_ctz(hits));
        if (start + t.lo.size() <= size && TextAt(t, base + start)) return start;
        hits &= hits - 1;
    }
    return kNone;
}

// The first start of a block where one of a group's texts stands (kNone: none); both
// tells where each text's two tests held.
template <size_t N, class Both>
__attribute__((always_inline)) inline size_t FirstInBlock(const Text* texts, Both&& both, const unsigned char* base,
                                                          size_t size, size_t from) {
    size_t first = kNone;
    for (size_t i = 0; i < N; ++i) first = std::min(first, Confirm(texts[i], both(i), base, size, from));
    return first;
}

template <size_t N, Test K>
size_t Sse2Group(const Text* texts, const Group& g, const unsigned char* begin, size_t size) {
    __m128i orBits[2][N], want[2][N], other[2][N];
    size_t at[2][N];
    for (size_t i = 0; i < N; ++i)
        for (size_t k = 0; k < 2; ++k) {
            at[k][i] = k == 0 ? texts[i].first : texts[i].second;
            const Probe p = ProbeFor<K>(texts[i], at[k][i]);
            orBits[k][i] = _mm_set1_epi8(char(p.orBits));
            want[k][i] = _mm_set1_epi8(char(p.want));
            other[k][i] = _mm_set1_epi8(char(p.other));
        }
    auto test = [&](size_t k, size_t i, const unsigned char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at[k][i]));
        if constexpr (K == Test::OneByte) return _mm_cmpeq_epi8(v, want[k][i]);
        if constexpr (K == Test::OneBit) return _mm_cmpeq_epi8(_mm_or_si128(v, orBits[k][i]), want[k][i]);
        return _mm_or_si128(_mm_cmpeq_epi8(v, want[k][i]), _mm_cmpeq_epi8(v, other[k][i]));
    };
    auto both = [&](size_t i, const unsigned char* p) { return _mm_and_si128(test(0, i, p), test(1, i, p)); };
    return Blocks(g, begin, size, 16, [&](const unsigned char* base, size_t size, size_t from) {
        const unsigned char* const p = base + from;
        __m128i any = both(0, p);
        for (size_t i = 1; i < N; ++i) any = _mm_or_si128(any, both(i, p));
        if (_mm_movemask_epi8(any) == 0) return kNone;
        return FirstInBlock<N>(texts, [&](size_t i) { return uint32_t(_mm_movemask_epi8(both(i, p))); }, base, size,
                               from);
    });
}

template <size_t N, Test K>
__attribute__((target("avx2"))) size_t Avx2Group(const Text* texts, const Group& g, const unsigned char* begin,
                                                size_t size) {
    __m256i orBits[2][N], want[2][N], other[2][N];
    size_t at[2][N];
    for (size_t i = 0; i < N; ++i)
        for (size_t k = 0; k < 2; ++k) {
            at[k][i] = k == 0 ? texts[i].first : texts[i].second;
            const Probe p = ProbeFor<K>(texts[i], at[k][i]);
            orBits[k][i] = _mm256_set1_epi8(char(p.orBits));
            want[k][i] = _mm256_set1_epi8(char(p.want));
            other[k][i] = _mm256_set1_epi8(char(p.other));
        }
    auto test = [&](size_t k, size_t i, const unsigned char* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at[k][i]));
        if constexpr (K == Test::OneByte) return _mm256_cmpeq_epi8(v, want[k][i]);
        if constexpr (K == Test::OneBit) return _mm256_cmpeq_epi8(_mm256_or_si256(v, orBits[k][i]), want[k][i]);
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, want[k][i]), _mm256_cmpeq_epi8(v, other[k][i]));
    };
    auto both = [&](size_t i, const unsigned char* p) __attribute__((target("avx2"))) {
        return _mm256_and_si256(test(0, i, p), test(1, i, p));
    };
    auto block = [&](const unsigned char* base, size_t size, size_t from) __attribute__((target("avx2"))) {
        const unsigned char* const p = base + from;
        __m256i any = both(0, p);
        for (size_t i = 1; i < N; ++i) any = _mm256_or_si256(any, both(i, p));
        if (_mm256_testz_si256(any, any)) return kNone;
        return FirstInBlock<N>(
            texts, [&](size_t i) __attribute__((target("avx2"))) { return uint32_t(_mm256_movemask_epi8(both(i, p))); },
            base, size, from);
    };
    // Two blocks a turn while both have room, the loop's own work halved; then the rest.
    size_t from = 0;
    if (size >= g.farthest + 64)
        for (const size_t last = size - g.farthest - 64; from <= last; from += 64) {
            const unsigned char* const p = begin + from;
            __m256i any = _mm256_or_si256(both(0, p), both(0, p + 32));
            for (size_t i = 1; i < N; ++i) any = _mm256_or_si256(any, _mm256_or_si256(both(i, p), both(i, p + 32)));
            if (_mm256_testz_si256(any, any)) continue;
            if (const size_t found = block(begin, size, from); found != kNone) return found;
            if (const size_t found = block(begin, size, from + 32); found != kNone) return found;
        }
    const size_t found = Blocks(g, begin + from, size - from, 32, block);
    return found == kNone ? kNone : from + found;
}

// One group, scanned by the block scan made for its number of texts and kind of test.
template <template <size_t, Test> class Scan>
size_t GroupScan(const Text* texts, const Group& g, const unsigned char* begin, size_t size) {
    auto byCount = [&]<Test K>() {
        switch (g.count) {
        case 1: return Scan<1, K>::Run(texts, g, begin, size);
        case 2: return Scan<2, K>::Run(texts, g, begin, size);
        case 3: return Scan<3, K>::Run(texts, g, begin, size);
        default: return Scan<4, K>::Run(texts, g, begin, size);
        }
    };
    switch (g.test) {
    case Test::OneByte: return byCount.template operator()<Test::OneByte>();
    case Test::OneBit: return byCount.template operator()<Test::OneBit>();
    default: return byCount.template operator()<Test::TwoBytes>();
    }
}

template <size_t N, Test K>
struct Sse2Scan {
    static size_t Run(const Text* t, const Group& g, const unsigned char* b, size_t s) { return Sse2Group<N, K>(t, g, b, s); }
};
template <size_t N, Test K>
struct Avx2Scan {
    static size_t Run(const Text* t, const Group& g, const unsigned char* b, size_t s) { return Avx2Group<N, K>(t, g, b, s); }
};

// A group's shared test over windows as long as its shortest text, W starts at a time
// (load(p, k) compares the W bytes at p with place k): a window that passes holds a text
// when one of them ends where the window ends and stands whole in the bytes. The last
// windows are tested in a buffer of zeros, their texts compared in the bytes themselves.
template <size_t W, class Load>
__attribute__((always_inline)) inline bool SharedWindows(const Text* texts, const Group& g, const unsigned char* begin,
                                                         size_t size, Load&& load) {
    const size_t window = g.shortest, farthest = std::max(g.at[0], g.at[1]);
    auto confirm = [&](uint32_t passed, size_t from) {
        for (; passed; passed &= passed - 1) {
            const size_t w = from + size_t(__builtin_ctz(passed));
            if (w + window > size) return false; // and so are the windows after it
            for (size_t i = 0; i < g.count; ++i) {
                const size_t longer = texts[i].lo.size() - window;
                if (w >= longer && TextAt(texts[i], begin + w - longer)) return true;
            }
        }
        return false;
    };
    size_t at = 0;
    if (size >= farthest + W)
        for (const size_t last = size - farthest - W; at <= last; at += W)
            if (const uint32_t passed = load(begin + at); passed && confirm(passed, at)) return true;
    if (at + window > size) return false;
    alignas(32) unsigned char pad[kPadBuffer] = {};
    const size_t left = size - at; // less than farthest + W
    std::memcpy(pad, begin + at, left);
    for (size_t from = 0; from < left; from += W)
        if (const uint32_t passed = load(pad + from); passed && confirm(passed, at + from)) return true;
    return false;
}

template <Test K>
bool Sse2Shared(const Text* texts, const Group& g, const unsigned char* begin, size_t size) {
    __m128i orBits[2], want[2], other[2];
    for (size_t k = 0; k < 2; ++k) {
        const bool oneBit = K == Test::OneBit;
        orBits[k] = _mm_set1_epi8(char(oneBit ? g.lo[k] ^ g.hi[k] : 0));
        want[k] = _mm_set1_epi8(char(oneBit ? g.lo[k] | g.hi[k] : g.lo[k]));
        other[k] = _mm_set1_epi8(char(g.hi[k]));
    }
    auto test = [&](size_t k, const unsigned char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + g.at[k]));
        if constexpr (K == Test::OneByte) return _mm_cmpeq_epi8(v, want[k]);
        if constexpr (K == Test::OneBit) return _mm_cmpeq_epi8(_mm_or_si128(v, orBits[k]), want[k]);
        return _mm_or_si128(_mm_cmpeq_epi8(v, want[k]), _mm_cmpeq_epi8(v, other[k]));
    };
    return SharedWindows<16>(texts, g, begin, size, [&](const unsigned char* p) {
        return uint32_t(_mm_movemask_epi8(_mm_and_si128(test(0, p), test(1, p))));
    });
}

template <Test K>
__attribute__((target("avx2"))) bool Avx2Shared(const Text* texts, const Group& g, const unsigned char* begin,
                                                size_t size) {
    __m256i orBits[2], want[2], other[2];
    for (size_t k = 0; k < 2; ++k) {
        const bool oneBit = K == Test::OneBit;
        orBits[k] = _mm256_set1_epi8(char(oneBit ? g.lo[k] ^ g.hi[k] : 0));
        want[k] = _mm256_set1_epi8(char(oneBit ? g.lo[k] | g.hi[k] : g.lo[k]));
        other[k] = _mm256_set1_epi8(char(g.hi[k]));
    }
    auto test = [&](size_t k, const unsigned char* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + g.at[k]));
        if constexpr (K == Test::OneByte) return _mm256_cmpeq_epi8(v, want[k]);
        if constexpr (K == Test::OneBit) return _mm256_cmpeq_epi8(_mm256_or_si256(v, orBits[k]), want[k]);
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, want[k]), _mm256_cmpeq_epi8(v, other[k]));
    };
    return SharedWindows<32>(texts, g, begin, size, [&](const unsigned char* p) __attribute__((target("avx2"))) {
        return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(test(0, p), test(1, p))));
    });
}

template <template <Test> class Shared>
bool SharedScan(const Text* texts, const Group& g, const unsigned char* begin, size_t size) {
    switch (g.sharedTest) {
    case Test::OneByte: return Shared<Test::OneByte>::Run(texts, g, begin, size);
    case Test::OneBit: return Shared<Test::OneBit>::Run(texts, g, begin, size);
    default: return Shared<Test::TwoBytes>::Run(texts, g, begin, size);
    }
}
template <Test K>
struct Sse2SharedScan {
    static bool Run(const Text* t, const Group& g, const unsigned char* b, size_t s) { return Sse2Shared<K>(t, g, b, s); }
};
template <Test K>
struct Avx2SharedScan {
    static bool Run(const Text* t, const Group& g, const unsigned char* b, size_t s) { return Avx2Shared<K>(t, g, b, s); }
};

} // namespace

#endif

bool LiteralScan::HoldsInGroup(const Group& g, const unsigned char* begin, size_t size, Way way) const {
#if KWERDA_SCAN_SIMD
    if (g.shared && size >= g.shortest) {
        const Text* const texts = texts_.data() + g.from;
        if (way == Way::Avx2) return SharedScan<Avx2SharedScan>(texts, g, begin, size);
        if (way == Way::Sse2) return SharedScan<Sse2SharedScan>(texts, g, begin, size);
    }
#endif
    return FindInGroup(g, begin, size, way) != kNone;
}

size_t LiteralScan::FindInGroup(const Group& g, const unsigned char* begin, size_t size, Way way) const {
    if (size < g.shortest) return kNone;
    const Text* const texts = texts_.data() + g.from;
    switch (way) {
#if KWERDA_SCAN_SIMD
    case Way::Avx2:
        return GroupScan<Avx2Scan>(texts, g, begin, size);
    case Way::Sse2:
        return GroupScan<Sse2Scan>(texts, g, begin, size);
#endif
    default:
        return PortableScan(texts, g.count, begin, size);
    }
}

bool LiteralScan::HoldsAny(std::string_view bytes, Way way) const {
    if (holdsEmpty_) return true;
    if (!Available(way)) way = Way::Portable;
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    for (const Group& g : groups_)
        if (HoldsInGroup(g, begin, bytes.size(), way)) return true;
    return false;
}

size_t LiteralScan::Find(std::string_view bytes, size_t from, Way way) const {
    if (from > bytes.size()) return kNone;
    if (holdsEmpty_) return from;
    if (!Available(way)) way = Way::Portable;
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
    size_t first = kNone;
    for (const Group& g : groups_) {
        // A later group need only look at the starts before the first one found.
        const size_t size = first == kNone ? bytes.size() - from : std::min(bytes.size() - from, first + longest_);
        first = std::min(first, FindInGroup(g, begin, size, way));
    }
    return first == kNone ? kNone : from + first;
}

LiteralScan::Cursor::Cursor(const LiteralScan& scan, std::string_view bytes)
    : scan_(scan), bytes_(bytes), next_(scan.groups_.size()), valid_(scan.groups_.size(), false) {}

size_t LiteralScan::Cursor::next(size_t from) {
    if (from > bytes_.size()) return kNone;
    if (scan_.holdsEmpty_) return from;
    const Way way = scan_.way_;
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes_.data());
    size_t first = kNone;
    for (size_t i = 0; i < scan_.groups_.size(); ++i) {
        // A group's first start from an earlier call stands while it is not passed.
        if (!valid_[i] || (next_[i] != kNone && next_[i] < from)) {
            const size_t found = scan_.FindInGroup(scan_.groups_[i], begin + from, bytes_.size() - from, way);
            next_[i] = found == kNone ? kNone : from + found;
            valid_[i] = true;
        }
        first = std::min(first, next_[i]);
    }
    return first;
}

namespace {

#if KWERDA_SCAN_SIMD
// Sixteen (or thirty-two) one-byte counters, each gaining one for each c in its column,
// summed into the total before any of them can pass 255.
// With withOther, also whether any byte is other or another, noted in *seen.
template <bool withOther>
size_t Sse2Count(const unsigned char* p, const unsigned char* end, unsigned char c, unsigned char other,
                 unsigned char another, bool* seen) {
    const __m128i want = _mm_set1_epi8(static_cast<char>(c));
    const __m128i also = _mm_set1_epi8(static_cast<char>(other));
    const __m128i also2 = _mm_set1_epi8(static_cast<char>(another));
    __m128i found = _mm_setzero_si128();
    size_t total = 0;
    while (end - p >= 16) {
        const size_t blocks = std::min<size_t>(size_t(end - p) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (size_t i = 0; i < blocks; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, want));
            if constexpr (withOther)
                found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v, also), _mm_cmpeq_epi8(v, also2)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; p != end; ++p) {
        total += *p == c;
        if constexpr (withOther) *seen |= *p == other || *p == another;
    }
    if constexpr (withOther) *seen |= _mm_movemask_epi8(found) != 0;
    return total;
}

template <bool withOther>
__attribute__((target("avx2"))) size_t Avx2Count(const unsigned char* p, const unsigned char* end, unsigned char c,
                                                  unsigned char other, unsigned char another, bool* seen) {
    const __m256i want = _mm256_set1_epi8(static_cast<char>(c));
    const __m256i also = _mm256_set1_epi8(static_cast<char>(other));
    const __m256i also2 = _mm256_set1_epi8(static_cast<char>(another));
    __m256i found = _mm256_setzero_si256();
    size_t total = 0;
    while (end - p >= 32) {
        const size_t blocks = std::min<size_t>(size_t(end - p) / 32, 255);
        __m256i counts = _mm256_setzero_si256();
        for (size_t i = 0; i < blocks; ++i, p += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, want));
            if constexpr (withOther)
                found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi8(v, also), _mm256_cmpeq_epi8(v, also2)));
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        total += size_t(_mm256_extract_epi64(sums, 0)) + size_t(_mm256_extract_epi64(sums, 1)) +
                 size_t(_mm256_extract_epi64(sums, 2)) + size_t(_mm256_extract_epi64(sums, 3));
    }
    if constexpr (withOther) *seen |= _mm256_movemask_epi8(found) != 0;
    return total + Sse2Count<withOther>(p, end, c, other, another, seen);
}
#endif

} // namespace

size_t CountByte(std::string_view bytes, char c, LiteralScan::Way way) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto want = static_cast<unsigned char>(c);
#if KWERDA_SCAN_SIMD
    if (way == LiteralScan::Way::Avx2 && LiteralScan::Available(way)) return Avx2Count<false>(p, end, want, 0, 0, nullptr);
    if (way != LiteralScan::Way::Portable) return Sse2Count<false>(p, end, want, 0, 0, nullptr);
#endif
    (void)way;
    size_t total = 0;
    for (; p != end; ++p) total += *p == want;
    return total;
}

size_t CountByte(std::string_view bytes, char c) { return CountByte(bytes, c, WidestWay()); }

size_t CountByte(std::string_view bytes, char c, char other, char another, bool* holdsOther, LiteralScan::Way way) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto want = static_cast<unsigned char>(c), also = static_cast<unsigned char>(other),
               also2 = static_cast<unsigned char>(another);
    *holdsOther = false;
#if KWERDA_SCAN_SIMD
    if (way == LiteralScan::Way::Avx2 && LiteralScan::Available(way))
        return Avx2Count<true>(p, end, want, also, also2, holdsOther);
    if (way != LiteralScan::Way::Portable) return Sse2Count<true>(p, end, want, also, also2, holdsOther);
#endif
    (void)way;
    size_t total = 0;
    for (; p != end; ++p) {
        total += *p == want;
        *holdsOther |= *p == also || *p == also2;
    }
    return total;
}

size_t CountByte(std::string_view bytes, char c, char other, char another, bool* holdsOther) {
    return CountByte(bytes, c, other, another, holdsOther, WidestWay());
}

} // namespace kwerda
