#include "diag/diag_link.h"

#include <ctime>

#include "comms/qt/link_thread.h"
#include "comms/qt/serial_ports.h"

CDiagLink::CDiagLink(SerialLink& link, DiagPortMaker makePort, QObject* parent)
    : QObject(parent), m_link(link), m_makePort(std::move(makePort)),
      // On its own thread the session keeps its unit's facts to itself: the
      // program's values belong to the window's thread.
      m_poller(
          link, m_clock, [] { return std::time(nullptr); }, m_makePort ? SessionScope::OwnUnit : SessionScope::Program)
{
    if (m_makePort) {
        m_poller.SetPortRenewer([this](SerialLink& l) { RenewPort(l); });
        m_poller.SetReadAhead(true);
        m_thread = std::make_unique<CLinkThread>(m_link);
    } else {
        m_inline = std::make_unique<LinkWorker>(m_link, m_clock);
    }
    m_timer.setObjectName(QStringLiteral("pollTimer"));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        PollNow();
        m_timer.setInterval(kPollPeriodMs);
    });
}

CDiagLink::~CDiagLink()
{
    StopPolling();
    Worker().Cancel();
    if (m_makePort) {
        Worker().PostJob([this](SerialLink& link, LinkJobContext&) {
            link.ClosePort();
            link.SetPort(nullptr);
            m_port.reset();
        });
    }
    m_thread.reset();
}

LinkWorker& CDiagLink::Worker() { return m_thread ? m_thread->Worker() : *m_inline; }

void CDiagLink::RenewPort(SerialLink& link)
{
    // A port opened afresh: a device plugged in again, or a serial server
    // that restarted, is looked up by its name once more.
    link.ClosePort();
    link.SetPort(nullptr);
    m_port.reset();
    m_port = m_makePort(m_portName);
    link.SetPort(m_port.get());
}

void CDiagLink::Deliver(DiagUpdate update)
{
    if (update.Worth())
        emit Updated(std::make_shared<const DiagUpdate>(std::move(update)));
}

void CDiagLink::Post(std::function<DiagUpdate()> step)
{
    Worker().PostJob([this, step = std::move(step)](SerialLink&, LinkJobContext&) { Deliver(step()); });
    if (!m_thread)
        Worker().WaitIdle();
}

void CDiagLink::Connect(const PortName& name, int portIndex)
{
    Post([this, name, portIndex] {
        m_portName = name;
        // "COM n" is looked up once, now: while the unit is lost its adapter
        // is missing from the system's list, and the same number could then
        // stand for another device.
        if (name.kind == PortKind::ComNumber) {
            const std::string device = ResolveSerialPort(name.comNumber - 1);
            if (!device.empty()) {
                m_portName = PortName{};
                m_portName.kind = PortKind::Device;
                m_portName.device = device;
            }
        }
        return m_poller.Connect(portIndex);
    });
}

void CDiagLink::PollNow()
{
    Post([this] { return m_poller.Tick(); });
}

void CDiagLink::StartPolling()
{
    if (!m_thread) {
        m_timer.start(kFirstPollPeriodMs);
        return;
    }
    // Timed as the window's timer was: a tick every 15 ms from the start of
    // the last, or at once after one that took longer.
    Worker().SetPoll([this](SerialLink&) { Deliver(m_poller.Tick()); }, kFirstPollPeriodMs, kPollPeriodMs,
                     PollPace::Timer);
}

void CDiagLink::StopPolling()
{
    m_timer.stop();
    if (m_thread)
        Worker().StopPoll();
}
