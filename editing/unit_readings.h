#pragma once
// Where the output page's meters and temperature come from: the unit link in
// the program, a scripted source in tests.
#include "comms/framing.h"

#include <memory>
#include <optional>

class IUnitReadings {
public:
    virtual ~IUnitReadings() = default;
    // No value when the unit is not on line or the exchange failed.
    virtual std::optional<LevelReading> ReadLevels() = 0;
    virtual std::optional<TemperatureReading> ReadTemperatures() = 0;
    // The reads hand over what another thread read meanwhile, so a read that
    // finds nothing may be asked again at the next tick without any cost.
    virtual bool ReadsAhead() const { return false; }
};

class SerialLink;

// QueryLevels / QueryTemperatures over a serial link. When the link has a
// worker, the queries run there on the meters' own schedule (levels every
// 15 ms while the line is free, the temperature at the first tick and every
// 201st) from the first ReadLevels on, and the two reads hand over the
// newest reading not handed over yet: the page's timer never waits for the
// line. A query that fails all its attempts reports the unit lost to the
// worker.
class CLinkReadings final : public IUnitReadings {
public:
    explicit CLinkReadings(SerialLink& link);
    ~CLinkReadings() override;
    CLinkReadings(const CLinkReadings&) = delete;
    CLinkReadings& operator=(const CLinkReadings&) = delete;

    std::optional<LevelReading> ReadLevels() override;
    std::optional<TemperatureReading> ReadTemperatures() override;
    bool ReadsAhead() const override;

    // Throws away readings not handed over yet (the unit they came from is gone).
    void Discard();
    // Ends the worker's polling (it starts again at the next ReadLevels).
    void StopPolling();

    struct Mailbox;

private:
    void StartPolling();

    SerialLink& m_link;
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_polling = false;
};
