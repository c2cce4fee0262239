#include "editing/response_graph.h"
#include "editing/response_graph_common.h"

#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "dsp/response.h"
#include "editing/measurement_overlay.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Decade offsets of the vertical grid lines: 36 x log2(1..9), rounded.
constexpr int kDecadeOffsets[9] = {0, 36, 57, 72, 84, 93, 101, 108, 114};
// One decade is 120 grid points (10/3 octaves at 36 points per octave).
constexpr int kDecadePoints = 120;

// Frequency labels and the left edges of their 38-pixel boxes; the grid
// point multiplies the horizontal scale, the constant is the label offset.
struct FreqLabel {
    const char* text;
    float point;
    float offset;
};
constexpr FreqLabel kFreqLabels[] = {
    {"20Hz", 26, 30},  {"50Hz", 72, 36},  {"100Hz", 110, 36}, {"200Hz", 146, 36}, {"500Hz", 192, 36},
    {"1kHz", 230, 36}, {"2kHz", 266, 36}, {"5kHz", 312, 36},  {"10kHz", 350, 36}, {"20kHz", 386, 36},
};

// Curves below -26 dB are drawn at -26 dB, just under the plot frame.
constexpr float kLowestUnit = 440.0f;
// The shaded stage is limited in pixels rather than units (y at most 500).
constexpr float kLowestShadePixel = 500.0f;

float UnitOf(float magnitudeDb)
{
    float u = 180.0f - 10.0f * magnitudeDb;
    if (std::isnan(u))
        u = kLowestUnit;
    // An infinite gain (a pole on the grid) would leave the painter with an
    // unbounded path; keep it well above the image instead.
    return std::clamp(u, -1000.0f, kLowestUnit);
}

} // namespace

void CurvePoints(const GraphGeometry& g, const float* magnitudes, std::vector<QPointF>& out)
{
    out.resize(kGraphPoints);
    for (int i = 0; i < kGraphPoints; ++i)
        out[static_cast<size_t>(i)] = QPointF(g.PointX(static_cast<float>(i)), g.UnitY(UnitOf(magnitudes[i])));
}

namespace {

// The shaded stage is limited in pixels only: its unit is not held at -26 dB
// first, so on a short graph the shade reaches below the curve's floor.
void ShadePoints(const GraphGeometry& g, const float* magnitudes, std::vector<QPointF>& out)
{
    out.resize(kGraphPoints);
    for (int i = 0; i < kGraphPoints; ++i) {
        float y = kLowestShadePixel;
        const float u = 180.0f - 10.0f * magnitudes[i];
        if (!std::isnan(u))
            y = std::min(g.UnitY(std::max(u, -1000.0f)), kLowestShadePixel); // -1000: an infinite gain
        out[static_cast<size_t>(i)] = QPointF(g.PointX(static_cast<float>(i)), y);
    }
}

} // namespace

void CGraphImages::Release()
{
    GraphBackground = QImage();
    GraphCanvas = QImage();
    DbScaleStrip = QImage();
    GraphBase = QImage();
    baseColumns.clear();
    drawnTop.clear();
    drawnBottom.clear();
    graphBackgroundReady = false;
}

