#pragma once
// The service tool's poll as it runs on the link's thread: the session's
// "Connect" and ticks, and what a window needs to redraw after each,
// handed over as a value (a copy of the unit data and the list of what to
// redraw), so that the window never reads data the link is writing.
//
// It also watches the connection. A unit that answered once and then leaves
// kLostAfterFailures exchanges in a row unanswered (unplugged, switched off,
// its cable or server gone) is lost: the poll stops asking it and, every
// kRetryPeriodMs, tries to find it again as "Connect" does, on a port opened
// afresh and first at the speed it last answered at. When it answers, its
// texts and error log are read again and the poll goes on by itself.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "diag/core/diag_session.h"

enum class DiagLinkState {
    NotConnected, // before a successful Connect, or after one that failed
    Live,         // the unit answers
    Lost,         // the unit stopped answering; tried again by itself
};

// What the window redraws after a step, as IDiagView would have been told.
struct DiagRedraw {
    bool levels = false;
    bool temperature = false;
    bool modulation = false;
    bool statusList = false;
    bool onTimes = false;
    bool errorList = false;
    bool unitTexts = false;
    bool softwareTexts = false;
    bool Any() const
    {
        return levels || temperature || modulation || statusList || onTimes || errorList || unitTexts || softwareTexts;
    }
};

struct DiagUpdate {
    UnitSnapshot snapshot; // filled only when Worth()
    DiagRedraw redraw;
    // With redraw.levels: what the level meters show, in dB below their top
    // (the loudest reading of each output since they were last drawn).
    std::array<float, 2> meterLevels{100.0f, 100.0f};
    std::vector<std::string> statusLines; // with redraw.statusList
    bool portOpen = false;
    DiagLinkState state = DiagLinkState::NotConnected;
    bool stateChanged = false;
    std::time_t valuesAt = 0; // the last exchange the unit answered (0: none yet)
    std::time_t lostAt = 0;   // Lost: when the unit was found silent
    // This tick read the status (the moment for the trend and the latches).
    bool statusRead = false;
    // Set on the update that ends a Connect.
    bool connectDone = false;
    IdentifyResult connectResult = IdentifyResult::Ok;
    PortError openError = PortError::Ok;

    // Something for the window to do.
    bool Worth() const { return redraw.Any() || stateChanged || statusRead || connectDone; }
};

class CDiagPoller final : private IDiagView {
public:
    static constexpr int kLostAfterFailures = 3;
    static constexpr int kRetryPeriodMs = 1000;
    // The level meters are drawn at most once in this time: every other
    // reading at the poll's pace, about 40 pictures a second at most, which
    // the eye takes for smooth motion. A meter drawn on every reading cost
    // the window twice the work for nothing seen. A reading that comes
    // between two drawings is not lost: the meter shows the loudest of them.
    // A change of blanking, or the first reading after a connect, is drawn
    // at once.
    static constexpr int kLevelRedrawMs = 25;

    using WallClock = std::function<std::time_t()>;
    // Puts a port opened afresh on the link before a connect (the previous
    // one closed and let go); empty: the link's own port is reopened.
    using PortRenewer = std::function<void(SerialLink&)>;

    // clock times the retries; wall gives the times the window and the
    // report show.
    CDiagPoller(SerialLink& link, IClock& clock, WallClock wall, SessionScope scope = SessionScope::Program);

    void SetPortRenewer(PortRenewer renew) { m_renewPort = std::move(renew); }
    // Ticks on the poll's own schedule: each live tick ends by writing the
    // next one's levels query, whose reply the next tick finds waiting
    // (one wake-up a tick instead of two). A tick later than
    // kAheadLimitMs asks afresh rather than show a reading that old.
    void SetReadAhead(bool on) { m_readAhead = on; }
    static constexpr int kAheadLimitMs = 3 * kPollPeriodMs;
    CDiagSession& Session() { return m_session; }
    DiagLinkState State() const { return m_state; }

    // "Connect" on port index portIndex, on a renewed port.
    DiagUpdate Connect(int portIndex);
    // One tick of the poll; while the unit is lost, a new search when one
    // is due (and nothing otherwise).
    DiagUpdate Tick();

private:
    // IDiagView: what the session asks to be redrawn is noted for the window.
    void DrawLevelMeters() override { m_redraw.levels = true; }
    void DrawTemperatureMeter() override { m_redraw.temperature = true; }
    void DrawModulationMeter() override { m_redraw.modulation = true; }
    void ShowStatusList(const std::vector<std::string>& lines) override;
    void ShowOnTimes() override { m_redraw.onTimes = true; }
    void FillErrorList() override { m_redraw.errorList = true; }
    void ShowUnitTexts() override { m_redraw.unitTexts = true; }
    void ShowSoftwareTexts() override { m_redraw.softwareTexts = true; }

    DiagUpdate Poll();
    DiagUpdate TryAgain();
    void SetState(DiagLinkState state);
    // The update of a step: what was noted since the last, and the snapshot
    // when there is anything to send.
    DiagUpdate TakeUpdate(bool connectDone = false, bool statusRead = false);
    void NoteAnswers(std::uint64_t answeredBefore);
    // Picks the levels to draw from the readings held since the last
    // drawing; false while they wait or changed nothing.
    bool DrawLevels(std::array<float, 2>& levels);

    CDiagSession m_session;
    IClock& m_clock;
    WallClock m_wall;
    PortRenewer m_renewPort;
    DiagLinkState m_state = DiagLinkState::NotConnected;
    bool m_stateChanged = false;
    int m_portIndex = 0;
    std::time_t m_valuesAt = 0;
    std::time_t m_lostAt = 0;
    std::int64_t m_nextTryMs = 0;
    DiagRedraw m_redraw;
    std::vector<std::string> m_statusLines;
    bool m_readAhead = false;
    std::int64_t m_aheadAtMs = 0;
    // The levels last handed to the window: a reading that changes nothing
    // is not drawn again.
    bool m_levelsShown = false;
    std::array<float, 2> m_shownLevels{};
    bool m_shownBlanked = false;
    std::int64_t m_levelsDrawnMs = 0;
    // Readings not drawn yet: the loudest of each output.
    bool m_levelsHeld = false;
    std::array<float, 2> m_heldLevels{};
};
