#include "comms/unit_param_sink.h"

#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"

void CUnitParamSink::SendParamGroup(CKorvelerDoc& doc, ParamGroup group, int a, int b)
{
    ::SendParamGroup(m_link, CurrentRecord(doc), group, a, b);
}

void CUnitParamSink::SendCurrentPreset(CKorvelerDoc& doc)
{
    // A pasted channel: the unit is already on line, so no connect here.
    if (LinkReady(m_link))
        SendPresetFrames(m_link, CurrentRecord(doc), {});
}

bool CUnitParamSink::UnitOnline() const { return m_link.Online(); }
