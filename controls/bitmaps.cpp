/*
 * Draws the program's pictures at run time with QPainter, so no image file is needed. Each Make
 * function builds a fresh QImage or QPixmap, paints it and returns it by value; nothing is cached
 * or shared between calls. The fader channel and thumb are opaque RGB32 images whose ground colour
 * shows wherever nothing is painted, while the arrow icon sits on a transparent pixmap.
 * LoadProgramBitmap maps an identifier to one of these pictures.
 */
#include "controls/bitmaps.h"

#include "controls/company_name.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>

namespace {

// Ground of the thumb image; only the one-pixel border around the thumb's cap keeps it.
constexpr QRgb kMagenta = qRgb(255, 0, 255);
constexpr QRgb kChannelGround = qRgb(212, 208, 200);

} // namespace

QImage MakeFaderChannelBitmap()
{
    constexpr int kWidth = 41;
    constexpr int kHeight = 197;
    // Thumb travel of the gain fader: 19-pixel thumb, positions 0..450.
    constexpr int kThumbHalf = 9;
    // 178 pixels of travel: position 450 maps to 178, so a tick at position pos lands at y = 9 +
    // round(pos * 178 / 450).
    constexpr int kTravel = kHeight - 19;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Nothing drawn below reaches pixel (0, 0), so it keeps this ground colour.
    image.fill(kChannelGround);
    QPainter p(&image);

    // The slot the thumb runs in, centred on x = 23 + 17/2.
    const int slotX = 23 + 8 - 2;
    // The slot spans x 29..33 and y 4..192. Grey top and left edges with white right and bottom
    // edges make it look sunken.
    p.fillRect(QRect(slotX, 4, 5, kHeight - 8), QColor(40, 40, 40));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(slotX, 4, slotX + 4, 4);
    p.drawLine(slotX, 4, slotX, kHeight - 5);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(slotX + 5, 4, slotX + 5, kHeight - 4);
    p.drawLine(slotX, kHeight - 4, slotX + 5, kHeight - 4);

    // Ticks every 3 dB (30 positions), long ones at +15, 0, -15 and -30 dB.
    for (int pos = 0; pos <= 450; pos += 30) {
        // For pos 30: 30 * 178 / 450 = 11.87, rounded to 12, so y = 21. For pos 450, y = 187.
        const int y = kThumbHalf + static_cast<int>(pos * (double(kTravel) / 450.0) + 0.5);
        // Long ticks at positions 0, 150, 300 and 450 start at x = 3, short ones at x = 11; all
        // end at x = 20.
        const bool major = pos % 150 == 0;
        p.setPen(major ? QColor(0, 0, 0) : QColor(90, 90, 90));
        p.drawLine(major ? 3 : 11, y, 20, y);
    }
    // 0 dB mark
    const int zeroY = kThumbHalf + static_cast<int>(150 * (double(kTravel) / 450.0) + 0.5);
    // Position 150 gives y = 9 + 59 = 68, so the 3 x 3 red mark covers rows 67..69 at x 1..3.
    p.fillRect(QRect(1, zeroY - 1, 3, 3), QColor(200, 0, 0));
    return image;
}

QImage MakeFaderThumbBitmap(bool active)
{
    constexpr int kWidth = 17;
    constexpr int kHeight = 19;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter p(&image);
    const QRect cap(1, 1, kWidth - 2, kHeight - 2);
    QLinearGradient face(cap.topLeft(), cap.bottomLeft());
    face.setColorAt(0.0, active ? QColor(255, 250, 220) : QColor(245, 245, 245));
    face.setColorAt(0.5, active ? QColor(235, 215, 150) : QColor(200, 200, 200));
    face.setColorAt(1.0, active ? QColor(170, 140, 70) : QColor(130, 130, 130));
    p.fillRect(cap, face);
    p.setPen(QColor(30, 30, 30));
    // A one-pixel pen draws a rectangle one pixel wider and taller than given, so shrinking by one
    // keeps the outline inside cap.
    p.drawRect(cap.adjusted(0, 0, -1, -1));
    // Index line across the middle: the thumb's position reads off here.
    p.fillRect(QRect(2, kHeight / 2, kWidth - 4, 1), active ? QColor(220, 0, 0) : QColor(0, 0, 0));
    return image;
}

QIcon MakeDoubleArrowIcon(bool pointRight)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(0, 70, 160));
    for (int i = 0; i < 2; ++i) {
        // x0 is 4, then 16. Each triangle is 13 wide, so the two overlap by a pixel and the second
        // ends at x = 29.
        const double x0 = 4 + i * 12;
        QPainterPath arrow;
        if (pointRight) {
            arrow.moveTo(x0, 6);
            arrow.lineTo(x0 + 13, 16);
            arrow.lineTo(x0, 26);
        } else {
            arrow.moveTo(x0 + 13, 6);
            arrow.lineTo(x0, 16);
            arrow.lineTo(x0 + 13, 26);
        }
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    return QIcon(pixmap);
}

QImage MakeSplashBitmap()
{
    constexpr int kWidth = 520;
    constexpr int kHeight = 320;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ground(0, 0, 0, kHeight);
    ground.setColorAt(0.0, QColor(10, 24, 48));
    ground.setColorAt(1.0, QColor(2, 6, 14));
    p.fillRect(image.rect(), ground);

    // A faint frequency grid, one line per octave, and a response curve.
    const QRect plot(40, 150, 440, 120);
    p.setPen(QColor(40, 70, 110));
    for (int octave = 0; octave <= 10; ++octave) {
        const int x = plot.left() + octave * plot.width() / 10;
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    for (int db = 0; db <= 4; ++db) {
        const int y = plot.top() + db * plot.height() / 4;
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    QPainterPath curve;
    for (int x = 0; x <= plot.width(); ++x) {
        const double u = double(x) / plot.width();
        // Band-pass shape with a mid-band bump: high-pass, PEQ, low-pass.
        const double hp = 1.0 / (1.0 + std::pow(0.08 / std::max(u, 1e-3), 4));
        const double lp = 1.0 / (1.0 + std::pow(u / 0.9, 8));
        const double bump = 0.25 * std::exp(-std::pow((u - 0.45) / 0.08, 2));
        // The peak is near u = 0.45, where v is about 0.95, so the curve stays inside the plot.
        const double v = hp * lp * (0.7 + bump);
        const double y = plot.bottom() - v * plot.height();
        if (x == 0)
            curve.moveTo(plot.left() + x, y);
        else
            curve.lineTo(plot.left() + x, y);
    }
    p.setPen(QPen(QColor(80, 220, 255), 2.5));
    p.drawPath(curve);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QRect(0, 30, kWidth, 70), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Korveler"));

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(QColor(150, 190, 230));
    p.drawText(QRect(0, 98, kWidth, 30), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("DSP preset manager for KV200 and KV300 modules"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(110, 130, 160));
    p.drawText(QRect(0, kHeight - 30, kWidth - 16, 20), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromLatin1(kCompanyName));

    p.setPen(QColor(60, 90, 140));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one so the outline lands on the image's last row and column.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

QImage LoadProgramBitmap(int bitmapId)
{
    if (bitmapId == kSplashBitmapId)
        return MakeSplashBitmap();
    // Any other identifier gives a null image.
    return QImage();
}
