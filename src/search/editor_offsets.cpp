#include "search/editor_offsets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace kwerda {

namespace {

// Characters that the editor shows byte by byte (see the header).
bool shownByBytes(int32_t c) {
    return (c >= 0xF700 && c <= 0xF7FF) || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c > 0x10FFFF;
}

// Reads an engine text unit by unit. A unit is a line break, a character shown as
// itself, or one byte shown as kByteShown + byte.
class Units {
public:
    explicit Units(const CodePage& codePage) : cp_(codePage), utf8_(codePage.isUtf8()) {
        if (utf8_)
            return;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const int32_t c = cp_.codePointAt(&byte, &byte + 1);
            shown_[size_t(b)] = (c < 0 || c > 0xFFFF || shownByBytes(c)) ? char16_t(kByteShown + b) : char16_t(c);
        }
    }

    struct Unit {
        size_t bytes;
        size_t positions;
    };

    // The unit that starts at p (p < end).
    Unit at(const char* p, const char* end) const {
        const auto b = static_cast<unsigned char>(*p);
        if (b == '\r')
            return {(p + 1 < end && p[1] == '\n') ? 2u : 1u, 1};
        if (b < 0x80 || !utf8_)
            return {1, 1};
        const int32_t c = cp_.codePointAt(p, end);
        if (c < 0 || shownByBytes(c))
            return {1, 1};
        if (c >= 0x10000)
            return {4, 2};
        return {c >= 0x800 ? 3u : 2u, 1};
    }

    // Appends the editor text of the unit u that starts at p.
    void append(const char* p, const char* end, Unit u, std::u16string& out) const {
        const auto b = static_cast<unsigned char>(*p);
        if (b == '\r' || b == '\n') {
            out += u'\n';
        } else if (!utf8_) {
            out += shown_[b];
        } else if (b < 0x80) {
            out += char16_t(b);
        } else if (u.bytes == 1) {
            out += char16_t(kByteShown + b);
        } else {
            const int32_t c = cp_.codePointAt(p, end);
            if (c >= 0x10000) {
                out += char16_t(0xD800 + ((c - 0x10000) >> 10));
                out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out += char16_t(c);
            }
        }
    }

    // How many units of bytes [p, p + n) that hold only single-position units can be
    // taken at once: the run of bytes below 0x80 other than CR (every byte but CR in a
    // single-byte code page).
    size_t plainRun(const char* p, const char* end) const {
        const char* q = p;
        if (utf8_) {
            while (q < end && static_cast<unsigned char>(*q) < 0x80 && *q != '\r')
                ++q;
        } else {
            const void* cr = std::memchr(p, '\r', size_t(end - p));
            q = cr ? static_cast<const char*>(cr) : end;
        }
        return size_t(q - p);
    }

private:
    const CodePage& cp_;
    bool utf8_;
    std::array<char16_t, 256> shown_{};
};

// Walks units from the start, with the byte offset and the editor position of each.
struct Walk {
    const Units& units;
    const char* begin;
    const char* end;
    size_t byte = 0;
    size_t pos = 0;

    // Moves on over whole units while the unit ends at or before byteLimit and
    // pos + its positions is at or before posLimit. Returns the unit that stopped it
    // (bytes 0 at the end of the text).
    Units::Unit advance(size_t byteLimit, size_t posLimit) {
        const size_t size = size_t(end - begin);
        while (byte < size) {
            const size_t run = std::min({units.plainRun(begin + byte, end), byteLimit - byte, posLimit - pos});
            byte += run;
            pos += run;
            if (byte >= size)
                break;
            const Units::Unit u = units.at(begin + byte, end);
            if (byte + u.bytes > byteLimit || pos + u.positions > posLimit)
                return u;
            byte += u.bytes;
            pos += u.positions;
        }
        return {0, 0};
    }
};

constexpr size_t kNoLimit = size_t(-1);

} // namespace

std::u16string EditorText(std::string_view bytes, const CodePage& codePage) {
    const Units units(codePage);
    std::u16string out;
    out.reserve(bytes.size());
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const Units::Unit u = units.at(p, end);
        units.append(p, end, u, out);
        p += u.bytes;
    }
    return out;
}

size_t EditorPosition(std::string_view bytes, const CodePage& codePage, size_t offset, Edge edge) {
    const Units units(codePage);
    Walk w{units, bytes.data(), bytes.data() + bytes.size()};
    const Units::Unit u = w.advance(std::min(offset, bytes.size()), kNoLimit);
    if (w.byte < offset && u.bytes > 0 && edge == Edge::End)
        return w.pos + u.positions;
    return w.pos;
}

