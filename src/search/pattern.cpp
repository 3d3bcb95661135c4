#include "search/pattern.h"

#include "search/perl_regex.h"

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

} // namespace kwerda
