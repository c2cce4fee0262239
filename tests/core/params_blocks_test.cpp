// Coefficient words and parameter blocks sent to the unit: the fixed-point
// word format, the filter designs (checked as magnitude responses of the
// words actually sent, at 96 kHz) and the raw bodies built from a document.
#include "comms/param_blocks.h"
#include "comms/param_send.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "dsp/scales.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Word(double x)
{
    ParamBody b;
    EncodeWord(b, x);
    return b;
}

// Reads one 28-bit two's-complement word: the low nibble of the first byte and the next three
// bytes, sign-extended from bit 27. For example, {0x0F, 0xC0, 0, 0} gives 0x0FC00000, bit 27 is
// set, so the result is 0x0FC00000 - 0x10000000 = -4194304, which is -0.5 at 2^23 counts per unit.
std::int32_t Raw28(const std::uint8_t* p)
{
    std::int32_t v = ((p[0] & 0x0F) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    // Without the subtraction, every negative word would read as a large positive count, and
    // tolerance checks across zero would fail.
    return (v & 0x08000000) ? v - 0x10000000 : v;
}

// Every word of `got` from `offset` on matches the expected bytes to within
// `tolerance` units of the last place of the 28-bit word.
void ExpectWordsNear(const ParamBody& got, std::size_t offset, const Bytes& expected, int tolerance)
{
    // Guards the reads below: each expected word needs four bytes of `got` starting at `offset`.
    ASSERT_GE(got.size(), offset + expected.size());
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        // A word uses only 28 bits, so a set top nibble means bytes leaked from a wider value.
        EXPECT_EQ(got[offset + i] & 0xF0, 0) << "word " << i / 4 << " top nibble";
        EXPECT_NEAR(Raw28(&got[offset + i]), Raw28(&expected[i]), tolerance) << "word " << i / 4;
    }
}

// A section as the unit runs it: y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2 with
// the words in the order c1 (= -a1), c2 (= -a2), b0, b1, b2.
std::complex<double> SectionResponse(const std::uint8_t* p, double freqHz)
{
    // The five words sit at byte offsets 0, 4, 8, 12 and 16 of the section, in the order the
    // helper's comment gives.
    const double c1 = DecodeWord(p), c2 = DecodeWord(p + 4);
    const double b0 = DecodeWord(p + 8), b1 = DecodeWord(p + 12), b2 = DecodeWord(p + 16);
    // zi is z^-1 on the unit circle at a 96 kHz sample rate. At 0 Hz it is 1, and at 48000 Hz it
    // is -1, so DC and Nyquist probes need no special case.
    const std::complex<double> zi = std::polar(1.0, -2.0 * std::numbers::pi * freqHz / 96000.0);
    // The denominator subtracts because c1 and c2 carry the feedback coefficients already negated.
    return (b0 + b1 * zi + b2 * zi * zi) / (1.0 - c1 * zi - c2 * zi * zi);
}

// Multiplies the complex responses of `sections` consecutive 20-byte sections starting at
// `offset`. With offset 0 and two sections, it reads bytes 0..19 and 20..39, then returns the
// magnitude in dB.
double CascadeDb(const ParamBody& body, std::size_t offset, int sections, double freqHz)
{
    std::complex<double> h = 1.0;
    for (int s = 0; s < sections; ++s)
        h *= SectionResponse(&body[offset + 20 * s], freqHz);
    // A pass-through cascade gives |h| = 1, so 0 dB. A response of exact zero would give minus
    // infinity, which the notch test only bounds from above.
    return 20.0 * std::log10(std::abs(h));
}

// A pass-through section: only the third word, b0, is 1.0 (00 80 00 00), and all feedback and
// other feed-forward words are zero, so H(z) = 1.
const Bytes kFlat = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Compares the 20 bytes at `offset` with kFlat. The caller must make sure the body has that many
// bytes.
bool IsFlat(const ParamBody& b, std::size_t offset)
{
    return Bytes(b.begin() + static_cast<long>(offset), b.begin() + static_cast<long>(offset) + 20) == kFlat;
}

} // namespace

// ---------------------------------------------------------------------------
// Word format

struct WordCase {
    double x;
    Bytes bytes;
};

class EncodeWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(EncodeWordTest, GivesTwentyEightBitTwosComplementMsbFirst) { EXPECT_EQ(Word(GetParam().x), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Examples, EncodeWordTest,
    ::testing::Values(WordCase{1.0, {0x00, 0x80, 0x00, 0x00}}, WordCase{0.5, {0x00, 0x40, 0x00, 0x00}},
                      WordCase{-0.5, {0x0F, 0xC0, 0x00, 0x00}}, WordCase{-1.0, {0x0F, 0x80, 0x00, 0x00}},
                      WordCase{0.0, {0x00, 0x00, 0x00, 0x00}},
                      // truncation toward zero, not rounding, on both sides
                      WordCase{1.9 / 8388608.0, {0x00, 0x00, 0x00, 0x01}},
                      WordCase{-1.9 / 8388608.0, {0x0F, 0xFF, 0xFF, 0xFF}},
                      // range ends and the wrap beyond them
                      WordCase{-16.0, {0x08, 0x00, 0x00, 0x00}},
                      WordCase{16.0 - 1.0 / 8388608.0, {0x07, 0xFF, 0xFF, 0xFF}},
                      WordCase{16.0, {0x08, 0x00, 0x00, 0x00}}, WordCase{17.0, {0x08, 0x80, 0x00, 0x00}},
                      WordCase{std::nan(""), {0x00, 0x00, 0x00, 0x00}}));

// Encoding truncates, so a decoded word can differ from the input by up to one count, 2^-23.
TEST(EncodeWord, DecodeInvertsEncodeWithinOneLsb)
{
    // All inputs lie inside the ±16 range, so none wraps.
    for (double x : {0.123456789, -3.99999, 15.5, -15.75, 1e-7}) {
        const Bytes b = Word(x);
        EXPECT_NEAR(DecodeWord(b.data()), x, 1.0 / 8388608.0) << x;
    }
}

// Each encoder appends to the body and returns its new length: 1 + 4 = 5 after one word, then 5 +
// 20 = 25 after a flat section. The byte already present stays untouched.
TEST(EncodeWord, ReturnsTheNewLengthAndAppends)
{
    ParamBody b = {0xAA};
    EXPECT_EQ(EncodeWord(b, 1.0), 5);
    EXPECT_EQ(EncodeFlatSection(b), 25);
    EXPECT_EQ(b[0], 0xAA);
}

// ---------------------------------------------------------------------------
// Biquad designs, judged by their magnitude at 96 kHz

TEST(EncodeBiquad, PeqWorkedExampleAt1kHz)
{
    ParamBody b;
    // Frequency and width arrive as stored indices, converted through FreqIndexToHz and WidthToQ
    // exactly as a document band would be. Bypass is false.
    EncodeBiquad(b, 6.0, FreqIndexToHz(252), WidthToQ(65), 0, false);
    // One biquad is five words of four bytes each.
    ASSERT_EQ(b.size(), 20u);
    // One count of tolerance absorbs floating-point differences before truncation.
    ExpectWordsNear(b, 0, {0x00, 0xFD, 0x7E, 0x54, 0x0F, 0x81, 0xF6, 0x6F, 0x00, 0x80,
                           0xFA, 0x06, 0x0F, 0x02, 0x81, 0xAC, 0x00, 0x7D, 0x0F, 0x8B},
                    1);
}

// `type` is the design number handed to EncodeBiquad. `probeHz` is where the encoded section is
// evaluated, and `expectDb` is the closed-form level there.
struct MagnitudeCase {
    const char* what;
    int type;
    double gainDb, f0, q;
    double probeHz;
    double expectDb;
};

class BiquadMagnitudeTest : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P(BiquadMagnitudeTest, MatchesClosedForm)
{
    const auto& c = GetParam();
    ParamBody b;
    EncodeBiquad(b, c.gainDb, c.f0, c.q, c.type, false);
    // The check runs on the decoded words, so rounding of the 28-bit format is part of what is
    // tested, within 0.01 dB.
    EXPECT_NEAR(CascadeDb(b, 0, 1, c.probeHz), c.expectDb, 0.01) << c.what;
}

// Closed-form properties of the cookbook filters: peak/shelf gains at the
// centre and the band ends, Q at the corner of the second-order passes.
INSTANTIATE_TEST_SUITE_P(
    CookbookProperties, BiquadMagnitudeTest,
    ::testing::Values(MagnitudeCase{"PEQ boost at centre", 0, 6.0, 1000, 3.0, 1000, 6.0},
                      MagnitudeCase{"PEQ cut at centre", 0, -12.5, 250, 0.7, 250, -12.5},
                      MagnitudeCase{"PEQ unity at DC", 0, 9.0, 2000, 2.0, 0, 0.0},
                      MagnitudeCase{"PEQ unity at Nyquist", 0, 9.0, 2000, 2.0, 48000, 0.0},
                      MagnitudeCase{"low shelf at DC", 1, 10.0, 300, 0.7071, 0, 10.0},
                      MagnitudeCase{"low shelf half gain at corner", 1, 10.0, 300, 0.7071, 300, 5.0},
                      MagnitudeCase{"low shelf unity at Nyquist", 1, 10.0, 300, 0.7071, 48000, 0.0},
                      MagnitudeCase{"high shelf at Nyquist", 2, -8.0, 5000, 1.0, 48000, -8.0},
                      MagnitudeCase{"high shelf half gain at corner", 2, -8.0, 5000, 1.0, 5000, -4.0},
                      MagnitudeCase{"high shelf unity at DC", 2, -8.0, 5000, 1.0, 0, 0.0},
                      MagnitudeCase{"all-pass at centre", 5, 0.0, 700, 1.5, 700, 0.0},
                      MagnitudeCase{"all-pass elsewhere", 5, 0.0, 700, 1.5, 3000, 0.0},
                      MagnitudeCase{"band-pass peak", 6, 0.0, 1500, 4.0, 1500, 0.0},
                      MagnitudeCase{"notch passes DC", 7, 0.0, 60, 10.0, 0, 0.0},
                      MagnitudeCase{"VariQ low-pass DC", 9, 0.0, 2000, 2.0, 0, 0.0},
                      MagnitudeCase{"VariQ low-pass Q at corner", 9, 0.0, 2000, 2.0, 2000, 20 * std::log10(2.0)},
                      MagnitudeCase{"VariQ high-pass Nyquist", 10, 0.0, 2000, 0.5, 48000, 0.0},
                      MagnitudeCase{"VariQ high-pass Q at corner", 10, 0.0, 2000, 0.5, 2000, 20 * std::log10(0.5)}));

TEST(EncodeBiquad, NotchRemovesItsCentre)
{
    ParamBody b;
    // Type 7 at 1 kHz with Q 10; the gain argument is zero.
    EncodeBiquad(b, 0.0, 1000, 10.0, 7, false);
    // the zero sits on the unit circle up to the 23-bit rounding of the words
    EXPECT_LT(CascadeDb(b, 0, 1, 1000), -50.0);
    // Far from the notch, a Q of 10 leaves DC at unity to within 1e-4 dB.
    EXPECT_NEAR(CascadeDb(b, 0, 1, 0), 0.0, 1e-4);
}

TEST(EncodeBiquad, AllPassTurnsPhaseHalfWayAtCentre)
{
    ParamBody b;
    EncodeBiquad(b, 0.0, 700, 1.5, 5, false);
    // The phase at the centre is ±π. abs() accepts either sign that arg may return.
    EXPECT_NEAR(std::abs(std::arg(SectionResponse(b.data(), 700))), std::numbers::pi, 1e-4);
}

TEST(EncodeBiquad, TypesWithoutADesignAndBypassAreFlat)
{
    // These values, including out-of-range ones, have no design and must come out as kFlat even
    // with 6 dB of gain requested.
    for (int type : {3, 4, 8, 11, 12, 13, 200, -1}) {
        ParamBody b;
        EncodeBiquad(b, 6.0, 1000, 2.0, type, false);
        EXPECT_TRUE(IsFlat(b, 0)) << "type " << type;
    }
    for (int type : {0, 1, 2, 5, 6, 7, 9, 10}) {
        ParamBody b;
        // The last argument is bypass: every designed type then also goes out as kFlat.
        EncodeBiquad(b, 6.0, 1000, 2.0, type, true);
        EXPECT_TRUE(IsFlat(b, 0)) << "bypassed type " << type;
    }
}

TEST(EncodeBiquad, DegenerateDesignGoesOutFlatNotAsGarbage)
{
    ParamBody b;
    // Q 0 makes alpha infinite: no usable section exists.
    EncodeBiquad(b, 3.0, 1000, 0.0, 0, false);
    // Instead of inf or NaN words, the encoder falls back to the pass-through section.
    EXPECT_TRUE(IsFlat(b, 0));
}

TEST(EncodeFirstOrder, CornerIsThreeDecibelsDownAndWordsAreInOrder)
{
    for (bool lowPass : {true, false}) {
        ParamBody b;
        EncodeFirstOrder(b, 1200, lowPass, false);
        ASSERT_EQ(b.size(), 20u);
        // A first-order section is 10·log10(2), about 3.01 dB, down at its corner.
        EXPECT_NEAR(CascadeDb(b, 0, 1, 1200), -10 * std::log10(2.0), 0.01);
        // Its pass band ends at unity: DC for the low-pass, Nyquist for the high-pass.
        EXPECT_NEAR(CascadeDb(b, 0, 1, lowPass ? 0 : 48000), 0.0, 0.001);
        // second and last words are zero: a first-order section
        EXPECT_EQ(Raw28(&b[4]), 0);
        EXPECT_EQ(Raw28(&b[16]), 0);
    }
    ParamBody flat;
    EncodeFirstOrder(flat, 1200, true, true);
    EXPECT_TRUE(IsFlat(flat, 0));
}

// ---------------------------------------------------------------------------
// Crossover sections from the stored indices

TEST(EncodeHighPassSections, WorkedExample40HzButterworth)
{
    ParamBody b;
    // Index 85 with slope 1 returns 40: two sections are always written. A 12 dB/oct Butterworth
    // needs only the first, so the second is kFlat.
    EXPECT_EQ(EncodeHighPassSections(b, 85, 1), 40);
    ExpectWordsNear(b, 0, {0x00, 0xFF, 0x86, 0x42, 0x0F, 0x80, 0x79, 0x84, 0x00, 0x7F,
                           0xC3, 0x2F, 0x0F, 0x00, 0x79, 0xA1, 0x00, 0x7F, 0xC3, 0x2F},
                    1);
    EXPECT_TRUE(IsFlat(b, 20));
}

struct SlopeCase {
    int slope;
    // The design level at the corner, in dB, for the slope number.
    double dbAtCorner; // -3 dB for Bessel, Butterworth and first order, -6 dB for Linkwitz-Riley
};

class CrossoverSlopeTest : public ::testing::TestWithParam<SlopeCase> {};

// With the corner at 1 kHz (index 252) every slope crosses its design level
// there and passes 0 dB at the far end of its pass band.
TEST_P(CrossoverSlopeTest, CornerLevelAndPassBand)
{
    const auto& c = GetParam();
    ParamBody hp, lp;
    // High-pass and low-pass are built from the same corner index 252 and slope, and each fills
    // exactly two sections.
    EncodeHighPassSections(hp, 252, c.slope);
    EncodeLowPassSections(lp, 252, c.slope);
    ASSERT_EQ(hp.size(), 40u);
    ASSERT_EQ(lp.size(), 40u);
    EXPECT_NEAR(CascadeDb(hp, 0, 2, 1000), c.dbAtCorner, 0.1) << "high-pass slope " << c.slope;
    EXPECT_NEAR(CascadeDb(lp, 0, 2, 1000), c.dbAtCorner, 0.1) << "low-pass slope " << c.slope;
    // The far end of the pass band is Nyquist for the high-pass and DC for the low-pass.
    EXPECT_NEAR(CascadeDb(hp, 0, 2, 48000), 0.0, 0.001);
    EXPECT_NEAR(CascadeDb(lp, 0, 2, 0), 0.0, 0.001);
}

// About -3.0103 dB, and below about -6.0206 dB.
const double k3dB = -10 * std::log10(2.0);
const double k6dB = -20 * std::log10(2.0);

// Slopes 6 and 8 are checked against -6 dB, and every other slope against -3 dB.
INSTANTIATE_TEST_SUITE_P(AllSlopes, CrossoverSlopeTest,
                         ::testing::Values(SlopeCase{0, k3dB}, SlopeCase{1, k3dB}, SlopeCase{2, k3dB},
                                           SlopeCase{3, k3dB}, SlopeCase{4, k3dB}, SlopeCase{5, k3dB},
                                           SlopeCase{6, k6dB}, SlopeCase{7, k3dB}, SlopeCase{8, k6dB}));

TEST(EncodeHighPassSections, SteeperSlopesFallFasterBelowTheCorner)
{
    // An octave below the corner: 6 dB/oct first order, 12, 18, 24 dB/oct Butterworth.
    const struct {
        int slope;
        double db;
    } cases[] = {{7, -6.99}, {1, -12.30}, {3, -18.13}, {5, -24.10}};
    for (const auto& c : cases) {
        ParamBody b;
        EncodeHighPassSections(b, 252, c.slope);
        // 500 Hz is one octave below the 1 kHz corner of index 252.
        EXPECT_NEAR(CascadeDb(b, 0, 2, 500), c.db, 0.1) << "slope " << c.slope;
    }
}

TEST(EncodeHighPassSections, FortyEightDecibelSlopesGoOutAsLinkwitzRiley24)
{
    ParamBody lr24;
    // Slope 6 at index 200 is the reference every out-of-range slope is compared with.
    EncodeHighPassSections(lr24, 200, 6);
    // 9 to 12 and 255 must all produce the slope-6 bytes, for both high-pass and low-pass.
    for (int s : {9, 10, 11, 12, 255}) {
        ParamBody b;
        EncodeHighPassSections(b, 200, s);
        EXPECT_EQ(b, lr24) << "slope " << s;
        ParamBody lp, lpRef;
        EncodeLowPassSections(lp, 200, s);
        EncodeLowPassSections(lpRef, 200, 6);
        EXPECT_EQ(lp, lpRef) << "low-pass slope " << s;
    }
}

TEST(EncodeHighPassSections, BelowTenHertzBecomesButterworthAt5Hz)
{
    ParamBody guard;
    // The expected body is a type-10 section at 5 Hz with Q 1/√2, followed by a flat section. This
    // makes 40 bytes, the same length the crossover encoder writes.
    EncodeBiquad(guard, 0.0, 5.0, 1.0 / std::sqrt(2.0), 10, false);
    EncodeFlatSection(guard);
    for (int slope : {0, 4, 6, 7, 8}) {
        ParamBody b;
        // Index 12 lies below 10 Hz, so the chosen slope is ignored for every slope listed.
        EncodeHighPassSections(b, 12, slope);
        EXPECT_EQ(b, guard) << "slope " << slope;
    }
    // index 13 (10.04 Hz) keeps the chosen slope
    ParamBody lr;
    EncodeHighPassSections(lr, 13, 6);
    EXPECT_NE(lr, guard);
    EXPECT_FALSE(IsFlat(lr, 20));
    // At its own corner, index 13 with slope 6 sits at -6 dB, and its second section is in use.
    EXPECT_NEAR(CascadeDb(lr, 0, 2, FreqIndexToHz(13)), k6dB, 0.1);
}

TEST(EncodeLowPassSections, SwitchedOffAbove32kHzOnly)
{
    ParamBody at, above;
    // Index 432 is still encoded and reaches -6 dB at 32 kHz. Index 433 switches both sections to
    // kFlat.
    EncodeLowPassSections(at, 432, 6);
    EncodeLowPassSections(above, 433, 6);
    EXPECT_FALSE(IsFlat(at, 0));
    EXPECT_NEAR(CascadeDb(at, 0, 2, 32000), k6dB, 0.1);
    EXPECT_TRUE(IsFlat(above, 0));
    EXPECT_TRUE(IsFlat(above, 20));
}

// ---------------------------------------------------------------------------
// Gain, delay and limiter words

TEST(GainWord, ZeroDecibelsMuteInvertAndTheTopOfTheRange)
{
    // Gain indices step in tenths of a dB below 0 dB at index 150, so index 30 is +12 dB. Its word
    // 0x01FD93C1 decodes to about 3.981, which is 10^(12/20).
    EXPECT_EQ(Word(GainMultiplier(150, false, false)), (Bytes{0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Word(GainMultiplier(30, false, false)), (Bytes{0x01, 0xFD, 0x93, 0xC1}));
    // Polarity inversion turns the multiplier into -1.0, which is 0x0F800000.
    EXPECT_EQ(Word(GainMultiplier(150, false, true)), (Bytes{0x0F, 0x80, 0x00, 0x00}));
    // mute wins over polarity
    EXPECT_EQ(Word(GainMultiplier(150, true, true)), (Bytes{0, 0, 0, 0}));
    // -30 dB at the bottom of the range, and indices beyond the range are held there
    EXPECT_NEAR(20 * std::log10(GainMultiplier(450, false, false)), -30.0, 1e-9);
    // Indices below 30 are held at +12 dB, and indices above 450 are held at -30 dB.
    EXPECT_EQ(GainMultiplier(10, false, false), GainMultiplier(30, false, false));
    EXPECT_EQ(GainMultiplier(1000, false, false), GainMultiplier(450, false, false));
    // tenths of a dB are not lost to integer division
    EXPECT_NEAR(20 * std::log10(GainMultiplier(155, false, false)), -0.5, 1e-9);
}

TEST(LimiterWords, WorkedExampleAttack14)
{
    ParamBody b;
    // Four words, 16 bytes. The first two words 0x00001553 and 0x007FEAAC add up to 0x7FFFFF, one
    // count short of 1.0.
    EXPECT_EQ(EncodeLimiterTimesFor(b, 14, 3), 16);
    EXPECT_EQ(b,
              (Bytes{0x00, 0x00, 0x15, 0x53, 0x00, 0x7F, 0xEA, 0xAC, 0x00, 0x00, 0x01, 0x55, 0x00, 0x7F, 0xFE, 0xAA}));
}

TEST(LimiterWords, EachPairSumsToOneAndAttackSetsTheTimeConstant)
{
    for (int a : {2, 4, 6, 8, 10, 12, 14, 17}) {
        ParamBody b;
        EncodeLimiterTimesFor(b, a, 3);
        // Each pair is (1 - c, c), so the decoded sum is 1 to within two counts of truncation.
        EXPECT_NEAR(DecodeWord(&b[0]) + DecodeWord(&b[4]), 1.0, 2.0 / 8388608.0);
        EXPECT_NEAR(DecodeWord(&b[8]) + DecodeWord(&b[12]), 1.0, 2.0 / 8388608.0);
        // ca = exp(-1 / (fs ta)): the attack time comes back from the word
        const double ta = -1.0 / (96000.0 * std::log(DecodeWord(&b[4])));
        EXPECT_NEAR(ta / (0.000125 * std::pow(std::sqrt(2.0), a)), 1.0, 0.01) << a;
    }
}

TEST(DelayWords, SampleCountsInTheIntegerPart)
{
    ParamBody b;
    // Returns 12: three words. The first count lands in the first word, the second count in the
    // third word, and the middle word stays zero.
    EXPECT_EQ(EncodeDelayFor(b, 96, 0x0ABC), 12);
    // 96 is 0x060, spread over the low nibble of byte 0 and all of byte 1. 0x0ABC fills bytes 8
    // and 9 the same way.
    EXPECT_EQ(b, (Bytes{0x00, 0x60, 0, 0, 0, 0, 0, 0, 0x0A, 0xBC, 0, 0}));
    ParamBody wide;
    EncodeDelayFor(wide, 0x1FFF, 0);
    // 0x1FFF comes out as 0x0F 0xFF, so the count never reaches the top nibble.
    EXPECT_EQ(wide[0], 0x0F); // 12 bits: never a start byte's top nibble
    EXPECT_EQ(wide[1], 0xFF);
}

// ---------------------------------------------------------------------------
// Block addresses

TEST(BlockAddress, ByGroupOutputAndBand)
{
    const struct {
        ParamGroup g;
        int out, band;
        std::uint8_t addr;
    } cases[] = {
        {ParamGroup::HighPass, 1, 0, 0x4F},     {ParamGroup::HighPass, 2, 0, 0x67},
        {ParamGroup::LowPass, 1, 0, 0x51},      {ParamGroup::LowPass, 2, 0, 0x69},
        {ParamGroup::PeqBandGroup, 1, 1, 0x53}, {ParamGroup::PeqBandGroup, 1, 8, 0x5A},
        {ParamGroup::PeqBandGroup, 2, 1, 0x6B}, {ParamGroup::PeqBandGroup, 2, 8, 0x72},
        {ParamGroup::PeqBandGroup, 1, 0, 0x53}, {ParamGroup::PeqBandGroup, 1, -4, 0x53},
        {ParamGroup::Gain, 1, 0, 0x73},         {ParamGroup::Gain, 2, 0, 0x75},
        {ParamGroup::GainZero, 1, 0, 0x73},     {ParamGroup::GainZero, 2, 0, 0x75},
        {ParamGroup::LimiterTimes, 1, 0, 0xB5}, {ParamGroup::LimiterTimes, 2, 0, 0xBA},
        {ParamGroup::Delay, 1, 0, 0xFA},        {ParamGroup::Delay, 2, 0, 0xFA},
        {ParamGroup::Gain, 0, 0, 0x73},         {ParamGroup::Gain, 7, 0, 0x75},
    };
    // Out-of-range arguments are clamped to the nearest valid value: output 0 gets output 1's
    // address and output 7 gets output 2's. PEQ bands 0 and -4 get band 1's address. Delay has one
    // address for both outputs.
    for (const auto& c : cases)
        EXPECT_EQ(BlockAddress(c.g, c.out, c.band), c.addr) << int(c.g) << " out " << c.out << " band " << c.band;
}

// ---------------------------------------------------------------------------
// Raw bodies from a document

class ParamBodyTest : public ::testing::Test {
protected:
    // Each test starts from a fresh default document.
    void SetUp() override { doc.OnNewDocument(); }
    CKorvelerDoc doc;
};

TEST_F(ParamBodyTest, GroupBodySizesAndAddresses)
{
    // `a` and `b` are passed as the output (or preset) and band arguments. `size` counts the
    // leading address byte plus the encoded words.
    const struct {
        ParamGroup g;
        int a, b;
        std::size_t size;
        std::uint8_t first;
    } cases[] = {
        {ParamGroup::Delay, 0, 0, 13, 0xFA},        {ParamGroup::Gain, 1, 0, 9, 0x73},
        {ParamGroup::GainZero, 2, 0, 9, 0x75},      {ParamGroup::PeqBandGroup, 2, 3, 21, 0x6D},
        {ParamGroup::HighPass, 1, 0, 41, 0x4F},     {ParamGroup::LowPass, 2, 0, 41, 0x69},
        {ParamGroup::LimiterTimes, 2, 0, 17, 0xBA}, {ParamGroup::LimiterLevel, 2, 0, 2, 0x01},
        {ParamGroup::StorePreset, 4, 0, 641, 0x04},
    };
    for (const auto& c : cases) {
        // Every body starts with its block address; for StorePreset it starts with the preset
        // number passed in.
        const ParamBody body = BuildParamBody(CurrentRecord(doc), c.g, c.a, c.b);
        ASSERT_EQ(body.size(), c.size) << int(c.g);
        EXPECT_EQ(body[0], c.first) << int(c.g);
    }
}

TEST_F(ParamBodyTest, GroupsThatProduceNoBody)
{
    for (ParamGroup g : {ParamGroup::PeqBandGroup, ParamGroup::HighPass, ParamGroup::LowPass, ParamGroup::LimiterTimes,
                         ParamGroup::LimiterLevel})
        EXPECT_TRUE(BuildParamBody(CurrentRecord(doc), g, 0, 1).empty()) << int(g);
    EXPECT_TRUE(BuildParamBody(CurrentRecord(doc), ParamGroup::RecallPreset, 1, 0).empty());
    // Group value 5 has no body builder.
    EXPECT_TRUE(BuildParamBody(CurrentRecord(doc), static_cast<ParamGroup>(5), 1, 0).empty());
    // bands 9..12 are kept in the document but the unit has only eight
    EXPECT_TRUE(BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 2, 9).empty());
}

TEST_F(ParamBodyTest, GainZeroIsSilentAndMuteWinsInGain)
{
    // Document setters take a zero-based channel, so channel 0 here is output 1 below.
    doc.SetGain(30, 0);
    // GainZero writes zero words whatever the stored gain is.
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::GainZero, 1, 0), (Bytes{0x73, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::Gain, 1, 0),
              (Bytes{0x73, 0x01, 0xFD, 0x93, 0xC1, 0, 0, 0, 0}));
    doc.SetInvert(1, 0);
    doc.SetMute(1, 0);
    // With mute and invert both set, mute wins and both words are zero.
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::Gain, 1, 0), (Bytes{0x73, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ParamBodyTest, PeqBandReadsItsOwnChannelAndBand)
{
    // Zero-based channel 1, band 4 is output 2, band 5. Its address is 0x6B + 4 = 0x6F.
    doc.SetPeqFreqGain(252, 60, 1, 4);
    doc.SetPeqWidth(65, 1, 4);
    const ParamBody body = BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 2, 5);
    ASSERT_EQ(body.size(), 21u);
    EXPECT_EQ(body[0], 0x6F);
    // Gain index 60 with frequency index 252 and width 65 yields the same words as the 6 dB worked
    // example.
    ExpectWordsNear(body, 1, {0x00, 0xFD, 0x7E, 0x54, 0x0F, 0x81, 0xF6, 0x6F, 0x00, 0x80,
                              0xFA, 0x06, 0x0F, 0x02, 0x81, 0xAC, 0x00, 0x7D, 0x0F, 0x8B},
                    1);
    // the same band of output 1 is still the default 0 dB PEQ: unity at every frequency
    const ParamBody other = BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 5);
    // The magnitude is read at offset 1, skipping the address byte.
    EXPECT_NEAR(CascadeDb(other, 1, 1, 1000), 0.0, 1e-4);
}

