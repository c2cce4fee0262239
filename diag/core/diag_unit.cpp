/*
 * Turns the raw replies of the unit's read-only queries into UnitSnapshot fields, and builds the
 * texts the window and the report show from them. Each Decode function reads a complete reply from
 * byte 7 on. Settings, status, levels and temperatures read single group bytes. On-times and the
 * error log are first unpacked from seven-bit form into a zeroed buffer and then read at fixed
 * offsets. Shared helpers handle most-significant-first numbers, dB bytes and printf formatting.
 * The error-log helpers first split the unpacked bytes into records, then order the slots newest
 * first.
 */
#include "diag/core/diag_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <span>

#include "comms/framing.h"

// The index is the status bit, and StatusLines walks bits upwards, so this order is also the order
// of the lines in the list.
const std::array<const char*, kStatusFlagTextCount> kStatusFlagTexts{
    "Over Modulation Protection On",      "DC Protection On",
    "PSU Over Temperature Protection On", "PSU Protection On",
    "Temperature Sensor #1 Warning",      "Temperature Sensor #2 Warning",
    "Mains Low Voltage Warning",          "Temperature Protection On",
    "Fan #1 Stall Protection On",         "Fan #2 Stall Protection On",
    "General Amplifier FAILURE !!",
};

namespace {
// The unit's modulation byte runs to 143 for full modulation (100 / 143).
constexpr float kModulationPerStep = 0.6993007f;
// Settings bytes are tenths of a dB offset by 100.
constexpr int kDbByteOffset = 100;
constexpr float kDbPerByteStep = 0.1f;
// Level readings are 0.75 dB steps below a meter top 118 dB above the
// reference.
constexpr int kLevelMeterTop = 118;
// Example through DecodeDiagLevels with a reference of 0 dB: v = 20 gives trunc(15.5) = 15 and a
// meter of 118 - 15 = 103; v = 160 gives 118 - 120 = -2, which is clamped to 0.
constexpr double kLevelDbPerStep = 0.75;

std::uint32_t Be32(const std::uint8_t* p)
{
    // Byte 0 is most significant; for example 00 00 0E 10 gives 3600.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Byte 100 gives 0.0 dB; 85 gives (85 - 100) x 0.1 = -1.5 dB.
float DbFromByte(std::uint8_t v) { return static_cast<float>(v - kDbByteOffset) * kDbPerByteStep; }

// Space and '\t' through '\r', tested directly so the result does not depend on the locale.
bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

std::vector<std::string> StatusLines(std::uint16_t flags, bool linkOpen)
{
    std::vector<std::string> lines;
    if (flags == 0) {
        lines.emplace_back(linkOpen ? kAmplifierOkText : kNoConnectionText);
        return lines;
    }
    // Bits 11 to 15 have no text and are ignored; flags 0x0011 give the over-modulation line, then
    // the sensor #1 warning.
    for (int bit = 0; bit < kStatusFlagTextCount; ++bit)
        if (flags & (1u << bit))
            lines.emplace_back(kStatusFlagTexts[static_cast<std::size_t>(bit)]);
    return lines;
}

// Division truncates toward zero, so a negative count gives parts that are all zero or negative:
// -3661 gives -1, -1, -1.
HoursMinutesSeconds SplitSeconds(std::int32_t seconds) { return {seconds / 3600, (seconds % 3600) / 60, seconds % 60}; }

std::string FormatHms(const char* format, std::int32_t seconds)
{
    const HoursMinutesSeconds t = SplitSeconds(seconds);
    return FormatText(format, t.hours, t.minutes, t.seconds);
}

// totalOnTime 40 and onTimeBase 100 subtract to 4294967236 unsigned, which reads back as -60 once
// converted to int32 (modular in C++20).
std::int32_t CurrentOnTime(const UnitSnapshot& s)
{
    // Wraps like the unit's own 32-bit counters rather than overflowing.
    return static_cast<std::int32_t>(s.totalOnTime - s.onTimeBase);
}

// 72 gives 50.35, which truncates to 50.
int ModulationPercent(std::uint8_t raw) { return static_cast<int>(static_cast<float>(raw) * kModulationPerStep); }

std::string FormatText(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have had, so the copy is capped at the 511
    // characters the buffer holds; a negative result (an encoding error) gives an empty string.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

std::string UnitTextToUtf8(const std::string& unitText)
{
    std::string out;
    out.reserve(unitText.size());
    for (unsigned char c : unitText) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Each byte from 0x80 up is taken as a Latin-1 code point and written as two UTF-8
            // bytes: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string UnitText(const std::uint8_t* field, std::size_t n)
{
    // Reading stops at n bytes or at the first zero, so the field needs no terminator. A field
    // that is empty or all white space comes out empty, because the trim also removes the leading
    // space.
    std::string text(" ");
    for (std::size_t i = 0; i < n && field[i] != 0; ++i)
        text.push_back(static_cast<char>(field[i]));
    while (!text.empty() && IsWhiteSpace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

std::string HardwareText(const std::uint8_t* r)
{
    // Bytes 7 and 8 combine as 7 + 128 x 8: 5 and 2 give File= 261.
    return FormatText(" Hardware=%i-%i. File= %i", r[5], r[6], r[7] + 128 * r[8]);
}

void DecodeDiagLevels(const std::uint8_t* b, UnitSnapshot& s)
{
    for (int i = 0; i < 2; ++i) {
        // The meter is offset by levelReference as the last DecodeSettings left it (0 dB until
        // settings are read).
        const int v = GroupByte(b + 7, i);
        const int m = static_cast<int>(std::trunc(s.levelReference[static_cast<std::size_t>(i)])) + kLevelMeterTop -
                      static_cast<int>(std::trunc(kLevelDbPerStep * v + 0.5));
        s.levelMeter[static_cast<std::size_t>(i)] = static_cast<float>(m < 0 ? 0 : m);
    }
}

void DecodeDiagTemperatures(const std::uint8_t* b, UnitSnapshot& s)
{
    s.temperatures = {static_cast<float>(b[7]), static_cast<float>(b[8])};
}

void DecodeSettings(const std::uint8_t* b, UnitSnapshot& s)
{
    const std::uint8_t* g = b + 7;
    // Group bytes 1 to 4 go through DbFromByte; the gain trim and group bytes 5 and 6 are stored
    // as they came.
    s.gainTrim = GroupByte(g, 0);
    s.calibration = {DbFromByte(GroupByte(g, 1)), DbFromByte(GroupByte(g, 2))};
    s.levelReference = {DbFromByte(GroupByte(g, 3)), DbFromByte(GroupByte(g, 4))};
    s.standbyFlag = GroupByte(g, 5);
    s.unitPreset = GroupByte(g, 6);
}

void DecodeStatus(const std::uint8_t* b, UnitSnapshot& s)
{
    // Group bytes 0 and 1 carry nothing the service tool shows.
    const std::uint8_t* g = b + 7;
    // Kept as an unrounded float percent, unlike the whole number from ModulationPercent.
    s.modulation = static_cast<float>(GroupByte(g, 2)) * kModulationPerStep;
    // Group byte 3 is the low byte of the flags and group byte 4 the high byte.
    s.statusFlags = static_cast<std::uint16_t>(GroupByte(g, 3) + 256 * GroupByte(g, 4));
}

void DecodeOnTimes(const std::uint8_t* b, UnitSnapshot& s)
{
    std::array<std::uint8_t, kOnTimeBytes> d{};
    UnpackSevenBit(std::span<const std::uint8_t>(b + 7, PackedLength(kOnTimeBytes)), d);
    // Offsets 0, 4, 8 and 10 of the unpacked block hold the total time, the base, the cycle count
    // and the maximum temperature.
    s.totalOnTime = Be32(&d[0]);
    s.onTimeBase = Be32(&d[4]);
    s.powerCycles = Be16(&d[8]);
    s.maxTemperature = d[10];
}

std::array<ErrorRecord, kErrorLogSlots> ParseErrorRecords(const std::uint8_t* raw)
{
    std::array<ErrorRecord, kErrorLogSlots> log{};
    for (int slot = 0; slot < kErrorLogSlots; ++slot) {
        // Records lie kErrorRecordBytes apart; within one, offsets 0 to 17 are read, multi-byte
        // numbers most significant first.
        const std::uint8_t* p = raw + slot * kErrorRecordBytes;
        ErrorRecord& e = log[static_cast<std::size_t>(slot)];
        e.code = Be16(p);
        e.systemTime = Be32(p + 2);
        e.errorTime = Be32(p + 6);
        e.powerCycles = Be16(p + 10);
        e.temperature1 = p[12];
        e.temperature2 = p[13];
        e.modulation = p[14];
        e.level = p[15];
        e.preset = p[16];
        e.occurrences = p[17];
    }
    return log;
}

void DecodeErrorLog(const std::uint8_t* b, UnitSnapshot& s)
{
    std::array<std::uint8_t, kErrorLogBytes> raw{};
    UnpackSevenBit(std::span<const std::uint8_t>(b + 7, PackedLength(kErrorLogBytes)), raw);
    s.errorLog = ParseErrorRecords(raw.data());
}

std::vector<int> ErrorLogOrder(const std::array<ErrorRecord, kErrorLogSlots>& log)
{
    // The unit writes its log round and round; the record of the latest power
    // cycle that comes first is where the newest entries end.
    int newest = 0;
    // Strictly greater keeps the first slot with the largest count: powerCycles 7, 7, 8, 8, 3, ...
    // picks slot 2.
    for (int slot = 1; slot < kErrorLogSlots; ++slot)
        if (log[static_cast<std::size_t>(slot)].powerCycles > log[static_cast<std::size_t>(newest)].powerCycles)
            newest = slot;
    std::vector<int> order;
    for (int i = 0; i < kErrorLogSlots; ++i) {
        // Adding kErrorLogSlots keeps the modulus non-negative; newest 2 visits 2, 1, 0, 9, 8,
        // ..., 3.
        const int slot = (newest - i + kErrorLogSlots) % kErrorLogSlots;
        // Empty slots are skipped, so the order can hold fewer than ten slots.
        if (log[static_cast<std::size_t>(slot)].code != 0)
            order.push_back(slot);
    }
    return order;
}
