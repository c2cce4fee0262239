// The optional views on the response graph: their curves computed from the
// document, and drawn over the output's total.
#include "editing/response_graph_common.h"

#include "document/korveler_doc.h"
#include "document/output_response.h"

#include <QFont>
#include <QPen>

#include <cstdio>

void ComputeViewCurves(const CKorvelerDoc& doc, int outputIndex, const GraphViews& views, GraphViewCurves& curves)
{
    curves.shown = views;
    if (views.realised || views.phase) {
        OutputResponse r;
        ComputeOutputResponse(OutputPathOf(doc, outputIndex), r);
        curves.realisedDb = r.realisedDb;
        curves.phaseDeg = r.phaseDeg;
    }
    if (views.sum) {
        GridComplex sum;
        SumOfOutputs(OutputPathOf(doc, 0), OutputPathOf(doc, 1), sum);
        MagnitudeDb(sum, curves.sumDb);
    }
}

namespace {

// Phase is on a scale of its own: +180 degrees at the top of the plot, -180
// at its bottom, one grid unit per degree.
float PhaseY(const GraphGeometry& g, float degrees) { return g.UnitY(static_cast<float>(kGraphZeroUnit) - degrees); }

// The phase curve, broken where it wraps (a step of more than 180 degrees
// between neighbouring points), so no line crosses the plot at a wrap.
void DrawPhase(QPainter& p, const GraphGeometry& g, const GridDb& phase, std::vector<QPointF>& pts, DrawnStrips& drawn)
{
    auto flush = [&] {
        if (pts.size() > 1) {
            drawn.AddPolyline(pts);
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        }
        pts.clear();
    };
    pts.clear();
    for (int i = 0; i < kGraphPoints; ++i) {
        const float d = phase[static_cast<size_t>(i)];
        if (!std::isfinite(d) || (!pts.empty() && std::fabs(d - phase[static_cast<size_t>(i - 1)]) > 180.0f)) {
            flush();
            if (!std::isfinite(d))
                continue;
        }
        pts.emplace_back(g.PointX(static_cast<float>(i)), PhaseY(g, d));
    }
    flush();
}

// Ticks every 90 degrees on the plot's right edge with their labels left of
// them, in the phase curve's colour and the graph's font.
void DrawPhaseScale(QPainter& p, const GraphGeometry& g, DrawnStrips& drawn)
{
    const float right = g.PointX(static_cast<float>(kGraphPoints));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QPen(Argb(kPhaseColour), 0.0));
    for (int deg = 180; deg >= -180; deg -= 90) {
        const float y = PhaseY(g, static_cast<float>(deg));
        p.drawLine(QLineF(right - 6, y, right, y));
        drawn.AddRect(right - 6, y, right, y);
        char text[16];
        std::snprintf(text, sizeof text, deg == 0 ? "%d\u00B0" : "%+d\u00B0", deg);
        // Labels of the end ticks stay inside the plot.
        const float top = std::clamp(y - 8.5f, g.originY + 1.0f, g.UnitY(kGraphUnits) - 18.0f);
        const QRectF box(right - 48, top, 40, 17);
        drawn.AddRect(static_cast<float>(box.left()), top, static_cast<float>(box.right()),
                      static_cast<float>(box.bottom()));
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(text));
    }
}

} // namespace

void DrawViewCurves(QPainter& p, const GraphGeometry& g, const GraphViewCurves& views, std::vector<QPointF>& pts,
                    DrawnStrips& drawn)
{
    QPen pen(Qt::white, 0.0); // cosmetic: the rasteriser's cheap one-pixel path
    if (views.shown.sum) {
        pen.setColor(Argb(kSumColour));
        p.setPen(pen);
        CurvePoints(g, views.sumDb.data(), pts);
        drawn.AddPolyline(pts);
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
    if (views.shown.realised) {
        pen.setColor(Argb(kRealisedColour));
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        CurvePoints(g, views.realisedDb.data(), pts);
        drawn.AddPolyline(pts);
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        pen.setStyle(Qt::SolidLine);
    }
    if (views.shown.phase) {
        pen.setColor(Argb(kPhaseColour));
        p.setPen(pen);
        DrawPhase(p, g, views.phaseDeg, pts, drawn);
        DrawPhaseScale(p, g, drawn);
    }
}
