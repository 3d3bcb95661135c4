#pragma once
// Small facts of PCRE2's pattern syntax that more than one reader of a pattern needs.
#include <cstddef>
#include <string_view>

namespace kwerda {

// p[i] is a '[' inside a character class and p[i + 1] is ':', '.' or '='. Returns the
// index just past the closing ":]" (".]", "=]") when PCRE2 reads a POSIX class (or a
// collating element) there, 0 when it reads the '[' as an ordinary member of the
// class. PCRE2's rule: the terminator must come before any ']' of the class and before
// another '[' with the same punctuation; "\]" and "\\" are passed over.
inline size_t PosixClassEnd(std::string_view p, size_t i)
{
    const char terminator = p[i + 1];
    for (size_t j = i + 2; j + 1 < p.size(); ++j) {
        if (p[j] == '\\' && (p[j + 1] == ']' || p[j + 1] == '\\'))
            ++j;
        else if ((p[j] == '[' && p[j + 1] == terminator) || p[j] == ']')
            return 0;
        else if (p[j] == terminator && p[j + 1] == ']')
            return j + 2;
    }
    return 0;
}

// The length of a character that PCRE2 ignores in a UTF-8 pattern with the extended
// option, besides the ASCII blanks, at p[i]: U+0085 (NEL), U+200E and U+200F (direction
// marks), U+2028 and U+2029 (line and paragraph separators); 0 for anything else.
inline size_t IgnoredUtf8At(std::string_view p, size_t i)
{
    const std::string_view s = p.substr(i, 3);
    if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\x85') return 2;
    if (s.size() == 3 && s[0] == '\xE2' && s[1] == '\x80' &&
        (s[2] == '\x8E' || s[2] == '\x8F' || s[2] == '\xA8' || s[2] == '\xA9'))
        return 3;
    return 0;
}

} // namespace kwerda
