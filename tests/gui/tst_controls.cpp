// The program's own controls on real widgets: history lists, the path progress bar's
// pixels, the link label, the splitter grip and the owner-drawn list.
#include "controls/qe_history_combo_box.h"
#include "controls/qe_ie_like_splitter.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "controls/r_url_label.h"
#include "controls/shell.h"
#include "palettes.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace kwerda;

namespace {

// Collects the box's entries in index order, so a comparison with an expected list checks both the
// texts and their order.
QStringList items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// Builds the prefix followed by 1 to n, so numbered(3) gives e1, e2, e3 and each entry's number
// matches its one-based position in the list.
QStringList numbered(int n, const QString& prefix = QStringLiteral("e")) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Converts the grab to RGB32 so that pixel() returns opaque 0xffRRGGBB values that compare
// directly with QColor::rgb().
QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies rows, and X then runs
// once per row, reading that row's columns with QFETCH.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    void history_data();
    void history();
    void historyExitOnFocusLoss();

    void pathBarFill_data();
    void pathBarFill();
    void pathBarPercent_data();
    void pathBarPercent();
    void pathBarTextStartsAtTen();
    void pathBarLongPathStopsBeforePercent();
    void pathBarTextIsReadableOnBothParts_data();
    void pathBarTextIsReadableOnBothParts();
    void readableColours_data();
    void readableColours();
    void pathBarPropertiesByName();

    void urlAddress_data();
    void urlAddress();
    void urlMailSubjectOnlyOnMail();
    void urlClickOpensAddress();
    void urlHoverColours();

    void splitterGrip();

    void listBoxNegativeIndexFillsWithBrush();
    void listBoxSelectedRowIsPainterOnly();
};

// ---------------------------------------------------------------- history

void TestControls::history_data() {
    // Columns: the entries before, the text in the edit field, the expected entries after, the
    // expected edit text, and whether matching respects case.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("caseSensitive");

    QTest::newRow("found ignoring case keeps stored spelling")
        << QStringList{"b", "a"} << "A" << QStringList{"a", "b"} << "a" << false;
    QTest::newRow("case counts: another spelling is a new entry, shown as typed")
        << QStringList{"b", "a"} << "A" << QStringList{"A", "b", "a"} << "A" << true;
    QTest::newRow("case counts: the same spelling moves up")
        << QStringList{"b", "a"} << "a" << QStringList{"a", "b"} << "a" << true;
    QTest::newRow("new text goes first")
        << QStringList{"b", "a"} << "c" << QStringList{"c", "b", "a"} << "c" << false;
    QTest::newRow("same text again: no duplicate")
        << QStringList{"c", "b"} << "c" << QStringList{"c", "b"} << "c" << false;
    QTest::newRow("empty text changes nothing")
        << QStringList{"b", "a"} << "" << QStringList{"b", "a"} << "" << false;
    QTest::newRow("empty list")
        << QStringList{} << "x" << QStringList{"x"} << "x" << false;
    QStringList ten = numbered(10);
    // Ten entries e1 to e10 plus a new text: "new" goes first and e10 drops, giving new, e1 to e9,
    // still ten entries.
    QStringList tenAfter = QStringList{"new"} + ten.mid(0, 9);
    QTest::newRow("ten entries and a new one: the tenth goes")
        << ten << "new" << tenAfter << "new" << false;
    // E10 matches e10 only when case is ignored; the stored spelling e10 moves to the front and
    // the list stays at ten: e10, e1 to e9.
    QStringList tenMoved = QStringList{"e10"} + ten.mid(0, 9);
    QTest::newRow("ten entries, the last moved up: still ten")
        << ten << "E10" << tenMoved << "e10" << false;
    // A list loaded from a file is longer than ten: one entry, the eleventh, goes.
    QStringList twelve = numbered(12);
    // new plus e1 to e12 makes 13 entries; index 10 of that list is e10, so removing it leaves 12:
    // new, e1 to e9, e11, e12.
    QStringList twelveAfter = QStringList{"new"} + twelve;
    twelveAfter.removeAt(10);
    QTest::newRow("twelve loaded, new text: only the eleventh goes")
        << twelve << "new" << twelveAfter << "new" << false;
    // e12 moved up gives e12, e1 to e11 (12 entries); dropping index 10 (e10) leaves 11, so the
    // list shrinks by one.
    QStringList twelveMoved = QStringList{"e12"} + twelve.mid(0, 11);
    twelveMoved.removeAt(10);
    QTest::newRow("twelve loaded, existing text: shrinks by one")
        << twelve << "e12" << twelveMoved << "e12" << false;
}

