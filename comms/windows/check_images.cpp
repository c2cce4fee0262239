/*
 * Draws the two check-box pictures pixel by pixel with QPainter on a magenta ground, and
 * CheckBoxImage converts them to ARGB and turns every magenta pixel transparent. CCheckBoxStyle
 * builds both images once and paints them centred in each item-view check indicator. It reports
 * the same 13-pixel size, so views reserve exactly the room the picture needs.
 */
#include "comms/windows/check_images.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

constexpr int kSize = 13;
const QColor kMaskColour(255, 0, 255);

} // namespace

QImage CheckBoxBitmap(bool checked)
{
    // RGB32 has no alpha, so the magenta fill stands for the background until CheckBoxImage masks
    // it out.
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(kMaskColour);
    QPainter p(&image);
    // A sunken grey frame round a white well.
    p.fillRect(1, 1, 11, 11, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, 11, 0);
    p.drawLine(0, 0, 0, 11);
    p.setPen(QColor(192, 192, 192));
    p.drawLine(12, 0, 12, 12);
    p.drawLine(0, 12, 12, 12);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(1, 1, 10, 1);
    p.drawLine(1, 1, 1, 10);
    if (checked) {
        // A three-pixel-thick tick from the lower left up to the right.
        p.setPen(QColor(255, 0, 0));
        for (int dy = 0; dy < 3; ++dy) {
            // Each pass moves both strokes down one pixel; with dy from 0 to 2 the short stroke is
            // drawn from (3,5) to (5,7), then from (3,6) to (5,8), then from (3,7) to (5,9).
            p.drawLine(3, 5 + dy, 5, 7 + dy);
            p.drawLine(5, 7 + dy, 9, 3 + dy);
        }
    }
    return image;
}

QImage CheckBoxImage(bool checked)
{
    // ARGB32 is needed so that setPixelColor can store transparency; the frame and tick colours
    // all differ from magenta, so only the ground is cleared.
    QImage image = CheckBoxBitmap(checked).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == kMaskColour)
                image.setPixelColor(x, y, Qt::transparent);
    return image;
}

CCheckBoxStyle::CCheckBoxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CCheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element != PE_IndicatorItemViewItemCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Function-local statics are built on the first check-box paint and then shared by every later
    // draw.
    static const QImage unchecked = CheckBoxImage(false);
    static const QImage ticked = CheckBoxImage(true);
    const QImage& image = (option->state & State_On) ? ticked : unchecked;
    const QRect r = option->rect;
    // The picture is centred in the indicator rectangle: in a 20 x 16 rect at (0,0) it lands at
    // (3,1).
    painter->drawImage(r.x() + (r.width() - kSize) / 2, r.y() + (r.height() - kSize) / 2, image);
}

int CCheckBoxStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
        return kSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
