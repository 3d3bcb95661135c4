/*
 * Implements a read-only scroll view over a byte text held once, with a table of row start
 * offsets. LineStartsOf builds that table and setText installs both. Each paint, key or mouse
 * event then decodes only the rows it needs through EditorText and lays each one out afresh with
 * QTextLayout. Positions are byte offsets; columnOf and positionAt convert between them and UTF-16
 * columns of the shown row. Every caret change goes through moveCaret, which scrolls the caret
 * into view, repaints and tells assistive technology. The vertical scroll value is a row index, so
 * firstVisibleLine, linesInView and the accessible text all derive from it.
 */
#include "controls/large_text_view.h"

#include "search/editor_offsets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <climits>
#include <cstring>

namespace kwerda {

namespace {

// Builds a QString from the UTF-16 units of the decoded text; passing the size keeps any zero
// units inside it.
QString ToQString(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Word characters for double-click selection are letters, digits and underscore; anything else,
// spaces and punctuation included, ends a word.
bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A read-only text field whose text is the lines in view; offsets count in that text.
class LargeTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is EditableText so screen readers treat the view as a text field; state() adds the
    // read-only flag.
    explicit LargeTextViewAccessible(LargeTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The text interface is this same object, so the text calls below answer for the view.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value is the text of the rows in view, the same string that every offset of the text
    // interface counts in.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return view()->textInView();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // There is at most one selection; any other index, or an empty selection, reports 0 to 0.
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        const auto [from, to] = selectedInView();
        *startOffset = from;
        *endOffset = to;
    }
    int selectionCount() const override {
        const auto [from, to] = selectedInView();
        return to > from ? 1 : 0;
    }
    // Assistive technology cannot change the selection or the caret: these requests, and the
    // scrolling request below, are ignored.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The caret's offset in the visible text, or 0 when its row is out of view and offsetInView
    // gives -1.
    int cursorPosition() const override { return std::max(view()->offsetInView(view()->caret()), 0); }
    void setCursorPosition(int) override {}
    // A substring of the visible text; mid clips offsets that reach past its end.
    QString text(int startOffset, int endOffset) const override {
        return view()->textInView().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(view()->textInView().size()); }
    // No character geometry or hit-testing is offered: an empty rect and -1 say there is none.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // There are no text attributes: an empty run at the offset.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    LargeTextView* view() const { return static_cast<LargeTextView*>(widget()); }
    // The selection clipped to the lines in view.
    std::pair<int, int> selectedInView() const {
        const LargeTextView* v = view();
        const size_t a = v->selectionStart(), b = v->selectionEnd();
        if (a == b)
            return {0, 0};
        const int all = int(v->textInView().size());
        const size_t first = v->firstVisibleLine();
        // A selection end outside the view clips to the near edge of the visible text: 0 before
        // the first row, the full length after the last. With rows 10 to 39 in view, a selection
        // from row 3 to row 50 reports the whole visible text.
        const auto clip = [&](size_t position) {
            const int offset = v->offsetInView(position);
            if (offset >= 0)
                return offset;
            return v->lineOf(position) < first ? 0 : all;
        };
        return {clip(a), clip(b)};
    }
};

// Qt asks each installed factory with the object's class name; returning nullptr for other classes
// leaves them to the other factories or the default.
QAccessibleInterface* AccessibleView(const QString& className, QObject* object) {
    if (className == QLatin1String(LargeTextView::staticMetaObject.className()))
        return new LargeTextViewAccessible(static_cast<LargeTextView*>(object));
    return nullptr;
}

} // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Before the first change event: Qt keeps the first interface made for an object.
    QAccessible::installFactory(&AccessibleView);
    // Takes focus by tab and click; input methods are off because nothing is typed into the view.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The vertical scroll value counts rows, so one step is one row.
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

LargeTextView::~LargeTextView() = default;

std::vector<uint32_t> LargeTextView::LineStartsOf(std::string_view text,
                                                   const std::function<void(size_t)>& progress) {
    constexpr size_t kPiece = size_t(8) << 20;
    // A first pass counts line feeds in 8 MiB pieces so the vector is reserved once: one start per
    // break, the first row, and one per cut of a long line, each cut taking at least kRowBytes - 3
    // bytes.
    size_t breaks = 0;
    for (size_t at = 0; at < text.size(); at += kPiece)
        breaks += size_t(std::count(text.begin() + at, text.begin() + std::min(at + kPiece, text.size()), '\n'));
    std::vector<uint32_t> starts;
    // Every row of a long line but its last holds more than kRowBytes - 4 bytes.
    starts.reserve(breaks + 2 + text.size() / (kRowBytes - 3));
    starts.push_back(0);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    size_t reported = 0;
    while (p < end) {
        // Each turn handles one line: find its line feed, cut the line into rows while it is
        // longer than kRowBytes, then record where the next line starts.
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        // The line's text ends at its CR (or at the end of a text that lacks a break).
        const char* stop = lf ? static_cast<const char*>(lf) : end;
        if (lf && stop > p && stop[-1] == '\r')
            --stop;
        while (size_t(stop - p) > kRowBytes) {
            // A row ends before a character, never inside one: back over the UTF-8
            // continuation bytes of a character cut at the row's end (a single-byte
            // code page can be cut anywhere, and losing up to three bytes does no harm).
            const char* cut = p + kRowBytes;
            // At most three continuation bytes are stepped back over, so a cut row holds at least
            // kRowBytes - 3 bytes. A 10000-byte ASCII line yields rows starting at 0, 4096 and
            // 8192, and the next line starts at 10002, after its CR LF.
            while ((static_cast<unsigned char>(*cut) & 0xC0) == 0x80 && cut > p + kRowBytes - 3)
                --cut;
            starts.push_back(uint32_t(cut - begin));
            p = cut;
        }
        // A last line without a line feed adds no further start; a text that ends in a break gets
        // one at text.size(), the empty last line.
        if (!lf)
            break;
        p = static_cast<const char*>(lf) + 1;
        starts.push_back(uint32_t(p - begin));
        // Progress is reported at most once per 8 MiB of text passed, and once more at the end
        // with the full size.
        if (progress && size_t(p - begin) - reported >= kPiece) {
            reported = size_t(p - begin);
            progress(reported);
        }
    }
    if (progress)
        progress(text.size());
    return starts;
}

void LargeTextView::setText(std::string text, std::vector<uint32_t> lineStarts, const CodePage& codePage) {
    text_ = std::move(text);
    starts_ = std::move(lineStarts);
    // An empty table still gets the row at 0, since every lookup below assumes at least one row.
    if (starts_.empty())
        starts_.push_back(0);
    codePage_ = codePage;
    anchor_ = caret_ = 0;
    goalX_ = -1;
    widest_ = 0;
    // The widest row in bytes, counting the CR LF of rows that end in a break, is the base of the
    // horizontal scroll range.
    for (size_t line = 0; line + 1 < starts_.size(); ++line)
        widest_ = std::max<size_t>(widest_, starts_[line + 1] - starts_[line]);
    widest_ = std::max<size_t>(widest_, text_.size() - starts_.back());
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    // The visible text changed, so assistive technology is told to read it again.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
    emit selectionChanged();
}

void LargeTextView::clear() {
    // Swapping with empty temporaries gives the memory back, which clear() on the containers would
    // keep; the row table keeps its one row at 0.
    std::string().swap(text_);
    std::vector<uint32_t>{0}.swap(starts_);
    anchor_ = caret_ = 0;
    goalX_ = -1;
    widest_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    emit selectionChanged();
}

size_t LargeTextView::lineOf(size_t position) const {
    // Finds the last row whose start is at or before the position, which is clamped to the text
    // size first. With starts {0, 6, 12}, position 5 (the LF of row 0) gives row 0 and position 6
    // gives row 1.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), uint32_t(std::min(position, text_.size())));
    return it == starts_.begin() ? 0 : size_t(it - starts_.begin()) - 1;
}

bool LargeTextView::endsInBreak(size_t line) const {
    // A row ends in a break when the byte before the next row's start is a line feed. A row cut
    // from a long line ends in a character instead, and the last row has no break.
    return line + 1 < starts_.size() && text_[starts_[line + 1] - 1] == '\n';
}

size_t LargeTextView::lineEnd(size_t line) const {
    // The last row ends at the end of the text. A row with a break ends two bytes before the next
    // start, before its CR LF, and a cut row ends where the next one begins.
    if (line + 1 >= starts_.size())
        return text_.size();
    return size_t(starts_[line + 1]) - (endsInBreak(line) ? 2 : 0);
}

std::string_view LargeTextView::lineBytes(size_t line) const {
    return std::string_view(text_).substr(starts_[line], lineEnd(line) - starts_[line]);
}

QString LargeTextView::lineText(size_t line) const {
    // Rows out of range, and every row while no code page is set, show as empty.
    if (line >= starts_.size() || !codePage_)
        return QString();
    return ToQString(EditorText(lineBytes(line), *codePage_));
}

int LargeTextView::columnOf(size_t position) const {
    if (!codePage_)
        return 0;
    const size_t line = lineOf(position);
    // EditorPosition counts the column from the row's first byte, so the result is a column on the
    // row, not on a long line.
    return int(EditorPosition(lineBytes(line), *codePage_, position - starts_[line], Edge::Start));
}

size_t LargeTextView::positionAt(size_t line, int column) const {
    if (!codePage_)
        return 0;
    // EngineOffset maps the column back to bytes; a negative column counts as 0.
    return starts_[line] + EngineOffset(lineBytes(line), *codePage_, size_t(std::max(column, 0)), Edge::Start);
}

void LargeTextView::layOut(QTextLayout& layout, const QString& text) const {
    // The caret, hit-testing, the goal column and painting all use this one layout, so their x
    // values agree: one unwrapped line at the origin, tab stops every 80 pixels, the widget's
    // font.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(80);
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);
    // Caching keeps the shaping for repeated cursorToX and xToCursor calls on the same layout.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

int LargeTextView::lineHeight() const {
    // At least 1, so linesInView and hit never divide by zero.
    return std::max(1, fontMetrics().lineSpacing());
}

size_t LargeTextView::firstVisibleLine() const {
    // The vertical scroll value is the index of the top row.
    return size_t(std::max(verticalScrollBar()->value(), 0));
}

int LargeTextView::linesInView() const {
    return std::max(1, viewport()->height() / lineHeight());
}

QString LargeTextView::textInView() const {
    QString out;
    const size_t first = firstVisibleLine();
    const size_t last = std::min(first + size_t(linesInView()), lineCount());
    for (size_t line = first; line < last; ++line) {
        out += lineText(line);
        // A '\n' follows a row that ends in a break, and also the last row in view. Rows cut from
        // one line are joined directly, so a long line reads as one.
        if (endsInBreak(line) || line + 1 == last)
            out += QLatin1Char('\n');
    }
    return out;
}

int LargeTextView::offsetInView(size_t position) const {
    const size_t line = lineOf(position);
    const size_t first = firstVisibleLine();
    // Positions on rows outside the view have no offset in the visible text.
    if (line < first || line >= first + size_t(linesInView()))
        return -1;
    int offset = 0;
    // Adds the shown length of each row above it in view, plus the '\n' after each that ends in a
    // break, as textInView builds the string. Each call decodes those rows again.
    for (size_t l = first; l < line; ++l)
        offset += int(lineText(l).size()) + (endsInBreak(l) ? 1 : 0);
    return offset + columnOf(position);
}

QString LargeTextView::selectedText() const {
    QString out;
    if (!codePage_)
        return out;
    const size_t a = selectionStart(), b = selectionEnd();
    // Walks from the start's row while rows begin before the end, taking from each row the bytes
    // inside the selection. A selection from the middle of row 0 to the start of row 1 yields the
    // tail of row 0 and one '\n', then stops at row 1.
    for (size_t line = lineOf(a); a < b && line < starts_.size() && starts_[line] < b; ++line) {
        const size_t from = std::max<size_t>(a, starts_[line]);
        const size_t to = std::min(b, lineEnd(line));
        if (to > from)
            out += ToQString(EditorText(std::string_view(text_).substr(from, to - from), *codePage_));
        if (b > lineEnd(line) && endsInBreak(line))
            out += QLatin1Char('\n');
    }
    return out;
}

void LargeTextView::select(size_t start, size_t end) {
    // Snaps an offset to a boundary. Inside a CR LF it goes to the row's end for a start, or to
    // the next row's start for an end. Otherwise EditorPosition rounds it to a character's start
    // or end, and EngineOffset turns that back into bytes.
    const auto align = [this](size_t offset, Edge edge) -> size_t {
        offset = std::min(offset, text_.size());
        const size_t line = lineOf(offset);
        const size_t stop = lineEnd(line);
        if (offset > stop)  // inside the line's CR LF
            return edge == Edge::Start ? stop : size_t(starts_[line + 1]);
        if (!codePage_)
            return offset;
        const std::string_view bytes = lineBytes(line);
        const size_t column = EditorPosition(bytes, *codePage_, offset - starts_[line], edge);
        return starts_[line] + EngineOffset(bytes, *codePage_, column, Edge::Start);
    };
    const size_t a = align(start, Edge::Start);
    anchor_ = a;
    goalX_ = -1;
    // The caret goes to the aligned end but never before the anchor, so a reversed or empty range
    // leaves an empty selection at the start.
    moveCaret(std::max(a, align(end, Edge::End)), true);
}

void LargeTextView::copy() const {
    if (selectionStart() < selectionEnd())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LargeTextView::moveCaret(size_t position, bool select) {
    // Positions past the text are clamped to its end; without select the anchor follows and the
    // selection collapses.
    caret_ = std::min(position, text_.size());
    if (!select)
        anchor_ = caret_;
    ensureCaretVisible();
    viewport()->update();
    if (QAccessible::isActive()) {
        // ensureCaretVisible has just run, so the caret's row is normally in view; the offset
        // falls back to 0 when it is not.
        QAccessibleTextCursorEvent event(this, std::max(offsetInView(caret_), 0));
        QAccessible::updateAccessibility(&event);
    }
    emit selectionChanged();
}

void LargeTextView::ensureCaretVisible() {
    const size_t line = lineOf(caret_);
    const size_t first = firstVisibleLine();
    const size_t n = size_t(linesInView());
    QScrollBar* v = verticalScrollBar();
    if (line < first || line >= first + n) {
        // A line nearby scrolls just into view; one far away comes to the middle.
        const bool near = line + n >= first && line < first + 2 * n;
        size_t top = near ? (line < first ? line : line + 1 - n) : (line > n / 2 ? line - n / 2 : 0);
        v->setValue(int(std::min<size_t>(top, size_t(INT_MAX))));
    }
    QTextLayout layout;
    layOut(layout, lineText(line));
    const int x = int(layout.lineAt(0).cursorToX(columnOf(caret_)));
    QScrollBar* h = horizontalScrollBar();
    const int width = std::max(1, viewport()->width() - 2 * margin());
    // The horizontal range is only an estimate from widest_. When the caret's x lies beyond it,
    // the maximum grows to reach the caret plus a third of the width.
    if (x + 2 * margin() > h->maximum() + viewport()->width())
        h->setMaximum(x + 2 * margin() - viewport()->width() + width / 3);
    // Scrolls so the caret lands a third of the width inside the view rather than on its edge.
    if (x < h->value())
        h->setValue(std::max(0, x - width / 3));
    else if (x > h->value() + width)
        h->setValue(x - width + width / 3);
}

void LargeTextView::updateScrollBars() {
    const int n = linesInView();
    QScrollBar* v = verticalScrollBar();
    // The range ends where the last row sits at the bottom of the view, clamped to what an int
    // holds.
    v->setRange(0, int(std::min<size_t>(lineCount() > size_t(n) ? lineCount() - size_t(n) : 0, size_t(INT_MAX))));
    v->setPageStep(n);
    QScrollBar* h = horizontalScrollBar();
    // The horizontal range assumes every byte of the widest row is as wide as 'M'. With widest_
    // 100, an 'M' of 8 pixels and a 500-pixel viewport, the range is 0 to 308.
    const int charWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    const size_t full = std::min<size_t>(widest_ * size_t(charWidth) + size_t(2 * margin()), size_t(INT_MAX));
    h->setRange(0, std::max(0, int(full) - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(charWidth);
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    // Each paint fills the base colour, then decodes and lays out every row from the top row down
    // until it passes the viewport's bottom.
    p.fillRect(viewport()->rect(), pal.base());
    p.setPen(pal.text().color());
    const int h = lineHeight();
    const qreal dx = margin() - horizontalScrollBar()->value();
    const size_t a = selectionStart(), b = selectionEnd();
    const size_t caretLine = lineOf(caret_);
    const qreal blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    int y = 0;
    for (size_t line = firstVisibleLine(); line < lineCount() && y < viewport()->height(); ++line, y += h) {
        const size_t from = starts_[line], to = lineEnd(line);
        QTextLayout layout;
        layOut(layout, lineText(line));
        QList<QTextLayout::FormatRange> selected;
        // Only a row that overlaps the selection gets a highlight range, in columns. It starts at
        // 0 when the selection began on an earlier row and runs to the row's full length when the
        // selection ends after it.
        if (a < b && a <= to && b > from) {
            QTextLayout::FormatRange r;
            r.start = a <= from ? 0 : columnOf(a);
            r.length = (b >= to ? int(layout.text().size()) : columnOf(b)) - r.start;
            r.format.setBackground(pal.highlight());
            r.format.setForeground(pal.highlightedText());
            if (r.length > 0)
                selected << r;
            // The line break is selected too: a blank's width of selection after the text.
            if (b > to && endsInBreak(line))
                p.fillRect(QRectF(dx + layout.lineAt(0).naturalTextWidth(), y, blank, h), pal.highlight());
        }
        layout.draw(&p, QPointF(dx, y), selected);
        // The caret is drawn only while the view has focus, which is why the focus events repaint.
        if (line == caretLine && hasFocus())
            layout.drawCursor(&p, QPointF(dx, y), columnOf(caret_), 1);
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    // A new size changes how many rows fit and the viewport's width, and both scroll ranges depend
    // on these.
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LargeTextView::scrollContentsBy(int, int) {
    // Painting reads the scroll values directly, so nothing is shifted here. The viewport is
    // repainted and assistive technology learns that the visible text changed.
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void LargeTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LargeTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the row height and the character width behind the scroll ranges.
    if (event->type() == QEvent::FontChange) {
        updateScrollBars();
        viewport()->update();
    }
}

size_t LargeTextView::verticalMove(long lines) const {
    const size_t line = lineOf(caret_);
    // Up from the first row goes to the start of the text and down from the last row to its end;
    // otherwise the target row is clamped into range. From row 5, a page of 30 up lands on row 0
    // at the goal x.
    if (lines < 0 && line == 0)
        return 0;
    if (lines > 0 && line + 1 >= lineCount())
        return text_.size();
    const long last = long(lineCount()) - 1;
    const size_t target = size_t(std::clamp(long(line) + lines, 0L, last));
    QTextLayout layout;
    layOut(layout, lineText(target));
    return positionAt(target, layout.lineAt(0).xToCursor(goalX_));
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Select all anchors at 0 and moves the caret to the end of the text.
        anchor_ = 0;
        moveCaret(text_.size(), true);
        return;
    }
    const size_t line = lineOf(caret_);
    // Moves by a character or a word along the caret's row, using the layout's cursor positions.
    // Forward from a row's end goes to the next row's start, past the CR LF. Backward from a row's
    // start goes to the previous row's end when that row ends in a break.
    const auto within = [&](QTextLayout::CursorMode mode, bool forward) -> size_t {
        QTextLayout layout;
        layOut(layout, lineText(line));
        const int column = columnOf(caret_);
        if (forward) {
            if (caret_ >= lineEnd(line))
                return line + 1 < lineCount() ? size_t(starts_[line + 1]) : caret_;
            return positionAt(line, layout.nextCursorPosition(column, mode));
        }
        if (caret_ > starts_[line])
            return positionAt(line, layout.previousCursorPosition(column, mode));
        if (line == 0)
            return caret_;
        if (endsInBreak(line - 1))
            return lineEnd(line - 1);
        // The row before is the same line, cut: its last character.
        QTextLayout before;
        const QString shown = lineText(line - 1);
        layOut(before, shown);
        return positionAt(line - 1, before.previousCursorPosition(int(shown.size()), mode));
    };
    const auto caretX = [&] {
        QTextLayout layout;
        layOut(layout, lineText(line));
        return layout.lineAt(0).cursorToX(columnOf(caret_));
    };
    struct Key {
        QKeySequence::StandardKey move, extend;
        int what;
    };
    // The what codes run as follows: 0 to 3 move by character or word, 4 to 7 by line or page, 8
    // and 9 to the row's start or end, 10 and 11 to the text's start or end. Each entry pairs a
    // move with the selecting form of the same key.
    static const Key keys[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, 0},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, 1},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, 2},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, 3},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, 4},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, 5},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, 6},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, 7},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, 8},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, 9},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 10},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, 11},
    };
    for (const Key& k : keys) {
        const bool extend = event->matches(k.extend);
        if (!extend && !event->matches(k.move))
            continue;
        const bool vertical = k.what >= 4 && k.what <= 7;
        // The first vertical move records the caret's x as the goal and later ones keep it, so the
        // caret comes back to that column after shorter rows; any other move clears it.
        if (vertical && goalX_ < 0)
            goalX_ = caretX();
        const qreal keptX = goalX_;
        size_t to = caret_;
        switch (k.what) {
        case 0: to = within(QTextLayout::SkipCharacters, true); break;
        case 1: to = within(QTextLayout::SkipCharacters, false); break;
        case 2: to = within(QTextLayout::SkipWords, true); break;
        case 3: to = within(QTextLayout::SkipWords, false); break;
        case 4: to = verticalMove(1); break;
        case 5: to = verticalMove(-1); break;
        case 6:
        case 7: {
            // The page scrolls with the caret, as in an editor.
            const int n = linesInView();
            QScrollBar* v = verticalScrollBar();
            // The scroll bar clamps its value, so near either end the view scrolls less than a
            // page while the caret still moves a page of rows.
            v->setValue(v->value() + (k.what == 6 ? n : -n));
            to = verticalMove(k.what == 6 ? n : -n);
            break;
        }
        // Home and End go to the start and end of the row, which for a long line is one of its
        // rows.
        case 8: to = starts_[line]; break;
        case 9: to = lineEnd(line); break;
        case 10: to = 0; break;
        case 11: to = text_.size(); break;
        }
        moveCaret(to, extend);
        goalX_ = vertical ? keptX : -1;
        return;
    }
    // Keys not handled above go to the scroll area.
    QAbstractScrollArea::keyPressEvent(event);
}

