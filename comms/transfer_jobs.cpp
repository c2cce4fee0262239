#include "comms/transfer_jobs.h"

#include <algorithm>
#include <cstring>

#include "comms/param_blocks.h"
#include "comms/param_send.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"

namespace {

// Sends one prepared frame and says what became of it.
LinkOutcome SendBody(SerialLink& link, const FrameBody& body)
{
    const std::size_t L = std::min(body.size(), SerialLink::kBufferSize);
    std::memcpy(link.SendBuffer().data(), body.data(), L);
    return SendWriteFrame(link, static_cast<int>(L));
}

FrameBody BodyOf(const PresetRecord& preset, ParamGroup group, int a, int b)
{
    FrameBody body(kMaxWriteFrameBytes, 0);
    body.resize(static_cast<std::size_t>(BuildWriteFrameBody(preset, group, a, b, body.data())));
    return body;
}

} // namespace

std::vector<FrameBody> PresetBodies(const PresetRecord& preset)
{
    std::vector<FrameBody> bodies;
    for (const GroupCall& call : CurrentPresetSequence())
        if (FrameBody body = BodyOf(preset, call.group, call.a, call.b); !body.empty())
            bodies.push_back(std::move(body));
    return bodies;
}

std::vector<StoreFrame> StoreBodies(const CKorvelerDoc& doc, const std::vector<int>& positions)
{
    std::vector<StoreFrame> stores;
    for (const int position : positions) {
        // A slot that names no record has nothing of its own to store.
        if (position < 0 || position >= kPresetCount || doc.RecordOfSlot(position) < 0)
            continue;
        const PresetRecord preset = doc.GetPresetRecord(doc.RecordOfSlot(position));
        stores.push_back({position, BodyOf(preset, ParamGroup::StorePreset, position, 0)});
    }
    return stores;
}

// The recall frame carries only the preset number.
FrameBody RecallPresetBody(int number) { return BodyOf(PresetRecord{}, ParamGroup::RecallPreset, number, 0); }

OnLineRun RunOnLine(SerialLink& link, const std::vector<FrameBody>& frames, LinkJobContext& context)
{
    OnLineRun run;
    run.frames = static_cast<int>(frames.size());
    if (!link.Online()) {
        context.Progress(-1, run.frames); // looking for the unit
        run.failure = ConnectLink(link).failure;
        if (run.failure != IdentifyResult::Ok)
            return run;
    }
    run.connected = true;
    for (int i = 0; i < run.frames; ++i) {
        if (context.Cancelled()) {
            // Part of a preset is no preset: edits must not go on top of it.
            run.cancelled = true;
            link.SetOnline(false);
            return run;
        }
        context.Progress(i, run.frames);
        const LinkOutcome r = SendBody(link, frames[static_cast<std::size_t>(i)]);
        ++run.sent;
        if (r == LinkOutcome::Ok) {
            ++run.acked;
        } else if (r == LinkOutcome::NoReply || r == LinkOutcome::WriteFailed) {
            run.lost = true;
            context.ReportLost(r == LinkOutcome::NoReply ? LinkLoss::WriteNotAcknowledged : LinkLoss::PortError);
            link.SetOnline(false);
            link.SetLost(true);
            return run;
        }
    }
    context.Progress(run.frames, run.frames);
    return run;
}

StoreRunResult RunStoreRun(SerialLink& link, const std::vector<StoreFrame>& stores, LinkJobContext& context,
                           const StoredFn& done)
{
    StoreRunResult run;
    const int count = static_cast<int>(stores.size());
    for (int i = 0; i < count; ++i) {
        const StoreFrame& store = stores[static_cast<std::size_t>(i)];
        if (context.Cancelled()) {
            run.cancelledAt = store.position;
            break;
        }
        context.Progress(i, count);
        if (!link.Online()) {
            // The unit answered at the link's speed for the previous preset.
            const ConnectResult c = ConnectLink(link, i > 0 ? SpeedRetry::Once : SpeedRetry::None);
            if (!c.online) {
                run.failure = c.failure;
                if (i > 0)
                    run.stoppedAt = store.position;
                break;
            }
            run.connected = true;
            // The identify took its time: a Cancel meanwhile keeps the store back.
            if (context.Cancelled()) {
                link.SetOnline(false);
                run.cancelledAt = store.position;
                break;
            }
        }
        run.connected = true;
        const bool acked = SendBody(link, store.body) == LinkOutcome::Ok;
        // Every store ends off line, so the next one starts with an identify.
        link.SetOnline(false);
        (acked ? run.stored : run.notAcked).push_back(store.position);
        if (done)
            done(store.position, acked);
    }
    context.Progress(count, count);
    return run;
}

RecallRun RunRecall(SerialLink& link, const FrameBody& body, LinkJobContext& context)
{
    RecallRun run;
    if (!link.Online()) {
        const ConnectResult c = ConnectLink(link);
        if (!c.online) {
            run.failure = c.failure;
            return run;
        }
    }
    run.connected = true;
    if (context.Cancelled())
        run.cancelled = true;
    else
        run.acked = SendBody(link, body) == LinkOutcome::Ok;
    link.SetOnline(false);
    return run;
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
