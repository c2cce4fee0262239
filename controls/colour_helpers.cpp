#include "controls/colour_helpers.h"

#include <QPainter>
#include <algorithm>

std::uint32_t RgbToHls(ColorRef colour)
{
    const int r = RedOf(colour);
    const int g = GreenOf(colour);
    const int b = BlueOf(colour);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    const int l = ((cMax + cMin + 1) * 255) / 510;
    if (cMax == cMin)
        return MakeHls(170, l, 0); // achromatic: hue is undefined, 170 by convention

    const int d = cMax - cMin;
    const int sum = cMax + cMin;
    int s;
    if (l <= 128) {
        s = (d * 255 + sum / 2) / sum;
    } else {
        const int t = 512 - sum; // 512 rather than 510 keeps near-white from reaching 255
        s = (d * 255 + t / 2) / t;
    }

    // Hue in sixths of 255 (42 per sextant), measured from each component's
    // distance to the maximum.
    const int rd = ((cMax - r) * 42 + d / 2) / d;
    const int gd = ((cMax - g) * 42 + d / 2) / d;
    const int bd = ((cMax - b) * 42 + d / 2) / d;
    int h;
    if (r == cMax)
        h = bd - gd;
    else if (g == cMax)
        h = 85 + rd - bd;
    else
        h = 170 + gd - rd;
    if (h < 0)
        h = (((h - 255) % 256) + 256) % 256;
    return MakeHls(h, l, s);
}

namespace {

int HueToRgb(int m1, int m2, int hue)
{
    // The hue arrives as a 16-bit quantity; a wrapped negative one lands in
    // the top band below, where the result is m1 just as for 170..255.
    int h = static_cast<std::uint16_t>(hue);
    if (h > 255)
        h -= 255;
    if (h < 42)
        return m1 + ((m2 - m1) * h + 21) / 42;
    if (h < 128)
        return m2;
    if (h < 170)
        return m1 + ((m2 - m1) * (170 - h) + 21) / 42;
    return m1;
}

int ToByte(int x)
{
    // The integer HLS model can overshoot by one at full saturation and
    // lightness 128 (pure red comes back as 256); a channel is a byte.
    return std::clamp((x * 255 + 128) / 255, 0, 255);
}

} // namespace

ColorRef HlsToRgb(std::uint32_t hls)
{
    const int h = HueOf(hls);
    const int l = LightnessOf(hls);
    const int s = SaturationOf(hls);
    if (s == 0)
        return MakeRgb(l, l, l);
    const int m2 = (l <= 128) ? (l * (255 + s) + 128) / 255 : l + s - (l * s + 128) / 255;
    const int m1 = 2 * l - m2;
    return MakeRgb(ToByte(HueToRgb(m1, m2, h + 85)), ToByte(HueToRgb(m1, m2, h)), ToByte(HueToRgb(m1, m2, h - 85)));
}

ColorRef ShadeColor(int factor, ColorRef colour)
{
    const std::uint32_t hls = RgbToHls(colour);
    // The product in 16 bits: exact for any factor up to 257 at full
    // lightness; a larger factor wraps, the same way on every platform.
    const std::uint16_t product = static_cast<std::uint16_t>(factor * LightnessOf(hls));
    const int l = std::min(product / 128, 255);
    return HlsToRgb(MakeHls(HueOf(hls), l, SaturationOf(hls)));
}

void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = rect.x();
    const int y = rect.y();
    const int cx = rect.width();
    const int cy = rect.height();
    if (cx <= 0 || cy <= 0)
        return;
    painter.fillRect(QRect(x, y, cx - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), topLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), bottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), bottomRight);
}

void DrawBevel(QPainter& painter, QRect& rect, ColorRef colour, bool raised)
{
    // Lightness factors of the three inner rings, outer to inner: light
    // edges fade inwards, dark edges brighten inwards.
    static constexpr int kLight[3] = {186, 166, 146};
    static constexpr int kDark[3] = {86, 100, 114};

    Draw3dRect(painter, rect, QColor(64, 64, 64), QColor(0, 0, 0));
    for (int ring = 0; ring < 3; ++ring) {
        rect.adjust(1, 1, -1, -1);
        const QColor light = ToQColor(ShadeColor(kLight[ring], colour));
        const QColor dark = ToQColor(ShadeColor(kDark[ring], colour));
        if (raised)
            Draw3dRect(painter, rect, light, dark);
        else
            Draw3dRect(painter, rect, dark, light);
    }
}

void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(3, 3, -4, -4));
    painter.restore();
}
