/*
 * Reads an output's measurement and target curves onto the grid, levels them and draws them.
 * LoadOutputCurves reads the files and gathers their errors; ComputeMeasurementOverlay turns that
 * result and the output's current values into a MeasurementOverlay; DrawMeasurementOverlay paints
 * it, reusing the caller's point buffer for each curve.
 */
#include "editing/measurement_overlay.h"

#include "dsp/peq_fit.h"
#include "editing/response_graph_common.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

QString FileError(const std::string& path, const MeasurementRead& r)
{
    return QString::fromStdString(path + ": " + MeasurementErrorText(r.status, r.line));
}

// Mean of db over first..last inclusive; an empty range (last below first) gives 0, so the curve
// is not shifted.
double MeanOver(const GridDb& db, int first, int last)
{
    double sum = 0.0;
    for (int i = first; i <= last; ++i)
        sum += db[static_cast<std::size_t>(i)];
    return last >= first ? sum / (last - first + 1) : 0.0;
}

void DrawPart(QPainter& p, const GraphGeometry& g, const GridDb& db, int first, int last, std::vector<QPointF>& pts,
              DrawnStrips& drawn)
{
    CurvePoints(g, db.data(), pts);
    // CurvePoints fills pts for the whole grid; only points first..last are copied and drawn.
    std::vector<QPointF> part(pts.begin() + first, pts.begin() + last + 1);
    drawn.AddPolyline(part);
    p.drawPolyline(part.data(), static_cast<int>(part.size()));
}

} // namespace

OutputCurves LoadOutputCurves(const OutputCurveFiles& files)
{
    OutputCurves c;
    c.files = files;
    // The tilt stands as the target unless a target file reads.
    c.target = TiltTarget(files.tiltDbPerOctave);
    if (!files.measurement.empty()) {
        const MeasurementRead r = ReadMeasurementFile(files.measurement);
        if (r.Ok())
            c.measured = CurveOnGrid(r.curve);
        else
            c.error = FileError(files.measurement, r);
    }
    // A target that fails to read keeps the tilt; its error is joined to any measurement error by
    // a newline.
    if (!files.target.empty()) {
        const MeasurementRead r = ReadMeasurementFile(files.target);
        if (r.Ok())
            c.target = CurveOnGrid(r.curve);
        else
            c.error += (c.error.isEmpty() ? QString() : QStringLiteral("\n")) + FileError(files.target, r);
    }
    return c;
}

void ComputeMeasurementOverlay(const OutputPathParams& output, const OutputCurves& curves, MeasurementOverlay& out)
{
    out.shown = curves.measured.has_value();
    if (!out.shown)
        return;
    const GridCurve& measured = *curves.measured;
    PredictedResponse(output, measured, out.predictedDb);
    double fromHz, toHz;
    DefaultFitRange(output.filters.crossover, fromHz, toHz);
    int first, last;
    ScoredPoints(fromHz, toHz, first, last);
    // The scored range is cut to the points the measurement covers; if they do not overlap, last
    // falls below first and the predicted shift is 0.
    first = std::max(first, measured.first);
    last = std::min(last, measured.last);
    // Measured and predicted take the same shift, so their difference stays as it was; the target
    // is shifted by its own mean over the part of the range it covers.
    const double shift = MeanOver(out.predictedDb, first, last);
    const double targetShift =
        MeanOver(curves.target.db, std::max(first, curves.target.first), std::min(last, curves.target.last));
    for (std::size_t i = 0; i < out.predictedDb.size(); ++i) {
        out.predictedDb[i] = static_cast<float>(out.predictedDb[i] - shift);
        out.measuredDb[i] = static_cast<float>(measured.db[i] - shift);
        out.targetDb[i] = static_cast<float>(curves.target.db[i] - targetShift);
    }
    // The drawn span is the whole measurement, not just the scored range.
    out.first = measured.first;
    out.last = measured.last;
}

void DrawMeasurementOverlay(QPainter& p, const GraphGeometry& g, const MeasurementOverlay& overlay,
                            std::vector<QPointF>& pts, DrawnStrips& drawn)
{
    if (!overlay.shown || overlay.last < overlay.first)
        return;
    // Width 0 is Qt's cosmetic pen, one pixel whatever the transform.
    QPen pen(QColor::fromRgba(kTargetColour), 0.0);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    // The target is drawn over the whole grid, the other two only over the measurement's points.
    DrawPart(p, g, overlay.targetDb, 0, kGridPoints - 1, pts, drawn);
    pen.setStyle(Qt::SolidLine);
    pen.setColor(QColor::fromRgba(kMeasuredColour));
    p.setPen(pen);
    DrawPart(p, g, overlay.measuredDb, overlay.first, overlay.last, pts, drawn);
    pen.setColor(QColor::fromRgba(kPredictedColour));
    pen.setWidthF(1.5);
    p.setPen(pen);
    DrawPart(p, g, overlay.predictedDb, overlay.first, overlay.last, pts, drawn);
}
