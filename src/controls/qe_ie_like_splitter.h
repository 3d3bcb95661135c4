#pragma once
// A splitter whose bar is painted as a grip of four thin horizontal lines, the rest
// of the bar showing the page behind it. Used vertically: a panel above, a panel
// below, the bar between them.
#include <QSplitter>
#include <QSplitterHandle>

namespace kwerda {

class TQeIELikeSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    TQeIELikeSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    // Lines from x 3 up to, not including, x W - 3: at y 4 and 8 in the button
    // highlight colour, at y 6 and 10 in the button shadow colour.
    void paintEvent(QPaintEvent* event) override;
};

class TQeIELikeSplitter : public QSplitter {
    Q_OBJECT
public:
    static constexpr int BarHeight = 19;

    explicit TQeIELikeSplitter(QWidget* parent = nullptr);

    // The splitter position: the height of the panel above the bar.
    int topPanelHeight() const;
    // Moves the bar so that the upper panel is `height` pixels high (never below
    // what the panel needs); the lower panel takes the rest. Works before the
    // splitter is first shown too.
    void setTopPanelHeight(int height);

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace kwerda
