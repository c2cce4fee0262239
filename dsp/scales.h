#pragma once
// Index scales of the DSP settings and their display texts.
//
// Every DSP setting is held as a small integer index (in the document, in
// its files and in the unit messages); physical values exist only while a
// value is shown, a response is computed or coefficients are designed.
// Everything here is a pure function of its arguments. The width display
// depends on the program-wide `showQ` setting, which callers pass in (this
// library sits below the document that owns it).
//
// All texts are UTF-8; the degree sign is U+00B0. Numbers are written and
// read the same way whatever the C locale is (decimal point ".").

#include <array>
#include <optional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Filter and slope types

// Type of a PEQ band and of the two crossover stages of an output. The
// crossover high-pass is always evaluated as FilterHighPass, the low-pass as
// FilterLowPass; a PEQ band may take any of the 13 types.
enum FilterType : int {
    FilterPeq = 0,               // "PEQ"
    FilterLowShelf = 1,          // "Low Shelf"
    FilterHighShelf = 2,         // "High Shelf"
    FilterHighPass = 3,          // "HighPass"  (width holds a SlopeType)
    FilterLowPass = 4,           // "LowPass"   (width holds a SlopeType)
    FilterAllPass = 5,           // "AllPass"
    FilterBandPass = 6,          // "BandPass"
    FilterNotch = 7,             // "Notch"
    FilterPhase = 8,             // "Phase"     (width is a phase angle of 2 w degrees)
    FilterVariQLowPass = 9,      // "VariQ LowPass" / "VariQ LP"
    FilterVariQHighPass = 10,    // "VariQ HighPass" / "VariQ HP"
    FilterEllipticLowPass = 11,  // "Elliptic LowPass" / "Ellip.LP"
    FilterEllipticHighPass = 12, // "Elliptic HighPass" / "Ellip.HP"
};
constexpr int kFilterTypeCount = 13;

// Slope of a crossover stage (`highPassType`, `lowPassType`, and the width
// field of a FilterHighPass/FilterLowPass band). The order is the unit's,
// not sorted by steepness.
enum SlopeType : int {
    SlopeBessel12 = 0,       // "12dB Bessel"
    SlopeButterworth12 = 1,  // "12dB Butterworth"
    SlopeBessel18 = 2,       // "18dB Bessel"
    SlopeButterworth18 = 3,  // "18dB Butterworth"
    SlopeBessel24 = 4,       // "24dB Bessel"
    SlopeButterworth24 = 5,  // "24dB Butterworth"
    SlopeLinkRiley24 = 6,    // "24dB Link/Riley"
    SlopeFirstOrder6 = 7,    // "6dB 1st Order"
    SlopeLinkRiley12 = 8,    // "12dB Link/Riley"
    SlopeBessel48 = 9,       // "48dB Bessel"
    SlopeButterworth48 = 10, // "48dB Butterworth"
    SlopeLinkRiley48 = 11,   // "48dB Link/Riley"
};
constexpr int kSlopeTypeCount = 12;

// ---------------------------------------------------------------------------
// Index constants

// Frequency grid: 36 steps per octave from 7.8125 Hz. 12 and below read as
// "below 10 Hz", 433 as "above 32 kHz".
constexpr int kFreqIndexMax = 433;
constexpr int kFreqIndex10Hz = 13; // first index shown as a number
constexpr int kFreqIndex1kHz = 252;
constexpr int kFreqIndex16kHz = 396;
constexpr int kFreqIndex32kHz = 432;
constexpr int kFreqStepsPerOctave = 36;

// Width index: 12 steps per doubling of Q; 84 is Q = 1, 108 is Q = 0.25.
constexpr int kWidthQ1 = 84;

// PEQ bands per output in the unit: the bands shown, sent and stored there.
constexpr int kUnitBands = 8;

// Output gain index: 15.0 - 0.1 g dB; 150 is unity, 30 is +12 dB, 450 is -30 dB.
constexpr int kOutputGainUnity = 150;
constexpr int kOutputGainMin = 30;
constexpr int kOutputGainMax = 450;

constexpr int kAttackTextCount = 20;
constexpr int kReleaseTextCount = 5;

// ---------------------------------------------------------------------------
// Conversions to physical values

// f(n) = 7.8125 * 2^(n/36) Hz. f(252) = 1000 Hz, f(396) = 16 kHz, f(432) = 32 kHz.
double FreqIndexToHz(int n);

// Q = 0.25 * 2^((108 - w)/12): w = 108 is Q 0.25, 84 is Q 1, 0 is Q 128.
double WidthToQ(int w);

// PEQ band gain in dB: g (read as signed 16-bit) in tenths of a dB.
double PeqGainToDb(int g);

// Output gain in dB: 15.0 - 0.1 g (g read as signed 16-bit).
double OutputGainToDb(int g);

