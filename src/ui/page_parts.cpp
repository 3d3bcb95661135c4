/*
 * Factory functions that create the pages' controls with their objectName, caption, hint and
 * common settings in one call, plus icons painted in code. Each control is created under the given
 * parent or with none, in which case adding it to a layout hands it to that layout's widget. Every
 * icon goes through painted, which draws one picture in a 16-unit space at 16 and 32 pixels, and
 * several start from the shared folder shape.
 */
#include "ui/page_parts.h"

#include "controls/qe_history_combo_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace kwerda::parts {

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QCheckBox* checkBox(const char* name, const QString& text, bool checked, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

// With autoDefault off, focusing this button inside a dialog does not make Enter press it.
QPushButton* button(const char* name, const QString& text, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QToolButton* flatButton(const char* name, const QIcon& icon, const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setToolTip(hint);
    // Drawn flat until the pointer is over it.
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

QToolButton* toggleButton(const char* name, const QIcon& icon, const QString& hint, bool down,
                          QWidget* parent) {
    // Built on flatButton, so it has the same icon-only look and hint.
    QToolButton* b = flatButton(name, icon, hint, parent);
    b->setCheckable(true);
    b->setChecked(down);
    return b;
}

TQeHistoryComboBox* historyBox(const char* name, QWidget* parent) {
    auto* box = new TQeHistoryComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPlainTextEdit* expressionMemo(const char* name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setTabChangesFocus(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Two line spacings plus the frame on both sides plus 8 pixels; e.g. a line spacing of 16 and
    // a frame width of 1 give 16·2 + 2 + 8 = 42.
    memo->setFixedHeight(2 * memo->fontMetrics().lineSpacing() + 2 * memo->frameWidth() + 8);
    return memo;
}

void keepSelectionVisible(QWidget* control) {
    QPalette pal = control->palette();
    // Copies the Active highlight and highlighted-text colours into the Inactive group.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    control->setPalette(pal);
}

static QFrame* line(const char* name, QFrame::Shape shape, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QFrame* horizontalLine(const char* name, QWidget* parent) {
    return line(name, QFrame::HLine, parent);
}

QFrame* verticalLine(const char* name, QWidget* parent) {
    return line(name, QFrame::VLine, parent);
}

QWidget* titledLine(const char* titleName, const QString& text, const char* lineName,
                    QLabel** title, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Line and title share cell (0, 0); the centred title covers the middle of the line, which
    // stays visible on both sides.
    grid->addWidget(horizontalLine(lineName), 0, 0);
    QLabel* t = label(titleName, text);
    // The title hides the line behind it, like a caption on a group frame.
    t->setAutoFillBackground(true);
    grid->addWidget(t, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    // title may be null when the caller does not need the label.
    if (title)
        *title = t;
    return row;
}

namespace {

// The 16-unit drawing is scaled by 1 and by 2; QIcon picks the pixmap that matches the size it is
// asked for.
template <class Draw> QIcon painted(Draw draw) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        // The painter is ended before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// A folder filling r: the left 40 % of its top edge lies one unit lower than the rest, with a
// slope from 40 % to 50 % forming the tab.
void folder(QPainter& p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 1);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 1);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 20), 0.8));
    p.setBrush(QColor(240, 200, 90));
    p.drawPath(path);
}

} // namespace

QIcon browseIcon() {
    return painted([](QPainter& p) {
        folder(p, QRectF(1.5, 3.5, 13, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        // Dots of radius 1.1 placed 3.5 units apart, with the middle one at the folder's centre:
        // 1.5 + 13 / 2 = 8.
        for (double x : {4.5, 8.0, 11.5})
            p.drawEllipse(QPointF(x, 9.5), 1.1, 1.1);
    });
}

QIcon subfoldersIcon() {
    return painted([](QPainter& p) {
        // A small folder sits at the top left; tree lines run down from x 3 and branch right at y
        // 9 and y 13 to the two folders below.
        folder(p, QRectF(0.5, 0.5, 8, 5.5));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawLine(QPointF(3, 6), QPointF(3, 13));
        p.drawLine(QPointF(3, 9), QPointF(6.5, 9));
        p.drawLine(QPointF(3, 13), QPointF(6.5, 13));
        folder(p, QRectF(7, 7, 8, 4));
        folder(p, QRectF(7, 11.5, 8, 4));
    });
}

QIcon replaceIcon() {
    return painted([](QPainter& p) {
        QFont f;
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 40, 40));
        // "a" sits top left and "b" bottom right; the green bent line, with its head at (8, 12.5),
        // leads from under "a" towards "b".
        p.drawText(QRectF(0, -1, 8, 10), Qt::AlignCenter, QStringLiteral("a"));
        p.setPen(QColor(0, 90, 200));
        p.drawText(QRectF(8, 6, 8, 10), Qt::AlignCenter, QStringLiteral("b"));
        p.setPen(QPen(QColor(0, 140, 60), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(3.5, 12.5), QPointF(8, 12.5)}));
        p.drawPolyline(QPolygonF({QPointF(6.3, 10.8), QPointF(8, 12.5), QPointF(6.3, 14.2)}));
    });
}

QIcon ignoreFilesIcon() {
    return painted([](QPainter& p) {
        folder(p, QRectF(1.5, 3.5, 13, 9));
        // The stroke runs from bottom left to top right, beyond the folder's top and bottom edges.
        p.setPen(QPen(QColor(200, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 14), QPointF(14, 2.5));
    });
}

QIcon hiddenIcon() {
    return painted([](QPainter& p) {
        // The folder is drawn at 45 % opacity; opacity returns to 1 before the dot so that it
        // stays solid.
        p.setOpacity(0.45);
        folder(p, QRectF(5.5, 4.5, 9.5, 8));
        p.setOpacity(1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(2.8, 11.5), 1.8, 1.8);
    });
}

QIcon applyIcon() {
    return painted([](QPainter& p) {
        p.setPen(QPen(QColor(0, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Two strokes meeting at (6.5, 12) form the tick.
        p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
    });
}

} // namespace kwerda::parts
