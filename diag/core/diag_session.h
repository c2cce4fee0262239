#pragma once
// The service tool's conversation with the amplifier module: the identify
// step, what "Connect" reads once, every read-only query and the poll
// schedule of the window's timer. The link runs with the diagnostic profile
// (one attempt, fixed 2 ms allowances, unit-type codes "0".."2", the port
// closed after a failed search, no write frame ever).
//
// The window supplies an IDiagView; the session tells it what to redraw and
// when, so the schedule can be tested without any window.
#include <cstdint>
#include <string>
#include <vector>

#include "comms/framing.h"
#include "comms/serial_link.h"
#include "comms/unit_queries.h"
#include "diag/core/diag_unit.h"

// Timer periods of the poll, ms.
inline constexpr int kFirstPollPeriodMs = 500;
inline constexpr int kPollPeriodMs = 15;

// Puts the link the way the service tool starts: connection type 1, 2400
// baud, no unit type reported, the port closed, off line.
void ResetDiagnosticLink(SerialLink& link);
// The same, and the link's own unit type back to "1".
void ResetDiagnosticLinkValues(SerialLink& link);

// What a session reports its unit to. The diagnostic window's session keeps
// the program's port index (its settings), and its link takes the type its
// unit reported and keeps it for the next connect; a watch keeps one
// session per unit, each on its own thread, and each keeps its unit's type in
// its own snapshot and writes nothing outside it.
enum class SessionScope { Program, OwnUnit };

// What the window draws; every call reads the session's snapshot.
class IDiagView {
public:
    virtual ~IDiagView() = default;
    virtual void DrawLevelMeters() {}
    // The temperature meter and the texts that follow temperatures and settings.
    virtual void DrawTemperatureMeter() {}
    virtual void DrawModulationMeter() {}
    // Called only when the flags differ from those last shown.
    virtual void ShowStatusList(const std::vector<std::string>& /*lines*/) {}
    virtual void ShowOnTimes() {}
    virtual void FillErrorList() {}
    // Preset file name and amplifier name.
    virtual void ShowUnitTexts() {}
    // softwareDataA and softwareDataB.
    virtual void ShowSoftwareTexts() {}
};

// How reading everything once ended: every query answered, the unit not
// found, or a query left without its reply.
enum class ReadEverythingEnd { Read, UnitNotFound, NoReply };

struct ReadEverythingResult {
    ReadEverythingEnd end = ReadEverythingEnd::Read;
    // UnitNotFound: why, and for a port that would not open, its error.
    IdentifyResult identify = IdentifyResult::Ok;
    PortError portError = PortError::Ok;
    // NoReply: the first query left unanswered, by the session's name for
    // it ("QuerySettings", "QueryPresetName 3"); empty when every reply came
    // but one could not be taken.
    std::string unanswered;
    bool Ok() const { return end == ReadEverythingEnd::Read; }
};

// The sentence for a report that could not be made: "Unit Not Found" and
// the reason, or "No reply to " and the query; empty when all was read.
std::string ReadEverythingText(const ReadEverythingResult& result);

class CDiagSession {
public:
    explicit CDiagSession(SerialLink& link, SessionScope scope = SessionScope::Program);

    void SetView(IDiagView* view) { m_view = view; }
    UnitSnapshot& Snapshot() { return m_snapshot; }
    const UnitSnapshot& Snapshot() const { return m_snapshot; }
    SerialLink& Link() { return m_link; }
    bool PortOpen() const { return m_link.IsOpen(); }

    // Opens the port, hunts for the unit from the current speed and judges
    // the 10-byte identify reply; the unit-type code follows byte 4 of every
    // complete reply. A search without any reply closes the port.
    IdentifyResult DiagIdentify();

    // "Connect" on port index portIndex: identify, then (when the unit is
    // found) read the software text, the names and the error log, and make
    // the next tick read everything. Failures show only "Unit Not Found".
    IdentifyResult OnConnect(int portIndex);

    // The ten preset names, the preset file name and the amplifier name.
    // Returns false when any of the replies did not come; a name whose query
    // fails keeps its run of spaces.
    bool ReadUnitTexts();

    // QueryErrorLog, then the error list.
    bool RefreshErrorLog();

    // The status list, filled again only when the flags changed since it was
    // last shown; a fault also refreshes the error log.
    void RedrawStatusList();

    // One tick of the poll timer. Returns the period the timer is to run at
    // next: 15 ms after the first tick.
    int PollTick();
    // Writes the next tick's levels query now (SerialLink::WriteAhead), so
    // that the next tick finds its reply waiting. False when the port is
    // closed or the request did not leave.
    bool AskLevelsAhead();
    bool FirstTickPending() const { return m_firstTick; }
    int SlowCounter() const { return m_slowCounter; }
    int FastCounter() const { return m_fastCounter; }

    // Every query, one exchange each. True when the whole reply came and
    // starts as the reply it answers; otherwise nothing changes.
    bool QueryPresetName(int number);
    bool QueryPresetFileName();
    bool QueryAmplifierName();
    bool QuerySettings();
    bool QueryTemperatures();
    bool QueryLevels();
    bool QueryStatus();
    bool QueryOnTimes();
    bool QueryErrorLog();
    bool QuerySoftware();

    // Exchanges that ended without their reply since the last one answered
    // (or the last Connect), and exchanges answered since the session began:
    // how a poller tells a unit that went away from one slow reply.
    int FailuresInARow() const { return m_failuresInARow; }
    std::uint64_t Answered() const { return m_answered; }

    // Connects and reads everything once (texts, settings, status,
    // temperatures, levels, on-times, error log) for a report made without a
    // window.
    ReadEverythingResult ReadEverything(int portIndex);

private:
    // Sends one query and returns the reply, or nullptr.
    const std::uint8_t* Ask(std::uint8_t command, int parameter, int replyLength);
    // Keeps the name of the first exchange left unanswered since
    // ReadEverything began.
    void NoteUnanswered(const std::string& what);
    void NoteAnswered();

    SerialLink& m_link;
    SessionScope m_scope;
    IDiagView* m_view = nullptr;
    IDiagView m_noView;
    UnitSnapshot m_snapshot;
    int m_slowCounter = 0;
    int m_fastCounter = 0;
    bool m_firstTick = true;
    bool m_softwareRead = false;
    bool m_textsRead = false;
    bool m_errorLogRead = false;
    std::string m_unanswered;
    int m_failuresInARow = 0;
    std::uint64_t m_answered = 0;
};
