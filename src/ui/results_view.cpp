#include "ui/results_view.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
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
    case Qt::AccessibleTextRole:
        return ResultRowText(MakeResultRow(list_[i], list_.codePage()), fileLabel());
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
                   const QString& fileLabel, const QColor& found) {
    const QPalette pal = QApplication::palette();
    const int L = rect.left(), T = rect.top();
    const int R = rect.left() + rect.width(), B = rect.top() + rect.height();
    if (row.fileHeader) {
        p.fillRect(rect, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::WindowText));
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
    const QColor background = pal.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
    p.fillRect(rect, background);
    p.setPen(text);
    TextOut(p, L + 20, T + 3, QString::number(row.line));
    int x = L + 50;
    x += TextOut(p, x, T + 3, row.przed);
    p.setPen(found);
    x += TextOut(p, x, T + 3, row.znaleziony);
    p.setPen(text);
    TextOut(p, x, T + 3, row.po);
}

} // namespace kwerda
