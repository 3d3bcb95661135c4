#pragma once
// A file's search text: its bytes before the first NUL, every line followed by CR LF,
// whatever break the file has. The result list's positions and the expression's matches
// are positions in it; its lines are the file's lines.
#include "platform/codepage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kwerda {

// The search text of a file's bytes: the bytes before the first NUL, split into lines
// at CR LF, a lone CR or a lone LF, each line followed by CR LF. Written into out.
void BuildSearchText(std::string_view bytes, std::string& out);

// The size BuildSearchText gives for bytes, counted without building it.
size_t SearchTextSize(std::string_view bytes);

// The line breaks of bytes before their first NUL (CR LF, lone CR and lone LF each one),
// and the size BuildSearchText gives for them, counted in one pass where the bytes hold
// neither a CR nor a NUL. *nul is the place of the first NUL, npos without one.
struct LineCount {
    uint64_t breaks = 0, textSize = 0;
};
LineCount CountLines(std::string_view bytes, size_t* nul);

// The line break of bytes: that of its first line ("\r\n", "\r" or "\n"); "\n" when it
// has none.
std::string_view LineBreakStyle(std::string_view bytes);

// Context text around the match at 0-based offset start with length len in text: the
// count characters before it (count < 0) or after it (count > 0), or as many as there
// are.
std::string_view Otoczenie(std::string_view text, size_t start, size_t len, int count,
                           const CodePage& codePage);

// Line number (from 0) of the 1-based position in a search text.
int32_t LiniaPozycji(std::string_view searchText, int64_t position);

// The first byte of the line count lines before the line that begins at from, and the
// end of the line count lines after the one that ends at to (its break included), in
// bytes whose lines end at CR LF, a lone CR or a lone LF.
size_t LinesBack(std::string_view bytes, size_t from, int count);
size_t LinesOn(std::string_view bytes, size_t to, int count);

// The lines of a file's bytes, one after the other, each with its place in the file and
// in the search text (where every line break is CR LF, and the last line has one even
// when the file does not).
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : b_(bytes) {
        nextCr_ = Find('\r', 0);
        nextLf_ = Find('\n', 0);
        measure();
    }
    // The line's text in the search text: [textStart, textEnd); its break follows
    // there, two bytes long.
    size_t textStart() const { return s_; }
    size_t textEnd() const { return s_ + len_; }
    size_t breakEnd() const { return s_ + len_ + 2; }
    // The line in the file: its bytes, then its break (empty for the last line of a
    // file that does not end with a break).
    std::string_view line() const { return b_.substr(bStart_, len_); }
    std::string_view lineBreak() const { return b_.substr(bStart_ + len_, breakLen_); }
    // The line is the file's last (nothing follows its break).
    bool last() const { return bStart_ + len_ + breakLen_ >= b_.size(); }
    // The line's first byte in the file.
    size_t fileStart() const { return bStart_; }
    // The place in the file of the search text's offset t, on this line or its break: a
    // byte of the search text's CR LF that the file's break lacks (a lone CR or LF stands
    // for both, a last line has none) is where the file's break ends, or before its LF.
    size_t fileAt(size_t t) const {
        if (t <= textEnd()) return bStart_ + (t - s_);
        const size_t k = t - textEnd(), brk = bStart_ + len_;
        if (breakLen_ == 2) return brk + k;
        if (breakLen_ == 0) return brk;
        if (b_[brk] == '\r') return brk + 1;
        return k == 2 ? brk + 1 : brk;
    }
    void next() {
        bStart_ += len_ + breakLen_;
        s_ += len_ + 2;
        measure();
    }

private:
    size_t Find(char c, size_t from) const {
        if (from >= b_.size()) return b_.size();
        const void* hit = std::memchr(b_.data() + from, c, b_.size() - from);
        return hit ? static_cast<const char*>(hit) - b_.data() : b_.size();
    }
    void measure() {
        if (nextCr_ < bStart_) nextCr_ = Find('\r', bStart_);
        if (nextLf_ < bStart_) nextLf_ = Find('\n', bStart_);
        const size_t brk = std::min(nextCr_, nextLf_);
        len_ = brk - bStart_;
        breakLen_ = brk == b_.size() ? 0 : (b_[brk] == '\r' && brk + 1 < b_.size() && b_[brk + 1] == '\n') ? 2 : 1;
    }

    std::string_view b_;
    size_t bStart_ = 0, s_ = 0, len_ = 0, breakLen_ = 0;
    size_t nextCr_ = 0, nextLf_ = 0;
};

} // namespace kwerda
