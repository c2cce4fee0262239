#include "editing/unit_readings.h"

#include "comms/serial_link.h"
#include "comms/unit_link.h"

std::optional<LevelReading> CLinkReadings::ReadLevels()
{
    if (QueryLevels(m_link) != LinkOutcome::Ok)
        return std::nullopt;
    return DecodeLevels(m_link.ReceiveBuffer().data());
}

std::optional<TemperatureReading> CLinkReadings::ReadTemperatures()
{
    if (QueryTemperatures(m_link) != LinkOutcome::Ok)
        return std::nullopt;
    return DecodeTemperatures(m_link.ReceiveBuffer().data());
}
