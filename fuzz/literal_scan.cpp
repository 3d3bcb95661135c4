// The literal scanner, every way this processor has, against a plain search of every
// start: whether the bytes hold a text, where the first one from a start stands, and
// every start in turn through a cursor; and the count of a byte. Any difference aborts.
//
// Input: byte 0 holds the options, then each text as a length byte and its bytes, the
// rest is the bytes scanned.
//   bits 0-2  the number of texts less one
//   bit 3     caseless: each byte also accepts its partner
//   bit 4     the partners of windows-1250's character tables (else ASCII letters)
//   bit 5     the bytes scanned start one byte into the input (another alignment)
//   bit 6     every text ends in the first one's last three bytes (tested together)
#include "fuzz/printable.h"
#include "platform/codepage.h"
#include "search/literal_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwerda;

constexpr size_t kNone = std::string_view::npos;

// The first start at or after from where a text stands.
size_t NaiveFind(const std::vector<ScanText>& texts, std::string_view bytes, size_t from) {
    for (size_t at = from; at <= bytes.size(); ++at)
        for (const ScanText& t : texts) {
            if (at + t.bytes.size() > bytes.size()) continue;
            bool all = true;
            for (size_t i = 0; i < t.bytes.size() && all; ++i)
                all = bytes[at + i] == t.bytes[i] || (!t.partners.empty() && bytes[at + i] == t.partners[i]);
            if (all) return at;
        }
    return kNone;
}

[[noreturn]] void Differs(const char* what, long got, long expected, const std::vector<ScanText>& texts,
                          std::string_view bytes) {
    std::fprintf(stderr, "literal_scan: %s gives %ld, a plain search %ld\n", what, got, expected);
    for (const ScanText& t : texts)
        std::fprintf(stderr, "  text \"%s\" partners \"%s\"\n", fuzz::Printable(t.bytes).c_str(),
                     fuzz::Printable(t.partners).c_str());
    std::fprintf(stderr, "  bytes \"%s\"\n", fuzz::Printable(bytes).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned bits = data[0];
    const size_t count = (bits & 7) + 1;
    const bool caseless = bits & 8;
    // The flipped case of windows-1250 ("fcc", after "lcc" in PCRE2's tables).
    static const unsigned char* const fcc = CodePage::windows1250().pcreTables() + 256;
    auto partner = [&](unsigned char c) -> char {
        if (bits & 16) return static_cast<char>(fcc[c]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<char>(c ^ 0x20);
        return static_cast<char>(c);
    };
    size_t at = 1;
    std::vector<ScanText> texts;
    for (size_t i = 0; i < count && at < size; ++i) {
        const size_t asked = data[at++];
        const size_t n = std::min(asked, size - at);
        ScanText t;
        t.bytes.assign(reinterpret_cast<const char*>(data) + at, n);
        if (caseless)
            for (char c : t.bytes) t.partners += partner(static_cast<unsigned char>(c));
        texts.push_back(std::move(t));
        at += n;
    }
    if (bits & 64 && !texts.empty()) {
        const ScanText end{texts[0].bytes.substr(texts[0].bytes.size() - std::min<size_t>(3, texts[0].bytes.size())),
                           texts[0].partners.substr(texts[0].partners.size() - std::min<size_t>(3, texts[0].partners.size()))};
        for (size_t i = 1; i < texts.size(); ++i) {
            texts[i].bytes += end.bytes;
            if (caseless) texts[i].partners += end.partners;
        }
    }
    if (bits & 32 && at < size) ++at;
    // A copy of its own, so that reading past its end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data) + at, size - at);

    const size_t first = NaiveFind(texts, bytes, 0);
    const bool expected = first != kNone;
    // A later start: the input's last byte tells where.
    const size_t from = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back()) % (bytes.size() + 1);
    const size_t firstFrom = NaiveFind(texts, bytes, from);
    const LiteralScan scan(texts);
    static const char* const names[] = {"Portable", "Sse2", "Avx2"};
    for (LiteralScan::Way way : {LiteralScan::Way::Portable, LiteralScan::Way::Sse2, LiteralScan::Way::Avx2}) {
        if (!LiteralScan::Available(way)) continue;
        const char* name = names[static_cast<int>(way)];
        if (scan.HoldsAny(bytes, way) != expected) Differs(name, !expected, expected, texts, bytes);
        if (const size_t got = scan.Find(bytes, 0, way); got != first) Differs(name, long(got), long(first), texts, bytes);
        if (const size_t got = scan.Find(bytes, from, way); got != firstFrom)
            Differs(name, long(got), long(firstFrom), texts, bytes);
        // Counting the first byte of the options' text.
        const char c = texts.empty() || texts[0].bytes.empty() ? '\n' : texts[0].bytes[0];
        const size_t plainCount = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), c));
        if (const size_t got = CountByte(bytes, c, way); got != plainCount)
            Differs("a count", long(got), long(plainCount), texts, bytes);
    }
    // Every start in turn, the way the scanner scans by default.
    LiteralScan::Cursor cursor(scan, bytes);
    for (size_t at = 0, turns = 0; at <= bytes.size() && turns < 64; ++turns) {
        const size_t want = NaiveFind(texts, bytes, at);
        const size_t got = cursor.next(at);
        if (got != want) Differs("a cursor", long(got), long(want), texts, bytes);
        if (got == kNone) break;
        // On past the start found, or (now and then) to a start before it.
        at = (turns % 3 == 2 && got > at) ? at + (got - at) / 2 + 1 : got + 1;
    }
    return 0;
}
