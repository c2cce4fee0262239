/*
 * Builds write frames from a document's presets and sends them through the rack runner's steps.
 * RackSend and RackRecall open the port and identify the unit first, then put the unit type it
 * reported into their frames. Store frames are made ahead of time with type 0; RackStoreFrames
 * later writes each unit's own type and checksum into them.
 */
#include "comms/rack_preset_jobs.h"

#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "document/korveler_doc.h"

namespace {

// The record a slot names; a slot that names none (the callers refuse those)
// gives the current preset, as making it current used to.
PresetRecord SlotRecord(const CKorvelerDoc& doc, int slot)
{
    const int record = doc.RecordOfSlot(slot);
    return doc.GetPresetRecord(record >= 0 ? record : doc.currentPreset);
}

} // namespace

RackJobResult RackSend(SerialLink& link, CKorvelerDoc& doc, int slot)
{
    RackJobResult result;
    if (!RackOpenAndIdentify(link, result))
        return result;
    const PresetRecord preset = SlotRecord(doc, slot);
    // Every frame in the sequence is sent even after one goes unacknowledged. The count comparison
    // afterwards turns any miss into NotAcknowledged.
    for (const GroupCall& c : CurrentPresetSequence())
        RackSendFrame(link, BuildWriteFrame(preset, c.group, c.a, c.b, result.unitType), result);
    if (result.framesAcked != result.framesSent)
        result.step = RackStep::NotAcknowledged;
    return result;
}

std::vector<RackStoreFrame> MakeRackStoreFrames(CKorvelerDoc& doc, const std::vector<int>& positions)
{
    std::vector<RackStoreFrame> frames;
    for (int slot : positions)
        frames.push_back({slot, BuildWriteFrame(SlotRecord(doc, slot), ParamGroup::StorePreset, slot, 0, 0)});
    return frames;
}

RackJobResult RackStore(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions)
{
    return RackStoreFrames(link, MakeRackStoreFrames(doc, positions));
}

RackJobResult RackRecall(SerialLink& link, int number)
{
    RackJobResult result;
    if (!RackOpenAndIdentify(link, result))
        return result;
    // A recall frame carries only its number.
    if (!RackSendFrame(link, BuildWriteFrame(PresetRecord{}, ParamGroup::RecallPreset, number, 0, result.unitType),
                       result))
        result.step = RackStep::NotAcknowledged;
    return result;
}
