#pragma once
// The program's fixed display colours and brushes: state colours of the
// owner-drawn buttons and the green-yellow-red meter scale. One object for the
// whole run, built on first use (the start-up code touches it once).
#include "controls/colour_helpers.h"

#include <QBrush>
#include <array>

struct CDisplayPalette {
    static constexpr int kColourCount = 15;
    static constexpr int kBrushCount = 43;
    // Brush 15 is deliberately empty (Qt::NoBrush): "draw no background".
    static constexpr int kNoBrush = 15;
    static constexpr int kBlueBrush = 16;
    // Brushes 17..42: one 26-step scale from green through yellow to red.
    static constexpr int kScaleFirst = 17;
    static constexpr int kScaleSteps = 26;

    std::array<ColorRef, kColourCount> colours{};
    std::array<QBrush, kBrushCount> brushes{};

    CDisplayPalette();
    QColor Colour(int index) const { return ToQColor(colours.at(static_cast<std::size_t>(index))); }
    const QBrush& Brush(int index) const { return brushes.at(static_cast<std::size_t>(index)); }
};

// The one palette of the program.
const CDisplayPalette& DisplayPalette();
