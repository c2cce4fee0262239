// Index scales, display texts and parsers of the DSP settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dsp/scales.h"

namespace {

// ---------------------------------------------------------------------------
// Physical values of the indices

struct FreqPoint {
    // Grid index whose frequency is checked.
    int n;
    // Expected frequency in hertz, as quoted to three decimals or exactly.
    double hz;
    double tolerance; // half a unit of the last digit quoted
};

// Checks the grid against known points, including the exact octaves of 7.8125 Hz at indices 0,
// 252, 396 and 432. Because these points are exact, their tolerances can be nearly zero.
TEST(FrequencyGrid, MatchesQuotedFrequencies)
{
    // Each point follows 7.8125 * 2^(n/36). For example, 252/36 = 7 octaves, so 7.8125 * 128 =
    // 1000 Hz. Index 433 is one step past 32 kHz: 32000 * 2^(1/36) ≈ 32622.1.
    const FreqPoint points[] = {
        {0, 7.8125, 1e-12},  {12, 9.843, 5e-4},   {13, 10.034, 5e-4},   {48, 19.686, 5e-4},   {78, 35.077, 5e-4},
        {128, 91.858, 5e-4}, {252, 1000.0, 1e-9}, {396, 16000.0, 1e-8}, {432, 32000.0, 1e-8}, {433, 32622.1, 0.05},
    };
    for (const auto& p : points)
        EXPECT_NEAR(FreqIndexToHz(p.n), p.hz, p.tolerance) << "n = " << p.n;
}

// Adding 36 to any index must double its frequency, whatever the starting point.
TEST(FrequencyGrid, ThirtySixStepsPerOctave)
{
    // The stride of 7 samples starting points across the grid. The bound keeps n + 36 inside the
    // grid.
    for (int n = 0; n + 36 <= kFreqIndexMax; n += 7)
        EXPECT_NEAR(FreqIndexToHz(n + 36) / FreqIndexToHz(n), 2.0, 1e-12) << "n = " << n;
}

// The values fit Q = 2^((84 - w) / 12). Index 84 is Q 1, each 12 steps down doubles Q, and each 12
// steps up halves it.
TEST(WidthScale, QDoublesEveryTwelveSteps)
{
    EXPECT_DOUBLE_EQ(WidthToQ(108), 0.25);
    EXPECT_DOUBLE_EQ(WidthToQ(84), 1.0);
    // Index 0 is 84 steps (7 doublings) below 84, so Q = 2^7 = 128.
    EXPECT_DOUBLE_EQ(WidthToQ(0), 128.0);
    // 2^(19/12) ≈ 2.997, which is within 0.05 of 3.
    EXPECT_NEAR(WidthToQ(65), 3.0, 0.05); // the default band width, "Q about 3"
}

// Output gain is 15 dB minus 0.1 dB per index, so index 150 is 0 dB. Band gain is 0.1 dB per step.
// Delay is 1/96 ms per step.
TEST(GainAndDelayScales, PhysicalValues)
{
    // (15 - 150 * 0.1) = 0 dB. Index 30 gives +12 dB and index 450 gives -30 dB, the two ends of
    // the output scale.
    EXPECT_DOUBLE_EQ(OutputGainToDb(150), 0.0);
    EXPECT_DOUBLE_EQ(OutputGainToDb(30), 12.0);
    EXPECT_DOUBLE_EQ(OutputGainToDb(450), -30.0);
    EXPECT_NEAR(PeqGainToDb(60), 6.0, 1e-12);
    // The band gain travels as a 16-bit word; 0xFED4 is -300.
    EXPECT_NEAR(PeqGainToDb(0xFED4), -30.0, 1e-12);
    EXPECT_NEAR(DelayToMs(96), 1.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Ranges

TEST(ParameterRanges, OnlyPeqAndShelvesHaveGain)
{
    // Only the first three types, PEQ and the two shelves, may have a gain range that reaches
    // below zero. Every later type has a zero-width gain range. The test relies on the
    // gain-bearing types being numbered first.
    for (int t = 0; t < kFilterTypeCount; ++t) {
        const ParameterRange gain = GetParameterRange(ParamPeqGain, t);
        if (t <= FilterHighShelf)
            EXPECT_LT(gain.min, 0) << t;
        else
            EXPECT_TRUE(gain.min == 0 && gain.max == 0) << t;
    }
    // In tenths of a dB, PEQ runs from -30 to +15 dB. A shelf's range starts at -15 dB instead.
    EXPECT_EQ(GetParameterRange(ParamPeqGain, FilterPeq).min, -300);
    EXPECT_EQ(GetParameterRange(ParamPeqGain, FilterPeq).max, 150);
    EXPECT_EQ(GetParameterRange(ParamPeqGain, FilterLowShelf).min, -150);
}

TEST(ParameterRanges, CrossoverTypesKeepTheSlopeInTheWidth)
{
    // High-pass and low-pass bands store a slope index in their width, so their width range covers
    // exactly the slope names.
    for (int t : {FilterHighPass, FilterLowPass}) {
        const ParameterRange w = GetParameterRange(ParamWidth, t);
        EXPECT_EQ(w.min, 0);
        EXPECT_EQ(w.max, kSlopeTypeCount - 1);
    }
    // The switched-off positions: high-pass below 10 Hz, low-pass above 32 kHz.
    EXPECT_EQ(GetParameterRange(ParamFrequency, FilterHighPass).min, 12);
    // Index 12 is the step below 10 Hz and index 433 the step above 32 kHz. These are the
    // positions that FormatFrequency shows as " <10Hz" and ">32k0Hz".
    EXPECT_EQ(GetParameterRange(ParamFrequency, FilterLowPass).max, 433);
    // The elliptic types allow a single width value, so their width cannot be edited.
    for (int t : {FilterEllipticLowPass, FilterEllipticHighPass}) {
        const ParameterRange w = GetParameterRange(ParamWidth, t);
        EXPECT_EQ(w.min, w.max);
    }
}

// Any type outside the table, whether too large or negative, gets the PEQ ranges.
TEST(ParameterRanges, UnknownTypeReadsAsPeq)
{
    const ParameterRange peq = GetParameterRange(ParamFrequency, FilterPeq);
    const ParameterRange odd = GetParameterRange(ParamFrequency, 200);
    EXPECT_EQ(odd.min, peq.min);
    EXPECT_EQ(odd.max, peq.max);
    // A PEQ width tops out at 100, below the 108 that a notch allows.
    EXPECT_EQ(GetParameterRange(ParamWidth, -1).max, 100);
}

// ---------------------------------------------------------------------------
// Display texts

struct IndexText {
    // Grid index to format.
    int index;
    // Exact expected text, padding included.
    const char* text;
};

// Up to index 128 the text has one decimal, and up to 251 it is a whole number. From 252 on, 'k'
// takes the place of the decimal point with three significant digits, so 9.89 kHz reads "9k89".
// Indices outside 13..432 are shown as the clamp texts.
TEST(FormatFrequency, WorkedValues)
{
    const IndexText cases[] = {
        {0, " <10Hz"},    {12, " <10Hz"},   {13, " 10.0Hz"},  {128, " 91.9Hz"}, {129, "   94Hz"},
        {251, "  981Hz"}, {252, " 1k00Hz"}, {371, " 9k89Hz"}, {372, " 10k1Hz"}, {396, " 16k0Hz"},
        {432, " 32k0Hz"}, {433, ">32k0Hz"}, {500, ">32k0Hz"}, {-4, " <10Hz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFrequency(c.index), c.text) << "n = " << c.index;
}

// The width index, filter type and display mode, with the exact text expected.
struct WidthCase {
    int w;
    int type;
    // When nonzero, the width is shown as Q. When zero, it is shown as 1/Q with four decimals, so
    // index 84 gives 1.0000 and index 108 gives 4.0000.
    int showQ;
    const char* text;
};

TEST(FormatWidth, QBandwidthPhaseAndFixed)
{
    // The Q text is four wide: no decimals through index 38, one through 79, and two above. Phase
    // shows twice the index in degrees in both modes. The elliptic types show "N/A".
    const WidthCase cases[] = {
        {0, FilterPeq, 1, " 128"},
        {38, FilterPeq, 1, "  14"},
        {39, FilterPeq, 1, "13.5"},
        {79, FilterPeq, 1, " 1.3"},
        {80, FilterPeq, 1, "1.26"},
        {108, FilterPeq, 1, "0.25"},
        {84, FilterPeq, 0, "1.0000"},
        {108, FilterPeq, 0, "4.0000"},
        {0, FilterPeq, 0, "0.0078"},
        // A crossover-type band shows its slope index as a Q like any other width.
        {6, FilterLowPass, 1, "  91"},
        {45, FilterPhase, 1, "90\u00B0"},
        {0, FilterPhase, 0, "0\u00B0"},
        {89, FilterPhase, 1, "178\u00B0"},
        {72, FilterEllipticLowPass, 1, "N/A"},
        {72, FilterEllipticHighPass, 0, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWidth(c.w, c.type, c.showQ), c.text) << "w = " << c.w << " type " << c.type;
}

TEST(FormatGain, OutputAndPeq)
{
    EXPECT_EQ(FormatOutputGain(150), " +0.0dB");
    EXPECT_EQ(FormatOutputGain(30), "+12.0dB");
    EXPECT_EQ(FormatOutputGain(450), "-30.0dB");
    // Index 151 is -0.1 dB. At zero the sign comes from the '+' flag, and the text is padded with
    // a leading space to seven characters.
    EXPECT_EQ(FormatOutputGain(151), " -0.1dB");

    EXPECT_EQ(FormatPeqGain(-300, FilterPeq), "-30.0dB");
    EXPECT_EQ(FormatPeqGain(0, FilterPeq), " +0.0dB");
    EXPECT_EQ(FormatPeqGain(60, FilterLowShelf), " +6.0dB");
    EXPECT_EQ(FormatPeqGain(-15, FilterHighShelf), " -1.5dB");
    // Read as a signed 16-bit word, 0xFED4 is -300, the same as the band gain test above.
    EXPECT_EQ(FormatPeqGain(0xFED4, FilterPeq), "-30.0dB"); // the stored 16-bit word of -300
    // Every type from HighPass up to one past the last elliptic type has no gain, so a nonzero
    // gain still shows "N/A".
    for (int t = FilterHighPass; t <= FilterEllipticHighPass + 1; ++t)
        EXPECT_EQ(FormatPeqGain(60, t), "N/A") << "type " << t;
}

// 2038 steps / 96 = 21.229166... ms, which rounds to 21.2292. Smaller values are padded to seven
// characters.
TEST(FormatDelay, SevenWideFourDecimals)
{
    EXPECT_EQ(FormatDelay(2038), "21.2292 mS");
    EXPECT_EQ(FormatDelay(0), " 0.0000 mS");
    EXPECT_EQ(FormatDelay(96), " 1.0000 mS");
    EXPECT_EQ(FormatDelay(1), " 0.0104 mS");
}

// The slope index stored in a crossover band's width selects its name from this list in this
// order. Any index outside 0..11 gives an empty text.
TEST(FormatSlope, NamesInUnitOrder)
{
    const char* names[kSlopeTypeCount] = {
        "12dB Bessel",     "12dB Butterworth", "18dB Bessel",      "18dB Butterworth",
        "24dB Bessel",     "24dB Butterworth", "24dB Link/Riley",  "6dB 1st Order",
        "12dB Link/Riley", "48dB Bessel",      "48dB Butterworth", "48dB Link/Riley",
    };
    for (int s = 0; s < kSlopeTypeCount; ++s)
        EXPECT_EQ(FormatSlope(s), names[s]) << "s = " << s;
    EXPECT_EQ(FormatSlope(12), "");
    EXPECT_EQ(FormatSlope(255), "");
    EXPECT_EQ(FormatSlope(-1), "");
}

TEST(FormatFilterType, LongAndShortNames)
{
    struct Case {
        int type;
        const char* longName;
        const char* shortName;
    };
    // Types 9 to 12 have shortened names for narrow places. Indices 13 and -1 are outside the
    // table and read as PEQ.
    const Case cases[] = {
        {0, "PEQ", "PEQ"},
        {1, "Low Shelf", "Low Shelf"},
        {2, "High Shelf", "High Shelf"},
        {3, "HighPass", "HighPass"},
        {4, "LowPass", "LowPass"},
        {5, "AllPass", "AllPass"},
        {6, "BandPass", "BandPass"},
        {7, "Notch", "Notch"},
        {8, "Phase", "Phase"},
        {9, "VariQ LowPass", "VariQ LP"},
        {10, "VariQ HighPass", "VariQ HP"},
        {11, "Elliptic LowPass", "Ellip.LP"},
        {12, "Elliptic HighPass", "Ellip.HP"},
        {13, "PEQ", "PEQ"},
        {-1, "PEQ", "PEQ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFilterType(c.type), c.longName);
        EXPECT_EQ(FormatFilterType(c.type, true), c.shortName);
    }
}

// Attack indices above 19 show the same text as 19. Release index r shows x2^(r+1), and indices
// outside 0..4 show an empty text.
TEST(LimiterTexts, AttackClampsAndReleaseMultiples)
{
    EXPECT_EQ(FormatAttack(0), "0.1mS");
    EXPECT_EQ(FormatAttack(12), "8.0mS");
    EXPECT_EQ(FormatAttack(13), " 11mS");
    EXPECT_EQ(FormatAttack(19), " 90mS");
    EXPECT_EQ(FormatAttack(200), " 90mS");
    // Every attack text is five characters wide, so the report's columns line up.
    for (const auto& text : AttackText())
        EXPECT_EQ(text.size(), 5u) << text;

    const char* releases[] = {"x2", "x4", "x8", "x16", "x32"};
    for (int r = 0; r < kReleaseTextCount; ++r)
        EXPECT_EQ(FormatRelease(r), releases[r]);
    EXPECT_EQ(FormatRelease(5), "");
    EXPECT_EQ(FormatRelease(-1), "");
}

// Our texts are built without printf; printf in the "C" locale is the reference
// for every index the settings can hold.
std::string Printf(const char* format, double value, int precision)
{
    // Sixty-four bytes holds every text produced below. The largest is a delay of 65535 steps,
    // about 682.7 ms.
    char buf[64];
    // The '*' in each format takes the precision argument before the value, which is why precision
    // is passed first.
    std::snprintf(buf, sizeof buf, format, precision, value);
    return buf;
}

TEST(FormatAgainstPrintf, EveryIndex)
{
    // Passing nullptr only queries the locale. The printf reference uses a decimal point only in
    // the "C" locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Only the range from 10 Hz up to just below 1 kHz is compared. From 1 kHz on, the 'k' texts
    // have no printf equivalent.
    for (int n = kFreqIndex10Hz; n < kFreqIndex1kHz; ++n)
        ASSERT_EQ(FormatFrequency(n), Printf("%5.*fHz", FreqIndexToHz(n), n <= 128 ? 1 : 0)) << n;
    for (int w = 0; w <= 255; ++w) {
        // This mirrors the Q precision steps: none through index 38, one decimal through 79, then
        // two.
        const int precision = w <= 38 ? 0 : (w <= 79 ? 1 : 2);
        ASSERT_EQ(FormatWidth(w, FilterPeq, 1), Printf("%4.*f", WidthToQ(w), precision)) << w;
        ASSERT_EQ(FormatWidth(w, FilterPeq, 0), Printf("%5.*f", 1.0 / WidthToQ(w), 4)) << w;
    }
    // The stride of 7 across the whole signed 16-bit range checks negative gains and values far
    // outside the legal range as well.
    for (int g = -32768; g <= 32767; g += 7)
        ASSERT_EQ(FormatPeqGain(g, FilterPeq), Printf("%+5.*fdB", g * 0.1, 1)) << g;
    for (int g = 0; g <= 65535; g += 5)
        ASSERT_EQ(FormatOutputGain(g), Printf("%+ 5.*fdB", 15.0 - static_cast<std::int16_t>(g) * 0.1, 1)) << g;
    for (int d = 0; d <= 65535; d += 3)
        ASSERT_EQ(FormatDelay(d), Printf("%7.*f mS", d * 0.010416666666666666, 4)) << d;
}

// Texts are written with a decimal point whatever the C locale says.
TEST(FormatLocale, DecimalPointUnderCommaLocale)
{
    // The locale name is copied because a later setlocale call may overwrite the string the
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
        // A locale only counts if it both exists and actually uses a comma decimal point.
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    }
    // GTEST_SKIP returns from the test, so the saved locale must be restored before it.
    if (!switched) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    const std::string delay = FormatDelay(2038);
    const auto parsed = ParsePeqGain("1.5", FilterPeq);
    // The locale is restored before the expectations run, so later tests see the original locale
    // even if an expectation fails.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(delay, "21.2292 mS");
    EXPECT_EQ(parsed, 15);
}

// ---------------------------------------------------------------------------
// Parsing

TEST(ParseLeadingNumber, ReadsLikePercentLf)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // As with strtod, leading whitespace, a sign, hex, an exponent and trailing text are accepted.
    // Text with no digits, and "nan", give no value.
    const Case cases[] = {
        {"12", 12.0},        {"  12abc", 12.0},     {"+5", 5.0},           {"-5.5", -5.5},        {".5", 0.5},
        {"1e3Hz", 1000},     {"0x10", 16.0},        {"\t7", 7.0},          {"", std::nullopt},    {"abc", std::nullopt},
        {".", std::nullopt}, {"+-5", std::nullopt}, {"- 5", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(*ParseLeadingNumber("inf")));
    // Overflow and underflow saturate to ±HUGE_VAL and 0 instead of failing.
    EXPECT_EQ(ParseLeadingNumber("1e999"), HUGE_VAL);
    EXPECT_EQ(ParseLeadingNumber("-1e999"), -HUGE_VAL);
    EXPECT_EQ(ParseLeadingNumber("1e-999"), 0.0);
}

struct ParseCase {
    const char* text;
    int type;
    std::optional<int> index;
};

TEST(ParseFrequency, KiloLetterRoundingAndClamps)
{
    const int peqMin = GetParameterRange(ParamFrequency, FilterPeq).min;
    const int lpMax = GetParameterRange(ParamFrequency, FilterLowPass).max;
    // Nearest grid index to 1500 Hz, from the grid formula.
    const int n1500 = static_cast<int>(std::lround(36.0 * std::log2(1500.0 / 7.8125)));
    // 1500 / 7.8125 = 192, and 36 * log2(192) ≈ 273.06, which rounds to 273. The 'k' acts as the
    // decimal point in either case. Values beyond the limits clamp to the type's range: 1 MHz
    // gives 432 for PEQ but 433 for low-pass. For high-pass, 20 Hz gives 36 * log2(2.56) ≈ 48.8,
    // which rounds to 49.
    const ParseCase cases[] = {
        {"1k", FilterPeq, 252},          {"1000", FilterPeq, 252},         {"1000Hz", FilterPeq, 252},
        {"1k5", FilterPeq, n1500},       {"1K5", FilterPeq, n1500},        {"1.5k", FilterPeq, n1500},
        {"16k", FilterPeq, 396},         {"32k", FilterPeq, 432},          {"1K", FilterPeq, 252},
        {"0", FilterPeq, peqMin},        {"-50", FilterPeq, peqMin},       {"1000000", FilterLowPass, lpMax},
        {"1000000", FilterPeq, 432},     {"inf", FilterLowPass, lpMax},    {"5", FilterHighPass, 12},
        {"20", FilterHighPass, 49},      {"abc", FilterPeq, std::nullopt}, {"", FilterPeq, std::nullopt},
        {"Hz", FilterPeq, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFrequency(c.text, c.type), c.index) << '"' << c.text << '"';
}

TEST(ParseFrequency, ReadsBackEveryShownFrequency)
{
    // The texts carry enough digits to find their grid index again.
    for (int t : {FilterHighPass, FilterLowPass}) {
        const ParameterRange range = GetParameterRange(ParamFrequency, t);
        // Only the numeric texts, 13 to 432, are read back. Their digits are enough to recover the
        // exact index.
        for (int n = std::max(range.min, kFreqIndex10Hz); n <= std::min(range.max, kFreqIndex32kHz); ++n)
            EXPECT_EQ(ParseFrequency(FormatFrequency(n), t), n) << FormatFrequency(n);
    }
    // The two out-of-grid texts are no numbers and leave the value alone.
    EXPECT_EQ(ParseFrequency(FormatFrequency(12), FilterHighPass), std::nullopt);
    // The clamp texts begin with '<' or '>', which makes them non-numbers, so no index is
    // returned.
    EXPECT_EQ(ParseFrequency(FormatFrequency(433), FilterLowPass), std::nullopt);
}

TEST(ParseWidth, QBandwidthAndDegrees)
{
    struct Case {
        const char* text;
        int type;
        int showQ;
        std::optional<int> w;
    };
    // A Q beyond the type's range clamps to it, so Q 0.25 stops at 100 for PEQ. A low shelf reads
    // 84 for both Q 1 and Q 10. Phase is the degrees halved and truncated, so 91 gives 45, and
    // negative degrees clamp to 0.
    const Case cases[] = {
        {"1", FilterPeq, 1, 84},     // 84.5 truncated
        {"0.25", FilterPeq, 1, 100}, // Q 0.25 is index 108, above the PEQ range
        {"0.25", FilterNotch, 1, 108},    {"128", FilterPeq, 1, 0},
        {"1000", FilterPeq, 1, 0},        {"4", FilterPeq, 0, 100},
        {"1", FilterPeq, 0, 84},          {"0", FilterPeq, 0, 0}, // zero bandwidth: infinite Q, narrowest index
        {"-3", FilterPeq, 1, 100},                                // Q below 0.1 is taken as 0.1
        {"1", FilterLowShelf, 1, 84},     {"10", FilterLowShelf, 1, 84},
        {"3", FilterVariQLowPass, 1, 65}, {"90", FilterPhase, 1, 45},
        {"91", FilterPhase, 0, 45},       {"179", FilterPhase, 1, 89},
        {"-10", FilterPhase, 1, 0},       {"x", FilterPeq, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWidth(c.text, c.type, c.showQ), c.w) << '"' << c.text << "\" type " << c.type;
}

// Every width a notch can hold, shown in either mode, must parse back to the same index, and so
// must every phase from 0 to 89.
TEST(ParseWidth, ReadsBackEveryShownWidth)
{
    for (int showQ : {0, 1})
        for (int w = 0; w <= 108; ++w)
            EXPECT_EQ(ParseWidth(FormatWidth(w, FilterNotch, showQ), FilterNotch, showQ), w)
                << FormatWidth(w, FilterNotch, showQ);
    for (int w = 0; w <= 89; ++w)
        EXPECT_EQ(ParseWidth(FormatWidth(w, FilterPhase, 1), FilterPhase, 1), w);
}

TEST(ParsePeqGain, TruncatesTowardZeroAndClamps)
{
    // The dB value times ten is truncated toward zero, so ±1.25 gives ±12. The result is then
    // clamped to the type's range, and a type without gain clamps to 0.
    const ParseCase cases[] = {
        {"1.25", FilterPeq, 12},        {"-1.25", FilterPeq, -12},       {"6", FilterPeq, 60},
        {"+6.0dB", FilterPeq, 60},      {"1e9", FilterPeq, 150},         {"-1e9", FilterPeq, -300},
        {"-1e9", FilterLowShelf, -150}, {"inf", FilterPeq, 150},         {"-inf", FilterHighShelf, -150},
        {"6", FilterNotch, 0},          {"dB", FilterPeq, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePeqGain(c.text, c.type), c.index) << '"' << c.text << '"';
}

TEST(ParsePeqGain, ReadsBackEveryShownGain)
{
    for (int g = -300; g <= 150; ++g)
        EXPECT_EQ(ParsePeqGain(FormatPeqGain(g, FilterPeq), FilterPeq), g);
}

struct TypedIndex {
    const char* text;
    std::optional<int> index;
};

// Expected indices from the output gain scale 15.0 - 0.1 g dB: -3.5 dB is
// g = 185, +12 dB (the top) is 30, -30 dB (the bottom) is 450.
TEST(ParseOutputGain, TruncatesToTenthsAndHoldsTheScaleEnds)
{
    // The dB value is truncated to tenths toward zero before the index is derived. So 1.25 becomes
    // 1.2 and gives index 138, and -3.25 becomes -3.2 and gives 182. -29.95 gives 449, and
    // anything at or beyond the ends holds at 30 or 450.
    const TypedIndex cases[] = {
        {"-3.5", 185},         {"0", 150},
        {"+12.0dB", 30},       {"12", 30},
        {"12.05", 30},         {"20", 30},
        {"1e308", 30},         {"inf", 30},
        {"-3.25", 182},        {"1.25", 138},
        {"-29.95", 449},       {"-30", 450},
        {"-30.05", 450},       {"-30.1", 450},
        {"-40", 450},          {"-1e308", 450},
        {"-inf", 450},         {"  -6dB", 210},
        {"abc", std::nullopt}, {"", std::nullopt},
        {"dB", std::nullopt},  {"nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseOutputGain(c.text), c.index) << '"' << c.text << '"';
}

TEST(ParseOutputGain, ReadsBackEveryShownGain)
{
    // Every output gain index in the legal range must survive a format-then-parse round trip
    // unchanged.
    for (int g = kOutputGainMin; g <= kOutputGainMax; ++g)
        EXPECT_EQ(ParseOutputGain(FormatOutputGain(g)), g) << g;
}

// One step is a sample at 96 kHz: 1 ms is 96 steps, rounded to the nearest.
TEST(ParseDelay, RoundsToSamplesWithinTheLimit)
{
    struct Case {
        const char* text;
        int maxDelay;
        std::optional<int> index;
    };
    // The delay is ms times 96, rounded to the nearest step and then clamped to 0..maxDelay.
    // 0.0052 * 96 = 0.499 rounds to 0, while 0.0053 * 96 = 0.509 rounds to 1. With a limit of 38,
    // 1 ms (96 steps) stops at 38.
    const Case cases[] = {
        {"1", 2038, 96},           {"1 mS", 2038, 96},       {"0.5", 2038, 48},          {"0.0052", 2038, 0},
        {"0.0053", 2038, 1},       {"21.2292", 2038, 2038},  {"30", 2038, 2038},         {"1", 38, 38},
        {"-5", 2038, 0},           {"inf", 2038, 2038},      {"-inf", 2038, 0},          {"0", 0, 0},
        {"x", 2038, std::nullopt}, {"", 2038, std::nullopt}, {"mS", 2038, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDelay(c.text, c.maxDelay), c.index) << '"' << c.text << "\" max " << c.maxDelay;
}

TEST(ParseDelay, ReadsBackEveryShownDelay)
{
    // The four decimals of the delay text are enough to recover every step up to 2038.
    for (int d = 0; d <= 2038; ++d)
        EXPECT_EQ(ParseDelay(FormatDelay(d), 2038), d) << d;
}

} // namespace
