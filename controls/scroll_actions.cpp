/*
 * Translates slider actions into scroll codes, turns a code into the value it asks for, and clamps
 * that value into a frequency index range; each step's result feeds the next.
 */
#include "controls/scroll_actions.h"

#include <algorithm>

ScrollCode ScrollCodeOf(int sliderAction)
{
    switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineRight;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageLeft;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageRight;
    case QAbstractSlider::SliderMove: return ScrollCode::Thumb;
    default: return ScrollCode::Other;
    }
}

std::optional<int> ScrolledValue(ScrollCode code, int current, int lineStep, int pageStep, int thumbValue)
{
    switch (code) {
    case ScrollCode::LineLeft: return current - lineStep;
    case ScrollCode::LineRight: return current + lineStep;
    case ScrollCode::PageLeft: return current - pageStep;
    case ScrollCode::PageRight: return current + pageStep;
    case ScrollCode::Thumb: return thumbValue;
    case ScrollCode::Other: break;
    }
    return std::nullopt;
}

int ClampScrolledIndex(int value, int min, int max)
{
    if (value < 0)
        value = min;
    // Example: with min 2 and max 10, -3 becomes 2 and 12 becomes 10. With min 5 and max 3, the
    // final std::min gives 3.
    return std::min(std::max(value, min), max);
}
