// Magnitude responses of the processing stages against closed-form values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "dsp/response.h"

namespace {

// Any column holds a whole output's total; these cases use column 10.
constexpr int kTotalColumn = 10;

// Grid points sit 12 indices below the grid frequency index (PointOf(252) = 252 - 12 = 240), and
// the grid runs 36 points per octave, so offsets of 36 from here are one octave away.
constexpr int kCentre1kHz = 240; // point of grid index 252 (1 kHz)

// Point of a grid frequency index.
constexpr int PointOf(int freqIndex) { return freqIndex - ResponseTable::kFirstFreqIndex; }

// Normalised frequency w = f / fc, the variable the closed-form curves take. For example,
// Ratio(kCentre1kHz, 252) = 1000 / 1000 = 1, the corner itself.
double Ratio(int point, int fcIndex) { return ResponseTable::PointFrequency(point) / FreqIndexToHz(fcIndex); }

// The table is 50 kB; keep it off the stack.
std::unique_ptr<ResponseTable> NewTable() { return std::make_unique<ResponseTable>(); }

// ---------------------------------------------------------------------------
// Grid and start-up state

TEST(ResponseGrid, PointsRunFrom10HzTo31kHz)
{
    // Point 0 is grid index 12. It lies 240 points, or 6.67 octaves, below 1 kHz, and 1000 /
    // 2^6.667 is about 9.843 Hz.
    EXPECT_NEAR(ResponseTable::PointFrequency(0), 9.843, 5e-4);
    EXPECT_NEAR(ResponseTable::PointFrequency(kCentre1kHz), 1000.0, 1e-9);
    // The last point is 179 points above 1 kHz, about 4.97 octaves, which gives roughly 31.39 kHz.
    EXPECT_NEAR(ResponseTable::PointFrequency(ResponseTable::kPoints - 1), 31389.8, 0.05);
}

TEST(ResponseGrid, StartsFlatAndValid)
{
    // A new table must read as a flat, fully valid curve, so summing an empty output gives 0 dB
    // rather than stale data.
    auto t = NewTable();
    for (int c = 0; c < ResponseTable::kColumns; ++c) {
        EXPECT_EQ(t->State(c), ColumnState::Valid);
        for (int p = 0; p < ResponseTable::kPoints; ++p)
            ASSERT_EQ(t->Cell(c, p), 0.0f);
    }
    EXPECT_EQ(t->SumOutputResponse(0), 0.0f);
}

TEST(ResponseGrid, OutsideColumnsAndPointsAreHarmless)
{
    auto t = NewTable();
    // Column indices kColumns and -1 lie one past each end. Each call must do nothing rather than
    // write outside the table.
    t->ComputeStageResponse(ResponseTable::kColumns, FilterPeq, 252, 65, 60, 0, false);
    t->ComputeStageResponse(-1, FilterPeq, 252, 65, 60, 0, false);
    t->SetState(ResponseTable::kColumns, ColumnState::Dirty);
    // A column outside the table reads as Inactive even after a SetState on it, so the set was
    // ignored.
    EXPECT_EQ(t->State(ResponseTable::kColumns), ColumnState::Inactive);
    EXPECT_EQ(t->Column(-1), nullptr);
    EXPECT_EQ(t->Cell(0, ResponseTable::kPoints), 0.0f);
    EXPECT_EQ(t->SumOutputResponse(-1), 0.0f);
    // The final loop proves that neither out-of-range compute leaked a curve into a real column.
    for (int c = 0; c < ResponseTable::kColumns; ++c)
        EXPECT_EQ(t->Cell(c, kCentre1kHz), 0.0f) << c;
}

// ---------------------------------------------------------------------------
// Crossover slopes

struct ClosedFormSlope {
    int slope;
    int order;    // Butterworth order N of |H|^2 = 1 / (1 + w^2N)
    bool squared; // Linkwitz-Riley: the Butterworth response squared
};

std::ostream& operator<<(std::ostream& os, const ClosedFormSlope& s) { return os << FormatSlope(s.slope); }

class CrossoverClosedForm : public ::testing::TestWithParam<ClosedFormSlope> {};

// Expected dB of a Butterworth (or squared Butterworth) low-pass at w = f / fc.
double ButterworthDb(double w, int order, bool squared)
{
    // |H|^2 = 1 / (1 + w^2N) in dB. At w = 1 this is -3.0103 dB for any order; the Linkwitz-Riley
    // square doubles it to -6.0206 dB.
    const double db = -10.0 * std::log10(1.0 + std::pow(w, 2.0 * order));
    return squared ? 2.0 * db : db;
}

TEST_P(CrossoverClosedForm, LowPassAndHighPassMatchTheFormula)
{
    const ClosedFormSlope s = GetParam();
    auto t = NewTable();
    // The corners are low, middle and high on the grid, so both ends of the range are exercised.
    for (int fcIndex : {40, 252, 400}) {
        t->ComputeStageResponse(0, FilterLowPass, fcIndex, s.slope, 0, 0, false);
        t->ComputeStageResponse(1, FilterHighPass, fcIndex, s.slope, 0, 0, false);
        // Every seventh point is checked to keep the 8 slopes × 3 corners affordable while still
        // crossing passband, corner and stopband.
        for (int p = 0; p < ResponseTable::kPoints; p += 7) {
            const double w = Ratio(p, fcIndex);
            const double lp = ButterworthDb(w, s.order, s.squared);
            // The high-pass of the same family is the low-pass evaluated at 1 / w.
            const double hp = ButterworthDb(1.0 / w, s.order, s.squared);
            // The absolute 1e-4 plus 1e-6 relative tolerance lets stopband values hundreds of dB
            // down pass despite the float cells.
            EXPECT_NEAR(t->Cell(0, p), lp, 1e-4 + 1e-6 * std::fabs(lp)) << "LP fc " << fcIndex << " point " << p;
            EXPECT_NEAR(t->Cell(1, p), hp, 1e-4 + 1e-6 * std::fabs(hp)) << "HP fc " << fcIndex << " point " << p;
        }
    }
}

// Linkwitz-Riley 2N is listed as Butterworth N squared: LR12 is first-order squared and LR48 is
// fourth-order squared.
INSTANTIATE_TEST_SUITE_P(
    ButterworthAndLinkwitzRiley, CrossoverClosedForm,
    ::testing::Values(ClosedFormSlope{SlopeFirstOrder6, 1, false}, ClosedFormSlope{SlopeButterworth12, 2, false},
                      ClosedFormSlope{SlopeButterworth18, 3, false}, ClosedFormSlope{SlopeButterworth24, 4, false},
                      ClosedFormSlope{SlopeButterworth48, 8, false}, ClosedFormSlope{SlopeLinkRiley12, 1, true},
                      ClosedFormSlope{SlopeLinkRiley24, 2, true}, ClosedFormSlope{SlopeLinkRiley48, 4, true}));

TEST(CrossoverCorner, LinkwitzRileyIsSixAndButterworthThreeDbDown)
{
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterLowPass, 252, SlopeLinkRiley24, 0, 0, false);
    t->ComputeStageResponse(1, FilterLowPass, 252, SlopeButterworth24, 0, 0, false);
    // Expected values at w = 1 are 2 × -3.0103 for Linkwitz-Riley and -3.0103 for Butterworth.
    EXPECT_NEAR(t->Cell(0, kCentre1kHz), -6.02, 0.005);
    EXPECT_NEAR(t->Cell(1, kCentre1kHz), -3.01, 0.005);
}

