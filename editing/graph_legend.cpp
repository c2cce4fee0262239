// The response graph's legend, naming each curve the drawing shows, and the
// crossover's corner handles.
#include "editing/measurement_overlay.h"
#include "editing/response_graph_common.h"

#include <QFont>
#include <QFontMetrics>
#include <QPen>

#include <algorithm>

namespace {

QString StageName(int selectedStage)
{
    if (selectedStage == 1)
        return QStringLiteral("High-pass");
    if (selectedStage == 2)
        return QStringLiteral("Low-pass");
    return QStringLiteral("PEQ %1").arg(selectedStage - 2);
}

} // namespace

std::vector<LegendEntry> GraphLegendEntries(const ResponseTable& table, const GraphDrawInput& input)
{
    using Sample = LegendEntry::Sample;
    std::vector<LegendEntry> entries;
    entries.push_back({QStringLiteral("Output %1").arg(input.outputIndex + 1), kTotalColour, Sample::Line});
    for (int k = 0; k < ResponseTable::kOtherOutputs; ++k) {
        if (table.State(ResponseTable::kColumnFirstOtherOutput + k) == ColumnState::Valid)
            entries.push_back(
                {QStringLiteral("Output %1 crossover").arg(k + 1), kOtherCrossoverColour | 0xFF000000u, Sample::Line});
    }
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
    if (entries.empty())
        return {};
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    constexpr int kSample = 18; // length of a stroke sample
    constexpr int kPad = 4;
    const int rowHeight = fm.height() + 1;
    int textWidth = 0;
    for (const LegendEntry& e : entries)
        textWidth = std::max(textWidth, fm.horizontalAdvance(e.text));
    const int w = kPad + kSample + kPad + textWidth + kPad;
    const int h = kPad + rowHeight * static_cast<int>(entries.size()) + kPad - 1;
    // Clear of the phase scale's labels on the plot's right edge.
    const float right = g.PointX(static_cast<float>(kGraphPoints)) - (phaseShown ? 52.0f : 6.0f);
    const QRectF box(std::floor(right) - w, std::floor(g.originY) + 6, w, h);
    drawn.AddRect(static_cast<float>(box.left()), static_cast<float>(box.top()), static_cast<float>(box.right()),
                  static_cast<float>(box.bottom()));

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Argb(0xFF007F00u), 0.0));
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRect(box);
    p.setFont(font);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        const QRectF row(box.left() + kPad, box.top() + kPad + static_cast<double>(i) * rowHeight, w - 2 * kPad,
                         rowHeight);
        const QRectF sample(row.left(), row.top(), kSample, row.height());
        if (e.sample == LegendEntry::Sample::Area) {
            p.fillRect(sample.adjusted(0, 3, 0, -3), Argb(e.colour));
        } else {
            QPen pen(Argb(e.colour), 2.0);
            pen.setCapStyle(Qt::FlatCap);
            if (e.sample == LegendEntry::Sample::Dashed)
                pen.setDashPattern({2.0, 2.0});
            p.setPen(pen);
            const double y = std::floor(sample.center().y()) + 0.5;
            p.drawLine(QLineF(sample.left(), y, sample.right(), y));
        }
        p.setPen(Qt::white);
        p.drawText(row.adjusted(kSample + kPad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, e.text);
    }
    p.restore();
    return box.toAlignedRect();
}

void DrawCornerHandles(QPainter& p, const CGraphController& controller, int selectedStage, DrawnStrips& drawn)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int s = 0; s < kCrossoverStages; ++s) {
        if (!controller.cornerShown[s])
            continue;
        const HandleRect& r = controller.cornerRect[s];
        drawn.AddRect(r.x, r.y, r.x + r.width, r.y + r.height);
        const QPointF c(r.x + r.width / 2.0f, r.y + r.height / 2.0f);
        const float a = r.width / 2.0f;
        const QPointF diamond[4] = {c + QPointF(0, -a), c + QPointF(a, 0), c + QPointF(0, a), c + QPointF(-a, 0)};
        p.setPen(QPen(Argb(kCornerColour), 1.0));
        p.setBrush(selectedStage == s + 1 ? QBrush(Argb(kCornerColour)) : QBrush(Qt::NoBrush));
        p.drawPolygon(diamond, 4);
    }
    p.restore();
}
