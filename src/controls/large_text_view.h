#pragma once
// A read-only view of a text too large for a text document: the text is kept once, as
// the engine's search text (bytes of a code page, every line followed by CR LF), with
// the offset of each line's first byte; only the lines in view are decoded and laid
// out, each time they are painted. So a file takes its own size plus four bytes a line,
// where a text document takes two bytes a character and some hundred bytes a line.
//
// Positions (the caret, the selection's ends) are byte offsets into the text: the start
// of a character of a line, or the line's end (before its CR LF). A line is shown as
// EditorText shows it (a byte that is no character as U+F700 + byte) on one row, without
// wrapping; only a line longer than kRowBytes goes on over rows of that many bytes, so
// that no row is too long to lay out at once (a file of one 300 MB line stays light).
// The view's lines below are these rows.
// The caret moves as in a text editor (arrows, words, Home/End, PgUp/PgDn,
// Ctrl+Home/End, Shift extends the selection, the mouse places and drags); Ctrl+C
// copies the selection, Ctrl+A selects everything.
//
// Assistive technology sees a read-only text field whose text is the lines in view.
#include "platform/codepage.h"

#include <QAbstractScrollArea>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTextLayout;

namespace kwerda {

class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // The longest row: a longer line is cut into rows this long (less up to three bytes,
    // so that a row ends between characters).
    static constexpr size_t kRowBytes = 4096;
    // The offset of the first byte of each row of a search text (each line ends in
    // CR LF), and last the text's size: the empty line after the last break, where a
    // text editor also puts one. `progress(done)` is called now and then with the bytes
    // looked at so far (it may throw to stop). The vector is reserved once.
    static std::vector<uint32_t> LineStartsOf(std::string_view searchText,
                                              const std::function<void(size_t)>& progress = {});
    // The largest text the view holds: offsets are 32-bit.
    static constexpr size_t kMaxText = UINT32_MAX;

    // Shows text, a search text in codePage whose lines begin at lineStarts
    // (LineStartsOf); the caret at the start, scrolled to the top.
    void setText(std::string text, std::vector<uint32_t> lineStarts, const CodePage& codePage);
    // Shows nothing and gives back the memory of the text and its lines.
    void clear();

    std::string_view text() const { return text_; }
    size_t lineCount() const { return starts_.size(); }
    // The line that holds the position.
    size_t lineOf(size_t position) const;
    // The line as shown, without its break.
    QString lineText(size_t line) const;

    // Selects [start, end) of the text given as engine offsets: a start inside a line
    // break or a character goes back to its beginning, an end inside one on to its end
    // (as EditorRangeOf does). The caret goes to the end, scrolled into view.
    void select(size_t start, size_t end);
    size_t selectionStart() const { return std::min(anchor_, caret_); }
    size_t selectionEnd() const { return std::max(anchor_, caret_); }
    size_t caret() const { return caret_; }
    // The selected text as shown, each line break '\n'.
    QString selectedText() const;
    // Scrolls so that the caret is in view (a caret far away comes to the middle).
    void ensureCaretVisible();

    // The first line in view and how many lines fit (at least one).
    size_t firstVisibleLine() const;
    int linesInView() const;
    // The lines in view as shown, each line followed by '\n' (rows of one long line
    // follow each other directly): what a screen reader reads.
    QString textInView() const;
    // The offset of a position in textInView(); -1 when its line is not in view.
    int offsetInView(size_t position) const;

signals:
    // The caret or the selection moved.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The bytes of a line without its break, and where the break begins.
    std::string_view lineBytes(size_t line) const;
    // The row ends in a line break (not a row that a long line goes on from).
    bool endsInBreak(size_t line) const;
    size_t lineEnd(size_t line) const;
    // A position's column on its line (UTF-16 units of the shown line) and back.
    int columnOf(size_t position) const;
    size_t positionAt(size_t line, int column) const;
    // The line laid out as it is painted (one line, no wrapping).
    void layOut(QTextLayout& layout, const QString& text) const;
    // The position under a point of the viewport.
    size_t hit(const QPoint& point) const;
    // Moves the caret; with select the anchor stays, else it follows.
    void moveCaret(size_t position, bool select);
    // The caret one line up or down (lines < 0: up) at the column nearest to goalX_.
    size_t verticalMove(long lines) const;
    void updateScrollBars();
    int lineHeight() const;
    int margin() const { return 4; }
    void copy() const;

    std::string text_;
    std::vector<uint32_t> starts_{0};
    std::optional<CodePage> codePage_;
    size_t anchor_ = 0, caret_ = 0;
    // The x the caret keeps while it moves up and down; negative: none yet.
    qreal goalX_ = -1;
    // The widest line in bytes, which sets the horizontal scroll range.
    size_t widest_ = 0;
};

} // namespace kwerda
