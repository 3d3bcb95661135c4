/*
 * Exercises the result exporters: the text helpers for line ends, HTML brackets, colours and
 * repetition, and ExportList in its CSV, list, plain table, HTML list and HTML table formats.
 * Results are TWynik records in a Wyniki list, where a record with NumerLinii -1 heads a file and
 * the records after it are its matches. Export copies the list's code page into the options before
 * each call, so headings, charset and character widths follow the list. Most tests compare the
 * whole output, in which every line ends in \r\n.
 */
#include "export/export.h"

#include <gtest/gtest.h>

using namespace kwerda;

namespace {

// A line number of -1 marks the record as a file heading rather than a match.
TWynik Header(std::string_view path) {
    TWynik w;
    w.NazwaPliku = path;
    w.NumerLinii = -1;
    return w;
}

TWynik Match(std::string_view path, std::string_view przed, std::string_view found, std::string_view po,
             int32_t line) {
    TWynik w;
    w.NazwaPliku = path;
    w.TekstPrzed = przed;
    w.TekstZnaleziony = found;
    w.TekstPo = po;
    w.NumerLinii = line;
    w.Pozycja = 1;
    w.Dlugosc = 1;
    return w;
}

// Two files, two matches in the first and one in the second.
Wyniki TwoFiles(CodePage cp = CodePage::windows1250()) {
    Wyniki list(cp);
    list.append(Header("/d/a.txt"));
    list.append(Match("/d/a.txt", "x ", "a", " y", 0));
    list.append(Match("/d/a.txt", "p\r\nq", "<b>&", "z", 12));
    list.append(Header("/d/b.txt"));
    list.append(Match("/d/b.txt", "", "abc | xyz", "", 3));
    return list;
}

// The options are taken by value, so setting the code page here leaves the caller's copy
// unchanged.
std::string Export(const Wyniki& list, ExportFormat f, ExportOptions o = {}) {
    o.codePage = list.codePage();
    std::string out;
    ExportList(list, f, o, out);
    return out;
}

} // namespace

TEST(ExportHelpers, ZamienKonceLinii) {
    // Each of \r\n, \n\r, a lone \n and a lone \r becomes one space.
    EXPECT_EQ(ZamienKonceLinii("a\r\nb\n\rc\nd\re"), "a b c d e");
    EXPECT_EQ(ZamienKonceLinii("\r\n\r\n"), "  ");
    // The leading \n\r is taken as one pair, which leaves a lone \n, so the result is two spaces.
    EXPECT_EQ(ZamienKonceLinii("\n\r\n"), "  ");
}

TEST(ExportHelpers, ZamienZnakiHtmlTouchesOnlyAngleBrackets) {
    // Only < and > are escaped; &, quotes and line ends pass through unchanged.
    EXPECT_EQ(ZamienZnakiHtml("<b>&\"\r\n"), "&lt;b&gt;&\"\r\n");
}

TEST(ExportHelpers, KolorHtmlAndPowielTekst) {
    // 12163711 is 0xB99A7F, and its lowest byte is printed first, giving #7F9AB9. In the same way
    // 16711680, which is 0xFF0000, becomes #0000FF.
    EXPECT_EQ(KolorHtml(12163711), "#7F9AB9");
    EXPECT_EQ(KolorHtml(16777215), "#FFFFFF");
    EXPECT_EQ(KolorHtml(16711680), "#0000FF");
    EXPECT_EQ(PowielTekst("ab", 3), "ababab");
    // A count of zero or below gives an empty string.
    EXPECT_EQ(PowielTekst("ab", 0), "");
    EXPECT_EQ(PowielTekst("ab", -2), "");
}

TEST(Export, CommaSeparated) {
    // In CSV the line end in the second match's prefix becomes one space, and the found text is
    // wrapped in the default [ and ].
    EXPECT_EQ(Export(TwoFiles(), ExportFormat::Csv),
              "Lp, Plik, Linia, Tekst\r\n"
              "1, /d/a.txt, 0, x [a] y\r\n"
              "2, /d/a.txt, 12, p q[<b>&]z\r\n"
              "3, /d/b.txt, 3, [abc | xyz]\r\n");
}

