#include "comms/qt/qt_serial_port.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>

#ifndef Q_OS_WIN
#include <poll.h>
#include <unistd.h>
#endif

#include "comms/qt/serial_ports.h"

namespace {
// Handing bytes to the driver takes a scheduling slice or two beyond their
// line time; the driver's own buffer then sends them.
constexpr int kWriteHandOverMs = 50;
// A unit answers a little after the request's last byte; one more
// millisecond of sleep saves waking before its reply is whole.
constexpr std::int64_t kReplyLeadMs = 1;
// Waiting for queued output before a close: the longest frame at 2400 baud
// takes just over three seconds on the line.
constexpr int kCloseDrainMs = 3500;

// Time n bytes take on the line at baud: 10 bits each (start, 8 data, stop).
std::int64_t LineMs(std::size_t n, int baud) { return baud > 0 ? static_cast<std::int64_t>(n) * 10 * 1000 / baud : 0; }

// QSerialPort reports a device held by another program (its lock file, or
// the exclusive-use flag: EBUSY) and a device the user may not open (EACCES)
// alike as PermissionError. The file's access rights tell them apart.
// Windows answers "access denied" only for a port another program holds.
PortError OpenErrorOf(QSerialPort::SerialPortError e, const std::string& device)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError: return PortError::NoDevice;
    case QSerialPort::PermissionError:
#ifndef Q_OS_WIN
        if (::access(device.c_str(), R_OK | W_OK) != 0)
            return errno == ENOENT ? PortError::NoDevice : PortError::NoPermission;
#else
        (void)device;
#endif
        return PortError::Busy;
    case QSerialPort::OpenError: return PortError::Busy; // already open in this program
    default: return PortError::Io;
    }
}
// QSerialPort takes a name without a leading '/' for one under /dev, so
// "t1/link" would open /dev/t1/link. A name holding a '/', or one that names
// a file in the working folder, means that file: it is made absolute. A bare
// name found nowhere here ("ttyUSB0") stays for /dev.
std::string DevicePathOf(const std::string& name)
{
#ifndef Q_OS_WIN
    if (name.empty() || name.front() == '/')
        return name;
    const QFileInfo here(QString::fromStdString(name));
    if (name.find('/') != std::string::npos || here.exists())
        return here.absoluteFilePath().toStdString();
#endif
    return name;
}
} // namespace

// On POSIX systems the port's bytes move through its descriptor directly.
// QSerialPort's own waits poll the descriptor before every read and write;
// a unit read 65 times a second pays for each of those calls, and on some
// virtual machines a call costs as much as the work around it. The
// descriptor is non-blocking (QSerialPort opens it so) and no event loop
// runs on the link's thread, so Qt never reads it behind our back: its
// buffers stay empty and are looked at only in case a wait of its own
// filled them.
QtSerialPort::Moved QtSerialPort::ReadSome(std::uint8_t* dst, std::size_t n)
{
    if (m_port->bytesAvailable() > 0) {
        const qint64 r = m_port->read(reinterpret_cast<char*>(dst), static_cast<qint64>(n));
        return r < 0 ? Moved{0, true} : Moved{static_cast<std::size_t>(r), false};
    }
#ifndef Q_OS_WIN
    for (;;) {
        const ssize_t r = ::read(static_cast<int>(m_port->handle()), dst, n);
        if (r > 0)
            return {static_cast<std::size_t>(r), false};
        // 0 is "nothing yet" on a raw line; a hung-up one says so at the wait.
        if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return {0, false};
        if (errno != EINTR)
            return {0, true}; // the device went away
    }
#else
    if (m_port->waitForReadyRead(0))
        return ReadSome(dst, n);
    return {0, PortFailed()};
#endif
}

QtSerialPort::Wait QtSerialPort::WaitReadable(int ms)
{
#ifndef Q_OS_WIN
    pollfd p{static_cast<int>(m_port->handle()), POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return Wait::Gone;
    if (r == 0)
        return Wait::TimedOut;
    // A device unplugged, or the far end of a pseudo-terminal closed, hangs
    // the line up: nothing more will come, though a hung-up line may still
    // call itself readable (its read then gives nothing).
    return (p.revents & POLLIN) != 0 ? Wait::Ready : Wait::Gone;
#else
    if (m_port->waitForReadyRead(ms))
        return Wait::Ready;
    return PortFailed() ? Wait::Gone : Wait::TimedOut;
#endif
}

bool QtSerialPort::PortFailed()
{
    const QSerialPort::SerialPortError e = m_port->error();
    if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
        return true;
    m_port->clearError();
    return false;
}

QtSerialPort::QtSerialPort(IClock* clock) : m_port(std::make_unique<QSerialPort>()), m_clock(clock ? clock : &m_steady)
{
}

QtSerialPort::~QtSerialPort() { Close(); }

QObject* QtSerialPort::QtObject() const { return m_port.get(); }

PortError QtSerialPort::Open(int portIndex, int baud)
{
    Close();
    m_device = DevicePathOf(m_override.empty() ? ResolveSerialPort(portIndex) : m_override);
    if (m_device.empty())
        return PortError::NoDevice;
    // A name starting with '/' is taken by QSerialPort as the full device path.
    m_port->setPortName(QString::fromStdString(m_device));
    if (!m_port->open(QIODevice::ReadWrite))
        return OpenErrorOf(m_port->error(), m_device);

    const bool lineSet = m_port->setBaudRate(baud) && m_port->setDataBits(QSerialPort::Data8) &&
                         m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
                         m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!lineSet) {
        m_port->close();
        return PortError::Settings;
    }
    // RTS held on for adapters that power themselves from it. A pseudo-terminal
    // (a simulated unit) has no modem lines and refuses; that is no failure.
    m_port->setRequestToSend(true);
    m_port->clearError();
    m_baud = baud;
    return PortError::Ok;
}

