#pragma once
// The images both output pages of a unit sheet draw with: the response
// graph's background, scale strip and canvas, and the level meters'
// background and canvas. The sheet owns one set and hands it to each page
// it makes; whichever page is shown first builds them for its own size.
#include "editing/response_graph.h"

#include <QImage>

class CSheetImages {
public:
    // Each builder does nothing once its images exist.
    void BuildGraphBackground(int h, int w) { graph.BuildGraphBackground(h, w); }
    void BuildMeterBackground(int h, int w);

    CGraphImages graph;
    bool meterBackgroundReady = false;
    float meterLeft = 2.0f;
    float meterTop = 3.0f;
    float meterWidth = 0.0f;
    float meterHeight = 0.0f;
    float meterPixelsPerDb = 0.0f;
    QImage MeterBackground;
    QImage MeterCanvas;
};
