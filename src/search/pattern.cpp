#include "search/pattern.h"

#include "search/pattern_syntax.h"
#include "search/perl_regex.h"

#include <algorithm>
#include <cctype>

namespace kwerda {

std::string LiteralPattern(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Bytes above ASCII are quoted as a run: the extended option drops some of
            // them (NEL, and in UTF-8 the direction marks and line/paragraph separators),
            // and a backslash inside a UTF-8 sequence would break it.
            size_t j = i;
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
            out += "\\Q";
            out.append(text, i, j - i);
            out += "\\E";
            i = j;
            continue;
        }
        switch (c) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '#':
            out += '\\';
            out += char(c);
            ++i;
            continue;
        default:
            break;
        }
        // Runs of other ASCII go through the expression object's escaping.
        size_t j = i;
        while (j < text.size()) {
            const unsigned char b = static_cast<unsigned char>(text[j]);
            if (b >= 0x80 || b == ' ' || (b >= '\t' && b <= '\r') || b == '#') break;
            ++j;
        }
        out += PerlRegEx::EscapeRegExChars(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string PatternFromOptions(std::string_view expression, const ExpressionOptions& o)
{
    if (o.regular) return std::string(expression);
    if (o.wholeWords) return "\\b" + LiteralPattern(expression) + "\\b";
    return LiteralPattern(expression);
}

unsigned RegexOptionsFor(const ExpressionOptions& o)
{
    unsigned options = PerlRegEx::preMultiLine | PerlRegEx::preExtended | PerlRegEx::preDollarEndOnly;
    if (!o.caseSensitive) options |= PerlRegEx::preCaseLess;
    if (o.dotAll) options |= PerlRegEx::preSingleLine;
    return options;
}

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Escapes that stand for characters or assertions that never involve CR or LF. A digit
// is left to the caller: "\1" repeats text a group matched, but "\12" may be the octal
// code of LF.
bool SafeEscape(char c) {
    if (c == 'd' || c == 'w' || c == 'h' || c == 'b' || c == 'B' || c == 't') return true;
    const unsigned char u = static_cast<unsigned char>(c);
    // An escaped blank or punctuation character is that character.
    return c == ' ' || (u < 0x80 && std::ispunct(u));
}

// A character class starting at p[i] == '['; i is left after its closing ']'.
bool SafeClass(std::string_view p, size_t& i) {
    ++i;
    if (i < p.size() && p[i] == '^') return false;
    bool first = true;
    int previous = -1; // the last single character, for ranges
    while (i < p.size()) {
        char c = p[i];
        if (c == ']' && !first) {
            ++i;
            return true;
        }
        first = false;
        if (IsBreak(c) || c == '[') return false; // POSIX classes and the like
        if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            const char e = p[i + 1];
            if (!SafeEscape(e) || e == 'b' || e == 'B') return false;
            previous = (e == 'd' || e == 'w' || e == 'h') ? -1 : (e == 't' ? '\t' : e);
            i += 2;
            continue;
        }
        if (c == '-' && previous >= 0 && i + 1 < p.size() && p[i + 1] != ']') {
            // A range from previous: it may hold CR or LF when it starts at or below CR.
            if (previous <= '\r') return false;
            const char hi = p[i + 1];
            if (hi == '\\' || hi == '[') return false;
            previous = -1;
            i += 2;
            continue;
        }
        previous = static_cast<unsigned char>(c);
        ++i;
    }
    return false;
}

} // namespace

