// The response graph's legend, naming each curve the drawing shows, and the
// crossover's corner handles.
#include "editing/measurement_overlay.h"
#include "editing/response_graph_common.h"

#include <QFont>
#include <QPen>

#include <algorithm>

namespace {

// Stage 1 is the high-pass, 2 the low-pass, and each later stage a PEQ band numbered from 1: stage
// 3 gives "PEQ 1", stage 5 "PEQ 3".
QString StageName(int selectedStage)
{
    if (selectedStage == 1)
        return QStringLiteral("High-pass");
    if (selectedStage == 2)
        return QStringLiteral("Low-pass");
    return QStringLiteral("PEQ %1").arg(selectedStage - 2);
}

} // namespace

// Entries come in a fixed order: this output's total, the other outputs' crossovers, the selected
// stage, the switched-on views, then the three overlay curves.
std::vector<LegendEntry> GraphLegendEntries(const ResponseTable& table, const GraphDrawInput& input)
{
    using Sample = LegendEntry::Sample;
    std::vector<LegendEntry> entries;
    entries.push_back({OutputCurveName(input.outputIndex), kTotalColour, Sample::Line});
    for (int k = 0; k < ResponseTable::kOtherOutputs; ++k) {
        // Only an other-output column whose state is Valid gets an entry; a column still Dirty or
        // left Inactive has no curve to name.
        if (table.State(ResponseTable::kColumnFirstOtherOutput + k) == ColumnState::Valid)
            entries.push_back(
                {OutputCurveName(k) + QStringLiteral(" crossover"), kOtherCrossoverColour | 0xFF000000u, Sample::Line});
    }
    // Stage s is response column s - 1, so the high-pass is column 0 and PEQ band 1 is column 2;
    // stage 0 means none is selected, and a stage whose column is Inactive is left out.
    if (input.selectedStage != 0 && table.State(input.selectedStage - 1) != ColumnState::Inactive)
        entries.push_back({StageName(input.selectedStage), kSelectedStageColour, Sample::Area});
    if (input.views) {
        const GraphViews& shown = input.views->shown;
        if (shown.realised)
            entries.push_back({QStringLiteral("Realised"), kRealisedColour, Sample::Dashed});
        if (shown.sum)
            entries.push_back({QStringLiteral("Sum of outputs"), kSumColour, Sample::Line});
        if (shown.phase)
            entries.push_back({QStringLiteral("Phase"), kPhaseColour, Sample::Line});
    }
    // The overlay's three curves are named together, and only while it is shown.
    if (input.overlay && input.overlay->shown) {
        entries.push_back({QStringLiteral("Target"), kTargetColour, Sample::Dashed});
        entries.push_back({QStringLiteral("Measured"), kMeasuredColour, Sample::Line});
        entries.push_back({QStringLiteral("Predicted"), kPredictedColour, Sample::Line});
    }
    return entries;
}

QRect DrawGraphLegend(QPainter& p, const GraphGeometry& g, const std::vector<LegendEntry>& entries, bool phaseShown,
                      DrawnStrips& drawn)
{
    // Nothing is drawn or recorded for an empty list, and an empty rect is returned.
    if (entries.empty())
        return {};
    LegendStyle style;
    style.font = QFont(QStringLiteral("Arial"));
    style.font.setPixelSize(11);
    style.frame = Argb(0xFF007F00u);
    style.ground = QColor(0, 0, 0, 200);
    style.text = Qt::white;
    const QSizeF size = LegendSize(entries, style, p.device());
    // Clear of the phase scale's labels on the plot's right edge.
    const float right = g.PointX(static_cast<float>(kGraphPoints)) - (phaseShown ? 52.0f : 6.0f);
    const QPointF topLeft(std::floor(right) - size.width(), std::floor(g.originY) + 6);
    // The box is added to drawn before it is painted, as the handles and overlay curves are.
    drawn.AddRect(static_cast<float>(topLeft.x()), static_cast<float>(topLeft.y()),
                  static_cast<float>(topLeft.x() + size.width()), static_cast<float>(topLeft.y() + size.height()));
    return DrawLegend(p, topLeft, entries, style).toAlignedRect();
}

void DrawCornerHandles(QPainter& p, const CGraphController& controller, int selectedStage, DrawnStrips& drawn)
{
    // Save and restore keep the pen, brush and antialiasing set here from reaching later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int s = 0; s < kCrossoverStages; ++s) {
        if (!controller.cornerShown[s])
            continue;
        const HandleRect& r = controller.cornerRect[s];
        drawn.AddRect(r.x, r.y, r.x + r.width, r.y + r.height);
        const QPointF c(r.x + r.width / 2.0f, r.y + r.height / 2.0f);
        // Half the width serves both axes, so the diamond fits the rect's width: a 10 x 10 rect at
        // (0, 0) gives corners (5, 0), (10, 5), (5, 10) and (0, 5).
        const float a = r.width / 2.0f;
        const QPointF diamond[4] = {c + QPointF(0, -a), c + QPointF(a, 0), c + QPointF(0, a), c + QPointF(-a, 0)};
        p.setPen(QPen(Argb(kCornerColour), 1.0));
        // Corner s is filled when stage s + 1 is selected; the others are drawn as outlines.
        p.setBrush(selectedStage == s + 1 ? QBrush(Argb(kCornerColour)) : QBrush(Qt::NoBrush));
        p.drawPolygon(diamond, 4);
    }
    p.restore();
}