void TestControls::history() {
    QFETCH(QStringList, before);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QString, shown);
    QFETCH(bool, caseSensitive);

    TQeHistoryComboBox box;
    // Case sensitivity is set before the items are added and before the text is matched against
    // them.
    box.setCaseSensitive(caseSensitive);
    box.addItems(before);
    box.setEditText(typed);
    box.AddCurrentToHistory();
    QCOMPARE(items(box), after);
    QCOMPARE(box.currentText(), shown);
    // The new entry counts as current only when a text was added; with empty text the list is
    // unchanged and no current row is required.
    if (!after.isEmpty() && !typed.isEmpty())
        QCOMPARE(box.currentIndex(), 0);
}

void TestControls::historyExitOnFocusLoss() {
    QWidget window;
    // The box sits next to a line edit in a shown, active window, so keyboard focus can really
    // move away from it.
    auto* layout = new QVBoxLayout(&window);
    auto* box = new TQeHistoryComboBox;
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy exits(box, &TQeHistoryComboBox::Exit);
    // The test itself links Exit to AddCurrentToHistory, so "folder" can reach the history only
    // through the focus change.
    connect(box, &TQeHistoryComboBox::Exit, box, &TQeHistoryComboBox::AddCurrentToHistory);
    box->setFocus();
    QTest::keyClicks(box, "folder");
    other->setFocus();
    // QTRY_COMPARE polls, because the focus-out that leads to Exit arrives through the event loop.
    QTRY_COMPARE(exits.count(), 1);
    QCOMPARE(items(*box), QStringList{"folder"});
}

// ---------------------------------------------------------------- path bar

void TestControls::pathBarFill_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    // The filled column count is checked pixel by pixel along the bottom row of a bar 200 pixels
    // wide.
    QTest::addColumn<int>("filled");   // highlighted columns of a 200-pixel bar

    // 4 of 3 is over the maximum, so the fill is clamped to the full 200 columns.
    QTest::newRow("value above max fills the whole bar") << 3 << 4 << 200;
    QTest::newRow("half") << 100 << 50 << 100;
    // 1 of 3 gives 200/3 = 66.67 pixels, which rounds to 67 filled columns.
    QTest::newRow("one of three rounds 66.67 up") << 3 << 1 << 67;
    // 1/8 of 200 is 25 exactly; 1/400 of 200 is 0.5, a half: to the even 0.
    QTest::newRow("half a pixel rounds to even 0") << 400 << 1 << 0;
    // 3 of 400 gives 1.5 pixels; rounding half to even gives 2.
    QTest::newRow("one and a half pixels rounds to even 2") << 400 << 3 << 2;
    QTest::newRow("max zero: no fill") << 0 << 1 << 0;
    QTest::newRow("max negative: no fill") << -5 << 1 << 0;
    QTest::newRow("negative value: no fill") << 100 << -10 << 0;
}

void TestControls::pathBarFill() {
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, filled);

    TQePathProgressBar bar;
    // Twelve pixels above the font height leave the bottom row free of text.
    const int h = bar.fontMetrics().height() + 12;
    bar.resize(200, h);
    bar.setMax(max);
    bar.setValue(value);
    bar.setPath(QStringLiteral("Gotowy"));
    const QImage img = render(bar);
    QCOMPARE(img.width(), 200);

    const QRgb highlight = bar.palette().color(QPalette::Highlight).rgb();
    const QRgb face = bar.palette().color(QPalette::Button).rgb();
    // If the two colours matched, filled and empty columns could not be told apart.
    QVERIFY(highlight != face);
    // The bottom row lies below both texts (drawn from y 3 and 4).
    const int y = h - 1;
    for (int x = 0; x < 200; ++x) {
        const QRgb expected = x < filled ? highlight : face;
        // Stops at the first wrong column and reports both colours in hex.
        if (img.pixel(x, y) != expected)
            QFAIL(qPrintable(QStringLiteral("column %1: %2 instead of %3")
                                 .arg(x)
                                 .arg(img.pixel(x, y), 0, 16)
                                 .arg(expected, 0, 16)));
    }
}

