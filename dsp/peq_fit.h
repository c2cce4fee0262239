#pragma once
// Fitting an output's PEQ bands so that a measured response, through the
// output's whole chain as the unit runs it, follows a target curve.
//
// The prediction is the measurement plus the realised response of the
// output (its crossover sections, its eight bands and its gain, with the
// coefficients the unit's words hold: realised_response.h). The fit scores
// exactly that, never the analog prototypes, and chooses each band on the
// unit's own steps: frequency index (36 per octave), width index (12 per
// doubling of Q) and gain in tenths of a dB. A free level offset is removed
// before scoring: the fit changes the shape, the output gain stays the
// user's.
//
// It runs in three stages, all deterministic (fixed candidate sets, fixed
// orders, no random starts):
//  1. greedy: one band at a time, the candidate shape (kind, frequency,
//     width on a coarse lattice) whose least-squares gain removes most of
//     the remaining error;
//  2. joint refinement of all bands' continuous frequency, gain and Q by
//     damped Gauss-Newton on the realised sections;
//  3. every band on the unit's steps, then a descent over single steps of
//     each index until no step lowers the error.

#include <array>

#include "dsp/measurement_file.h"
#include "dsp/realised_response.h"

struct PeqFitOptions {
    double fromHz = 20.0;
    double toHz = 20000.0;
    std::array<bool, kUnitBands> mayChange{true, true, true, true, true, true, true, true};
    bool allowPeak = true;
    bool allowLowShelf = true;
    bool allowHighShelf = true;
    double maxBoostDb = 6.0; // largest gain of a band (cuts go to the band type's limit)
    double minQ = 0.5;
    double maxQ = 10.0;
};

enum class PeqFitStatus {
    Ok,
    NoRange,         // from/to empty, reversed or outside the grid
    RangeNotCovered, // the measurement or the target does not cover the range
    NothingToChange, // no band may change, or no kind is allowed
};

struct PeqFitResult {
    PeqFitStatus status = PeqFitStatus::Ok;
    std::array<PeqBandParams, kUnitBands> bands{}; // the output's first eight bands after the fit
    double rmsBeforeDb = 0.0;                      // prediction against target, level offset removed
    double rmsAfterDb = 0.0;
    double offsetDb = 0.0; // prediction minus target on average, after the fit
    int firstPoint = 0;    // grid points scored
    int lastPoint = -1;
};

// The prediction: measured plus the realised response of the whole output
// (crossovers, bands, gain; polarity and mute leave the magnitude shape alone
// and are not applied). Points the measurement does not cover take its
// nearest value, as CurveOnGrid holds them.
void PredictedResponse(const OutputPathParams& output, const GridCurve& measured, GridDb& predicted);

// RMS in dB of predicted - target over grid points first..last with the
// mean removed; the mean is returned through offsetDb when given.
double RmsErrorDb(const GridDb& predicted, const GridCurve& target, int first, int last, double* offsetDb = nullptr);

// The grid points scored for a range: those whose frequency lies within
// [fromHz, toHz]. first > last when none.
void ScoredPoints(double fromHz, double toHz, int& first, int& last);

// The default range of an output: its pass band (from the high-pass corner
// to the low-pass corner, a corner switched off leaving that side open)
// inside 20 Hz .. 20 kHz.
void DefaultFitRange(const CrossoverParams& crossover, double& fromHz, double& toHz);

// The default bands to change: those in use (the first bandsInUse, at most
// eight) that are not bypassed.
std::array<bool, kUnitBands> DefaultBandsToChange(const OutputResponseParams& filters);

// Fits the bands of output that options allow to change; every other field
// of the output is left as it is. output is a value: the caller decides what
// to do with the result.
PeqFitResult FitPeq(const OutputPathParams& output, const GridCurve& measured, const GridCurve& target,
                    const PeqFitOptions& options);
