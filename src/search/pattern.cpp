#include "search/pattern.h"

#include "search/perl_regex.h"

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

// Escapes that stand for characters or assertions that never involve CR or LF.
bool SafeEscape(char c) {
    if (c == 'd' || c == 'w' || c == 'h' || c == 'b' || c == 'B' || c == 't') return true;
    if (c >= '1' && c <= '9') return true; // a back reference repeats text a group matched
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
            if (!SafeEscape(e) || e == 'b' || e == 'B' || (e >= '1' && e <= '9')) return false;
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

// Reads leading literal texts of a pattern in extended syntax. Any construct it does
// not know for sure sets failed.
class RequiredTextReader {
public:
    explicit RequiredTextReader(std::string_view p) : p_(p) {}

    std::vector<std::string> read() {
        size_t i = 0;
        std::vector<std::string> texts = alternation(i);
        if (failed_ || i != p_.size()) return {};
        return texts;
    }

private:
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool Meta(char c) { return std::string_view("\\^$.|?*+()[]{}#").find(c) != std::string_view::npos; }

    void skipBlanks(size_t& i) const {
        while (i < p_.size() && Blank(p_[i])) ++i;
    }

    // Branches separated by '|' up to a ')' or the end; i is left on the ')'.
    std::vector<std::string> alternation(size_t& i) {
        std::vector<std::string> out;
        for (;;) {
            std::vector<std::string> b = branch(i);
            if (failed_) return {};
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

    // True when a quantifier that allows nothing ("?", "*", "{") follows position i.
    bool optionalFollows(size_t i) const {
        skipBlanks(i);
        return i < p_.size() && (p_[i] == '?' || p_[i] == '*' || p_[i] == '{');
    }
    bool quantifierFollows(size_t i) const {
        skipBlanks(i);
        return i < p_.size() && (p_[i] == '?' || p_[i] == '*' || p_[i] == '{' || p_[i] == '+');
    }

    std::vector<std::string> branch(size_t& i) {
        std::vector<std::string> texts;
        // Zero-width assertions at the start do not move the match.
        for (;;) {
            skipBlanks(i);
            if (i < p_.size() && p_[i] == '^') {
                ++i;
            } else if (i + 1 < p_.size() && p_[i] == '\\' && (p_[i + 1] == 'b' || p_[i + 1] == 'B')) {
                i += 2;
            } else {
                break;
            }
        }
        if (i < p_.size() && p_[i] == '(') {
            const size_t opener = plainGroupOpener(i);
            if (opener == 0) return fail();
            i += opener;
            texts = alternation(i);
            if (failed_ || i >= p_.size() || p_[i] != ')') return fail();
            ++i;
            if (optionalFollows(i)) return fail();
        } else {
            std::string text;
            while (i < p_.size()) {
                skipBlanks(i);
                if (i >= p_.size()) break;
                // One character: an escaped punctuation character or blank, or a
                // literal byte with the continuation bytes of a UTF-8 sequence (in a
                // single-byte code page that unit is several characters, and treating
                // them as one only ever keeps less).
                std::string_view unit;
                size_t width = 1;
                const unsigned char lead = static_cast<unsigned char>(p_[i]);
                if (p_[i] == '\\') {
                    if (i + 1 >= p_.size()) break;
                    const unsigned char u = static_cast<unsigned char>(p_[i + 1]);
                    if (!(u == ' ' || (u < 0x80 && std::ispunct(u)))) break;
                    unit = p_.substr(i + 1, 1);
                    width = 2;
                } else if (Meta(p_[i])) {
                    break;
                } else {
                    if (lead >= 0xC0) {
                        while (i + width < p_.size() && (static_cast<unsigned char>(p_[i + width]) & 0xC0) == 0x80 &&
                               width < 4)
                            ++width;
                    }
                    unit = p_.substr(i, width);
                }
                if (optionalFollows(i + width)) break;
                text += unit;
                i += width;
                if (quantifierFollows(i)) break;
            }
            if (text.empty()) return fail();
            texts.push_back(std::move(text));
        }
        skipRest(i);
        if (failed_) return {};
        return texts;
    }

    // Moves i to the '|' or ')' that ends the current branch, or to the end.
    void skipRest(size_t& i) {
        int depth = 0;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == '\\') {
                if (i + 1 < p_.size() && p_[i + 1] == 'Q') {
                    const size_t end = p_.find("\\E", i + 2);
                    i = end == std::string_view::npos ? p_.size() : end + 2;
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

    // Moves i past the character class that starts there.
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
                i += 2;
            } else if (c == '[' && i + 1 < p_.size() && (p_[i + 1] == ':' || p_[i + 1] == '.' || p_[i + 1] == '=')) {
                const size_t end = p_.find(std::string{p_[i + 1], ']'}, i + 2);
                if (end == std::string_view::npos) return false;
                i = end + 2;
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
    bool failed_ = false;
};

} // namespace

std::vector<std::string> RequiredTexts(std::string_view pattern) {
    return RequiredTextReader(pattern).read();
}

} // namespace kwerda
