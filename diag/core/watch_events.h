#pragma once
// What an unattended watch makes of a unit's readings: alarms that are raised
// once and cleared once, never repeated while a value wanders between its two
// thresholds, and fault flags latched until someone acknowledges them.
//
// Pure logic over plain values: the caller polls the unit, hands each
// reading (or the news that the unit did not answer) to UnitWatch and does
// whatever it likes with the events that come back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/core/diag_unit.h"

// Temperatures in whole degrees C. A sensor at or above warn raises
// temperature_high; it is cleared (temperature_normal) only once the sensor is
// at or below clear, which lies below warn. crit is what --check calls
// CRITICAL.
struct WatchThresholds {
    int temperatureWarn = 75;
    int temperatureClear = 70;
    int temperatureCrit = 85;
};

enum class WatchEventKind {
    TemperatureHigh,
    TemperatureNormal,
    FaultSet,
    FaultCleared,
    UnitLost,
    UnitFound,
    ErrorLogNew,
};

// The event's name as it appears in the day logs and the --on-event arguments
// ("temperature_high", "fault_set", ...).
const char* WatchEventName(WatchEventKind kind);

struct WatchEvent {
    WatchEventKind kind;
    std::string detail; // one line for people: "sensor 1 at 76 °C", "DC Protection On"
};

// The values of one successful poll that the watch judges and reports.
struct WatchReading {
    std::array<float, 2> temperatures{0.0f, 0.0f}; // degrees C
    std::array<float, 2> levels{100.0f, 100.0f};   // dB below the meter top
    float modulation = 0.0f;                       // percent
    std::uint16_t statusFlags = 0;
    std::uint16_t powerCycles = 0;
    std::array<ErrorRecord, kErrorLogSlots> errorLog{};
};

WatchReading ReadingFromSnapshot(const UnitSnapshot& snapshot);

// Error-log slots that hold a record (code not 0).
int ErrorLogEntries(const std::array<ErrorRecord, kErrorLogSlots>& log);

// Status bits the watch follows: 0..10, the ones with a text.
inline constexpr int kWatchedFlagCount = kStatusFlagTextCount;

class UnitWatch {
public:
    explicit UnitWatch(const WatchThresholds& thresholds = {}) : m_thresholds(thresholds) {}

    // New thresholds (the rack file was read again); the alarm state stays,
    // so a sensor already reported hot is not reported again.
    void SetThresholds(const WatchThresholds& thresholds) { m_thresholds = thresholds; }
    const WatchThresholds& Thresholds() const { return m_thresholds; }

    // A successful poll. Returns the events it causes, in a fixed order:
    // unit_found, temperatures by sensor, faults by bit, error_log_new.
    std::vector<WatchEvent> OnReading(const WatchReading& reading);
    // The unit did not answer or its port is missing: unit_lost once, the
    // first time this happens after the unit was seen (or at the start).
    std::vector<WatchEvent> OnLost();

    // Clears the latches; flags still set latch again at once.
    void Acknowledge();

    bool Up() const { return m_state == State::Up; }
    // Bits 0..10 set at any poll since the last acknowledgement.
    std::uint16_t LatchedFlags() const { return m_latched; }
    // The last successful reading, if any.
    const std::optional<WatchReading>& LastReading() const { return m_last; }

private:
    enum class State { Unknown, Up, Lost };

    void JudgeTemperatures(const WatchReading& reading, std::vector<WatchEvent>& events);
    void JudgeFlags(const WatchReading& reading, std::vector<WatchEvent>& events);
    void JudgeErrorLog(const WatchReading& reading, std::vector<WatchEvent>& events);

    WatchThresholds m_thresholds;
    State m_state = State::Unknown;
    std::array<bool, 2> m_hot{false, false};
    std::uint16_t m_flags = 0; // as of the last reading, bits 0..10
    std::uint16_t m_latched = 0;
    std::optional<WatchReading> m_last;
};