size_t EngineOffset(std::string_view bytes, const CodePage& codePage, size_t position, Edge edge) {
    const Units units(codePage);
    Walk w{units, bytes.data(), bytes.data() + bytes.size()};
    const Units::Unit u = w.advance(kNoLimit, position);
    if (w.pos < position && u.bytes > 0 && edge == Edge::End)
        return w.byte + u.bytes;
    return w.byte;
}

EditorRange EditorRangeOf(std::string_view bytes, const CodePage& codePage, size_t start, size_t end) {
    const Units units(codePage);
    Walk w{units, bytes.data(), bytes.data() + bytes.size()};
    start = std::min(start, bytes.size());
    end = std::max(start, std::min(end, bytes.size()));
    EditorRange r;
    w.advance(start, kNoLimit);
    r.start = w.pos;
    Units::Unit u = w.advance(end, kNoLimit);
    r.end = (w.byte < end && u.bytes > 0) ? w.pos + u.positions : w.pos;
    return r;
}

EditorRange EngineRangeOf(std::string_view bytes, const CodePage& codePage, size_t start, size_t end) {
    const Units units(codePage);
    Walk w{units, bytes.data(), bytes.data() + bytes.size()};
    end = std::max(start, end);
    EditorRange r;
    w.advance(kNoLimit, start);
    r.start = w.byte;
    Units::Unit u = w.advance(kNoLimit, end);
    r.end = (w.pos < end && u.bytes > 0) ? w.byte + u.bytes : w.byte;
    return r;
}

namespace {
bool EngineBytesOf(std::u16string_view text, const CodePage& codePage, std::string_view lineBreak,
                   std::string_view breaks, std::string& out, std::string* missing);
} // namespace

bool EngineBytes(std::u16string_view text, const CodePage& codePage, std::string_view lineBreak,
                 std::string& out, std::string* missing) {
    return EngineBytesOf(text, codePage, lineBreak, {}, out, missing);
}

namespace {
// EngineBytes, the n-th line break written as BreakOfLetter(breaks[n]) while there is
// one.
bool EngineBytesOf(std::u16string_view text, const CodePage& codePage, std::string_view lineBreak,
                   std::string_view breaks, std::string& out, std::string* missing) {
    size_t line = 0;
    out.clear();
    out.reserve(text.size() + text.size() / 8);
    const bool utf8 = codePage.isUtf8();
    // Single-byte code pages: the byte of each character the page holds (-1: none).
    std::unique_ptr<int16_t[]> byteOf;
    if (!utf8) {
        byteOf = std::make_unique<int16_t[]>(0x10000);
        std::fill_n(byteOf.get(), 0x10000, int16_t(-1));
        for (int b = 255; b >= 0; --b) {
            const char byte = char(b);
            const int32_t c = codePage.codePointAt(&byte, &byte + 1);
            if (c >= 0 && c <= 0xFFFF && !shownByBytes(c))
                byteOf[size_t(c)] = int16_t(b);
        }
    }
    auto refuse = [&](char32_t c) {
        if (missing) {
            missing->clear();
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD; // half a surrogate pair has no UTF-8 of its own
            if (c < 0x80) {
                *missing += char(c);
            } else if (c < 0x800) {
                *missing += char(0xC0 | (c >> 6));
                *missing += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *missing += char(0xE0 | (c >> 12));
                *missing += char(0x80 | ((c >> 6) & 0x3F));
                *missing += char(0x80 | (c & 0x3F));
            } else {
                *missing += char(0xF0 | (c >> 18));
                *missing += char(0x80 | ((c >> 12) & 0x3F));
                *missing += char(0x80 | ((c >> 6) & 0x3F));
                *missing += char(0x80 | (c & 0x3F));
            }
        }
        return false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'\n' || u == kParagraphSeparator) {
            out += line < breaks.size() ? BreakOfLetter(breaks[line]) : lineBreak;
            ++line;
            continue;
        }
        if (u >= kByteShown && u <= kByteShown + 0xFF) {
            out += char(u - kByteShown);
            continue;
        }
        char32_t c = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return refuse(c);
        }
        if (!utf8) {
            const int b = c <= 0xFFFF ? byteOf[size_t(c)] : -1;
            if (b < 0)
                return refuse(c);
            out += char(b);
        } else if (c < 0x80) {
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
    return true;
}
} // namespace

