// The realised responses (the unit's 96 kHz sections with its 23-bit
// coefficient words) against values made independently: scipy's freqz and
// group_delay on the same designs (tests/data/realised/make_reference.py),
// closed forms of the bilinear transform, and physical properties of
// crossover pairs and delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "comms/param_blocks.h"
#include "dsp/realised_response.h"

namespace {

// Any column holds a whole output's total; these cases use column 10.
constexpr int kTotalColumn = 10;

constexpr double kSamplesPerMs = 96.0;

// Point of a grid frequency index.
constexpr int PointOf(int freqIndex) { return freqIndex - kGridFirstFreqIndex; }

// ---------------------------------------------------------------------------
// Reference values from scipy

// reference.csv: a "point" column and one column per case and quantity.
struct ReferenceTable {
    std::vector<int> points;
    std::map<std::string, std::vector<double>> columns;
};

ReferenceTable LoadReference()
{
    ReferenceTable t;
    std::ifstream in(std::string(KORVEL_TEST_DATA_DIR) + "/realised/reference.csv");
    std::string line;
    if (!std::getline(in, line))
        return t;
    std::vector<std::string> names;
    {
        std::stringstream header(line);
        std::string name;
        while (std::getline(header, name, ','))
            names.push_back(name);
    }
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string cell;
        for (std::size_t c = 0; std::getline(row, cell, ','); ++c) {
            if (c == 0)
                t.points.push_back(std::stoi(cell));
            else if (c < names.size())
                t.columns[names[c]].push_back(std::stod(cell));
        }
    }
    return t;
}

const ReferenceTable& Reference()
{
    static const ReferenceTable t = LoadReference();
    return t;
}

std::vector<UnitSection> Realised(std::initializer_list<UnitSection> ideal)
{
    std::vector<UnitSection> out;
    for (const UnitSection& s : ideal)
        out.push_back(RealiseSection(s));
    return out;
}

std::vector<UnitSection> Realised(const StageSections& ideal) { return Realised({ideal[0], ideal[1]}); }

struct ReferenceCase {
    const char* name; // column prefix in reference.csv
    std::vector<UnitSection> (*sections)();
};

std::ostream& operator<<(std::ostream& os, const ReferenceCase& c) { return os << c.name; }

// The same settings the script names for each case, through the unit's own design.
const ReferenceCase kReferenceCases[] = {
    {"peq_1k", [] { return Realised({PeqBandSection(252, 60, 65, FilterPeq, 0)}); }},
    {"peq_18k", [] { return Realised({PeqBandSection(402, -90, 84, FilterPeq, 0)}); }},
    {"shelf_8k", [] { return Realised({PeqBandSection(372, 45, 90, FilterHighShelf, 0)}); }},
    {"notch_125", [] { return Realised({PeqBandSection(108, 0, 60, FilterNotch, 0)}); }},
    {"hp_bw12_10", [] { return Realised(HighPassStageSections(13, SlopeButterworth12)); }},
    {"hp_lr24_20", [] { return Realised(HighPassStageSections(60, SlopeLinkRiley24)); }},
    {"lp_bw24_16k", [] { return Realised(LowPassStageSections(396, SlopeButterworth24)); }},
    {"lp_first_1k", [] { return Realised(LowPassStageSections(252, SlopeFirstOrder6)); }},
};

