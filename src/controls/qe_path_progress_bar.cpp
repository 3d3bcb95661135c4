#include "controls/qe_path_progress_bar.h"

#include "controls/contrast.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kwerda {

namespace {

// Rounds to the nearest integer with halves to the even neighbour (the default
// floating-point rounding mode), so that 12.5 % shows as 12 % and 13.5 % as 14 %.
int roundEven(double x) {
    return static_cast<int>(std::nearbyint(x));
}

// What assistive technology reads of a bar: a progress bar named by its text, with
// Value and Max as its value and the percentage as the value's text.
class PathProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PathProgressBarAccessible(TQePathProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return bar()->accessibleName().isEmpty() ? bar()->Path() : bar()->accessibleName();
        case QAccessible::Value:
            return TQePathProgressBar::percentText(bar()->Value(), bar()->Max());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // The value as the bar shows it: a value past Max shows a full bar, and with no
    // Max the bar shows none. The bar shows a run's progress; nothing else sets it.
    QVariant currentValue() const override {
        const int max = bar()->Max();
        return max > 0 ? std::clamp(bar()->Value(), 0, max) : 0;
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return std::max(bar()->Max(), 0); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TQePathProgressBar* bar() const { return static_cast<TQePathProgressBar*>(widget()); }
};

QAccessibleInterface* accessibleBar(const QString& className, QObject* object) {
    if (className == QLatin1String(TQePathProgressBar::staticMetaObject.className()))
        return new PathProgressBarAccessible(static_cast<TQePathProgressBar*>(object));
    return nullptr;
}

} // namespace

TQePathProgressBar::TQePathProgressBar(QWidget* parent) : QWidget(parent) {
    // Before the first change event: Qt keeps the first interface made for an object.
    QAccessible::installFactory(&accessibleBar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TQePathProgressBar::setMax(int max) {
    const bool changed = max != max_;
    max_ = max;
    update();
    if (changed)
        valueChanged();
}

void TQePathProgressBar::setValue(int value) {
    const bool changed = value != value_;
    value_ = value;
    update();
    if (changed)
        valueChanged();
}

void TQePathProgressBar::setPath(const QString& path) {
    const bool changed = path != path_;
    path_ = path;
    update();
    // The shown text is the bar's accessible name.
    if (changed && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TQePathProgressBar::valueChanged() {
    // A new maximum changes the fraction shown as much as a new value does.
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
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

    // Texts are drawn whole from their top-left corner and clipped by the widget; a long
    // path is cut off a little before the percentage, so that the two never overlap on a
    // narrow window. Each part of the bar has the
    // text colour of its background, made readable on it where the palette's is not:
    // the text changes colour where the fill ends.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    const QFontMetrics fm = fontMetrics();
    const QString pct = percentText(value_, max_);
    const int t = fm.horizontalAdvance(pct);
    const int split = std::clamp(fill, 0, w);
    const struct {
        QRect area;
        QColor text;
    } parts[] = {
        {QRect(0, 0, split, h), ReadableOn(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight))},
        {QRect(split, 0, w - split, h), ReadableOn(pal.color(QPalette::ButtonText), pal.color(QPalette::Button))},
    };
    for (const auto& part : parts) {
        if (part.area.isEmpty())
            continue;
        p.setPen(part.text);
        const int pathEnd = pct.isEmpty() ? w : w - 10 - t - fm.horizontalAdvance(QLatin1Char(' '));
        p.setClipRect(part.area.intersected(QRect(0, 0, std::max(pathEnd, 0), h)));
        p.drawText(QRect(10, 3, fm.horizontalAdvance(path_) + 1, fm.height()), flags, path_);
        p.setClipRect(part.area);
        p.drawText(QRect(w - 10 - t, 3, t + 1, fm.height()), flags, pct);
    }
}

} // namespace kwerda
