#include "comms/windows/unit_link_setup.h"

#include "comms/qt/port_factory.h"
#include "comms/unit_param_sink.h"

CProgramUnitLink::CProgramUnitLink()
{
    // The first open makes the port, on the thread that opens it.
    m_link.SetPortMaker([this](const std::string& name) { return MakePort(name); });
    m_thread = std::make_unique<CLinkThread>(m_link, CLinkThread::PortHandOver::LinkPort);
}

CProgramUnitLink::~CProgramUnitLink()
{
    m_thread.reset();
    m_link.ClosePort();
}

IBytePort* CProgramUnitLink::MakePort(const std::string& name)
{
    m_port = MakeNamedPort(name);
    return m_port.get();
}
