/*
 * Writes a list of search results (TWynik) as CSV, a tab-separated list, a fixed-width text table,
 * or one of two HTML pages. ExportWriter is driven as begin, then record for each result, then
 * end; it gathers lines in a buffer and passes it to the Output callback whenever it reaches 64
 * KiB, and once more at end. The text table is built by ExportTable instead, because its column
 * widths need every result first; ExportList chooses between the two paths. Helpers flatten line
 * breaks, escape angle brackets and turn colours into HTML hex.
 */
#include "export/export.h"

#include <cstring>
#include <charconv>
#include <cstdio>

namespace kwerda {

// Names must match exactly, letter case included; when nothing matches, format is left untouched
// and false is returned.
bool ParseExportFormat(std::string_view name, ExportFormat& format) {
    static const std::pair<std::string_view, ExportFormat> names[] = {
        {"csv", ExportFormat::Csv},           {"list", ExportFormat::List},
        {"table", ExportFormat::Table},       {"html-list", ExportFormat::HtmlList},
        {"html-table", ExportFormat::HtmlTable},
    };
    for (const auto& [n, f] : names) {
        if (n == name) {
            format = f;
            return true;
        }
    }
    return false;
}

namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    size_t i = 0;
    for (size_t j; (j = s.find(from, i)) != std::string::npos; i = j + from.size()) {
        out.append(s, i, j - i).append(to);
    }
    // i stays 0 only when from never occurs (from is never empty at the calls here), and then s is
    // left as it is.
    if (i == 0) return;
    out.append(s, i, std::string::npos);
    s.swap(out);
}

} // namespace

std::string ZamienKonceLinii(std::string_view text) {
    std::string s(text);
    if (s.find_first_of("\r\n") == std::string::npos) return s;
    // Pairs are replaced before single breaks, so each pair becomes one blank: "a\r\nb" gives "a
    // b", not "a  b".
    ReplaceAll(s, "\r\n", " ");
    ReplaceAll(s, "\n\r", " ");
    ReplaceAll(s, "\n", " ");
    ReplaceAll(s, "\r", " ");
    return s;
}

std::string ZamienZnakiHtml(std::string_view text) {
    std::string s(text);
    // Only < and > are replaced, each by its entity.
    if (s.find_first_of("<>") == std::string::npos) return s;
    ReplaceAll(s, "<", "&lt;");
    ReplaceAll(s, ">", "&gt;");
    return s;
}

std::string KolorHtml(uint32_t colour) {
    char buf[8];
    // The lowest byte is written first as red: 0x00332211 gives "#112233". The buffer holds '#',
    // six hex digits and the terminator.
    std::snprintf(buf, sizeof buf, "#%.2X%.2X%.2X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return buf;
}

// A count of zero or less gives an empty string.
std::string PowielTekst(std::string_view text, int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; ++i) s.append(text);
    return s;
}

ExportWriter::ExportWriter(ExportFormat format, const ExportOptions& options, Output output)
    : format_(format), o_(options), out_(std::move(output)) {
    const ExportColours& c = o_.colours;
    // The colours are formatted once here rather than for every record.
    found_ = KolorHtml(c.ZnalezionyTekst);
    page_ = KolorHtml(c.TloStrony);
    text_ = KolorHtml(c.Tekst);
    head_ = KolorHtml(c.TloNaglowka);
    headText_ = KolorHtml(c.TekstNaglowka);
    border_ = KolorHtml(c.KrawedzTabeli);
    even_ = KolorHtml(c.ParzystyRzad);
    odd_ = KolorHtml(c.NieparzystyRzad);
    filePrefix_ = msg(o_.messages.JWynikiWyszukiwaniaPlik);
}

void ExportWriter::line(std::string_view text) {
    buf_.append(text).append("\r\n");
    // Each line ends in CR LF; once the buffer reaches 65536 bytes it is handed on and emptied.
    if (buf_.size() >= (1u << 16)) {
        out_(buf_);
        buf_.clear();
    }
}

