#pragma once
// The crossover prototypes: the analog sections every slope is made of.
//
// The response table evaluates them as analog sections and the parameter
// blocks design the unit's 96 kHz coefficients from them, so the graph and
// the unit always stand for the same filter.

#include <array>
#include <vector>

#include "dsp/scales.h"

// One section of a crossover slope: a 2nd-order section with damping d
// (1/Q), or a 1st-order one, with its corner at fc * k for a low-pass and
// at fc / k for a high-pass. The Bessel factors k put the -3 dB point of the
// whole cascade at fc; invK is the double nearest to 1/k, so that the
// analog high-pass is the exact mirror image of the low-pass on the
// log-frequency grid.
struct SlopeSection {
    int order;      // 1 or 2
    double damping; // unused for 1st order
    double k;
    double invK;
};

using SlopeSections = std::vector<SlopeSection>;

// The sections of every SlopeType, in cascade order.
const std::array<SlopeSections, kSlopeTypeCount>& SlopePrototypes();
