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

// One channel gathered field by field, in file order.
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
