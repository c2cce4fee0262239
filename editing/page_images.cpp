#include "editing/page_images.h"

#include "editing/graph_controller.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

// Fader layout shared by the channel and the page's SetMargin: thumb left
// edge 23, one pixel above the travel, a 25-pixel thumb over 420 positions.
constexpr int kChannelWidth = 41;
constexpr int kChannelHeight = 270;
constexpr int kThumbWidth = 17;
constexpr int kThumbHeight = 25;
constexpr int kMarginLeft = 23;
constexpr int kMarginTop = 1;
constexpr int kPositions = 420;

int PositionY(int pos)
{
    const int travel = kChannelHeight - kMarginTop - kThumbHeight;
    return kMarginTop + kThumbHeight / 2 + static_cast<int>(pos * (static_cast<double>(travel) / kPositions) + 0.5);
}

} // namespace

QIcon MakeBandMarkerIcon(int band)
{
    if (band < 0 || band > 8)
        return QIcon();
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, HandleIsCircle(band));
    const QColor colour = QColor::fromRgba(HandleColor(band));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(colour);
    const QRectF r(6, 6, 20, 20);
    if (HandleIsCircle(band))
        p.drawEllipse(r);
    else
        p.drawRect(r);
    p.end();
    return QIcon(pm);
}

QImage MakeOutputFaderChannel()
{
    QImage img(kChannelWidth, kChannelHeight, QImage::Format_RGB32);
    const QColor key(0, 128, 128); // keyed out: the corner pixel
    img.fill(key);
    QPainter p(&img);
    // The slot the thumb runs in, centred under the thumb.
    const int slotX = kMarginLeft + kThumbWidth / 2 - 2;
    p.fillRect(QRect(slotX, PositionY(0) - 2, 5, PositionY(kPositions) - PositionY(0) + 5), QColor(32, 32, 32));
    p.setPen(QColor(160, 160, 160));
    p.drawLine(slotX + 4, PositionY(0) - 2, slotX + 4, PositionY(kPositions) + 2);
    // Ticks every 6 dB from +12 dB (position 0) down to -30 dB (position 420).
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(8);
    p.setFont(f);
    for (int db = 12; db >= -30; db -= 6) {
        const int y = PositionY((12 - db) * 10);
        p.setPen(Qt::black);
        p.drawLine(15, y, 21, y);
        p.drawText(QRect(0, y - 5, 15, 10), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }
    p.end();
    return img;
}

QImage MakeOutputFaderThumb(bool active)
{
    QImage img(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    const QColor face = active ? QColor(255, 230, 120) : QColor(210, 210, 210);
    p.fillRect(QRect(1, 1, kThumbWidth - 2, kThumbHeight - 2), face);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(1, 1, kThumbWidth - 2, 1);
    p.drawLine(1, 1, 1, kThumbHeight - 2);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(1, kThumbHeight - 2, kThumbWidth - 2, kThumbHeight - 2);
    p.drawLine(kThumbWidth - 2, 1, kThumbWidth - 2, kThumbHeight - 2);
    // The centre line marks the position on the scale.
    p.setPen(Qt::black);
    p.drawLine(2, kThumbHeight / 2, kThumbWidth - 3, kThumbHeight / 2);
    p.end();
    return img;
}