struct BesselSlope {
    int slope;
    int order;
};

std::ostream& operator<<(std::ostream& os, const BesselSlope& s) { return os << FormatSlope(s.slope); }

class BesselCrossover : public ::testing::TestWithParam<BesselSlope> {};

// The Bessel prototypes are scaled so that the cascade is about 3 dB down at fc.
TEST_P(BesselCrossover, ThreeDbDownAtTheCorner)
{
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterLowPass, 252, GetParam().slope, 0, 0, false);
    t->ComputeStageResponse(1, FilterHighPass, 252, GetParam().slope, 0, 0, false);
    // The Bessel corners are only about -3 dB, so the tolerance is 0.06 dB instead of the 0.005
    // used for Butterworth.
    EXPECT_NEAR(t->Cell(0, kCentre1kHz), -3.01, 0.06);
    EXPECT_NEAR(t->Cell(1, kCentre1kHz), -3.01, 0.06);
}

// Far from the corner every order adds 6.02 dB per octave.
TEST_P(BesselCrossover, AsymptoticSlopeIsSixDbPerOctavePerOrder)
{
    // 20 log10 2 = 6.0206 dB per order, for example 24.08 dB per octave for the fourth order.
    const double perOctave = 20.0 * std::log10(2.0) * GetParam().order;
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterLowPass, 60, GetParam().slope, 0, 0, false);
    t->ComputeStageResponse(1, FilterHighPass, 400, GetParam().slope, 0, 0, false);
    // With the low-pass corner at index 60 (point 48), points 383 and 419 are one octave apart (36
    // points) and far into the stopband.
    EXPECT_NEAR(t->Cell(0, 419) - t->Cell(0, 383), -perOctave, 0.01);
    // With the high-pass corner at index 400 (point 388), points 0 and 36 are one octave apart and
    // far below the corner.
    EXPECT_NEAR(t->Cell(1, 36) - t->Cell(1, 0), perOctave, 0.01);
}

