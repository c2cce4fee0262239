#pragma once
// The unit's read-only queries: their command bytes (frame byte 6), the
// length of each reply from start byte to checksum, and the sizes of the
// records and texts the replies carry. The preset manager, the service tool
// and the simulated unit all take them from here.
#include <cstddef>
#include <cstdint>

// ---- command bytes ---------------------------------------------------------
// The preset manager asks for levels and temperatures; the service tool asks
// for everything.
inline constexpr std::uint8_t kQueryPresetFileName = 0x39;
inline constexpr std::uint8_t kQueryPresetName = 0x3A;
inline constexpr std::uint8_t kQuerySettings = 0x3B;
inline constexpr std::uint8_t kQueryAmplifierName = 0x3C;
inline constexpr std::uint8_t kQueryTemperatures = 0x3D;
inline constexpr std::uint8_t kQueryLevels = 0x3E;
inline constexpr std::uint8_t kQueryStatus = 0x3F;
inline constexpr std::uint8_t kQueryOnTimes = 0x41;
inline constexpr std::uint8_t kQueryErrorLog = 0x42;
// The parameter byte of the two 40-character name queries; the preset name
// query carries the preset number 1..10 instead.
inline constexpr std::uint8_t kLongTextParameter = 0x0A;

// ---- texts and records -------------------------------------------------------
// Widths of the texts, in single bytes of the unit's code page.
inline constexpr std::size_t kLongTextChars = 40;   // preset file name, amplifier name
inline constexpr std::size_t kPresetNameChars = 16; // a stored preset's name
inline constexpr std::size_t kSoftwareChars = 16;   // the software reply's text

// The error log: ten records of 18 bytes, numbers most significant byte first.
inline constexpr int kErrorLogSlots = 10;
inline constexpr int kErrorRecordBytes = 18;
inline constexpr std::size_t kErrorLogBytes = kErrorRecordBytes * kErrorLogSlots;
// On-times: total on time and its base (4 bytes each), power cycles (2), the
// highest temperature (1), before packing.
inline constexpr std::size_t kOnTimeBytes = 11;

// ---- reply lengths, start byte to checksum -------------------------------------
inline constexpr std::size_t kLevelsReplyLength = 11;       // one packed group of two levels
inline constexpr std::size_t kTemperaturesReplyLength = 10; // two bytes, unpacked
inline constexpr int kLongTextReplyLength = 48;             // 40 characters from byte 7
inline constexpr int kPresetNameReplyLength = 25;           // presence byte 7, 16 characters from byte 8
inline constexpr int kSettingsReplyLength = 16;             // one packed group of seven bytes
inline constexpr int kStatusReplyLength = 14;               // one packed group of five bytes
inline constexpr int kOnTimesReplyLength = 21;              // the 11 on-time bytes packed
inline constexpr int kErrorLogReplyLength = 214;            // the 180 error-log bytes packed
// B0 01 is answered by B8, length, type, 16 characters in bytes 4..19 and a
// checksum.
inline constexpr int kSoftwareReplyLength = 21;
inline constexpr int kSoftwareTextStart = 4;
