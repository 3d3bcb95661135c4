#pragma once
// How kwerda-cli shows what a search found, in the forms terminals, editors and scripts
// expect: grep lines (path:line:text, with context lines and a heading on a terminal),
// vimgrep lines, file lists, counts and JSON lines as ripgrep writes them. A printer is
// told of each file, its matches in order and its end, and writes bytes through a
// callback. It knows nothing of the search: what it is told holds 64-bit offsets in the
// file's own bytes, so a file of any size prints alike.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

enum class PrintMode {
    Grep,             // path:line:text, one output line for every line holding a match
    Vimgrep,          // path:line:column:text, one output line for every match
    FilesWithMatches, // path, once for every file holding a match
    Count,            // path:lines holding a match
    CountMatches,     // path:matches
    Json,             // JSON Lines: begin, match, context, end, summary
};

struct PrintOptions {
    PrintMode mode = PrintMode::Grep;
    bool heading = false; // the path once above a file's lines (grep mode)
    bool color = false;   // terminal colours (SGR sequences)
    bool column = false;  // the first match's 1-based byte column after the line number
    uint64_t before = 0;  // context lines before each group of matching lines
    uint64_t after = 0;   // and after it (grep and JSON modes)
};

// Bytes of a file, from byte base of the file on. Lines end at LF, CR LF or a lone CR;
// a file's text ends at its first NUL, where its search ends.
struct PrintText {
    std::string_view bytes;
    uint64_t base = 0;
};

// A match: bytes [start, end) of the file, and the 1-based number of the line that
// holds start. Matches of a file come in order and do not overlap.
struct PrintMatch {
    uint64_t start = 0, end = 0;
    uint64_t line = 1;
};

// What the search knows of a file at its end.
struct PrintFileEnd {
    int64_t bytesSearched = -1; // the file's size; -1: not known
    int64_t binaryOffset = -1;  // the first NUL byte, where the file's text ends; -1: none
};

// What the search knows of the run at its end.
struct PrintSummary {
    uint64_t files = 0;         // files searched
    int64_t bytesSearched = -1; // their bytes; -1: not known
    std::chrono::nanoseconds elapsed{0};
};

class Printer {
public:
    using Write = std::function<void(std::string_view)>;
    // write gets the output in pieces of some KiB, and at flush().
    Printer(PrintOptions options, Write write);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void beginFile(std::string_view path);
    // A match, and bytes of the file around it, needed only during the call: they hold
    // at least the lines the match lies on and, where the file has them, lines() lines
    // before and after them with their line breaks.
    void match(const PrintMatch& m, PrintText around);
    // Lines of context the printer wants around each match's lines.
    uint64_t lines() const;
    // Whether the printer reads the bytes around a match at all (file lists and match
    // counts do not).
    bool needsBytes() const { return o_.mode != PrintMode::FilesWithMatches && o_.mode != PrintMode::CountMatches; }
    void endFile(const PrintFileEnd& end);
    // The JSON summary; nothing in the other modes. Flushes.
    void summary(const PrintSummary& s);
    // Hands the bytes waiting to write.
    void flush();

    uint64_t matches() const { return totalMatches_; }
    uint64_t filesWithMatch() const { return filesWithMatch_; }
    uint64_t bytesPrinted() const { return bytesPrinted_; }

private:
    struct Block; // lines with matches, printed as one group
    void flushBlock();
    void printAfterContext(uint64_t limit);
    void printBlock();
    void printLine(uint64_t start, uint64_t end, uint64_t next, uint64_t number, bool matched, uint64_t column,
                   bool haveColumn);
    void startGroup(uint64_t firstLineStart);
    void fileHeader();
    void jsonBegin();
    void jsonLines(const char* type, uint64_t start, uint64_t next, uint64_t number);
    void maybeWrite();
    // Keeps what the block being gathered needs of around: from its lines before to its
    // lines after (appended to what is kept for the block when extend).
    void hold(PrintText around, uint64_t lineStart, uint64_t lastLineEnd, bool extend);
    // Line geometry in file offsets, within what is kept.
    uint64_t lineStart(uint64_t pos) const;
    uint64_t lineEnd(uint64_t pos) const;
    uint64_t nextLine(uint64_t end) const;
    uint64_t textEnd() const { return text_.base + text_.bytes.size(); }
    std::string_view bytes(uint64_t from, uint64_t to) const {
        return text_.bytes.substr(from - text_.base, to - from);
    }

    PrintOptions o_;
    Write write_;
    std::string out_;
    std::string path_, pathJson_;
    // The bytes kept of the file (held_, from byte text_.base of the file on).
    std::string held_;
    PrintText text_;

    // The group being gathered: its first line's start, number, the end of its last
    // line (without the line break) and the matches in it.
    bool blockOpen_ = false;
    uint64_t blockStart_ = 0, blockLine_ = 0, blockEnd_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> spans_;

    // What of this file was printed: the start of the line after the last printed one.
    bool printedInFile_ = false;
    uint64_t printedNext_ = 0, printedLine_ = 0;
    uint64_t afterLeft_ = 0;
    bool printedAny_ = false; // in the whole run

    // The last line vimgrep printed a match of, so that more matches on it find it at once.
    uint64_t vimLineStart_ = 0, vimLineEnd_ = 0;
    bool vimLine_ = false;

    bool fileBegun_ = false;
    uint64_t fileMatches_ = 0, fileLines_ = 0, fileOutStart_ = 0;
    uint64_t totalMatches_ = 0, totalLines_ = 0, filesWithMatch_ = 0, bytesPrinted_ = 0;
};

// JSON text of bytes in ripgrep's form: {"text":"..."} when they are valid UTF-8, else
// {"bytes":"BASE64"}. Appended to out.
void AppendJsonData(std::string& out, std::string_view bytes);
// bytes as standard base64 with padding, appended to out.
void AppendBase64(std::string& out, std::string_view bytes);
// Whether bytes are valid UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF).
bool ValidUtf8(std::string_view bytes);

// Whether colours are used: "always", "never", or "auto": a terminal, and NO_COLOR unset
// or empty. False, with *known false, for another word.
bool ColorWanted(std::string_view when, bool terminal, const char* noColor, bool* known);

// One line on a terminal's standard error telling how far a run is, redrawn in place:
// shown only once the run lasts longer than `delay`, redrawn at most every `every`, and
// cleared by clear() (before other output, and at the end).
class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    ProgressLine(bool enabled, std::function<void(std::string_view)> write, Clock clock = nullptr,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                 std::chrono::milliseconds every = std::chrono::milliseconds(100));
    void update(uint64_t files, uint64_t matches, std::string_view folder);
    void clear();
    bool shown() const { return shown_; }
    // Columns the line may take (a terminal's width); 80 when unknown.
    void setWidth(size_t columns) { width_ = columns; }

private:
    bool enabled_;
    std::function<void(std::string_view)> write_;
    Clock clock_;
    std::chrono::steady_clock::time_point started_, last_{};
    std::chrono::milliseconds delay_, every_;
    bool shown_ = false;
    size_t width_ = 80;
};

} // namespace kwerda