// The high-pass is the low-pass mirrored about fc on the log-frequency axis,
// for every slope, including the Bessel frequency factors.
TEST_P(BesselCrossover, HighPassMirrorsLowPass)
{
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterLowPass, 252, GetParam().slope, 0, 0, false);
    t->ComputeStageResponse(1, FilterHighPass, 252, GetParam().slope, 0, 0, false);
    // The loop starts at 2 × 240 − 419 = 61, so the mirrored point 480 − p stays in 0..419 over
    // the whole loop.
    for (int p = 2 * kCentre1kHz - (ResponseTable::kPoints - 1); p < ResponseTable::kPoints; ++p) {
        const float lp = t->Cell(0, 2 * kCentre1kHz - p);
        EXPECT_NEAR(t->Cell(1, p), lp, 1e-4 + 1e-6 * std::fabs(lp)) << "point " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Bessel, BesselCrossover,
                         ::testing::Values(BesselSlope{SlopeBessel12, 2}, BesselSlope{SlopeBessel18, 3},
                                           BesselSlope{SlopeBessel24, 4}, BesselSlope{SlopeBessel48, 8}));

// ---------------------------------------------------------------------------
// PEQ bands

struct PeqCase {
    int gain; // tenths of a dB
    int width;
};

std::ostream& operator<<(std::ostream& os, const PeqCase& c) { return os << "gain " << c.gain << " width " << c.width; }

class PeakingBand : public ::testing::TestWithParam<PeqCase> {};

TEST_P(PeakingBand, FullGainAtCentreSymmetricAndFlatFarAway)
{
    const PeqCase c = GetParam();
    auto t = NewTable();
    t->ComputeStageResponse(2, FilterPeq, 252, c.width, c.gain, 0, false);
    // Gain is in tenths of a dB, so 60 must read as exactly +6 dB at the centre point.
    EXPECT_NEAR(t->Cell(2, kCentre1kHz), c.gain * 0.1, 1e-4);
    // Offsets up to 179 keep both 240 + m and 240 − m on the grid (61..419).
    for (int m = 1; m <= 179; m += 6)
        EXPECT_NEAR(t->Cell(2, kCentre1kHz + m), t->Cell(2, kCentre1kHz - m), 1e-4) << "offset " << m;
    // Unless the band is very wide, 7 octaves off it is within a tenth of a dB of flat.
    if (c.width < 84) {
        // Point 0 is 240 points, or 6.7 octaves, below the 1 kHz centre.
        EXPECT_NEAR(t->Cell(2, 0), 0.0, 0.1);
    }
}

// The cases cover the narrowest and widest widths, cuts and boosts, and a 0.1 dB band at width 84
// that skips the far-away check.
INSTANTIATE_TEST_SUITE_P(Gains, PeakingBand,
                         ::testing::Values(PeqCase{60, 65}, PeqCase{-120, 20}, PeqCase{150, 100}, PeqCase{-300, 0},
                                           PeqCase{-300, 100}, PeqCase{1, 84}));

