#include "controls/qe_path_progress_bar.h"

#include <QPainter>
#include <cmath>

namespace kwerda {

namespace {

// Rounds to the nearest integer with halves to the even neighbour (the default
// floating-point rounding mode), as the bar always did.
int roundEven(double x) {
    return static_cast<int>(std::nearbyint(x));
}

} // namespace

TQePathProgressBar::TQePathProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TQePathProgressBar::setMax(int max) {
    max_ = max;
    update();
}

void TQePathProgressBar::setValue(int value) {
    value_ = value;
    update();
}

void TQePathProgressBar::setPath(const QString& path) {
    path_ = path;
    update();
}

int TQePathProgressBar::fillWidth(int value, int max, int width) {
    // With no folders to search Max is 0: the bar shows its text, no fill and 0 %.
    if (max <= 0)
        return 0;
    const double f = double(value) / double(max) * double(width);
    // Far beyond the edge everything is clipped anyway; keep the value an int.
    if (f > 1e9)
        return 1000000000;
    if (f < -1e9)
        return -1000000000;
    return roundEven(f);
}

int TQePathProgressBar::percent(int value, int max) {
    if (max <= 0)
        return 0;
    const double p = double(value) / double(max) * 100.0;
    if (p > 100.0)
        return 100;
    if (p < -1e9)
        return -1000000000;
    return roundEven(p);
}

QString TQePathProgressBar::percentText(int value, int max) {
    return QString::number(percent(value, max)) + QStringLiteral(" %");
}

QSize TQePathProgressBar::sizeHint() const {
    return QSize(200, fontMetrics().height() + 8);
}

QSize TQePathProgressBar::minimumSizeHint() const {
    return QSize(40, fontMetrics().height() + 8);
}

void TQePathProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();

    p.fillRect(0, 0, w, h, pal.color(QPalette::Button));
    const int fill = fillWidth(value_, max_, w);
    if (fill > 0)
        p.fillRect(0, 0, std::min(fill, w), h, pal.color(QPalette::Highlight));

    // Texts are drawn whole from their top-left corner and clipped by the widget; the
    // percentage comes last so it lies over a long path.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    const QFontMetrics fm = fontMetrics();
    const QColor shadow = pal.color(QPalette::Shadow);
    const QColor light = pal.color(QPalette::HighlightedText);
    auto drawAt = [&](int x, int y, const QString& text) {
        p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 1, fm.height()), flags, text);
    };
    p.setPen(shadow);
    drawAt(11, 4, path_);
    p.setPen(light);
    drawAt(10, 3, path_);

    const QString pct = percentText(value_, max_);
    const int t = fm.horizontalAdvance(pct);
    p.setPen(shadow);
    drawAt(w - 9 - t, 4, pct);
    p.setPen(light);
    drawAt(w - 10 - t, 3, pct);
}

} // namespace kwerda