class RealisedAgainstScipy : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(RealisedAgainstScipy, MagnitudeAndGroupDelayMatchFreqz)
{
    const ReferenceCase c = GetParam();
    const ReferenceTable& ref = Reference();
    ASSERT_GT(ref.points.size(), 100u) << "reference.csv not found or empty";
    const auto& db = ref.columns.at(std::string(c.name) + "_db");
    const auto& gd = ref.columns.at(std::string(c.name) + "_gd");
    const std::vector<UnitSection> sections = c.sections();
    auto ours = std::make_unique<GridDb>();
    auto delay = std::make_unique<GridDb>();
    CascadeMagnitudeDb(sections, *ours);
    CascadeGroupDelayMs(sections, 0, *delay);
    for (std::size_t k = 0; k < ref.points.size(); ++k) {
        const auto p = static_cast<std::size_t>(ref.points[k]);
        EXPECT_NEAR((*ours)[p], db[k], 1e-4 + 1e-6 * std::abs(db[k])) << "point " << p;
        EXPECT_NEAR((*delay)[p] * kSamplesPerMs, gd[k], 1e-6 + 1e-5 * std::abs(gd[k])) << "point " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, RealisedAgainstScipy, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole output realises its stages and bands in one cascade: its
// magnitude is the sum in dB of the reference cases it is made of.
TEST(RealisedOutput, WholeOutputIsTheCascadeOfItsStagesAndBands)
{
    const ReferenceTable& ref = Reference();
    ASSERT_GT(ref.points.size(), 100u);
    OutputPathParams out;
    out.filters.crossover = {60, SlopeLinkRiley24, 396, SlopeButterworth24};
    for (PeqBandParams& band : out.filters.peq)
        band.bypass = 1;
    out.filters.peq[0] = {252, 60, 65, 0, FilterPeq};
    out.filters.peq[5] = {108, 0, 60, 0, FilterNotch};
    out.filters.peq[9] = {402, -90, 84, 0, FilterPeq}; // past the unit's eight bands: not run
    auto r = std::make_unique<OutputResponse>();
    ComputeOutputResponse(out, *r);
    for (std::size_t k = 0; k < ref.points.size(); ++k) {
        const auto p = static_cast<std::size_t>(ref.points[k]);
        const double expected = ref.columns.at("hp_lr24_20_db")[k] + ref.columns.at("lp_bw24_16k_db")[k] +
                                ref.columns.at("peq_1k_db")[k] + ref.columns.at("notch_125_db")[k];
        EXPECT_NEAR(r->realisedDb[p], expected, 2e-4 + 1e-6 * std::abs(expected)) << "point " << p;
        const double expectedGd = ref.columns.at("hp_lr24_20_gd")[k] + ref.columns.at("lp_bw24_16k_gd")[k] +
                                  ref.columns.at("peq_1k_gd")[k] + ref.columns.at("notch_125_gd")[k];
        EXPECT_NEAR(r->groupDelayMs[p] * kSamplesPerMs, expectedGd, 1e-5 + 1e-5 * std::abs(expectedGd));
    }
}

// The analog column of an output is the report's total column, cell for cell.
TEST(RealisedOutput, AnalogMagnitudeIsTheTablesTotal)
{
    OutputPathParams out;
    out.filters.crossover = {60, SlopeBessel24, 380, SlopeButterworth48};
    for (int b = 0; b < 8; ++b)
        out.filters.peq[static_cast<std::size_t>(b)] = {80 + 40 * b, (b % 2 ? -60 : 45), 65, 0, b % 3};
    auto table = std::make_unique<ResponseTable>();
    table->ComputeOutputTotal(kTotalColumn, out.filters);
    auto r = std::make_unique<OutputResponse>();
    ComputeOutputResponse(out, *r);
    for (int p = 0; p < kGridPoints; ++p)
        EXPECT_EQ(r->analogDb[static_cast<std::size_t>(p)], table->Cell(kTotalColumn, p)) << p;
}

// ---------------------------------------------------------------------------
// The words: one rounding for what is sent and what is drawn

TEST(UnitWords, RealisedCoefficientsAreTheWordsSent)
{
    struct Band {
        int freq, gain, width, type;
    };
    for (const Band b : {Band{252, 60, 65, FilterPeq}, Band{420, -150, 30, FilterPeq}, Band{40, 90, 90, FilterLowShelf},
                         Band{300, 0, 84, FilterAllPass}, Band{200, 0, 100, FilterVariQHighPass}}) {
        ParamBody body;
        EncodeSection(body, PeqBandSection(b.freq, b.gain, b.width, b.type, 0));
        ASSERT_EQ(body.size(), 20u);
        const UnitSection r = RealiseSection(PeqBandSection(b.freq, b.gain, b.width, b.type, 0));
        // Word order -a1, -a2, b0, b1, b2.
        EXPECT_EQ(DecodeWord(&body[0]), -r.a1);
        EXPECT_EQ(DecodeWord(&body[4]), -r.a2);
        EXPECT_EQ(DecodeWord(&body[8]), r.b0);
        EXPECT_EQ(DecodeWord(&body[12]), r.b1);
        EXPECT_EQ(DecodeWord(&body[16]), r.b2);
    }
}

TEST(UnitWords, TruncateTowardZeroAndWrapBeyondSixteen)
{
    const double lsb = 1.0 / kWordScale;
    EXPECT_EQ(RealisedWord(0.3 * lsb), 0.0);
    EXPECT_EQ(RealisedWord(1.7 * lsb), lsb);
    EXPECT_EQ(RealisedWord(-1.7 * lsb), -lsb);
    EXPECT_EQ(RealisedWord(16.0 + 2.0 * lsb), -16.0 + 2.0 * lsb);
    EXPECT_EQ(RealisedWord(std::nan("")), 0.0);
}

// ---------------------------------------------------------------------------
// Closed forms of the bilinear design

struct CentreCase {
    int freqIndex;
    int gain; // tenths of a dB
    int width;
    double realisedTolerance; // dB
};

std::ostream& operator<<(std::ostream& os, const CentreCase& c)
{
    return os << "index " << c.freqIndex << " gain " << c.gain << " width " << c.width;
}

class PeakingCentre : public ::testing::TestWithParam<CentreCase> {};

// The cookbook peaking band has exactly its gain at its centre, however
// close to Nyquist: ideal coefficients to rounding, the unit's words to a
// hundredth of a dB, except for a narrow band at a low frequency, whose
// poles sit so close to z = 1 that the 23-bit words take a quarter of a dB
// off its depth.
TEST_P(PeakingCentre, DigitalGainAtCentreIsTheBandGain)
{
    const CentreCase c = GetParam();
    const UnitSection ideal = PeqBandSection(c.freqIndex, c.gain, c.width, FilterPeq, 0);
    auto db = std::make_unique<GridDb>();
    const auto p = static_cast<std::size_t>(PointOf(c.freqIndex));
    CascadeMagnitudeDb({&ideal, 1}, *db);
    EXPECT_NEAR((*db)[p], c.gain * 0.1, 1e-4);
    const UnitSection realised = RealiseSection(ideal);
    CascadeMagnitudeDb({&realised, 1}, *db);
    EXPECT_NEAR((*db)[p], c.gain * 0.1, c.realisedTolerance);
}

INSTANTIATE_TEST_SUITE_P(Centres, PeakingCentre,
                         ::testing::Values(CentreCase{252, 60, 65, 0.01}, CentreCase{396, -120, 84, 0.01},
                                           CentreCase{408, 90, 100, 0.01}, CentreCase{420, 150, 60, 0.01},
                                           CentreCase{60, -150, 30, 0.3}));

// A peaking band is the bilinear image of its analog prototype prewarped at
// its centre: the digital response at w is the analog one at
// tan(w / 2) / tan(w0 / 2). At 20 kHz that squeezes the upper half of the
// band towards Nyquist (cramping), well away from the analog model.
TEST(Cramping, TwentyKilohertzBandIsTheWarpedAnalogBand)
{
    const int index = 408; // 20.16 kHz
    const int gain = 90;
    const int width = 84; // Q 1
    const double f0 = FreqIndexToHz(index);
    const double q = WidthToQ(width);
    const double a = std::pow(10.0, gain * 0.1 / 40.0);
    auto warpedAnalogDb = [&](double f) {
        const double w = std::tan(std::numbers::pi * f / 96000.0) / std::tan(std::numbers::pi * f0 / 96000.0);
        const std::complex<double> s(0.0, w);
        return 20.0 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
    };
    const UnitSection ideal = PeqBandSection(index, gain, width, FilterPeq, 0);
    const UnitSection realised = RealiseSection(ideal);
    auto idealDb = std::make_unique<GridDb>();
    auto realisedDb = std::make_unique<GridDb>();
    CascadeMagnitudeDb({&ideal, 1}, *idealDb);
    CascadeMagnitudeDb({&realised, 1}, *realisedDb);
    auto table = std::make_unique<ResponseTable>();
    table->ComputeStageResponse(2, FilterPeq, index, width, gain, 0, false);
    double largestCramp = 0.0;
    for (int p = 0; p < kGridPoints; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const double expected = warpedAnalogDb(ResponseTable::PointFrequency(p));
        EXPECT_NEAR((*idealDb)[i], expected, 1e-4) << p;
        EXPECT_NEAR((*realisedDb)[i], expected, 0.01) << p;
        largestCramp = std::max(largestCramp, std::abs(table->Cell(2, p) - expected));
    }
    // The analog model misses the cramping by more than 2 dB somewhere.
    EXPECT_GT(largestCramp, 2.0);
}

// ---------------------------------------------------------------------------
// Phase, group delay and sums

constexpr int kIndex2kHz = 288;

// Linkwitz-Riley 24 dB low-pass and high-pass at the same corner: in phase
// at every frequency, so their sum is an all-pass; one of them inverted,
// they cancel at the corner.
TEST(CrossoverSum, LinkwitzRileyPairSumsFlatAndNullsWhenInverted)
{
    const std::vector<UnitSection> low = Realised(LowPassStageSections(kIndex2kHz, SlopeLinkRiley24));
    const std::vector<UnitSection> high = Realised(HighPassStageSections(kIndex2kHz, SlopeLinkRiley24));
    auto lowH = std::make_unique<GridComplex>();
    auto highH = std::make_unique<GridComplex>();
    auto highInverted = std::make_unique<GridComplex>();
    CascadeResponse(low, false, 0, *lowH);
    CascadeResponse(high, false, 0, *highH);
    CascadeResponse(high, true, 0, *highInverted);
    for (std::size_t p = 0; p < kGridPoints; ++p)
        EXPECT_NEAR(20.0 * std::log10(std::abs((*lowH)[p] + (*highH)[p])), 0.0, 0.01) << p;
    const auto corner = static_cast<std::size_t>(PointOf(kIndex2kHz));
    EXPECT_LT(20.0 * std::log10(std::abs((*lowH)[corner] + (*highInverted)[corner])), -60.0);
    EXPECT_NEAR(20.0 * std::log10(std::abs((*lowH)[corner])), -6.02, 0.01);
}

// The same pair as two outputs of a preset, through SumOfOutputs.
class OutputPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (OutputPathParams* o : {&low, &high})
            for (PeqBandParams& band : o->filters.peq)
                band.bypass = 1;
        // Output 1: low-pass only (its high-pass off: the unit's 5 Hz guard).
        low.filters.crossover = {kGridFirstFreqIndex, SlopeLinkRiley24, kIndex2kHz, SlopeLinkRiley24};
        // Output 2: high-pass only.
        high.filters.crossover = {kIndex2kHz, SlopeLinkRiley24, kFreqIndexMax, SlopeLinkRiley24};
    }
    static double Db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