struct ShelfCase {
    int type;
    int gain;
};

std::ostream& operator<<(std::ostream& os, const ShelfCase& c)
{
    return os << FormatFilterType(c.type) << " gain " << c.gain;
}

class Shelf : public ::testing::TestWithParam<ShelfCase> {};

// A shelf passes its full gain on one side, nothing on the other and half
// the gain (in dB) at fc.
TEST_P(Shelf, FullHalfAndNoGain)
{
    const ShelfCase c = GetParam();
    const double g = c.gain * 0.1;
    const bool low = c.type == FilterLowShelf;
    auto t = NewTable();
    t->ComputeStageResponse(0, c.type, 252, 90, c.gain, 0, false);
    // Column 1 checks the upper plateau: the low shelf must read 0 dB there and the high shelf the
    // full gain.
    t->ComputeStageResponse(1, c.type, 100, 90, c.gain, 0, false); // 54 Hz: top of the grid is far above
    t->ComputeStageResponse(2, c.type, 396, 90, c.gain, 0, false); // 16 kHz: bottom of the grid is far below
    // Half the gain in dB at fc, for example +7.5 dB for a +15 dB shelf.
    EXPECT_NEAR(t->Cell(0, kCentre1kHz), g / 2, 1e-4);
    EXPECT_NEAR(t->Cell(1, ResponseTable::kPoints - 1), low ? 0.0 : g, 0.01);
    EXPECT_NEAR(t->Cell(2, 0), low ? g : 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(LowAndHigh, Shelf,
                         ::testing::Values(ShelfCase{FilterLowShelf, 150}, ShelfCase{FilterLowShelf, -90},
                                           ShelfCase{FilterHighShelf, 60}, ShelfCase{FilterHighShelf, -150}));

TEST(OtherBandTypes, AllPassAndPhaseAreFlat)
{
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterAllPass, 252, 20, 0, 0, false);
    // Both stages are expected to leave the magnitude at unity, so every point must be 0 dB within
    // float rounding.
    t->ComputeStageResponse(1, FilterPhase, 300, 45, 0, 0, false);
    for (int p = 0; p < ResponseTable::kPoints; ++p) {
        ASSERT_NEAR(t->Cell(0, p), 0.0, 1e-5) << p;
        ASSERT_NEAR(t->Cell(1, p), 0.0, 1e-5) << p;
    }
}

TEST(OtherBandTypes, ResonantLowAndHighPassPeakAtQ)
{
    auto t = NewTable();
    for (int width : {65, 84, 100}) {
        t->ComputeStageResponse(0, FilterVariQLowPass, 252, width, 0, 0, false);
        t->ComputeStageResponse(1, FilterVariQHighPass, 252, width, 0, 0, false);
        // At s = j the denominator s^2 + s/q + 1 reduces to j/q, so |H| = q and the peak is 20
        // log10 Q.
        const double qDb = 20.0 * std::log10(WidthToQ(width));
        EXPECT_NEAR(t->Cell(0, kCentre1kHz), qDb, 1e-4) << width;
        EXPECT_NEAR(t->Cell(1, kCentre1kHz), qDb, 1e-4) << width;
        // Second-order roll-off far from fc: 40 dB per decade.
        const double w = Ratio(419, 252);
        // Far above fc the low-pass falls as 1/w^2. At point 419, w is about 31.4, so the expected
        // level is about -59.9 dB.
        EXPECT_NEAR(t->Cell(0, 419), -40.0 * std::log10(w), 0.05) << width;
    }
}

TEST(OtherBandTypes, BandPassUnityAtCentreNotchDeadAtCentre)
{
    auto t = NewTable();
    t->ComputeStageResponse(0, FilterBandPass, 252, 65, 0, 0, false);
    t->ComputeStageResponse(1, FilterNotch, 252, 65, 0, 0, false);
    // The band-pass numerator (1/q)s equals the s/q term of the denominator at s = j, so the gain
    // there is exactly unity.
    EXPECT_NEAR(t->Cell(0, kCentre1kHz), 0.0, 1e-5);
    EXPECT_LT(t->Cell(0, 0), -30.0f);
    // The notch is expected to give exact minus infinity at the centre point, not merely a deep
    // finite value.
    EXPECT_EQ(t->Cell(1, kCentre1kHz), -std::numeric_limits<float>::infinity());
    EXPECT_NEAR(t->Cell(1, 0), 0.0, 0.01);
    // The symmetry checks run over the full 61..419 range, as in the PEQ test.
    for (int m = 1; m <= 179; m += 6) {
        EXPECT_NEAR(t->Cell(0, kCentre1kHz + m), t->Cell(0, kCentre1kHz - m), 1e-4);
        EXPECT_NEAR(t->Cell(1, kCentre1kHz + m), t->Cell(1, kCentre1kHz - m), 1e-4);
    }
}

TEST(OtherBandTypes, EllipticZeroOneOctaveFromCorner)
{
    auto t = NewTable();
    // The width does not enter an elliptic stage.
    t->ComputeStageResponse(0, FilterEllipticLowPass, 252, 0, 0, 0, false);
    t->ComputeStageResponse(1, FilterEllipticHighPass, 252, 100, 0, 0, false);
    // The elliptic low-pass numerator 0.25 s^2 + 1 vanishes at w = 2, and PointOf(288) is one
    // octave above 1 kHz. The high-pass zero at w = 0.5 is one octave below.
    EXPECT_LT(t->Cell(0, PointOf(252 + 36)), -100.0f);
    EXPECT_LT(t->Cell(1, PointOf(252 - 36)), -100.0f);
    // Far from the corner on the pass side, both elliptic stages must be flat.
    EXPECT_NEAR(t->Cell(0, 0), 0.0, 0.01);
    EXPECT_NEAR(t->Cell(1, ResponseTable::kPoints - 1), 0.0, 0.01);
}

// ---------------------------------------------------------------------------
// Stages that contribute nothing

struct Stage {
    const char* what;
    // A nonzero bypass marks the stage bypassed; the cases use 1.
    int type, freq, width, gain, bypass;
};

std::ostream& operator<<(std::ostream& os, const Stage& s) { return os << s.what; }

class SilentStage : public ::testing::TestWithParam<Stage> {};

TEST_P(SilentStage, LeavesTheColumnAsItWasAndValid)
{
    const Stage s = GetParam();
    auto t = NewTable();
    // The column is first given a real, non-flat curve, so "left as it was" can be told apart from
    // "zeroed".
    t->ComputeStageResponse(3, FilterPeq, 300, 40, 60, 0, false);
    std::array<float, ResponseTable::kPoints> before;
    std::copy_n(t->Column(3), ResponseTable::kPoints, before.begin());

    t->SetState(3, ColumnState::Dirty);
    // With the final flag true, a silent stage must keep the previous curve, yet still mark the
    // column Valid.
    t->ComputeStageResponse(3, s.type, s.freq, s.width, s.gain, s.bypass, true);
    EXPECT_EQ(t->State(3), ColumnState::Valid);
    for (int p = 0; p < ResponseTable::kPoints; ++p)
        ASSERT_EQ(t->Cell(3, p), before[p]) << p;

    t->SetState(3, ColumnState::Inactive);
    // With the flag false, the same silent stage must leave the column all zeros and Valid, even
    // from Inactive.
    t->ComputeStageResponse(3, s.type, s.freq, s.width, s.gain, s.bypass, false);
    EXPECT_EQ(t->State(3), ColumnState::Valid);
    for (int p = 0; p < ResponseTable::kPoints; ++p)
        ASSERT_EQ(t->Cell(3, p), 0.0f) << p;
}

// Indices 12 and 433 are expected to switch the high-pass and low-pass off, and index 3 is below
// the high-pass range. The values 12 and 200 are taken as slopes and 13 as a filter type that the
// stage does not know.
INSTANTIATE_TEST_SUITE_P(Cases, SilentStage,
                         ::testing::Values(Stage{"PEQ at 0 dB", FilterPeq, 252, 65, 0, 0},
                                           Stage{"low shelf at 0 dB", FilterLowShelf, 100, 90, 0, 0},
                                           Stage{"high shelf at 0 dB", FilterHighShelf, 300, 90, 0, 0},
                                           Stage{"bypassed PEQ", FilterPeq, 252, 65, 60, 1},
                                           Stage{"bypassed notch", FilterNotch, 252, 65, 0, 1},
                                           Stage{"bypassed high-pass", FilterHighPass, 200, SlopeLinkRiley24, 0, 1},
                                           Stage{"high-pass switched off", FilterHighPass, 12, SlopeLinkRiley24, 0, 0},
                                           Stage{"high-pass below its range", FilterHighPass, 3, SlopeButterworth48, 0,
                                                 0},
                                           Stage{"high-pass with unknown slope", FilterHighPass, 252, 12, 0, 0},
                                           Stage{"low-pass switched off", FilterLowPass, 433, SlopeLinkRiley24, 0, 0},
                                           Stage{"low-pass with unknown slope", FilterLowPass, 252, 200, 0, 0},
                                           Stage{"unknown filter type", 13, 252, 65, 60, 0}));

TEST(ActiveStage, HighPassJustAboveOffPositionFilters)
{
    auto t = NewTable();
    // Index 13, one step above the off position 12, must already filter: Linkwitz-Riley 24 gives
    // -6.02 dB at its own corner.
    t->ComputeStageResponse(0, FilterHighPass, 13, SlopeLinkRiley24, 0, 0, false);
    EXPECT_NEAR(t->Cell(0, 1), -6.02, 0.005); // point 1 is grid index 13
}

// ---------------------------------------------------------------------------
// Sums and accumulation

TEST(Accumulation, CrossoverColumnIsTheProductOfBothStages)
{
    auto t = NewTable();
    const CrossoverParams x{60, SlopeBessel24, 380, SlopeLinkRiley48};
    t->ComputeStageResponse(0, FilterHighPass, x.highPassFreq, x.highPassType, 0, 0, false);
    t->ComputeStageResponse(1, FilterLowPass, x.lowPassFreq, x.lowPassType, 0, 0, false);
    // The crossover column is expected to be the sum, in dB, of the high-pass and low-pass columns
    // at every point.
    t->ComputeCrossover(16, x);
    for (int p = 0; p < ResponseTable::kPoints; ++p)
        ASSERT_NEAR(t->Cell(16, p), t->Cell(0, p) + t->Cell(1, p), 1e-3 + 1e-6 * std::fabs(t->Cell(16, p))) << p;
}

class EditedOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fields are, in order, the high-pass index and slope, then the low-pass index and
        // slope, as used in the crossover test.
        out.crossover = {48, SlopeButterworth24, 360, SlopeLinkRiley24};
        out.bandsInUse = 2;
        out.peq[0] = {252, 60, 65, 0, FilterPeq};
        out.peq[1] = {150, -90, 90, 0, FilterLowShelf};
        out.peq[2] = {300, 150, 20, 0, FilterPeq}; // beyond bandsInUse
        // As the output page opens an output: everything idle, its own stages to compute.
        t->SetAllStates(ColumnState::Inactive);
        // The edited output uses columns 0 and 1 for the high-pass and low-pass, then one column
        // per band in use, here 0..3.
        for (int c = 0; c < 2 + out.bandsInUse; ++c)
            t->SetState(c, ColumnState::Dirty);
    }
    // The table is created when the fixture is constructed, before SetUp runs, so SetUp can set
    // its states.
    std::unique_ptr<ResponseTable> t = NewTable();
    OutputResponseParams out;
};

