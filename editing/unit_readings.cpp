#include "editing/unit_readings.h"

#include "comms/serial_link.h"
#include "comms/unit_link.h"

namespace {

class CLinkReadings : public IUnitReadings {
public:
    std::optional<LevelReading> ReadLevels() override
    {
        SerialLink& link = TheSerialLink();
        if (QueryLevels(link) != static_cast<int>(kLevelsReplyLength))
            return std::nullopt;
        return DecodeLevels(link.ReceiveBuffer().data());
    }
    std::optional<TemperatureReading> ReadTemperatures() override
    {
        SerialLink& link = TheSerialLink();
        if (QueryTemperatures(link) != static_cast<int>(kTemperaturesReplyLength))
            return std::nullopt;
        return DecodeTemperatures(link.ReceiveBuffer().data());
    }
};

}  // namespace

IUnitReadings& LinkReadings()
{
    static CLinkReadings readings;
    return readings;
}