void TestControls::pathBarPercent_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    // 4 of 3 is clamped to 100 %, the same clamp the fill applies.
    QTest::newRow("above max shows 100") << 3 << 4 << "100 %";
    QTest::newRow("half") << 100 << 50 << "50 %";
    QTest::newRow("ready state") << 100 << 100 << "100 %";
    QTest::newRow("two of three") << 3 << 2 << "67 %";
    // 1 of 200 is 0.5 %, and half rounds to the even 0; 3 of 200 is 1.5 %, which rounds to 2.
    QTest::newRow("half a percent to even") << 200 << 1 << "0 %";
    QTest::newRow("one and a half percent to even") << 200 << 3 << "2 %";
    QTest::newRow("max zero") << 0 << 1 << "0 %";
    // A negative value is not clamped here: -1 of 10 shows -10 %, although the fill draws nothing
    // for it.
    QTest::newRow("no lower limit") << 10 << -1 << "-10 %";
}

void TestControls::pathBarPercent() {
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QString, text);
    // percentText is static, so the wording is checked without creating a widget.
    QCOMPARE(TQePathProgressBar::percentText(value, max), text);
}

// The path is drawn from x 10, never left of it, however long it is; the percentage is
// drawn right-aligned at W - 10 - T. Over the empty bar both are in the bar's text
// colour.
void TestControls::pathBarTextStartsAtTen() {
    TQePathProgressBar bar;
    const int h = bar.fontMetrics().height() + 12;
    bar.resize(200, h);
    bar.setMax(100);
    bar.setValue(0);
    // Eighty W's are far wider than 200 pixels, so the path must be cut rather than shift left of
    // x 10.
    bar.setPath(QString(80, QChar('W')));
    const QImage img = render(bar);
    // With value 0 nothing is filled, so text ink should be the readable form of ButtonText on
    // Button.
    const QRgb ink = ReadableOn(bar.palette().color(QPalette::ButtonText), bar.palette().color(QPalette::Button)).rgb();
    const QRgb face = bar.palette().color(QPalette::Button).rgb();

    // Scans columns from the left until any pixel differs from the face; that first inked column
    // is where the path begins.
    int leftmostInk = -1;
    for (int x = 0; x < 200 && leftmostInk < 0; ++x)
        for (int y = 0; y < h; ++y)
            if (img.pixel(x, y) != face) {
                leftmostInk = x;
                break;
            }
    QVERIFY(leftmostInk >= 10);
    // Up to four pixels of slack allow for the glyph's side bearing after x 10.
    QVERIFY(leftmostInk <= 14);

    // Some text pixel lies in the right part where the percentage is drawn.
    const int t = bar.fontMetrics().horizontalAdvance(QStringLiteral("0 %"));
    bool inkInPercent = false;
    // The scan covers exactly the columns from W - 10 - t to W - 10, where the percentage lies.
    for (int x = 200 - 10 - t; x < 200 - 10 && !inkInPercent; ++x)
        for (int y = 0; y < h; ++y)
            if (img.pixel(x, y) == ink)
                inkInPercent = true;
    QVERIFY(inkInPercent);
}