TEST_F(EditedOutput, SumOfValidColumnsEqualsTheReportTotal)
{
    // Stale curves in columns that must not count.
    t->EvaluateSection(4, 0, 0, 1, 1, 0.1, 1, 500.0); // Inactive
    // Column 16 gets a made-up curve and is then marked Valid. The sum must still leave it out, or
    // the comparison below fails.
    t->EvaluateSection(16, 0, 0, 1, 1, 0.1, 1, 500.0);
    t->SetState(16, ColumnState::Valid); // Valid, but another output's curve

    // UpdateEditedOutput is expected to compute the four Dirty columns, mark them Valid, and leave
    // Inactive column 4 untouched.
    t->UpdateEditedOutput(out);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t->State(c), ColumnState::Valid) << c;
    EXPECT_EQ(t->State(4), ColumnState::Inactive);

    t->ComputeOutputTotal(kTotalColumn, out);
    // Column 10 sits among the edited output's columns; keep it out of the sum.
    t->SetState(kTotalColumn, ColumnState::Inactive);
    for (int p = 0; p < ResponseTable::kPoints; ++p) {
        const float total = t->Cell(kTotalColumn, p);
        // The running sum must equal the computed total, which also shows that peq[2], beyond
        // bandsInUse, is ignored by both.
        ASSERT_NEAR(t->SumOutputResponse(p), total, 1e-3 + 1e-6 * std::fabs(total)) << p;
    }
    // The +6 dB band sits on top of everything else at its centre.
    const float others = t->Cell(0, kCentre1kHz) + t->Cell(1, kCentre1kHz) + t->Cell(3, kCentre1kHz);
    // peq[0] sits at index 252 with a gain of 60, so it adds exactly +6 dB at point 240.
    EXPECT_NEAR(t->SumOutputResponse(kCentre1kHz) - others, 6.0, 1e-3);
}

