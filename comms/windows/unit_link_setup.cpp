#include "comms/windows/unit_link_setup.h"

#include "comms/unit_param_sink.h"
#include "document/param_sink.h"

CProgramUnitLink::CProgramUnitLink()
{
    m_link.SetPort(&m_port);
    if (!GetParamSink())
        SetParamSink(&m_sink);
}

CProgramUnitLink::~CProgramUnitLink()
{
    if (GetParamSink() == &m_sink)
        SetParamSink(nullptr);
    m_link.ClosePort();
}
