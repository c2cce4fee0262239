#include "comms/windows/unit_link_setup.h"

#include "comms/unit_param_sink.h"

CProgramUnitLink::CProgramUnitLink()
{
    m_link.SetPort(&m_port);
    m_thread = std::make_unique<CLinkThread>(m_link, m_port);
}

CProgramUnitLink::~CProgramUnitLink()
{
    m_thread.reset();
    m_link.ClosePort();
}