void CGraphImages::BuildGraphBackground(int h, int w)
{
    if (graphBackgroundReady)
        return;
    w = std::max(w, 45);
    h = std::max(h, 31);
    QImage source(w, h, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    GraphBackground = source.copy();
    GraphCanvas = source.copy();
    DbScaleStrip = source.copy(0, 0, 36, h);
    GraphBase = QImage();
    baseColumns.clear();
    drawnTop.clear();
    drawnBottom.clear();
    geometry = GraphGeometry::ForClientSize(w, h);

    const QColor darkGreen = Argb(0xFF007F00u);
    const QColor brightGreen = Argb(0xFF00FF00u);
    {
        QPainter p(&GraphBackground);
        p.fillRect(GraphBackground.rect(), Qt::black);
        p.translate(geometry.originX, geometry.originY);
        p.scale(geometry.scaleX, geometry.scaleY);
        // Pens are one grid unit wide, so the grid follows the scale; on a
        // graph much larger than designed they stop at kMaxGridPixels, or
        // the grid would smother the curves.
        constexpr double kMaxGridPixels = 2.5;
        const double rowPen = std::min(1.0, kMaxGridPixels / geometry.scaleY);    // horizontal lines
        const double columnPen = std::min(1.0, kMaxGridPixels / geometry.scaleX); // vertical lines
        const QPen darkRow(darkGreen, rowPen), darkColumn(darkGreen, columnPen);
        const QPen brightRow(brightGreen, rowPen), brightColumn(brightGreen, columnPen);
        p.setPen(darkRow);
        for (int u = 30; u <= 330; u += 30)
            p.drawLine(QLineF(0, u, kGraphPoints, u));
        for (int d = 0; d <= 960; d += kDecadePoints) {
            for (int o : kDecadeOffsets) {
                const int x = d + o;
                if (x >= kGraphPoints)
                    continue;
                p.setPen(o == 0 ? brightColumn : darkColumn);
                p.drawLine(QLineF(x, 0, x, kGraphUnits));
                if (o == 36 || o == 84) { // the 2x and 5x lines get a tick
                    p.setPen(brightColumn);
                    p.drawLine(QLineF(x, 350, x, kGraphUnits));
                }
            }
        }
        // The frame, its sides as the columns and its top and foot as the rows.
        p.setPen(brightRow);
        p.drawLine(QLineF(0, 0, kGraphPoints, 0));
        p.drawLine(QLineF(0, kGraphUnits, kGraphPoints, kGraphUnits));
        p.setPen(brightColumn);
        p.drawLine(QLineF(0, 0, 0, kGraphUnits));
        p.drawLine(QLineF(kGraphPoints, 0, kGraphPoints, kGraphUnits));
    }

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    const QColor yellow = Argb(0xFFFFFF00u);
    {
        QPainter p(&DbScaleStrip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Every label whole on the strip at any size: the font shrinks until
        // the widest label fits (a 38-wide box on the 36-pixel strip cut the
        // "B" of "+18dB" to "E").
        const int stripWidth = DbScaleStrip.width();
        QFont labelFont = font;
        while (labelFont.pixelSize() > 6 &&
               QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("-36dB")) > stripWidth - 2)
            labelFont.setPixelSize(labelFont.pixelSize() - 1);
        p.setFont(labelFont);
        p.setPen(yellow);
        for (int k = 0; k <= 6; ++k) {
            char text[16];
            std::snprintf(text, sizeof text, "%+idB", 18 - 6 * k);
            // One pixel clear of the edge, where antialiasing would bleed.
            const QRectF box(0, k * 60 * geometry.scaleY, stripWidth - 2, 17);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(text));
        }
    }
    {
        QPainter p(&GraphBackground);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(yellow);
        // Ten units under the plot; on a tall graph that would put the
        // labels past the image's foot, so they stay on it.
        const float top = std::min(370.0f * geometry.scaleY, static_cast<float>(h - 17));
        for (const FreqLabel& l : kFreqLabels) {
            const QRectF box(l.point * geometry.scaleX + l.offset, top, 38, 17);
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(l.text));
        }
    }
    graphBackgroundReady = true;
}

void RecomputeDirtyColumns(ResponseTable& table, const CKorvelerDoc& doc, int outputIndex)
{
    // The document holds four channels; columns of outputs beyond them never
    // become Dirty.
    for (int k = 0; k < kChannelCount && k < ResponseTable::kOtherOutputs; ++k) {
        if (table.State(ResponseTable::kColumnFirstOtherOutput + k) == ColumnState::Dirty)
            table.UpdateOtherOutput(k, CrossoverOf(doc, k));
    }
    bool anyDirty = false;
    for (int c = 0; c < ResponseTable::kEditedColumns; ++c)
        anyDirty = anyDirty || table.State(c) == ColumnState::Dirty;
    if (anyDirty)
        table.UpdateEditedOutput(OutputParamsOf(doc, outputIndex));
}

