#include "diag/diag_meters.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr QRgb kFrameBlack = 0xFF000000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kRed = 0xFFFF4040;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kAzure = 0xFF00A4FF;
constexpr QRgb kGrid = 0xFF404040;
// Half-transparent black: the covered part of the scale stays faintly visible.
constexpr QRgb kCover = 0x80000000;

// Frame around the coloured scale, in pixels.
constexpr int kInnerLeft = 2;
constexpr int kInnerTop = 3;

struct Band {
    QRgb colour;
    int steps;
};

struct MeterDesign {
    int steps; // scale height in steps: 48 dB, 20 x 5 %, 20 x 5 degrees C
    QRgb base;
    std::vector<Band> bands; // from the top
    int gridEvery;           // a grid line every so many steps
};

MeterDesign DesignOf(MeterKind kind)
{
    switch (kind) {
    case MeterKind::Level: return {48, kGreen, {{kRed, 6}, {kYellow, 6}}, 3};
    case MeterKind::Modulation: return {20, kGreen, {{kRed, 2}, {kYellow, 2}}, 1};
    case MeterKind::Temperature: return {20, kAzure, {{kRed, 5}, {kYellow, 2}, {kGreen, 6}}, 1};
    }
    return {20, kGreen, {}, 1};
}

// One premultiplied channel under the cover: what source-over with kCover
// leaves of it (c x (255 - 128) / 255, rounded as the raster engine does).
inline QRgb UnderCover(QRgb c)
{
    const unsigned t = c * (255u - qAlpha(kCover)) + 128u;
    return (t + (t >> 8)) >> 8;
}

// The cover over rows [from, to) of the scale, counted from its top. Done
// pixel by pixel: a painter splits a tall, narrow fill over its thread
// pool, which costs far more than the fill, and the level meters are
// covered anew with every reading.
void Cover(QImage& image, int from, int to)
{
    const QRect inner = MeterInnerRect(image.size()).intersected(image.rect());
    to = std::min(to, inner.height());
    for (int y = inner.top() + std::max(from, 0); y < inner.top() + to; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(static_cast<int>(UnderCover(static_cast<QRgb>(qRed(c)))),
                            static_cast<int>(UnderCover(static_cast<QRgb>(qGreen(c)))),
                            static_cast<int>(UnderCover(static_cast<QRgb>(qBlue(c)))),
                            qAlpha(kCover) + static_cast<int>(UnderCover(static_cast<QRgb>(qAlpha(c)))));
        }
    }
}

// A line of width 2 x halfWidth along x = 2 from y0 to y1 with pointed
// (triangular) caps at both ends, each reaching halfWidth beyond its end.
QPolygon CappedVerticalLine(int y0, int y1, int halfWidth)
{
    const int s = y1 > y0 ? 1 : -1;
    const int x = kInnerLeft;
    return QPolygon({QPoint(x, y0 - s * halfWidth), QPoint(x + halfWidth, y0), QPoint(x + halfWidth, y1),
                     QPoint(x, y1 + s * halfWidth), QPoint(x - halfWidth, y1), QPoint(x - halfWidth, y0)});
}
} // namespace

void SendWindowPicturesOverTheSocket()
{
    // Qt's X11 platform plugin reads this when it connects to the server.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

QRect MeterInnerRect(QSize size)
{
    return QRect(kInnerLeft, kInnerTop, std::max(0, size.width() - 4), std::max(0, size.height() - 6));
}

QImage BuildMeterBackground(MeterKind kind, QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kFrameBlack));
    const QRect inner = MeterInnerRect(size);
    if (inner.isEmpty())
        return image;
    const MeterDesign d = DesignOf(kind);
    const double step = static_cast<double>(inner.height()) / d.steps;
    QPainter p(&image);
    p.fillRect(inner, QColor::fromRgba(d.base));
    int y = inner.top();
    for (const Band& b : d.bands) {
        const int h = static_cast<int>(b.steps * step);
        p.fillRect(QRect(inner.left(), y, inner.width(), h), QColor::fromRgba(b.colour));
        y += h;
    }
    p.setPen(QPen(QColor::fromRgba(kGrid), 1));
    for (int k = d.gridEvery; k < d.steps; k += d.gridEvery) {
        const int gy = static_cast<int>(k * step + 2.0);
        p.drawLine(QPoint(kInnerLeft, gy), QPoint(size.width() - 3, gy));
    }
    return image;
}

