/*
 * Runs the diagnostic exchange with one unit over a SerialLink: an identify on connect, then fixed
 * queries whose replies are decoded into one UnitSnapshot, with the view told after each piece
 * what to redraw. Ask is the shared path of the queries. It sends, checks the start byte of the
 * reply, and counts answered and unanswered exchanges, which the poller reads to tell when a unit
 * has gone silent. PollTick spreads the queries over ticks with two counters, while OnConnect and
 * ReadEverything read the software, the texts and the error log in one pass.
 */
#include "diag/core/diag_session.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/unit_type.h"
#include "comms/texts/link_texts.h"
#include "comms/unit_link.h"

namespace {
// Each query waits one second beyond the reply's own allowance: the unit may
// be busy with its audio when asked.
constexpr int kQueryExtraSeconds = 1;
// A query that fails is not sent again within the same call.
constexpr int kQueryAttempts = 1;

// Counters of the poll: status every 21 ticks, temperatures, settings and
// on-times every 201. "Connect" sets them past their limits so that the next
// tick reads everything.
constexpr int kSlowLimit = 200;
constexpr int kFastLimit = 20;
// Worked example: after a connect the fast counter is 22, which is above 20, so the first PollTick
// asks the status, sets the counter to 0 and then increments it to 1. The counter is therefore 1
// right after each status read, and the status is asked again 21 ticks later.
constexpr int kSlowAfterConnect = 202;
constexpr int kFastAfterConnect = 22;

// Widths of the names before they are read: the fields show blanks rather
// than an old name when a query fails.
constexpr int kPresetNameBlanks = 21;
constexpr int kLongTextBlanks = 45;
// This differs from every flag value except all sixteen bits set, so the next RedrawStatusList
// draws the list.
constexpr std::uint16_t kAllFlagsShown = 0xFFFF;

// A query as the messages name it: its name, and the preset number of a
// preset name query.
std::string QueryTitle(std::uint8_t command, int parameter)
{
    switch (command) {
    case kQueryPresetFileName: return "QueryPresetFileName";
    case kQueryPresetName: return "QueryPresetName " + std::to_string(parameter);
    case kQuerySettings: return "QuerySettings";
    case kQueryAmplifierName: return "QueryAmplifierName";
    case kQueryTemperatures: return "QueryTemperatures";
    case kQueryLevels: return "QueryLevels";
    case kQueryStatus: return "QueryStatus";
    case kQueryOnTimes: return "QueryOnTimes";
    case kQueryErrorLog: return "QueryErrorLog";
    default: break;
    }
    // An unknown command falls back to its number: command 42 gives "query 42".
    return "query " + std::to_string(command);
}
} // namespace

void ResetDiagnosticLink(SerialLink& link)
{
    // Leaves the link closed and offline with no reported unit type, so the next identify starts
    // from baud index 0 with nothing carried over.
    link.SetProfile(kDiagnosticLink);
    link.ClosePort();
    link.SetConnectionType(1);
    link.SetBaudIndex(0);
    link.SetReportedUnitType(std::nullopt);
    link.SetReplySums(ReplySums::NotChecked);
    link.SetOnline(false);
}

void ResetDiagnosticLinkValues(SerialLink& link)
{
    ResetDiagnosticLink(link);
    link.SetUnitType(kUnitTypeKV200);
}

CDiagSession::CDiagSession(SerialLink& link, SessionScope scope) : m_link(link), m_scope(scope), m_view(&m_noView) {}

IdentifyResult CDiagSession::DiagIdentify()
{
    const IdentifyResult r = IdentifyUnit(m_link);
    // Only a Program-scope session adopts the reported type into the link. In any other scope the
    // snapshot takes the reported code when there is one and keeps its old code otherwise.
    if (m_scope == SessionScope::Program) {
        AdoptReportedUnitType(m_link);
        m_snapshot.unitTypeCode = m_link.UnitType();
    } else if (const std::optional<int> code = m_link.ReportedUnitType()) {
        m_snapshot.unitTypeCode = *code;
    }
    return r;
}

IdentifyResult CDiagSession::OnConnect(int portIndex)
{
    // The software texts are reset before identifying, so a failed connect leaves the not-found
    // text in place.
    m_snapshot.softwareDataA = kUnitNotFoundText;
    m_snapshot.softwareDataB.clear();
    // These are cleared so that ReadEverything sees only what this connect read.
    m_softwareRead = m_textsRead = m_errorLogRead = false;
    m_failuresInARow = 0;
    // Only the Program scope moves the link to portIndex; any other scope ignores the index.
    if (m_scope == SessionScope::Program)
        m_link.SetPortIndex(portIndex);
    const IdentifyResult r = DiagIdentify();
    if (r == IdentifyResult::Ok) {
        // Setting every flag as shown and both counters past their limits makes the next tick read
        // the status, temperatures, settings and on-times, and draw the status list.
        m_snapshot.lastShownFlags = kAllFlagsShown;
        m_slowCounter = kSlowAfterConnect;
        m_fastCounter = kFastAfterConnect;
        // Read before the next exchange overwrites the receive buffer.
        m_snapshot.softwareDataB = HardwareText(m_link.ReceiveBuffer().data());
        m_softwareRead = QuerySoftware();
        m_textsRead = ReadUnitTexts();
        m_errorLogRead = RefreshErrorLog();
    }
    // This is called whether or not the unit was found, so the view shows either the texts just
    // read or the not-found text.
    m_view->ShowSoftwareTexts();
    return r;
}

