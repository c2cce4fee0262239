#pragma once
// The service window's link to its unit. "Connect" and the poll run as
// requests on a link thread of their own (the link worker of the preset
// manager, on a CLinkThread), one exchange at a time; each step's result
// comes back to the window as the signal Updated, carrying a copy of the
// unit data and what to redraw. The window's thread never waits for the
// port, however slow or silent the unit.
//
// Ports are made on the link thread from their names (a device, "COM n",
// rfc2217:// or socket://), afresh for every connect and for every search
// for a unit that was lost, and they stay on that thread until they go.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "comms/byte_port.h"
#include "comms/link_worker.h"
#include "comms/port_name.h"
#include "diag/core/diag_poller.h"

class CLinkThread;

using DiagUpdatePtr = std::shared_ptr<const DiagUpdate>;
Q_DECLARE_METATYPE(DiagUpdatePtr)

// Makes the port a name stands for (MakeBytePort in the program).
using DiagPortMaker = std::function<std::unique_ptr<IBytePort>(const PortName&)>;

class CDiagLink final : public QObject {
    Q_OBJECT
public:
    // With makePort: a link thread of its own, and a port made by name for
    // every connect. Without: the link's own port, and every request run on
    // the calling thread as it is posted, the poll driven by InlineTimer()
    // (the window's tests on a scripted port).
    CDiagLink(SerialLink& link, DiagPortMaker makePort, QObject* parent = nullptr);
    // Lets the exchange on the wire finish, drops what waits, and lets the
    // port go on the thread it lives on.
    ~CDiagLink() override;
    CDiagLink(const CDiagLink&) = delete;
    CDiagLink& operator=(const CDiagLink&) = delete;

    bool OwnThread() const { return m_thread != nullptr; }
    // "Connect" on the port called name; portIndex is the session's port
    // index (the settings' "COM No" for a COM port).
    void Connect(const PortName& name, int portIndex);
    // The poll's schedule: the first tick after 500 ms, then every 15 ms.
    void StartPolling();
    void StopPolling();
    // One tick now, behind whatever waits.
    void PollNow();
    QTimer& InlineTimer() { return m_timer; }

signals:
    void Updated(DiagUpdatePtr update);

private:
    LinkWorker& Worker();
    void Post(std::function<DiagUpdate()> step);
    void Deliver(DiagUpdate update);
    void RenewPort(SerialLink& link);

    SerialLink& m_link;
    DiagPortMaker m_makePort;
    SteadyClock m_clock;
    CDiagPoller m_poller;              // used on the link thread only
    std::unique_ptr<IBytePort> m_port; // made, used and destroyed there
    PortName m_portName;               // of the last connect, there
    std::unique_ptr<LinkWorker> m_inline;
    std::unique_ptr<CLinkThread> m_thread;
    QTimer m_timer;
};
