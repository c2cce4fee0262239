#include "dsp/biquad_design.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "dsp/crossover.h"
#include "dsp/scales.h"

namespace {

constexpr double kTwoPiOverFs = 2.0 * std::numbers::pi / kUnitSampleRate;

// Below this the high-pass is not a usable crossover any more (index 12 and
// lower): the unit then gets a 12 dB Butterworth at 5 Hz as a DC/rumble guard.
constexpr double kHighPassFloorHz = 10.0;
constexpr double kHighPassGuardHz = 5.0;
// Above this the low-pass is switched off (index 433 and higher).
constexpr double kLowPassCeilingHz = 32000.0;

// Steeper slopes (48 dB, SlopeBessel48 and up) do not fit in two sections.
constexpr int kSlopesTheUnitTakes = SlopeLinkRiley12 + 1;

int ClampSlope(int slope)
{
    if (slope < 0 || slope >= kSlopesTheUnitTakes)
        return SlopeLinkRiley24;
    return slope;
}

// The sections of a crossover prototype at 96 kHz: each section's corner is
// f * k for a low-pass and f / k for a high-pass.
StageSections SlopeStageSections(int slope, double f, bool highPass, bool bypass)
{
    const SlopeSections& prototype = SlopePrototypes()[static_cast<std::size_t>(slope)];
    StageSections out{kFlatSection, kFlatSection};
    for (std::size_t i = 0; i < out.size() && i < prototype.size(); ++i) {
        const SlopeSection& s = prototype[i];
        const double corner = highPass ? f / s.k : f * s.k;
        if (s.order == 2)
            out[i] =
                BandSection(0.0, corner, 1.0 / s.damping, highPass ? FilterVariQHighPass : FilterVariQLowPass, bypass);
        else
            out[i] = FirstOrderSection(corner, !highPass, bypass);
    }
    return out;
}

} // namespace

std::int32_t WordValue(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double t = std::fmod(std::trunc(x * kWordScale), kWordModulus);
    std::int64_t v = static_cast<std::int64_t>(t) & 0x0FFFFFFF;
    if (v & 0x08000000)
        v -= 0x10000000;
    return static_cast<std::int32_t>(v);
}

double RealisedWord(double x) { return WordValue(x) / kWordScale; }

UnitSection NormaliseSection(const BiquadCoeffs& c)
{
    const UnitSection s{c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0};
    for (double v : {s.b0, s.b1, s.b2, s.a1, s.a2})
        if (!std::isfinite(v))
            return kFlatSection;
    return s;
}

UnitSection RealiseSection(const UnitSection& s)
{
    // The unit holds the words of -a1 and -a2.
    return {RealisedWord(s.b0), RealisedWord(s.b1), RealisedWord(s.b2), -RealisedWord(-s.a1), -RealisedWord(-s.a2)};
}

std::optional<BiquadCoeffs> DesignBiquad(double gainDb, double freqHz, double q, int filterType)
{
    // A is the square root of the linear gain; alpha sets the bandwidth (RBJ cookbook, Q form).
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPiOverFs * freqHz;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);

    switch (filterType) {
    case FilterPeq: return BiquadCoeffs{1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A};
    case FilterLowShelf: {
        const double rA = 2 * std::sqrt(A) * alpha;
        return BiquadCoeffs{A * ((A + 1) - (A - 1) * cs + rA), 2 * A * ((A - 1) - (A + 1) * cs),
                            A * ((A + 1) - (A - 1) * cs - rA), (A + 1) + (A - 1) * cs + rA,
                            -2 * ((A - 1) + (A + 1) * cs),     (A + 1) + (A - 1) * cs - rA};
    }
    case FilterHighShelf: {
        const double rA = 2 * std::sqrt(A) * alpha;
        return BiquadCoeffs{A * ((A + 1) + (A - 1) * cs + rA), -2 * A * ((A - 1) + (A + 1) * cs),
                            A * ((A + 1) + (A - 1) * cs - rA), (A + 1) - (A - 1) * cs + rA,
                            2 * ((A - 1) - (A + 1) * cs),      (A + 1) - (A - 1) * cs - rA};
    }
    case FilterAllPass: return BiquadCoeffs{1 - alpha, -2 * cs, 1 + alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterBandPass: // constant 0 dB peak gain
        return BiquadCoeffs{alpha, 0, -alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterNotch: return BiquadCoeffs{1, -2 * cs, 1, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterVariQLowPass: return BiquadCoeffs{(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterVariQHighPass: return BiquadCoeffs{(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    default:
        // HighPass/LowPass and Phase bands and the elliptic types have no
        // single-section design the unit takes: they pass unchanged.
        return std::nullopt;
    }
}

BiquadCoeffs DesignFirstOrder(double freqHz, bool lowPass)
{
    // Bilinear transform with the corner prewarped: K = tan(w0 / 2).
    const double K = std::tan(kTwoPiOverFs * freqHz / 2.0);
    const double c = (1 - K) / (1 + K);
    if (lowPass)
        return BiquadCoeffs{(1 - c) / 2, (1 - c) / 2, 0.0, 1.0, -c, 0.0};
    return BiquadCoeffs{(1 + c) / 2, -(1 + c) / 2, 0.0, 1.0, -c, 0.0};
}

UnitSection BandSection(double gainDb, double freqHz, double q, int filterType, bool bypass)
{
    if (bypass)
        return kFlatSection;
    const auto c = DesignBiquad(gainDb, freqHz, q, filterType);
    return c ? NormaliseSection(*c) : kFlatSection;
}

UnitSection FirstOrderSection(double freqHz, bool lowPass, bool bypass)
{
    if (bypass)
        return kFlatSection;
    return NormaliseSection(DesignFirstOrder(freqHz, lowPass));
}

UnitSection PeqBandSection(int freqIndex, int gain, int width, int filterType, int bypass)
{
    return BandSection(static_cast<std::int16_t>(gain) / 10.0, FreqIndexToHz(freqIndex), WidthToQ(width), filterType,
                       bypass != 0);
}

StageSections HighPassStageSections(int freqIndex, int slope)
{
    double f = FreqIndexToHz(freqIndex);
    int s = ClampSlope(slope);
    if (f < kHighPassFloorHz) {
        f = kHighPassGuardHz;
        s = SlopeButterworth12;
    }
    return SlopeStageSections(s, f, true, false);
}

StageSections LowPassStageSections(int freqIndex, int slope)
{
    const double f = FreqIndexToHz(freqIndex);
    return SlopeStageSections(ClampSlope(slope), f, false, f > kLowPassCeilingHz);
}

double GainMultiplier(int gainIndex, bool mute, bool invert)
{
    if (mute)
        return 0.0;
    const int g =
        gainIndex < kOutputGainMin ? kOutputGainMin : (gainIndex > kOutputGainMax ? kOutputGainMax : gainIndex);
    const double lin = std::pow(10.0, (15.0 - g / 10.0) / 20.0);
    return invert ? -lin : lin;
}
