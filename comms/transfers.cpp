#include "comms/transfers.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/user_prompt.h"
#include "comms/param_send.h"
#include "comms/transfer_jobs.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"
#include "document/preset_ranges.h"
#include "dsp/scales.h"

namespace {

const char* UnitTypeText(int type) { return type == kUnitTypeKV300 ? "Unit Type KV300" : "Unit Type KV200"; }

// Connects when off line, the link set up with the type the document is
// for; returns the type the unit reported when it is not that one, else
// nothing. A unit that was not found, or answered as another device, has
// said so in its own message; only a unit on line reports a type.
std::optional<int> ConnectIfOffline(SerialLink& link, int documentType, SpeedRetry retry = SpeedRetry::None)
{
    if (link.Online())
        return std::nullopt;
    link.SetUnitType(documentType);
    if (!ConnectUnit(link, retry).online)
        return std::nullopt;
    const std::optional<int> reported = link.ReportedUnitType();
    if (!reported || *reported == documentType)
        return std::nullopt;
    return reported;
}

// The user hears of a unit of the other type once, when it happens.
void TellTypeChange(IUserPrompt* prompt, int before, int now)
{
    AskUser(prompt,
            std::string("The unit reports ") + UnitTypeText(now) + ". The document was " + UnitTypeText(before) +
                " and is now " + UnitTypeText(now) + ".",
            MsgIcon::Information);
}

// A unit of the other type changes the document: the document takes the
// type (it is saved and built with it from now on), is marked modified,
// every view (the tool bar's list too) shows the new type at once, and the
// user is told once.
void DocumentTakesType(CKorvelerDoc& doc, int reported)
{
    const int before = doc.UnitType();
    doc.SetUnitType(reported);
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr);
    TellTypeChange(doc.Prompt(), before, reported);
}

// The identify reply sets the unit type the document is saved and built
// with.
void ConnectForDocument(SerialLink& link, CKorvelerDoc& doc, SpeedRetry retry = SpeedRetry::None)
{
    if (const std::optional<int> reported = ConnectIfOffline(link, doc.UnitType(), retry))
        DocumentTakesType(doc, *reported);
}

} // namespace

void NoteReportedUnitType(SerialLink& link, CKorvelerDoc& doc)
{
    AdoptReportedUnitType(link);
    if (const std::optional<int> reported = link.ReportedUnitType(); reported && *reported != doc.UnitType())
        DocumentTakesType(doc, *reported);
}

const std::vector<GroupCall>& CurrentPresetSequence()
{
    static const std::vector<GroupCall> sequence = [] {
        std::vector<GroupCall> s = {
            {ParamGroup::GainZero, 1, 0}, {ParamGroup::GainZero, 2, 0}, {ParamGroup::Delay, 0, 0}};
        for (int out = 1; out <= 2; ++out) {
            s.push_back({ParamGroup::HighPass, out, 0});
            s.push_back({ParamGroup::LowPass, out, 0});
            for (int band = 1; band <= kUnitBands; ++band)
                s.push_back({ParamGroup::PeqBandGroup, out, band});
            s.push_back({ParamGroup::LimiterTimes, out, 0});
            s.push_back({ParamGroup::LimiterLevel, out, 0});
        }
        s.push_back({ParamGroup::Gain, 1, 0});
        s.push_back({ParamGroup::Gain, 2, 0});
        return s;
    }();
    return sequence;
}

TransferResult SendPresetFrames(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress)
{
    if (!LinkReady(link))
        return {};
    // The link thread's On Line, run here: the link is on line, so it sends
    // at once. Its closing step (frames of frames) is no frame to announce.
    InlineJobContext context([&progress](int step, int steps) {
        if (progress && step >= 0 && step < steps)
            progress(TransferProgress{step, steps, -1});
    });
    const OnLineRun run = RunOnLine(link, PresetBodies(preset), context);
    return {run.connected, run.sent, run.acked};
}

TransferResult SendPreset(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress)
{
    const int before = link.UnitType();
    if (const std::optional<int> reported = ConnectIfOffline(link, before))
        TellTypeChange(link.Prompt(), before, *reported);
    return SendPresetFrames(link, preset, progress);
}

TransferResult SendCurrentPreset(SerialLink& link, CKorvelerDoc& doc, const ProgressFn& progress)
{
    ConnectForDocument(link, doc);
    return SendPresetFrames(link, CurrentRecord(doc), progress);
}

TransferResult StorePresetToUnit(SerialLink& link, CKorvelerDoc& doc, int position, SpeedRetry retry)
{
    TransferResult r;
    const std::vector<StoreFrame> store = StoreBodies(doc, {position});
    if (store.empty())
        return r; // no preset memory of the unit, or a slot naming no record
    ConnectForDocument(link, doc, retry);
    if (LinkReady(link)) {
        InlineJobContext context;
        const StoreRunResult run = RunStoreRun(link, store, context);
        r.connected = true;
        r.framesSent = 1;
        r.framesAcked = static_cast<int>(run.stored.size());
    }
    link.SetOnline(false);
    return r;
}

std::string StoreWaitText(int position)
{
    char text[48];
    std::snprintf(text, sizeof text, "Sending Preset %i Data", position);
    return text;
}

StoreRunResult StoreSelectionsToUnit(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions,
                                     const ProgressFn& progress, const StoredFn& done)
{
    ConnectForDocument(link, doc);
    if (!link.Online())
        return {};
    // The link thread's store run, run here on the link just connected; its
    // later connects tell the user nothing, so a unit lost on the way is
    // told once, when the run is over.
    const std::vector<StoreFrame> stores = StoreBodies(doc, positions);
    InlineJobContext context([&progress, &stores](int step, int steps) {
        if (progress && step >= 0 && step < steps)
            progress(TransferProgress{step, steps, stores[static_cast<std::size_t>(step)].position});
    });
    StoreRunResult run = RunStoreRun(link, stores, context, done);
    run.connected = true;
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

namespace {

// "P1", "P1, P3", "P1–P9" (an en dash joins three or more in a row).
std::string PositionList(const std::vector<int>& positions)
{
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

} // namespace

std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run)
{
    std::vector<int> noResponse;
    std::vector<int> cancelled;
    bool stopped = !run.connected;
    bool cancelling = false;
    for (const int p : positions) {
        if (p == run.stoppedAt)
            stopped = true;
        if (p == run.cancelledAt)
            cancelling = true;
        const bool handled = std::find(run.stored.begin(), run.stored.end(), p) != run.stored.end() ||
                             std::find(run.notAcked.begin(), run.notAcked.end(), p) != run.notAcked.end();
        if (cancelling && !handled)
            cancelled.push_back(p);
        else if (stopped && !handled)
            noResponse.push_back(p);
    }
    std::string text;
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

std::string NamesStoredWithQuestionMarks(const CKorvelerDoc& doc, const std::vector<int>& positions)
{
    std::vector<int> misfits;
    for (const int p : positions) {
        const int record = doc.RecordOfSlot(p);
        if (record >= 0 && !NameFitsUnit(doc.GetNamePtr(record)))
            misfits.push_back(p);
    }
    if (misfits.empty())
        return {};
    return "Names with characters a unit cannot store, stored with '?' in their place: " + PositionList(misfits) + ".";
}
