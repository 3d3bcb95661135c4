/*
 * Converts text between UTF-8 and a code page that is either UTF-8 or single-byte, and answers
 * character questions for it. byName opens an ICU converter and builds a CodePage::Impl holding
 * byte/code-point tables, case maps, letter flags and PCRE2 character tables. Each Impl is stored
 * in a process-wide registry by canonical name, and CodePage values share it through shared_ptr.
 * Each conversion or character method branches on impl_->utf8: UTF-8 work goes through the local
 * decoder and encoder, single-byte work through the tables. utf8(), windows1250() and fromLocale()
 * are shortcuts that lead to the same objects.
 */
#include "platform/codepage.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kwerda {

namespace {

// Layout of PCRE2's character tables, as pcre2_maketables() builds them: lower-case
// table, case-flip table, ten class bitmaps, then the character-type table.
constexpr size_t kLccOffset = 0;
constexpr size_t kFccOffset = 256;
constexpr size_t kCbitsOffset = 512;
constexpr size_t kCtypesOffset = 832;
// 256 + 256 + ten bitmaps of 32 bytes (320) + 256 = 1088; the ctypes table starts at 512 + 320 =
// 832.
constexpr size_t kTablesLength = 1088;

// Each bitmap is 32 bytes, one bit for each of the 256 byte values, at these offsets within cbits.
constexpr size_t kCbitSpace = 0;
constexpr size_t kCbitXdigit = 32;
constexpr size_t kCbitDigit = 64;
constexpr size_t kCbitUpper = 96;
constexpr size_t kCbitLower = 128;
constexpr size_t kCbitWord = 160;
constexpr size_t kCbitGraph = 192;
constexpr size_t kCbitPrint = 224;
constexpr size_t kCbitPunct = 256;
constexpr size_t kCbitCntrl = 288;

// Bits ORed together into one ctypes byte per byte value.
constexpr unsigned char kCtypeSpace = 0x01;
constexpr unsigned char kCtypeLetter = 0x02;
constexpr unsigned char kCtypeLcLetter = 0x04;
constexpr unsigned char kCtypeDigit = 0x08;
constexpr unsigned char kCtypeWord = 0x10;

// Only ASCII letters are folded; bytes from 0x80 upward are left unchanged.
std::string asciiLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// One well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF). Returns its length and sets *cp, or 0 when the bytes at p
// do not start one.
size_t decodeUtf8(const unsigned char* p, const unsigned char* end, UChar32* cp)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t n;
    UChar32 c;
    // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates after ED
    // (U+D800..DFFF), and code points above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they only start overlong forms. Lone continuation bytes
    // 80..BF and F5..FF reach the final else.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by end is not a character, so the caller handles its first byte alone.
    if (size_t(end - p) < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    // Example: C3 A9 gives c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    c = (c << 6) | (p[1] & 0x3F);
    for (size_t i = 2; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    *cp = c;
    return n;
}

// Expects a valid code point: 0xE9 gives C3 A9, and 0xFFFD gives EF BF BD.
void appendUtf8(std::string& out, UChar32 c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const char kUtf8Name[] = "utf-8";

} // namespace

// Once built, it is shared as const by every CodePage made from it, so the tables are never
// changed later.
struct CodePage::Impl {
    std::string name;
    bool utf8 = false;
    // Single-byte code pages only: what each byte stands for (-1: nothing), the way
    // back from Unicode, case mappings and letters, and PCRE2's tables.
    std::array<UChar32, 256> toUnicode{};
    std::vector<std::pair<UChar32, unsigned char>> fromUnicode; // sorted by code point
    std::array<unsigned char, 256> upperOf{};
    std::array<unsigned char, 256> lowerOf{};
    std::array<bool, 256> letter{};
    std::array<unsigned char, kTablesLength> pcre{};

    // A binary search that relies on fromUnicode being sorted with one entry per code point; the
    // result is -1 when the character has no byte.
    int byteFor(UChar32 c) const
    {
        auto it = std::lower_bound(fromUnicode.begin(), fromUnicode.end(),
                                   std::make_pair(c, (unsigned char)0));
        if (it == fromUnicode.end() || it->first != c) return -1;
        return it->second;
    }

    void buildSingleByte(UConverter* cnv);
    void buildPcreTables();
};

void CodePage::Impl::buildSingleByte(UConverter* cnv)
{
    UErrorCode err = U_ZERO_ERROR;
    // STOP makes an unmappable byte an error rather than a substitute character, so it ends up as
    // -1.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    for (int b = 0; b < 256; ++b) {
        err = U_ZERO_ERROR;
        // Clears the converter's state so that each byte is converted on its own.
        ucnv_resetToUnicode(cnv);
        const char in = char(b);
        UChar buf[4];
        int32_t n = ucnv_toUChars(cnv, buf, 4, &in, 1, &err);
        UChar32 c = -1;
        if (U_SUCCESS(err) && n > 0) {
            int32_t i = 0;
            // The byte counts only if it gave exactly one code point that is not a surrogate;
            // otherwise it stays -1.
            U16_NEXT(buf, i, n, c);
            if (i != n || U_IS_SURROGATE(c)) c = -1;
        }
        toUnicode[size_t(b)] = c;
    }
    for (int b = 0; b < 256; ++b)
        if (toUnicode[size_t(b)] >= 0) fromUnicode.emplace_back(toUnicode[size_t(b)], (unsigned char)b);
    // stable_sort keeps bytes in ascending order within equal code points, so unique keeps the
    // lowest byte: for 0x41 and 0xC1 both mapping to U+0041, 0x41 is kept.
    std::stable_sort(fromUnicode.begin(), fromUnicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two bytes for one character: the first byte is the way back.
    fromUnicode.erase(std::unique(fromUnicode.begin(), fromUnicode.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      fromUnicode.end());

    // upperOf and lowerOf start as identity, so a byte whose case partner is not in the code page
    // maps to itself.
    for (int b = 0; b < 256; ++b) {
        const UChar32 c = toUnicode[size_t(b)];
        upperOf[size_t(b)] = lowerOf[size_t(b)] = (unsigned char)b;
        letter[size_t(b)] = c >= 0 && u_isalpha(c);
        if (c < 0) continue;
        const int up = byteFor(u_toupper(c));
        const int low = byteFor(u_tolower(c));
        if (up >= 0) upperOf[size_t(b)] = (unsigned char)up;
        if (low >= 0) lowerOf[size_t(b)] = (unsigned char)low;
    }
    buildPcreTables();
}

// The tables pcre2_maketables() would build in a C library locale for this code page,
// with each byte's class taken from the Unicode properties of its character. As in
// the C library, digits and hexadecimal digits are the ASCII ones and white space is
// the ASCII set (no-break space is not white space: it must not vanish from an
// extended pattern). Case pairs are only those that map both ways inside the code
// page, so caseless matching stays symmetric.
void CodePage::Impl::buildPcreTables()
{
    unsigned char* lcc = pcre.data() + kLccOffset;
    unsigned char* fcc = pcre.data() + kFccOffset;
    unsigned char* cbits = pcre.data() + kCbitsOffset;
    unsigned char* ctypes = pcre.data() + kCtypesOffset;

    // Identity at first; only pairs found below are changed.
    for (int b = 0; b < 256; ++b) lcc[b] = fcc[b] = (unsigned char)b;

    std::array<bool, 256> isUpper{}, isLower{};
    for (int b = 0; b < 256; ++b) {
        const UChar32 c = toUnicode[size_t(b)];
        if (c < 0) continue;
        isUpper[size_t(b)] = u_isupper(c);
        isLower[size_t(b)] = u_islower(c);
        if (!isLower[size_t(b)]) continue;
        const int up = byteFor(u_toupper(c));
        // Skips a lower-case byte whose upper case is missing, is the same byte, or lowers back to
        // another character; such bytes keep identity in lcc and fcc.
        if (up < 0 || up == b || u_tolower(toUnicode[size_t(up)]) != c) continue;
        lcc[up] = (unsigned char)b;
        fcc[b] = (unsigned char)up;
        fcc[up] = (unsigned char)b;
    }

    // Sets bit b of the bitmap at map: byte b / 8, bit b & 7. For b = 0x41 that is byte 8, bit 1.
    auto set = [&](size_t map, int b) { cbits[map + size_t(b) / 8] |= (unsigned char)(1u << (b & 7)); };
    for (int b = 0; b < 256; ++b) {
        const UChar32 c = toUnicode[size_t(b)];
        const bool digit = b >= '0' && b <= '9';
        const bool xdigit = digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        // Tab, line feed, vertical tab, form feed and carriage return, plus space.
        const bool space = b == ' ' || (b >= 0x09 && b <= 0x0D);
        const bool alpha = letter[size_t(b)];
        const bool alnum = alpha || digit;
        const bool cntrl = c >= 0 && u_iscntrl(c);
        const bool print = c >= 0 && !cntrl && u_isprint(c);
        const bool graph = print && u_isgraph(c);
        // Since alnum excludes '_', the underscore falls under punct as well as word.
        const bool punct = graph && !alnum;

        if (digit) set(kCbitDigit, b);
        if (isUpper[size_t(b)]) set(kCbitUpper, b);
        if (isLower[size_t(b)]) set(kCbitLower, b);
        if (alnum || b == '_') set(kCbitWord, b);
        if (space) set(kCbitSpace, b);
        if (xdigit) set(kCbitXdigit, b);
        if (graph) set(kCbitGraph, b);
        if (print) set(kCbitPrint, b);
        if (punct) set(kCbitPunct, b);
        if (cntrl) set(kCbitCntrl, b);

        unsigned char t = 0;
        if (space) t |= kCtypeSpace;
        if (alpha) t |= kCtypeLetter;
        if (isLower[size_t(b)]) t |= kCtypeLcLetter;
        if (digit) t |= kCtypeDigit;
        if (alnum || b == '_') t |= kCtypeWord;
        ctypes[b] = t;
    }
}

namespace {

// Guards the registry's lookup and insertion in byName.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Every code page opened so far, by its canonical name; never emptied, so the
// tables handed to PCRE2 live as long as the program.
std::map<std::string, std::shared_ptr<const CodePage::Impl>>& registry()
{
    static std::map<std::string, std::shared_ptr<const CodePage::Impl>> r;
    return r;
}

void setError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

} // namespace

std::optional<CodePage> CodePage::byName(std::string_view name, std::string* error)
{
    // Both spellings return the one shared utf8() Impl without asking ICU.
    const std::string lowered = asciiLower(name);
    if (lowered == "utf-8" || lowered == "utf8") return utf8();
    // An embedded NUL would cut the name short at c_str(), so such a name is rejected like an
    // empty one.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        setError(error, "unknown code page: \"" + std::string(name) + "\"");
        return std::nullopt;
    }

    const std::string requested(name);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(requested.c_str(), &err);
    if (U_FAILURE(err) || !cnv) {
        setError(error, "unknown code page: \"" + requested + "\"");
        return std::nullopt;
    }
    // Closes the converter on every return below, including an exception from buildSingleByte.
    struct Closer {
        UConverter* c;
        ~Closer() { ucnv_close(c); }
    } closer{cnv};

    if (ucnv_getType(cnv) == UCNV_UTF8) return utf8();
    // Converters that may use more than one byte per character are refused here.
    if (ucnv_getMaxCharSize(cnv) != 1) {
        setError(error, "code page \"" + requested +
                            "\" is not supported: only UTF-8 and single-byte code pages are");
        return std::nullopt;
    }

    err = U_ZERO_ERROR;
    const char* icuName = ucnv_getName(cnv, &err);
    if (U_FAILURE(err) || !icuName) icuName = requested.c_str();
    std::string canonical;
    // Prefers the MIME name, then IANA, then ICU's own name, all lower-cased, so aliases of one
    // converter share one registry entry.
    for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode e = U_ZERO_ERROR;
        const char* s = ucnv_getStandardName(icuName, standard, &e);
        if (U_SUCCESS(e) && s && *s) {
            canonical = asciiLower(s);
            break;
        }
    }
    if (canonical.empty()) canonical = asciiLower(icuName);

    // Lookup, build and insertion happen under one lock, so two threads never register two Impls
    // for one name.
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& reg = registry();
    if (auto it = reg.find(canonical); it != reg.end()) return CodePage(it->second);

    auto impl = std::make_shared<Impl>();
    impl->name = canonical;
    // Built before the ASCII check; a rejected Impl is never registered, so a later request builds
    // it and rejects it again.
    impl->buildSingleByte(cnv);
    // Patterns are written in ASCII: a code page that puts other characters on the
    // printable ASCII bytes (EBCDIC, national ISO 646 variants) cannot carry them.
    for (int b : {0x09, 0x0A, 0x0D})
        if (impl->toUnicode[size_t(b)] != b) {
            setError(error, "code page \"" + requested + "\" is not supported: it is not ASCII-compatible");
            return std::nullopt;
        }
    for (int b = 0x20; b < 0x7F; ++b)
        if (impl->toUnicode[size_t(b)] != b) {
            setError(error, "code page \"" + requested + "\" is not supported: it is not ASCII-compatible");
            return std::nullopt;
        }
    reg.emplace(canonical, impl);
    return CodePage(impl);
}

CodePage CodePage::utf8()
{
    // A static initialised once, on the first call, by the language's thread-safe rule.
    static const std::shared_ptr<const Impl> impl = [] {
        auto i = std::make_shared<Impl>();
        i->name = kUtf8Name;
        i->utf8 = true;
        return i;
    }();
    return CodePage(impl);
}

CodePage CodePage::windows1250()
{
    static const std::shared_ptr<const Impl> impl = [] {
        std::string error;
        auto cp = byName("windows-1250", &error);
        // If this throws, the static stays uninitialised and the next call tries again.
        if (!cp) throw std::runtime_error("ICU has no windows-1250 converter: " + error);
        return cp->impl_;
    }();
    return CodePage(impl);
}

CodePage CodePage::fromLocale()
{
    const char* value = nullptr;
    // LC_ALL takes precedence over LC_CTYPE, which takes precedence over LANG; variables that are
    // set but empty are skipped.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value) return windows1250();
    // language[_territory][.codeset][@modifier]
    std::string_view locale(value);
    const size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return windows1250();
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    if (codeset.empty()) return windows1250();
    // No error pointer is passed, so an unknown or unsupported codeset falls back silently.
    if (auto cp = byName(codeset)) return *cp;
    return windows1250();
}

const std::string& CodePage::name() const { return impl_->name; }

bool CodePage::isUtf8() const { return impl_->utf8; }

std::string CodePage::htmlCharset() const
{
    if (impl_->utf8) return "UTF-8";
    // Only windows-1250 gets a special capitalisation; other code pages return their lower-cased
    // canonical name.
    if (impl_->name == "windows-1250") return "Windows-1250";
    return impl_->name;
}

std::string CodePage::fromUtf8(std::string_view utf8) const
{
    // The input is returned as given, malformed bytes included.
    if (impl_->utf8) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto end = p + utf8.size();
    while (p < end) {
        UChar32 c;
        size_t n = decodeUtf8(p, end, &c);
        // A byte that starts no well-formed sequence becomes one '?' and decoding resumes at the
        // next byte, so "\xC3(" gives "?(". A character missing from the code page also gives one
        // '?'.
        if (n == 0) {
            out += '?';
            ++p;
            continue;
        }
        p += n;
        const int b = impl_->byteFor(c);
        out += b >= 0 ? char(b) : '?';
    }
    return out;
}

// Stops at the first problem with out holding the converted part. missing receives the offending
// bytes: the single malformed byte, or the whole sequence of a character the code page lacks.
bool CodePage::fromUtf8Exact(std::string_view utf8, std::string& out, std::string* missing) const
{
    out.clear();
    out.reserve(utf8.size());
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto end = p + utf8.size();
    while (p < end) {
        UChar32 c;
        const size_t n = decodeUtf8(p, end, &c);
        if (n == 0) {
            if (missing) missing->assign(1, char(*p));
            return false;
        }
        if (impl_->utf8) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else {
            const int b = impl_->byteFor(c);
            if (b < 0) {
                if (missing) missing->assign(reinterpret_cast<const char*>(p), n);
                return false;
            }
            out += char(b);
        }
        p += n;
    }
    return true;
}

std::string CodePage::toUtf8(std::string_view bytes) const
{
    std::string out;
    // A reserve guess: each single-byte character from 0x80 upward becomes two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    if (impl_->utf8) {
        while (p < end) {
            UChar32 c;
            size_t n = decodeUtf8(p, end, &c);
            if (n == 0) {
                // Each malformed byte becomes one U+FFFD (EF BF BD), so the output is always
                // well-formed UTF-8.
                appendUtf8(out, 0xFFFD);
                ++p;
            } else {
                out.append(reinterpret_cast<const char*>(p), n);
                p += n;
            }
        }
        return out;
    }
    for (; p < end; ++p) {
        const UChar32 c = impl_->toUnicode[*p];
        appendUtf8(out, c >= 0 ? c : 0xFFFD);
    }
    return out;
}

