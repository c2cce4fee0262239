#pragma once
// Geometry and mouse protocol of the response graph on the output page.
//
// The widget only reports what the mouse did (in graph-area pixels); this
// controller decides what it means: which handle is under the pointer, when a
// drag starts and ends, and which band values a drag stores. It holds no
// widget and no library state, so every rule can be exercised directly.
#include <cstdint>

#include "dsp/response.h"

// The plot is a grid of 420 points (frequency index i + 12, 1/36 octave per
// point) by 360 units (tenths of a dB, +18 dB at the top, 0 dB at 180).
constexpr int kGraphPoints = ResponseTable::kPoints;
constexpr int kGraphUnits = 360;
constexpr int kGraphZeroUnit = 180;
// Grid point 0 is frequency index 12 (9.84 Hz).
constexpr int kGraphFirstFreqIndex = 12;
constexpr int kGraphHandleCount = 16;
// One show flag per band the document can hold.
constexpr int kGraphMaxBands = 12;

struct GraphGeometry {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float originX = 36.0f; // the dB labels sit in the 36-pixel margin
    float originY = 6.0f;

    // Mapping for a graph area of w x h client pixels: the plot fills all but
    // 44 pixels of the width (labels left, a little air right) and 30 of the
    // height (frequency labels below). Single precision, as the images use.
    static GraphGeometry ForClientSize(int w, int h);

    float PointX(float point) const { return originX + point * scaleX; }
    float UnitY(float unit) const { return originY + unit * scaleY; }
    float ZeroDbY() const { return UnitY(static_cast<float>(kGraphZeroUnit)); }
};

struct HandleRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 10.0f;
    float height = 10.0f;
    bool Contains(float px, float py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};

// ARGB colour of band b's handle and whether it is drawn round: bands 0..6
// are squares, from band 7 on circles in the palette shifted by one, so band
// 7 is a yellow circle. The row icons of the page use the same markers.
uint32_t HandleColor(int band);
bool HandleIsCircle(int band);

// Limits of one filter type's indices.
struct BandRanges {
    int freqMin = 0, freqMax = 0;
    int gainMin = 0, gainMax = 0;
    int widthMin = 0, widthMax = 0;
};

// One stage of the output's crossover as the graph shows it: its corner
// (cut-off) frequency index and the stage's legal range; freq -1: none.
struct CornerValues {
    int freq = -1;
    int freqMin = 0, freqMax = 0;
};

struct BandValues {
    int freq = 0;
    int gain = 0; // tenths of a dB, signed
    int width = 0;
    int type = 0;
};

// What the controller needs from the document side.
class IGraphBands {
public:
    virtual ~IGraphBands() = default;
    virtual BandValues Band(int band) const = 0;
    virtual BandRanges Ranges(int filterType) const = 0;
    virtual void StoreFreqGain(int freq, int gain, int band) = 0;
    virtual void StoreWidth(int width, int band) = 0;
    // The crossover stage 0 (high-pass) or 1 (low-pass) of the output; a
    // source without a crossover shows no corner handles.
    virtual CornerValues Corner(int /*stage*/) const { return {}; }
    virtual void StoreCornerFreq(int /*freq*/, int /*stage*/) {}
};

// Intents the page carries out after a mouse event, as a bit set.
enum GraphEffect : unsigned {
    GraphNone = 0,
    GraphDefault = 1u << 0,       // let the event take its normal course
    GraphRedraw = 1u << 1,        // draw the graph again
    GraphRefreshRows = 1u << 2,   // selection changed: redraw the band rows
    GraphEnsureVisible = 1u << 3, // scroll the rows to the selected band
    GraphUpdateCursor = 1u << 4,
    GraphContextMenu = 1u << 5,
    GraphFreqText = 1u << 6, // the band's frequency button text changed
    GraphGainText = 1u << 7,
    GraphWidthText = 1u << 8,
    GraphFocusGraph = 1u << 9,   // a drag began: the graph takes the focus
    GraphBandDirty = 1u << 10,   // the selected band's response column must be recomputed
    GraphCornerText = 1u << 11,  // a crossover frequency changed: its button and the limiter lists
    GraphCornerDirty = 1u << 12, // the selected crossover stage's column must be recomputed
};