bool CDiagSession::QuerySoftware()
{
    if (!m_link.IsOpen())
        return false;
    const LinkOutcome r = SendSoftwareRequest(m_link);
    const std::uint8_t* b = m_link.ReceiveBuffer().data();
    // A reply that starts with some other frame's byte counts as unanswered, the same as a
    // timeout. A closed port counts neither way.
    if (r != LinkOutcome::Ok || b[0] != StartByte(FrameStart::SoftwareReply)) {
        NoteUnanswered("the software request");
        return false;
    }
    NoteAnswered();
    m_snapshot.softwareDataA = UnitText(b + kSoftwareTextStart, kSoftwareChars);
    return true;
}

const std::uint8_t* CDiagSession::Ask(std::uint8_t command, int parameter, int replyLength)
{
    // Before a unit was found the port is closed and nothing is asked.
    if (!m_link.IsOpen())
        return nullptr;
    std::optional<std::uint8_t> p;
    // A negative parameter means the query has none, so std::nullopt is sent.
    if (parameter >= 0)
        p = static_cast<std::uint8_t>(parameter);
    const LinkOutcome r = SendQuery(m_link, command, p, replyLength, kQueryAttempts, kQueryExtraSeconds);
    const std::uint8_t* b = m_link.ReceiveBuffer().data();
    // Bytes that still do not start as a reply after the link realigned them
    // are line noise, not unit data.
    if (r != LinkOutcome::Ok || b[0] != StartByte(FrameStart::QueryReply)) {
        NoteUnanswered(QueryTitle(command, parameter));
        return nullptr;
    }
    NoteAnswered();
    return b;
}

void CDiagSession::NoteAnswered()
{
    m_failuresInARow = 0;
    // m_answered only grows. The poller compares it before and after a step to learn whether
    // anything was answered.
    ++m_answered;
}

void CDiagSession::NoteUnanswered(const std::string& what)
{
    ++m_failuresInARow;
    // Only the first title is kept. ReadEverything clears it before each run; PollTick never does.
    if (m_unanswered.empty())
        m_unanswered = what;
}

bool CDiagSession::QueryPresetName(int number)
{
    const std::uint8_t* b = Ask(kQueryPresetName, number, kPresetNameReplyLength);
    if (!b)
        return false;
    // The name is copied only when byte 7 is 1. Any other value leaves the blanks that
    // ReadUnitTexts wrote, yet the query still counts as answered. Number 1 fills index 0.
    if (b[7] == 1)
        m_snapshot.presetNames[static_cast<std::size_t>(number - 1)] = UnitText(b + 8, kPresetNameChars);
    return true;
}

bool CDiagSession::QueryPresetFileName()
{
    const std::uint8_t* b = Ask(kQueryPresetFileName, kLongTextParameter, kLongTextReplyLength);
    if (b)
        m_snapshot.presetFileName = UnitText(b + 7, kLongTextChars);
    return b != nullptr;
}

bool CDiagSession::QueryAmplifierName()
{
    const std::uint8_t* b = Ask(kQueryAmplifierName, kLongTextParameter, kLongTextReplyLength);
    if (b)
        m_snapshot.amplifierName = UnitText(b + 7, kLongTextChars);
    return b != nullptr;
}