    OutputPathParams low;
    OutputPathParams high;
    std::unique_ptr<GridComplex> sum = std::make_unique<GridComplex>();
};

TEST_F(OutputPair, InPhaseOutputsSumFlatAboveTheGuard)
{
    SumOfOutputs(low, high, *sum);
    for (int p = 0; p < kGridPoints; ++p) {
        if (ResponseTable::PointFrequency(p) >= 100.0) {
            EXPECT_NEAR(Db((*sum)[static_cast<std::size_t>(p)]), 0.0, 0.01) << p;
        }
    }
}

TEST_F(OutputPair, InvertedOutputNullsAtTheCrossover)
{
    high.invert = 1;
    SumOfOutputs(low, high, *sum);
    EXPECT_LT(Db((*sum)[static_cast<std::size_t>(PointOf(kIndex2kHz))]), -40.0);
}

TEST_F(OutputPair, GainAndDelayEnterTheSum)
{
    // 6 dB less on both outputs: the flat sum drops by 6 dB.
    low.gain = high.gain = kOutputGainUnity + 60;
    SumOfOutputs(low, high, *sum);
    EXPECT_NEAR(Db((*sum)[static_cast<std::size_t>(PointOf(kIndex2kHz))]), -6.0, 0.01);
    // Half a period of delay at the crossover on one output: the two halves cancel there.
    low.gain = high.gain = kOutputGainUnity;
    high.delay = 24; // 0.25 ms: half a period of 2 kHz
    SumOfOutputs(low, high, *sum);
    EXPECT_LT(Db((*sum)[static_cast<std::size_t>(PointOf(kIndex2kHz))]), -40.0);
}

