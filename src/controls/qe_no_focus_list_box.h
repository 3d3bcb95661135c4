#pragma once
// An owner-drawn list with fixed row heights whose item painter alone decides how a
// row looks: no standard selection colours and no focus frame are added. It is a flat
// tree view of one column without a header: with fixed row heights it lays out a
// million rows in a few milliseconds, also while rows keep arriving.
#include <QTreeView>
#include <QStyle>
#include <functional>

class QStringListModel;

namespace kwerda {

class TQeNoFocusListBox : public QTreeView {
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

    // Lays out rows the model announced, now rather than at the next turn of the event
    // loop (so that the caller can tell what the layout costs).
    void layoutNow() { executeDelayedItemsLayout(); }

    // The list's own string model, used until another model is set.
    QStringListModel* stringModel() const { return ownModel_; }

protected:
    // A row is the item painter's alone, across the whole width.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    class Delegate;
    int itemHeight_ = 18;
    DrawItem drawItem_;
    QStringListModel* ownModel_;
};

} // namespace kwerda
