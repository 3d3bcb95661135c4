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

} // namespace kwerda
