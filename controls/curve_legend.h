#pragma once
// A legend naming the curves of a response graph: one row per curve, a
// sample of its stroke (or of its shaded area) and its name. The output
// page's graph draws it in pixels over its dark plot; the printed report
// draws it in report units on paper. Both name their curves alike.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <vector>

struct LegendEntry {
    enum class Sample { Line, Dashed, Area };
    QString text;
    uint32_t colour; // ARGB
    Sample sample;
};

// How a legend looks on one device; every length is in device pixels.
struct LegendStyle {
    QFont font;
    double sampleLength = 18.0; // the stroke sample left of each name
    double pad = 4.0;           // inside the frame and between sample and name
    double strokeWidth = 2.0;   // of a line or dashed sample
    double frameWidth = 0.0;    // 0: a cosmetic one-pixel frame
    QColor frame;
    QColor ground;
    QColor text;
    bool antialiased = false;
};

// The name of output index o's curve: "Output 1" for o = 0.
QString OutputCurveName(int outputIndex);

// The size the legend of these entries takes on device (its text measured
// there: a printer's fonts need not measure as the screen's).
QSizeF LegendSize(const std::vector<LegendEntry>& entries, const LegendStyle& style, const QPaintDevice* device);

// Draws the legend with its top-left corner at topLeft, as large as
// LegendSize says; returns the rectangle it covers.
QRectF DrawLegend(QPainter& p, QPointF topLeft, const std::vector<LegendEntry>& entries, const LegendStyle& style);
