#pragma once
// Colour arithmetic for owner-drawn buttons and frames.
//
// Colours travel as 0x00BBGGRR values (red in the low byte), the layout the
// unit sheet, the output page and the preset controller keep their state
// colours in. HLS values pack hue in bits 0..7, lightness in bits 8..15 and
// saturation from bit 16, each on a 0..255 scale. All arithmetic is integer,
// so a shade is the same on every platform.
#include <QColor>
#include <QRect>
#include <cstdint>

class QPainter;

using ColorRef = std::uint32_t;

constexpr ColorRef MakeRgb(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr std::uint32_t MakeHls(int h, int l, int s)
{
    return static_cast<std::uint32_t>((h & 0xFF) | ((l & 0xFF) << 8) | ((s & 0xFF) << 16));
}
constexpr int HueOf(std::uint32_t hls) { return static_cast<int>(hls & 0xFF); }
constexpr int LightnessOf(std::uint32_t hls) { return static_cast<int>((hls >> 8) & 0xFF); }
constexpr int SaturationOf(std::uint32_t hls) { return static_cast<int>((hls >> 16) & 0xFF); }

inline QColor ToQColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
inline ColorRef FromQColor(const QColor& c) { return MakeRgb(c.red(), c.green(), c.blue()); }

std::uint32_t RgbToHls(ColorRef colour);
ColorRef HlsToRgb(std::uint32_t hls);
// Same hue and saturation, lightness scaled by factor/128 (128 keeps it,
// 64 halves it, at most 255).
ColorRef ShadeColor(int factor, ColorRef colour);

// Windows-style 3-D rectangle: top and left edge in topLeft, bottom and right
// edge (including both far corners) in bottomRight, one pixel wide.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// A 4-pixel bevel drawn inside rect in shades of colour, raised or sunken.
// rect is left shrunk by 3 pixels on each side: the innermost ring sits on
// its edge, so the caller fills rect.adjusted(1, 1, -1, -1) for the face.
void DrawBevel(QPainter& painter, QRect& rect, ColorRef colour, bool raised);

// The keyboard's place on an owner-drawn button: a dotted frame in the
// face's text colour, inside the bevel of a control of size rect.
void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour);
