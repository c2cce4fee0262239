#include "editing/meter_poll.h"

void CMeterPollSchedule::Reset() { m_ticks = kTemperatureTicks + 1; }

int CMeterPollSchedule::Start()
{
    m_meterRefresh = true;
    return kFirstPeriodMs;
}

MeterPollStep CMeterPollSchedule::Tick(bool levelsRead)
{
    MeterPollStep step;
    step.drawMeters = levelsRead || m_meterRefresh;
    if (m_ticks > kTemperatureTicks) {
        step.readTemperature = true;
        m_ticks = 0;
    }
    ++m_ticks;
    // The first tick after a start or a repaint also sets the fast period
    // (and restarts its phase).
    if (m_meterRefresh) {
        m_meterRefresh = false;
        step.restartMs = kPeriodMs;
    }
    return step;
}
