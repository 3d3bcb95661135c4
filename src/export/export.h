#pragma once
// The five export formats of the result list: comma-separated, list and table text,
// HTML list and HTML table. Output is bytes in the list's code page, every line ended
// by CR LF.
#include "lang/messages.h"
#include "platform/codepage.h"
#include "search/wynik.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kwerda {

enum class ExportFormat { Csv = 1, List = 2, Table = 3, HtmlList = 4, HtmlTable = 5 };

// Parses "csv", "list", "table", "html-list", "html-table"; false for anything else.
bool ParseExportFormat(std::string_view name, ExportFormat& format);

// Colours as 0x00BBGGRR (red in the low byte).
struct ExportColours {
    uint32_t TloStrony = 16777215;
    uint32_t TloNaglowka = 12163711;
    uint32_t Tekst = 0;
    uint32_t TekstNaglowka = 16777215;
    uint32_t ZnalezionyTekst = 16711680;
    uint32_t KrawedzTabeli = 16777215;
    uint32_t ParzystyRzad = 15129811;
    uint32_t NieparzystyRzad = 15591136;
};

struct ExportOptions {
    std::string separator = ", "; // bytes in the code page
    std::string opening = "[";
    std::string closing = "]";
    ExportColours colours;
    Messages messages;            // UTF-8; converted to the code page when written
    CodePage codePage = CodePage::utf8();
};

// Line breaks to blanks: CR LF, then LF CR, then LF, then CR, each by one blank.
std::string ZamienKonceLinii(std::string_view text);
// "<" to "&lt;", then ">" to "&gt;"; nothing else changes.
std::string ZamienZnakiHtml(std::string_view text);
// "#RRGGBB" in upper-case hexadecimal for a 0x00BBGGRR colour.
std::string KolorHtml(uint32_t colour);
// text repeated n times; empty for n <= 0.
std::string PowielTekst(std::string_view text, int64_t n);

// Writes records in one of the formats, a record at a time, so a long run can be
// exported as it goes. The table format needs the whole list for its column widths:
// use ExportList for it.
class ExportWriter {
public:
    using Output = std::function<void(std::string_view)>;
    ExportWriter(ExportFormat format, const ExportOptions& options, Output output);
    void begin();
    void record(const TWynik& w);
    void end();

private:
    void line(std::string_view text);
    void appendMatchText(const TWynik& w);
    std::string msg(const std::string& utf8) const { return o_.codePage.fromUtf8(utf8); }

    ExportFormat format_;
    const ExportOptions& o_;
    Output out_;
    int64_t lp_ = 0;
    std::string buf_;
    std::string found_, page_, text_, head_, headText_, border_, even_, odd_, filePrefix_;
};

// The whole list in one format, appended to out.
void ExportList(const Wyniki& list, ExportFormat format, const ExportOptions& options, std::string& out);

} // namespace kwerda
