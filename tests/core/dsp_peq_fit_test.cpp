// The PEQ fit on made-up measurements with known answers, against the
// realised response of the whole output as the unit runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "dsp/peq_fit.h"
#include "support/fit_scenarios.h"

namespace {

using fit_scenarios::Scenario;

// The score of a set of bands computed apart from the fit: the output's
// realised magnitude and its gain word, plus the measurement, against the
// target, mean removed, over the fit's points.
double IndependentRms(const Scenario& s, const std::array<PeqBandParams, kUnitBands>& bands, bool analog = false)
{
    OutputPathParams o = s.output;
    std::copy(bands.begin(), bands.end(), o.filters.peq.begin());
    OutputResponse r;
    ComputeOutputResponse(o, r);
    const GridDb& chain = analog ? r.analogDb : r.realisedDb;
    const double gainDb = 20.0 * std::log10(std::fabs(RealisedOutputGain(o)));
    int first, last;
    ScoredPoints(s.options.fromHz, s.options.toHz, first, last);
    double sum = 0.0, sq = 0.0;
    for (int i = first; i <= last; ++i)
        sum += s.measured.db[i] + chain[i] + gainDb - s.target.db[i];
    const double mean = sum / (last - first + 1);
    for (int i = first; i <= last; ++i) {
        const double e = s.measured.db[i] + chain[i] + gainDb - s.target.db[i] - mean;
        sq += e * e;
    }
    return std::sqrt(sq / (last - first + 1));
}

struct Case {
    Scenario scenario;
    double maxRmsAfter; // dB
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.scenario.name; }

class FitCases : public testing::TestWithParam<Case> {};

TEST_P(FitCases, ReachesTheTargetOnTheUnitsSteps)
{
    const Scenario& s = GetParam().scenario;
    const PeqFitResult r = FitPeq(s.output, s.measured, s.target, s.options);
    ASSERT_EQ(r.status, PeqFitStatus::Ok);
    EXPECT_LE(r.rmsAfterDb, GetParam().maxRmsAfter) << s.name << ": before " << r.rmsBeforeDb;
    EXPECT_LT(r.rmsAfterDb, 0.25 * r.rmsBeforeDb);
    // The figures are those of the realised chain, computed apart.
    EXPECT_NEAR(r.rmsAfterDb, IndependentRms(s, r.bands), 1e-4);
    EXPECT_NEAR(r.rmsBeforeDb,
                IndependentRms(s, {s.output.filters.peq[0], s.output.filters.peq[1], s.output.filters.peq[2],
                                   s.output.filters.peq[3], s.output.filters.peq[4], s.output.filters.peq[5],
                                   s.output.filters.peq[6], s.output.filters.peq[7]}),
                1e-4);
    for (const PeqBandParams& b : r.bands) {
        EXPECT_TRUE(GetParameterRange(ParamFrequency, b.type).Contains(b.freq));
        EXPECT_TRUE(GetParameterRange(ParamWidth, b.type).Contains(b.width));
        EXPECT_LE(b.gain, static_cast<int>(std::lround(s.options.maxBoostDb * 10)));
        EXPECT_EQ(b.bypass, 0);
    }
}

std::vector<Case> Cases()
{
    using namespace fit_scenarios;
    return {
        {KnownAnswer(), 0.05},
        {KnownAnswer(-1.0), 0.05},
        {Headphone(0, 10000.0), 0.20},
        {Headphone(1, 10000.0), 0.20},
        {Headphone(2, 10000.0), 0.20},
        {Headphone(0, 20000.0), 0.25},
        {Headphone(1, 20000.0), 0.25},
        {Headphone(2, 20000.0), 0.25},
        {Speaker(), 0.20},
        {Tilt(), 0.15},
    };
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FitCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// The known bands sit where the 96 kHz sections and their analog
// prototypes part (a high shelf at 19 kHz): the fit that meets the
// realised chain to the noise misses by far more when its bands are read
// as analog curves, so it is the realised response that was fitted.
TEST(PeqFit, ScoresTheRealisedChainNotIdealCurves)
{
    const Scenario s = fit_scenarios::KnownAnswer();
    const PeqFitResult r = FitPeq(s.output, s.measured, s.target, s.options);
    EXPECT_LE(r.rmsAfterDb, 0.05);
    EXPECT_GT(IndependentRms(s, r.bands, true), 2.0 * r.rmsAfterDb);
}

// Room modes with cuts only: every band the fit sets cuts, the peaks are
// taken down and the dip that no cut can fill stays.
TEST(PeqFit, RoomModesWithCutsOnly)
{
    const Scenario s = fit_scenarios::Room();
    const PeqFitResult r = FitPeq(s.output, s.measured, s.target, s.options);
    ASSERT_EQ(r.status, PeqFitStatus::Ok);
    for (const PeqBandParams& b : r.bands)
        EXPECT_LE(b.gain, 0);
    EXPECT_LT(r.rmsAfterDb, 0.3 * r.rmsBeforeDb);
    // The largest remaining excess over the target (offset removed) is small.
    OutputPathParams after = s.output;
    std::copy(r.bands.begin(), r.bands.end(), after.filters.peq.begin());
    GridDb predicted;
    PredictedResponse(after, s.measured, predicted);
    double worstPeak = -100.0;
    for (int i = r.firstPoint; i <= r.lastPoint; ++i)
        worstPeak = std::max(worstPeak, predicted[i] - s.target.db[i] - r.offsetDb);
    EXPECT_LT(worstPeak, 2.0);
}

TEST(PeqFit, IsDeterministic)
{
    const Scenario s = fit_scenarios::Headphone(1, 20000.0);
    const PeqFitResult a = FitPeq(s.output, s.measured, s.target, s.options);
    const PeqFitResult b = FitPeq(s.output, s.measured, s.target, s.options);
    for (int i = 0; i < kUnitBands; ++i) {
        EXPECT_EQ(a.bands[i].freq, b.bands[i].freq);
        EXPECT_EQ(a.bands[i].gain, b.bands[i].gain);
        EXPECT_EQ(a.bands[i].width, b.bands[i].width);
        EXPECT_EQ(a.bands[i].type, b.bands[i].type);
    }
    EXPECT_EQ(a.rmsAfterDb, b.rmsAfterDb);
}

// Only the bands allowed change, only into the kinds allowed, within the
// largest boost and the Q limits; everything else of the output stays.
TEST(PeqFit, KeepsToItsOptions)
{
    Scenario s = fit_scenarios::Headphone(0, 10000.0);
    s.output.filters.peq[3] = {300, -40, 70, 0, FilterNotch};
    s.output.filters.peq[6] = {200, 25, 80, 1, FilterLowShelf};
    s.options.mayChange = {true, true, true, false, true, true, false, true};
    s.options.allowLowShelf = false;
    s.options.allowHighShelf = false;
    s.options.maxBoostDb = 3.0;
    s.options.minQ = 1.0;
    s.options.maxQ = 4.0;
    const PeqFitResult r = FitPeq(s.output, s.measured, s.target, s.options);
    ASSERT_EQ(r.status, PeqFitStatus::Ok);
    for (int b = 0; b < kUnitBands; ++b) {
        const PeqBandParams& band = r.bands[b];
        if (!s.options.mayChange[b]) {
            const PeqBandParams& was = s.output.filters.peq[b];
            EXPECT_EQ(band.freq, was.freq);
            EXPECT_EQ(band.gain, was.gain);
            EXPECT_EQ(band.width, was.width);
            EXPECT_EQ(band.bypass, was.bypass);
            EXPECT_EQ(band.type, was.type);
            continue;
        }
        EXPECT_EQ(band.type, FilterPeq);
        EXPECT_LE(band.gain, 30);
        EXPECT_GE(WidthToQ(band.width), 1.0 - 1e-9);
        EXPECT_LE(WidthToQ(band.width), 4.0 + 1e-9);
    }
    EXPECT_LT(r.rmsAfterDb, r.rmsBeforeDb);
}

TEST(PeqFit, RefusesWhatItCannotFit)
{
    Scenario s = fit_scenarios::Tilt();
    PeqFitOptions o = s.options;
    o.fromHz = 500.0;
    o.toHz = 400.0;
    EXPECT_EQ(FitPeq(s.output, s.measured, s.target, o).status, PeqFitStatus::NoRange);

    GridCurve partial = s.measured;
    partial.first = 100; // from 68 Hz on
    const PeqFitResult r = FitPeq(s.output, partial, s.target, s.options);
    EXPECT_EQ(r.status, PeqFitStatus::RangeNotCovered);
    for (int b = 0; b < kUnitBands; ++b)
        EXPECT_EQ(r.bands[b].gain, s.output.filters.peq[b].gain);

    o = s.options;
    o.mayChange.fill(false);
    EXPECT_EQ(FitPeq(s.output, s.measured, s.target, o).status, PeqFitStatus::NothingToChange);
    o = s.options;
    o.allowPeak = o.allowLowShelf = o.allowHighShelf = false;
    EXPECT_EQ(FitPeq(s.output, s.measured, s.target, o).status, PeqFitStatus::NothingToChange);
}

TEST(PeqFit, DefaultsFollowTheOutput)
{
    double from = 0, to = 0;
    DefaultFitRange({85, SlopeLinkRiley24, 277, SlopeLinkRiley24}, from, to);
    EXPECT_NEAR(from, FreqIndexToHz(85), 1e-9); // 40.4 Hz
    EXPECT_NEAR(to, FreqIndexToHz(277), 1e-9);  // 1.62 kHz
    DefaultFitRange({12, SlopeLinkRiley24, 433, SlopeLinkRiley24}, from, to);
    EXPECT_EQ(from, 20.0);
    EXPECT_EQ(to, 20000.0);
    DefaultFitRange({30, SlopeLinkRiley24, 420, SlopeLinkRiley24}, from, to); // corners outside the audio band
    EXPECT_EQ(from, 20.0);
    EXPECT_EQ(to, 20000.0);

    OutputResponseParams f;
    f.bandsInUse = 6;
    f.peq[2].bypass = 1;
    const std::array<bool, kUnitBands> change = DefaultBandsToChange(f);
    const std::array<bool, kUnitBands> expected{true, true, false, true, true, true, false, false};
    EXPECT_EQ(change, expected);
}

} // namespace
