/*
 * Turns a preset record's values into the raw, unpacked bodies of the unit's write frames and then
 * into frame bytes. Coefficients, gains and limiter constants become 28-bit words through
 * EncodeWord. Each encoder appends to the caller's body and returns the body's new length, so
 * encoders chain and the last result is the whole length. BuildParamBody picks a group's address
 * and encoders, clamping output, band and values on the way. BuildParamGroup adds the marks and
 * write kind and packs that body into a frame buffer, while BuildStoreBody lays both outputs and
 * the name out as one fixed-size block.
 */
#include "comms/param_blocks.h"

#include <cmath>
#include <numbers>

#include "comms/framing.h"
#include "document/preset_ranges.h"
#include "document/preset_record.h"
#include "dsp/scales.h"

namespace {

// Keeps only the low 28 bits: the top byte is masked to its low nibble, so the sign bits of a
// negative value above bit 27 are dropped; 0x12345678 goes out as 02 34 56 78.
void AppendRaw32(ParamBody& body, std::uint32_t v)
{
    body.push_back(static_cast<std::uint8_t>((v >> 24) & 0x0F));
    body.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
    body.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    body.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Appends every section in turn; each EncodeSection returns the whole body's length, so the last
// one's result is what comes back.
int EncodeStage(ParamBody& body, const StageSections& sections)
{
    int length = 0;
    for (const UnitSection& s : sections)
        length = EncodeSection(body, s);
    return length;
}

} // namespace

int EncodeWord(ParamBody& body, double x)
{
    // A negative WordValue becomes its two's-complement bit pattern in the cast, and AppendRaw32
    // then keeps its low 28 bits.
    AppendRaw32(body, static_cast<std::uint32_t>(WordValue(x)));
    return static_cast<int>(body.size());
}

double DecodeWord(const std::uint8_t* p)
{
    // Rebuilds the 28-bit word and sign-extends it by hand: with bit 27 set the value is 2^28 too
    // large, so bytes 0F FF FF FF give 0x0FFFFFFF, then -1, the smallest negative step.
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

int EncodeSection(ParamBody& body, const UnitSection& s)
{
    // The unit takes the feedback coefficients negated and ahead of the feedforward ones: a1 =
    // -1.8 goes out as the word for 1.8.
    EncodeWord(body, -s.a1);
    EncodeWord(body, -s.a2);
    EncodeWord(body, s.b0);
    EncodeWord(body, s.b1);
    return EncodeWord(body, s.b2);
}

int EncodeSection(ParamBody& body, const BiquadCoeffs& c) { return EncodeSection(body, NormaliseSection(c)); }

int EncodeBiquad(ParamBody& body, double gainDb, double freqHz, double q, int filterType, bool bypass)
{
    return EncodeSection(body, BandSection(gainDb, freqHz, q, filterType, bypass));
}

int EncodeFirstOrder(ParamBody& body, double freqHz, bool lowPass, bool bypass)
{
    return EncodeSection(body, FirstOrderSection(freqHz, lowPass, bypass));
}

int EncodeHighPassSections(ParamBody& body, int freqIndex, int slope)
{
    return EncodeStage(body, HighPassStageSections(freqIndex, slope));
}

int EncodeLowPassSections(ParamBody& body, int freqIndex, int slope)
{
    return EncodeStage(body, LowPassStageSections(freqIndex, slope));
}

int EncodeLimiterTimesFor(ParamBody& body, int attackIndex, int releaseIndex)
{
    // At 96 kHz, attack index 2 gives ta = 0.125 ms x 2 = 0.25 ms, 24 samples, so ca = exp(-1/24),
    // about 0.959, and the first word about 0.041; release index 0 doubles ta to 0.5 ms for tr.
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
    // The middle word stays zero. Masking to 12 bits before the shift keeps the count inside the
    // 28 bits AppendRaw32 sends: 100 samples go out as 00 64 00 00.
    AppendRaw32(body, 0);
    AppendRaw32(body, static_cast<std::uint32_t>(delay2 & 0x0FFF) << 16);
    return static_cast<int>(body.size());
}

std::uint8_t BlockAddress(ParamGroup group, int output, int band)
{
    // Only two outputs have blocks: anything from 2 up addresses output 2, anything below it
    // output 1.
    const bool second = output >= 2;
    switch (group) {
    case ParamGroup::HighPass: return second ? 0x67 : 0x4F;
    case ParamGroup::LowPass: return second ? 0x69 : 0x51;
    case ParamGroup::PeqBandGroup: {
        // Only the lower end is clamped here: output 2 band 3 gives 0x6B + 2 = 0x6D, and
        // BuildParamBody keeps the band at or below kUnitBands before asking.
        const int b = band < 1 ? 1 : band;
        return static_cast<std::uint8_t>((second ? 0x6B : 0x53) + (b - 1));
    }
    case ParamGroup::Gain:
    // GainZero shares the Gain block, so its zero words land on the same multiplier.
    case ParamGroup::GainZero: return second ? 0x75 : 0x73;
    case ParamGroup::LimiterTimes: return second ? 0xBA : 0xB5;
    // One delay block carries both outputs, so its address does not depend on output.
    case ParamGroup::Delay: return 0xFA;
    default: return 0;
    }
}

WriteKind WriteKindOf(ParamGroup group)
{
    switch (group) {
    case ParamGroup::LimiterLevel: return WriteKind::LevelWrite;
    case ParamGroup::StorePreset: return WriteKind::PresetStore;
    case ParamGroup::RecallPreset: return WriteKind::PresetRecall;
    // Every other group, Gain, GainZero and Delay included, is a plain block write.
    default: return WriteKind::BlockWrite;
    }
}

namespace {

// Unit outputs are 1 and 2; anything else is taken as the nearer one so that a
// stray number can never index past the two edited channels.
int ChannelOf(int output) { return output >= 2 ? 1 : 0; }

const ChannelSettings& OutputOf(const PresetRecord& preset, int output) { return preset.channel[ChannelOf(output)]; }

const PeqBand& BandOf(const PresetRecord& preset, int output, int band)
{
    // The band is clamped to 1..kUnitBands and then made 0-based: band 0 reads peq[0], band 9 the
    // last band.
    return OutputOf(preset, output).peq[(band < 1 ? 1 : (band > kUnitBands ? kUnitBands : band)) - 1];
}

} // namespace

// Every value an encoder reads goes through the nearest legal value first: a
// document read as it is may hold a band gain of -3276.8 dB or a delay pair
// past the unit's memory, and no amplifier is ever sent either.
int EncodePeqBand(ParamBody& body, const PeqBand& band)
{
    const PeqBand legal = NearestLegalBand(band);
    return EncodeSection(body, PeqBandSection(legal.freq, legal.gain, legal.width, legal.type, legal.bypass));
}

int EncodeHighPass(ParamBody& body, const ChannelSettings& out)
{
    // The true flag selects the high-pass range of crossover frequencies; the slope is brought to
    // a legal value as well before the two stage sections are designed.
    return EncodeHighPassSections(body, NearestLegalCrossoverFreq(out.highPassFreq, true),
                                  NearestLegalSlope(out.highPassType));
}

int EncodeLowPass(ParamBody& body, const ChannelSettings& out)
{
    return EncodeLowPassSections(body, NearestLegalCrossoverFreq(out.lowPassFreq, false),
                                 NearestLegalSlope(out.lowPassType));
}

int EncodeGain(ParamBody& body, const ChannelSettings& out)
{
    EncodeWord(body, GainMultiplier(OutputGainOf(out), MutedOf(out), InvertedOf(out)));
    // The multiplier folds gain, mute and inversion into one word; the block's second word is
    // always zero.
    return EncodeWord(body, 0.0);
}

int EncodeDelay(ParamBody& body, const ChannelSettings& out1, const ChannelSettings& out2)
{
    // Copies, so NearestLegalDelays can adjust the two delays together through references without
    // touching the record.
    int delay1 = out1.delay;
    int delay2 = out2.delay;
    NearestLegalDelays(delay1, delay2);
    return EncodeDelayFor(body, delay1, delay2);
}

int EncodeLimiterTimes(ParamBody& body, const ChannelSettings& out)
{
    return EncodeLimiterTimesFor(body, LimiterAttackIndexOf(out), LimiterReleaseIndexOf(out));
}

namespace {

std::uint8_t LimiterLevelByte(const ChannelSettings& out)
{
    // The threshold index N means -N dB; the unit takes the signed byte -N.
    return static_cast<std::uint8_t>((-LimiterLevelOf(out)) & 0xFF);
}

int EncodeOutputFilters(ParamBody& body, const ChannelSettings& out)
{
    // Per output the store takes high pass, low pass, then bands 1..kUnitBands in order.
    EncodeHighPass(body, out);
    EncodeLowPass(body, out);
    for (int band = 0; band < kUnitBands; ++band)
        EncodePeqBand(body, out.peq[band]);
    return static_cast<int>(body.size());
}

} // namespace

int BuildStoreBody(ParamBody& body, const PresetRecord& preset, int slot)
{
    const ChannelSettings& out1 = preset.channel[0];
    const ChannelSettings& out2 = preset.channel[1];
    // start marks where this store body begins, so the padding below counts from it even when body
    // already held bytes.
    const std::size_t start = body.size();
    body.push_back(static_cast<std::uint8_t>(slot));
    // After the slot byte: both outputs' filters, the delay block, the two gain multipliers
    // without the zero word EncodeGain adds, both limiter time blocks, both level bytes, then the
    // name.
    EncodeOutputFilters(body, out1);
    EncodeOutputFilters(body, out2);
    EncodeDelay(body, out1, out2);
    EncodeWord(body, GainMultiplier(OutputGainOf(out1), MutedOf(out1), InvertedOf(out1)));
    EncodeWord(body, GainMultiplier(OutputGainOf(out2), MutedOf(out2), InvertedOf(out2)));
    EncodeLimiterTimes(body, out1);
    EncodeLimiterTimes(body, out2);
    body.push_back(LimiterLevelByte(out1));
    body.push_back(LimiterLevelByte(out2));

    // The unit's preset name field: 16 seven-bit characters, space padded.
    bool ended = false;
    // Once a zero byte ends the name, every later position is a space and name is read no further;
    // characters before it pass through UnitNameChar.
    for (int i = 0; i < kStoreNameChars; ++i) {
        if (!ended && preset.name[i] == 0)
            ended = true;
        body.push_back(ended ? std::uint8_t{0x20} : static_cast<std::uint8_t>(UnitNameChar(preset.name[i])));
    }
    // Zero bytes fill up to kStoreBodyBytes counted from start; a longer body would be cut to that
    // size.
    body.resize(start + kStoreBodyBytes, 0);
    return static_cast<int>(body.size());
}

ParamBody BuildParamBody(const PresetRecord& preset, ParamGroup group, int a, int b)
{
    ParamBody body;
    const bool perOutput = group == ParamGroup::PeqBandGroup || group == ParamGroup::HighPass ||
                           group == ParamGroup::LowPass || group == ParamGroup::LimiterTimes ||
                           group == ParamGroup::LimiterLevel;
    // Per-output groups have no output 0 and give an empty body; Gain, GainZero and Delay do not
    // check a, and Gain with a = 0 reads output 1 through ChannelOf.
    if (perOutput && a == 0)
        return body;
    switch (group) {
    case ParamGroup::Delay:
        body.push_back(BlockAddress(group, a, b));
        EncodeDelay(body, preset.channel[0], preset.channel[1]);
        break;
    case ParamGroup::Gain:
        body.push_back(BlockAddress(group, a, b));
        EncodeGain(body, OutputOf(preset, a));
        break;
    case ParamGroup::GainZero:
        // Silences the output until the next Gain block.
        body.push_back(BlockAddress(group, a, b));
        EncodeWord(body, 0.0);
        EncodeWord(body, 0.0);
        break;
    case ParamGroup::PeqBandGroup:
        // The unit has eight bands per output; an address past them would
        // land on the next output's blocks.
        if (b > kUnitBands)
            return body;
        body.push_back(BlockAddress(group, a, b));
        EncodePeqBand(body, BandOf(preset, a, b));
        break;
    case ParamGroup::HighPass:
        body.push_back(BlockAddress(group, a, b));
        EncodeHighPass(body, OutputOf(preset, a));
        break;
    case ParamGroup::LowPass:
        body.push_back(BlockAddress(group, a, b));
        EncodeLowPass(body, OutputOf(preset, a));
        break;
    case ParamGroup::LimiterTimes:
        body.push_back(BlockAddress(group, a, b));
        EncodeLimiterTimes(body, OutputOf(preset, a));
        break;
    case ParamGroup::LimiterLevel:
        // The limiter level carries no block address: the channel index (0 or 1), then the level
        // byte.
        body.push_back(static_cast<std::uint8_t>(ChannelOf(a)));
        body.push_back(LimiterLevelByte(OutputOf(preset, a)));
        break;
    // Here a is the unit slot, not an output.
    case ParamGroup::StorePreset: BuildStoreBody(body, preset, a); break;
    // RecallPreset and any other group leave the body empty.
    default: break;
    }
    return body;
}

int BuildParamGroup(const PresetRecord& preset, ParamGroup group, int a, int b, std::uint8_t* frame)
{
    const ParamBody body = BuildParamBody(preset, group, a, b);
    if (body.empty())
        return 0;
    // The frame is written only once the body is known to be non-empty; bytes 0..3 and the
    // checksum are left to the sender.
    frame[4] = kFrameMark4;
    frame[5] = kFrameMark5;
    frame[6] = WriteKindByte(WriteKindOf(group));
    // The raw body goes in seven bits per byte from kFrameBodyStart, so L is that offset plus the
    // packed length.
    const std::size_t packed = PackSevenBit(body.data(), body.size(), frame + kFrameBodyStart);
    return kFrameBodyStart + static_cast<int>(packed);
}
