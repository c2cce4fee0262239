#pragma once
// Responses of an output as the unit runs it: its 96 kHz sections with the
// coefficients its words realise, its polarity, its delay and its gain.
//
// The analog model (response.h) is what the user designs; these are what
// the amplifier does with it. Near the top of the audio band the bilinear
// sections cramp, and the 23-bit coefficient words put a floor under deep
// stop bands at low corners. All responses are on the same 420-point grid.
//
// Magnitudes are evaluated as |N|^2 / |D|^2 with cos w written through
// s = sin^2(w / 2), which keeps them accurate where cos w is close to 1;
// group delay is the exact derivative of each section's phase,
// Re(z P'(z) / P(z)) for its numerator and denominator polynomials, not a
// difference between grid points.

#include <array>
#include <complex>
#include <span>

#include "dsp/biquad_design.h"
#include "dsp/response.h"
#include "dsp/response_grid.h"
#include "dsp/scales.h"

using GridDb = std::array<float, kGridPoints>;
using GridComplex = std::array<std::complex<double>, kGridPoints>;

// Everything the signal path of one output depends on.
struct OutputPathParams {
    OutputResponseParams filters;
    int gain = kOutputGainUnity; // output gain index
    int mute = 0;                // non-zero: the output is silent
    int invert = 0;              // non-zero: inverted polarity
    int delay = 0;               // samples at 96 kHz
};

// The sections the unit runs for one output, in signal order: the high-pass
// stage (2), the low-pass stage (2), PEQ bands 1..8. The unit always runs
// all eight of its bands.
constexpr int kOutputSections = 2 * kStageSections + kUnitBands;
using OutputSections = std::array<UnitSection, kOutputSections>;

// Ideal coefficients of every section of an output.
OutputSections DesignOutputSections(const OutputResponseParams& filters);
// The same sections as the unit's words realise them.
OutputSections RealiseSections(const OutputSections& ideal);

// Magnitude in dB of a cascade of sections at 96 kHz on the grid; a zero of
// the response exactly on a grid point gives minus infinity there.
void CascadeMagnitudeDb(std::span<const UnitSection> sections, GridDb& db);
// The same in double precision, for the fit's small parameter steps.
using GridValuesDb = std::array<double, kGridPoints>;
void CascadeMagnitudeDb(std::span<const UnitSection> sections, GridValuesDb& db);
// Complex response of a cascade, negated when invert, delayed by delay
// samples (delay >= 0).
void CascadeResponse(std::span<const UnitSection> sections, bool invert, int delay, GridComplex& h);
// Group delay in ms of a cascade plus delay samples (a polarity inversion
// adds none). Not finite at a zero exactly on the unit circle.
void CascadeGroupDelayMs(std::span<const UnitSection> sections, int delay, GridDb& ms);

// Phase in degrees, wrapped to (-180, 180].
void PhaseDegrees(const GridComplex& h, GridDb& degrees);
// Magnitude in dB of a complex response; minus infinity where it is 0.
void MagnitudeDb(const GridComplex& h, GridDb& db);

// Every response of one output.
struct OutputResponse {
    OutputSections ideal;
    OutputSections realised;
    GridDb analogDb;      // the analog model (AnalogOutputDb: the table's values)
    GridDb realisedDb;    // the realised sections
    GridComplex response; // realised sections, polarity and delay; no gain or mute
    GridDb phaseDeg;      // of response, wrapped
    GridDb groupDelayMs;  // of response
};
void ComputeOutputResponse(const OutputPathParams& output, OutputResponse& r);

// The linear gain the unit applies to an output (its gain word): negative
// for inverted polarity, 0 when muted.
double RealisedOutputGain(const OutputPathParams& output);

// The acoustic sum of two coincident drivers fed by the two outputs: the
// complex sum of each realised response with its gain, polarity, delay and
// mute (a muted output adds nothing).
void SumOfOutputs(const OutputPathParams& first, const OutputPathParams& second, GridComplex& sum);