TEST(Export, EmptySeparatorAndBracketsJoinDirectly) {
    ExportOptions o;
    o.separator = "";
    o.opening = "";
    o.closing = "";
    Wyniki list;
    list.append(Header("f"));
    list.append(Match("f", "x ", "a", " y", 0));
    // With all three set to empty, the fields and the bracketed text join with nothing between
    // them.
    EXPECT_EQ(Export(list, ExportFormat::Csv, o), "LpPlikLiniaTekst\r\n1f0x a y\r\n");
}

TEST(Export, List) {
    EXPECT_EQ(Export(TwoFiles(), ExportFormat::List),
              "Plik: /d/a.txt\r\n"
              "1\t0\tx [a] y\r\n"
              "2\t12\tp q[<b>&]z\r\n"
              "Plik: /d/b.txt\r\n"
              "3\t3\t[abc | xyz]\r\n");
}

// Every row is 35 characters: the widths above plus "| " before the first column, " | " between
// columns and " |" at the end. The dashed border is just as wide, and the bar inside "[abc | xyz]"
// is copied as it is.
TEST(Export, Table) {
    // 5 records: Lp width 1; line width 2; file 8; text 11.
    EXPECT_EQ(Export(TwoFiles(), ExportFormat::Table),
              "-----------------------------------\r\n"
              "| 1 | 0  | /d/a.txt | x [a] y     |\r\n"
              "| 2 | 12 | /d/a.txt | p q[<b>&]z  |\r\n"
              "| 3 | 3  | /d/b.txt | [abc | xyz] |\r\n"
              "-----------------------------------\r\n");
}

TEST(Export, TableLpColumnCountsEveryRecord) {
    Wyniki list;
    list.append(Header("f"));
    for (int i = 0; i < 9; ++i) list.append(Match("f", "", "x", "", i));
    std::string out = Export(list, ExportFormat::Table);
    // Ten records, counting the heading, make the Lp column two wide, so row 1 reads "1 " although
    // only nine rows are numbered. The line column is two wide as well, even though every line
    // number here has one digit.
    EXPECT_NE(out.find("\r\n| 1  | 0  | f | [x] |\r\n"), std::string::npos) << out;
}

TEST(Export, TableWidthsCountUtf8Characters) {
    Wyniki list(CodePage::utf8());
    list.append(Header("ż"));
    list.append(Match("ż", "", "ą", "", 0));
    list.append(Match("ż", "", "ab", "", 1));
    std::string out = Export(list, ExportFormat::Table);
    // ż is two bytes but one character, so the file column is 1 wide. [ą] gets one space of
    // padding to match the four characters of [ab].
    EXPECT_NE(out.find("| 1 | 0  | ż | [ą]  |\r\n| 2 | 1  | ż | [ab] |"), std::string::npos) << out;
}

TEST(Export, HtmlList) {
    // Unlike CSV, the HTML list keeps the raw \r\n inside the text and escapes only the brackets
    // of <b>. It colours the found text #0000FF and ends with the generated-by message converted
    // into the list's code page.
    EXPECT_EQ(Export(TwoFiles(), ExportFormat::HtmlList),
              "<html>\r\n<head>\r\n"
              "<meta http-equiv=\"Content-Type\" content=\"Text/Html; charset=Windows-1250\">\r\n\r\n"
              "<title>Wyniki wyszukiwania</title>\r\n</head>\r\n"
              "<body bgcolor=\"#FFFFFF\" text=\"#000000\">\r\n"
              "<table border=\"0\" cellspacing=\"0\">\r\n"
              "<tr> <td>Lp</td> <td>Linia</td> <td width=\"110\">Tekst</td> </tr>\r\n"
              "<tr> <td colspan=\"3\"> <b>/d/a.txt</b> </td> </tr>\r\n"
              "<tr> <td width=\"70\">1</td> <td width=\"70\">0</td> <td>x <font color=\"#0000FF\">a</font> y</td> </tr>\r\n"
              "<tr> <td width=\"70\">2</td> <td width=\"70\">12</td> <td>p\r\nq<font color=\"#0000FF\">&lt;b&gt;&</font>z</td> </tr>\r\n"
              "<tr> <td colspan=\"3\"> <b>/d/b.txt</b> </td> </tr>\r\n"
              "<tr> <td width=\"70\">3</td> <td width=\"70\">3</td> <td><font color=\"#0000FF\">abc | xyz</font></td> </tr>\r\n"
              "</table>\r\n"
              "<p>" + CodePage::windows1250().fromUtf8(Messages().JEksportWygenerowanoPrzyPomocy) + "</p>\r\n"
              "</body>\r\n</html>\r\n");
}