bool LineBreakFree(std::string_view p) {
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        switch (c) {
        case '.': case '#':
            return false;
        case '^': case '$':
            // Line starts and ends: every line break, CR LF, lone CR or lone LF, is one
            // in both texts, and "^" and "$" never stand between a CR and its LF. The
            // search text's closing CR LF adds no line: a match cannot reach past it.
            ++i;
            continue;
        case '[':
            if (!SafeClass(p, i)) return false;
            continue;
        case '(':
            if (i + 1 < p.size() && p[i + 1] == '*') return false; // verbs, newline settings
            if (i + 1 < p.size() && p[i + 1] == '?') {
                const std::string_view rest = p.substr(i + 2);
                static constexpr std::string_view kAllowed[] = {":", "=", "!", "<=", "<!", ">", "|"};
                size_t skip = 0;
                for (std::string_view a : kAllowed)
                    if (rest.substr(0, a.size()) == a) skip = a.size();
                if (skip == 0) {
                    // A named group: (?<name> (?P<name> (?'name'
                    size_t n = rest.substr(0, 2) == "P<" ? 2 : (!rest.empty() && (rest[0] == '<' || rest[0] == '\'')) ? 1 : 0;
                    if (n == 0) return false;
                    const char close = rest[n - 1] == '\'' ? '\'' : '>';
                    size_t j = n;
                    while (j < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[j])) || rest[j] == '_')) ++j;
                    if (j == n || j >= rest.size() || rest[j] != close) return false;
                    skip = j + 1;
                }
                i += 2 + skip;
                continue;
            }
            ++i;
            continue;
        case '\\': {
            if (i + 1 >= p.size()) return false;
            const char e = p[i + 1];
            if (e == 'Q') {
                // Quoted text up to "\E" (or the end): its characters as they are.
                size_t end = p.find("\\E", i + 2);
                const std::string_view quoted = p.substr(i + 2, end == std::string_view::npos ? end : end - i - 2);
                if (quoted.find_first_of("\r\n") != std::string_view::npos) return false;
                if (end == std::string_view::npos) return true;
                i = end + 2;
                continue;
            }
            if (e >= '1' && e <= '9') {
                // One digit is always a back reference; more digits may be an octal
                // character code ("\15" is CR while the pattern has fewer groups).
                if (i + 2 < p.size() && p[i + 2] >= '0' && p[i + 2] <= '9') return false;
                i += 2;
                continue;
            }
            if (IsBreak(e) || !SafeEscape(e)) return false;
            i += 2;
            continue;
        }
        default:
            // Literal characters, quantifiers, alternation and closing parentheses; blanks
            // and line breaks of the pattern are ignored in extended mode.
            ++i;
            continue;
        }
    }
    return true;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The characters a plain syntax takes escaped for themselves: the special ones, and a
// few more that patterns escape out of habit.
bool Escapable(char c) { return c != '\0' && std::string_view("\\.^$|?*+()[]{}-/ #").find(c) != std::string_view::npos; }

// A counted repeat "{n}", "{n,}" or "{n,m}" (n <= m <= 1000) at p[i]: its length, or 0.
size_t CountedRepeat(std::string_view p, size_t i) {
    size_t j = i + 1;
    auto number = [&](int& value) {
        const size_t from = j;
        value = 0;
        while (j < p.size() && IsDigit(p[j]) && j - from < 4) value = value * 10 + (p[j++] - '0');
        return j > from && value <= 1000;
    };
    int n = 0, m = 0;
    if (!number(n)) return 0;
    if (j < p.size() && p[j] == ',') {
        ++j;
        if (j < p.size() && p[j] != '}' && (!number(m) || m < n)) return 0;
    }
    return j < p.size() && p[j] == '}' ? j + 1 - i : 0;
}

} // namespace

