#include "dsp/scales.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The grid exponents use these reciprocals, not a division, so that every
// place computing f(n) or Q(w) gets the same bits.
constexpr double kOneThirtySixth = 1.0 / 36; // 0.027777777777777776
constexpr double kOneTwelfth = 1.0 / 12;
constexpr double kGridBaseHz = 7.8125;                   // f(0); 2^-7 of 1 kHz
constexpr double kInvGridBaseHz = 0.128;                 // 1 / 7.8125
constexpr double kMsPerDelayStep = 0.010416666666666666; // 1/96 ms

struct RangeRow {
    ParameterRange freq;
    ParameterRange gain;
    ParameterRange width;
};

// Legal ranges per filter type. The crossover types (3, 4) keep their slope
// in the width field, hence 0..11; the elliptic types have a fixed width.
constexpr RangeRow kRanges[kFilterTypeCount] = {
    {{48, 432}, {-300, 150}, {0, 100}},  // PEQ
    {{48, 396}, {-150, 150}, {84, 108}}, // Low Shelf
    {{78, 432}, {-150, 150}, {84, 108}}, // High Shelf
    {{12, 432}, {0, 0}, {0, 11}},        // HighPass
    {{78, 433}, {0, 0}, {0, 11}},        // LowPass
    {{48, 432}, {0, 0}, {0, 100}},       // AllPass
    {{48, 432}, {0, 0}, {0, 100}},       // BandPass
    {{48, 432}, {0, 0}, {0, 108}},       // Notch
    {{78, 396}, {0, 0}, {0, 89}},        // Phase
    {{78, 433}, {0, 0}, {65, 100}},      // VariQ LowPass
    {{12, 432}, {0, 0}, {65, 100}},      // VariQ HighPass
    {{78, 433}, {0, 0}, {72, 72}},       // Elliptic LowPass
    {{12, 432}, {0, 0}, {72, 72}},       // Elliptic HighPass
};

struct FilterName {
    std::string_view longName;
    std::string_view shortName; // empty: the long name serves both
};

constexpr FilterName kFilterNames[kFilterTypeCount] = {
    {"PEQ", {}},
    {"Low Shelf", {}},
    {"High Shelf", {}},
    {"HighPass", {}},
    {"LowPass", {}},
    {"AllPass", {}},
    {"BandPass", {}},
    {"Notch", {}},
    {"Phase", {}},
    {"VariQ LowPass", "VariQ LP"},
    {"VariQ HighPass", "VariQ HP"},
    {"Elliptic LowPass", "Ellip.LP"},
    {"Elliptic HighPass", "Ellip.HP"},
};

// A slope's name is its steepness followed by its family ("24dB Link/Riley");
// the four families share one table, indexed by SlopeName::family.
constexpr std::string_view kSlopeFamily[4] = {
    "dB 1st Order",
    "dB Bessel",
    "dB Butterworth",
    "dB Link/Riley",
};

struct SlopeName {
    int family; // index into kSlopeFamily
    int dbPerOctave;
};

constexpr SlopeName kSlopeNames[kSlopeTypeCount] = {
    {1, 12}, {2, 12}, {1, 18}, {2, 18}, {1, 24}, {2, 24}, {3, 24}, {0, 6}, {3, 12}, {1, 48}, {2, 48}, {3, 48},
};

constexpr std::array<std::string_view, kAttackTextCount> kAttackTexts = {
    "0.1mS", "0.2mS", "0.3mS", "0.4mS", "0.5mS", "0.7mS", "1.0mS", "1.4mS", "2.0mS", "2.8mS",
    "4.0mS", "5.7mS", "8.0mS", " 11mS", " 16mS", " 23mS", " 32mS", " 45mS", " 64mS", " 90mS",
};

constexpr std::string_view kReleaseTexts[kReleaseTextCount] = {"x2", "x4", "x8", "x16", "x32"};

const RangeRow& RangesOf(int filterType)
{
    if (filterType < 0 || filterType >= kFilterTypeCount)
        return kRanges[FilterPeq];
    return kRanges[filterType];
}

enum class SignFlag { None, Plus, Space };

