/*
 * Turns a reading into a monitoring plugin's state and its one-line output with performance data,
 * or into an UNKNOWN line when there is no reading.
 */
#include "diag/core/check_line.h"

#include <cmath>

#include "diag/core/diag_unit.h"

const char* CheckStateName(CheckState state)
{
    switch (state) {
    case CheckState::Ok: return "OK";
    case CheckState::Warning: return "WARNING";
    case CheckState::Critical: return "CRITICAL";
    case CheckState::Unknown: return "UNKNOWN";
    }
    return "UNKNOWN";
}

CheckResult JudgeCheck(const CheckReading& r, int warn, int crit)
{
    CheckState state = CheckState::Ok;
    std::string faults;
    // Each set flag among the first kStatusFlagTextCount bits is named and makes the state
    // CRITICAL.
    for (int bit = 0; bit < kStatusFlagTextCount; ++bit) {
        if ((r.statusFlags >> bit) & 1u) {
            faults += (faults.empty() ? "" : ", ") + std::string(kStatusFlagTexts[static_cast<std::size_t>(bit)]);
            state = CheckState::Critical;
        }
    }
    std::array<long, 2> t{};
    for (std::size_t i = 0; i < 2; ++i) {
        // Temperatures are rounded to whole degrees before the comparison. With warn 70 and crit
        // 85, 69.6 becomes 70 and gives WARNING, which never lowers a CRITICAL already set.
        t[i] = std::lround(r.temperatures[i]);
        if (t[i] >= crit)
            state = CheckState::Critical;
        else if (t[i] >= warn && state == CheckState::Ok)
            state = CheckState::Warning;
    }
    // Each perfdata value carries both thresholds, as in "temp1=70;70;85".
    const std::string limits = ";" + std::to_string(warn) + ";" + std::to_string(crit);
    std::string line = std::string(CheckStateName(state)) + " - " + (r.name.empty() ? "" : r.name + " ") +
                       std::to_string(t[0]) + "/" + std::to_string(t[1]) + " \u00B0C, " +
                       (faults.empty() ? "no faults" : faults) + " | temp1=" + std::to_string(t[0]) + limits +
                       " temp2=" + std::to_string(t[1]) + limits;
    return {state, line};
}

CheckResult CheckUnknown(const std::string& reason) { return {CheckState::Unknown, "UNKNOWN - " + reason}; }