EditorSplice SpliceBefore(std::string_view bytes, const CodePage& codePage, size_t start, size_t end) {
    start = std::min(start, bytes.size());
    end = std::max(start, std::min(end, bytes.size()));
    EditorSplice s;
    s.oldEnd = end;
    // A byte below 0x80 other than CR is the last byte of its unit (a character of its
    // own, or the LF of a line break), whatever comes before or after it. So the units
    // up to such a byte before the match, and from such a byte after it on, read the
    // same before and after the replacement.
    auto unitEnd = [&](size_t i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        return b < 0x80 && b != '\r';
    };
    s.byteFrom = 0;
    for (size_t i = start; i > 0; --i) {
        if (unitEnd(i - 1)) {
            s.byteFrom = i;
            break;
        }
    }
    s.byteTo = bytes.size();
    for (size_t i = end; i < bytes.size(); ++i) {
        if (unitEnd(i)) {
            s.byteTo = i + 1;
            break;
        }
    }
    s.from = EditorPosition(bytes, codePage, s.byteFrom, Edge::Start);
    const std::string_view part = bytes.substr(s.byteFrom, s.byteTo - s.byteFrom);
    s.to = s.from + EditorPosition(part, codePage, part.size(), Edge::Start);
    return s;
}

namespace {

std::string_view splicedPart(std::string_view after, const EditorSplice& splice, size_t newEnd) {
    const size_t newTo = splice.byteTo - splice.oldEnd + newEnd;
    return after.substr(splice.byteFrom, newTo - splice.byteFrom);
}

} // namespace

std::u16string SpliceText(std::string_view after, const CodePage& codePage, const EditorSplice& splice,
                          size_t newEnd) {
    return EditorText(splicedPart(after, splice, newEnd), codePage);
}

EditorRange SplicedRangeOf(std::string_view after, const CodePage& codePage, const EditorSplice& splice,
                           size_t newEnd, size_t start, size_t end) {
    const std::string_view part = splicedPart(after, splice, newEnd);
    const EditorRange r = EditorRangeOf(part, codePage, start - splice.byteFrom, end - splice.byteFrom);
    return {splice.from + r.start, splice.from + r.end};
}

char BreakLetter(std::string_view lineBreak) {
    return lineBreak == "\r\n" ? 'c' : lineBreak == "\r" ? 'r' : 'n';
}

std::string_view BreakOfLetter(char letter) {
    return letter == 'c' ? "\r\n" : letter == 'r' ? "\r" : "\n";
}

void SpliceBreaks(FileLayout& layout, size_t line, size_t removed, size_t added) {
    std::string& b = layout.breaks;
    if (b.empty() || line > b.size())
        return;
    b.erase(line, std::min(removed, b.size() - line));
    b.insert(line, added, BreakLetter(layout.lineBreak));
}

FileLayout LayoutOf(std::string_view fileBytes) {
    FileLayout layout;
    std::string_view text = fileBytes;
    if (const size_t nul = fileBytes.find('\0'); nul != std::string_view::npos) {
        layout.tail.assign(fileBytes.substr(nul));
        text = fileBytes.substr(0, nul);
    }
    // Every break in order, kept only when they differ.
    bool mixed = false;
    for (size_t at = text.find_first_of("\r\n"); at != std::string_view::npos; at = text.find_first_of("\r\n", at)) {
        char letter = 'n';
        if (text[at] == '\r') {
            letter = at + 1 < text.size() && text[at + 1] == '\n' ? 'c' : 'r';
            at += letter == 'c' ? 2 : 1;
        } else {
            ++at;
        }
        if (layout.breaks.empty())
            layout.lineBreak = BreakOfLetter(letter);
        else if (letter != layout.breaks.front())
            mixed = true;
        layout.breaks += letter;
    }
    if (!mixed)
        std::string().swap(layout.breaks);
    layout.endsWithBreak = text.empty() || text.back() == '\r' || text.back() == '\n';
    return layout;
}

bool FileBytes(std::u16string_view text, const CodePage& codePage, const FileLayout& layout,
               std::string& out, std::string* missing) {
    if (!EngineBytesOf(text, codePage, layout.lineBreak, layout.breaks, out, missing))
        return false;
    if (!layout.endsWithBreak && !text.empty() && (text.back() == u'\n' || text.back() == kParagraphSeparator)) {
        // The break written last is dropped: the file had none there.
        size_t n = 0;
        for (char16_t u : text)
            n += u == u'\n' || u == kParagraphSeparator;
        const std::string_view last = n - 1 < layout.breaks.size() ? BreakOfLetter(layout.breaks[n - 1])
                                                                   : std::string_view(layout.lineBreak);
        out.resize(out.size() - last.size());
    }
    out += layout.tail;
    return true;
}

} // namespace kwerda
