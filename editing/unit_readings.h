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

class SerialLink;

// QueryLevels / QueryTemperatures over a serial link.
class CLinkReadings final : public IUnitReadings {
public:
    explicit CLinkReadings(SerialLink& link) : m_link(link) {}
    std::optional<LevelReading> ReadLevels() override;
    std::optional<TemperatureReading> ReadTemperatures() override;

private:
    SerialLink& m_link;
};