// On a narrow bar a long path ends a blank's width before the percentage: the columns
// between them hold no ink, so neither text is drawn over the other.
void TestControls::pathBarLongPathStopsBeforePercent() {
    TQePathProgressBar bar;
    const int h = bar.fontMetrics().height() + 12;
    bar.resize(160, h);
    bar.setMax(100);
    bar.setValue(0);
    bar.setPath(QString(80, QChar('W')));
    const QImage img = render(bar);
    const QRgb face = bar.palette().color(QPalette::Button).rgb();
    const int t = bar.fontMetrics().horizontalAdvance(QStringLiteral("0 %"));
    // gap is the width of a space; the blank columns checked below number gap - 1, so at least 2
    // is needed for the check to test anything.
    const int gap = bar.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    QVERIFY(gap >= 2);
    // The checked range stops one column short of the percentage so its anti-aliased left edge is
    // not counted as path ink.
    for (int x = 160 - 10 - t - gap; x < 160 - 10 - t - 1; ++x)
        for (int y = 0; y < h; ++y)
            if (img.pixel(x, y) != face)
                QFAIL(qPrintable(QStringLiteral("ink at column %1 between the path and the percentage").arg(x)));
    // The path is still drawn up to there.
    bool pathInk = false;
    // Two blanks' width just left of the gap must hold ink, which shows the path was shortened
    // rather than left out.
    for (int x = 160 - 10 - t - 3 * gap; x < 160 - 10 - t - gap && !pathInk; ++x)
        for (int y = 0; y < h; ++y)
            if (img.pixel(x, y) != face)
                pathInk = true;
    QVERIFY(pathInk);
}

void TestControls::pathBarTextIsReadableOnBothParts_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("value");   // of 100: where the fill ends
    // Each checked palette gets three rows: a fill ending mid-path, one ending under the
    // percentage, and a short one.
    for (const auto& [name, palette] : kwerda::test::CheckedPalettes()) {
        // The fill ends inside the path; then it covers the path and ends under the
        // percentage; the bar of a stopped run with a short fill.
        QTest::newRow(qPrintable(QStringLiteral("%1, fill to the middle").arg(name))) << palette << 50;
        QTest::newRow(qPrintable(QStringLiteral("%1, fill nearly full").arg(name))) << palette << 97;
        QTest::newRow(qPrintable(QStringLiteral("%1, short fill").arg(name))) << palette << 8;
    }
}

// The text of the bar (path and percentage) is measured from a rendering where it lies
// over the fill and where it lies over the empty rest: its ink against what is behind
// it reaches 4.5:1 on both.
void TestControls::pathBarTextIsReadableOnBothParts() {
    QFETCH(QPalette, palette);
    QFETCH(int, value);
    TQePathProgressBar bar;
    // The palette is set before rendering, so the fill and the text colours come from it.
    bar.setPalette(palette);
    // Large bold letters, so that most text pixels are the glyphs' solid cores in the
    // colour the bar draws with, not their anti-aliased edges.
    QFont font = bar.font();
    font.setPixelSize(24);
    font.setBold(true);
    bar.setFont(font);
    const int w = 600;
    // A 600-pixel bar leaves room for the long path and the percentage at the 24-pixel bold size.
    bar.resize(w, bar.fontMetrics().height() + 8);
    bar.setMax(100);
    bar.setValue(value);
    bar.setPath(QStringLiteral("/home/ala/projekty/WWW MMM przerwano: znaleziono 12 w 3 plikach"));
    const QImage img = render(bar);
    // fillWidth is the same static calculation the bar uses, so the image can be split exactly
    // where the fill ends.
    const int fill = TQePathProgressBar::fillWidth(value, 100, w);
    const QColor filled = palette.color(QPalette::Highlight), empty = palette.color(QPalette::Button);
    // Bottom-left must be fill and bottom-right empty, confirming that neither side is blank
    // before measuring.
    QCOMPARE(img.pixelColor(0, img.height() - 1), filled);
    QCOMPARE(img.pixelColor(w - 1, img.height() - 1), empty);
    const struct {
        const char* part;
        QRect area;
        QColor background;
    } parts[] = {{"over the fill", QRect(0, 0, fill, img.height()), filled},
                 {"over the empty bar", QRect(fill, 0, w - fill, img.height()), empty}};
    for (const auto& part : parts) {
        const kwerda::test::Ink ink = kwerda::test::InkIn(img, part.area, part.background);
        // At least 20 ink pixels are required, so each side really holds text before its contrast
        // is judged.
        QVERIFY2(ink.pixels >= 20, part.part);
        const double ratio = ContrastRatio(ink.colour, part.background);
        // 4.5:1 is the minimum contrast accepted for the text on each side.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                              .arg(QLatin1String(part.part), ink.colour.name(),
                                                   part.background.name())
                                              .arg(ratio, 0, 'f', 2)));
    }
}

