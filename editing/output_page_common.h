#pragma once
// What the output page's source files share (output_page.cpp,
// output_page_edits.cpp, output_page_graph.cpp); not for other users.
#include "dsp/scales.h"

#include <QString>

#include <cstdio>
#include <string>

// Fader position 0 is the top of the output gain scale: +12 dB, gain index
// 30. The fader runs down over 420 steps to -30 dB (index 450).
constexpr int kFaderGainOffset = kOutputGainMin;

// A display text from the scales (UTF-8) as the widgets take it.
inline QString PageText(const std::string& utf8) { return QString::fromStdString(utf8); }

// One integer put into a printf format ("Copy Channel %i").
inline QString PageText(const char* format, int value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromUtf8(buf);
}