namespace {

// The shown bands' handles; the lower bands are drawn last so they lie on
// top. The selected band's handle is filled.
void DrawHandles(QPainter& p, const CGraphController& controller, const GraphDrawInput& input)
{
    const int selectedBand = input.selectedStage - 3;
    for (int b = std::min(input.bandCount, kGraphMaxBands) - 1; b >= 0; --b) {
        if (!controller.bandVisible[b])
            continue;
        const HandleRect& r = controller.handleRect[b];
        const QRectF rect(r.x, r.y, r.width, r.height);
        const QColor colour = Argb(HandleColor(b));
        if (b == selectedBand) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
        } else {
            p.setPen(QPen(colour, 1.0));
            p.setBrush(Qt::NoBrush);
        }
        if (HandleIsCircle(b))
            p.drawEllipse(rect);
        else
            p.drawRect(rect);
    }
}

// Copies rows top..bottom of the strips from the base to the canvas, a
// memory copy per row (the painter would share a fill this size out over
// the thread pool and wait for it).
void PutBackBase(CGraphImages& images)
{
    QImage& canvas = images.GraphCanvas;
    const QImage& base = images.GraphBase;
    const int w = canvas.width();
    if (images.drawnTop.empty()) {
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(canvas.scanLine(y), base.constScanLine(y), static_cast<size_t>(w) * 4);
        return;
    }
    uchar* bits = canvas.bits();
    const uchar* from = base.constBits();
    const qsizetype stride = canvas.bytesPerLine();
    for (size_t k = 0; k < images.drawnTop.size(); ++k) {
        const int left = static_cast<int>(k) * DrawnStrips::kStripWidth;
        const int width = std::min(DrawnStrips::kStripWidth, w - left);
        for (int y = images.drawnTop[k]; y < images.drawnBottom[k]; ++y) {
            const qsizetype at = y * stride + left * 4;
            std::memcpy(bits + at, from + at, static_cast<size_t>(width) * 4);
        }
    }
}

// The other outputs' columns as the base shows them: each column's state
// and, for a valid one, its values.
std::vector<float> OtherColumns(const ResponseTable& table)
{
    std::vector<float> v;
    for (int k = 0; k < ResponseTable::kOtherOutputs; ++k) {
        const int c = ResponseTable::kColumnFirstOtherOutput + k;
        const bool valid = table.State(c) == ColumnState::Valid;
        v.push_back(valid ? 1.0f : 0.0f);
        if (valid)
            v.insert(v.end(), table.Column(c), table.Column(c) + kGraphPoints);
    }
    return v;
}

