#pragma once
// Images of the response graph: the background with grid and labels built
// once per unit sheet, the dB label strip, and the canvas each drawing is
// composed on before it goes to the screen in one copy.
#include "dsp/realised_response.h"
#include "editing/display_options.h"
#include "editing/graph_controller.h"

#include <QImage>
#include <QRect>

#include <vector>

class CKorvelerDoc;
class ResponseTable;
struct MeasurementOverlay;

class CGraphImages {
public:
    // Builds scales and images for a graph area of w x h client pixels;
    // nothing happens once they exist.
    void BuildGraphBackground(int h, int w);
    bool Ready() const { return graphBackgroundReady; }
    void Release();

    bool graphBackgroundReady = false;
    GraphGeometry geometry;
    QImage GraphBackground;
    QImage GraphCanvas;
    QImage DbScaleStrip;

    // What stays put while a handle is dragged - the background, the dB
    // strip, the 0 dB line and the other outputs' crossovers - composed once
    // on GraphBase, again only when one of those crossovers changes (their
    // columns as drawn are kept in baseColumns).
    QImage GraphBase;
    std::vector<float> baseColumns;
    // Parts of the canvas the last drawing put over the base, as the top and
    // bottom rows (exclusive) of each 32-pixel column strip; the next drawing
    // puts back only these from the base. Empty: the canvas is to be copied whole.
    std::vector<int> drawnTop;
    std::vector<int> drawnBottom;
    // Where the last drawing put the legend naming its curves.
    QRect legendRect;
};

// The curves of the optional views (display_options.h), on the graph's grid.
struct GraphViewCurves {
    GraphViews shown;  // which of the curves below hold values
    GridDb realisedDb; // this output's sections as the unit realises them
    GridDb phaseDeg;   // this output's phase with polarity and delay, wrapped to (-180, 180]
    GridDb sumDb;      // |output 1 + output 2|, each with gain, polarity, delay and mute
};

// What one drawing needs besides the images and the response table.
struct GraphDrawInput {
    int selectedStage = 0;
    int bandCount = 8;
    int outputIndex = 0; // the output the page edits, as the legend names it
    // nullptr or nothing shown: the graph as it always looks.
    const GraphViewCurves* views = nullptr;
    // nullptr or not shown: no measurement on the graph.
    const MeasurementOverlay* overlay = nullptr;
};

// Computes the curves of the views switched on for outputIndex of the
// current preset; the others are left as they are.
void ComputeViewCurves(const CKorvelerDoc& doc, int outputIndex, const GraphViews& views, GraphViewCurves& curves);

// Recomputes the Dirty columns of a page's response table for outputIndex
// of the current preset (the other outputs' crossovers first, then this
// output's stages).
void RecomputeDirtyColumns(ResponseTable& table, const CKorvelerDoc& doc, int outputIndex);

// Composes the whole graph on images.GraphCanvas from the page's response
// table and updates the controller's handle rectangles. The images must be built.
void ComposeGraph(CGraphImages& images, CGraphController& controller, const IGraphBands& bands,
                  const ResponseTable& table, const GraphDrawInput& input);