size_t CodePage::charLen(const char* p, const char* end) const
{
    // A malformed byte counts as length 1, so callers stepping through text always advance.
    if (!impl_->utf8) return 1;
    UChar32 c;
    const size_t n = decodeUtf8(reinterpret_cast<const unsigned char*>(p),
                                reinterpret_cast<const unsigned char*>(end), &c);
    return n ? n : 1;
}

size_t CodePage::charLenBefore(const char* begin, const char* p) const
{
    if (!impl_->utf8) return 1;
    // A well-formed sequence of k bytes ending at p, read forwards, is one character;
    // anything else leaves the last byte alone as a character of its own.
    for (size_t k = 2; k <= 4 && size_t(p - begin) >= k; ++k) {
        const auto q = reinterpret_cast<const unsigned char*>(p - k);
        if ((*q & 0xC0) == 0x80) continue;
        UChar32 c;
        return decodeUtf8(q, reinterpret_cast<const unsigned char*>(p), &c) == k ? k : 1;
    }
    return 1;
}

size_t CodePage::cutAtBoundary(std::string_view s, size_t maxBytes) const
{
    // Returns a byte length of at most maxBytes that does not split a UTF-8 character. For "aé"
    // (61 C3 A9) and maxBytes 2, the é does not fit, so the result is 1.
    if (s.size() <= maxBytes) return s.size();
    if (!impl_->utf8) return maxBytes;
    const char* begin = s.data();
    const char* end = begin + s.size();
    size_t pos = 0;
    while (pos < maxBytes) {
        const size_t n = charLen(begin + pos, end);
        if (pos + n > maxBytes) break;
        pos += n;
    }
    return pos;
}