void TestControls::readableColours_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");
    // kept says whether ReadableOn should return the text colour unchanged, which only happens
    // when it already reads well.
    QTest::newRow("black on white stays") << QColor(Qt::black) << QColor(Qt::white) << true;
    QTest::newRow("white on light grey") << QColor(Qt::white) << QColor(0xef, 0xef, 0xef) << false;
    QTest::newRow("white on Fusion's selection blue") << QColor(Qt::white) << QColor(0x30, 0x8c, 0xc6) << false;
    QTest::newRow("blue on a dark base") << QColor(Qt::blue) << QColor(0x2a, 0x2a, 0x2a) << false;
    QTest::newRow("red on white, just short") << QColor(Qt::red) << QColor(Qt::white) << false;
    QTest::newRow("grey on mid grey") << QColor(0x80, 0x80, 0x80)
                                                                << QColor(0x77, 0x77, 0x77) << false;
}

void TestControls::readableColours() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    // Anchors the scale: black on white is the maximum, 21, and any colour on itself is 1.
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ContrastRatio(text, text), 1.0);
    const QColor readable = ReadableOn(text, background);
    QCOMPARE(readable == text, kept);
    QVERIFY(ContrastRatio(readable, background) >= 4.5);
    // Greys have no hue to keep, so the hue check applies only to saturated text colours.
    if (!kept && text.hsvSaturation() > 0)
        QCOMPARE(readable.hslHue(), text.hslHue());   // the same colour, lighter or darker
    // DimOn must still reach 3:1 on the background but never exceed the contrast of the readable
    // colour.
    const QColor dim = DimOn(readable, background);
    QVERIFY(ContrastRatio(dim, background) >= 3.0);
    QVERIFY(ContrastRatio(dim, background) <= ContrastRatio(readable, background));
}

void TestControls::pathBarPropertiesByName() {
    TQePathProgressBar bar;
    // A new bar starts at Max 100 and Value 0.
    QCOMPARE(bar.Max(), 100);
    QCOMPARE(bar.Value(), 0);
    // setProperty returns true for these names, showing that Path, Max and Value are declared Qt
    // properties reachable by name.
    QVERIFY(bar.setProperty("Path", QStringLiteral("Gotowy")));
    QVERIFY(bar.setProperty("Max", 3));
    QVERIFY(bar.setProperty("Value", 4));
    QCOMPARE(bar.Path(), QStringLiteral("Gotowy"));
    QCOMPARE(bar.Max(), 3);
    // Value 4 above Max 3 is stored as given; clamping shows only in the fill and the percentage.
    QCOMPARE(bar.Value(), 4);
}

// ---------------------------------------------------------------- link label

void TestControls::urlAddress_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("address");

    QTest::newRow("http") << int(TRUrllabel::Http) << "example.org/kwerda" << "" << ""
                          << "http://example.org/kwerda";
    // For mail, "?Subject=" is appended even when the subject is empty.
    QTest::newRow("mail, empty subject keeps ?Subject=")
        << int(TRUrllabel::Mail) << "a@example.org" << "" << "" << "mailto:a@example.org?Subject=";
    QTest::newRow("mail with subject")
        << int(TRUrllabel::Mail) << "a@example.org" << "" << "Kwerda"
        << "mailto:a@example.org?Subject=Kwerda";
    QTest::newRow("ftp") << int(TRUrllabel::Ftp) << "ftp.example.org/pub" << "" << ""
                         << "ftp://ftp.example.org/pub";
    // Custom takes its scheme from the prefix given to setCustomUrlType.
    QTest::newRow("custom") << int(TRUrllabel::Custom) << "example.org" << "https://" << ""
                            << "https://example.org";
}

