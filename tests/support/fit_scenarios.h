#pragma once
// Made-up measurements for the PEQ fit, shared by its tests and its
// benchmark: curves built from analog prototypes of what loudspeakers,
// rooms and headphones do (not from the unit's own sections, except where a
// case is meant to be answerable by them exactly), with deterministic noise.
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dsp/peq_fit.h"

namespace fit_scenarios {

using Curve = std::function<double(double hz)>;

// Analog prototypes in dB at f, corner or centre fc.
inline double PeakDb(double f, double fc, double gainDb, double q)
{
    const std::complex<double> s(0.0, f / fc);
    const double a = std::pow(10.0, gainDb / 40.0);
    return 20.0 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}
// First-order shelf: gainDb well above fc, 0 dB well below (a baffle step).
inline double StepUpDb(double f, double fc, double gainDb)
{
    const double g = std::pow(10.0, gainDb / 20.0);
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs((g * s + 1.0) / (s + 1.0)));
}
inline double HighPassDb(double f, double fc, double q)
{
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs(s * s / (s * s + s / q + 1.0)));
}
inline double LowPassDb(double f, double fc, double q)
{
    const std::complex<double> s(0.0, f / fc);
    return 20.0 * std::log10(std::abs(1.0 / (s * s + s / q + 1.0)));
}

// Gaussian noise of sigma dB at each grid point, from a fixed seed (the
// normal deviates by Box-Muller from the generator's raw words, so the
// curves are the same with every standard library).
inline std::vector<double> Noise(double sigma, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<double> out(kGridPoints);
    for (double& v : out) {
        const double u1 = (gen() + 1.0) / 4294967297.0;
        const double u2 = gen() / 4294967296.0;
        v = sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2);
    }
    return out;
}

inline GridCurve OnGrid(const Curve& c, const std::vector<double>& noise)
{
    GridCurve out;
    const ResponseGrid& grid = TheResponseGrid();
    for (std::size_t i = 0; i < kGridPoints; ++i)
        out.db[i] = static_cast<float>(c(grid.hz[i]) + noise[i]);
    out.first = 0;
    out.last = kGridPoints - 1;
    return out;
}

// An output with its crossover switched off and its bands flat.
inline OutputPathParams OpenOutput()
{
    OutputPathParams o;
    o.filters.crossover = {12, SlopeLinkRiley24, 433, SlopeLinkRiley24};
    for (PeqBandParams& b : o.filters.peq)
        b = PeqBandParams{};
    return o;
}

// The realised response of unit bands, as the unit would run them.
inline GridDb UnitBandsDb(const std::vector<PeqBandParams>& bands)
{
    OutputResponseParams f;
    f.crossover = {12, SlopeLinkRiley24, 433, SlopeLinkRiley24};
    for (std::size_t i = 0; i < bands.size(); ++i)
        f.peq[i] = bands[i];
    GridDb db;
    CascadeMagnitudeDb(RealiseSections(DesignOutputSections(f)), db);
    return db;
}

struct Scenario {
    std::string name;
    OutputPathParams output;
    GridCurve measured;
    GridCurve target;
    PeqFitOptions options;
};

// Eight bands on the unit's steps (a boost at 15 kHz among them, where the
// 96 kHz sections differ most from their analog prototypes); the
// measurement is their inverse plus 0.02 dB of noise, so a flat target is
// met exactly by the same eight bands.
inline std::vector<PeqBandParams> KnownBands()
{
    return {{104, -45, 78, 0, FilterPeq},     {160, 38, 84, 0, FilterPeq},      {210, -52, 60, 0, FilterPeq},
            {262, 24, 72, 0, FilterPeq},      {310, -60, 48, 0, FilterPeq},     {352, 55, 66, 0, FilterPeq},
            {100, 40, 96, 0, FilterLowShelf}, {405, 35, 90, 0, FilterHighShelf}};
}

inline Scenario KnownAnswer(double tiltDbPerOctave = 0.0)
{
    Scenario s;
    s.name = tiltDbPerOctave == 0.0 ? "known bands" : "known bands, tilted target";
    s.output = OpenOutput();
    const GridDb bands = UnitBandsDb(KnownBands());
    s.target = TiltTarget(tiltDbPerOctave);
    const std::vector<double> noise = Noise(0.02, 7);
    s.measured.first = 0;
    s.measured.last = kGridPoints - 1;
    for (std::size_t i = 0; i < kGridPoints; ++i)
        s.measured.db[i] = static_cast<float>(s.target.db[i] - bands[i] + noise[i]);
    return s;
}