bool PlainByteSyntax(std::string_view p, const CodePage& codePage, bool caseless) {
    if (caseless && !codePage.isUtf8()) return false;
    // Caseless, "k" and "s" also match characters above ASCII (KELVIN SIGN, LONG S).
    auto caselessSafe = [&](char c) { return !caseless || (c != 'k' && c != 'K' && c != 's' && c != 'S'); };
    bool atom = false; // a quantifier may follow
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c <= ' ' || c >= 0x7F || c == '#' || c == '.') return false;
        if (IsLetter(c) || IsDigit(c)) {
            if (!caselessSafe(c)) return false;
            atom = true;
            ++i;
            continue;
        }
        switch (c) {
        case '\\':
            // Only special characters escaped: a letter or digit after it is a class,
            // an assertion, a code or a back reference.
            if (i + 1 >= p.size() || !Escapable(p[i + 1])) return false;
            atom = true;
            i += 2;
            continue;
        case '[': {
            size_t j = i + 1;
            if (j < p.size() && (p[j] == '^' || p[j] == ']')) return false;
            bool members = false;
            while (j < p.size() && p[j] != ']') {
                char lo = p[j];
                if (lo <= ' ' || lo >= 0x7F || lo == '[') return false;
                if (lo == '\\') {
                    if (j + 1 >= p.size() || !Escapable(p[j + 1])) return false;
                    j += 2;
                } else {
                    // A range of letters of one case or of digits.
                    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                        const char hi = p[j + 2];
                        const bool same = (lo >= 'a' && lo <= 'z' && hi >= 'a' && hi <= 'z') ||
                                          (lo >= 'A' && lo <= 'Z' && hi >= 'A' && hi <= 'Z') ||
                                          (IsDigit(lo) && IsDigit(hi));
                        if (!same || lo > hi || (caseless && IsLetter(lo))) return false;
                        j += 3;
                    } else {
                        if (!caselessSafe(lo)) return false;
                        ++j;
                    }
                }
                members = true;
            }
            if (j >= p.size() || !members) return false;
            atom = true;
            i = j + 1;
            continue;
        }
        case '(':
            if (i + 1 < p.size() && p[i + 1] == '?') {
                if (i + 2 >= p.size() || p[i + 2] != ':') return false;
                i += 3;
            } else {
                ++i;
            }
            atom = false;
            continue;
        case ')':
            atom = true;
            ++i;
            continue;
        case '|':
        case '^':
        case '$':
            atom = false;
            ++i;
            continue;
        case '?':
        case '*':
        case '+':
        case '{': {
            if (!atom) return false;
            const size_t len = c == '{' ? CountedRepeat(p, i) : 1;
            if (len == 0) return false;
            i += len;
            // A lazy repeat matches the same texts; a possessive one may not.
            if (i < p.size() && p[i] == '?') ++i;
            if (i < p.size() && (p[i] == '+' || p[i] == '?' || p[i] == '*' || p[i] == '{')) return false;
            atom = false;
            continue;
        }
        default:
            // Other punctuation stands for itself; "]" and "}" outside their brackets
            // are left to the expression object alone.
            if (c == ']' || c == '}') return false;
            atom = true;
            ++i;
            continue;
        }
    }
    return true;
}

namespace {

// Reads leading literal texts of a pattern in extended syntax, the way PCRE2 reads
// them: in UTF-8 the characters that the extended syntax ignores besides the ASCII
// blanks are ignored here too; in a single-byte code page every byte above ASCII is a
// character of its own (PerlRegEx keeps the bytes that PCRE2 would drop). Any construct
// it does not know for sure sets failed, and then the pattern gives no texts.
class RequiredTextReader {
public:
    RequiredTextReader(std::string_view p, bool utf8) : p_(p), utf8_(utf8) {}

    std::vector<std::string> read() {
        size_t i = 0;
        bool complete = false;
        std::vector<std::string> texts = alternation(i, complete);
        if (failed_ || i != p_.size()) return {};
        return texts;
    }

private:
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool Meta(char c) { return std::string_view("\\^$.|?*+()[]{}#").find(c) != std::string_view::npos; }

    bool at(size_t i, std::string_view s) const { return p_.substr(i, s.size()) == s; }

    // Moves i past everything that PCRE2 passes over between two items of the pattern:
    // blanks, comments ("#" to the end of the pattern's line, "(?#...)"), a "\E" that
    // ends no quotation and an empty quotation "\Q\E". A quantifier after them still
    // belongs to the item before them.
    void skipIgnored(size_t& i) {
        while (i < p_.size()) {
            if (Blank(p_[i])) {
                ++i;
            } else if (size_t n = utf8_ ? IgnoredUtf8At(p_, i) : 0) {
                i += n;
            } else if (p_[i] == '#') {
                while (i < p_.size() && p_[i] != '\n' && p_[i] != '\r') ++i;
            } else if (at(i, "(?#")) {
                const size_t end = p_.find(')', i);
                if (end == std::string_view::npos) return void(fail());
                i = end + 1;
            } else if (at(i, "\\Q\\E")) {
                i += 4;
            } else if (at(i, "\\E")) {
                i += 2;
            } else {
                return;
            }
        }
    }

