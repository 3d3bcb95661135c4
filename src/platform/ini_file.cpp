/*
 * Keeps an INI file's text and parses it into lines (byte offsets into the text) and sections
 * (ranges of line indexes). Lookups match section and key names without regard to ASCII case, and
 * the first match wins. Every write goes through change(): it re-reads the file from disk, applies
 * an edit that returns new text, replaces the file atomically when that text differs, and then
 * adopts the new text as its own. WriteWholeText and ReadWholeText add a hex copy under key +
 * "Hex" for texts the plain value cannot carry whole.
 */
#include "platform/ini_file.h"

#include "platform/file_io.h"

#include <cerrno>
#include <limits>

namespace kwerda {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Only a to z are folded, so bytes outside ASCII must match exactly in SameName.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// Values are cut at the first CR or LF, so a written value can never spill into a line of its own.
std::string_view FirstLine(std::string_view s) {
    size_t n = s.find_first_of("\r\n");
    return n == std::string_view::npos ? s : s.substr(0, n);
}

// Names listed into a buffer of kKeyListBytes bytes, each followed by a NUL and the list
// by one more: what does not fit is cut, and the cut name ends the list.
void AddListed(std::vector<std::string>& out, size_t& left, std::string_view name) {
    // A name is kept whole only when it, its NUL and the list's closing NUL fit. With left = 5,
    // "abc" is kept and leaves 1, and the next name ends the list. With left = 4, "abcd" is cut to
    // "ab" and left becomes 0.
    if (left <= 2) {
        left = 0;
        return;
    }
    if (name.size() + 1 < left) {
        out.emplace_back(name);
        left -= name.size() + 1;
    } else {
        out.emplace_back(name.substr(0, left - 2));
        left = 0;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Leading spaces and tabs are skipped, but trailing ones are not. A sign may come before a "0x" or
// "$" prefix, so "-0x10" gives -16.
template <class T>
std::optional<T> ParseIntegerAs(std::string_view text) {
    using U = std::make_unsigned_t<T>;
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    } else if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    }
    // "", "-", "0x" and "$" have no digits and are rejected.
    if (s.empty()) return std::nullopt;
    // Hexadecimal may use every bit; decimal only the positive range (plus one for the
    // lowest negative value).
    const U limit = hex ? std::numeric_limits<U>::max()
                        : static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    const U base = hex ? 16 : 10;
    U v = 0;
    for (char c : s) {
        int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        // Checks v * base + d <= limit without overflowing. For int32 decimal "-2147483648", the
        // limit is 2147483648 and the last step has v = 214748364 and d = 8, so (2147483648 - 8) /
        // 10 = 214748364 passes. Without the minus sign the limit is 2147483647, so the same
        // digits fail.
        if (v > (limit - static_cast<U>(d)) / base) return std::nullopt;
        v = v * base + static_cast<U>(d);
    }
    // Negation is done in unsigned arithmetic, which wraps, so the lowest value needs no signed
    // overflow. Hex using every bit, such as "0xFFFFFFFF" for int32, comes out as -1 through the
    // cast.
    if (negative) v = static_cast<U>(U(0) - v);
    return static_cast<T>(v);
}

} // namespace

IniWriteError::IniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path_(path) {}

std::optional<int32_t> ParseInteger(std::string_view text) { return ParseIntegerAs<int32_t>(text); }
std::optional<int64_t> ParseInteger64(std::string_view text) { return ParseIntegerAs<int64_t>(text); }

namespace {

// Trims, strips one pair of matching quotes (single or double), then cuts to cut bytes. For
// example, `  "a b"  ` reads as `a b`. A lone quote character is not stripped, because the size
// must be at least 2.
std::string ReadForm(std::string_view value, size_t cut) {
    std::string_view v = Trim(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, cut));
}

} // namespace

std::string IniReadForm(std::string_view value) { return ReadForm(value, IniFile::kMaxValueLength); }

