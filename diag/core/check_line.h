#pragma once
// One poll's verdict as a monitoring plugin gives it (Nagios, Icinga):
// a single line "STATE - text | perfdata" and the exit status that goes with it.
#include <array>
#include <cstdint>
#include <string>

enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
const char* CheckStateName(CheckState state);

struct CheckReading {
    std::string name;                              // the amplifier's name, as UTF-8
    std::array<float, 2> temperatures{0.0f, 0.0f}; // degrees C
    std::uint16_t statusFlags = 0;
};

struct CheckResult {
    CheckState state;
    std::string line; // without the line feed
};

// CRITICAL for any status flag (bits 0..10) or a sensor at crit or above;
// WARNING for a sensor at warn or above; OK otherwise. The text names the
// flags that are set, in bit order.
CheckResult JudgeCheck(const CheckReading& reading, int warn, int crit);

// UNKNOWN: no unit on the port; reason says why.
CheckResult CheckUnknown(const std::string& reason);
