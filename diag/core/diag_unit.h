#pragma once
// What the service tool knows about the amplifier module it is connected to,
// and how each reply of the unit's read-only queries turns into it.
//
// Texts received from the unit (names, the software text) are kept as the
// unit sent them: single bytes of the unit's code page, not UTF-8. The report
// file writes them byte for byte; the window converts them for display
// (UnitTextToUtf8).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comms/unit_queries.h"

inline constexpr int kUnitPresetCount = 10;

// One slot of the unit's error log; 18 bytes in the reply, numbers most
// significant byte first.
struct ErrorRecord {
    std::uint16_t code = 0;        // error number; 0 = empty slot
    std::uint32_t systemTime = 0;  // unit on time when logged, s
    std::uint32_t errorTime = 0;   // second time stamp, s
    std::uint16_t powerCycles = 0; // power-cycle count when logged
    std::uint8_t temperature1 = 0; // degrees C
    std::uint8_t temperature2 = 0; // degrees C
    std::uint8_t modulation = 0;   // raw; see ModulationPercent
    std::uint8_t level = 0;        // raw; see ErrorLevelDb
    std::uint8_t preset = 0;
    std::uint8_t occurrences = 0;
};

// The unit data held from one poll to the next; every value keeps its last
// successful reading.
struct UnitSnapshot {
    int unitTypeCode = '1';    // identify reply byte 4
    std::string softwareDataA; // software reply, or "Unit Not Found"
    std::string softwareDataB; // " Hardware=..." from the identify reply
    std::string amplifierName;
    std::string presetFileName;
    std::array<std::string, kUnitPresetCount> presetNames;
    std::array<float, 2> levelMeter{100.0f, 100.0f}; // dB below the meter top
    std::array<float, 2> temperatures{0.0f, 0.0f};   // degrees C
    int gainTrim = 0;                                // as received; shown less 40
    std::array<float, 2> calibration{0.0f, 0.0f};    // dB
    std::array<float, 2> levelReference{0.0f, 0.0f}; // dB
    int standbyFlag = 0;
    int unitPreset = 0;      // 1..10 selects a name, 0 none
    float modulation = 0.0f; // percent
    std::uint16_t statusFlags = 0;
    std::uint32_t totalOnTime = 0; // s
    std::uint32_t onTimeBase = 0;  // s
    std::uint16_t powerCycles = 0;
    std::uint8_t maxTemperature = 0; // degrees C
    std::array<ErrorRecord, kErrorLogSlots> errorLog{};
    // Flags the status list was last filled from; 0x8000 (a bit no unit sets
    // at start) makes the first redraw fill it.
    std::uint16_t lastShownFlags = 0x8000;
};

// ---- status flags ----------------------------------------------------------

inline constexpr int kStatusFlagTextCount = 11;
// Texts of status bits 0..10, in the order the list shows them.
extern const std::array<const char*, kStatusFlagTextCount> kStatusFlagTexts;
inline constexpr const char* kAmplifierOkText = "Amplifier OK";
inline constexpr const char* kNoConnectionText = "No Connection";
inline constexpr const char* kUnitNotFoundText = "Unit Not Found";
inline constexpr const char* kNoErrorsText = "No Errors";

// Faults that make the meters meaningless: everything except the two
// temperature-sensor warnings (bits 4 and 5).
inline constexpr std::uint16_t kBlankingFaultMask = 0xFCF;
constexpr bool MetersBlanked(std::uint16_t flags) { return (flags & kBlankingFaultMask) != 0; }

// The status list: one line per set bit 0..10; with no bit set, "Amplifier
// OK" while the port is open and "No Connection" while it is closed.
std::vector<std::string> StatusLines(std::uint16_t flags, bool linkOpen);

// ---- small conversions shared by the window and the report ---------------

// Seconds as hours, minutes, seconds in signed 32-bit arithmetic: a counter
// above 2^31 or a negative current on time comes out negative, in the window
// and the report alike.
struct HoursMinutesSeconds {
    int hours;
    int minutes;
    int seconds;
};
HoursMinutesSeconds SplitSeconds(std::int32_t seconds);

// seconds through a format taking hours, minutes and seconds as three ints
// (" %i : %02i : %02i" in the window, "%iHrs: %02iMins: %02iSecs" in the report).
std::string FormatHms(const char* format, std::int32_t seconds);

// Current on time: totalOnTime - onTimeBase as signed 32-bit numbers.
std::int32_t CurrentOnTime(const UnitSnapshot& s);

// Modulation byte to whole percent: trunc(raw x 0.6993007), 143 giving 100.
int ModulationPercent(std::uint8_t raw);
// Level byte of an error record to dB: raw - 40.
constexpr int ErrorLevelDb(std::uint8_t raw) { return raw - 40; }

// printf into a std::string.
std::string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Unit text (single-byte code page, Latin-1 compatible) to UTF-8 for display.
std::string UnitTextToUtf8(const std::string& unitText);

// ---- reply decoding ----------------------------------------------------------
// b is a complete reply of the query's length; the functions read only the
// bytes the query defines.

// A text field of n bytes: a space, then the bytes up to the first zero, with
// trailing white space removed.
std::string UnitText(const std::uint8_t* field, std::size_t n);

// " Hardware=%i-%i. File= %i" from identify reply bytes 5, 6 and 7 + 128 x 8.
std::string HardwareText(const std::uint8_t* identifyReply);

void DecodeDiagLevels(const std::uint8_t* b, UnitSnapshot& s);
void DecodeDiagTemperatures(const std::uint8_t* b, UnitSnapshot& s);
void DecodeSettings(const std::uint8_t* b, UnitSnapshot& s);
void DecodeStatus(const std::uint8_t* b, UnitSnapshot& s);
void DecodeOnTimes(const std::uint8_t* b, UnitSnapshot& s);
void DecodeErrorLog(const std::uint8_t* b, UnitSnapshot& s);

// Records of the 180 unpacked error-log bytes, slot order 0..9.
std::array<ErrorRecord, kErrorLogSlots> ParseErrorRecords(const std::uint8_t* raw);

// Slots of the error log, newest first, empty slots left out: the first slot
// holding the largest power-cycle count, then downwards with a wrap from 0 to
// 9. Empty when every code is 0.
std::vector<int> ErrorLogOrder(const std::array<ErrorRecord, kErrorLogSlots>& log);
