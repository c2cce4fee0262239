#pragma once
// Images of the response graph: the background with grid and labels built
// once per unit sheet, the dB label strip, and the canvas each drawing is
// composed on before it goes to the screen in one copy.
#include "editing/graph_controller.h"

#include <QImage>

class CKorvelerDoc;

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
};

// What one drawing needs besides the images and the response table.
struct GraphDrawInput {
    int selectedStage = 0;
    int bandCount = 8;
};

// Recomputes the Dirty columns of the shared response table for outputIndex
// of the current preset (the other outputs' crossovers first, then this
// output's stages).
void RecomputeDirtyColumns(const CKorvelerDoc& doc, int outputIndex);

// Composes the whole graph on images.GraphCanvas from the response table and
// updates the controller's handle rectangles. The images must be built.
void ComposeGraph(CGraphImages& images, CGraphController& controller, const IGraphBands& bands,
                  const GraphDrawInput& input);
