#pragma once
// The frequency grid every response is evaluated on, and the per-point
// constants the evaluations share, computed once for the life of the program.
//
// Magnitudes are accumulated as products of |N|^2 and of |D|^2 (no complex
// division, no logarithm per section) and turned into dB with one
// logarithm per point (PowerRatioToDb).

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

// 420 points, grid index 12 .. 431: 9.843 Hz .. 31389.8 Hz in 1/36 octave steps.
constexpr int kGridPoints = 420;
constexpr int kGridFirstFreqIndex = 12;

struct ResponseGrid {
    using Values = std::array<double, kGridPoints>;
    Values hz;   // f
    Values hzSq; // f^2
    // At the unit's 96 kHz: w = 2 pi f / 96000 in radians per sample.
    Values halfSinSq;       // sin^2(w / 2): keeps |H|^2 of a section accurate where
                            // cos w is close to 1 (deep stop bands at low frequencies)
    Values cos1, sin1;      // cos w, sin w
    Values cos2, sin2;      // cos 2w, sin 2w
    Values cyclesPerSample; // f / 96000, for exact delay phases
};

const ResponseGrid& TheResponseGrid();

namespace response_grid_detail {

constexpr double kMinNormal = 2.2250738585072014e-308;
constexpr double kMaxFinite = 1.7976931348623157e308;

// Mantissa in [1, 2) and binary exponent of a positive normal x.
inline double Mantissa(double x)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
// The biased exponent field of a positive x as a double, through the 2^52
// bit pattern rather than an integer conversion, so that a loop of these
// compiles to packed SSE2.
inline double Exponent(double x)
{
    constexpr double kTwo52 = 4503599627370496.0;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<double>((bits >> 52) | std::bit_cast<std::uint64_t>(kTwo52)) - kTwo52;
}

} // namespace response_grid_detail

// True when PowerRatioToDb takes its fast path.
inline bool FastRatioApplies(double num, double den)
{
    using namespace response_grid_detail;
    return num >= kMinNormal && num <= kMaxFinite && den >= kMinNormal && den <= kMaxFinite;
}

// 10 log10(num / den) for positive normal num and den, with one division
// and no branch: num / den = (mn / md) 2^e with mantissas mn, md in [1, 2),
// and ln(mn / md) = 2 atanh(t), t = (mn - md) / (mn + md), |t| < 1/3, by
// its series to t^11 (error below 1e-6 dB, far inside the 0.001 dB the
// responses are held to).
inline double FastRatioDb(double num, double den)
{
    using namespace response_grid_detail;
    constexpr double kDbPerNeper = 4.3429448190325182; // 10 / ln 10
    constexpr double kLn2 = 0.69314718055994531;
    const double mn = Mantissa(num);
    const double md = Mantissa(den);
    const double e = Exponent(num) - Exponent(den);
    const double t = (mn - md) / (mn + md);
    const double t2 = t * t;
    const double series = 1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11)))));
    return kDbPerNeper * (e * kLn2 + 2.0 * t * series);
}

// Non-zero when x is not a positive normal finite number (the exponent
// field 0, 2047, or the sign set): integer arithmetic only, so that a loop
// can OR it up without branching.
inline std::uint64_t OutsideFastPath(double x)
{
    const std::uint64_t field = std::bit_cast<std::uint64_t>(x) >> 52;
    return ((field + 1) >> 11) | ((field - 1) >> 63);
}

// 10 log10(num / den) in dB for power ratios: a zero numerator gives minus
// infinity, as does std::log10.
inline double PowerRatioToDb(double num, double den)
{
    return FastRatioApplies(num, den) ? FastRatioDb(num, den) : 10.0 * std::log10(num / den);
}

// PowerRatioToDb of every point, in two passes: the fast path for all
// points (a loop without branches), then std::log10 for the rare points
// outside it (a zero of the response on the grid).
// (restrict parameters: distinct arrays, so that the first loop runs packed).
inline void PowerRatiosToDb(const double* __restrict num, const double* __restrict den, double* __restrict db)
{
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        db[i] = FastRatioDb(num[i], den[i]);
        outside |= OutsideFastPath(num[i]) | OutsideFastPath(den[i]);
    }
    if (outside == 0)
        return;
    for (std::size_t i = 0; i < kGridPoints; ++i)
        if (!FastRatioApplies(num[i], den[i]))
            db[i] = 10.0 * std::log10(num[i] / den[i]);
}