TEST_F(ParamBodyTest, BandTypesWithoutADesignOrBypassedGoOutFlat)
{
    for (int type : {3, 4, 8, 11, 12}) {
        doc.SetPeqType(type, 0, 0);
        doc.SetPeqGain(60, 0, 0);
        // Each type is given 6 dB of gain, yet still goes out as kFlat.
        EXPECT_TRUE(IsFlat(BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 1), 1)) << type;
    }
    doc.SetPeqType(0, 0, 0);
    // Type 0 with the same gain is designed, which shows the flatness above comes from the type
    // alone.
    EXPECT_FALSE(IsFlat(BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 1), 1));
    doc.SetPeqBypass(1, 0, 0);
    // Bypass on a designed type also forces kFlat.
    EXPECT_TRUE(IsFlat(BuildParamBody(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 1), 1));
}

TEST_F(ParamBodyTest, LimiterTimesFollowTheHighPassFrequency)
{
    // default output 1 high-pass is index 85: attack exponent 14
    const ParamBody body = BuildParamBody(CurrentRecord(doc), ParamGroup::LimiterTimes, 1, 0);
    // After the 0xB5 address, the bytes equal the attack-14 worked example of the limiter test.
    EXPECT_EQ(body, (Bytes{0xB5, 0x00, 0x00, 0x15, 0x53, 0x00, 0x7F, 0xEA, 0xAC, 0x00, 0x00, 0x01, 0x55, 0x00, 0x7F,
                           0xFE, 0xAA}));
}

