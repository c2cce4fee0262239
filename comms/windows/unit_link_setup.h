#pragma once
// The unit link of the preset manager: the serial port, the link over it and
// the link as the document's parameter sink, so that every edit reaches the
// unit while it is on line. The program creates one at start-up and hands
// its link to the windows that talk to the unit; tests create their own.
#include <memory>

#include "comms/qt/link_thread.h"
#include "comms/qt/qt_serial_port.h"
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
    QtSerialPort& Port() { return m_port; }
    // The parameter sink the program hands to its document.
    IParamSink& Sink() { return m_sink; }

private:
    QtSerialPort m_port;
    SerialLink m_link;
    CUnitParamSink m_sink{m_link};
    // Every exchange of the running program goes through this thread.
    std::unique_ptr<CLinkThread> m_thread;
};
