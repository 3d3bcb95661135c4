#pragma once
// A flat progress bar that shows a text (usually a folder path or a status line) and
// a percentage, each part of the text in a colour readable on the part of the bar
// behind it (the fill, or the empty rest).
#include <QString>
#include <QWidget>

namespace kwerda {

class TQePathProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(QString Path READ Path WRITE setPath)
public:
    explicit TQePathProgressBar(QWidget* parent = nullptr);

    int Max() const { return max_; }
    int Value() const { return value_; }
    const QString& Path() const { return path_; }

    // Every assignment repaints; nothing is range-checked. A change tells assistive
    // technology: Path is the bar's accessible name, Value and Max its value (Value
    // limited to 0..Max as the bar shows it, 0 when Max <= 0), the percentage text the
    // value's text.
    void setMax(int max);
    void setValue(int value);
    void setPath(const QString& path);

    // Width in pixels of the highlighted part on a bar `width` pixels wide:
    // value / max * width rounded to the nearest integer, halves to even; not limited
    // to the bar (a value above max reaches past the edge). 0 when max <= 0.
    static int fillWidth(int value, int max, int width);
    // The percentage shown: value / max * 100 rounded the same way, at most 100 (no
    // lower limit). 0 when max <= 0.
    static int percent(int value, int max);
    // The percentage text, "50 %".
    static QString percentText(int value, int max);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void valueChanged();

    int max_ = 100;
    int value_ = 0;
    QString path_;
};

} // namespace kwerda
