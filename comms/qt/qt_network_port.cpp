#include "comms/qt/qt_network_port.h"

#include <QAbstractSocket>
#include <QString>
#include <QTcpSocket>

#include <algorithm>
#include <climits>

namespace {
// Name lookup and TCP connect: a server on the local network answers within
// milliseconds; a host that is not there is given up after this.
constexpr int kConnectMs = 5000;
// The server's answer to the opening negotiation and the first speed.
constexpr int kNegotiateMs = 3000;
// Handing bytes to the socket; the link's read time-outs cover the line time.
constexpr int kWriteHandOverMs = 50;
constexpr int kCloseDrainMs = 3500;
// Through a server a reply passes two more programs: the server gathers the
// line's bytes into packets (ser2net waits up to 20 ms, its chardelay-max)
// and both hosts schedule each packet among their other work. The gap
// between two bytes then measures packets rather than the line, and an
// acknowledge that left the unit in time can reach us this much later. Both
// read time-outs grow by it, on top of the measured round trip.
constexpr int kServerDelayMs = 50;

PortError ConnectErrorOf(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::HostNotFoundError: return PortError::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError: return PortError::NoServer;
    case QAbstractSocket::SocketTimeoutError: return PortError::NoServer;
    case QAbstractSocket::SocketAccessError: return PortError::NoPermission;
    default: return PortError::Io;
    }
}
} // namespace

QtNetworkPort::QtNetworkPort(Protocol protocol, std::string host, int tcpPort, IClock* clock)
    : m_protocol(protocol), m_host(std::move(host)), m_tcpPort(tcpPort), m_home(std::make_unique<QObject>()),
      m_clock(clock ? clock : &m_steady)
{
}

QtNetworkPort::~QtNetworkPort() { Close(); }

QObject* QtNetworkPort::QtObject() const { return m_home.get(); }

PortError QtNetworkPort::Connect()
{
    // Made on the thread that opens the port, the one m_home lives on; as
    // its child it follows m_home from thread to thread.
    m_socket = std::make_unique<QTcpSocket>(m_home.get());
    m_codec = Rfc2217Codec();
    m_data.clear();
    m_dataRead = 0;
    m_roundTripMs = 0;
    const std::int64_t start = m_clock->NowMs();
    m_socket->connectToHost(QString::fromStdString(m_host), static_cast<quint16>(m_tcpPort));
    if (!m_socket->waitForConnected(kConnectMs)) {
        const PortError e = ConnectErrorOf(m_socket->error());
        m_socket.reset();
        return e;
    }
    // Frames are small and wait for their answer: no coalescing delay.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // For a raw server the TCP handshake is the one round trip there is.
    m_roundTripMs = static_cast<int>(m_clock->NowMs() - start);
    return PortError::Ok;
}

PortError QtNetworkPort::Negotiate(int baud)
{
    std::vector<std::uint8_t> wire = m_codec.Greeting();
    const std::vector<std::uint8_t> line = Rfc2217Codec::LineSettings(static_cast<std::uint32_t>(baud));
    wire.insert(wire.end(), line.begin(), line.end());
    const std::int64_t sent = m_clock->NowMs();
    if (!SendWire(wire, kNegotiateMs))
        return PortError::NoAnswer;
    bool firstAnswer = false;
    const std::int64_t deadline = sent + kNegotiateMs;
    while (m_codec.BaudAnswers() == 0 && m_codec.State() != ComPortState::Refused) {
        const std::int64_t left = deadline - m_clock->NowMs();
        if (left <= 0 || !Pump(static_cast<int>(left)))
            return PortError::NoAnswer;
        if (!firstAnswer && (m_codec.State() != ComPortState::Pending || m_codec.BaudAnswers() > 0)) {
            firstAnswer = true;
            m_roundTripMs = std::max(m_roundTripMs, static_cast<int>(m_clock->NowMs() - sent));
        }
    }
    if (m_codec.State() == ComPortState::Refused)
        return PortError::NotRfc2217;
    // The server answers with the speed it set; another one means its device
    // does not run at ours.
    if (m_codec.ServerBaud() != static_cast<std::uint32_t>(baud))
        return PortError::Settings;
    // Bytes the unit sent before our settings took hold are not a reply.
    m_data.clear();
    m_dataRead = 0;
    return PortError::Ok;
}

