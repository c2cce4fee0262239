/*
 * Paints the program's icon at 16, 32 and 48 pixels, and the red exclamation mark for the error
 * list, in code rather than from image files.
 */
#include "diag/diag_icons.h"

#include <QPainter>

QIcon MakeDiagIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Shapes are laid out on a 32-unit grid and scaled by s, so at 16 pixels s is 0.5 and a
        // 3-unit corner radius becomes 1.5 pixels.
        const double s = size / 32.0;
        // A small amplifier front: dark panel with two level bars.
        p.setBrush(QColor(40, 40, 48));
        p.setPen(QPen(QColor(10, 10, 10), s));
        p.drawRoundedRect(QRectF(1.5 * s, 3.5 * s, 29 * s, 25 * s), 3 * s, 3 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 220, 0));
        p.drawRect(QRectF(7 * s, 14 * s, 6 * s, 11 * s));
        p.drawRect(QRectF(19 * s, 10 * s, 6 * s, 15 * s));
        p.setBrush(QColor(255, 64, 64));
        p.drawRect(QRectF(19 * s, 7 * s, 6 * s, 3 * s));
        // Each size is added as its own pixmap, so QIcon can use the closest one instead of
        // scaling a single picture.
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap MakeErrorMark()
{
    QPixmap pm(20, 13);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    // The bar fills rows 0 to 7 and the dot rows 10 to 12, leaving a two-row gap in the 13-row
    // mark.
    p.drawRect(8, 0, 4, 8);
    p.drawRect(8, 10, 4, 3);
    return pm;
}