    // Branches separated by '|' up to a ')' or the end; i is left on the ')'. complete
    // when every text is a whole match of its branch.
    std::vector<std::string> alternation(size_t& i, bool& complete) {
        std::vector<std::string> out;
        complete = true;
        for (;;) {
            bool whole = false;
            std::vector<std::string> b = branch(i, whole);
            if (failed_) return {};
            complete = complete && whole;
            out.insert(out.end(), b.begin(), b.end());
            if (i < p_.size() && p_[i] == '|') {
                ++i;
                continue;
            }
            return out;
        }
    }

    // The length of a group opener that only groups or captures at p_[i]: "(", "(?:",
    // "(?<name>", "(?P<name>", "(?'name'"; 0 for anything else.
    size_t plainGroupOpener(size_t i) const {
        if (p_[i] != '(') return 0;
        if (i + 1 >= p_.size() || p_[i + 1] != '?') return 1;
        const std::string_view rest = p_.substr(i + 2);
        if (!rest.empty() && rest[0] == ':') return 3;
        size_t n = rest.substr(0, 2) == "P<" ? 2 : (!rest.empty() && (rest[0] == '<' || rest[0] == '\'')) ? 1 : 0;
        if (n == 0) return 0;
        const char close = rest[n - 1] == '\'' ? '\'' : '>';
        size_t j = n;
        while (j < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[j])) || rest[j] == '_')) ++j;
        if (j == n || j >= rest.size() || rest[j] != close) return 0;
        return 2 + j + 1;
    }

    // The character after position i that a quantifier would apply to, when i ends an
    // item: within a quotation the next character is a literal, unless "\E" ends it.
    char following(size_t i, bool quoted) {
        if (quoted) {
            if (!at(i, "\\E")) return '\0';
            i += 2;
        }
        skipIgnored(i);
        return i < p_.size() ? p_[i] : '\0';
    }
    // True when a quantifier that allows nothing ("?", "*", "{") follows the item that
    // ends at i.
    bool optionalFollows(size_t i, bool quoted) {
        const char c = following(i, quoted);
        return c == '?' || c == '*' || c == '{';
    }
    bool quantifierFollows(size_t i, bool quoted) {
        const char c = following(i, quoted);
        return c == '?' || c == '*' || c == '{' || c == '+';
    }

    // The length of the character at p_[i]: a UTF-8 sequence in UTF-8, one byte in a
    // single-byte code page.
    size_t charWidth(size_t i) const {
        size_t width = 1;
        if (utf8_ && static_cast<unsigned char>(p_[i]) >= 0xC0) {
            while (i + width < p_.size() && (static_cast<unsigned char>(p_[i + width]) & 0xC0) == 0x80 && width < 4)
                ++width;
        }
        return width;
    }

    // Literal characters from i on, as many as every match of the branch holds: up to
    // anything that is not a plain character, and without a character that may be left
    // out or repeated ("ab?" gives "a", "ab+" gives "ab"). complete tells whether the
    // characters are all that is left of the branch (it ends at i then).
    std::string literal(size_t& i, bool& quoted, bool& complete) {
        std::string text;
        bool cut = false;
        while (i < p_.size()) {
            if (quoted) {
                if (at(i, "\\E")) {
                    quoted = false;
                    i += 2;
                    continue;
                }
            } else {
                skipIgnored(i);
                if (failed_) return {};
                if (at(i, "\\Q")) {
                    quoted = true;
                    i += 2;
                    continue;
                }
            }
            if (i >= p_.size()) break;
            // One character: quoted, an escaped punctuation character or blank, or
            // a literal character.
            std::string_view unit;
            size_t width = 1;
            if (quoted) {
                // A line break never reaches a file's bytes as it stands in the
                // search text, so it ends the text.
                if (p_[i] == '\r' || p_[i] == '\n') {
                    cut = true;
                    break;
                }
                width = charWidth(i);
                unit = p_.substr(i, width);
            } else if (p_[i] == '\\') {
                if (i + 1 >= p_.size()) break;
                const unsigned char u = static_cast<unsigned char>(p_[i + 1]);
                if (!(u == ' ' || (u < 0x80 && std::ispunct(u)))) break;
                unit = p_.substr(i + 1, 1);
                width = 2;
            } else if (Meta(p_[i])) {
                break;
            } else {
                width = charWidth(i);
                unit = p_.substr(i, width);
            }
            if (optionalFollows(i + width, quoted)) {
                cut = true;
                break;
            }
            if (failed_) return {};
            text += unit;
            i += width;
            if (quantifierFollows(i, quoted)) {
                cut = true;
                break;
            }
            if (failed_) return {};
        }
        complete = !cut && (i >= p_.size() || (!quoted && (p_[i] == '|' || p_[i] == ')')));
        return text;
    }

    // The texts of one branch; complete when each of them is a whole match of the branch.
    std::vector<std::string> branch(size_t& i, bool& complete) {
        std::vector<std::string> texts;
        complete = false;
        // Zero-width assertions at the start do not move the match.
        for (;;) {
            skipIgnored(i);
            if (failed_) return {};
            if (i < p_.size() && p_[i] == '^') {
                ++i;
            } else if (i + 1 < p_.size() && p_[i] == '\\' && (p_[i + 1] == 'b' || p_[i + 1] == 'B')) {
                i += 2;
            } else {
                break;
            }
        }
        bool quoted = false;
        if (i < p_.size() && p_[i] == '(') {
            const size_t opener = plainGroupOpener(i);
            if (opener == 0) return fail();
            i += opener;
            bool whole = false;
            texts = alternation(i, whole);
            if (failed_ || i >= p_.size() || p_[i] != ')') return fail();
            ++i;
            if (optionalFollows(i, false)) return fail();
            // Where every text is a whole match of the group, and the group stands
            // once, the characters after it follow each of them.
            if (whole && !quantifierFollows(i, false)) {
                const std::string after = literal(i, quoted, complete);
                if (failed_) return {};
                for (std::string& t : texts) t += after;
            }
        } else {
            std::string text = literal(i, quoted, complete);
            if (failed_) return {};
            if (text.empty()) return fail();
            texts.push_back(std::move(text));
        }
        skipRest(i, quoted);
        if (failed_) return {};
        return texts;
    }

    // Moves i to the '|' or ')' that ends the current branch, or to the end; quoted
    // when i stands inside "\Q...\E".
    void skipRest(size_t& i, bool quoted) {
        if (quoted) {
            const size_t end = p_.find("\\E", i);
            i = end == std::string_view::npos ? p_.size() : end + 2;
        }
        int depth = 0;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == '\\') {
                if (at(i, "\\Q")) {
                    const size_t end = p_.find("\\E", i + 2);
                    i = end == std::string_view::npos ? p_.size() : end + 2;
                } else if (at(i, "\\c")) {
                    i += 3; // "\c" takes the next character, whatever it is
                } else {
                    i += 2;
                }
            } else if (c == '[') {
                if (!skipClass(i)) return void(fail());
            } else if (c == '#') {
                // A comment runs to the end of the pattern's line, CR or LF.
                while (i < p_.size() && p_[i] != '\n' && p_[i] != '\r') ++i;
            } else if (c == '(') {
                if (i + 1 < p_.size() && p_[i + 1] == '*') return void(fail());
                if (i + 2 < p_.size() && p_[i + 1] == '?' && p_[i + 2] == '#') {
                    const size_t end = p_.find(')', i);
                    if (end == std::string_view::npos) return void(fail());
                    i = end + 1;
                    continue;
                }
                if (plainGroupOpener(i) == 0 && !(i + 2 < p_.size() && p_[i + 1] == '?' &&
                                                  std::string_view("=!>|").find(p_[i + 2]) != std::string_view::npos) &&
                    !(i + 3 < p_.size() && p_[i + 1] == '?' && p_[i + 2] == '<' && (p_[i + 3] == '=' || p_[i + 3] == '!')))
                    return void(fail()); // option settings, recursion, conditions, callouts
                ++depth;
                ++i;
            } else if (c == ')') {
                if (depth == 0) return;
                --depth;
                ++i;
            } else if (c == '|' && depth == 0) {
                return;
            } else {
                ++i;
            }
        }
    }

    // Moves i past the character class that starts there. A quotation inside a class
    // is not read: the class is given up.
    bool skipClass(size_t& i) const {
        ++i;
        if (i < p_.size() && p_[i] == '^') ++i;
        bool first = true;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == ']' && !first) {
                ++i;
                return true;
            }
            first = false;
            if (c == '\\') {
                if (at(i, "\\Q") || at(i, "\\E")) return false;
                i += 2;
            } else if (c == '[' && i + 1 < p_.size() && (p_[i + 1] == ':' || p_[i + 1] == '.' || p_[i + 1] == '=')) {
                // A POSIX class only when PCRE2 reads one; otherwise '[' is a member.
                const size_t end = PosixClassEnd(p_, i);
                i = end ? end : i + 1;
            } else {
                ++i;
            }
        }
        return false;
    }

    std::vector<std::string> fail() {
        failed_ = true;
        return {};
    }

    std::string_view p_;
    bool utf8_;
    bool failed_ = false;
};

} // namespace

