#include "dsp/realised_response.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

constexpr std::size_t kPoints = kGridPoints;
using GridValues = std::array<double, kPoints>;

// |P(e^jw)|^2 of P(z) = p0 + p1 z^-1 + p2 z^-2 is q0 + s (q1 + s q2) with
// s = sin^2(w / 2) (cos w = 1 - 2s, cos 2w = 1 - 8s + 8s^2). The small
// values of deep stop bands come from q0 = P(1)^2, exact for word-sized
// coefficients, instead of from the cancellation of terms near 1.
struct PowerPoly {
    double q0, q1, q2;
};
PowerPoly PowerOf(double p0, double p1, double p2)
{
    const double sum = p0 + p1 + p2;
    return {sum * sum, -4.0 * (p0 * p1 + p1 * p2 + 4.0 * p0 * p2), 16.0 * p0 * p2};
}

// Re(z P'(z) conj P(z)) / |P|^2 is the group delay of P in samples; its
// numerator in the same s form: p1^2 + 2 p2^2 + (p0 p1 + 3 p1 p2) cos w + 2 p0 p2 cos 2w.
PowerPoly DelayNumeratorOf(double p0, double p1, double p2)
{
    return {(p1 + 2.0 * p2) * (p0 + p1 + p2), -2.0 * (p0 * p1 + 3.0 * p1 * p2) - 16.0 * p0 * p2, 16.0 * p0 * p2};
}

// Multiplies |N|^2 and |D|^2 of one section into every point (distinct
// arrays, so that the loop runs packed).
void MultiplySectionPower(double* __restrict num, double* __restrict den, const double* __restrict s,
                          const PowerPoly& n, const PowerPoly& d)
{
    for (std::size_t i = 0; i < kPoints; ++i) {
        num[i] *= n.q0 + s[i] * (n.q1 + s[i] * n.q2);
        den[i] *= d.q0 + s[i] * (d.q1 + s[i] * d.q2);
    }
}

// Adds the group delay in samples of one section into every point.
void AddSectionDelay(double* __restrict samples, const double* __restrict s, const PowerPoly& n, const PowerPoly& rn,
                     const PowerPoly& d, const PowerPoly& rd)
{
    for (std::size_t i = 0; i < kPoints; ++i) {
        const double si = s[i];
        const double qn = n.q0 + si * (n.q1 + si * n.q2);
        const double qd = d.q0 + si * (d.q1 + si * d.q2);
        const double tn = rn.q0 + si * (rn.q1 + si * rn.q2);
        const double td = rd.q0 + si * (rd.q1 + si * rd.q2);
        // tn / qn - td / qd with one division.
        samples[i] += (tn * qd - td * qn) / (qn * qd);
    }
}

constexpr double kMsPerSample = 1000.0 / kUnitSampleRate;

} // namespace

OutputSections DesignOutputSections(const OutputResponseParams& filters)
{
    OutputSections out;
    const CrossoverParams& x = filters.crossover;
    const StageSections high = HighPassStageSections(x.highPassFreq, x.highPassType);
    const StageSections low = LowPassStageSections(x.lowPassFreq, x.lowPassType);
    std::size_t k = 0;
    for (const UnitSection& s : high)
        out[k++] = s;
    for (const UnitSection& s : low)
        out[k++] = s;
    for (std::size_t b = 0; b < static_cast<std::size_t>(kUnitBands); ++b) {
        const PeqBandParams& band = filters.peq[b];
        out[k++] = PeqBandSection(band.freq, band.gain, band.width, band.type, band.bypass);
    }
    return out;
}

OutputSections RealiseSections(const OutputSections& ideal)
{
    OutputSections out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = RealiseSection(ideal[i]);
    return out;
}

void CascadeMagnitudeDb(std::span<const UnitSection> sections, GridValuesDb& db)
{
    const ResponseGrid& grid = TheResponseGrid();
    GridValues num;
    GridValues den;
    num.fill(1.0);
    den.fill(1.0);
    for (const UnitSection& sec : sections)
        MultiplySectionPower(num.data(), den.data(), grid.halfSinSq.data(), PowerOf(sec.b0, sec.b1, sec.b2),
                             PowerOf(1.0, sec.a1, sec.a2));
    PowerRatiosToDb(num.data(), den.data(), db.data());
}

void CascadeMagnitudeDb(std::span<const UnitSection> sections, GridDb& db)
{
    GridValuesDb values;
    CascadeMagnitudeDb(sections, values);
    for (std::size_t i = 0; i < kPoints; ++i)
        db[i] = static_cast<float>(values[i]);
}

