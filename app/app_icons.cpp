/*
 * Draws every picture in code with QPainter, so no image files are loaded. Tool-bar icons are
 * drawn in a 16-unit space into 16 and 32 pixel pixmaps. The painter's scale does the enlarging,
 * and both pixmaps go into one QIcon, so Qt picks the size it needs. Tree images are single 20 x
 * 14 pixmaps chosen by index. The application icon is drawn in a 32-unit space at four sizes.
 */
#include "app/app_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Tool-bar pictures are drawn on a 16 x 16 grid and scaled for high-density screens.
constexpr int kToolSize = 16;

// Draws a sheet whose top-right corner is cut off 4 units along each edge. The two lines then draw
// the folded corner. Copy and Paste reuse it, and a page drawn later covers the earlier one where
// they overlap.
void DrawPage(QPainter& p, QRectF r)
{
    QPolygonF page;
    page << r.topLeft() << QPointF(r.right() - 4, r.top()) << QPointF(r.right(), r.top() + 4) << r.bottomRight()
         << r.bottomLeft();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// The lighter flap polygon is drawn after the body and overlaps it, so it covers the body's lower
// part.
void DrawFolder(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 220, 90));
    p.drawRect(QRectF(1.5, 4.5, 11, 9));
    p.setBrush(QColor(235, 190, 50));
    QPolygonF flap;
    flap << QPointF(1.5, 13.5) << QPointF(4.5, 7.5) << QPointF(15.5, 7.5) << QPointF(12.5, 13.5);
    p.drawPolygon(flap);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(9.5, 1.5), QPointF(13.5, 1.5));
    p.drawLine(QPointF(13.5, 1.5), QPointF(13.5, 5.5));
}

// Antialiasing is turned on here because the circle and the glyph would look jagged without it.
// The "?" is centred in the same 14-unit square as the circle.
void DrawQuestionMark(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(255, 255, 200));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
}

// There are five columns of two lamps, 2.6 units apart. Column 4 starts at 2 + 4 * 2.6 = 12.4 and
// ends at 14.0, inside the frame's right edge at 15.5. Only the top lamp of column 1 is red.
void DrawUnitFront(QPainter& p)
{
    // A unit front with its ten preset memories.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(70, 70, 70));
    p.drawRect(QRectF(0.5, 3.5, 15, 9));
    for (int i = 0; i < 5; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == 1 ? QColor(255, 60, 60) : QColor(120, 230, 120));
        p.drawRect(QRectF(2 + i * 2.6, 5.5, 1.6, 2));
        p.setBrush(QColor(120, 230, 120));
        p.drawRect(QRectF(2 + i * 2.6, 9, 1.6, 2));
    }
}

// Antialiasing is switched off first, and only Cut and the question mark turn it back on for their
// own curves. Every other picture is drawn with hard pixel edges.
void DrawToolPicture(QPainter& p, ToolIcon kind)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (kind) {
    case ToolIcon::New: DrawPage(p, QRectF(3.5, 1.5, 9, 13)); break;
    case ToolIcon::Open: DrawFolder(p); break;
    case ToolIcon::Save:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(40, 60, 150));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 6));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case ToolIcon::Cut:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, 1.2));
        p.drawLine(QPointF(5, 1), QPointF(10, 10));
        p.drawLine(QPointF(11, 1), QPointF(6, 10));
        p.setPen(QPen(QColor(20, 20, 140), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(5, 12.5), 2.5, 2.5);
        p.drawEllipse(QPointF(11, 12.5), 2.5, 2.5);
        break;
    case ToolIcon::Copy:
        DrawPage(p, QRectF(1.5, 1.5, 8, 10));
        DrawPage(p, QRectF(6.5, 4.5, 8, 10));
        break;
    case ToolIcon::Paste:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(160, 110, 50));
        p.drawRect(QRectF(1.5, 2.5, 10, 12));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 1.5, 4, 2));
        DrawPage(p, QRectF(7.5, 6.5, 7, 8));
        break;
    case ToolIcon::Print:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QPen(QColor(0, 160, 0), 1));
        p.drawPoint(QPointF(12.5, 8.5));
        break;
    case ToolIcon::About: DrawQuestionMark(p); break;
    case ToolIcon::PresetController: DrawUnitFront(p); break;
    }
}

} // namespace

// Each pass gets a fresh transparent pixmap and painter. At scale 2 the 16-unit drawing fills 32 x
// 32 pixels. The painter is ended before the pixmap is added to the icon.
QIcon MakeToolIcon(ToolIcon kind)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(kToolSize * scale, kToolSize * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.scale(scale, scale);
        DrawToolPicture(p, kind);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The picture is built anew on each call and nothing is cached. An index of 0 or below, or of
// kTreeImageCount (21) or above, gets the root's book.
QPixmap MakeTreeImage(int index)
{
    QPixmap pm(20, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (index <= 0 || index >= kTreeImageCount) {
        // The root: a closed book, spine on the left.
        p.setPen(QPen(QColor(0, 0, 100), 1));
        p.setBrush(QColor(40, 80, 200));
        p.drawRect(4, 1, 11, 12);
        p.setBrush(QColor(20, 40, 120));
        p.drawRect(4, 1, 2, 12);
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(8, 4, 13, 4);
        p.drawLine(8, 6, 13, 6);
        return pm;
    }
    // Indices 1..10 and 11..20 map onto the same ten labels. For example, index 13 is selected and
    // gives slot (13 - 1) % 10 = 2, so "P2" is drawn in red, while index 3 gives "P2" in black.
    const bool selected = index > 10;
    const int slot = (index - 1) % 10;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(selected ? QColor(255, 0, 0) : QColor(0, 0, 0));
    p.drawText(QRect(0, 0, 20, 14), Qt::AlignCenter, QStringLiteral("P%1").arg(slot));
    return pm;
}

QIcon MakeAppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The scale is size / 32, for example 0.5 at 16 pixels and 1.5 at 48, so the same 32-unit
        // drawing fills every size.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(QColor(50, 55, 70));
        p.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 3, 3);
        // A crossover: the low band falling in red, the high band rising in green.
        QPainterPath low;
        low.moveTo(4, 12);
        low.lineTo(14, 12);
        low.cubicTo(18, 12, 20, 20, 24, 25);
        p.setPen(QPen(QColor(255, 60, 60), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(low);
        QPainterPath high;
        high.moveTo(8, 25);
        high.cubicTo(12, 20, 14, 12, 18, 12);
        high.lineTo(28, 12);
        p.setPen(QPen(QColor(60, 230, 60), 2));
        p.drawPath(high);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
