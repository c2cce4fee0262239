#include "comms/transfers.h"

#include <cstdio>

#include "comms/param_send.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"
#include "dsp/scales.h"

namespace {

constexpr int kUnitPresets = 10;

void ConnectIfOffline(SerialLink& link)
{
    if (!link.Online())
        ConnectUnit(link);
}

// One acknowledged-or-not write of a transfer.
void Count(TransferResult& r, bool acked)
{
    ++r.framesSent;
    if (acked)
        ++r.framesAcked;
}

} // namespace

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
    TransferResult r;
    if (!LinkReady(link))
        return r;
    r.connected = true;
    const auto& seq = CurrentPresetSequence();
    const int frames = static_cast<int>(seq.size());
    for (int i = 0; i < frames; ++i) {
        if (progress)
            progress(TransferProgress{i, frames, -1});
        Count(r, SendParamGroup(link, preset, seq[static_cast<std::size_t>(i)].group,
                                seq[static_cast<std::size_t>(i)].a, seq[static_cast<std::size_t>(i)].b));
    }
    return r;
}

TransferResult SendPreset(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress)
{
    ConnectIfOffline(link);
    if (!LinkReady(link))
        return {};
    return SendPresetFrames(link, preset, progress);
}

TransferResult SendCurrentPreset(SerialLink& link, CKorvelerDoc& doc, const ProgressFn& progress)
{
    return SendPreset(link, CurrentRecord(doc), progress);
}

TransferResult StorePresetToUnit(SerialLink& link, CKorvelerDoc& doc, int position)
{
    TransferResult r;
    // A slot that names no record has nothing of its own to store.
    if (position < 0 || position >= kUnitPresets || doc.RecordOfSlot(position) < 0)
        return r;
    const PresetRecord preset = doc.GetPresetRecord(doc.RecordOfSlot(position));
    ConnectIfOffline(link);
    if (LinkReady(link)) {
        r.connected = true;
        Count(r, SendParamGroup(link, preset, ParamGroup::StorePreset, position, 0));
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
                                     const ProgressFn& progress)
{
    StoreRunResult run;
    ConnectIfOffline(link);
    if (!link.Online())
        return run;
    run.connected = true;
    const int count = static_cast<int>(positions.size());
    for (int i = 0; i < count; ++i) {
        const int position = positions[static_cast<std::size_t>(i)];
        if (position < 0 || position >= kUnitPresets)
            continue; // the unit has no such preset memory
        if (progress)
            progress(TransferProgress{i, count, position});
        const TransferResult r = StorePresetToUnit(link, doc, position);
        if (!r.connected) {
            run.stoppedAt = position;
            break;
        }
        (r.framesAcked == 1 ? run.stored : run.notAcked).push_back(position);
    }
    return run;
}

TransferResult RecallUnitPreset(SerialLink& link, int number)
{
    TransferResult r;
    ConnectIfOffline(link);
    if (LinkReady(link)) {
        r.connected = true;
        // The recall frame carries only the preset number.
        Count(r, SendParamGroup(link, PresetRecord{}, ParamGroup::RecallPreset, number, 0));
    }
    link.SetOnline(false);
    return r;
}
