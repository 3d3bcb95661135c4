#include "ui/results_view.h"

#include "controls/contrast.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <climits>

namespace kwerda {

namespace {

QString Decoded(std::string_view bytes, const CodePage& codePage) {
    if (bytes.empty())
        return QString();
    if (codePage.isUtf8())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = codePage.toUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Blanked(QString text) {
    // As the text exports show it: a CR LF pair is one blank.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Writes text with its top left corner at (x, y) on one line; returns its width.
int TextOut(QPainter& p, int x, int y, const QString& text) {
    if (text.isEmpty())
        return 0;
    const QFontMetrics fm = p.fontMetrics();
    p.drawText(QPoint(x, y + fm.ascent()), text);
    return fm.horizontalAdvance(text);
}

// Where the texts of a match row begin: at +50, or further right when the widest line
// number in view would reach within a gap of them (the number starts at +20).
int TextLeft(const QFontMetrics& fm, int widestLine) {
    const int gap = std::max(8, fm.horizontalAdvance(QLatin1Char(' ')) * 2);
    return std::max(50, 20 + fm.horizontalAdvance(QString::number(widestLine)) + gap);
}

// A line break (CR LF, a lone CR or LF) is one mark; a tab is another, both drawn dim
// and as wide as their glyph, so that a context across lines keeps its words apart and
// a tab does not open a gap to the next tab stop.
constexpr QChar kLineBreakMark(0x21B5);  // ↵
constexpr QChar kTabMark(0x2192);        // →

// Calls run(text, mark) for each piece of text in order: a run of plain characters
// (mark false) or one mark (mark true, text the mark's glyph).
template <class Run> void ForEachPiece(const QString& text, Run run) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            continue;
        if (i > from)
            run(QStringView(text).mid(from, i - from), false);
        if (c == QLatin1Char('\t')) {
            run(QStringView(&kTabMark, 1), true);
        } else {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            run(QStringView(&kLineBreakMark, 1), true);
        }
        from = i + 1;
    }
    if (from < text.size())
        run(QStringView(text).mid(from), false);
}

int RowTextWidth(const QFontMetrics& fm, const QString& text) {
    int width = 0;
    ForEachPiece(text, [&](QStringView piece, bool) { width += fm.horizontalAdvance(piece.toString()); });
    return width;
}

// Writes a row's text from (x, y), top left, its marks in `dim`; returns its width.
int RowTextOut(QPainter& p, int x, int y, const QString& text, const QColor& colour, const QColor& dim) {
    int width = 0;
    ForEachPiece(text, [&](QStringView piece, bool mark) {
        p.setPen(mark ? dim : colour);
        width += TextOut(p, x + width, y, piece.toString());
    });
    p.setPen(colour);
    return width;
}

// The text with each piece as the row draws it: marks in place of line breaks and tabs.
QString Marked(const QString& text) {
    QString out;
    out.reserve(text.size());
    ForEachPiece(text, [&](QStringView piece, bool) { out += piece; });
    return out;
}

} // namespace

ResultRow MakeResultRow(const TWynik& w, const CodePage& codePage) {
    ResultRow r;
    r.fileHeader = w.isFileHeader();
    r.path = QFile::decodeName(QByteArray(w.NazwaPliku.data(), static_cast<qsizetype>(w.NazwaPliku.size())));
    r.przed = Decoded(w.TekstPrzed, codePage);
    r.znaleziony = Decoded(w.TekstZnaleziony, codePage);
    r.po = Decoded(w.TekstPo, codePage);
    r.line = w.NumerLinii;
    r.pozycja = w.Pozycja;
    r.dlugosc = w.Dlugosc;
    return r;
}

QString ResultRowText(const ResultRow& row, const QString& fileLabel) {
    if (row.fileHeader)
        return fileLabel + row.path;
    return QString::number(row.line) + QStringLiteral(": ") + Blanked(row.przed) + QLatin1Char('[') +
           Blanked(row.znaleziony) + QLatin1Char(']') + Blanked(row.po);
}

QString ResultRowAccessibleText(const ResultRow& row, const QString& fileLabel) {
    if (row.fileHeader)
        return fileLabel + row.path;
    return QString::number(row.line) + QStringLiteral(": ") + Marked(row.przed) + QLatin1Char('[') +
           Marked(row.znaleziony) + QLatin1Char(']') + Marked(row.po);
}

ResultsModel::ResultsModel(const Wyniki& list, const std::string& fileLabel, QObject* parent)
    : QAbstractListModel(parent), list_(list), fileLabel_(fileLabel) {
    shown_ = static_cast<int>(list_.size());
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const auto i = static_cast<size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ResultRowText(MakeResultRow(list_[i], list_.codePage()), fileLabel());
    case Qt::AccessibleTextRole:
        return ResultRowAccessibleText(MakeResultRow(list_[i], list_.codePage()), fileLabel());
    case RowRole:
        return QVariant::fromValue(MakeResultRow(list_[i], list_.codePage()));
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return title_ ? QString::fromStdString(*title_) : QString();
    return QAbstractListModel::headerData(section, orientation, role);
}

void ResultsModel::reset() {
    beginResetModel();
    shown_ = static_cast<int>(std::min<size_t>(list_.size(), INT_MAX));
    endResetModel();
}

void ResultsModel::appended() {
    const int now = static_cast<int>(std::min<size_t>(list_.size(), INT_MAX));
    if (now < shown_) {
        reset();
        return;
    }
    if (now == shown_)
        return;
    beginInsertRows(QModelIndex(), shown_, now - 1);
    shown_ = now;
    endInsertRows();
}

void DrawResultRow(QPainter& p, const QRect& rect, QStyle::State state, const ResultRow& row,
                   const QString& fileLabel, const QColor& found, int widestLine) {
    const QPalette pal = QApplication::palette();
    const int L = rect.left(), T = rect.top();
    const int R = rect.left() + rect.width(), B = rect.top() + rect.height();
    if (row.fileHeader) {
        p.fillRect(rect, pal.color(QPalette::Button));
        p.setPen(ReadableOn(pal.color(QPalette::ButtonText), pal.color(QPalette::Button)));
        TextOut(p, L + 10, T + 3, fileLabel + row.path);
        // A raised edge: light on the left and top, shadow on the right and bottom.
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(L + 1, B - 1, L + 1, T + 1);
        p.drawLine(L + 1, T + 1, R - 1, T + 1);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(R - 1, T + 1, R - 1, B - 1);
        p.drawLine(R - 1, B - 1, L, B - 1);
        return;
    }
    const bool selected = state & QStyle::State_Selected;
    const QColor base = pal.color(QPalette::Base);
    const QColor background = selected ? pal.color(QPalette::Highlight) : base;
    const QColor text = ReadableOn(pal.color(selected ? QPalette::HighlightedText : QPalette::Text), background);
    const QColor dim = DimOn(text, background);
    p.fillRect(rect, background);
    p.setPen(text);
    TextOut(p, L + 20, T + 3, QString::number(row.line));
    int x = TextLeft(p.fontMetrics(), std::max(widestLine, row.line)) + L;
    x += RowTextOut(p, x, T + 3, row.przed, text, dim);
    // The found text keeps the row's background, also on the selection: there it lies
    // on a patch of the list's own background, so it reads as it does in other rows.
    const QColor foundText = ReadableOn(found, base);
    if (selected && !row.znaleziony.isEmpty())
        p.fillRect(QRect(x, T + 1, RowTextWidth(p.fontMetrics(), row.znaleziony), rect.height() - 2), base);
    x += RowTextOut(p, x, T + 3, row.znaleziony, foundText, DimOn(foundText, base));
    RowTextOut(p, x, T + 3, row.po, text, dim);
}

int ResultRowTextLeft(const QFontMetrics& metrics, int widestLine) {
    return TextLeft(metrics, widestLine);
}

} // namespace kwerda
