/*
 * Maps the response graph's grid to pixels and turns mouse events into band and crossover edits.
 * ForClientSize fixes the scale; UpdateHandles and UpdateCorners place the hit rectangles, which
 * must be current before MouseMove tests them. The mouse handlers drive a state machine in
 * hoverCode: hover codes, plus kDragOffset while a left drag runs, or kDragWidth for a right drag.
 * Each returns GraphEffect bits for the page to act on, and all stores go through IGraphBands.
 */
#include "editing/graph_controller.h"

#include <algorithm>
#include <iterator>

namespace {

// Indexed only through HandleColor.
constexpr uint32_t kHandlePalette[8] = {
    0xFFFFFF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFC0C0C0u,
};

// With kDragOffset 64, handle drags are 65..93, corner hovers 40..41 and corner drags 104..105.
bool IsHandleHover(int code) { return code >= 1 && code <= 29; }
bool IsHandleDrag(int code) { return code >= 1 + kDragOffset && code <= 29 + kDragOffset; }
bool IsCornerHover(int code) { return code >= kHoverCorner && code < kHoverCorner + kCrossoverStages; }
bool IsCornerDrag(int code) { return code >= kDragCorner && code < kDragCorner + kCrossoverStages; }

} // namespace

GraphGeometry GraphGeometry::ForClientSize(int w, int h)
{
    GraphGeometry g;
    // The constants are 1/420 and 1/360, giving pixels per grid point and per tenth of a dB: a 464
    // x 390 client area gives 1.0 for both.
    g.scaleX = static_cast<float>(w - 44) * 0.0023809525f;
    g.scaleY = static_cast<float>(h - 30) * 0.0027777778f;
    g.originX = 36.0f;
    g.originY = 6.0f;
    return g;
}

uint32_t HandleColor(int band)
{
    if (band < 0)
        return kHandlePalette[0];
    // Bands 0..6 use entries 0..6; from band 7 on the entry is (band + 1) % 8, so band 7 takes
    // entry 0, band 14 entry 7 and band 15 entry 0 again. Negative bands take entry 0.
    return band < 7 ? kHandlePalette[band] : kHandlePalette[(band + 1) % 8];
}

bool HandleIsCircle(int band) { return band >= 7; }

// Every band starts shown.
CGraphController::CGraphController() { std::fill(std::begin(bandVisible), std::end(bandVisible), 1); }

void CGraphController::UpdateHandles(const IGraphBands& bands, int bandCount)
{
    bandCount = std::min(bandCount, kGraphHandleCount);
    for (int b = bandCount - 1; b >= 0; --b) {
        const BandValues v = bands.Band(b);
        HandleRect& r = handleRect[b];
        // Gain grows upwards, so it is subtracted from the zero unit: +6 dB (gain 60) lands on
        // unit 120, that is y = 6 + 120 * scaleY.
        const float cx = static_cast<float>(v.freq - kGraphFirstFreqIndex) * m_geometry.scaleX + m_geometry.originX;
        const float cy = static_cast<float>(kGraphZeroUnit - v.gain) * m_geometry.scaleY + m_geometry.originY;
        r.x = cx - r.width / 2.0f;
        r.y = cy - r.height / 2.0f;
    }
}

void CGraphController::UpdateCorners(const IGraphBands& bands, const float levelDb[kCrossoverStages])
{
    const float left = m_geometry.PointX(0.0f);
    const float right = m_geometry.PointX(static_cast<float>(kGraphPoints - 1));
    const float top = m_geometry.UnitY(0.0f);
    const float bottom = m_geometry.UnitY(static_cast<float>(kGraphUnits));
    for (int s = 0; s < kCrossoverStages; ++s) {
        const CornerValues v = bands.Corner(s);
        cornerShown[s] = v.freq >= 0;
        if (!cornerShown[s])
            continue;
        float level = levelDb[s];
        // The check fails for NaN as well, so a NaN level also takes the floor, which the clamp
        // below pins to the plot's bottom edge.
        if (!(level > -1000.0f && level < 1000.0f))
            level = -1000.0f; // a notch's -inf or a NaN: the plot's floor
        const float cx = std::clamp(m_geometry.PointX(static_cast<float>(v.freq - kGraphFirstFreqIndex)), left, right);
        // The level is in dB and the grid in tenths, hence the factor 10: -3 dB lands on unit 210.
        const float cy = std::clamp(m_geometry.UnitY(static_cast<float>(kGraphZeroUnit) - 10.0f * level), top, bottom);
        HandleRect& r = cornerRect[s];
        r.x = cx - r.width / 2.0f;
        r.y = cy - r.height / 2.0f;
    }
}

