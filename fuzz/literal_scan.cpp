// The literal scanner, every way this processor has, against a plain search of every
// start. Any difference aborts.
//
// Input: byte 0 holds the options, then each text as a length byte and its bytes, the
// rest is the bytes scanned.
//   bits 0-2  the number of texts less one
//   bit 3     caseless: each byte also accepts its partner
//   bit 4     the partners of windows-1250's character tables (else ASCII letters)
//   bit 5     the bytes scanned start one byte into the input (another alignment)
#include "fuzz/printable.h"
#include "platform/codepage.h"
#include "search/literal_scan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwerda;

bool NaiveHolds(const std::vector<ScanText>& texts, std::string_view bytes) {
    for (const ScanText& t : texts) {
        if (t.bytes.empty()) return true;
        for (size_t at = 0; at + t.bytes.size() <= bytes.size(); ++at) {
            bool all = true;
            for (size_t i = 0; i < t.bytes.size() && all; ++i)
                all = bytes[at + i] == t.bytes[i] || (!t.partners.empty() && bytes[at + i] == t.partners[i]);
            if (all) return true;
        }
    }
    return false;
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
        const size_t n = std::min<size_t>(data[at++], size - at);
        ScanText t;
        t.bytes.assign(reinterpret_cast<const char*>(data) + at, n);
        if (caseless)
            for (char c : t.bytes) t.partners += partner(static_cast<unsigned char>(c));
        texts.push_back(std::move(t));
        at += n;
    }
    if (bits & 32 && at < size) ++at;
    // A copy of its own, so that reading past its end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data) + at, size - at);

    const bool expected = NaiveHolds(texts, bytes);
    const LiteralScan scan(texts);
    for (LiteralScan::Way way : {LiteralScan::Way::Portable, LiteralScan::Way::Sse2, LiteralScan::Way::Avx2}) {
        if (!LiteralScan::Available(way)) continue;
        if (scan.HoldsAny(bytes, way) != expected) {
            std::fprintf(stderr, "literal_scan: way %d says %d, a plain search %d\n", static_cast<int>(way), !expected,
                         expected);
            for (const ScanText& t : texts)
                std::fprintf(stderr, "  text \"%s\" partners \"%s\"\n", fuzz::Printable(t.bytes).c_str(),
                             fuzz::Printable(t.partners).c_str());
            std::fprintf(stderr, "  bytes \"%s\"\n", fuzz::Printable(bytes).c_str());
            std::abort();
        }
    }
    return 0;
}
