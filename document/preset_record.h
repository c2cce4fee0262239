#pragma once
// One preset as the document file lays it out: the record of a preset with
// its channels and bands, the two copy buffers, and how reading a file can
// end. The document keeps these fields in parallel arrays; the file reader
// and writer and the copy buffers deal in whole records.
#include <cstdint>

constexpr int kPresetCount = 10;
constexpr int kChannelCount = 4;
constexpr int kBandCount = 12;
constexpr int kSpareTextUnits = 41; // 40 characters and a terminator
constexpr int kNotesUnits = 251;    // 250 characters and a terminator
constexpr int kNameUnits = 17;      // 16 characters and a terminator

// One PEQ band, in file order.
struct PeqBand {
    std::uint16_t freq = 0;  // frequency index
    std::int16_t gain = 0;   // tenths of a dB
    std::uint8_t width = 0;  // width index (a slope code for types 3 and 4)
    std::uint8_t bypass = 0; // 0 active, 1 bypassed
    std::uint8_t type = 0;   // FilterType

    bool operator==(const PeqBand&) const = default;
};

// One output's settings, in file order.
struct ChannelSettings {
    std::uint8_t flags = 0;
    std::uint16_t gain = 0;
    std::uint16_t delay = 0;
    std::uint16_t highPassFreq = 0;
    std::uint16_t lowPassFreq = 0;
    std::uint8_t highPassType = 0;
    std::uint8_t lowPassType = 0;
    PeqBand peq[kBandCount] = {};
    std::uint8_t spareA = 0;
    std::uint8_t spareB = 0;
    std::uint16_t limiterLevel = 0;

    bool operator==(const ChannelSettings&) const = default;
};

// What every reader of a channel takes its values as (the document's
// accessors, the unit's parameter blocks, the report): one rule each.
// Output gain index: 30 is +12.0 dB, 450 is -30.0 dB (150 is 0 dB).
constexpr std::uint16_t kGainMin = 30;
constexpr std::uint16_t kGainMax = 450;
constexpr std::uint8_t kFlagMute = 0x01;
constexpr std::uint8_t kFlagInvert = 0x02;

// The stored gain clamped to 30..450, whatever a file put there.
constexpr int OutputGainOf(const ChannelSettings& c)
{
    return c.gain < kGainMin ? kGainMin : (c.gain > kGainMax ? kGainMax : c.gain);
}
constexpr bool MutedOf(const ChannelSettings& c) { return (c.flags & kFlagMute) != 0; }
constexpr bool InvertedOf(const ChannelSettings& c) { return (c.flags & kFlagInvert) != 0; }
// Low 8 bits: the threshold is -N dB.
constexpr int LimiterLevelOf(const ChannelSettings& c) { return c.limiterLevel & 0xFF; }
// One attack step per octave of the high-pass corner (36 grid steps):
// index 72 is about 31 Hz, 252 is 1 kHz. Lower corners need slower attacks
// so the limiter does not ride on single cycles.
constexpr int LimiterAttackIndexOf(const ChannelSettings& c)
{
    struct Step {
        int below; // high-pass index
        int attack;
    };
    constexpr Step kSteps[] = {{72, 17}, {108, 14}, {144, 12}, {180, 10}, {216, 8}, {252, 6}, {288, 4}};
    for (const Step& step : kSteps)
        if (c.highPassFreq < step.below)
            return step.attack;
    return 2;
}
// The release is fixed.
constexpr int LimiterReleaseIndexOf(const ChannelSettings&) { return 3; }

// One preset record with its slot-table entry, as one file block holds it.
struct PresetRecord {
    char16_t spareText[kSpareTextUnits] = {};
    char16_t notes[kNotesUnits] = {};
    char16_t name[kNameUnits] = {};
    std::int16_t presetOrder = 0;
    std::int32_t spareValue = 0;
    ChannelSettings channel[kChannelCount] = {};

    bool operator==(const PresetRecord&) const = default;
};

// Which parameter groups a field feeds on the unit (param_fields.h);
// Unsent: kept and copied, never sent.
enum class ChannelField {
    HighPassFreq,
    HighPassType,
    LowPassFreq,
    LowPassType,
    PeqBand, // any of a band's frequency, gain, width, bypass and type
    Gain,
    Flags, // mute and polarity
    Delay,
    LimiterLevel,
    Unsent,
};

// The one table of an output's fields, in the order of the .kvx channel
// record. The file's reader and writer walk it, and so does the comparison
// that finds the groups an undo step must send: a field added here (with
// its member above) is read, written and sent everywhere at once.
// scalar(member, field) is called for each field of the channel, bands()
// where the block of bands lies; ForEachBandField calls band(member) for
// each field of one band.
template <class Scalar, class Bands> constexpr void ForEachChannelField(Scalar&& scalar, Bands&& bands)
{
    scalar(&ChannelSettings::flags, ChannelField::Flags);
    scalar(&ChannelSettings::gain, ChannelField::Gain);
    scalar(&ChannelSettings::delay, ChannelField::Delay);
    scalar(&ChannelSettings::highPassFreq, ChannelField::HighPassFreq);
    scalar(&ChannelSettings::lowPassFreq, ChannelField::LowPassFreq);
    scalar(&ChannelSettings::highPassType, ChannelField::HighPassType);
    scalar(&ChannelSettings::lowPassType, ChannelField::LowPassType);
    bands();
    scalar(&ChannelSettings::spareA, ChannelField::Unsent);
    scalar(&ChannelSettings::spareB, ChannelField::Unsent);
    scalar(&ChannelSettings::limiterLevel, ChannelField::LimiterLevel);
}

template <class Band> constexpr void ForEachBandField(Band&& band)
{
    band(&PeqBand::freq);
    band(&PeqBand::gain);
    band(&PeqBand::width);
    band(&PeqBand::bypass);
    band(&PeqBand::type);
}

// The copy buffers: a preset without its texts and slot entry, and one channel.
struct PresetClip {
    std::int32_t spareValue = 0;
    ChannelSettings channel[kChannelCount] = {};
};
struct ChannelClip {
    ChannelSettings channel;
};

// Outcome of reading .kvx bytes into the document.
enum class KvxReadStatus {
    Ok,
    OldVersion,     // version word below 5900: nothing read
    Truncated,      // the bytes end before the layout the header announces
    CountsTooLarge, // more presets, channels or bands than the document holds
};
