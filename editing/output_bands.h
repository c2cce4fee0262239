#pragma once
// The response graph's view of one output's PEQ bands: the graph controller
// reads band values and legal ranges through it to place and clamp its
// handles, and a drag stores through it, so every stored value passes the
// document's setters (and reaches the unit from there).
#include "editing/graph_controller.h"

class CKorvelerDoc;

class COutputBands : public IGraphBands {
public:
    COutputBands(CKorvelerDoc& doc, int outputIndex) : m_doc(doc), m_output(outputIndex) {}

    BandValues Band(int band) const override;
    BandRanges Ranges(int filterType) const override;
    // A handle moves frequency and gain together: one setter, one message.
    void StoreFreqGain(int freq, int gain, int band) override;
    void StoreWidth(int width, int band) override;
    CornerValues Corner(int stage) const override;
    // Through the crossover's own setters: one undo entry per gesture, sent
    // to the unit like any crossover edit.
    void StoreCornerFreq(int freq, int stage) override;

private:
    CKorvelerDoc& m_doc;
    int m_output;
};