// Delay in ms: one step is 1/96 ms (a sample at 96 kHz).
double DelayToMs(int d);

// ---------------------------------------------------------------------------
// Legal index ranges

enum ParameterKind : int {
    ParamFrequency = 0, // frequency index n
    ParamPeqGain = 1,   // PEQ gain index g (tenths of a dB, signed)
    ParamWidth = 2,     // width index w (a SlopeType for types 3 and 4)
};

// Inclusive range of an index.
struct ParameterRange {
    int min = 0;
    int max = 0;
    int Clamp(int v) const { return v < min ? min : (v > max ? max : v); }
    bool Contains(int v) const { return v >= min && v <= max; }
};

// Legal range of one parameter for a filter type (same for every unit type).
// Callers clamp typed and dragged values to it. A filter type outside 0..12
// gets the ranges of FilterPeq, as its name shows "PEQ"; an unknown
// parameter kind gets the empty range 0..0.
ParameterRange GetParameterRange(ParameterKind parameter, int filterType);

// ---------------------------------------------------------------------------
// Display texts

// " <10Hz" for n < 13, ">32k0Hz" for n > 432; below 1 kHz "%5.*fHz" (one
// decimal up to n = 128), from 1 kHz on kHz with the decimal point shown as
// "k": ' 1k00Hz', ' 10k1Hz', ' 32k0Hz'.
std::string FormatFrequency(int n);

// "%+5.1fdB" of the gain for types 0..2 (' +6.0dB', '-30.0dB'); "N/A" for
// the types that have no gain.
std::string FormatPeqGain(int g, int filterType);

// Width of a band: "N/A" for the elliptic types, "90°" style for Phase
// (2 w degrees), otherwise Q ("%4.*f", 0..2 decimals by w) when showQ is
// non-zero, else the bandwidth 1/Q ("%5.4f"). Types 3 and 4 show their
// width index as a Q as well; crossover stages use FormatSlope instead.
std::string FormatWidth(int w, int filterType, int showQ);

// "%+ 5.1fdB" of 15.0 - 0.1 g: ' +0.0dB', '+12.0dB', '-30.0dB'.
std::string FormatOutputGain(int g);

// "%7.4f mS" of d/96 ms: 2038 shows as '21.2292 mS'.
std::string FormatDelay(int d);

// Slope name with its dB per octave ("24dB Link/Riley"); empty outside 0..11.
std::string FormatSlope(int s);

// Name of a filter type; the short form ("VariQ LP", "Ellip.HP") only when
// asked for and the type has one. Any other value is "PEQ".
std::string FormatFilterType(int filterType, bool shortForm = false);

// Limiter attack text of index a (taken as 8-bit unsigned, clamped to 0..19).
std::string FormatAttack(int a);

// Limiter release text ("x2".."x32", the release as a multiple of the
// attack time) for r = 0..4; empty otherwise.
std::string FormatRelease(int r);

// The 20 limiter attack texts ("0.1mS" .. " 90mS"; from index 13 on with a
// leading space). Constant data for the life of the program: nothing needs
// building at start-up.
const std::array<std::string_view, kAttackTextCount>& AttackText();

// ---------------------------------------------------------------------------
// Parsing typed text
//
// Each parser reads one number from the start of the text the way "%lf"
// does (leading white space, a sign, decimal, exponent, "inf"). A text that
// does not start with a number, or reads as NaN, gives std::nullopt and the
// caller leaves the stored value unchanged. A number is clamped to the
// range of the filter type.

// The number at the start of text, as "%lf" reads it; NaN is refused.
std::optional<double> ParseLeadingNumber(std::string_view text);

// Hz to a frequency index. The first "k" or "K" stands for the decimal
// point and multiplies by 1000 ("1k5" and "1K5" are 1500 Hz, "1k" is 1 kHz).
// Rounds to the nearest grid index.
std::optional<int> ParseFrequency(std::string_view text, int filterType);

// Width text to a width index: a Q when showQ is non-zero, else a bandwidth
// (1/Q); for FilterPhase a phase angle in degrees (0..178, two degrees per step).
std::optional<int> ParseWidth(std::string_view text, int filterType, int showQ);

// dB to a PEQ gain index, truncated toward zero ('1.25' is 12, '-1.25' is -12).
std::optional<int> ParsePeqGain(std::string_view text, int filterType);

// dB to an output gain index (15.0 - 0.1 g dB), the dB truncated toward zero
// to tenths ('-3.25' is 182). Below -30.1 dB is the bottom of the scale (450);
// above +12 dB is its top (30).
std::optional<int> ParseOutputGain(std::string_view text);

// Milliseconds to delay steps of 1/96 ms, rounded to the nearest step and
// held to 0..maxDelay (the caller's limit; the document keeps both outputs'
// sum within its own).
std::optional<int> ParseDelay(std::string_view text, int maxDelay);
