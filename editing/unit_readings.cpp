#include "editing/unit_readings.h"

#include <mutex>
#include <utility>

#include "comms/link_worker.h"
#include "comms/serial_link.h"
#include "comms/unit_link.h"
#include "editing/meter_poll.h"

// Filled on the link thread, emptied on the window's.
struct CLinkReadings::Mailbox {
    std::mutex mutex;
    std::optional<LevelReading> levels;
    std::optional<TemperatureReading> temperatures;
    // Ticks of the link thread's poll; the first one reads the temperature.
    int ticks = 0;
};

namespace {

// A query has made all its attempts when it fails: the unit is gone (or the
// port is). Returns whether it was so.
bool ReportIfLost(LinkWorker& worker, LinkOutcome outcome)
{
    switch (outcome) {
    case LinkOutcome::NoReply:
    case LinkOutcome::BadReply: worker.ReportLost(LinkLoss::QueryFailed); return true;
    case LinkOutcome::WriteFailed: worker.ReportLost(LinkLoss::PortError); return true;
    case LinkOutcome::Ok:
    case LinkOutcome::NotReady: break;
    }
    return false;
}

} // namespace

CLinkReadings::CLinkReadings(SerialLink& link) : m_link(link), m_mailbox(std::make_shared<Mailbox>()) {}

CLinkReadings::~CLinkReadings() { StopPolling(); }

void CLinkReadings::StartPolling()
{
    LinkWorker* worker = m_link.Worker();
    if (!worker || m_polling)
        return;
    m_polling = true;
    // The page's own timer has already waited its first 500 ms.
    worker->SetPoll(
        [box = m_mailbox, worker](SerialLink& link) {
            const bool temperatureDue = box->ticks++ % (CMeterPollSchedule::kTemperatureTicks + 1) == 0;
            const LinkOutcome levels = QueryLevels(link);
            if (levels == LinkOutcome::Ok) {
                const LevelReading r = DecodeLevels(link.ReceiveBuffer().data());
                std::lock_guard lock(box->mutex);
                box->levels = r;
            } else if (levels == LinkOutcome::NotReady) {
                // Off line (or lost): the first tick on line again reads
                // the temperature at once.
                box->ticks = 0;
                return;
            } else if (ReportIfLost(*worker, levels)) {
                return;
            }
            if (!temperatureDue)
                return;
            const LinkOutcome temperatures = QueryTemperatures(link);
            if (temperatures == LinkOutcome::Ok) {
                const TemperatureReading r = DecodeTemperatures(link.ReceiveBuffer().data());
                std::lock_guard lock(box->mutex);
                box->temperatures = r;
            } else {
                ReportIfLost(*worker, temperatures);
            }
        },
        0, CMeterPollSchedule::kPeriodMs);
}

void CLinkReadings::StopPolling()
{
    if (!m_polling)
        return;
    m_polling = false;
    if (LinkWorker* worker = m_link.Worker())
        worker->StopPoll();
}

std::optional<LevelReading> CLinkReadings::ReadLevels()
{
    if (m_link.Worker()) {
        StartPolling();
        std::lock_guard lock(m_mailbox->mutex);
        return std::exchange(m_mailbox->levels, std::nullopt);
    }
    if (QueryLevels(m_link) != LinkOutcome::Ok)
        return std::nullopt;
    return DecodeLevels(m_link.ReceiveBuffer().data());
}

std::optional<TemperatureReading> CLinkReadings::ReadTemperatures()
{
    if (m_link.Worker()) {
        std::lock_guard lock(m_mailbox->mutex);
        return std::exchange(m_mailbox->temperatures, std::nullopt);
    }
    if (QueryTemperatures(m_link) != LinkOutcome::Ok)
        return std::nullopt;
    return DecodeTemperatures(m_link.ReceiveBuffer().data());
}

void CLinkReadings::Discard()
{
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->levels.reset();
    m_mailbox->temperatures.reset();
}

bool CLinkReadings::ReadsAhead() const { return m_link.Worker() != nullptr; }