namespace {

void AppendFlat(std::string& out, std::string_view text) {
    // Two searches of the short text (find_first_of looks up each byte in the set).
    if (!std::memchr(text.data(), '\r', text.size()) && !std::memchr(text.data(), '\n', text.size()))
        out.append(text);
    else
        out.append(ZamienKonceLinii(text));
}

void AppendNumber(std::string& out, int64_t n) {
    char buf[24];
    // Twenty characters cover any int64_t including its sign, so 24 bytes never overflow.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

// The match as the three text formats write it: text before, opening string, found
// text, closing string, text after, line breaks turned into blanks.
void AppendMatchText(std::string& out, const TWynik& w, const ExportOptions& o) {
    AppendFlat(out, w.TekstPrzed);
    out.append(o.opening);
    AppendFlat(out, w.TekstZnaleziony);
    out.append(o.closing);
    AppendFlat(out, w.TekstPo);
}

} // namespace

void ExportWriter::appendMatchText(const TWynik& w) { AppendMatchText(buf_, w, o_); }

void ExportWriter::begin() {
    // The running number restarts for each export. CSV writes a heading row joined by the
    // separator; List and Table write no heading.
    lp_ = 0;
    const std::string sep = o_.separator;
    switch (format_) {
    case ExportFormat::Csv:
        line(msg(o_.messages.JEksportLp) + sep + msg(o_.messages.JEksportPlik) + sep +
             msg(o_.messages.JEksportLinia) + sep + msg(o_.messages.JEksportTekst));
        break;
    case ExportFormat::List:
    case ExportFormat::Table:
        break;
    case ExportFormat::HtmlList:
    case ExportFormat::HtmlTable: {
        line("<html>");
        line("<head>");
        line("<meta http-equiv=\"Content-Type\" content=\"Text/Html; charset=" + o_.codePage.htmlCharset() + "\">");
        line("");
        if (format_ == ExportFormat::HtmlList)
            line("<title>" + msg(o_.messages.JEksportWynikiWyszukiwania) + "</title>");
        else
            line(msg("<title>Wyniki wyszukiwania</title>"));
        line("</head>");
        line("<body bgcolor=\"" + page_ + "\" text=\"" + text_ + "\">");
        if (format_ == ExportFormat::HtmlList) {
            line("<table border=\"0\" cellspacing=\"0\">");
            line("<tr> <td>Lp</td> <td>Linia</td> <td width=\"110\">Tekst</td> </tr>");
        } else {
            line("<center>");
            line("<table border=\"1\" cellspacing=\"0\" bordercolor=\"" + border_ + "\">");
            // Builds one heading cell in the heading colours; width is either empty or a ready
            // attribute with its leading blank.
            auto cell = [&](const char* width, const std::string& text) {
                return std::string("<td") + width + " bgcolor=\"" + head_ + "\"><font color=\"" + headText_ +
                       "\">" + msg(text) + "</font></td>";
            };
            line("<tr> " + cell("", o_.messages.JEksportLp) + " " + cell(" width=\"380\"", o_.messages.JEksportPlik) +
                 " " + cell("", o_.messages.JEksportLinia) + " " + cell(" width=\"110\"", o_.messages.JEksportTekst) +
                 " </tr>");
        }
        break;
    }
    }
}

void ExportWriter::record(const TWynik& w) {
    bool header = w.isFileHeader();
    // File header records are not counted: a header followed by two matches numbers the matches 1
    // and 2.
    if (!header) ++lp_;
    // The two text formats are written straight into the buffer: a run may export
    // millions of lines.
    switch (format_) {
    case ExportFormat::Csv:
        // CSV writes matches only; line({}) adds the CR LF and may flush the buffer.
        if (!header) {
            AppendNumber(buf_, lp_);
            buf_.append(o_.separator).append(w.NazwaPliku).append(o_.separator);
            AppendNumber(buf_, w.NumerLinii);
            buf_.append(o_.separator);
            appendMatchText(w);
            line({});
        }
        return;
    case ExportFormat::List:
        if (header) {
            // A file header is written as its own line, the prefix followed by the file name.
            buf_.append(filePrefix_).append(w.NazwaPliku);
        } else {
            AppendNumber(buf_, lp_);
            buf_ += '\t';
            AppendNumber(buf_, w.NumerLinii);
            buf_ += '\t';
            appendMatchText(w);
        }
        line({});
        return;
    default:
        break;
    }
    const std::string lp = std::to_string(lp_);
    const std::string lineNo = std::to_string(w.NumerLinii);
    switch (format_) {
    case ExportFormat::Csv:
    case ExportFormat::List:
    case ExportFormat::Table:
        break; // written by ExportList, which knows the column widths
    case ExportFormat::HtmlList:
        // The file name is escaped too: a name holding "<" must not become markup.
        if (header)
            line("<tr> <td colspan=\"3\"> <b>" + ZamienZnakiHtml(w.NazwaPliku) + "</b> </td> </tr>");
        else
            line("<tr> <td width=\"70\">" + lp + "</td> <td width=\"70\">" + lineNo + "</td> <td>" +
                 ZamienZnakiHtml(w.TekstPrzed) + "<font color=\"" + found_ + "\">" +
                 ZamienZnakiHtml(w.TekstZnaleziony) + "</font>" + ZamienZnakiHtml(w.TekstPo) + "</td> </tr>");
        break;
    case ExportFormat::HtmlTable:
        if (!header) {
            // Rows alternate colours by running number, so the first match (1) takes the odd-row
            // colour.
            const std::string& rc = (lp_ % 2 == 0) ? even_ : odd_;
            const std::string td = "<td bgcolor=\"" + rc + "\">";
            line("<tr> " + td + lp + "</td> " + td + ZamienZnakiHtml(w.NazwaPliku) + "</td> " + td + lineNo +
                 "</td> " + td + ZamienZnakiHtml(w.TekstPrzed) + "<font color=\"" + found_ + "\">" +
                 ZamienZnakiHtml(w.TekstZnaleziony) + "</font>" + ZamienZnakiHtml(w.TekstPo) + "</td> </tr>");
        }
        break;
    }
}

void ExportWriter::end() {
    if (format_ == ExportFormat::HtmlList || format_ == ExportFormat::HtmlTable) {
        line("</table>");
        line("<p>" + msg(o_.messages.JEksportWygenerowanoPrzyPomocy) + "</p>");
        if (format_ == ExportFormat::HtmlTable) line("</center>");
        line("</body>");
        line("</html>");
    }
    // The final flush hands on whatever remains below the 64 KiB threshold.
    if (!buf_.empty()) {
        out_(buf_);
        buf_.clear();
    }
}

namespace {

// Width of a text in characters of the code page, so that columns line up.
int64_t Width(std::string_view s, const CodePage& cp) {
    // With a single-byte code page, bytes are characters; with UTF-8, each step advances by one
    // character's length.
    if (!cp.isUtf8()) return static_cast<int64_t>(s.size());
    int64_t n = 0;
    for (const char *p = s.data(), *end = p + s.size(); p < end; p += cp.charLen(p, end)) ++n;
    return n;
}

void ExportTable(const Wyniki& list, const ExportOptions& o, std::string& out) {
    const CodePage& cp = o.codePage;
    auto matchText = [&](const TWynik& w) {
        std::string text;
        AppendMatchText(text, w, o);
        return text;
    };
    // The number column is as wide as the digits of the list size, headers included, so it fits
    // every running number.
    int64_t wLp = static_cast<int64_t>(std::to_string(list.size()).size());
    int64_t wLine = 0, wFile = 0, wText = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        TWynik w = list[i];
        wLine = std::max<int64_t>(wLine, std::to_string(w.NumerLinii).size());
        wFile = std::max(wFile, Width(w.NazwaPliku, cp));
        // A header row contributes only the widths of the opening and closing strings.
        wText = std::max(wText, w.isFileHeader() ? Width(o.opening, cp) + Width(o.closing, cp)
                                                 : Width(matchText(w), cp));
    }
    // 13 is the fixed framing of a row, "| " plus three " | " plus " |", which is 2 + 9 + 2.
    const std::string border = PowielTekst("-", wLp + wLine + wFile + wText + 13);
    out.append(border).append("\r\n");
    int64_t lp = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        TWynik w = list[i];
        if (w.isFileHeader()) continue;
        std::string nr = std::to_string(++lp), line = std::to_string(w.NumerLinii), text = matchText(w);
        // Each cell is padded with blanks to its column width; a negative count pads with nothing.
        out.append("| ").append(nr).append(PowielTekst(" ", wLp - Width(nr, cp)));
        out.append(" | ").append(line).append(PowielTekst(" ", wLine - Width(line, cp)));
        out.append(" | ").append(w.NazwaPliku).append(PowielTekst(" ", wFile - Width(w.NazwaPliku, cp)));
        out.append(" | ").append(text).append(PowielTekst(" ", wText - Width(text, cp)));
        out.append(" |\r\n");
    }
    out.append(border).append("\r\n");
}

} // namespace

// The output is appended to out and never cleared; Table goes to ExportTable, and every other
// format goes through a writer whose callback appends to out.
void ExportList(const Wyniki& list, ExportFormat format, const ExportOptions& options, std::string& out) {
    if (format == ExportFormat::Table) {
        ExportTable(list, options, out);
        return;
    }
    ExportWriter writer(format, options, [&](std::string_view s) { out.append(s); });
    writer.begin();
    for (size_t i = 0; i < list.size(); ++i) writer.record(list[i]);
    writer.end();
}

} // namespace kwerda
