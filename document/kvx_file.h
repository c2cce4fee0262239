#pragma once
// The .kvx document file: a header of counts, then one block per preset
// record, every field raw and little-endian, nothing between fields.
//   header  version, unit type (only above 5900), P, C, B, R   (12 bytes)
//   block   spareText[41] notes[251] name[17] (UTF-16), order, spareValue,
//           C channel records                                  (1018 bytes)
//   channel flags gain delay hpFreq lpFreq hpType lpType,
//           B bands (freq gain width bypass type), spareA spareB limiter (99)
#include "document/preset_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint16_t kKvxVersionNoUnitType = 5900; // header without the unit-type word
constexpr std::uint16_t kKvxVersion = 5901;           // the version every save writes
// The record sizes follow from the table of fields: every field is written
// raw, in its own width.
constexpr std::size_t kKvxBandBytes = [] {
    std::size_t n = 0;
    ForEachBandField([&](auto member) { n += sizeof(PeqBand{}.*member); });
    return n;
}(); // 7
constexpr std::size_t kKvxChannelBytes = [] {
    std::size_t n = 0;
    ForEachChannelField([&](auto member, ChannelField) { n += sizeof(ChannelSettings{}.*member); },
                        [&] { n += kBandCount * kKvxBandBytes; });
    return n;
}(); // 99
static_assert(kKvxBandBytes == 7 && kKvxChannelBytes == 99, "the .kvx channel record is fixed");
constexpr std::size_t kKvxPresetBytes =
    2 * (kSpareTextUnits + kNotesUnits + kNameUnits) + 4 + kChannelCount * kKvxChannelBytes; // 1018
constexpr std::size_t kKvxFileBytes = 12 + kPresetCount * kKvxPresetBytes;                   // 10192

struct KvxHeader {
    std::uint16_t version = kKvxVersion;
    std::uint16_t unitType = 49; // 49 when the file has no unit-type word
    std::uint16_t presetCount = kPresetCount;
    std::uint16_t channelCount = kChannelCount;
    std::uint16_t bandCount = kBandCount;
    std::uint16_t bandReserve = 2;

    // Bands in use are the bands written minus two per reserve unit.
    int PeqBandsInUse() const { return int(bandCount) - 2 * int(bandReserve); }
};

// A whole file's content: the header and the ten records.
struct KvxImage {
    KvxHeader header;
    PresetRecord presets[kPresetCount];
};

// Writes the image as version 5901 with the full counts (10, 4, 12, 2),
// whatever its header holds apart from the unit type.
std::vector<std::uint8_t> WriteKvx(const KvxImage& image);

// Reads bytes into image. The records, channels and bands the file does not
// cover are left as image held them, so the caller seeds image with the data
// that must survive. On any status but Ok image may be partly overwritten and
// must be thrown away.
KvxReadStatus ReadKvx(const std::uint8_t* data, std::size_t size, KvxImage& image);

// The longest layout a header can describe (10 presets of 4 channels of 12
// bands) is kKvxFileBytes: a document is read that far at most, and whatever
// follows, of any size, is ignored without being read.
constexpr std::size_t kKvxReadLimitBytes = kKvxFileBytes;

enum class FileReadStatus {
    Ok,
    CannotRead, // missing, not a regular file, or a read failed
};

// Reads the first maxBytes bytes of the regular file at path (UTF-8) into
// bytes, all of it when it is shorter; the rest is never read.
FileReadStatus ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes);