void TestControls::urlAddress() {
    QFETCH(int, type);
    QFETCH(QString, url);
    QFETCH(QString, prefix);
    QFETCH(QString, subject);
    QFETCH(QString, address);

    TRUrllabel label;
    // Type and address are set by property name, so a true return also shows that both are
    // declared properties.
    QVERIFY(label.setProperty("UrlType", type));
    QVERIFY(label.setProperty("URL", url));
    label.setCustomUrlType(prefix);
    // setMailSubject is only called when a subject is given, since on some types it raises a
    // message instead of storing it.
    if (!subject.isEmpty())
        label.setMailSubject(subject);
    QCOMPARE(label.address(), address);
}

void TestControls::urlMailSubjectOnlyOnMail() {
    QStringList shown;
    // The hook collects shown messages in place of a dialog; it is cleared before comparing so
    // later code does not report to this list.
    shell::setShowMessageHook([&](QWidget*, const QString& text) { shown << text; });
    TRUrllabel label;
    label.setUrlType(TRUrllabel::Http);
    label.setMailSubject(QStringLiteral("dropped"));
    shell::setShowMessageHook({});
    QCOMPARE(shown, QStringList{"Must be only on MAIL type"});
    // The refused subject is not stored, and after switching to Mail the same call keeps its
    // subject.
    QCOMPARE(label.MailSubject(), QString());
    label.setUrlType(TRUrllabel::Mail);
    label.setMailSubject(QStringLiteral("kept"));
    QCOMPARE(label.MailSubject(), QStringLiteral("kept"));
}

void TestControls::urlClickOpensAddress() {
    QList<QUrl> opened;
    // The hook records URLs in place of opening them, so the clicks can be counted.
    shell::setOpenUrlHook([&](const QUrl& url) { opened << url; });
    TRUrllabel label;
    label.setText(QStringLiteral("a@example.org"));
    label.setUrlType(TRUrllabel::Mail);
    label.setURL(QStringLiteral("a@example.org"));
    label.resize(label.sizeHint());
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QTest::mouseClick(&label, Qt::LeftButton);
    // Only the left click opens the address; the right click adds nothing, so exactly one URL is
    // recorded.
    QTest::mouseClick(&label, Qt::RightButton);
    shell::setOpenUrlHook({});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
    // The opened URL carries the same empty "?Subject=" as the address of the mail row.
    QCOMPARE(opened[0].toString(), QStringLiteral("mailto:a@example.org?Subject="));
}

void TestControls::urlHoverColours() {
    TRUrllabel label;
    // Defaults: blue underlined text, with red as the hover colour.
    QCOMPARE(label.textColor(), QColor(0, 0, 255));
    QVERIFY(label.font().underline());
    QCOMPARE(label.ActiveColor(), QColor(255, 0, 0));
    label.setActiveColor(QColor(128, 0, 128));
    QSignalSpy enters(&label, &TRUrllabel::MouseEnter);
    QSignalSpy leaves(&label, &TRUrllabel::MouseLeave);

    // The enter event is built and sent synchronously, so no real mouse position is needed.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.textColor(), QColor(128, 0, 128));
    QCOMPARE(enters.count(), 1);

    // Leaving always restores blue, whatever the colour was before.
    QPalette pal = label.palette();
    pal.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(pal);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    QCOMPARE(label.textColor(), QColor(0, 0, 255));
    QCOMPARE(leaves.count(), 1);

    // Without mouse detection the colour stays; the events still come.
    label.setDetectMouse(false);
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.textColor(), QColor(0, 0, 255));
    QCOMPARE(enters.count(), 2);
}

// ---------------------------------------------------------------- splitter