TEST_F(EditedOutput, DirtyColumnsAreLeftOutOfTheSum)
{
    t->UpdateEditedOutput(out);
    const float withBand = t->SumOutputResponse(kCentre1kHz);
    // A Dirty column is dropped from the sum until it is recomputed, so the band's +6 dB
    // disappears.
    t->SetState(2, ColumnState::Dirty);
    EXPECT_NEAR(withBand - t->SumOutputResponse(kCentre1kHz), 6.0, 1e-3);
}

TEST_F(EditedOutput, OnlyDirtyColumnsAreRecomputed)
{
    t->UpdateEditedOutput(out);
    const float lowPassBefore = t->Cell(1, PointOf(360));
    // The parameter is changed, but column 1 is not marked Dirty, so its old curve at index 360
    // must survive the update.
    out.crossover.lowPassFreq = 300; // changed, but its column is not marked
    out.peq[0].gain = -60;
    t->SetState(2, ColumnState::Dirty);
    t->UpdateEditedOutput(out);
    EXPECT_EQ(t->Cell(1, PointOf(360)), lowPassBefore);
    // The gain of -60 is recomputed for column 2 only, giving -6 dB at the centre.
    EXPECT_NEAR(t->Cell(2, kCentre1kHz), -6.0, 1e-4);
}

