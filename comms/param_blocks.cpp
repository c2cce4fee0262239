#include "comms/param_blocks.h"

#include <array>
#include <cmath>
#include <numbers>

#include "comms/framing.h"
#include "document/korveler_doc.h"
#include "dsp/crossover.h"
#include "dsp/scales.h"

namespace {

constexpr double kWordScale = 8388608.0;        // 2^23: fraction bits of a word
constexpr double kWordModulus = 268435456.0;    // 2^28: the word wraps beyond +-16
constexpr double kTwoPiOverFs = 2.0 * std::numbers::pi / SAMPLE_RATE;

// Below this the high-pass is not a usable crossover any more (index 12 and
// lower): the unit then gets a 12 dB Butterworth at 5 Hz as a DC/rumble guard.
constexpr double kHighPassFloorHz = 10.0;
constexpr double kHighPassGuardHz = 5.0;
// Above this the low-pass is switched off (index 433 and higher).
constexpr double kLowPassCeilingHz = 32000.0;

void AppendRaw32(ParamBody& body, std::uint32_t v)
{
    body.push_back(static_cast<std::uint8_t>((v >> 24) & 0x0F));
    body.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
    body.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    body.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// The unit has two sections per crossover stage; a slope with a single
// section gets a flat second one.
constexpr std::size_t kStageSections = 2;
// Steeper slopes (48 dB, index 9 and up) do not fit in two sections.
constexpr int kSlopesTheUnitTakes = SlopeLinkRiley12 + 1;

// One section of a crossover prototype as 96 kHz coefficients: the section's
// corner is f * k for a low-pass and f / k for a high-pass.
int EncodePrototypeSection(ParamBody& body, const SlopeSection* s, double f, bool highPass, bool bypass)
{
    if (!s)
        return EncodeFlatSection(body);
    const double corner = highPass ? f / s->k : f * s->k;
    if (s->order == 2)
        return EncodeBiquad(body, 0.0, corner, 1.0 / s->damping,
                            highPass ? FilterVariQHighPass : FilterVariQLowPass, bypass);
    return EncodeFirstOrder(body, corner, !highPass, bypass);
}

int EncodeSlopeSections(ParamBody& body, int slope, double f, bool highPass, bool bypass)
{
    const SlopeSections& sections = SlopePrototypes()[static_cast<std::size_t>(slope)];
    int length = 0;
    for (std::size_t i = 0; i < kStageSections; ++i)
        length = EncodePrototypeSection(body, i < sections.size() ? &sections[i] : nullptr, f, highPass, bypass);
    return length;
}

int ClampSlope(int slope)
{
    // 48 dB slopes (9..11) and anything beyond go to the unit as 24 dB Linkwitz-Riley.
    if (slope < 0 || slope >= kSlopesTheUnitTakes)
        return SlopeLinkRiley24;
    return slope;
}

} // namespace

std::int32_t WordValue(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double t = std::fmod(std::trunc(x * kWordScale), kWordModulus);
    std::int64_t v = static_cast<std::int64_t>(t) & 0x0FFFFFFF;
    if (v & 0x08000000)
        v -= 0x10000000;
    return static_cast<std::int32_t>(v);
}

int EncodeWord(ParamBody& body, double x)
{
    AppendRaw32(body, static_cast<std::uint32_t>(WordValue(x)));
    return static_cast<int>(body.size());
}

double DecodeWord(const std::uint8_t* p)
{
    std::int32_t v = ((p[0] & 0x0F) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (v & 0x08000000)
        v -= 0x10000000;
    return v / kWordScale;
}

int EncodeFlatSection(ParamBody& body)
{
    EncodeWord(body, 0.0);
    EncodeWord(body, 0.0);
    EncodeWord(body, 1.0);
    EncodeWord(body, 0.0);
    return EncodeWord(body, 0.0);
}

int EncodeSection(ParamBody& body, const BiquadCoeffs& c)
{
    const std::array<double, 5> words = {-c.a1 / c.a0, -c.a2 / c.a0, c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0};
    for (double w : words)
        if (!std::isfinite(w))
            return EncodeFlatSection(body);
    for (double w : words)
        EncodeWord(body, w);
    return static_cast<int>(body.size());
}

std::optional<BiquadCoeffs> DesignBiquad(double gainDb, double freqHz, double q, int filterType)
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPiOverFs * freqHz;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);

