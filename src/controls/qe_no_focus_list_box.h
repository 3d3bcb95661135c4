#pragma once
// An owner-drawn list with fixed row heights whose item painter alone decides how a
// row looks: no standard selection colours and no focus frame are added.
#include <QListView>
#include <QStyle>
#include <functional>

class QStringListModel;

namespace kwerda {

class TQeNoFocusListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)
public:
    // Paints row `index` into `rect`; `state` carries State_Selected,
    // State_HasFocus and the others unchanged.
    using DrawItem = std::function<void(QPainter& painter, int index, const QRect& rect,
                                        QStyle::State state)>;

    explicit TQeNoFocusListBox(QWidget* parent = nullptr);

    int ItemHeight() const { return itemHeight_; }
    void setItemHeight(int height);

    void setDrawItem(DrawItem draw) { drawItem_ = std::move(draw); }

    // One paint request: a row index of 0 or more goes to the item painter; a
    // negative index fills the rectangle with the list's brush instead. The painter's
    // font is the list's font. Without an item painter a row shows its text plainly.
    void paintItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const;

    // The list's own string model, used until another model is set.
    QStringListModel* stringModel() const { return ownModel_; }

private:
    class Delegate;
    int itemHeight_ = 18;
    DrawItem drawItem_;
    QStringListModel* ownModel_;
};

} // namespace kwerda