TEST_F(OutputPair, MutedOutputLeavesTheOtherOne)
{
    high.gain = kOutputGainUnity - 35;
    high.delay = 17;
    high.invert = 1;
    low.mute = 1;
    SumOfOutputs(low, high, *sum);
    auto alone = std::make_unique<OutputResponse>();
    ComputeOutputResponse(high, *alone);
    const double gain = std::abs(RealisedOutputGain(high));
    for (std::size_t p = 0; p < kGridPoints; ++p) {
        EXPECT_EQ((*sum)[p], gain * alone->response[p]) << p;
    }
}

// A delay of d samples is a phase of -360 f d / 96000 degrees (wrapped) and a
// group delay of d / 96 ms at every frequency.
TEST(PureDelay, PhaseAndGroupDelayOfDSamples)
{
    auto h = std::make_unique<GridComplex>();
    auto phase = std::make_unique<GridDb>();
    auto delay = std::make_unique<GridDb>();
    for (int d : {0, 1, 7, 96, 1000, 4095}) {
        CascadeResponse({}, false, d, *h);
        PhaseDegrees(*h, *phase);
        CascadeGroupDelayMs({}, d, *delay);
        for (int p = 0; p < kGridPoints; ++p) {
            const auto i = static_cast<std::size_t>(p);
            double expected = std::remainder(-360.0 * ResponseTable::PointFrequency(p) * d / 96000.0, 360.0);
            if (expected <= -180.0)
                expected += 360.0;
            // Compare as angles: 180 and -180 are the same.
            EXPECT_NEAR(std::remainder((*phase)[i] - expected, 360.0), 0.0, 1e-3) << d << " point " << p;
            EXPECT_NEAR((*h)[i].real() * (*h)[i].real() + (*h)[i].imag() * (*h)[i].imag(), 1.0, 1e-12);
            EXPECT_NEAR((*delay)[i], d / 96.0, 1e-6 * (1 + d)) << d << " point " << p;
        }
    }
}

