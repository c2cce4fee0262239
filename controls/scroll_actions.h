#pragma once
// Scroll-bar steps of the editors' horizontal bars, in the terms the editors
// reason in: a line step, a page step (one octave on a frequency bar) or a
// thumb position.
#include <QAbstractSlider>
#include <optional>

enum class ScrollCode { LineLeft, LineRight, PageLeft, PageRight, Thumb, Other };

// A QAbstractSlider::SliderAction as one of the codes above.
ScrollCode ScrollCodeOf(int sliderAction);

// The value a scroll code asks for, starting from current: +lineStep for a
// line right, -lineStep for a line left, likewise pageStep, thumbValue for a
// thumb drag or drop; nothing for the other codes.
std::optional<int> ScrolledValue(ScrollCode code, int current, int lineStep, int pageStep, int thumbValue);

// A scrolled frequency index into min..max; a result below 0 (a page left
// near the bottom) is taken as min. Safe for an inverted range (max wins).
int ClampScrolledIndex(int value, int min, int max);