    switch (filterType) {
    case FilterPeq:
        return BiquadCoeffs{1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A};
    case FilterLowShelf: {
        const double rA = 2 * std::sqrt(A) * alpha;
        return BiquadCoeffs{A * ((A + 1) - (A - 1) * cs + rA), 2 * A * ((A - 1) - (A + 1) * cs),
                            A * ((A + 1) - (A - 1) * cs - rA), (A + 1) + (A - 1) * cs + rA,
                            -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - rA};
    }
    case FilterHighShelf: {
        const double rA = 2 * std::sqrt(A) * alpha;
        return BiquadCoeffs{A * ((A + 1) + (A - 1) * cs + rA), -2 * A * ((A - 1) + (A + 1) * cs),
                            A * ((A + 1) + (A - 1) * cs - rA), (A + 1) - (A - 1) * cs + rA,
                            2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - rA};
    }
    case FilterAllPass:
        return BiquadCoeffs{1 - alpha, -2 * cs, 1 + alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterBandPass: // constant 0 dB peak gain
        return BiquadCoeffs{alpha, 0, -alpha, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterNotch:
        return BiquadCoeffs{1, -2 * cs, 1, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterVariQLowPass:
        return BiquadCoeffs{(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    case FilterVariQHighPass:
        return BiquadCoeffs{(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    default:
        // HighPass/LowPass (3, 4) and Phase (8) stages and the elliptic types
        // have no single-section design the unit takes: they pass unchanged.
        return std::nullopt;
    }
}

BiquadCoeffs DesignFirstOrder(double freqHz, bool lowPass)
{
    const double K = std::tan(kTwoPiOverFs * freqHz / 2.0);
    const double c = (1 - K) / (1 + K);
    if (lowPass)
        return BiquadCoeffs{(1 - c) / 2, (1 - c) / 2, 0.0, 1.0, -c, 0.0};
    return BiquadCoeffs{(1 + c) / 2, -(1 + c) / 2, 0.0, 1.0, -c, 0.0};
}

int EncodeBiquad(ParamBody& body, double gainDb, double freqHz, double q, int filterType, bool bypass)
{
    if (bypass)
        return EncodeFlatSection(body);
    const auto c = DesignBiquad(gainDb, freqHz, q, filterType);
    return c ? EncodeSection(body, *c) : EncodeFlatSection(body);
}

int EncodeFirstOrder(ParamBody& body, double freqHz, bool lowPass, bool bypass)
{
    if (bypass)
        return EncodeFlatSection(body);
    return EncodeSection(body, DesignFirstOrder(freqHz, lowPass));
}

int EncodeHighPassSections(ParamBody& body, int freqIndex, int slope)
{
    double f = FreqIndexToHz(freqIndex);
    int s = ClampSlope(slope);
    if (f < kHighPassFloorHz) {
        f = kHighPassGuardHz;
        s = SlopeButterworth12;
    }
    return EncodeSlopeSections(body, s, f, true, false);
}

int EncodeLowPassSections(ParamBody& body, int freqIndex, int slope)
{
    const double f = FreqIndexToHz(freqIndex);
    const bool off = f > kLowPassCeilingHz;
    return EncodeSlopeSections(body, ClampSlope(slope), f, false, off);
}

double GainMultiplier(int gainIndex, bool mute, bool invert)
{
    if (mute)
        return 0.0;
    const int g = gainIndex < 30 ? 30 : (gainIndex > 450 ? 450 : gainIndex);
    const double lin = std::pow(10.0, (15.0 - g / 10.0) / 20.0);
    return invert ? -lin : lin;
}

int EncodeLimiterTimesFor(ParamBody& body, int attackIndex, int releaseIndex)
{
    const double ta = 0.000125 * std::pow(std::numbers::sqrt2, attackIndex);
    const double tr = ta * std::pow(2.0, releaseIndex + 1);
    const double ca = std::exp(-1.0 / (SAMPLE_RATE * ta));
    const double cr = std::exp(-1.0 / (SAMPLE_RATE * tr));
    EncodeWord(body, 1.0 - ca);
    EncodeWord(body, ca);
    EncodeWord(body, 1.0 - cr);
    return EncodeWord(body, cr);
}

int EncodeDelayFor(ParamBody& body, int delay1, int delay2)
{
    // The sample count sits in the integer part of the word (bits 16..27).
    AppendRaw32(body, static_cast<std::uint32_t>(delay1 & 0x0FFF) << 16);
    AppendRaw32(body, 0);
    AppendRaw32(body, static_cast<std::uint32_t>(delay2 & 0x0FFF) << 16);
    return static_cast<int>(body.size());
}

std::uint8_t BlockAddress(ParamGroup group, int output, int band)
{
    const bool second = output >= 2;
    switch (group) {
    case HighPass:
        return second ? 0x67 : 0x4F;
    case LowPass:
        return second ? 0x69 : 0x51;
    case PeqBandGroup: {
        const int b = band < 1 ? 1 : band;
        return static_cast<std::uint8_t>((second ? 0x6B : 0x53) + (b - 1));
    }
    case Gain:
    case GainZero:
        return second ? 0x75 : 0x73;
    case LimiterTimes:
        return second ? 0xBA : 0xB5;
    case Delay:
        return 0xFA;
    default:
        return 0;
    }
}

WriteKind WriteKindOf(ParamGroup group)
{
    switch (group) {
    case LimiterLevel:
        return LevelWrite;
    case StorePreset:
        return PresetStore;
    case RecallPreset:
        return PresetRecall;
    default:
        return BlockWrite;
    }
}

namespace {

// Unit outputs are 1 and 2; anything else is taken as the nearer one so that a
// stray number can never index past the two edited channels.
int ChannelOf(int output) { return output >= 2 ? 1 : 0; }

} // namespace

int EncodePeqBand(ParamBody& body, const CKorvelerDoc& doc, int output, int band)
{
    const int ch = ChannelOf(output);
    const int b = (band < 1 ? 1 : (band > kUnitBands ? kUnitBands : band)) - 1;
    return EncodeBiquad(body, doc.GetPeqGain(ch, b) / 10.0, FreqIndexToHz(doc.GetPeqFreq(ch, b)),
                        WidthToQ(doc.GetPeqWidth(ch, b)), doc.GetPeqType(ch, b), doc.GetPeqBypass(ch, b) != 0);
}

int EncodeHighPass(ParamBody& body, const CKorvelerDoc& doc, int output)
{
    const int ch = ChannelOf(output);
    return EncodeHighPassSections(body, doc.GetHighPassFreq(ch), doc.GetHighPassType(ch));
}

int EncodeLowPass(ParamBody& body, const CKorvelerDoc& doc, int output)
{
    const int ch = ChannelOf(output);
    return EncodeLowPassSections(body, doc.GetLowPassFreq(ch), doc.GetLowPassType(ch));
}

int EncodeGain(ParamBody& body, const CKorvelerDoc& doc, int output)
{
    const int ch = ChannelOf(output);
    EncodeWord(body, GainMultiplier(doc.GetGain(ch), doc.GetMute(ch) != 0, doc.GetInvert(ch) != 0));
    return EncodeWord(body, 0.0);
}

int EncodeDelay(ParamBody& body, const CKorvelerDoc& doc)
{
    return EncodeDelayFor(body, doc.GetDelay(0), doc.GetDelay(1));
}

int EncodeLimiterTimes(ParamBody& body, const CKorvelerDoc& doc, int output)
{
    const int ch = ChannelOf(output);
    return EncodeLimiterTimesFor(body, doc.LimiterAttackIndex(ch), doc.LimiterReleaseIndex(ch));
}

namespace {

std::uint8_t LimiterLevelByte(const CKorvelerDoc& doc, int ch)
{
    // The threshold index N means -N dB; the unit takes the signed byte -N.
    return static_cast<std::uint8_t>((-doc.GetLimiterLevel(ch)) & 0xFF);
}

int EncodeOutputFilters(ParamBody& body, const CKorvelerDoc& doc, int output)
{
    EncodeHighPass(body, doc, output);
    EncodeLowPass(body, doc, output);
    for (int band = 1; band <= kUnitBands; ++band)
        EncodePeqBand(body, doc, output, band);
    return static_cast<int>(body.size());
}

} // namespace

int BuildStoreBody(ParamBody& body, const CKorvelerDoc& doc, int slot)
{
    const std::size_t start = body.size();
    body.push_back(static_cast<std::uint8_t>(slot));
    EncodeOutputFilters(body, doc, 1);
    EncodeOutputFilters(body, doc, 2);
    EncodeDelay(body, doc);
    EncodeWord(body, GainMultiplier(doc.GetGain(0), doc.GetMute(0) != 0, doc.GetInvert(0) != 0));
    EncodeWord(body, GainMultiplier(doc.GetGain(1), doc.GetMute(1) != 0, doc.GetInvert(1) != 0));
    EncodeLimiterTimes(body, doc, 1);
    EncodeLimiterTimes(body, doc, 2);
    body.push_back(LimiterLevelByte(doc, 0));
    body.push_back(LimiterLevelByte(doc, 1));

    // The unit's preset name field: 16 seven-bit characters, space padded.
    const char16_t* name = doc.GetNamePtr(-1);
    bool ended = false;
    for (int i = 0; i < kStoreNameChars; ++i) {
        if (!ended && name[i] == 0)
            ended = true;
        body.push_back(ended ? std::uint8_t{0x20} : static_cast<std::uint8_t>(name[i] & 0x7F));
    }
    body.resize(start + kStoreBodyBytes, 0);
    return static_cast<int>(body.size());
}

ParamBody BuildParamBody(const CKorvelerDoc& doc, ParamGroup group, int a, int b)
{
    ParamBody body;
    const bool perOutput = group == PeqBandGroup || group == HighPass || group == LowPass ||
                           group == LimiterTimes || group == LimiterLevel;
    if (perOutput && a == 0)
        return body;
    switch (group) {
    case Delay:
        body.push_back(BlockAddress(group, a, b));
        EncodeDelay(body, doc);
        break;
    case Gain:
        body.push_back(BlockAddress(group, a, b));
        EncodeGain(body, doc, a);
        break;
    case GainZero:
        // Silences the output until the next Gain block.
        body.push_back(BlockAddress(group, a, b));
        EncodeWord(body, 0.0);
        EncodeWord(body, 0.0);
        break;
    case PeqBandGroup:
        // The unit has eight bands per output; an address past them would
        // land on the next output's blocks.
        if (b > kUnitBands)
            return body;
        body.push_back(BlockAddress(group, a, b));
        EncodePeqBand(body, doc, a, b);
        break;
    case HighPass:
        body.push_back(BlockAddress(group, a, b));
        EncodeHighPass(body, doc, a);
        break;
    case LowPass:
        body.push_back(BlockAddress(group, a, b));
        EncodeLowPass(body, doc, a);
        break;
    case LimiterTimes:
        body.push_back(BlockAddress(group, a, b));
        EncodeLimiterTimes(body, doc, a);
        break;
    case LimiterLevel:
        body.push_back(static_cast<std::uint8_t>(ChannelOf(a)));
        body.push_back(LimiterLevelByte(doc, ChannelOf(a)));
        break;
    case StorePreset:
        BuildStoreBody(body, doc, a);
        break;
    default:
        break;
    }
    return body;
}

int BuildParamGroup(const CKorvelerDoc& doc, ParamGroup group, int a, int b, std::uint8_t* frame)
{
    const ParamBody body = BuildParamBody(doc, group, a, b);
    if (body.empty())
        return 0;
    frame[4] = kFrameMark4;
    frame[5] = kFrameMark5;
    frame[6] = WriteKindOf(group);
    const std::size_t packed = PackSevenBit(body.data(), body.size(), frame + kFrameBodyStart);
    return kFrameBodyStart + static_cast<int>(packed);
}
