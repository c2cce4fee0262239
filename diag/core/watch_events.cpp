/*
 * Turns each poll result into events that fire only on a change, for UnitWatch. OnReading judges
 * temperatures, then flags, then the error log, against state left by earlier readings. It then
 * stores the reading as m_last, which the next error-log comparison needs. OnLost reports only the
 * step into Lost. Latches gather every watched flag seen until Acknowledge resets them to the
 * current flags.
 */
#include "diag/core/watch_events.h"

#include <algorithm>
#include <cmath>

namespace {

// The low kWatchedFlagCount bits; with 11 watched flags this is 0x07FF.
constexpr std::uint16_t kWatchedFlagMask = (1u << kWatchedFlagCount) - 1u;

// The same entry of the log: the unit rewrites a slot when the same error
// happens again (more occurrences) and reuses slots in a ring.
bool SameEntry(const ErrorRecord& a, const ErrorRecord& b)
{
    // Occurrences is not compared, so a slot rewritten with a higher count still matches its
    // earlier self.
    return a.code == b.code && a.systemTime == b.systemTime && a.errorTime == b.errorTime &&
           a.powerCycles == b.powerCycles;
}

std::string SensorText(int sensor, float celsius)
{
    // Sensors are numbered from 1 and rounded to whole degrees: index 0 at 75.6 gives "sensor 1 at
    // 76 °C".
    return "sensor " + std::to_string(sensor + 1) + " at " + std::to_string(static_cast<int>(std::lround(celsius))) +
           " \u00B0C";
}

} // namespace

const char* WatchEventName(WatchEventKind kind)
{
    switch (kind) {
    case WatchEventKind::TemperatureHigh: return "temperature_high";
    case WatchEventKind::TemperatureNormal: return "temperature_normal";
    case WatchEventKind::FaultSet: return "fault_set";
    case WatchEventKind::FaultCleared: return "fault_cleared";
    case WatchEventKind::UnitLost: return "unit_lost";
    case WatchEventKind::UnitFound: return "unit_found";
    case WatchEventKind::ErrorLogNew: return "error_log_new";
    }
    // Reached only for a value outside the listed kinds, such as one cast from an integer.
    return "unknown";
}

WatchReading ReadingFromSnapshot(const UnitSnapshot& s)
{
    WatchReading r;
    r.temperatures = s.temperatures;
    r.levels = s.levelMeter;
    r.modulation = s.modulation;
    r.statusFlags = s.statusFlags;
    r.powerCycles = s.powerCycles;
    r.errorLog = s.errorLog;
    return r;
}

int ErrorLogEntries(const std::array<ErrorRecord, kErrorLogSlots>& log)
{
    // Empty slots have code 0, so a cleared log counts 0.
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const ErrorRecord& r) { return r.code != 0; }));
}

std::vector<WatchEvent> UnitWatch::OnReading(const WatchReading& reading)
{
    std::vector<WatchEvent> events;
    // A unit seen from the start is simply there; only a unit that was lost is found.
    if (m_state == State::Lost)
        events.push_back({WatchEventKind::UnitFound, "answering again"});
    // This is set after the Lost check, so the first reading after Unknown raises no unit_found.
    m_state = State::Up;
    JudgeTemperatures(reading, events);
    JudgeFlags(reading, events);
    JudgeErrorLog(reading, events);
    // This is stored last, so JudgeErrorLog above compared against the previous reading, not this
    // one.
    m_last = reading;
    return events;
}

std::vector<WatchEvent> UnitWatch::OnLost()
{
    // Repeated failures report nothing more; from Unknown the first failure does report, since
    // only Lost is skipped.
    if (m_state == State::Lost)
        return {};
    m_state = State::Lost;
    return {{WatchEventKind::UnitLost, "no answer"}};
}

// The latches go back to the current flags, not to zero, so faults still set stay latched.
void UnitWatch::Acknowledge() { m_latched = m_flags; }

void UnitWatch::JudgeTemperatures(const WatchReading& reading, std::vector<WatchEvent>& events)
{
    for (int i = 0; i < 2; ++i) {
        // With warn 75 and clear 70: 76 raises, 72 stays hot, 70 clears, and 74 then stays normal.
        const float t = reading.temperatures[static_cast<std::size_t>(i)];
        bool& hot = m_hot[static_cast<std::size_t>(i)];
        // Between clear and warn the state holds, whichever way the sensor goes.
        if (!hot && t >= static_cast<float>(m_thresholds.temperatureWarn)) {
            hot = true;
            events.push_back({WatchEventKind::TemperatureHigh, SensorText(i, t)});
        } else if (hot && t <= static_cast<float>(m_thresholds.temperatureClear)) {
            hot = false;
            events.push_back({WatchEventKind::TemperatureNormal, SensorText(i, t)});
        }
    }
}

void UnitWatch::JudgeFlags(const WatchReading& reading, std::vector<WatchEvent>& events)
{
    // Bits above the watched range are dropped, so they never raise events or latch.
    const auto flags = static_cast<std::uint16_t>(reading.statusFlags & kWatchedFlagMask);
    for (int bit = 0; bit < kWatchedFlagCount; ++bit) {
        const bool now = (flags >> bit) & 1u;
        const bool before = (m_flags >> bit) & 1u;
        // Each changed bit gives one event, in bit order. At the first reading m_flags is 0, so
        // every set bit reports fault_set.
        if (now != before)
            events.push_back({now ? WatchEventKind::FaultSet : WatchEventKind::FaultCleared,
                              kStatusFlagTexts[static_cast<std::size_t>(bit)]});
    }
    m_flags = flags;
    // Latched bits only accumulate here; only Acknowledge removes them.
    m_latched = static_cast<std::uint16_t>(m_latched | flags);
}

void UnitWatch::JudgeErrorLog(const WatchReading& reading, std::vector<WatchEvent>& events)
{
    // The first log read is where the watch starts: what it holds is history.
    if (!m_last)
        return;
    const auto& before = m_last->errorLog;
    for (int slot : ErrorLogOrder(reading.errorLog)) {
        const ErrorRecord& r = reading.errorLog[static_cast<std::size_t>(slot)];
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&r](const ErrorRecord& b) { return b.code != 0 && SameEntry(b, r); });
        // A known entry whose count has not grown is skipped. The same entry going from 2 to 3
        // occurrences is reported again, and a new record in a reused slot matches nothing and is
        // reported.
        if (old != before.end() && old->occurrences >= r.occurrences)
            continue;
        events.push_back(
            {WatchEventKind::ErrorLogNew, "Error " + std::to_string(r.code) + ", " + std::to_string(r.occurrences) +
                                              " occurrence(s), power cycle " + std::to_string(r.powerCycles)});
    }
}
