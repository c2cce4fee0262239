/*
 * Wraps the link's connect, store and recall jobs for callers on their own thread, and turns the
 * codes these return into messages for the user. ConnectUnit toggles the link: on line goes off
 * line, and off line connects. It adopts the reported unit type unless the port failed, and tells
 * any failure through TellConnectFailure. Document transfers connect through ConnectForDocument,
 * so the document follows a unit of the other type and the user hears of it once. Store and recall
 * run the link-thread jobs inline and leave the link off line afterwards, and the summary texts
 * join runs of positions through PositionList.
 */
#include "comms/texts/telling_link.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/user_prompt.h"
#include "comms/param_send.h"
#include "comms/texts/link_texts.h"
#include "comms/transfer_jobs.h"
#include "document/korveler_doc.h"

namespace {

// The user hears of a unit of the other type once, when it happens.
void TellTypeChange(IUserPrompt* prompt, const UnitTypeChange& change)
{
    AskUser(prompt, UnitTypeChangeText(change.before, change.now), MsgIcon::Information);
}

// Connects when off line, the link set up with the type the document is
// for; the document takes a type its unit reports otherwise. A unit that was
// not found, or answered as another device, has said so in its own message.
void ConnectForDocument(SerialLink& link, CKorvelerDoc& doc, SpeedRetry retry = SpeedRetry::None)
{
    // An already connected link is left alone, so neither the link's nor the document's type is
    // checked again.
    if (link.Online())
        return;
    // The link starts from the document's type; a different type the unit reports is handed to the
    // document afterwards.
    link.SetUnitType(doc.UnitType());
    if (ConnectUnit(link, retry).online)
        NoteReportedUnitType(link, doc);
}

} // namespace

void TellConnectFailure(const SerialLink& link, IdentifyResult failure)
{
    // Only a port that would not open has a system reason. Other failures show the message with an
    // empty detail line.
    const std::string detail =
        failure == IdentifyResult::PortFailure ? PortErrorText(link.LastOpenError()) : std::string();
    AskUser(link.Prompt(), LinkMessageText(failure), MsgIcon::Warning, MsgButtons::Ok, detail);
}

void NoteReportedUnitType(SerialLink& link, CKorvelerDoc& doc)
{
    // Nothing is shown unless DocumentFollowsUnit returns a change.
    if (const std::optional<UnitTypeChange> change = DocumentFollowsUnit(link, doc))
        TellTypeChange(doc.Prompt(), *change);
}

ConnectResult ConnectUnit(SerialLink& link, SpeedRetry retry)
{
    if (link.Online()) {
        // This is the off half of the toggle: the port is closed and a default ConnectResult is
        // returned without any identify.
        link.OpenPort(0);
        link.SetOnline(false);
        return {};
    }
    const ConnectResult result = ConnectLink(link, retry);
    // After a port failure no unit answered, so there is no reported type to adopt.
    if (result.failure != IdentifyResult::PortFailure)
        AdoptReportedUnitType(link);
    // Failures are told here, so callers of ConnectUnit show no message of their own.
    if (!result.online)
        TellConnectFailure(link, result.failure);
    return result;
}

bool ApplyPortChoice(SerialLink& link, int type, int chosenPort, int chosenBaud)
{
    const bool open = OpenChosenPort(link, type, chosenPort, chosenBaud);
    // Only connection type 1 tells the user of a port that would not open. Any other type just
    // returns false.
    if (!open && type == 1)
        AskUser(link.Prompt(), kCannotOpenPortText, MsgIcon::Warning, MsgButtons::Ok,
                PortErrorText(link.LastOpenError()));
    return open;
}

TransferResult SendPreset(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress)
{
    // The type is read before connecting so that the unit's reported type can be compared with
    // what the link held.
    const int before = link.UnitType();
    // An on line link skips both the connect and the type check. After a failed connect, which
    // ConnectUnit already told, SendPresetFrames returns an empty result because LinkReady is
    // false.
    if (!link.Online() && ConnectUnit(link).online) {
        if (const std::optional<int> reported = link.ReportedUnitType(); reported && *reported != before)
            TellTypeChange(link.Prompt(), UnitTypeChange{before, *reported});
    }
    return SendPresetFrames(link, preset, progress);
}

TransferResult SendCurrentPreset(SerialLink& link, CKorvelerDoc& doc, const ProgressFn& progress)
{
    ConnectForDocument(link, doc);
    // RunOnLine does not take the link off line on success, so later edits can go straight to the
    // unit.
    return SendPresetFrames(link, CurrentRecord(doc), progress);
}

TransferResult StorePresetToUnit(SerialLink& link, CKorvelerDoc& doc, int position, SpeedRetry retry)
{
    TransferResult r;
    const std::vector<StoreFrame> store = StoreBodies(doc, {position});
    // StoreBodies drops positions outside the unit's slots and slots naming no record. An empty
    // list returns an empty result without connecting.
    if (store.empty())
        return r; // no preset memory of the unit, or a slot naming no record
    ConnectForDocument(link, doc, retry);
    // A failed connect was already told by ConnectUnit, and the result stays unconnected.
    if (LinkReady(link)) {
        InlineJobContext context;
        const StoreRunResult run = RunStoreRun(link, store, context);
        r.connected = true;
        // store holds a single frame, so framesAcked is 1 when that position ended in run.stored
        // and 0 otherwise.
        r.framesSent = 1;
        r.framesAcked = static_cast<int>(run.stored.size());
    }
    // The link goes off line even when nothing was sent, so the next store starts with a new
    // identify.
    link.SetOnline(false);
    return r;
}

