#pragma once
// The expression object: a compiled PCRE2 pattern, a subject and the current match,
// with exactly the operations the program relies on. Positions it reports are 1-based
// byte offsets into the subject; lengths are in bytes.
#include "platform/codepage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kwerda {

// Raised by Compile and Study. kind tells which; offset is the byte offset in the
// pattern where compiling failed (or -1). Match, MatchAgain and ReplaceAll raise
// kind Limit when PCRE2 gives up on a subject (backtracking or memory limits): the
// search of that subject is incomplete and must not be taken for "no further match".
class RegexError : public std::runtime_error {
public:
    enum Kind { Empty, Syntax, Study, Limit };
    RegexError(Kind kind, const std::string& message, long offset = -1)
        : std::runtime_error(message), kind(kind), offset(offset) {}
    Kind kind;
    long offset;
};

class PerlRegEx {
public:
    enum Option : unsigned {
        preCaseLess = 1u << 0,
        preMultiLine = 1u << 1,
        preSingleLine = 1u << 2,
        preExtended = 1u << 3,
        preAnchored = 1u << 4,
        preDollarEndOnly = 1u << 5,
        preExtra = 1u << 6,
        preUnGreedy = 1u << 7,
    };
    // Every object starts with preMultiLine | preExtended | preDollarEndOnly.
    static constexpr unsigned DefaultOptions = preMultiLine | preExtended | preDollarEndOnly;

    explicit PerlRegEx(CodePage codePage = CodePage::utf8());
    ~PerlRegEx();
    PerlRegEx(const PerlRegEx&) = delete;
    PerlRegEx& operator=(const PerlRegEx&) = delete;

    // Setting a different pattern, option set or code page discards the compiled pattern.
    void setRegEx(std::string_view pattern);
    const std::string& regEx() const;
    void setOptions(unsigned options);
    unsigned options() const;
    void setCodePage(CodePage codePage);
    const CodePage& codePage() const;

    bool compiled() const;
    // Throws RegexError for an empty pattern or a syntax error. In a single-byte code
    // page every byte above ASCII is a character that matches itself, also where the
    // extended syntax would drop it as white space (byte 0x85, NEL in Unicode terms, is
    // the ellipsis in windows-1250); in UTF-8 the extended syntax ignores what PCRE2
    // ignores: the ASCII blanks, U+0085, U+200E, U+200F, U+2028 and U+2029.
    void Compile();
    // JIT-compiles the pattern (compiling it first if needed). Without JIT support it
    // does nothing and matching runs without it. Throws RegexError(Study) on failure.
    void Study();

    // Takes other's pattern, options, code page and compiled (and studied) pattern,
    // without compiling again. The compiled pattern is shared, never changed: each
    // object keeps its own match state, so objects sharing it may match on different
    // threads. other must be compiled, and studied already if it is to be.
    void ShareCompiled(const PerlRegEx& other);

    // Setting the subject puts the search start back to the beginning.
    void setSubject(std::string subject);
    const std::string& subject() const;
    // Takes the subject out (after ReplaceAll: the new text).
    std::string takeSubject();

    // Searches the whole subject from its first byte; compiles first if needed.
    bool Match();
    // Searches on from the end of the previous match (after Replace: after the
    // inserted text).
    bool MatchAgain();
    // Searches the subject from byte from on (a match before it is not looked for;
    // what lies before it is still seen by lookbehinds and \b).
    bool MatchFrom(size_t from);
    // True when text holds a match, by the same rules as Match; *at, when given,
    // receives where the first one starts. The subject stays, but the current match is
    // forgotten.
    bool MatchesIn(std::string_view text, size_t* at = nullptr);
    // Searches text (which the object does not keep) from byte from on, by the same
    // rules as MatchFrom: true with the match at [*start, *end) when there is one. The
    // subject stays, but the current match is forgotten.
    bool MatchIn(std::string_view text, size_t from, size_t* start, size_t* end);

    std::string MatchedExpression() const;
    std::string_view MatchedExpressionView() const;
    // 1-based byte offset of the current match in the subject.
    int64_t MatchedExpressionOffset() const;
    int64_t MatchedExpressionLength() const;
    // 0-based offset; for callers that work in offsets.
    size_t matchStart() const;
    size_t matchEnd() const;

    void setReplacement(std::string_view replacement);
    const std::string& replacement() const;
    // The replacement text expanded for the current match.
    std::string ComputeReplacement() const;
    // Replaces the current match in the subject and returns the inserted text.
    std::string Replace();
    // From the start, replaces every match (inserted text is never searched again);
    // returns the number of replacements. Afterwards subject() holds the new text.
    size_t ReplaceAll();

    // A backslash before each of $ ( ) * + . ? [ \ ] ^ { } |; NUL becomes "\0".
    static std::string EscapeRegExChars(std::string_view s);

    struct Impl;
private:
    Impl* d;
};

} // namespace kwerda
