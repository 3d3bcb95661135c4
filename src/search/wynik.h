#pragma once
// One entry of the result list (a file-header record or a match record), the result
// list itself, and the results file (.kws): the records one after the other, 1036 bytes
// each, with no header.
#include "platform/codepage.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

constexpr size_t kRecordSize = 1036;
constexpr size_t kTextCapacity = 255;

// A record as the program reads it. The texts are views: into the result list (valid
// until the list changes) or into the caller's buffers.
struct TWynik {
    std::string_view TekstPrzed;
    std::string_view TekstPo;
    std::string_view TekstZnaleziony;
    std::string_view NazwaPliku;
    int32_t NumerLinii = 0;
    int32_t Pozycja = 0;
    int32_t Dlugosc = 0;

    // A file-header record is told only by line -1.
    bool isFileHeader() const { return NumerLinii == -1; }
};

// The record as the 1036 bytes of the results file. Each text is cut to 255 bytes at
// a character boundary of codePage; the bytes after a text's length are zeros.
void EncodeRecord(const TWynik& w, const CodePage& codePage, char out[kRecordSize]);
// The record held in 1036 bytes; the views point into in. Any length byte is valid
// (0 to 255 always fits the text's room).
TWynik DecodeRecord(const char in[kRecordSize]);

// The ordered result list. Texts are kept at their real length in a pool, and a path
// shared by consecutive records is kept once, so a million records cost tens of bytes
// each, not 1036. The pool grows by blocks and the records by pages, so appending
// never moves what is already there: a list that grows to millions of records while a
// window shows it never stops for a copy of itself.
class Wyniki {
public:
    explicit Wyniki(CodePage codePage = CodePage::utf8()) : codePage_(std::move(codePage)) {}

    // Appends a copy of w, its texts cut to 255 bytes at a character boundary.
    void append(const TWynik& w);
    void clear();
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // The record at index i; its views stay valid until the list changes.
    TWynik operator[](size_t i) const;

    size_t fileCount() const;  // file-header records
    size_t matchCount() const; // all other records

    const CodePage& codePage() const { return codePage_; }
    void setCodePage(CodePage codePage) { codePage_ = std::move(codePage); }

private:
    struct Rec {
        uint32_t block; // the pool block holding the texts
        uint32_t text;  // offset of TekstPrzed in it; TekstPo and TekstZnaleziony follow
        uint32_t path;  // index into paths_
        uint8_t przed, po, znaleziony;
        int32_t line, pos, len;
    };
    CodePage codePage_;
    static constexpr size_t kBlockSize = 1 << 20;
    std::deque<Rec> records_;
    std::vector<std::string> pool_;  // blocks, each reserved once and never grown beyond
    std::vector<std::string> paths_;
};

// Writes every record to path as a results file. The file is replaced as a whole (a
// temporary file in the same folder, then renamed), so a failed save leaves an existing
// file as it was. Throws std::runtime_error with the system's error text.
void SaveResultsFile(const std::string& path, const Wyniki& list);

// Loads a results file into list. When the file cannot be opened the list stays as it
// was. Otherwise the list is cleared and every whole record is read; a remainder of
// fewer than 1036 bytes is ignored. A file shorter than one record leaves the list
// empty and throws; a read error in the middle keeps the records read before it and
// throws. Errors are std::runtime_error with a text that names the file.
void LoadResultsFile(const std::string& path, Wyniki& list);

} // namespace kwerda