TEST(Export, HtmlTableRowsAlternateOddEvenOdd) {
    // Rows take the odd colour, then the even, then the odd again, in match order. Here file names
    // are a column and do not form heading rows.
    std::string out = Export(TwoFiles(), ExportFormat::HtmlTable);
    const std::string odd = "<td bgcolor=\"#E0E6ED\">", even = "<td bgcolor=\"#D3DCE6\">";
    EXPECT_NE(out.find("<tr> " + odd + "1</td> " + odd + "/d/a.txt</td> " + odd + "0</td> " + odd +
                       "x <font color=\"#0000FF\">a</font> y</td> </tr>\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("<tr> " + even + "2</td>"), std::string::npos);
    EXPECT_NE(out.find("<tr> " + odd + "3</td>"), std::string::npos);
    // #7F9AB9 is KolorHtml(12163711), the value the config test expects as the TloNaglowka
    // default.
    EXPECT_NE(out.find("<table border=\"1\" cellspacing=\"0\" bordercolor=\"#FFFFFF\">\r\n"
                       "<tr> <td bgcolor=\"#7F9AB9\"><font color=\"#FFFFFF\">Lp</font></td> "
                       "<td width=\"380\" bgcolor=\"#7F9AB9\"><font color=\"#FFFFFF\">Plik</font></td> "
                       "<td bgcolor=\"#7F9AB9\"><font color=\"#FFFFFF\">Linia</font></td> "
                       "<td width=\"110\" bgcolor=\"#7F9AB9\"><font color=\"#FFFFFF\">Tekst</font></td> </tr>\r\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("</p>\r\n</center>\r\n</body>\r\n</html>\r\n")) << out;
}

TEST(Export, HtmlEscapesFileNamesAndDeclaresTheRealCharset) {
    Wyniki list(CodePage::utf8());
    list.append(Header("/d/<script>.txt"));
    list.append(Match("/d/<script>.txt", "", "x", "", 0));
    for (ExportFormat f : {ExportFormat::HtmlList, ExportFormat::HtmlTable}) {
        std::string out = Export(list, f);
        // File names have their brackets escaped too, and the charset declared is the list's UTF-8
        // rather than windows-1250.
        EXPECT_EQ(out.find("<script>"), std::string::npos);
        EXPECT_NE(out.find("/d/&lt;script&gt;.txt"), std::string::npos);
        EXPECT_NE(out.find("charset=UTF-8\""), std::string::npos);
    }
}

TEST(Export, HeadingsFollowTheMessagesInTheCodePage) {
    ExportOptions o;
    o.messages.JEksportLp = "Nr";
    o.messages.JWynikiWyszukiwaniaPlik = "Źródło: ";
    Wyniki list(CodePage::windows1250());
    list.append(Header("f"));
    list.append(Match("f", "", "x", "", 0));
    // The replaced Lp heading is followed by the separator.
    EXPECT_EQ(Export(list, ExportFormat::Csv, o).substr(0, 4), "Nr, ");
    // The List output starts with the file heading converted into windows-1250 bytes, followed by
    // the file name and \r.
    EXPECT_EQ(Export(list, ExportFormat::List, o).substr(0, 10), "\x8fr\xf3" "d\xb3o: f\r");
}
