#pragma once
// When the active output page reads the unit. The first tick comes 500 ms
// after the page is activated, the later ones every 15 ms. Every tick reads
// the levels; the meters are drawn when a reading came or the page was
// repainted (a repaint paints over them). The first tick after the page is
// initialised reads the temperature, and from then on every 201st tick does
// (about 3 s at 15 ms), since the temperature changes slowly and each read
// is a round trip on the serial link.
//
// The schedule holds no timer and no widget: the page runs its timer at the
// period a step asks for and carries out the step.

struct MeterPollStep {
    bool drawMeters = false;
    bool readTemperature = false;
    // Non-zero: restart the timer at this period, in ms.
    int restartMs = 0;
};

class CMeterPollSchedule {
public:
    static constexpr int kFirstPeriodMs = 500;
    static constexpr int kPeriodMs = 15;
    // Ticks counted before the temperature is read again.
    static constexpr int kTemperatureTicks = 200;

    // The page is initialised: the next tick reads the temperature.
    void Reset();
    // The page is activated: the meters are drawn at the first tick. Returns
    // the period the timer starts at.
    int Start();
    // The page was repainted: the meters are drawn at the next tick.
    void Repainted() { m_meterRefresh = true; }

    // One tick; levelsRead: the level reading of this tick came.
    MeterPollStep Tick(bool levelsRead);

    // Ticks since the temperature was last read, this one included.
    int TicksSinceTemperature() const { return m_ticks; }
    bool MeterRefreshPending() const { return m_meterRefresh; }

private:
    // Past kTemperatureTicks: the next tick reads the temperature.
    int m_ticks = kTemperatureTicks + 1;
    bool m_meterRefresh = true;
};
