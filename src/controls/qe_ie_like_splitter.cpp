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

int TQeIELikeSplitter::topPanelHeight() const {
    const QList<int> s = sizes();
    if (!s.isEmpty())
        return s.first();
    return count() > 0 ? widget(0)->height() : 0;
}

void TQeIELikeSplitter::setTopPanelHeight(int height) {
    if (count() < 2)
        return;
    int total = 0;
    for (int s : sizes())
        total += s;
    const int top = std::max(height, widget(0)->minimumSizeHint().height());
    // Before the first layout the sizes are still zero: any total works, the lower
    // panel takes what the window adds (its stretch factor).
    if (total <= top)
        total = top + 1000;
    QList<int> s(count(), 0);
    s[0] = top;
    s[1] = total - top;
    setSizes(s);
}

QSplitterHandle* TQeIELikeSplitter::createHandle() {
    return new TQeIELikeSplitterHandle(orientation(), this);
}

} // namespace kwerda
