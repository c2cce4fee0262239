#include "comms/unit_param_sink.h"

#include <vector>

#include "comms/link_worker.h"
#include "comms/param_blocks.h"
#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/transfer_jobs.h"
#include "comms/unit_link.h"

namespace {

// The frame is built here, from the preset's values at the moment of the
// edit; the link thread only sends it.
void PostGroup(LinkWorker& worker, const PresetRecord& preset, ParamGroup group, int a, int b)
{
    std::vector<std::uint8_t> frame(kMaxWriteFrameBytes, 0);
    const int L = BuildWriteFrameBody(preset, group, a, b, frame.data());
    if (L == 0)
        return;
    frame.resize(static_cast<std::size_t>(L));
    worker.PostFrame({static_cast<int>(group), a, b}, std::move(frame));
}

} // namespace

void CUnitParamSink::SendParamGroup(CKorvelerDoc& doc, ParamGroup group, int a, int b)
{
    if (LinkWorker* worker = m_link.Worker()) {
        // A lost unit gets nothing, but the link thread keeps count of what
        // it misses, so the window can say so.
        if (LinkReady(m_link) || m_link.Lost())
            PostGroup(*worker, CurrentRecord(doc), group, a, b);
        return;
    }
    ::SendParamGroup(m_link, CurrentRecord(doc), group, a, b);
}

void CUnitParamSink::SendCurrentPreset(CKorvelerDoc& doc)
{
    // A pasted channel: the unit is already on line, so no connect here.
    LinkWorker* worker = m_link.Worker();
    if (!LinkReady(m_link) && !(worker && m_link.Lost()))
        return;
    const PresetRecord preset = CurrentRecord(doc);
    if (worker) {
        for (const GroupCall& call : CurrentPresetSequence())
            PostGroup(*worker, preset, call.group, call.a, call.b);
        return;
    }
    SendPresetFrames(m_link, preset, {});
}

bool CUnitParamSink::UnitOnline() const { return m_link.Online(); }
