/*
 * Fills the one shared palette: brush i of 0..14 paints colour i, followed by the empty brush, a
 * blue brush and the meter scale.
 */
#include "controls/display_palette.h"

CDisplayPalette::CDisplayPalette()
    : colours{MakeRgb(255, 0, 0),     MakeRgb(255, 255, 0),   MakeRgb(0, 255, 128),   MakeRgb(0, 0, 255),
              MakeRgb(0, 255, 255),   MakeRgb(255, 255, 128), MakeRgb(255, 255, 255), MakeRgb(0, 255, 0),
              MakeRgb(220, 220, 220), MakeRgb(255, 0, 128),   MakeRgb(255, 255, 255), MakeRgb(255, 0, 255),
              MakeRgb(192, 192, 192), MakeRgb(0, 255, 255),   MakeRgb(0, 0, 0)}
{
    for (int i = 0; i < kColourCount; ++i)
        brushes[static_cast<std::size_t>(i)] = QBrush(ToQColor(colours[static_cast<std::size_t>(i)]));
    brushes[kNoBrush] = QBrush(Qt::NoBrush);
    brushes[kBlueBrush] = QBrush(QColor(21, 141, 243));
    // For k = 0..12, red rises from 10 to 250 at full green, then green falls from 250 to 10 at
    // full red; brushes 29 and 30 are both (250, 250, 0).
    for (int k = 0; k <= 12; ++k) {
        brushes[static_cast<std::size_t>(kScaleFirst + k)] = QBrush(QColor(10 + 20 * k, 250, 0));
        brushes[static_cast<std::size_t>(kScaleFirst + 13 + k)] = QBrush(QColor(250, 250 - 20 * k, 0));
    }
}

const CDisplayPalette& DisplayPalette()
{
    static const CDisplayPalette palette;
    return palette;
}
