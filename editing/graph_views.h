#pragma once
// The response graph's optional views, switched from the output page's
// context menu: program-wide preferences, kept with the program's settings
// in the section "Options" (not in a document). All are off until the user
// turns one on, so the graph looks as it always did.
#include <functional>

struct GraphViews {
    bool realised = false; // the total as the unit realises it, dashed over the red total
    bool phase = false;    // this output's phase, on a scale of its own at the right edge
    bool sum = false;      // the acoustic sum of outputs 1 and 2

    bool Any() const { return realised || phase || sum; }
};

// The views in force for every output page and the printed report.
GraphViews& TheGraphViews();

// The program hands in what keeps the views (it writes its settings); the
// page calls NotifyGraphViewsChanged after the user switched one.
void SetGraphViewsChangedHook(std::function<void()> hook);
void NotifyGraphViewsChanged();