PortError QtNetworkPort::Open(int /*portIndex*/, int baud)
{
    Close();
    if (const PortError e = Connect(); e != PortError::Ok)
        return e;
    if (m_protocol == Protocol::Raw)
        return PortError::Ok;
    const PortError e = Negotiate(baud);
    if (e != PortError::Ok) {
        m_socket->abort();
        m_socket.reset();
        // Silence after a connect: a telnet server never stays silent to our
        // options, so this is no RFC 2217 server (a raw port, most likely).
        return e == PortError::NoAnswer && m_codec.State() == ComPortState::Pending ? PortError::NotRfc2217 : e;
    }
    return PortError::Ok;
}

void QtNetworkPort::Close()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(kCloseDrainMs);
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(kWriteHandOverMs);
    m_socket.reset();
}

bool QtNetworkPort::IsOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

bool QtNetworkPort::Pump(int waitMs)
{
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() == 0 && waitMs > 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(waitMs);
    const QByteArray in = m_socket->readAll();
    if (!in.isEmpty()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.constData());
        if (m_protocol == Protocol::Raw) {
            m_data.insert(m_data.end(), bytes, bytes + in.size());
        } else {
            std::vector<std::uint8_t> answer;
            m_codec.Receive(bytes, static_cast<std::size_t>(in.size()), m_data, answer);
            if (!answer.empty())
                m_socket->write(reinterpret_cast<const char*>(answer.data()), static_cast<qint64>(answer.size()));
        }
    }
    return m_socket->state() == QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0;
}

void QtNetworkPort::DiscardInput()
{
    if (!IsOpen())
        return;
    Pump(0);
    m_data.clear();
    m_dataRead = 0;
    // Bytes the server has taken from the line and not sent yet go too.
    if (m_protocol == Protocol::Rfc2217)
        SendWire(Rfc2217Codec::Purge(kPurgeReceived), kWriteHandOverMs);
}

bool QtNetworkPort::SendWire(const std::vector<std::uint8_t>& wire, int totalMs)
{
    if (!IsOpen())
        return false;
    if (m_socket->write(reinterpret_cast<const char*>(wire.data()), static_cast<qint64>(wire.size())) < 0)
        return false;
    const std::int64_t deadline = m_clock->NowMs() + std::max(0, totalMs) + kWriteHandOverMs;
    while (m_socket->bytesToWrite() > 0) {
        const std::int64_t left = deadline - m_clock->NowMs();
        if (left <= 0 || !m_socket->waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    return m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::size_t QtNetworkPort::Write(const std::uint8_t* data, std::size_t n, int totalMs)
{
    if (!IsOpen() || n == 0)
        return 0;
    std::vector<std::uint8_t> wire;
    if (m_protocol == Protocol::Rfc2217)
        Rfc2217Codec::AppendData(data, n, wire);
    else
        wire.assign(data, data + n);
    // A write the socket could not hand over is torn down with the
    // connection: no part of a frame goes out later on its own.
    if (!SendWire(wire, totalMs)) {
        m_socket->abort();
        return 0;
    }
    return n;
}

std::size_t QtNetworkPort::Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs)
{
    if (!m_socket)
        return 0;
    const std::int64_t start = m_clock->NowMs();
    const std::int64_t deadline = totalMs > 0 ? start + totalMs + m_roundTripMs + kServerDelayMs : LLONG_MAX;
    const int interval = intervalMs > 0 ? intervalMs + m_roundTripMs + kServerDelayMs : 0;
    std::size_t got = 0;
    std::int64_t lastByte = start;
    bool connected = true;
    while (got < n) {
        if (m_dataRead < m_data.size()) {
            const std::size_t take = std::min(n - got, m_data.size() - m_dataRead);
            std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_dataRead), take, dst + got);
            m_dataRead += take;
            got += take;
            lastByte = m_clock->NowMs();
            if (m_dataRead == m_data.size()) {
                m_data.clear();
                m_dataRead = 0;
            }
            continue;
        }
        if (!connected)
            break; // the server closed the connection: nothing more comes
        const std::int64_t now = m_clock->NowMs();
        std::int64_t giveUp = deadline;
        if (got > 0 && interval > 0)
            giveUp = std::min(giveUp, lastByte + interval);
        if (giveUp != LLONG_MAX && giveUp <= now)
            break;
        const int wait = giveUp == LLONG_MAX ? -1 : static_cast<int>(std::min<std::int64_t>(giveUp - now, INT_MAX));
        connected = Pump(wait);
    }
    return got;
}
