#include "controls/qe_ie_like_splitter.h"

#include <QPainter>

namespace kwerda {

TQeIELikeSplitterHandle::TQeIELikeSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {
    setCursor(Qt::SizeVerCursor);
}

void TQeIELikeSplitterHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    if (w - 3 <= 3)
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // fillRect with one-pixel rows: exact pixels whatever the pen settings.
    const int len = (w - 3) - 3;
    p.fillRect(3, 4, len, 1, light);
    p.fillRect(3, 8, len, 1, light);
    p.fillRect(3, 6, len, 1, dark);
    p.fillRect(3, 10, len, 1, dark);
}

TQeIELikeSplitter::TQeIELikeSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setHandleWidth(BarHeight);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* TQeIELikeSplitter::createHandle() {
    return new TQeIELikeSplitterHandle(orientation(), this);
}

} // namespace kwerda
