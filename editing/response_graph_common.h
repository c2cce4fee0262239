#pragma once
// What the response graph's source files share (response_graph.cpp,
// response_graph_views.cpp); not for other users.
#include "controls/curve_legend.h"
#include "editing/response_graph.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline QColor Argb(uint32_t v) { return QColor::fromRgba(v); }

// Colours of what the graph draws, shared by the drawing and its legend.
constexpr uint32_t kTotalColour = 0xFFFF0000u;          // the output's whole response
constexpr uint32_t kOtherCrossoverColour = 0x8000C0C0u; // the other outputs' crossovers, faint
constexpr uint32_t kSelectedStageColour = 0x80C0C0C0u;  // the selected stage's shaded area
constexpr uint32_t kCornerColour = 0xFFFFA040u;         // the crossover's corner handles
constexpr uint32_t kRealisedColour = 0xFFFFFFFFu;       // dashed
constexpr uint32_t kPhaseColour = 0xFFFF40FFu;
constexpr uint32_t kSumColour = 0xFF4090FFu;
constexpr uint32_t kMeasuredColour = 0xFFB0B0B0u;  // grey: what the microphone heard
constexpr uint32_t kPredictedColour = 0xFFFFD040u; // amber: what it will hear
constexpr uint32_t kTargetColour = 0xFF60E060u;    // green, dashed

// The points of a curve of kGraphPoints magnitudes (dB) on the graph; below
// -26 dB it runs along the plot's floor.
void CurvePoints(const GraphGeometry& g, const float* magnitudes, std::vector<QPointF>& out);

// Where the drawing put pixels over the base, per column strip of
// kStripWidth pixels: rows top..bottom (exclusive), clipped to the image.
// Antialiased two-pixel strokes reach a pixel and a half from their
// centre line; kMargin keeps a little more.
class DrawnStrips {
public:
    static constexpr int kStripWidth = 32;
    static constexpr float kMargin = 3.0f;

    DrawnStrips(int w, int h) : m_w(w), m_h(h), m_top(Strips(w), h), m_bottom(Strips(w), 0) {}

    void AddRect(float x0, float y0, float x1, float y1)
    {
        const int left = std::clamp(static_cast<int>(std::floor(x0 - kMargin)), 0, m_w - 1);
        const int right = std::clamp(static_cast<int>(std::ceil(x1 + kMargin)), 0, m_w - 1);
        const int top = std::clamp(static_cast<int>(std::floor(y0 - kMargin)), 0, m_h);
        const int bottom = std::clamp(static_cast<int>(std::ceil(y1 + kMargin)) + 1, 0, m_h);
        if (top >= bottom)
            return;
        for (int k = left / kStripWidth; k <= right / kStripWidth; ++k) {
            m_top[static_cast<size_t>(k)] = std::min(m_top[static_cast<size_t>(k)], top);
            m_bottom[static_cast<size_t>(k)] = std::max(m_bottom[static_cast<size_t>(k)], bottom);
        }
    }
    void AddPolyline(const std::vector<QPointF>& pts)
    {
        for (size_t i = 1; i < pts.size(); ++i) {
            const QPointF& a = pts[i - 1];
            const QPointF& b = pts[i];
            AddRect(static_cast<float>(std::min(a.x(), b.x())), static_cast<float>(std::min(a.y(), b.y())),
                    static_cast<float>(std::max(a.x(), b.x())), static_cast<float>(std::max(a.y(), b.y())));
        }
    }
    void Store(CGraphImages& images) const
    {
        images.drawnTop = m_top;
        images.drawnBottom = m_bottom;
    }

private:
    static size_t Strips(int w) { return static_cast<size_t>((w + kStripWidth - 1) / kStripWidth); }

    int m_w;
    int m_h;
    std::vector<int> m_top;
    std::vector<int> m_bottom;
};

// The optional views' curves, one device pixel wide: over the red total,
// the realised total dashed, then the sum and the phase (with its scale on
// the plot's right edge). pts is scratch space; drawn learns what was drawn.
void DrawViewCurves(QPainter& p, const GraphGeometry& g, const GraphViewCurves& views, std::vector<QPointF>& pts,
                    DrawnStrips& drawn);

// What the drawing shows, named: the output's total, the other outputs'
// crossovers, the selected stage, the optional views and the measurement.
std::vector<LegendEntry> GraphLegendEntries(const ResponseTable& table, const GraphDrawInput& input);

// The legend in the plot's top right corner, over a dark ground so that it
// reads over the grid; drawn learns where. Returns its rectangle.
QRect DrawGraphLegend(QPainter& p, const GraphGeometry& g, const std::vector<LegendEntry>& entries, bool phaseShown,
                      DrawnStrips& drawn);

// The crossover's corner handles: diamonds in the corner colour, the
// selected stage's filled.
void DrawCornerHandles(QPainter& p, const CGraphController& controller, int selectedStage, DrawnStrips& drawn);
