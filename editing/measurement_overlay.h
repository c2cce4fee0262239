#pragma once
// A measurement on an output's response graph: the measurement itself (a
// thin curve), the prediction (the measurement through the output's whole
// chain as the unit realises it, so it follows every handle moved) and the
// target (dashed). Levels are relative: the prediction is drawn with its
// mean over the output's pass band at 0 dB, the measurement with the same
// shift, and the target with its own mean there at 0 dB, since the fit
// leaves the level to the output gain.
#include "document/curve_sidecar.h"
#include "dsp/measurement_file.h"
#include "dsp/realised_response.h"

#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QPointF;
struct GraphGeometry;
class DrawnStrips;

// The curves of one output read from their files, and what went wrong.
struct OutputCurves {
    OutputCurveFiles files;            // the files these were read from
    std::optional<GridCurve> measured; // none, or not readable
    GridCurve target;                  // the target file, or the tilt
    QString error;                     // empty when every file named was read
};
OutputCurves LoadOutputCurves(const OutputCurveFiles& files);

struct MeasurementOverlay {
    bool shown = false;
    GridDb measuredDb{}, predictedDb{}, targetDb{};
    int first = 0, last = -1; // points the measurement covers
};
// The overlay for the output's values as they are now; not shown without a
// measurement.
void ComputeMeasurementOverlay(const OutputPathParams& output, const OutputCurves& curves, MeasurementOverlay& out);

void DrawMeasurementOverlay(QPainter& p, const GraphGeometry& g, const MeasurementOverlay& overlay,
                            std::vector<QPointF>& pts, DrawnStrips& drawn);