namespace {

// s with every character mapped: a single-byte code page through its byte table,
// UTF-8 through mapChar (bytes that are no character stay as they are).
std::string MapCase(std::string_view s, bool utf8, const unsigned char* byteTable, UChar32 (*mapChar)(UChar32))
{
    std::string out;
    out.reserve(s.size());
    if (!utf8) {
        for (unsigned char b : s) out += char(byteTable[b]);
        return out;
    }
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    const auto end = p + s.size();
    while (p < end) {
        UChar32 c;
        const size_t n = decodeUtf8(p, end, &c);
        if (n == 0) {
            // Bytes that start no character are copied unchanged.
            out += char(*p++);
            continue;
        }
        // ICU's simple case mapping gives one code point for one, so a character whose full
        // mapping needs more stays unchanged.
        appendUtf8(out, mapChar(c));
        p += n;
    }
    return out;
}

} // namespace

std::string CodePage::upper(std::string_view s) const
{
    return MapCase(s, impl_->utf8, impl_->upperOf.data(), u_toupper);
}

std::string CodePage::lower(std::string_view s) const
{
    return MapCase(s, impl_->utf8, impl_->lowerOf.data(), u_tolower);
}

bool CodePage::isLetterAt(const char* p, const char* end) const
{
    // p must be before end; a single-byte page looks up the byte's letter flag.
    if (!impl_->utf8) return impl_->letter[static_cast<unsigned char>(*p)];
    const int32_t c = codePointAt(p, end);
    return c >= 0 && u_isalpha(c);
}

int32_t CodePage::codePointAt(const char* p, const char* end) const
{
    // -1 for a byte the single-byte page leaves unmapped, or for a malformed UTF-8 sequence.
    if (!impl_->utf8) return impl_->toUnicode[static_cast<unsigned char>(*p)];
    UChar32 c;
    const size_t n = decodeUtf8(reinterpret_cast<const unsigned char*>(p),
                                reinterpret_cast<const unsigned char*>(end), &c);
    return n ? c : -1;
}

const unsigned char* CodePage::pcreTables() const
{
    // A pointer into the Impl, valid while the Impl lives; pages opened through byName stay in the
    // registry for the whole program.
    return impl_->utf8 ? nullptr : impl_->pcre.data();
}

} // namespace kwerda