// printf's "%<flag><width>.<precision>f" for finite values, written without
// the C locale so a decimal comma setting never leaks into the texts.
std::string FixedText(double value, int precision, int width, SignFlag flag)
{
    char buf[400]; // enough for any double in fixed notation with 4 decimals
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string digits(buf, res.ptr);
    if (!digits.empty() && digits.front() != '-') {
        if (flag == SignFlag::Plus)
            digits.insert(digits.begin(), '+');
        if (flag == SignFlag::Space)
            digits.insert(digits.begin(), ' ');
    }
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// log2 taken as log10(x)/log10(2). Near a rounding edge this form decides
// the index, so every parser uses this one helper.
double Log2ViaLog10(double x) { return std::log10(x) / std::log10(2.0); }

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Truncates toward zero after clamping in floating point, so an out-of-range
// number (even an infinite one) lands on the nearer end and never overflows int.
int TruncClamped(double v, ParameterRange range)
{
    if (v <= range.min)
        return range.min;
    if (v >= range.max)
        return range.max;
    return range.Clamp(static_cast<int>(v));
}

} // namespace

double FreqIndexToHz(int n) { return kGridBaseHz * std::pow(2.0, n * kOneThirtySixth); }

double WidthToQ(int w) { return 0.25 * std::pow(2.0, (108 - w) * kOneTwelfth); }

double PeqGainToDb(int g) { return static_cast<std::int16_t>(g) * 0.1; }

double OutputGainToDb(int g) { return 15.0 - static_cast<std::int16_t>(g) * 0.1; }

double DelayToMs(int d) { return d * kMsPerDelayStep; }

ParameterRange GetParameterRange(ParameterKind parameter, int filterType)
{
    const RangeRow& row = RangesOf(filterType);
    switch (parameter) {
    case ParamFrequency: return row.freq;
    case ParamPeqGain: return row.gain;
    case ParamWidth: return row.width;
    }
    return {};
}

std::string FormatFrequency(int n)
{
    if (n < kFreqIndex10Hz)
        return " <10Hz";
    if (n > kFreqIndex32kHz)
        return ">32k0Hz";
    const double f = FreqIndexToHz(n);
    if (n < kFreqIndex1kHz)
        return FixedText(f, n <= 128 ? 1 : 0, 5, SignFlag::None) + "Hz";
    // kHz with the letter k in place of the decimal point: " 1k00", " 10k1".
    std::string text = FixedText(f * 0.001, n <= 371 ? 2 : 1, 5, SignFlag::None);
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text[dot] = 'k';
    return text + "Hz";
}

std::string FormatPeqGain(int g, int filterType)
{
    if (filterType < FilterPeq || filterType > FilterHighShelf)
        return "N/A";
    return FixedText(PeqGainToDb(g), 1, 5, SignFlag::Plus) + "dB";
}

std::string FormatWidth(int w, int filterType, int showQ)
{
    if (filterType == FilterEllipticLowPass || filterType == FilterEllipticHighPass)
        return "N/A";
    if (filterType == FilterPhase)
        return std::to_string(2 * w) + "\u00B0";
    const double q = WidthToQ(w);
    if (showQ != 0) {
        // Fewer decimals where Q is large, so the text stays four wide.
        const int precision = w <= 38 ? 0 : (w <= 79 ? 1 : 2);
        return FixedText(q, precision, 4, SignFlag::None);
    }
    return FixedText(1.0 / q, 4, 5, SignFlag::None);
}

std::string FormatOutputGain(int g)
{
    // "%+ 5.1f": the plus flag wins over the space flag.
    return FixedText(OutputGainToDb(g), 1, 5, SignFlag::Plus) + "dB";
}

std::string FormatDelay(int d) { return FixedText(DelayToMs(d), 4, 7, SignFlag::None) + " mS"; }

std::string FormatSlope(int s)
{
    if (s < 0 || s >= kSlopeTypeCount)
        return {};
    const SlopeName& name = kSlopeNames[s];
    return std::to_string(name.dbPerOctave) + std::string(kSlopeFamily[name.family]);
}

std::string FormatFilterType(int filterType, bool shortForm)
{
    if (filterType < 0 || filterType >= kFilterTypeCount)
        filterType = FilterPeq;
    const FilterName& name = kFilterNames[filterType];
    if (shortForm && !name.shortName.empty())
        return std::string(name.shortName);
    return std::string(name.longName);
}