// Headphone-like errors against a target: a lean or heavy bass, a broad
// presence region, a sharp resonance and a notch in the treble, smooth
// ripple and measurement noise; more features than bands, none on the
// unit's steps.
inline Scenario Headphone(int variant, double toHz)
{
    struct Feature {
        double fc, gain, q;
    };
    static const std::vector<std::vector<Feature>> kFeatures = {
        {{90, -5.5, 0.6},
         {230, 1.5, 1.1},
         {1150, 2.2, 1.6},
         {2900, -4.0, 2.1},
         {5800, 5.5, 4.5},
         {8300, -6.5, 6.0},
         {11500, 3.5, 3.0},
         {15500, -4.0, 2.0}},
        {{60, 4.0, 0.7},
         {400, -1.8, 0.9},
         {1800, -2.5, 1.3},
         {3400, 3.0, 2.5},
         {4900, -3.5, 5.0},
         {7200, 4.5, 4.0},
         {9800, -3.0, 5.5},
         {14000, -5.0, 1.2}},
        {{120, -3.0, 0.8},
         {700, 1.2, 0.7},
         {2200, 3.5, 1.8},
         {3900, -2.0, 3.5},
         {6600, -5.5, 7.0},
         {8900, 3.0, 4.5},
         {12500, -2.5, 2.5},
         {17000, 3.0, 3.0}},
    };
    const std::vector<Feature>& fs = kFeatures[static_cast<std::size_t>(variant)];
    Scenario s;
    s.name = "headphone " + std::string(1, char('A' + variant)) + (toHz > 15000 ? " to 20 kHz" : " to 10 kHz");
    s.output = OpenOutput();
    const std::uint32_t seed = 100u + static_cast<std::uint32_t>(variant);
    s.measured = OnGrid(
        [fs, variant](double f) {
            double db = 0.0;
            for (const Feature& x : fs)
                db += PeakDb(f, x.fc, x.gain, x.q);
            // Slow ripple of the ear-cup seal and the coupler.
            db += 0.12 * std::sin(2.3 * std::log2(f) + variant);
            return db;
        },
        Noise(0.05, seed));
    s.target = TiltTarget(0.0);
    s.options.fromHz = 20.0;
    s.options.toHz = toHz;
    return s;
}

// A two-way's woofer on the low output: a sealed-box roll-off below the
// high-pass, a baffle step, a cone break-up peak, against a flat target
// over the output's pass band (its crossover is 40 Hz .. 1.6 kHz).
inline Scenario Speaker()
{
    Scenario s;
    s.name = "speaker with roll-off and baffle step";
    s.output = OpenOutput();
    s.output.filters.crossover = {85, SlopeLinkRiley24, 277, SlopeLinkRiley24};
    s.measured = OnGrid(
        [](double f) {
            return HighPassDb(f, 32.0, 0.8) + StepUpDb(f, 380.0, 6.0) - 6.0 + PeakDb(f, 2400.0, 7.0, 4.0) +
                   LowPassDb(f, 5000.0, 0.7) + PeakDb(f, 160.0, 1.5, 2.0);
        },
        Noise(0.05, 11));
    s.target = TiltTarget(0.0);
    DefaultFitRange(s.output.filters.crossover, s.options.fromHz, s.options.toHz);
    return s;
}

// A listening room's low end: modes as sharp peaks and a cancellation dip,
// fitted with cuts only below 300 Hz (a dip is never filled).
inline Scenario Room()
{
    Scenario s;
    s.name = "room modes, cut only below 300 Hz";
    s.output = OpenOutput();
    s.measured = OnGrid(
        [](double f) {
            return PeakDb(f, 38.0, 8.0, 8.0) + PeakDb(f, 57.0, 6.0, 10.0) + PeakDb(f, 86.0, 9.5, 12.0) +
                   PeakDb(f, 121.0, -9.0, 5.0) + PeakDb(f, 143.0, 5.0, 9.0) + PeakDb(f, 196.0, 4.0, 7.0) +
                   PeakDb(f, 250.0, 3.0, 6.0) + HighPassDb(f, 25.0, 0.7);
        },
        Noise(0.1, 23));
    s.target = TiltTarget(0.0);
    s.options.fromHz = 20.0;
    s.options.toHz = 300.0;
    s.options.maxBoostDb = 0.0;
    s.options.maxQ = 16.0;
    return s;
}

// A neutral speaker voiced to a falling "house curve": the bands must make
// the tilt, mostly with shelves.
inline Scenario Tilt()
{
    Scenario s;
    s.name = "flat speaker to a -0.8 dB/octave tilt";
    s.output = OpenOutput();
    s.measured =
        OnGrid([](double f) { return PeakDb(f, 3000.0, 2.0, 1.5) + PeakDb(f, 180.0, -2.0, 1.0); }, Noise(0.05, 31));
    s.target = TiltTarget(-0.8);
    return s;
}

inline std::vector<Scenario> All()
{
    std::vector<Scenario> all{KnownAnswer(), KnownAnswer(-1.0)};
    for (int v = 0; v < 3; ++v) {
        all.push_back(Headphone(v, 10000.0));
        all.push_back(Headphone(v, 20000.0));
    }
    all.push_back(Speaker());
    all.push_back(Room());
    all.push_back(Tilt());
    return all;
}

} // namespace fit_scenarios
