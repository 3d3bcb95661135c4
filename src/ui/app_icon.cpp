/*
 * Draws the program's icon on a 32-unit grid scaled to any pixel size, and gathers six such
 * drawings into one QIcon.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kwerda {

QPixmap kwerdaPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is on the 32 by 32 grid: at size 16 each is halved, at size 128
    // multiplied by four.
    p.scale(size / 32.0, size / 32.0);

    // The page, its corner folded.
    QPainterPath page;
    page.moveTo(4, 2);
    page.lineTo(19, 2);
    page.lineTo(25, 8);
    page.lineTo(25, 29);
    page.lineTo(4, 29);
    page.closeSubpath();
    p.setPen(QPen(QColor(90, 100, 115), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(215, 222, 232));
    p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(19, 8), QPointF(25, 8)}));
    p.setPen(QPen(QColor(150, 160, 175), 1.4));
    // Text lines at y = 11, 14, 17, 20 and 23; the one at 17 stops at 12, so the blue stroke drawn
    // next, from 13.5 to 19, marks a word in it.
    for (int y = 11; y <= 25; y += 3)
        p.drawLine(QPointF(7.5, y), QPointF(y == 17 ? 12 : 21.5, y));
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawLine(QPointF(13.5, 17), QPointF(19, 17));

    // The glass over it.
    p.setPen(QPen(QColor(60, 45, 30), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22.5, 22.5), QPointF(29, 29));
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.setBrush(QColor(170, 205, 245, 110));
    // The glass is drawn last and half transparent (alpha 110), so the page lines show through it.
    p.drawEllipse(QPointF(17, 17), 7, 7);
    p.end();
    return pm;
}

QIcon kwerdaIcon() {
    QIcon icon;
    // Each size is drawn anew on its own grid scale, and QIcon picks the entry nearest the size
    // asked for.
    for (int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(kwerdaPixmap(size));
    return icon;
}

} // namespace kwerda
