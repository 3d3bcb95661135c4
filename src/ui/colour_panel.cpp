/*
 * Converts between stored colour values and QColor, and makes the colour panel: a fixed 30 by 20
 * sunken frame filled with its colour, clicked by the left mouse button or by Space or Enter, with
 * a two-ring mark when it has focus. The panel keeps the stored value as given; setColorRef
 * resolves it once into the palette's Window role, which the frame fills itself with, and signals
 * only a real change.
 */
#include "ui/colour_panel.h"

#include "ui/accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace kwerda {

ColorRef toColorRef(const QColor& color) {
    // toRgb first, so a colour given as HSV or another spec still yields red, green and blue;
    // alpha is dropped and the high byte stays zero, so the result is always a plain RGB value.
    // QColor(0x12, 0x34, 0x56) gives 0x00563412.
    const QColor c = color.toRgb();
    return ColorRef(c.red()) | (ColorRef(c.green()) << 8) | (ColorRef(c.blue()) << 16);
}

QColor fromColorRef(ColorRef value) {
    // A zero high byte is plain RGB: 0x00563412 gives red 0x12, green 0x34, blue 0x56.
    if ((value & 0xFF000000u) == 0)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    // The system colour table's indices, mapped to the palette roles of the same use.
    const QPalette pal = QApplication::palette();
    // Only the low byte picks the role, whatever the other high bits hold; an index with no case
    // below falls to the Button colour.
    switch (value & 0xFFu) {
    case 1: case 2: case 13: case 26:                 // desktop, active caption, highlight, hot light
        return pal.color(QPalette::Highlight);
    case 5:                                           // window
        return pal.color(QPalette::Base);
    case 6: case 21:                                  // window frame, 3-D dark shadow
        return pal.color(QPalette::Shadow);
    case 7: case 8:                                   // menu text, window text
        return pal.color(QPalette::Text);
    case 9: case 14:                                  // caption text, highlighted text
        return pal.color(QPalette::HighlightedText);
    case 16:                                          // button shadow
        return pal.color(QPalette::Dark);
    case 17:                                          // grey text
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:                                          // button text
        return pal.color(QPalette::ButtonText);
    case 20:                                          // button highlight
        return pal.color(QPalette::Light);
    case 22:                                          // 3-D light
        return pal.color(QPalette::Midlight);
    case 23:                                          // tooltip text
        return pal.color(QPalette::ToolTipText);
    case 24:                                          // tooltip background
        return pal.color(QPalette::ToolTipBase);
    default:                                          // button face and the rest
        return pal.color(QPalette::Button);
    }
}

ColourPanel::ColourPanel(const QString& objectName, ColorRef value, QWidget* parent)
    : QFrame(parent) {
    InstallAccessibleInterfaces();
    setObjectName(objectName);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFixedSize(30, 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Without autoFillBackground the frame would not paint the Window colour that setColorRef puts
    // in the palette.
    setAutoFillBackground(true);
    // value_ starts at 0, so a first value of 0 sends no colorChanged; no receiver can be
    // connected during construction anyway.
    setColorRef(value);
}

void ColourPanel::setColorRef(ColorRef value) {
    // Compared before assigning; the palette is written again even when the value is unchanged.
    const bool changed = value != value_;
    value_ = value;
    QPalette pal = palette();
    // color() reads the value just assigned, so a system colour is resolved against the
    // application palette as it is now.
    pal.setColor(QPalette::Window, color());
    setPalette(pal);
    if (changed)
        emit colorChanged(value);
}

void ColourPanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Only a left-button release inside the panel clicks; a release after dragging off it gives
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ColourPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only the bare key, or Enter on the keypad, clicks and is consumed; with Ctrl, Shift and
        // the like the key goes on to QFrame.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            emit clicked();
            return;
        }
        break;
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

void ColourPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Without focus the frame's own drawing is all.
    if (!hasFocus())
        return;
    // Two rings inside the frame, so that one of them stands out on any colour.
    QPainter p(this);
    const QPalette& pal = palette();
    // The -1 and -2 trims allow for drawRect's outline reaching one pixel past width and height,
    // so both rings lie inside the contents, one nested in the other.
    const QRect inner = contentsRect();
    p.setPen(pal.color(QPalette::Highlight));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawRect(inner.adjusted(1, 1, -2, -2));
}

} // namespace kwerda