void TestControls::splitterGrip() {
    TQeIELikeSplitter splitter;
    // Two children give the splitter a visible handle at index 1 between them.
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(120, 200);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    QSplitterHandle* handle = splitter.handle(1);
    QVERIFY(qobject_cast<TQeIELikeSplitterHandle*>(handle));
    // The handle is 19 pixels high and shows a vertical-resize cursor.
    QCOMPARE(handle->height(), 19);
    QCOMPARE(handle->cursor().shape(), Qt::SizeVerCursor);

    const QImage img = render(*handle);
    const int w = img.width();
    const QRgb light = handle->palette().color(QPalette::Light).rgb();
    const QRgb dark = handle->palette().color(QPalette::Dark).rgb();
    // The background colour is sampled at (1, 1), a point that must lie off the grip's lines.
    const QRgb back = img.pixel(1, 1);
    // All three colours must differ, or the row checks below could pass by accident.
    QVERIFY(light != dark && light != back && dark != back);
    // Rows 4 and 8 are light lines running from x 3 to w - 4, with the background at x 2 and at w
    // - 3 just beyond them.
    for (int y : {4, 8}) {
        QCOMPARE(img.pixel(3, y), light);
        QCOMPARE(img.pixel(w - 4, y), light);
        QCOMPARE(img.pixel(2, y), back);
        QCOMPARE(img.pixel(w - 3, y), back);
    }
    // Rows 6 and 10 are dark lines ending at w - 4 on the right.
    for (int y : {6, 10}) {
        QCOMPARE(img.pixel(3, y), dark);
        QCOMPARE(img.pixel(w - 4, y), dark);
        QCOMPARE(img.pixel(w - 3, y), back);
    }
    // The odd rows between the lines stay background at the centre.
    for (int y : {3, 5, 7, 9, 11})
        QCOMPARE(img.pixel(w / 2, y), back);
}

// ---------------------------------------------------------------- list box

void TestControls::listBoxNegativeIndexFillsWithBrush() {
    TQeNoFocusListBox list;
    int calls = 0;
    // The draw callback only counts calls, so any call for index -1 would show up.
    list.setDrawItem([&](QPainter&, int, const QRect&, QStyle::State) { ++calls; });
    QImage img(40, 18, QImage::Format_RGB32);
    // The image is filled red first, so pixels left unpainted by paintItem would show.
    img.fill(Qt::red);
    {
        QPainter p(&img);
        list.paintItem(p, -1, QRect(0, 0, 40, 18), QStyle::State_Selected | QStyle::State_HasFocus);
    }
    // For index -1 the callback is never called, and the whole rect is filled with Base even
    // though Selected and HasFocus were passed.
    QCOMPARE(calls, 0);
    const QRgb base = list.palette().color(QPalette::Base).rgb();
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 18; ++y)
            QCOMPARE(img.pixel(x, y), base);
}

// A selected, focused row looks exactly as the item painter draws it: no selection
// colours and no focus frame are added around it.
void TestControls::listBoxSelectedRowIsPainterOnly() {
    TQeNoFocusListBox list;
    list.stringModel()->setStringList({"aaa", "bbb"});
    QList<int> painted;
    QStyle::State selectedState;
    // The callback fills each row with a solid colour, green for row 0, and records the state row
    // 0 was painted with.
    list.setDrawItem([&](QPainter& p, int index, const QRect& r, QStyle::State state) {
        painted << index;
        if (index == 0)
            selectedState = state;
        p.fillRect(r, index == 0 ? QColor(0, 200, 0) : QColor(200, 200, 0));
    });
    list.resize(100, 80);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    // Making row 0 current after focusing the list selects it, so it is painted as selected and
    // focused.
    list.setCurrentIndex(list.model()->index(0, 0));
    QCOMPARE(list.visualRect(list.model()->index(0, 0)).height(), 18);
    // Clearing before the grab limits painted to the paint done for this grab.
    painted.clear();
    const QImage img = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(painted.contains(0));
    QVERIFY(selectedState & QStyle::State_Selected);
    // The row as far as the list shows it.
    const QRect row = list.visualRect(list.model()->index(0, 0)).intersected(img.rect());
    // The row spans the whole viewport width, so each column of it is checked.
    QCOMPARE(row.width(), img.width());
    // Every pixel of row 0 must be the painter's green, so neither a selection fill nor a focus
    // frame was drawn over it.
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            QCOMPARE(img.pixel(x, y), QColor(0, 200, 0).rgb());
}

// QTEST_MAIN creates the application object and runs every private slot of TestControls.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