QPen CurvePen(uint32_t colour)
{
    QPen pen(Argb(colour), 2.0);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Composes GraphBase when the other outputs' crossovers differ from the
// ones it shows (or there is none yet); the canvas is then copied whole.
void EnsureBase(CGraphImages& images, const ResponseTable& table)
{
    std::vector<float> columns = OtherColumns(table);
    if (!images.GraphBase.isNull() && columns == images.baseColumns)
        return;
    const GraphGeometry& g = images.geometry;
    images.GraphBase = images.GraphBackground.copy();
    QPainter p(&images.GraphBase);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, images.DbScaleStrip);

    const float y0 = g.ZeroDbY();
    p.setPen(QPen(Argb(0xFF00FF00u), 1.0));
    p.drawLine(QLineF(g.originX, y0, g.originX + kGraphPoints * g.scaleX, y0));

    p.setClipRect(QRectF(g.originX, 0, kGraphPoints * g.scaleX, images.GraphBase.height()));
    p.setRenderHint(QPainter::Antialiasing, true);
    // The other outputs' crossovers, faint, for reference.
    p.setPen(CurvePen(kOtherCrossoverColour));
    std::vector<QPointF> pts;
    for (int k = 0; k < ResponseTable::kOtherOutputs; ++k) {
        const int c = ResponseTable::kColumnFirstOtherOutput + k;
        if (table.State(c) != ColumnState::Valid)
            continue;
        CurvePoints(g, table.Column(c), pts);
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
    images.baseColumns = std::move(columns);
    images.drawnTop.clear();
    images.drawnBottom.clear();
}

void ComposeOnThisThread(CGraphImages& images, CGraphController& controller, const IGraphBands& bands,
                         const ResponseTable& table, const GraphDrawInput& input)
{
    const GraphGeometry& g = images.geometry;
    controller.SetGeometry(g);
    QImage& canvas = images.GraphCanvas;
    const int h = canvas.height();

    EnsureBase(images, table);
    PutBackBase(images);
    DrawnStrips drawn(canvas.width(), h);

    QPainter p(&canvas);
    const float y0 = g.ZeroDbY();
    p.setClipRect(QRectF(g.originX, 0, kGraphPoints * g.scaleX, h));
    p.setRenderHint(QPainter::Antialiasing, true);

    std::vector<QPointF> pts;
    // The selected stage as a shaded region down (or up) to the 0 dB line.
    const int stageColumn = input.selectedStage - 1;
    if (input.selectedStage != 0 && table.State(stageColumn) != ColumnState::Inactive) {
        ShadePoints(g, table.Column(stageColumn), pts);
        const QPointF first = pts.front();
        pts.push_back(QPointF(pts[kGraphPoints - 1].x(), y0));
        pts.push_back(QPointF(g.originX, y0));
        pts.push_back(first);
        drawn.AddPolyline(pts);
        for (int i = 0; i < kGraphPoints; ++i) {
            const QPointF& q = pts[static_cast<size_t>(i)];
            drawn.AddRect(static_cast<float>(q.x()), std::min(static_cast<float>(q.y()), y0), static_cast<float>(q.x()),
                          std::max(static_cast<float>(q.y()), y0));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Argb(kSelectedStageColour));
        p.drawPolygon(pts.data(), static_cast<int>(pts.size()), Qt::OddEvenFill);
        p.setBrush(Qt::NoBrush);
    }

    // The output's whole response.
    float total[kGraphPoints];
    for (int i = 0; i < kGraphPoints; ++i)
        total[i] = table.SumOutputResponse(i);
    CurvePoints(g, total, pts);
    drawn.AddPolyline(pts);
    p.setPen(CurvePen(kTotalColour));
    p.drawPolyline(pts.data(), static_cast<int>(pts.size()));

    if (input.views && input.views->shown.Any())
        DrawViewCurves(p, g, *input.views, pts, drawn);
    if (input.overlay)
        DrawMeasurementOverlay(p, g, *input.overlay, pts, drawn);

    images.legendRect =
        DrawGraphLegend(p, g, GraphLegendEntries(table, input), input.views && input.views->shown.phase, drawn);

    // The crossover's corners sit on their stages' curves.
    float cornerDb[kCrossoverStages] = {0.0f, 0.0f};
    for (int s = 0; s < kCrossoverStages; ++s) {
        const int column = ResponseTable::kColumnHighPass + s;
        const int point = std::clamp(bands.Corner(s).freq - kGraphFirstFreqIndex, 0, kGraphPoints - 1);
        if (table.State(column) != ColumnState::Inactive)
            cornerDb[s] = table.Column(column)[point];
    }
    controller.UpdateCorners(bands, cornerDb);
    DrawCornerHandles(p, controller, input.selectedStage, drawn);

    // Handles, crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
    controller.UpdateHandles(bands, input.bandCount);
    for (int b = 0; b < std::min(input.bandCount, kGraphMaxBands); ++b) {
        if (!controller.bandVisible[b])
            continue;
        const HandleRect& r = controller.handleRect[b];
        drawn.AddRect(r.x, r.y, r.x + r.width, r.y + r.height);
    }
    DrawHandles(p, controller, input);
    drawn.Store(images);
}

} // namespace

void ComposeGraph(CGraphImages& images, CGraphController& controller, const IGraphBands& bands,
                  const ResponseTable& table, const GraphDrawInput& input)
{
    // The raster engine shares each wide fill out over the global thread
    // pool and waits for the pieces, unless it already runs on one of the
    // pool's threads; the hand-offs cost more than they save on a graph this
    // size, so the whole drawing goes to one pool thread and the caller
    // waits for it.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        ComposeOnThisThread(images, controller, bands, table, input);
        return;
    }
    QSemaphore done;
    pool->start([&] {
        ComposeOnThisThread(images, controller, bands, table, input);
        done.release();
    });
    done.acquire();
}
