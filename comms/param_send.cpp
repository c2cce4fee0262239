/*
 * Builds write frames for one parameter group from a preset record and sends them. Every group but
 * RecallPreset goes through BuildParamGroup, and RecallPreset's single byte is placed here
 * unpacked. BuildWriteFrame finishes a complete frame in its own buffer, while SendParamGroup
 * builds straight into the link's send buffer and succeeds only on the unit's acknowledge.
 */
#include "comms/param_send.h"

#include "comms/framing.h"
#include "comms/param_blocks.h"
#include "comms/serial_link.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"

int BuildWriteFrameBody(const PresetRecord& preset, ParamGroup group, int a, int b, std::uint8_t* frame)
{
    if (group != ParamGroup::RecallPreset)
        return BuildParamGroup(preset, group, a, b, frame);
    frame[4] = kFrameMark4;
    frame[5] = kFrameMark5;
    frame[6] = WriteKindByte(WriteKind::PresetRecall);
    // Preset numbers 1..10; every frame byte but the start byte stays below 0x80.
    frame[7] = static_cast<std::uint8_t>(a & 0x7F);
    // Bytes 4..7 make up the whole recall body, so L is 8.
    return 8;
}

std::vector<std::uint8_t> BuildWriteFrame(const PresetRecord& preset, ParamGroup group, int a, int b, int unitTypeCode)
{
    // Sized for the largest frame so any group fits; FinishWriteFrame's returned length trims it.
    std::vector<std::uint8_t> frame(kMaxWriteFrameBytes, 0);
    const int L = BuildWriteFrameBody(preset, group, a, b, frame.data());
    if (L == 0)
        return {};
    frame.resize(static_cast<std::size_t>(FinishWriteFrame(frame.data(), L, unitTypeCode)));
    return frame;
}

std::vector<std::uint8_t> BuildStoreFrame(const PresetRecord& preset, int slot, int unitTypeCode)
{
    return BuildWriteFrame(preset, ParamGroup::StorePreset, slot, 0, unitTypeCode);
}

PresetRecord CurrentRecord(const CKorvelerDoc& doc) { return doc.GetPresetRecord(doc.currentPreset); }

bool SendParamGroup(SerialLink& link, const PresetRecord& preset, ParamGroup group, int a, int b)
{
    if (!LinkReady(link))
        return false;
    const int L = BuildWriteFrameBody(preset, group, a, b, link.SendBuffer().data());
    if (L == 0)
        return false;
    return SendWriteFrame(link, L) == LinkOutcome::Ok;
}
