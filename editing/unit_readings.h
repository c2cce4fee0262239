#pragma once
// Where the output page's meters and temperature come from: the unit link in
// the program, a scripted source in tests.
#include "comms/framing.h"

#include <optional>

class IUnitReadings {
public:
    virtual ~IUnitReadings() = default;
    // No value when the unit is not on line or the exchange failed.
    virtual std::optional<LevelReading> ReadLevels() = 0;
    virtual std::optional<TemperatureReading> ReadTemperatures() = 0;
};

// QueryLevels / QueryTemperatures over the program's serial link.
IUnitReadings& LinkReadings();
