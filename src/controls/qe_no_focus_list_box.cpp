/*
 * Every row is painted by paintItem, which is reached two ways: drawRow, which the view calls for
 * each row and which spans the whole viewport width, and the Delegate, which forwards item paint
 * requests with the row, or -1 for an invalid index. Row height comes from ItemHeight through the
 * delegate's sizeHint together with uniform row heights. The view starts on its own string model,
 * with one column, no header, no editing and single selection.
 */
#include "controls/qe_no_focus_list_box.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QPainter>
#include <QStringListModel>

namespace kwerda {

class TQeNoFocusListBox::Delegate : public QAbstractItemDelegate {
public:
    explicit Delegate(TQeNoFocusListBox* list) : QAbstractItemDelegate(list), list_(list) {}

    // Saving and restoring around the item painter keeps its pen, brush and clip changes from
    // leaking into the next item.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setClipRect(option.rect);
        list_->paintItem(*painter, index.isValid() ? index.row() : -1, option.rect, option.state);
        painter->restore();
    }

    // The width of 1 is only a minimum, because the last section stretches to the view's width.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, list_->ItemHeight());
    }

private:
    TQeNoFocusListBox* list_;
};

TQeNoFocusListBox::TQeNoFocusListBox(QWidget* parent)
    : QTreeView(parent), ownModel_(new QStringListModel(this)) {
    setModel(ownModel_);
    setItemDelegate(new Delegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
}

void TQeNoFocusListBox::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // Selection and focus are read from the view itself and added to the option's state; focus is
    // added only while the list holds keyboard focus, and only on the current row.
    QStyle::State state = option.state;
    if (selectionModel() && selectionModel()->isSelected(index))
        state |= QStyle::State_Selected;
    if (hasFocus() && currentIndex().row() == index.row())
        state |= QStyle::State_HasFocus;
    // The row starts at x 0 and spans the viewport, whatever left edge and width the option gives.
    const QRect rect(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->save();
    painter->setClipRect(rect);
    paintItem(*painter, index.row(), rect, state);
    painter->restore();
}

void TQeNoFocusListBox::setItemHeight(int height) {
    // The rows are laid out again so that the cached uniform row height is replaced by the new
    // one.
    itemHeight_ = height;
    doItemsLayout();
}

void TQeNoFocusListBox::paintItem(QPainter& painter, int index, const QRect& rect,
                                  QStyle::State state) const {
    painter.setFont(font());
    const QBrush brush = palette().brush(QPalette::Base);
    // The brush is set before the item painter runs, so a custom painter starts with the list's
    // base brush.
    painter.setBrush(brush);
    if (index < 0) {
        painter.fillRect(rect, brush);
        return;
    }
    if (drawItem_) {
        drawItem_(painter, index, rect, state);
        return;
    }
    painter.fillRect(rect, brush);
    painter.setPen(palette().color(QPalette::Text));
    // The text is taken from column 0 of whatever model is set; without a model the row is blank.
    const QString text = model() ? model()->index(index, 0).data().toString() : QString();
    painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace kwerda