// Wraps the value in double quotes only when its read form differs. For example, " x" becomes "\"
// x\"", whose read form is " x" again.
std::string IniQuoted(std::string_view value) {
    if (IniReadForm(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

IniFile::IniFile(std::string path) : path_(std::move(path)) { reload(); }

IniFile IniFile::fromText(std::string path, std::string text) {
    IniFile f;
    f.path_ = std::move(path);
    f.text_ = std::move(text);
    f.parse();
    return f;
}

// Any read failure, a missing file included, leaves an empty text and so no sections.
void IniFile::reload() {
    if (ReadWholeFile(path_, text_) != 0) text_.clear();
    parse();
}

// Lines before the first header belong to no section. A section's end is set when the next header
// starts, or at the end of the text.
void IniFile::parse() {
    lines_.clear();
    sections_.clear();
    size_t pos = 0;
    while (pos < text_.size()) {
        Line line;
        line.begin = pos;
        // A line ends at CR LF, a lone LF or a lone CR, as everywhere else in the program.
        const size_t brk = text_.find_first_of("\r\n", pos);
        line.end = brk == std::string::npos ? text_.size() : brk;
        // CR LF counts as a single break. For "a\r\nb", brk is 1 and next is 3.
        line.next = brk == std::string::npos ? text_.size()
                    : brk + ((text_[brk] == '\r' && brk + 1 < text_.size() && text_[brk + 1] == '\n') ? 2 : 1);
        pos = line.next;

        std::string_view s = Trim(std::string_view(text_).substr(line.begin, line.end - line.begin));
        if (s.empty()) {
            line.kind = Line::Blank;
        } else if (s.front() == ';') {
            line.kind = Line::Comment;
        } else if (s.front() == '[') {
            line.kind = Line::Header;
            size_t close = s.rfind(']');
            // The name runs to the last ']', or to the end of the line when there is none.
            std::string_view name = close == std::string_view::npos ? s.substr(1) : s.substr(1, close - 1);
            line.name = Trim(name);
            if (!sections_.empty()) sections_.back().end = lines_.size();
            sections_.push_back({line.name, lines_.size(), 0});
        } else {
            size_t eq = s.find('=');
            line.hasValue = eq != std::string_view::npos;
            line.name = Trim(s.substr(0, eq));
            if (line.hasValue) line.value = Trim(s.substr(eq + 1));
            // A line such as "=x" has no name and is taken as a comment. A line without '=' is a
            // key with no value: findKey finds it, but the readers return their defaults.
            line.kind = line.name.empty() ? Line::Comment : Line::Key;
        }
        lines_.push_back(std::move(line));
    }
    if (!sections_.empty()) sections_.back().end = lines_.size();
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    name = Trim(name);
    for (const Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    key = Trim(key);
    for (size_t i = s->header + 1; i < s->end; ++i)
        if (lines_[i].kind == Line::Key && SameName(lines_[i].name, key)) return &lines_[i];
    return nullptr;
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) != nullptr; }

// Unlike keyExists, this goes through readSection's listing: a key beyond kKeyListBytes is not
// seen, and a cut name is compared in its cut form.
bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    key = Trim(key);
    for (const std::string& k : readSection(section))
        if (SameName(k, key)) return true;
    return false;
}

bool IniFile::keyExists(std::string_view section, std::string_view key) const { return findKey(section, key) != nullptr; }

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const Line* l = findKey(section, key);
    return l && l->hasValue ? IniReadForm(l->value) : std::string(defaultValue);
}

std::string IniFile::readStringUncut(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    const Line* l = findKey(section, key);
    // Not cut at kMaxValueLength, which lets hex copies of long texts be read whole.
    return l && l->hasValue ? ReadForm(l->value, std::string::npos) : std::string(defaultValue);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    const Line* l = findKey(section, key);
    if (!l || !l->hasValue) return defaultValue;
    // A value that does not parse gives the default.
    return ParseInteger(IniReadForm(l->value)).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any nonzero number reads as true. An unparsable value gives the default as 1 or 0.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = findSection(section);
    if (!s) return out;
    size_t left = kKeyListBytes;
    for (size_t i = s->header + 1; i < s->end && left > 0; ++i)
        if (lines_[i].kind == Line::Key) AddListed(out, left, lines_[i].name);
    return out;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    size_t left = kKeyListBytes;
    for (const Section& s : sections_) {
        if (left == 0) break;
        AddListed(out, left, s.name);
    }
    return out;
}

template <class Edit>
void IniFile::change(Edit edit) {
    // Start from the file as it is now, not from our copy: another object may have
    // written it since we read it.
    IniFile current;
    current.path_ = path_;
    // Any read error other than a missing file throws before the edit runs, so nothing is written.
    int err = ReadWholeFile(path_, current.text_);
    if (err != 0 && err != ENOENT) throw IniWriteError(path_);
    if (err == ENOENT) current.text_.clear();
    current.parse();
    std::string updated = edit(current);
    // The file is written only when the edit changed something. Either way this object adopts the
    // disk's current text, including changes made by others.
    if (updated != current.text_) {
        try {
            WriteFileAtomically(path_, updated);
        } catch (const std::exception&) {
            throw IniWriteError(path_);
        }
    }
    text_ = std::move(updated);
    parse();
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string newLine = std::string(Trim(key)) + "=" + std::string(FirstLine(value)) + "\r\n";
    change([&](const IniFile& f) {
        const std::string& t = f.text_;
        if (const Line* l = f.findKey(section, key)) {
            // The whole old line is replaced, its line break included, so a CR LF, LF or CR ending
            // becomes CR LF.
            return t.substr(0, l->begin) + newLine + t.substr(l->next);
        }
        if (const Section* s = f.findSection(section)) {
            // After the last non-blank line of the section (its header at least).
            size_t last = s->header;
            for (size_t i = s->header + 1; i < s->end; ++i)
                if (f.lines_[i].kind != Line::Blank) last = i;
            const Line& l = f.lines_[last];
            std::string out = t.substr(0, l.next);
            // When next equals end, that line was the file's last and had no break.
            if (l.next == l.end) out += "\r\n";  // the file's last line had no line break
            return out + newLine + t.substr(l.next);
        }
        std::string out = t;
        // A break is added first when the text does not end with one, so the new header starts its
        // own line.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
        return out + "[" + std::string(Trim(section)) + "]\r\n" + newLine;
    });
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    // Removes only the first match, with its line break. When the key is absent, the text comes
    // back unchanged, so nothing is written.
    change([&](const IniFile& f) {
        const Line* l = f.findKey(section, key);
        if (!l) return f.text_;
        return f.text_.substr(0, l->begin) + f.text_.substr(l->next);
    });
}

void IniFile::deleteKeyCopies(std::string_view section, std::string_view key, bool keepFirst) {
    change([&](const IniFile& f) {
        const std::string_view name = Trim(key);
        std::string out;
        size_t copied = 0;
        bool first = true;
        // Walks every section of that name, duplicates included, in file order. Because of that
        // order, copied only moves forward, and the text between removed lines is copied once.
        for (const Section& s : f.sections_) {
            if (!SameName(s.name, Trim(section))) continue;
            for (size_t i = s.header + 1; i < s.end; ++i) {
                const Line& l = f.lines_[i];
                if (l.kind != Line::Key || !SameName(l.name, name)) continue;
                // With keepFirst, the first match across all those sections is kept and every
                // later one is removed.
                if (first && keepFirst) {
                    first = false;
                    continue;
                }
                first = false;
                out.append(f.text_, copied, l.begin - copied);
                copied = l.next;
            }
        }
        out.append(f.text_, copied, std::string::npos);
        return out;
    });
}

// ---- Texts that come back whole ----

namespace {

std::string HexKey(std::string_view key) { return std::string(key) + "Hex"; }

// Two uppercase digits per byte, so "A\n" gives "410A".
std::string ToHex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An odd length or any non-hex digit gives nullopt, and ReadWholeText then falls back to the plain
// value.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

} // namespace

void WriteWholeText(IniFile& ini, std::string_view section, std::string_view key,
                    std::string_view text) {
    ini.writeString(section, key, text);
    // Every stale copy of the extra key goes, wherever it lies: a later copy would be
    // read once the first is gone, and one beyond the listing limit is still read.
    const std::string hexKey = HexKey(key);
    // A hex copy is needed when the plain value cannot hold the text: several lines, surrounding
    // blanks or quotes, or more than kMaxValueLength bytes. Each write and delete is its own
    // change(), so the file is written up to three times.
    const bool needed = IniReadForm(FirstLine(text)) != text;
    if (needed) ini.writeString(section, hexKey, ToHex(text));
    ini.deleteKeyCopies(section, hexKey, needed);
}

std::string ReadWholeText(const IniFile& ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    std::string plain = ini.readString(section, key, defaultValue);
    // With no plain key, a leftover hex key is ignored.
    if (!ini.keyExists(section, key)) return plain;
    std::string hex = ini.readStringUncut(section, HexKey(key), "");
    if (hex.empty()) return plain;
    std::optional<std::string> whole = FromHex(hex);
    // The hex copy is used only when its first line's read form still equals the plain value. If
    // the plain value was later edited alone, it wins. For example, "a\nb" is stored as "a" plus
    // "610A62", and the decoded first line "a" matches.
    if (!whole || IniReadForm(FirstLine(*whole)) != plain) return plain;
    return *whole;
}

} // namespace kwerda
