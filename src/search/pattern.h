#pragma once
// How the typed expression and the page's check boxes become a pattern and options.
#include "platform/codepage.h"
#include "search/literal_scan.h"

#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

struct ExpressionOptions {
    bool regular = true;      // "Wyrażenie regularne"
    bool caseSensitive = true;// "Istotna wielkość liter"
    bool dotAll = false;      // "Tryb wieloliniowy"
    bool wholeWords = false;  // "Tylko całe słowa" (plain text only)
};

// The expression as a pattern that matches exactly its characters, with the
// extended option in force: the 14 special characters are escaped, and so are
// blanks, tabs, line breaks and '#' (and every other white-space byte). Runs of
// bytes above ASCII are quoted between "\Q" and "\E", so the same pattern serves
// UTF-8 and single-byte code pages.
std::string LiteralPattern(std::string_view text);

// The pattern text: the expression as typed (regular), or its literal form, wrapped in
// "\b" ... "\b" for whole words.
std::string PatternFromOptions(std::string_view expression, const ExpressionOptions& o);

// The option set of PerlRegEx for these options: multiline, extended, dollar-end-only,
// plus caseless when case does not matter, plus dotall for "Tryb wieloliniowy".
unsigned RegexOptionsFor(const ExpressionOptions& o);

// True when the pattern (extended option in force) can neither match a CR or LF nor
// tell a CR from an LF or from the ends of the text: then a text holds a match exactly
// when the same text with its line breaks written differently does. Decided on the
// pattern's text, conservatively: anything that might see a line break ("."; negated
// or unusual classes; \s \W \D \R \z and similar escapes; code-point escapes; option
// settings, verbs, comments) makes it false. "^" and "$" are allowed: with the
// multiline option they stand at the same line starts and ends in both forms.
bool LineBreakFree(std::string_view pattern);

// True when the pattern (extended option in force) is made only of printable ASCII
// characters, special characters escaped with "\\", classes of such characters and of ranges of
// letters of one case or of digits (not negated), groups "(" and "(?:", alternation,
// repeats ("?", "*", "+", "{n}", "{n,}", "{n,m}" up to 1000, lazy or not) and "^" and
// "$": an expression that any engine of plain regular expressions over bytes reads
// alike, and whose matches in the code page are the same bytes as in plain ASCII. No
// "." and no blank or "#" (which the extended syntax treats apart). With letter case
// not counting: UTF-8 only, and no "k", "s" or range of letters (in UTF-8 they also
// match characters above ASCII).
bool PlainByteSyntax(std::string_view pattern, const CodePage& codePage, bool caseless);

// Texts one of which every match of the pattern holds (extended option in force,
// letter case counting), found in its leading literal characters: "(ab|cd)x" gives
// "abx" and "cdx" (a group of whole texts, the characters after it appended),
// "(ab\\d|cd)x" gives "ab" and "cd", "\\bstruct\\ [a-z]+" gives "struct ". Empty when the pattern gives no
// such texts for sure (a branch without leading literal text, an optional group, an
// option setting, anything unusual). The pattern is read as PerlRegEx compiles it in
// the code page: in UTF-8 the characters the extended syntax ignores (U+0085, U+200E,
// U+200F, U+2028, U+2029) are passed over; in a single-byte code page every byte
// above ASCII is a character. No text holds a CR or an LF.
std::vector<std::string> RequiredTexts(std::string_view pattern, const CodePage& codePage);
// The same for a pattern in UTF-8.
std::vector<std::string> RequiredTexts(std::string_view pattern);

// The required texts as a file's bytes hold them, for a LiteralScan: one of them stands
// in the bytes of every file with a match. With letter case counting, the required texts
// as they are. Without, each byte also accepts the byte that the expression object
// compares equal to it: in a single-byte code page its partner in the code page's
// character tables; in UTF-8 an ASCII letter its other case. In UTF-8 "k" and "s" also
// match KELVIN SIGN and LATIN SMALL LETTER LONG S, characters of other lengths: a text
// with them gives its longest part without them ("mutex_lock" gives "mutex_loc"), or,
// where that part is shorter than three characters, the whole text and those
// characters as texts of their own (a file holding one may match). A caseless text
// holding a byte above ASCII in UTF-8 gives no texts at all.
std::vector<ScanText> RequiredScanTexts(std::string_view pattern, const CodePage& codePage, bool caseless);

} // namespace kwerda