size_t LargeTextView::hit(const QPoint& point) const {
    const long first = long(firstVisibleLine());
    // A point above the viewport takes the row above the top, because integer division would round
    // a small negative y to row 0; this lets an upward drag scroll. A row beyond the text clamps
    // to the last one.
    const long line = std::clamp(first + (point.y() < 0 ? -1 : point.y() / lineHeight()), 0L, long(lineCount()) - 1);
    QTextLayout layout;
    layOut(layout, lineText(size_t(line)));
    // Converts x to layout coordinates by removing the margin and adding back the horizontal
    // scroll.
    const qreal x = point.x() - margin() + horizontalScrollBar()->value();
    return positionAt(size_t(line), layout.lineAt(0).xToCursor(x));
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalX_ = -1;
    // Shift-click extends the selection from the anchor; a plain click collapses it at the hit.
    moveCaret(hit(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only while the left button is held.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragged past the top or bottom, the caret goes to the line beyond, which scrolls
    // the text a line a move.
    goalX_ = -1;
    moveCaret(hit(event->position().toPoint()), true);
}

void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer.
    const size_t at = hit(event->position().toPoint());
    const size_t line = lineOf(at);
    const QString shown = lineText(line);
    int from = columnOf(at), to = from;
    // Grows the word both ways from the hit, in UTF-16 columns of the shown row; on a non-word
    // character the range stays empty.
    while (from > 0 && IsWordCharacter(shown[from - 1]))
        --from;
    while (to < shown.size() && IsWordCharacter(shown[to]))
        ++to;
    // The anchor takes the word's start and the caret its end, so Shift then extends from the
    // word's start.
    anchor_ = positionAt(line, from);
    goalX_ = -1;
    moveCaret(positionAt(line, to), true);
}

} // namespace kwerda