unsigned CGraphController::MouseMove(float px, float py, bool inside, const GraphKeys& keys, IGraphBands& bands,
                                     int bandCount)
{
    // Recomputed on every move; Ctrl is tested after Shift, so with both held it wins.
    modifierMode = 0;
    if (!inside) {
        // Leaving the area clears hoverCode, which also drops any drag in progress.
        hoverCode = 0;
        return GraphDefault;
    }
    if (keys.shift)
        modifierMode = 1;
    if (keys.ctrl)
        modifierMode = 2;

    // Walk from the top band down so that, where handles overlap, the lowest
    // band number is the one left in hit.
    int hit = 0;
    // Hit testing covers no more bands than the document can hold and than there are handle
    // rectangles.
    const int count = std::min({bandCount, kGraphMaxBands, kGraphHandleCount});
    for (int b = count - 1; b >= 0; --b) {
        if (bandVisible[b] && handleRect[b].Contains(px, py))
            hit = b + 1;
    }

    // While a drag runs with a button held, the hit found above is ignored and the drag keeps its
    // code.
    if (hoverCode > kDragOffset && (keys.leftDown || keys.rightDown))
        return DragHandle(px, py, keys, bands) | GraphDefault;

    // A drag whose button was released outside the page ends here.
    hoverCode = hit;
    // The crossover's corners lie under the bands' handles.
    for (int s = kCrossoverStages - 1; hit == 0 && s >= 0; --s) {
        if (cornerShown[s] && cornerRect[s].Contains(px, py))
            hoverCode = kHoverCorner + s;
    }
    // The scale strips respond only while a band is selected: the dB strip left of the plot's
    // origin, the frequency strip below the plot.
    if (hoverCode == 0 && selectedStage > 2) {
        if (px < m_geometry.originX - 2.0f)
            hoverCode = kHoverDbStrip;
        else if (px > m_geometry.originX + 1.0f && py > kGraphUnits * m_geometry.scaleY + m_geometry.originY)
            hoverCode = kHoverFreqStrip;
    }
    return GraphDefault | GraphUpdateCursor;
}

void CGraphController::RecordDragStart(int px, int py, const IGraphBands& bands)
{
    dragStartX = px;
    dragStartY = py;
    // Only a selected band records start values; the strip drags move relative to them.
    if (selectedStage > 2) {
        const BandValues v = bands.Band(selectedStage - 3);
        dragStartFreq = v.freq;
        dragStartGain = v.gain;
        dragStartWidth = v.width;
    }
}

unsigned CGraphController::LeftDown(int px, int py, const IGraphBands& bands)
{
    // Only hover codes 1..63 start a left drag.
    if (hoverCode <= 0 || hoverCode >= kDragOffset)
        return GraphDefault;
    // Band handle h selects stage h + 2, that is band h - 1; over a strip the selection stays as
    // it was.
    if (hoverCode < 30)
        selectedStage = hoverCode + 2;
    else if (IsCornerHover(hoverCode))
        selectedStage = hoverCode - kHoverCorner + 1; // 1 high-pass, 2 low-pass
    // Adding the offset turns the hover code into its drag code: 32 becomes 96, 40 becomes 104.
    hoverCode += kDragOffset;
    RecordDragStart(px, py, bands);
    return GraphFocusGraph | GraphEnsureVisible | GraphRefreshRows | GraphRedraw | GraphUpdateCursor;
}

unsigned CGraphController::LeftUp()
{
    if (hoverCode > kDragOffset) {
        hoverCode -= kDragOffset;
        return GraphUpdateCursor;
    }
    return GraphDefault;
}

unsigned CGraphController::RightDown(int px, int py, const IGraphBands& bands)
{
    // Right-clicking on nothing opens the context menu; over the frequency strip it starts a width
    // drag.
    if (hoverCode == 0)
        return GraphContextMenu;
    if (hoverCode == kHoverFreqStrip) {
        hoverCode = kDragWidth;
        RecordDragStart(px, py, bands);
        return GraphUpdateCursor;
    }
    return GraphDefault;
}

unsigned CGraphController::RightUp()
{
    if (hoverCode == kDragWidth) {
        hoverCode = kHoverFreqStrip;
        return GraphUpdateCursor;
    }
    return GraphDefault;
}

unsigned CGraphController::Wheel(int delta, IGraphBands& bands)
{
    // The wheel acts only during a left drag with a band selected.
    if (hoverCode < 1 + kDragOffset || selectedStage < 3)
        return GraphDefault;
    const int b = selectedStage - 3;
    const BandValues v = bands.Band(b);
    const BandRanges r = bands.Ranges(v.type);
    // A width above the type's maximum is left as it is.
    if (v.width > r.widthMax)
        return GraphDefault;
    // Wheel forward narrows towards a smaller index (a higher Q).
    const int w = std::clamp(delta > 0 ? v.width - 1 : v.width + 1, r.widthMin, r.widthMax);
    // The band is marked dirty even when the width was already at its limit.
    unsigned effects = GraphDefault | GraphBandDirty | GraphRedraw;
    if (w != v.width) {
        bands.StoreWidth(w, b);
        effects |= GraphWidthText;
    }
    return effects;
}