std::vector<std::string> RequiredTexts(std::string_view pattern, const CodePage& codePage) {
    return RequiredTextReader(pattern, codePage.isUtf8()).read();
}

std::vector<std::string> RequiredTexts(std::string_view pattern) {
    return RequiredTextReader(pattern, true).read();
}

std::vector<ScanText> RequiredScanTexts(std::string_view pattern, const CodePage& codePage, bool caseless) {
    std::vector<ScanText> out;
    std::vector<std::string> texts = RequiredTexts(pattern, codePage);
    if (!caseless) {
        for (std::string& t : texts) out.push_back({std::move(t), {}});
        return out;
    }
    // The flipped case of each byte: PCRE2's "fcc" table follows "lcc" in its layout.
    constexpr size_t kFccOffset = 256;
    const unsigned char* tables = codePage.isUtf8() ? nullptr : codePage.pcreTables();
    auto partner = [&](unsigned char c) -> unsigned char {
        if (tables) return tables[kFccOffset + c];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return c ^ 0x20;
        return c;
    };
    const bool utf8 = codePage.isUtf8();
    auto kOrS = [](char c) { return c == 'k' || c == 'K' || c == 's' || c == 'S'; };
    bool kelvin = false, longS = false;
    for (std::string& t : texts) {
        // In UTF-8 a character above ASCII has caseless partners of other lengths.
        if (utf8 && std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return {};
        if (utf8 && std::any_of(t.begin(), t.end(), kOrS)) {
            // Every match holds the parts between the letters "k" and "s" as they are
            // (in either case): the longest part serves when it is not too short to pass
            // over files; else the text, and the other forms as texts of their own.
            constexpr size_t kShortestPart = 3;
            size_t best = 0, bestLength = 0;
            for (size_t from = 0; from < t.size();) {
                size_t to = from;
                while (to < t.size() && !kOrS(t[to])) ++to;
                if (to - from > bestLength) {
                    best = from;
                    bestLength = to - from;
                }
                from = to + 1;
            }
            if (bestLength >= kShortestPart) {
                t = t.substr(best, bestLength);
            } else {
                kelvin |= t.find_first_of("kK") != std::string::npos;
                longS |= t.find_first_of("sS") != std::string::npos;
            }
        }
        std::string partners(t.size(), '\0');
        for (size_t i = 0; i < t.size(); ++i) partners[i] = static_cast<char>(partner(static_cast<unsigned char>(t[i])));
        out.push_back({std::move(t), std::move(partners)});
    }
    if (kelvin) out.push_back({"\xE2\x84\xAA", {}}); // U+212A KELVIN SIGN
    if (longS) out.push_back({"\xC5\xBF", {}});       // U+017F LATIN SMALL LETTER LONG S
    return out;
}

} // namespace kwerda