// An output's delay adds to the group delay of its sections and turns its
// phase; its inverted polarity adds 180 degrees.
TEST(OutputPhase, DelayAndPolarityOfAnOutput)
{
    OutputPathParams out;
    out.filters.crossover = {60, SlopeLinkRiley24, 380, SlopeButterworth24};
    auto plain = std::make_unique<OutputResponse>();
    auto changed = std::make_unique<OutputResponse>();
    ComputeOutputResponse(out, *plain);
    out.delay = 48;
    out.invert = 1;
    ComputeOutputResponse(out, *changed);
    for (int p = 0; p < kGridPoints; ++p) {
        const auto i = static_cast<std::size_t>(p);
        EXPECT_NEAR(changed->groupDelayMs[i] - plain->groupDelayMs[i], 0.5, 1e-5) << p;
        const double turn = -360.0 * ResponseTable::PointFrequency(p) * 48 / 96000.0 + 180.0;
        EXPECT_NEAR(std::remainder(changed->phaseDeg[i] - plain->phaseDeg[i] - turn, 360.0), 0.0, 1e-3) << p;
        EXPECT_EQ(changed->realisedDb[i], plain->realisedDb[i]);
    }
}

// The group delay is the derivative of the unwrapped phase: checked against
// the phase difference of two nearby frequencies, for a band whose delay
// changes fast.
TEST(GroupDelay, IsTheSlopeOfThePhase)
{
    const UnitSection s = RealiseSection(PeqBandSection(252, -120, 20, FilterPeq, 0));
    auto ms = std::make_unique<GridDb>();
    CascadeGroupDelayMs({&s, 1}, 0, *ms);
    auto phaseAt = [&](double f) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / 96000.0);
        return std::arg((s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1));
    };
    for (int p : {200, 235, 240, 245, 300}) {
        const double f = ResponseTable::PointFrequency(p);
        const double df = 1e-3;
        const double samples = -(phaseAt(f + df) - phaseAt(f - df)) / (2.0 * std::numbers::pi * 2.0 * df / 96000.0);
        EXPECT_NEAR((*ms)[static_cast<std::size_t>(p)] * kSamplesPerMs, samples, 1e-3 * std::abs(samples) + 1e-3) << p;
    }
}

} // namespace
