#pragma once
// Display preferences of the preset manager, kept with the program's
// settings in the section "Options" (not in a document). The application
// owns one DisplayOptions and hands it to the unit sheet, its pages and
// editors and to the report view; nothing else keeps a copy.
#include <functional>

// The response graph's optional views, switched from the output page's
// context menu. All are off until the user turns one on, so the graph looks
// as it always did.
struct GraphViews {
    bool realised = false; // the total as the unit realises it, dashed over the red total
    bool phase = false;    // this output's phase, on a scale of its own at the right edge
    bool sum = false;      // the acoustic sum of outputs 1 and 2

    bool Any() const { return realised || phase || sum; }
};

struct DisplayOptions {
    int showQ = 1; // non-zero: widths shown as Q, 0: as bandwidth ("Q / BW")
    GraphViews views;
    // Called after the user switched a view, so the program keeps it at once.
    std::function<void()> viewsChanged;
};