std::string FormatAttack(int a)
{
    // The index travels as a byte; anything past the table reads as its last entry.
    const int index = static_cast<std::uint8_t>(a);
    return std::string(kAttackTexts[index < kAttackTextCount ? index : kAttackTextCount - 1]);
}

std::string FormatRelease(int r)
{
    if (r < 0 || r >= kReleaseTextCount)
        return {};
    return std::string(kReleaseTexts[r]);
}

const std::array<std::string_view, kAttackTextCount>& AttackText() { return kAttackTexts; }

std::optional<double> ParseLeadingNumber(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign itself; a second sign is no number.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;

    double value = 0.0;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        // Hexadecimal floating point, as %lf accepts it; "0x" alone reads as 0.
        const auto hex = std::from_chars(first + 2, last, value, std::chars_format::hex);
        if (hex.ec != std::errc() || hex.ptr == first + 2)
            value = 0.0;
    } else {
        const auto res = std::from_chars(first, last, value, std::chars_format::general);
        if (res.ptr == first)
            return std::nullopt;
        // Out of double range: %lf gives +-HUGE_VAL or a value that rounds to 0.
        if (res.ec == std::errc::result_out_of_range) {
            std::string_view digits(first, static_cast<std::size_t>(res.ptr - first));
            const auto e = digits.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
            value = tiny ? 0.0 : HUGE_VAL;
        } else if (res.ec != std::errc()) {
            return std::nullopt;
        }
    }
    if (std::isnan(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> ParseFrequency(std::string_view text, int filterType)
{
    std::string edited(text);
    double multiplier = 1.0;
    if (const auto k = edited.find_first_of("kK"); k != std::string::npos) {
        edited[k] = '.';
        multiplier = 1000.0;
    }
    const auto number = ParseLeadingNumber(edited);
    if (!number)
        return std::nullopt;

    double f = *number * multiplier;
    if (!(f >= 0.1))
        f = 0.1; // also catches 0 x inf
    double x = kFreqStepsPerOctave * Log2ViaLog10(f * kInvGridBaseHz) + 0.5;
    if (x < 0.0)
        x = 0.0;
    if (x > 500.0)
        x = 500.0;
    return GetParameterRange(ParamFrequency, filterType).Clamp(static_cast<int>(x));
}

std::optional<int> ParseWidth(std::string_view text, int filterType, int showQ)
{
    const auto number = ParseLeadingNumber(text);
    if (!number)
        return std::nullopt;
    const ParameterRange range = GetParameterRange(ParamWidth, filterType);
    double v = *number;

    if (filterType == FilterPhase) {
        // Degrees, two per index step; 178 degrees is the largest angle the unit takes.
        if (v < 0.0)
            v = 0.0;
        if (v > 178.0)
            v = 178.0;
        return range.Clamp(static_cast<int>(v * 0.5));
    }

    double q = showQ != 0 ? v : 1.0 / v;
    if (!(q >= 0.1))
        q = 0.1;
    double x = 108.5 - 12.0 * Log2ViaLog10(4.0 * q);
    if (x < 0.0)
        x = 0.0;
    if (x > 128.0)
        x = 128.0;
    return range.Clamp(static_cast<int>(x));
}

std::optional<int> ParsePeqGain(std::string_view text, int filterType)
{
    const auto number = ParseLeadingNumber(text);
    if (!number)
        return std::nullopt;
    return TruncClamped(*number * 10.0, GetParameterRange(ParamPeqGain, filterType));
}

std::optional<int> ParseOutputGain(std::string_view text)
{
    const auto number = ParseLeadingNumber(text);
    if (!number)
        return std::nullopt;
    // Far-out numbers are held to a range where the index arithmetic cannot
    // overflow; both ends of the scale clamp anyway.
    const double db = std::clamp(*number, -1000.0, 1000.0);
    if (db <= -30.1)
        return kOutputGainMax;
    return std::max(kOutputGainUnity - static_cast<int>(10.0 * db), kOutputGainMin);
}

std::optional<int> ParseDelay(std::string_view text, int maxDelay)
{
    const auto number = ParseLeadingNumber(text);
    if (!number)
        return std::nullopt;
    const double steps = std::clamp(*number * 96.0 + 0.5, 0.0, static_cast<double>(maxDelay));
    return static_cast<int>(steps);
}