TEST_F(EditedOutput, OtherOutputColumnsFollowTheirState)
{
    const CrossoverParams other{100, SlopeLinkRiley24, 300, SlopeLinkRiley24};
    // Other output 0 maps to column 16 and output 1 to column 17. Column 16 is Inactive from
    // SetUp, so it stays at zero.
    t->UpdateOtherOutput(0, other); // Inactive: untouched
    EXPECT_EQ(t->Cell(16, PointOf(100)), 0.0f);
    t->SetState(17, ColumnState::Dirty);
    t->UpdateOtherOutput(1, other);
    EXPECT_EQ(t->State(17), ColumnState::Valid);
    // Each Linkwitz-Riley 24 corner reads -6.02 dB. The other stage is over 5 octaves away and
    // adds almost nothing.
    EXPECT_NEAR(t->Cell(17, PointOf(100)), -6.02, 0.01);
    EXPECT_NEAR(t->Cell(17, PointOf(300)), -6.02, 0.01);
}

TEST(NotchOnTheGrid, MinusInfinityCarriesIntoTheSum)
{
    auto t = NewTable();
    t->ComputeStageResponse(2, FilterNotch, 252, 40, 0, 0, false);
    // Every other column is still a flat, valid zero, so the notch's minus infinity at its centre
    // must pass straight through the sum.
    EXPECT_EQ(t->SumOutputResponse(kCentre1kHz), -std::numeric_limits<float>::infinity());
    // One point off the centre, the notch is finite, so the sum is finite too.
    EXPECT_TRUE(std::isfinite(t->SumOutputResponse(kCentre1kHz + 1)));
}

} // namespace