StoreRunResult StoreSelectionsToUnit(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions,
                                     const ProgressFn& progress, const StoredFn& done)
{
    ConnectForDocument(link, doc);
    // ConnectUnit has already told a failed connect. The empty run reports connected as false.
    if (!link.Online())
        return {};
    // The link thread's store run, run here on the link just connected; its
    // later connects tell nothing themselves, so a unit lost on the way is
    // told once, when the run is over.
    const std::vector<StoreFrame> stores = StoreBodies(doc, positions);
    // The looking-for-unit step (-1) and the closing call with step equal to steps are filtered
    // out. step indexes stores, so progress names the slot: positions {2, 5} report 5 at step 1.
    InlineJobContext context([&progress, &stores](int step, int steps) {
        if (progress && step >= 0 && step < steps)
            progress(TransferProgress{step, steps, stores[static_cast<std::size_t>(step)].position});
    });
    StoreRunResult run = RunStoreRun(link, stores, context, done);
    // The link was on line before the run, so connected holds even if the run never reconnects.
    run.connected = true;
    // The run's own reconnects tell nothing, so a failure is adopted and told once here.
    if (run.failure != IdentifyResult::Ok) {
        if (run.failure != IdentifyResult::PortFailure)
            AdoptReportedUnitType(link);
        TellConnectFailure(link, run.failure);
    }
    return run;
}

TransferResult RecallUnitPreset(SerialLink& link, CKorvelerDoc& doc, int number)
{
    TransferResult r;
    ConnectForDocument(link, doc);
    if (LinkReady(link)) {
        InlineJobContext context;
        const RecallRun run = RunRecall(link, RecallPresetBody(number), context);
        r.connected = true;
        r.framesSent = 1;
        r.framesAcked = run.acked ? 1 : 0;
    }
    link.SetOnline(false);
    return r;
}

std::string NamesStoredWithQuestionMarks(const CKorvelerDoc& doc, const std::vector<int>& positions)
{
    return QuestionMarkNamesText(MisfitNamePositions(doc, positions));
}

std::string StoreWaitText(int position)
{
    char text[48];
    // 48 bytes hold the fixed words plus any int.
    std::snprintf(text, sizeof text, "Sending Preset %i Data", position);
    return text;
}

namespace {

// "P1", "P1, P3", "P1–P9" (an en dash joins three or more in a row).
std::string PositionList(const std::vector<int>& positions)
{
    // Joins each run of consecutive ascending values. {1,2,3,5,6,8} gives "P1–P3" (i=0, j=2), then
    // ", P5, P6" (i=3, j=4), then ", P8", because a pair stays comma-separated. The input is not
    // sorted here, and an empty list gives "".
    std::string text;
    for (std::size_t i = 0; i < positions.size();) {
        std::size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += "P" + std::to_string(positions[i]);
        if (j >= i + 2)
            text += "\u2013P" + std::to_string(positions[j]);
        else if (j == i + 1)
            text += ", P" + std::to_string(positions[j]);
        i = j + 1;
    }
    return text;
}

bool Contains(const std::vector<int>& list, int p) { return std::find(list.begin(), list.end(), p) != list.end(); }

} // namespace

std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run)
{
    std::vector<int> noResponse;
    std::vector<int> cancelled;
    // A run that never connected counts every unhandled position as "no response".
    bool stopped = !run.connected;
    bool cancelling = false;
    // The walk follows the caller's order, and stoppedAt and cancelledAt switch a flag on from
    // their position onward. Positions already stored or not acknowledged are listed on their own
    // lines, and cancelling wins over stopped.
    for (const int p : positions) {
        if (p == run.stoppedAt)
            stopped = true;
        if (p == run.cancelledAt)
            cancelling = true;
        const bool handled = Contains(run.stored, p) || Contains(run.notAcked, p);
        if (cancelling && !handled)
            cancelled.push_back(p);
        else if (stopped && !handled)
            noResponse.push_back(p);
    }
    std::string text;
    // Each sentence appears only when its list is non-empty, with a newline before all but the
    // first.
    if (!run.stored.empty())
        text += "Stored " + PositionList(run.stored) + ".";
    if (!run.notAcked.empty())
        text +=
            std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(run.notAcked) + ": not acknowledged.";
    if (!noResponse.empty())
        text += std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(noResponse) + ": no response.";
    if (!cancelled.empty())
        text += std::string(text.empty() ? "" : "\n") + "Not stored " + PositionList(cancelled) + ": cancelled.";
    return text;
}

std::string QuestionMarkNamesText(const std::vector<int>& misfits)
{
    // An empty list returns an empty string, so a caller can skip the warning.
    if (misfits.empty())
        return {};
    return "Names with characters a unit cannot store, stored with '?' in their place: " + PositionList(misfits) + ".";
}
