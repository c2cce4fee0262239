/*
 * Paints the level meters' shared background once and records where the bar sits and how many
 * pixels make a dB. Later pages draw over it. MeterCanvas starts as a transparent image of the
 * same size.
 */
#include "editing/sheet_images.h"

#include "editing/meter_logic.h"

#include <QPainter>

#include <algorithm>

void CSheetImages::BuildMeterBackground(int h, int w)
{
    // Built only once per sheet: the first page to ask fixes the size, and later pages reuse its
    // image and geometry.
    if (meterBackgroundReady)
        return;
    w = std::max(w, 5);
    h = std::max(h, 7);
    const MeterGeometry g = MeterGeometry::ForClientSize(w, h);
    meterLeft = g.left;
    meterTop = g.top;
    meterWidth = g.width;
    meterHeight = g.height;
    meterPixelsPerDb = g.pixelsPerDb;

    QImage source(w, h, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    // Both images are copies of one transparent source, so canvas and background always match in
    // size and format.
    MeterBackground = source.copy();
    MeterCanvas = source.copy();

    QPainter p(&MeterBackground);
    p.fillRect(MeterBackground.rect(), Qt::black);
    const int barW = static_cast<int>(meterWidth);
    p.fillRect(QRect(2, 3, barW, static_cast<int>(meterHeight)), QColor(0, 255, 0));
    // Top 6 dB red, the next 6 dB yellow.
    const int zone = static_cast<int>(6.0f * meterPixelsPerDb);
    p.fillRect(QRect(2, 3, barW, zone), QColor(255, 64, 64));
    p.fillRect(QRect(2, 3 + zone, barW, zone), QColor(255, 255, 0));
    // A tick every 3 dB.
    p.setPen(QPen(QColor(64, 64, 64), 1.0));
    for (int k = 1; k <= 15; ++k) {
        const float y = 2.0f + 3.0f * static_cast<float>(k) * meterPixelsPerDb;
        p.drawLine(QPointF(2.0, y), QPointF(meterWidth + 1.0f, y));
    }
    p.end();
    meterBackgroundReady = true;
}
