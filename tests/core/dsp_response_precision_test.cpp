// The fast evaluation of the analog table (products of |N|^2 and |D|^2, one
// logarithm per point) against the plain one: each section as a complex
// quotient and 20 log10 of its modulus, summed in dB. The two must agree to
// 0.001 dB everywhere (and both be minus infinity at the same points).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "dsp/crossover.h"
#include "dsp/response.h"

namespace {

// Any column holds a whole output's total; these cases use column 10.
constexpr int kTotalColumn = 10;

// (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0) at s = j f / fc.
struct AnalogSection {
    double b2, b1, b0, a2, a1, a0, fc;
};

double PlainDb(const std::vector<AnalogSection>& sections, double f)
{
    double db = 0.0;
    for (const AnalogSection& s : sections) {
        // f times 1/fc, as the table forms it: a notch whose
        // centre is a grid point is then a deep finite dip, not minus infinity.
        const std::complex<double> js(0.0, f * (1.0 / s.fc));
        const std::complex<double> h = (s.b2 * js * js + s.b1 * js + s.b0) / (s.a2 * js * js + s.a1 * js + s.a0);
        db += 20.0 * std::log10(std::abs(h));
    }
    return db;
}

// The analog prototypes of the RBJ audio-EQ cookbook and of the crossover slopes.
std::vector<AnalogSection> PlainStage(int type, int freqIndex, int width, int gain)
{
    const double fc = FreqIndexToHz(freqIndex);
    const double q = WidthToQ(width);
    const double a = std::pow(10.0, static_cast<std::int16_t>(gain) / 400.0);
    const double r = std::sqrt(a);
    switch (type) {
    case FilterPeq: return {{1, a / q, 1, 1, 1 / (a * q), 1, fc}};
    case FilterLowShelf: return {{a, a * r / q, a * a, a, r / q, 1, fc}};
    case FilterHighShelf: return {{a * a, a * r / q, a, 1, r / q, a, fc}};
    case FilterBandPass: return {{0, 1 / q, 0, 1, 1 / q, 1, fc}};
    case FilterNotch: return {{1, 0, 1, 1, 1 / q, 1, fc}};
    case FilterVariQLowPass: return {{0, 0, 1, 1, 1 / q, 1, fc}};
    case FilterVariQHighPass: return {{1, 0, 0, 1, 1 / q, 1, fc}};
    case FilterEllipticLowPass: return {{0.25, 0, 1, 1, std::sqrt(1.155), 1, fc}};
    case FilterEllipticHighPass: return {{1, 0, 0.25, 1, std::sqrt(1.155), 1, fc}};
    case FilterLowPass:
    case FilterHighPass: {
        std::vector<AnalogSection> out;
        const bool low = type == FilterLowPass;
        for (const SlopeSection& s : SlopePrototypes()[static_cast<std::size_t>(width)]) {
            const double f = fc * (low ? s.k : s.invK);
            if (s.order == 2)
                out.push_back(low ? AnalogSection{0, 0, 1, 1, s.damping, 1, f}
                                  : AnalogSection{1, 0, 0, 1, s.damping, 1, f});
            else
                out.push_back(low ? AnalogSection{0, 0, 1, 0, 1, 1, f} : AnalogSection{0, 1, 0, 0, 1, 1, f});
        }
        return out;
    }
    default: return {};
    }
}

struct StageCase {
    int type, freqIndex, width, gain;
};

std::ostream& operator<<(std::ostream& os, const StageCase& c)
{
    return os << FormatFilterType(c.type) << " index " << c.freqIndex << " width " << c.width << " gain " << c.gain;
}

class FastTable : public ::testing::TestWithParam<StageCase> {};

TEST_P(FastTable, StageAgreesWithThePlainEvaluation)
{
    const StageCase c = GetParam();
    auto t = std::make_unique<ResponseTable>();
    t->ComputeStageResponse(2, c.type, c.freqIndex, c.width, c.gain, 0, false);
    const std::vector<AnalogSection> plain = PlainStage(c.type, c.freqIndex, c.width, c.gain);
    ASSERT_FALSE(plain.empty());
    for (int p = 0; p < ResponseTable::kPoints; ++p) {
        const double expected = PlainDb(plain, ResponseTable::PointFrequency(p));
        if (std::isinf(expected))
            EXPECT_EQ(t->Cell(2, p), expected) << "point " << p;
        else
            EXPECT_NEAR(t->Cell(2, p), expected, 1e-3) << "point " << p;
    }
}

std::vector<StageCase> AllStages()
{
    std::vector<StageCase> cases;
    for (int slope = 0; slope < kSlopeTypeCount; ++slope)
        for (int f : {13, 100, 252, 420}) {
            cases.push_back({FilterHighPass, f, slope, 0});
            cases.push_back({FilterLowPass, f, slope, 0});
        }
    for (int type : {FilterPeq, FilterLowShelf, FilterHighShelf, FilterBandPass, FilterNotch, FilterVariQLowPass,
                     FilterVariQHighPass, FilterEllipticLowPass, FilterEllipticHighPass})
        for (int f : {20, 252, 430})
            for (int w : {0, 65, 120})
                for (int g : {-300, 45, 150})
                    cases.push_back({type, f, w, g});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryType, FastTable, ::testing::ValuesIn(AllStages()));

// The whole output in one column: many sections, one logarithm per point.
TEST(FastTable, WholeOutputAgreesWithThePlainEvaluation)
{
    OutputResponseParams out;
    out.crossover = {30, SlopeBessel48, 400, SlopeButterworth48};
    out.bandsInUse = OutputResponseParams::kMaxBands;
    for (int b = 0; b < OutputResponseParams::kMaxBands; ++b)
        out.peq[static_cast<std::size_t>(b)] = {40 + 33 * b, (b % 2 ? -150 : 120), 10 * b, 0, b % 3};
    std::vector<AnalogSection> plain = PlainStage(FilterHighPass, 30, SlopeBessel48, 0);
    for (const AnalogSection& s : PlainStage(FilterLowPass, 400, SlopeButterworth48, 0))
        plain.push_back(s);
    for (const PeqBandParams& b : out.peq)
        for (const AnalogSection& s : PlainStage(b.type, b.freq, b.width, b.gain))
            plain.push_back(s);
    auto t = std::make_unique<ResponseTable>();
    t->ComputeOutputTotal(kTotalColumn, out);
    for (int p = 0; p < ResponseTable::kPoints; ++p)
        EXPECT_NEAR(t->Cell(kTotalColumn, p), PlainDb(plain, ResponseTable::PointFrequency(p)), 1e-3) << "point " << p;
}

// The logarithm itself, over the whole range of doubles, against std::log10.
TEST(FastLogarithm, AgreesWithLog10AndKeepsItsSpecialValues)
{
    for (int e = -300; e <= 300; e += 7)
        for (double m : {1.0, 1.0000001, 1.2345, 1.41421356, 1.5, 1.999999, 2.0 - 1e-15})
            for (double d : {1.0, 1.7, 3.3e-5, 7.1e12}) {
                const double num = m * std::pow(10.0, e);
                EXPECT_NEAR(PowerRatioToDb(num, d), 10.0 * std::log10(num / d), 1e-6) << num << " / " << d;
            }
    EXPECT_EQ(PowerRatioToDb(0.0, 1.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(PowerRatioToDb(std::numeric_limits<double>::infinity(), 1.0), std::numeric_limits<double>::infinity());
    EXPECT_NEAR(PowerRatioToDb(1e-310, 1.0), -3100.0, 1e-6); // subnormal
}

} // namespace
