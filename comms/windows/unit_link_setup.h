#pragma once
// The unit link of the preset manager: the port, the link over it and the
// link as the document's parameter sink, so that every edit reaches the
// unit while it is on line. The program creates one at start-up and hands
// its link to the windows that talk to the unit; tests create their own.
//
// The link makes its port from the name it holds (SerialLink::NamedPort): an
// empty name is the port list position SerialLink::PortIndex on the serial adapter,
// anything else goes through the port factory (a network serial server, a
// device path).
#include <memory>
#include <string>

#include "comms/qt/link_thread.h"
#include "comms/serial_link.h"
#include "comms/unit_param_sink.h"

class CProgramUnitLink {
public:
    // Needs the QCoreApplication.
    CProgramUnitLink();
    // Closes the port.
    ~CProgramUnitLink();
    CProgramUnitLink(const CProgramUnitLink&) = delete;
    CProgramUnitLink& operator=(const CProgramUnitLink&) = delete;

    SerialLink& Link() { return m_link; }
    IBytePort* Port() const { return m_port.get(); }
    // The parameter sink the program hands to its document.
    IParamSink& Sink() { return m_sink; }

private:
    IBytePort* MakePort(const std::string& name);

    std::unique_ptr<IBytePort> m_port;
    SerialLink m_link;
    CUnitParamSink m_sink{m_link};
    // Every exchange of the running program goes through this thread.
    std::unique_ptr<CLinkThread> m_thread;
};