TEST_F(ParamBodyTest, LimiterLevelIsTheNegatedThreshold)
{
    doc.SetLimiterLevel(6, 0);
    // The level byte holds the negated threshold: 6 becomes 0xFA, which is -6 as a signed byte.
    // The first byte is 0x00 for output 1 and 0x01 for output 2.
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::LimiterLevel, 1, 0), (Bytes{0x00, 0xFA}));
    doc.SetLimiterLevel(0, 1);
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::LimiterLevel, 2, 0), (Bytes{0x01, 0x00}));
}

TEST_F(ParamBodyTest, DelayCarriesBothOutputs)
{
    doc.SetDelay(96, 0);
    doc.SetDelay(0, 1);
    // Output 1's 96 samples fill the first word, and output 2's zero fills the third.
    EXPECT_EQ(BuildParamBody(CurrentRecord(doc), ParamGroup::Delay, 0, 0),
              (Bytes{0xFA, 0x00, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ParamBodyTest, StoreBodyLayout)
{
    doc.SetCurrentPreset(3);
    doc.SetDelay(100, 0);
    doc.SetDelay(7, 1);
    doc.SetGain(30, 0);
    doc.SetInvert(1, 1);
    doc.SetLimiterLevel(6, 0);
    doc.SetLimiterLevel(12, 1);
    doc.SetPeqFreqGain(200, -45, 1, 7);
    doc.SetName(-1, "Stage L\xC3\xA9"); // "Stage Lé": é is U+00E9

    ParamBody body;
    // Returns the length 641. Byte 0 is the preset number given here, not the document's current
    // preset.
    ASSERT_EQ(BuildStoreBody(body, CurrentRecord(doc), 7), 641);
    EXPECT_EQ(body[0], 7);

    // each block equals the encoder it is made of
    auto part = [&](std::size_t at, std::size_t n) { return ParamBody(body.begin() + at, body.begin() + at + n); };
    ParamBody hp1, lp1, peq1, hp2, lp2, peq2, dl, lim1, lim2;
    EncodeHighPass(hp1, doc.GetChannelSettings(doc.currentPreset, 0));
    EncodeLowPass(lp1, doc.GetChannelSettings(doc.currentPreset, 0));
    EncodeHighPass(hp2, doc.GetChannelSettings(doc.currentPreset, 1));
    EncodeLowPass(lp2, doc.GetChannelSettings(doc.currentPreset, 1));
    for (int b = 1; b <= 8; ++b) {
        EncodePeqBand(peq1, doc.GetChannelSettings(doc.currentPreset, 0).peq[b - 1]);
        EncodePeqBand(peq2, doc.GetChannelSettings(doc.currentPreset, 1).peq[b - 1]);
    }
    EncodeDelay(dl, doc.GetChannelSettings(doc.currentPreset, 0), doc.GetChannelSettings(doc.currentPreset, 1));
    EncodeLimiterTimes(lim1, doc.GetChannelSettings(doc.currentPreset, 0));
    EncodeLimiterTimes(lim2, doc.GetChannelSettings(doc.currentPreset, 1));
    // Layout: each output has a high-pass section (40 bytes), a low-pass section (40 bytes) and
    // eight PEQ sections of 20 bytes each (160 bytes), output 1 first, from byte 1.
    EXPECT_EQ(part(1, 40), hp1);
    EXPECT_EQ(part(41, 40), lp1);
    EXPECT_EQ(part(81, 160), peq1);
    EXPECT_EQ(part(241, 40), hp2);
    EXPECT_EQ(part(281, 40), lp2);
    EXPECT_EQ(part(321, 160), peq2);
    // The 12 delay bytes follow both outputs: 100 is 0x064 and 7 is 0x007.
    EXPECT_EQ(part(481, 12), dl);
    EXPECT_EQ(part(481, 12), (Bytes{0x00, 0x64, 0, 0, 0, 0, 0, 0, 0x00, 0x07, 0, 0}));
    // Gain words: output 1 at +12 dB, then output 2 inverted, at -1.0.
    EXPECT_EQ(part(493, 4), (Bytes{0x01, 0xFD, 0x93, 0xC1}));
    EXPECT_EQ(part(497, 4), (Bytes{0x0F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(part(501, 16), lim1);
    EXPECT_EQ(part(517, 16), lim2);
    // The limiter levels are stored negated: 6 becomes 0xFA and 12 becomes 0xF4.
    EXPECT_EQ(body[533], 0xFA);
    EXPECT_EQ(body[534], 0xF4);
    // the name: 7-bit characters padded with spaces; é (0xE9), which the unit
    // cannot keep, goes as '?' (its low seven bits would read 'i')
    EXPECT_EQ(part(535, 16), (Bytes{'S', 't', 'a', 'g', 'e', ' ', 'L', '?', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
    // After the 16 name bytes, the body ends in 90 zero bytes, reaching 641.
    EXPECT_EQ(part(551, 90), Bytes(90, 0));
    // the band set on output 2 band 8 sits in the last output-2 PEQ section
    EXPECT_NEAR(CascadeDb(body, 321 + 7 * 20, 1, FreqIndexToHz(200)), -4.5, 0.01);
}

TEST_F(ParamBodyTest, StoreBodyOfASixteenCharacterName)
{
    doc.SetName(-1, "ABCDEFGHIJKLMNOP");
    ParamBody body;
    BuildStoreBody(body, CurrentRecord(doc), 0);
    // Exactly sixteen characters fill the name field with no padding and nothing cut.
    EXPECT_EQ(std::string(body.begin() + 535, body.begin() + 551), "ABCDEFGHIJKLMNOP");
}