int LevelCoverRows(int scaleHeight, float levelMeter, bool blanked)
{
    float v = std::min(levelMeter, 100.0f);
    if (blanked)
        v = 100.0f;
    if (!(v > 0.0f)) // at the top of the scale, or no number at all
        return 0;
    int h = static_cast<int>(v * (scaleHeight / 48.0));
    // Below the scale, or less than a pixel: nothing to show.
    if (h < 1 || h > scaleHeight - 1)
        h = scaleHeight;
    return h;
}

QImage DrawLevelMeterImage(const QImage& background, float levelMeter, bool blanked)
{
    QImage image = background.copy();
    const int rows = LevelCoverRows(MeterInnerRect(image.size()).height(), levelMeter, blanked);
    if (rows > 0)
        Cover(image, 0, rows);
    return image;
}

QImage DrawModulationMeterImage(const QImage& background, float modulation, bool blanked)
{
    QImage image = background.copy();
    const int H = MeterInnerRect(image.size()).height();
    const float shown = std::clamp(modulation, 0.0f, 100.0f);
    const float covered = blanked ? 100.0f : 100.0f - shown;
    Cover(image, 0, static_cast<int>(covered * H * 0.01));
    return image;
}

QImage DrawTemperatureMeterImage(const QImage& background, float temperature)
{
    QImage image = background.copy();
    const QRect inner = MeterInnerRect(image.size());
    const int W = inner.width();
    const int H = inner.height();
    const float t = std::clamp(temperature, 0.0f, 100.0f);
    const int o = static_cast<int>(t * H * 0.01);
    const int bottom = kInnerTop + H;
    // Two covers whose points meet o pixels above the bottom of the scale,
    // leaving a wedge that points at the temperature.
    const int lines[2][2] = {{bottom, bottom - o + W}, {kInnerTop, bottom - o - W}};
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kCover));
    for (const auto& l : lines)
        if (l[0] != l[1])
            p.drawPolygon(CappedVerticalLine(l[0], l[1], W));
    return image;
}

QImage DrawBlankMeterImage(const QImage& background)
{
    QImage image = background.copy();
    Cover(image, 0, MeterInnerRect(image.size()).height());
    return image;
}

CMeterCtrl::CMeterCtrl(int id, QWidget* parent) : QFrame(parent), m_id(id)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Every pixel is painted here (the frame, then the picture or the
    // window's colour), so a new reading repaints the meter alone rather
    // than the group box and labels behind it as well: readings come up to
    // 66 times a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMeterCtrl::SetImage(const QImage& image)
{
    m_image = image;
    m_coverRows = -1;
    update(contentsRect());
}

void CMeterCtrl::SetCover(const QImage& background, int rows)
{
    const QRect inner = MeterInnerRect(background.size()).intersected(background.rect());
    rows = std::clamp(rows, 0, inner.height());
    if (m_coverRows < 0 || m_coverBackground != background.cacheKey() || m_image.size() != background.size()) {
        SetImage(background.copy());
        Cover(m_image, 0, rows);
        m_coverRows = rows;
        m_coverBackground = background.cacheKey();
        return;
    }
    if (rows == m_coverRows)
        return;
    // Only the rows between the old edge of the cover and the new one
    // change: they are taken from the background again, covered when the
    // cover grew over them, and repainted alone.
    const int from = std::min(rows, m_coverRows);
    const int to = std::max(rows, m_coverRows);
    const auto bytes = static_cast<std::size_t>(m_image.bytesPerLine());
    for (int y = inner.top() + from; y < inner.top() + to; ++y)
        std::memcpy(m_image.scanLine(y), background.constScanLine(y), bytes);
    if (rows > m_coverRows)
        Cover(m_image, from, to);
    m_coverRows = rows;
    const QRect changed(0, inner.top() + from, m_image.width(), to - from);
    update(changed.translated(contentsRect().topLeft()).intersected(contentsRect()));
}

void CMeterCtrl::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    // A new reading repaints the picture only; the sunken edge is drawn
    // when the window is uncovered.
    if (!inner.contains(event->rect())) {
        p.end();
        QFrame::paintEvent(event);
        p.begin(this);
    }
    if (m_image.size() != inner.size())
        p.fillRect(inner, palette().window());
    if (!m_image.isNull())
        p.drawImage(inner.topLeft(), m_image);
}
