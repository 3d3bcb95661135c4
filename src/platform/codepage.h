#pragma once
// The code page of searched text: how bytes are shown, which bytes are letters and
// case pairs, what one character is, and how typed text (UTF-8 from the locale or the
// window) becomes bytes. Searched files are bytes; only typed text and messages are
// converted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kwerda {

class CodePage {
public:
    // "utf-8" (also "UTF8", "utf8") or any single-byte converter ICU knows
    // ("windows-1250", "cp1250", "iso-8859-2", ...). Returns nothing for an unknown
    // name or a multi-byte code page other than UTF-8; *error then says why.
    static std::optional<CodePage> byName(std::string_view name, std::string* error = nullptr);
    // The code page of the user's locale (LC_ALL, LC_CTYPE, LANG in that order):
    // UTF-8 for a UTF-8 locale, the locale's single-byte code page when ICU has it,
    // windows-1250 when the locale names none we support (C/POSIX included).
    static CodePage fromLocale();
    static CodePage utf8();
    static CodePage windows1250();

    // Canonical lower-case name: "utf-8", "windows-1250", "iso-8859-2", ...
    const std::string& name() const;
    bool isUtf8() const;
    // The charset an HTML page declares for text in this code page: "Windows-1250",
    // "UTF-8", or the code page's own name.
    std::string htmlCharset() const;

    // Typed text (UTF-8) to bytes of this code page; a character the code page cannot
    // hold becomes '?'. Identity for UTF-8.
    std::string fromUtf8(std::string_view utf8) const;
    // The same, refusing what would be lost: false when a character of utf8 has no byte
    // in this code page (or utf8 is not valid UTF-8); *missing then receives that
    // character (UTF-8) and out is unspecified.
    bool fromUtf8Exact(std::string_view utf8, std::string& out, std::string* missing = nullptr) const;
    // Bytes of this code page to UTF-8 (for showing them). For UTF-8, invalid bytes
    // become U+FFFD.
    std::string toUtf8(std::string_view bytes) const;

    // Length in bytes of the character that starts at p (p < end): 1 in a single-byte
    // code page; 1 to 4 in UTF-8, where an invalid or truncated sequence counts as a
    // one-byte character.
    size_t charLen(const char* p, const char* end) const;
    // Length in bytes of the character that ends just before p (begin < p), by the
    // same rule as charLen read forwards.
    size_t charLenBefore(const char* begin, const char* p) const;
    // Byte length of the longest prefix of s that holds at most maxBytes bytes and
    // ends on a character boundary.
    size_t cutAtBoundary(std::string_view s, size_t maxBytes) const;

    // Case mapping by this code page's letters (national letters included). Bytes that
    // are not letters, and invalid UTF-8, stay as they are.
    std::string upper(std::string_view s) const;
    std::string lower(std::string_view s) const;
    // True when the character starting at p is a letter (for replacement-text rules).
    bool isLetterAt(const char* p, const char* end) const;
    // The Unicode code point of the character starting at p (p < end), or -1 for an
    // invalid UTF-8 sequence or a byte this code page leaves unassigned.
    int32_t codePointAt(const char* p, const char* end) const;

    // PCRE2 character tables for this code page (letters, digits, spaces, case pairs),
    // made once per code page and kept for the life of the program; nullptr for UTF-8,
    // which matches with PCRE2_UTF | PCRE2_UCP instead.
    const unsigned char* pcreTables() const;

    struct Impl;
private:
    explicit CodePage(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

} // namespace kwerda
