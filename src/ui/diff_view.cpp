/*
 * Shows a unified diff read-only in the system's fixed-width font without wrapping, coloured by
 * line kind. A highlighter attached to the view's document asks kindOf for each text block and
 * formats the whole block, so the colours are worked out again whenever the text changes. setDiff
 * strips carriage returns before the text is set.
 */
#include "ui/diff_view.h"

#include <QFontDatabase>
#include <QSyntaxHighlighter>

namespace kwerda {

namespace {

class DiffHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat f;
        // Context lines keep the default format: the early return skips setFormat.
        switch (DiffView::kindOf(text)) {
        case DiffView::LineKind::Removed:
            f.setForeground(QColor(0xa0, 0x10, 0x10));
            f.setBackground(QColor(0xff, 0xe4, 0xe4));
            break;
        case DiffView::LineKind::Added:
            f.setForeground(QColor(0x10, 0x70, 0x10));
            f.setBackground(QColor(0xe2, 0xfa, 0xe2));
            break;
        case DiffView::LineKind::Hunk:
            f.setForeground(QColor(0x10, 0x40, 0xb0));
            break;
        case DiffView::LineKind::FileHeader:
            f.setFontWeight(QFont::Bold);
            break;
        case DiffView::LineKind::Note:
            f.setFontItalic(true);
            break;
        case DiffView::LineKind::Context:
            return;
        }
        setFormat(0, int(text.size()), f);
    }
};

} // namespace

// Order matters: a file header also starts with "-" or "+", so headers are tested first, and "@@"
// before single marks.
DiffView::LineKind DiffView::kindOf(QStringView line) {
    if (line.startsWith(u"--- a/") || line.startsWith(u"--- \"a/") || line.startsWith(u"+++ b/") ||
        line.startsWith(u"+++ \"b/"))
        return LineKind::FileHeader;
    if (line.startsWith(u"@@"))
        return LineKind::Hunk;
    if (line.startsWith(u'-'))
        return LineKind::Removed;
    if (line.startsWith(u'+'))
        return LineKind::Added;
    if (line.startsWith(u'\\') || line.startsWith(u'('))
        return LineKind::Note;
    return LineKind::Context;
}

DiffView::DiffView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("PodgladZmian"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The highlighter is parented to the document, so it lives and dies with it and no pointer to
    // it is kept.
    new DiffHighlighter(document());
}

void DiffView::setDiff(const QString& diff) {
    // A CR of a CR LF file is no line break of the view.
    QString text = diff;
    // Every CR goes, not only those before LF.
    text.remove(QLatin1Char('\r'));
    setPlainText(text);
}

} // namespace kwerda