void CascadeResponse(std::span<const UnitSection> sections, bool invert, int delay, GridComplex& h)
{
    const ResponseGrid& grid = TheResponseGrid();
    const double sign = invert ? -1.0 : 1.0;
    for (std::size_t i = 0; i < kPoints; ++i) {
        // z^-1 = cos w - j sin w, z^-2 = cos 2w - j sin 2w.
        const double c1 = grid.cos1[i], s1 = grid.sin1[i], c2 = grid.cos2[i], s2 = grid.sin2[i];
        double nRe = sign, nIm = 0.0, dRe = 1.0, dIm = 0.0;
        for (const UnitSection& sec : sections) {
            const double pnRe = sec.b0 + sec.b1 * c1 + sec.b2 * c2;
            const double pnIm = -(sec.b1 * s1 + sec.b2 * s2);
            const double pdRe = 1.0 + sec.a1 * c1 + sec.a2 * c2;
            const double pdIm = -(sec.a1 * s1 + sec.a2 * s2);
            const double tnRe = nRe * pnRe - nIm * pnIm;
            nIm = nRe * pnIm + nIm * pnRe;
            nRe = tnRe;
            const double tdRe = dRe * pdRe - dIm * pdIm;
            dIm = dRe * pdIm + dIm * pdRe;
            dRe = tdRe;
        }
        // N / D as N conj(D) / |D|^2, then the delay e^(-j w d) from the
        // fractional number of cycles, exact however long the delay.
        const double dd = dRe * dRe + dIm * dIm;
        const double re = (nRe * dRe + nIm * dIm) / dd;
        const double im = (nIm * dRe - nRe * dIm) / dd;
        if (delay == 0) {
            h[i] = {re, im};
            continue;
        }
        const double cycles = grid.cyclesPerSample[i] * delay;
        const double angle = -2.0 * std::numbers::pi * (cycles - std::nearbyint(cycles));
        const double cd = std::cos(angle), sd = std::sin(angle);
        h[i] = {re * cd - im * sd, re * sd + im * cd};
    }
}

void CascadeGroupDelayMs(std::span<const UnitSection> sections, int delay, GridDb& ms)
{
    const ResponseGrid& grid = TheResponseGrid();
    GridValues samples;
    samples.fill(static_cast<double>(delay));
    for (const UnitSection& sec : sections)
        AddSectionDelay(samples.data(), grid.halfSinSq.data(), PowerOf(sec.b0, sec.b1, sec.b2),
                        DelayNumeratorOf(sec.b0, sec.b1, sec.b2), PowerOf(1.0, sec.a1, sec.a2),
                        DelayNumeratorOf(1.0, sec.a1, sec.a2));
    for (std::size_t i = 0; i < kPoints; ++i)
        ms[i] = static_cast<float>(samples[i] * kMsPerSample);
}

void PhaseDegrees(const GridComplex& h, GridDb& degrees)
{
    constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
    for (std::size_t i = 0; i < kPoints; ++i) {
        // atan2 gives [-180, 180]; -180 is the same angle as 180.
        double deg = std::atan2(h[i].imag(), h[i].real()) * kDegreesPerRadian;
        if (deg <= -180.0)
            deg += 360.0;
        degrees[i] = static_cast<float>(deg);
    }
}

void MagnitudeDb(const GridComplex& h, GridDb& db)
{
    for (std::size_t i = 0; i < kPoints; ++i)
        db[i] = static_cast<float>(PowerRatioToDb(std::norm(h[i]), 1.0));
}

void ComputeOutputResponse(const OutputPathParams& output, OutputResponse& r)
{
    r.ideal = DesignOutputSections(output.filters);
    r.realised = RealiseSections(r.ideal);
    AnalogOutputDb(output.filters, r.analogDb);
    CascadeMagnitudeDb(r.realised, r.realisedDb);
    CascadeResponse(r.realised, output.invert != 0, output.delay, r.response);
    PhaseDegrees(r.response, r.phaseDeg);
    CascadeGroupDelayMs(r.realised, output.delay, r.groupDelayMs);
}

double RealisedOutputGain(const OutputPathParams& output)
{
    return RealisedWord(GainMultiplier(output.gain, output.mute != 0, output.invert != 0));
}

void SumOfOutputs(const OutputPathParams& first, const OutputPathParams& second, GridComplex& sum)
{
    sum.fill({0.0, 0.0});
    for (const OutputPathParams* output : {&first, &second}) {
        const double gain = RealisedOutputGain(*output);
        if (gain == 0.0)
            continue; // muted: adds nothing
        const OutputSections realised = RealiseSections(DesignOutputSections(output->filters));
        // The polarity is in the sign of the gain word.
        GridComplex h;
        CascadeResponse(realised, false, output->delay, h);
        for (std::size_t i = 0; i < kPoints; ++i)
            sum[i] += gain * h[i];
    }
}
