#pragma once
// Colour values as the configuration keeps them, and the small panel that shows one
// colour of the options page and opens the colour dialog when clicked.
#include <QColor>
#include <QFrame>
#include <cstdint>

namespace kwerda {

// A stored colour value: red in the low byte, then green, then blue (0x00BBGGRR).
// A value with the high byte set names a system colour (the high byte set, the index
// of the system colour table in the low byte: 0xFF00000F is the button face), resolved
// against the application's palette.
using ColorRef = uint32_t;

ColorRef toColorRef(const QColor& color);
// The RGB colour of a value; system colours resolve to the palette's colour of the
// same meaning (window, window text, button face, highlight, ...).
QColor fromColorRef(ColorRef value);

class ColourPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(uint ColorRef READ colorRef WRITE setColorRef)
public:
    ColourPanel(const QString& objectName, ColorRef value, QWidget* parent = nullptr);

    // The stored value, kept as it was set (a system colour stays a system colour).
    kwerda::ColorRef colorRef() const { return value_; }
    void setColorRef(kwerda::ColorRef value);
    QColor color() const { return fromColorRef(value_); }
    void setColor(const QColor& color) { setColorRef(toColorRef(color)); }

    QSize sizeHint() const override { return QSize(30, 20); }

signals:
    void clicked();
    // The panel holds another value (set by the colour dialog, the configuration, a
    // test); a value set again unchanged says nothing.
    void colorChanged(kwerda::ColorRef value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Tab reaches the panel; Space or Enter click it, as they press a button.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    kwerda::ColorRef value_ = 0;
};

} // namespace kwerda
