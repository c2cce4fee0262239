#include "diag/core/diag_poller.h"

#include <algorithm>

namespace {
// lastShownFlags that no unit reports: the next tick fills the status list
// again, whatever the flags.
constexpr std::uint16_t kRefillStatusList = 0xFFFF;
} // namespace

CDiagPoller::CDiagPoller(SerialLink& link, IClock& clock, WallClock wall, SessionScope scope)
    : m_session(link, scope), m_clock(clock), m_wall(std::move(wall))
{
    m_session.SetView(this);
}

void CDiagPoller::ShowStatusList(const std::vector<std::string>& lines)
{
    m_redraw.statusList = true;
    m_statusLines = lines;
}

void CDiagPoller::SetState(DiagLinkState state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_stateChanged = true;
    // Whatever the window showed for the old state goes: the meters and the
    // status list are drawn again from the next readings.
    m_levelsShown = false;
    m_levelsHeld = false;
    m_session.Snapshot().lastShownFlags = kRefillStatusList;
}

void CDiagPoller::NoteAnswers(std::uint64_t answeredBefore)
{
    if (m_session.Answered() != answeredBefore)
        m_valuesAt = m_wall();
}

DiagUpdate CDiagPoller::Connect(int portIndex)
{
    m_portIndex = portIndex;
    if (m_renewPort)
        m_renewPort(m_session.Link());
    const std::uint64_t answered = m_session.Answered();
    const IdentifyResult r = m_session.OnConnect(portIndex);
    NoteAnswers(answered);
    SetState(r == IdentifyResult::Ok ? DiagLinkState::Live : DiagLinkState::NotConnected);
    DiagUpdate u = TakeUpdate(true);
    u.connectResult = r;
    u.openError = m_session.Link().LastOpenError();
    return u;
}

DiagUpdate CDiagPoller::Tick()
{
    if (m_state == DiagLinkState::Lost)
        return TryAgain();
    return Poll();
}

DiagUpdate CDiagPoller::Poll()
{
    SerialLink& link = m_session.Link();
    if (link.HasAhead() && m_clock.NowMs() - m_aheadAtMs > kAheadLimitMs)
        link.DropAhead();
    const std::uint64_t answered = m_session.Answered();
    m_session.PollTick();
    NoteAnswers(answered);
    const bool statusRead = m_session.PortOpen() && m_session.FastCounter() == 1;
    if (m_state == DiagLinkState::Live && m_session.FailuresInARow() >= kLostAfterFailures) {
        m_lostAt = m_wall();
        m_nextTryMs = m_clock.NowMs() + kRetryPeriodMs;
        SetState(DiagLinkState::Lost);
    }
    if (m_readAhead && m_state == DiagLinkState::Live && m_session.AskLevelsAhead())
        m_aheadAtMs = m_clock.NowMs();
    return TakeUpdate(false, statusRead && m_state != DiagLinkState::Lost);
}

DiagUpdate CDiagPoller::TryAgain()
{
    if (m_clock.NowMs() < m_nextTryMs)
        return TakeUpdate();
    // A search that fails must not leave "Unit Not Found" in place of what
    // the unit said of itself while it answered: the report still needs it.
    UnitSnapshot& s = m_session.Snapshot();
    const std::string softwareA = s.softwareDataA;
    const std::string softwareB = s.softwareDataB;
    if (m_renewPort)
        m_renewPort(m_session.Link());
    const std::uint64_t answered = m_session.Answered();
    const IdentifyResult r = m_session.OnConnect(m_portIndex);
    if (r == IdentifyResult::Ok) {
        NoteAnswers(answered);
        SetState(DiagLinkState::Live);
        return TakeUpdate();
    }
    s.softwareDataA = softwareA;
    s.softwareDataB = softwareB;
    m_redraw = {};
    m_nextTryMs = m_clock.NowMs() + kRetryPeriodMs;
    return TakeUpdate();
}

bool CDiagPoller::DrawLevels(std::array<float, 2>& levels)
{
    if (!m_levelsHeld)
        return false;
    const bool blanked = MetersBlanked(m_session.Snapshot().statusFlags);
    const bool atOnce = !m_levelsShown || blanked != m_shownBlanked;
    if (!atOnce && m_heldLevels == m_shownLevels) {
        m_levelsHeld = false; // on the meters already
        return false;
    }
    const std::int64_t now = m_clock.NowMs();
    if (!atOnce && now - m_levelsDrawnMs < kLevelRedrawMs)
        return false;
    levels = m_heldLevels;
    m_levelsHeld = false;
    m_levelsShown = true;
    m_shownLevels = m_heldLevels;
    m_shownBlanked = blanked;
    m_levelsDrawnMs = now;
    return true;
}

DiagUpdate CDiagPoller::TakeUpdate(bool connectDone, bool statusRead)
{
    DiagUpdate u;
    u.connectDone = connectDone;
    u.statusRead = statusRead;
    const UnitSnapshot& s = m_session.Snapshot();
    if (m_redraw.levels) {
        // Louder is fewer dB below the meter's top.
        for (std::size_t i = 0; i < m_heldLevels.size(); ++i)
            m_heldLevels[i] = m_levelsHeld ? std::min(m_heldLevels[i], s.levelMeter[i]) : s.levelMeter[i];
        m_levelsHeld = true;
    }
    m_redraw.levels = DrawLevels(u.meterLevels);
    u.redraw = m_redraw;
    u.statusLines = std::move(m_statusLines);
    u.portOpen = m_session.PortOpen();
    u.state = m_state;
    u.stateChanged = m_stateChanged;
    u.valuesAt = m_valuesAt;
    u.lostAt = m_lostAt;
    // Most ticks bring nothing new; those are never sent, so never copied.
    if (u.Worth())
        u.snapshot = s;
    m_redraw = {};
    m_statusLines.clear();
    m_stateChanged = false;
    return u;
}
