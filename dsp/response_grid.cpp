/*
 * Builds, on first use, the shared table of 420 grid frequencies and their 96 kHz angle terms,
 * which every response evaluation reads instead of recomputing.
 */
#include "dsp/response_grid.h"

#include <numbers>

#include "dsp/biquad_design.h"
#include "dsp/scales.h"

const ResponseGrid& TheResponseGrid()
{
    // A function-local static: the lambda runs once, on the first call, and the language
    // guarantees a single initialisation even when first calls are concurrent.
    static const ResponseGrid grid = [] {
        ResponseGrid g{};
        for (std::size_t i = 0; i < kGridPoints; ++i) {
            const double f = FreqIndexToHz(static_cast<int>(i) + kGridFirstFreqIndex);
            const double w = 2.0 * std::numbers::pi * f / kUnitSampleRate;
            const double halfSin = std::sin(0.5 * w);
            g.hz[i] = f;
            g.hzSq[i] = f * f;
            g.halfSinSq[i] = halfSin * halfSin;
            g.cos1[i] = std::cos(w);
            g.sin1[i] = std::sin(w);
            g.cos2[i] = std::cos(2.0 * w);
            g.sin2[i] = std::sin(2.0 * w);
            g.cyclesPerSample[i] = f / kUnitSampleRate;
        }
        return g;
    }();
    return grid;
}