bool CDiagSession::QuerySettings()
{
    const std::uint8_t* b = Ask(kQuerySettings, -1, kSettingsReplyLength);
    if (b)
        DecodeSettings(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::QueryTemperatures()
{
    const std::uint8_t* b = Ask(kQueryTemperatures, -1, static_cast<int>(kTemperaturesReplyLength));
    if (b)
        DecodeDiagTemperatures(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::QueryLevels()
{
    const std::uint8_t* b = Ask(kQueryLevels, -1, static_cast<int>(kLevelsReplyLength));
    if (b)
        DecodeDiagLevels(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::AskLevelsAhead()
{
    // This only writes the levels query; its reply is left for the next tick to read.
    return m_link.IsOpen() && WriteQueryAhead(m_link, kQueryLevels, std::nullopt) == LinkOutcome::Ok;
}

bool CDiagSession::QueryStatus()
{
    const std::uint8_t* b = Ask(kQueryStatus, -1, kStatusReplyLength);
    if (b)
        DecodeStatus(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::QueryOnTimes()
{
    const std::uint8_t* b = Ask(kQueryOnTimes, -1, kOnTimesReplyLength);
    if (b)
        DecodeOnTimes(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::QueryErrorLog()
{
    const std::uint8_t* b = Ask(kQueryErrorLog, -1, kErrorLogReplyLength);
    if (b)
        DecodeErrorLog(b, m_snapshot);
    return b != nullptr;
}

bool CDiagSession::ReadUnitTexts()
{
    bool all = true;
    for (int i = 0; i < kUnitPresetCount; ++i) {
        // Blanks go in before each query, so a failed query shows blanks rather than an older
        // name.
        m_snapshot.presetNames[static_cast<std::size_t>(i)] = std::string(kPresetNameBlanks, ' ');
        // The query comes first in the && so that every preset is asked, even after an earlier one
        // failed.
        all = QueryPresetName(i + 1) && all;
    }
    m_snapshot.presetFileName = std::string(kLongTextBlanks, ' ');
    all = QueryPresetFileName() && all;
    m_snapshot.amplifierName = std::string(kLongTextBlanks, ' ');
    all = QueryAmplifierName() && all;
    m_view->ShowUnitTexts();
    return all;
}

bool CDiagSession::RefreshErrorLog()
{
    // The view's error list is refilled even when the query failed.
    const bool ok = QueryErrorLog();
    m_view->FillErrorList();
    return ok;
}

void CDiagSession::RedrawStatusList()
{
    const std::uint16_t flags = m_snapshot.statusFlags;
    // Equal flags draw nothing, so the view hears only of a change.
    if (flags == m_snapshot.lastShownFlags)
        return;
    m_view->ShowStatusList(StatusLines(flags, PortOpen()));
    // A change to a nonzero value also reads the error log again; a change back to 0 does not.
    if (flags != 0)
        RefreshErrorLog();
    m_snapshot.lastShownFlags = flags;
}

int CDiagSession::PollTick()
{
    const bool first = m_firstTick;
    // The first tick draws every meter and list once, from whatever the snapshot holds, before the
    // slow and fast queries below.
    if (first) {
        m_view->DrawTemperatureMeter();
        m_view->DrawModulationMeter();
        RedrawStatusList();
        QueryOnTimes();
        m_view->ShowOnTimes();
        RefreshErrorLog();
    }

    // The levels are asked on every tick. The meters are drawn when the query was answered, and on
    // the first tick regardless.
    if (QueryLevels() || first)
        m_view->DrawLevelMeters();

    if (m_slowCounter > kSlowLimit) {
        QueryTemperatures();
        QuerySettings();
        m_view->DrawTemperatureMeter();
        QueryOnTimes();
        m_view->ShowOnTimes();
        m_slowCounter = 0;
    }
    ++m_slowCounter;

    if (m_fastCounter > kFastLimit) {
        QueryStatus();
        m_view->DrawModulationMeter();
        RedrawStatusList();
        m_fastCounter = 0;
    }
    ++m_fastCounter;

    m_firstTick = false;
    // The return value is the delay before the next tick.
    return kPollPeriodMs;
}

ReadEverythingResult CDiagSession::ReadEverything(int portIndex)
{
    // Cleared so that the message names the first failure of this run only.
    m_unanswered.clear();
    ReadEverythingResult result;
    result.identify = OnConnect(portIndex);
    if (result.identify != IdentifyResult::Ok) {
        result.end = ReadEverythingEnd::UnitNotFound;
        // Only a port failure carries the port's own open error.
        if (result.identify == IdentifyResult::PortFailure)
            result.portError = m_link.LastOpenError();
        return result;
    }
    // Every query is asked once, in this order, whatever became of the others.
    const bool read[] = {QuerySettings(), QueryStatus(), QueryTemperatures(), QueryLevels(), QueryOnTimes()};
    // OnConnect's three results count too, so a failed preset name or error log gives NoReply even
    // when all five queries here answered.
    const bool all = m_softwareRead && m_textsRead && m_errorLogRead &&
                     std::all_of(std::begin(read), std::end(read), [](bool ok) { return ok; });
    if (!all) {
        result.end = ReadEverythingEnd::NoReply;
        result.unanswered = m_unanswered;
        return result;
    }
    // Only a full read marks the flags just read as shown; after NoReply the list is drawn at the
    // next status check.
    m_snapshot.lastShownFlags = m_snapshot.statusFlags;
    return result;
}

std::string ReadEverythingText(const ReadEverythingResult& result)
{
    switch (result.end) {
    case ReadEverythingEnd::Read: return {};
    case ReadEverythingEnd::NoReply:
        // The first query left unanswered, by its own name.
        return "No reply to " + (result.unanswered.empty() ? std::string("a query") : result.unanswered);
    case ReadEverythingEnd::UnitNotFound: break;
    }
    // An unfound unit gets the not-found text followed by the reason taken from the identify
    // result; Ok adds nothing.
    std::string text = kUnitNotFoundText;
    switch (result.identify) {
    case IdentifyResult::PortFailure:
        text += std::string(": ") + kCannotOpenPortText + " " + PortErrorText(result.portError);
        break;
    case IdentifyResult::NoResponse: text += ": no reply at 2400, 115200 or 38400 baud"; break;
    case IdentifyResult::BadResponse: text += ": the identify reply is malformed"; break;
    case IdentifyResult::WrongDevice: text += ": the device is not a Korvel amplifier"; break;
    case IdentifyResult::Ok: break;
    }
    return text;
}
