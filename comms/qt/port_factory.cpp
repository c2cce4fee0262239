/*
 * Turns a parsed port name into a byte port: network kinds get a QtNetworkPort, a device path or a
 * listed COM number a QtSerialPort with its device fixed, and an unlisted COM number an AbsentPort
 * that refuses every open. MakeNamedPort parses first and falls back to a plain QtSerialPort;
 * QtObjectOf finds the Qt object to move between threads.
 */
#include "comms/qt/port_factory.h"

#include <QThread>

#include "comms/qt/qt_network_port.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/qt/serial_ports.h"

namespace {

// "COM n" with no device behind it: every open says so.
class AbsentPort final : public IBytePort {
public:
    PortError Open(int, int) override { return PortError::NoDevice; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void DiscardInput() override {}
    std::size_t Write(const std::uint8_t*, std::size_t, int) override { return 0; }
    std::size_t Read(std::uint8_t*, std::size_t, int, int) override { return 0; }
};

} // namespace

std::unique_ptr<IBytePort> MakeBytePort(const PortName& name, IClock* clock)
{
    switch (name.kind) {
    case PortKind::Rfc2217:
        return std::make_unique<QtNetworkPort>(QtNetworkPort::Protocol::Rfc2217, name.host, name.tcpPort, clock);
    case PortKind::RawTcp:
        return std::make_unique<QtNetworkPort>(QtNetworkPort::Protocol::Raw, name.host, name.tcpPort, clock);
    case PortKind::ComNumber: {
        // comNumber is 1-based as shown and the list 0-based: "COM 3" resolves list position 2.
        const std::string device = ResolveSerialPort(name.comNumber - 1);
        if (device.empty())
            return std::make_unique<AbsentPort>();
        auto port = std::make_unique<QtSerialPort>(clock);
        port->SetDeviceOverride(device);
        return port;
    }
    case PortKind::Device: break;
    }
    auto port = std::make_unique<QtSerialPort>(clock);
    port->SetDeviceOverride(name.device);
    return port;
}

std::unique_ptr<IBytePort> MakeNamedPort(const std::string& name)
{
    const PortName parsed = ParsePortName(name);
    if (name.empty() || !parsed.Ok())
        return std::make_unique<QtSerialPort>();
    return MakeBytePort(parsed);
}

QObject* QtObjectOf(IBytePort* port)
{
    if (auto* serial = dynamic_cast<QtSerialPort*>(port))
        return serial->QtObject();
    if (auto* network = dynamic_cast<QtNetworkPort*>(port))
        return network->QtObject();
    return nullptr;
}

RackSpawnFn SpawnQThread()
{
    return [](std::function<void()> body) -> std::function<void()> {
        // The returned function waits for the body to end; the QThread lives as long as a copy of
        // that function does.
        std::shared_ptr<QThread> thread(QThread::create(std::move(body)));
        thread->start();
        return [thread] { thread->wait(); };
    };
}
