#pragma once
// INI files read and written by the private-profile rules, so that configuration,
// history, settings and language files written by any version of Kwerda, on any
// platform, keep working:
//
// - a line "[name]" opens a section; "key=value" lines follow; a line whose first
//   non-blank character is ';' is a comment; lines end in CR LF, LF or a lone CR;
// - sections and keys are found without regard to ASCII letter case, blanks around
//   names ignored; the first of two equal sections or keys wins;
// - a value read loses its surrounding blanks, then one pair of enclosing quotes (' or ")
//   and is cut to 2047 bytes;
// - Booleans are written "1"/"0" and read as true for any non-zero integer; integers
//   and colours are written in decimal; a missing key or a value that does not convert
//   gives the caller's default;
// - writing one key rewrites only its line; a missing key is added after the last line
//   of its section, a missing section at the end of the file; every other byte stays as
//   it was; lines written end in CR LF.
//
// Values are bytes: no code page is assumed or converted.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

// A file that could not be written. what() is "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The platform's string-to-integer conversion: optional blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "0x", "0X" or "$". The value must fit 32
// bits (hexadecimal up to FFFFFFFF, taken as its two's-complement value). Returns
// nothing for anything else, "tak" and "" included.
std::optional<int32_t> ParseInteger(std::string_view text);
// The same for 64 bits.
std::optional<int64_t> ParseInteger64(std::string_view text);

// An INI file. The file is read once, when the object is made; reads are answered from
// that copy. Each write goes to disk at once, so nothing is lost if the program ends: the
// file is read again, the one change applied, and the result replaces the file through
// a temporary file in the same folder and a rename, so a crash never leaves half a file
// and changes made meanwhile by others are kept; a write that would leave the bytes as
// they are does not touch the file. A missing or unreadable file reads as empty.
class IniFile {
public:
    static constexpr size_t kMaxValueLength = 2047;  // bytes of a value read
    static constexpr size_t kKeyListBytes = 16384;   // key or section names listed

    explicit IniFile(std::string path);
    // An object that answers reads from text instead of the file's bytes (for example a
    // file already converted to another encoding). Writes still go to the file at path,
    // and reads follow the file from the first write on.
    static IniFile fromText(std::string path, std::string text);

    const std::string& path() const { return path_; }
    // The bytes that reads are answered from.
    const std::string& text() const { return text_; }
    // Reads the file again.
    void reload();

    // True when the section exists (with or without keys).
    bool sectionExists(std::string_view section) const;
    // True when the key is among the section's listed keys (readSection).
    bool valueExists(std::string_view section, std::string_view key) const;
    // True when the section has a line of the key, wherever it lies (the listing limit
    // plays no part): then readString finds it.
    bool keyExists(std::string_view section, std::string_view key) const;

    // The value by the reading rules above; the default, as given, when the key is
    // missing (or its line holds no '=').
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // As readString, without the 2047-byte cut (for values this program writes itself
    // and reads back whole, see WriteWholeText).
    std::string readStringUncut(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const;
    // ParseInteger of the value; the default when the key is missing or the value is no
    // integer. Colours are read with it too.
    int32_t readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // readInteger(section, key, default ? 1 : 0) != 0.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Key names of the section in file order, as spelled in the file, comments and
    // blank-named keys left out, up to kKeyListBytes bytes in all (each name counted with
    // one terminating byte, one more byte closing the list; a name that does not fit is
    // cut and ends the list). Empty for a missing section.
    std::vector<std::string> readSection(std::string_view section) const;
    // Section names in file order, by the same byte limit.
    std::vector<std::string> sections() const;

    // Writes key=value into the section. A value is one line: from the first CR or LF on,
    // nothing is written (a line break would cut the file's structure; see WriteWholeText
    // for texts that must come back whole). Throws IniWriteError.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the decimal value.
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    // Writes "1" or "0".
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Removes the key's line, when there is one. Throws IniWriteError.
    void deleteKey(std::string_view section, std::string_view key);
    // Removes every line of the key in every section of that name, wherever it lies (the
    // listing limit plays no part), except the first one (the one reads find) when
    // keepFirst is set. Throws IniWriteError.
    void deleteKeyCopies(std::string_view section, std::string_view key, bool keepFirst);

private:
    struct Line {
        enum Kind { Blank, Comment, Header, Key } kind = Blank;
        size_t begin = 0;     // first byte of the line
        size_t end = 0;       // end of its text, line break excluded
        size_t next = 0;      // first byte of the next line
        std::string name;     // section or key name, blanks around it removed
        std::string value;    // text after '=', blanks around it removed
        bool hasValue = false;// the line holds '='
    };
    struct Section {
        std::string name;
        size_t header = 0;    // index of the "[name]" line
        size_t end = 0;       // index of the first line after the section
    };

    IniFile() = default;
    void parse();
    const Section* findSection(std::string_view name) const;
    const Line* findKey(std::string_view section, std::string_view key) const;
    // Reads the file, applies edit to its text, writes it back and takes it as the new text.
    template <class Edit> void change(Edit edit);

    std::string path_;
    std::string text_;
    std::vector<Line> lines_;
    std::vector<Section> sections_;
};

// The value as a reader would see it after it was written as one line: blanks around it
// removed, then one pair of enclosing quotes, then cut to 2047 bytes.
std::string IniReadForm(std::string_view value);

// value, or value in double quotes when the reading rules would change it (blanks at
// either end, enclosing quotes), so that writeString(IniQuoted(v)) reads back as v for a
// one-line v of at most 2047 bytes. For example ", " becomes "\", \"".
std::string IniQuoted(std::string_view value);

// A text that must come back whole from an INI file (an expression, which may hold line
// breaks, blanks at either end or enclosing quotes). The key holds the text's first line,
// as a reader that knows only this key expects. When that key alone would not give the
// text back unchanged, the key named key + "Hex" holds every byte of the text as two
// upper-case hexadecimal digits; otherwise a "Hex" key left from an earlier write is
// removed. Either way no other copy of the "Hex" key stays in the section. Throws
// IniWriteError.
void WriteWholeText(IniFile& ini, std::string_view section, std::string_view key,
                    std::string_view text);
// Reads such a text back: the "Hex" key when it holds well-formed hexadecimal whose text
// agrees with the plain key (so a file edited by a reader that knows only the plain key
// gives the edited value), the plain key otherwise.
std::string ReadWholeText(const IniFile& ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue);

} // namespace kwerda