void QtSerialPort::Close()
{
    if (!m_port->isOpen())
        return;
    if (m_port->bytesToWrite() > 0)
        m_port->waitForBytesWritten(kCloseDrainMs);
    m_port->close();
}

bool QtSerialPort::IsOpen() const { return m_port->isOpen(); }

void QtSerialPort::DiscardInput()
{
    if (!m_port->isOpen())
        return;
    // Clears Qt's buffer and the driver's alike.
    m_port->clear(QSerialPort::Input);
}

std::size_t QtSerialPort::Write(const std::uint8_t* data, std::size_t n, int totalMs)
{
    if (!m_port->isOpen() || n == 0)
        return 0;
    const std::int64_t deadline = m_clock->NowMs() + std::max(0, totalMs) + kWriteHandOverMs;
#ifndef Q_OS_WIN
    // Whatever the driver does not take by the deadline is not sent at all.
    const int fd = static_cast<int>(m_port->handle());
    std::size_t written = 0;
    while (written < n) {
        const ssize_t w = ::write(fd, data + written, n - written);
        if (w > 0) {
            written += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break; // the device went away
        const std::int64_t left = deadline - m_clock->NowMs();
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & POLLOUT) == 0)
            break;
    }
#else
    const qint64 queued = m_port->write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    if (queued < 0)
        return 0;
    while (m_port->bytesToWrite() > 0) {
        const std::int64_t left = deadline - m_clock->NowMs();
        if (left <= 0 || !m_port->waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    const qint64 pending = m_port->bytesToWrite();
    if (pending > 0)
        m_port->clear(QSerialPort::Output); // a write that did not finish does not go out later
    const auto written = static_cast<std::size_t>(std::max<qint64>(0, queued - pending));
#endif
    // The driver has the bytes; the line needs this long yet to send them.
    m_lineFreeMs = m_clock->NowMs() + LineMs(written, m_baud);
    return written;
}

std::size_t QtSerialPort::Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs)
{
    if (!m_port->isOpen())
        return 0;
    const std::int64_t start = m_clock->NowMs();
    const std::int64_t deadline = totalMs > 0 ? start + totalMs : LLONG_MAX;
    std::size_t got = 0;
    std::int64_t lastByte = start;
    bool slept = false;
    bool ready = false; // the last wait said bytes are there
    // Right after its request nothing of a reply can be there yet, unless
    // Qt holds some: the first look at the line comes after the first nap.
    // A reply asked for a while ago (written ahead) is looked for at once.
    bool look = m_port->bytesAvailable() > 0 || start >= m_lineFreeMs + LineMs(n, m_baud);
    while (got < n) {
        const Moved r = look ? ReadSome(dst + got, n - got) : Moved{};
        look = true;
        if (r.failed)
            break;
        if (r.count > 0) {
            got += r.count;
            lastByte = m_clock->NowMs();
            ready = false;
            continue;
        }
        // A line that was readable and then gave nothing is hung up.
        if (ready)
            break;
        const std::int64_t now = m_clock->NowMs();
        std::int64_t giveUp = deadline;
        if (got > 0 && intervalMs > 0)
            giveUp = std::min(giveUp, lastByte + intervalMs);
        if (giveUp != LLONG_MAX && giveUp <= now)
            break;
        // The reply comes at the line's pace, and not before the request has
        // left: sleep until it can be whole (never past a time-out) and
        // collect it at once. Once it has begun, no nap outlasts the gap
        // allowed between two of its bytes.
        std::int64_t nap = LineMs(n - got, m_baud);
        if (got == 0 && !slept)
            nap += std::max<std::int64_t>(m_lineFreeMs - now, 0) + kReplyLeadMs;
        else if (got == 0)
            nap = 0; // late: wait for its first byte
        if (got > 0 && intervalMs > 0)
            nap = std::min<std::int64_t>(nap, intervalMs);
        if (giveUp != LLONG_MAX)
            nap = std::min(nap, giveUp - now);
        if (nap >= 2) {
            slept = true;
            m_clock->SleepMs(static_cast<int>(nap));
            continue;
        }
        const int wait = giveUp == LLONG_MAX ? -1 : static_cast<int>(std::min<std::int64_t>(giveUp - now, INT_MAX));
        const Wait w = WaitReadable(wait);
        if (w == Wait::Gone)
            break;
        ready = w == Wait::Ready;
    }
    return got;
}
