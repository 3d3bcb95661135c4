#pragma once
// The editor's text model: how an engine text (bytes of a code page, positions counted
// in bytes, a line break CR LF counting two) is shown in a text editor that works in
// UTF-16 and counts a line break as one character, how editor positions and engine
// offsets turn into each other, and how the editor's text becomes bytes again, for a
// search or for the file it came from.
//
// An engine text is read as a row of units, left to right:
//   - CR LF, a lone CR and a lone LF: one line break, one editor position ('\n');
//   - a valid UTF-8 character (UTF-8) or a byte the code page assigns (single-byte
//     pages): that character, one position, or two for a character outside the Basic
//     Multilingual Plane (a surrogate pair);
//   - a byte that is no character (invalid UTF-8, counted as one character as
//     CodePage::charLen does; a byte a single-byte page leaves unassigned): one
//     position, shown as the private-use character U+F700 + byte.
// Characters that the editor would not keep as themselves (U+2029 and U+FDD0/U+FDD1,
// which Qt's text document turns into line breaks) and the private-use block
// U+F700..U+F7FF itself are shown byte by byte in the same way, one position per
// byte. So every byte of an engine text survives the editor, and turning the editor's
// text back into bytes gives the same bytes. (A U+F700..U+F7FF character typed into
// the editor is written as its byte.)
//
// Nothing here knows Qt: editor texts are std::u16string with '\n' as the line break.
#include "platform/codepage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kwerda {

// A byte b that is not shown as a character of its own is shown as kByteShown + b.
inline constexpr char16_t kByteShown = 0xF700;
// The paragraph separator, which Qt's text document gives for a line break; texts
// turned into bytes take it for '\n'.
inline constexpr char16_t kParagraphSeparator = 0x2029;

// The editor text of an engine text.
std::u16string EditorText(std::string_view bytes, const CodePage& codePage);

// Which end of a range an offset or position is: a start inside a unit (between the CR
// and the LF of a line break, inside a character) goes back to the unit's start, an
// end inside a unit goes on to the unit's end. So a match of just the CR or just the
// LF of a line break still covers that line break in the editor.
enum class Edge { Start, End };

// The editor position of the byte offset (at most bytes.size()).
size_t EditorPosition(std::string_view bytes, const CodePage& codePage, size_t offset, Edge edge);
// The byte offset of the editor position (at most the length of EditorText(bytes)).
size_t EngineOffset(std::string_view bytes, const CodePage& codePage, size_t position, Edge edge);

struct EditorRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const EditorRange&) const = default;
};
// The editor range of the byte range [start, end), found in one pass: start as a
// Start, end as an End.
EditorRange EditorRangeOf(std::string_view bytes, const CodePage& codePage, size_t start, size_t end);
// The byte range of the editor range [start, end), the same way round.
EditorRange EngineRangeOf(std::string_view bytes, const CodePage& codePage, size_t start, size_t end);

// The editor's text as bytes: each '\n' (or U+2029) becomes lineBreak, a U+F700 + b
// character the byte b, every other character its bytes in the code page. Returns
// false when a character has no bytes in the code page (or is half of a surrogate
// pair); *missing then receives it in UTF-8 and out is unspecified.
bool EngineBytes(std::u16string_view text, const CodePage& codePage, std::string_view lineBreak,
                 std::string& out, std::string* missing = nullptr);

// A replacement in an engine text that the editor shows, made in the editor as a small
// edit instead of a new whole text. Before replacing [start, end) of the text, the
// splice names the part of the text that the replacement can change the look of (a
// replaced CR or LF, or replaced bytes of a character, change how their neighbours
// read: the part reaches from the last plain ASCII character before the match to the
// first one after it) and its editor range.
struct EditorSplice {
    size_t byteFrom = 0, byteTo = 0;  // in the text before the replacement
    size_t from = 0, to = 0;          // editor positions of byteFrom and byteTo
    size_t oldEnd = 0;                // the end of the replaced bytes
};
EditorSplice SpliceBefore(std::string_view bytes, const CodePage& codePage, size_t start, size_t end);
// After the replacement (the replaced bytes now end at newEnd of after): the editor
// text that takes the place of [from, to) so that the editor shows EditorText(after).
std::u16string SpliceText(std::string_view after, const CodePage& codePage, const EditorSplice& splice,
                          size_t newEnd);
// The editor range of [start, end) of after (start and end at or after splice.byteFrom
// and within the spliced part), found without reading the text before the splice.
EditorRange SplicedRangeOf(std::string_view after, const CodePage& codePage, const EditorSplice& splice,
                           size_t newEnd, size_t start, size_t end);

// How a file's bytes are laid out around the text the editor shows, so that writing
// the editor's text back gives the file's own bytes when nothing was changed.
struct FileLayout {
    // The file's line break: that of its first line ("\n" when it has none). A line
    // that breaks lists no break of its own is written with it.
    std::string lineBreak = "\n";
    // Each line's own break, when the file's lines do not all end alike: one letter a
    // line in order (BreakLetter), the last line's too when it ends in a break. Empty
    // when every line ends in lineBreak. A text whose lines are inserted or removed
    // keeps it in step with SpliceBreaks.
    std::string breaks;
    // Whether the text before the first NUL ended with a line break. The editor's text
    // always ends with one (every line of a search text does).
    bool endsWithBreak = true;
    // The bytes from the first NUL on, which the editor does not show; written back
    // after the text unchanged.
    std::string tail;
};
// The letter of a line break in FileLayout::breaks: 'n' LF, 'r' CR, 'c' CR LF; and back.
char BreakLetter(std::string_view lineBreak);
std::string_view BreakOfLetter(char letter);
// An edit of the editor's text replaced lines [line, line + removed) with `added` new
// ones (counted by their line breaks; the line where the edit ends keeps its break):
// the breaks of the removed lines go, the new lines get the file's lineBreak.
void SpliceBreaks(FileLayout& layout, size_t line, size_t removed, size_t added);

// The layout of a file's bytes. Its search text (BuildSearchText) is what the editor
// shows.
FileLayout LayoutOf(std::string_view fileBytes);
// The file's bytes for the editor's text: EngineBytes with each line's own break (its
// letter of breaks, else the file's line break), without the last line break when the
// file had none, followed by the tail. Returns
// false as EngineBytes does.
bool FileBytes(std::u16string_view text, const CodePage& codePage, const FileLayout& layout,
               std::string& out, std::string* missing = nullptr);

} // namespace kwerda