enum class GraphCursor {
    Arrow,      // nothing under the pointer
    Move,       // over a handle, free movement
    Vertical,   // gain only: Shift over a handle, or the dB strip
    Horizontal, // frequency only: Ctrl over a handle, or the frequency strip
    DragMove,   // dragging freely
    DragVertical,
    DragHorizontal,
};

// hoverCode values: 0 nothing, 1..29 handle of band value - 1, 32 dB strip,
// 33 frequency strip; a left-button drag adds 64; 98 is the right-button
// width drag on the frequency strip.
constexpr int kHoverDbStrip = 32;
constexpr int kHoverFreqStrip = 33;
constexpr int kDragOffset = 64;
constexpr int kDragDbStrip = 96;
constexpr int kDragFreqStrip = 97;
constexpr int kDragWidth = 98;
// Over the crossover's corner handles: 40 the high-pass, 41 the low-pass;
// dragging them 104 and 105 (frequency only).
constexpr int kCrossoverStages = 2;
constexpr int kHoverCorner = 40;
constexpr int kDragCorner = kHoverCorner + kDragOffset;

struct GraphKeys {
    bool shift = false;
    bool ctrl = false;
    bool leftDown = false;
    bool rightDown = false;
};

class CGraphController {
public:
    CGraphController();

    void SetGeometry(const GraphGeometry& g) { m_geometry = g; }
    const GraphGeometry& Geometry() const { return m_geometry; }

    // Recomputes the handle rectangles of bands 0..bandCount-1 from their
    // frequency and gain (done on every drawing, hidden bands included).
    void UpdateHandles(const IGraphBands& bands, int bandCount);
    // Places the crossover's corner handles at their frequencies, on the
    // stage's own curve (levelDb: the stage's response at its corner), kept
    // inside the plot.
    void UpdateCorners(const IGraphBands& bands, const float levelDb[kCrossoverStages]);

    // Mouse events; (px, py) in graph-area client pixels. inside: the point
    // lies in the graph area's client rectangle.
    unsigned MouseMove(float px, float py, bool inside, const GraphKeys& keys, IGraphBands& bands, int bandCount);
    unsigned LeftDown(int px, int py, const IGraphBands& bands);
    unsigned LeftUp();
    unsigned RightDown(int px, int py, const IGraphBands& bands);
    unsigned RightUp();
    unsigned Wheel(int delta, IGraphBands& bands);

    GraphCursor Cursor() const;
    // The band whose row texts an effect refers to (the selected band).
    int SelectedBand() const { return selectedStage >= 3 ? selectedStage - 3 : -1; }

    // Pointer and selection state as plain fields: the page draws and
    // refreshes its rows from them.
    int hoverCode = 0;
    int modifierMode = 0;  // 0 free, 1 Shift (gain only), 2 Ctrl (frequency only)
    int selectedStage = 0; // 0 none, 1 high-pass, 2 low-pass, 3 + b band b
    int bandVisible[kGraphMaxBands];
    HandleRect handleRect[kGraphHandleCount];
    HandleRect cornerRect[kCrossoverStages];
    bool cornerShown[kCrossoverStages] = {false, false};
    int dragStartX = 0;
    int dragStartY = 0;
    int dragStartFreq = 0;
    int dragStartGain = 0;
    int dragStartWidth = 0;

private:
    unsigned DragHandle(float px, float py, const GraphKeys& keys, IGraphBands& bands);
    unsigned DragCorner(float px, IGraphBands& bands);
    void RecordDragStart(int px, int py, const IGraphBands& bands);

    GraphGeometry m_geometry;
};