unsigned CGraphController::DragCorner(float px, IGraphBands& bands)
{
    const int stage = hoverCode - kDragCorner;
    const CornerValues v = bands.Corner(stage);
    if (v.freq < 0)
        return GraphNone;
    // The corner follows the pointer across, as a band's handle does.
    int nf = static_cast<int>((px - m_geometry.originX) * (1.0f / m_geometry.scaleX)) + kGraphFirstFreqIndex;
    nf = std::clamp(nf, v.freqMin, v.freqMax);
    if (nf == v.freq)
        return GraphNone;
    bands.StoreCornerFreq(nf, stage);
    return GraphCornerText | GraphCornerDirty | GraphRedraw;
}

unsigned CGraphController::DragHandle(float px, float py, const GraphKeys& keys, IGraphBands& bands)
{
    if (IsCornerDrag(hoverCode))
        return DragCorner(px, bands);
    // Codes below 30 are not drags, and width or position changes need a selected band.
    if (hoverCode < 30 || selectedStage < 3)
        return GraphNone;
    const int b = selectedStage - 3;
    const BandValues v = bands.Band(b);
    const BandRanges r = bands.Ranges(v.type);

    if (hoverCode == kDragWidth) {
        if (v.width > r.widthMax)
            return GraphBandDirty | GraphRedraw;
        // One width step per 4 grid points, that is per 1/9 octave of travel.
        int w = static_cast<int>((px - static_cast<float>(dragStartX)) / (4.0f * m_geometry.scaleX)) + dragStartWidth;
        w = std::clamp(w, r.widthMin, r.widthMax);
        unsigned effects = GraphBandDirty | GraphRedraw;
        if (w != v.width) {
            bands.StoreWidth(w, b);
            effects |= GraphWidthText;
        }
        return effects;
    }

    const float invX = 1.0f / m_geometry.scaleX;
    const float invY = 1.0f / m_geometry.scaleY;
    int nf = static_cast<int>((px - m_geometry.originX) * invX) + kGraphFirstFreqIndex;
    // y is inverted as in UpdateHandles: a pointer below the origin lowers the gain.
    int ng = static_cast<int>(static_cast<float>(kGraphZeroUnit) - (py - m_geometry.originY) * invY);
    // Ctrl wins over Shift, as it does for the cursor: with both held the
    // handle still moves, horizontally.
    if (keys.ctrl)
        ng = v.gain;
    else if (keys.shift)
        nf = v.freq;
    // The scale strips move relative to where the drag began.
    if (hoverCode == kDragFreqStrip) {
        ng = v.gain;
        nf = static_cast<int>((px - static_cast<float>(dragStartX)) * invX) + dragStartFreq;
    } else if (hoverCode == kDragDbStrip) {
        nf = v.freq;
        ng = dragStartGain - static_cast<int>((py - static_cast<float>(dragStartY)) * invY);
    }
    // Both values are clamped to the band type's limits before comparing with the stored ones.
    nf = std::clamp(nf, r.freqMin, r.freqMax);
    ng = std::clamp(ng, r.gainMin, r.gainMax);
    // An unchanged position stores nothing and asks for no redraw.
    if (nf == v.freq && ng == v.gain)
        return GraphNone;
    bands.StoreFreqGain(nf, ng, b);
    unsigned effects = GraphBandDirty | GraphRedraw;
    if (ng != v.gain)
        effects |= GraphGainText;
    if (nf != v.freq)
        effects |= GraphFreqText;
    return effects;
}

GraphCursor CGraphController::Cursor() const
{
    // Later tests override earlier ones, so a drag state beats a hover state, and a code of 0 or
    // less always shows the arrow.
    GraphCursor c = GraphCursor::Move;
    if ((IsHandleHover(hoverCode) && modifierMode == 1) || hoverCode == kHoverDbStrip)
        c = GraphCursor::Vertical;
    if ((IsHandleHover(hoverCode) && modifierMode == 2) || hoverCode == kHoverFreqStrip || IsCornerHover(hoverCode))
        c = GraphCursor::Horizontal;
    if (hoverCode > kDragOffset) {
        c = GraphCursor::DragMove;
        if ((IsHandleDrag(hoverCode) && modifierMode == 1) || hoverCode == kDragDbStrip)
            c = GraphCursor::DragVertical;
        if ((IsHandleDrag(hoverCode) && modifierMode == 2) || hoverCode == kDragFreqStrip || hoverCode == kDragWidth ||
            IsCornerDrag(hoverCode))
            c = GraphCursor::DragHorizontal;
    }
    if (hoverCode <= 0)
        c = GraphCursor::Arrow;
    return c;
}
