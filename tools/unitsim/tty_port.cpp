/*
 * Opens one device from the port list as a raw 8N1 serial line at one of seven fixed speeds, then
 * moves bytes through it with non-blocking reads and writes paced by poll. Open closes any earlier
 * descriptor first; m_fd is -1 while closed, and Write and Read then return 0 at once. All
 * deadlines are measured in milliseconds on the steady clock, so changes to the wall clock do not
 * stretch or cut them.
 */
#include "tools/unitsim/tty_port.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace unitsim {

namespace {
// Any speed outside this list maps to B0, which Open turns into a settings error before the device
// is touched.
speed_t SpeedCode(int baud)
{
    switch (baud) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

PortError OpenErrorOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return PortError::NoDevice;
    case EBUSY: return PortError::Busy;
    case EACCES:
    case EPERM: return PortError::NoPermission;
    default: return PortError::Io;
    }
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

PortError TtyPort::Open(int portIndex, int baud)
{
    Close();
    if (portIndex < 0 || portIndex >= static_cast<int>(m_devices.size()))
        return PortError::NoDevice;
    const speed_t code = SpeedCode(baud);
    if (code == B0)
        return PortError::Settings;
    // O_NONBLOCK keeps open from waiting on the modem lines and makes reads and writes return at
    // once, leaving all waiting to poll; O_NOCTTY keeps the device from becoming the controlling
    // terminal.
    const int fd = ::open(m_devices[portIndex].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return OpenErrorOfErrno(errno);
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return PortError::Settings;
    }
    // 8 data bits, no parity, one stop bit, no flow control; DTR as it is.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return PortError::Settings;
    }
    m_fd = fd;
    return PortError::Ok;
}

void TtyPort::Close()
{
    if (m_fd < 0)
        return;
    // Waits until queued output has gone out, so closing right after a Write does not cut off the
    // tail of a frame.
    tcdrain(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

void TtyPort::DiscardInput()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}

std::size_t TtyPort::Write(const std::uint8_t* data, std::size_t n, int totalMs)
{
    if (m_fd < 0)
        return 0;
    const std::int64_t end = NowMs() + totalMs;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            break;
        // With no total limit each wait is 100 ms and the loop goes on until every byte is written
        // or a hard error comes.
        const int left = totalMs > 0 ? static_cast<int>(end - NowMs()) : 100;
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        poll(&p, 1, left);
    }
    return done;
}

std::size_t TtyPort::Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs)
{
    if (m_fd < 0)
        return 0;
    const std::int64_t start = NowMs();
    std::int64_t lastByte = 0;
    std::size_t got = 0;
    while (got < n) {
        const std::int64_t now = NowMs();
        // A wait of -1 means no deadline. Example: totalMs 500 and intervalMs 20 with a byte at
        // 100 ms give min(400, 20) = 20, so the read ends 20 ms after the last byte unless another
        // arrives.
        int wait = -1;
        if (totalMs > 0)
            wait = static_cast<int>(start + totalMs - now);
        if (got > 0 && intervalMs > 0) {
            const int gap = static_cast<int>(lastByte + intervalMs - now);
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        // Zero or a passed deadline ends the read; with neither limit set (or no byte yet for the
        // gap) poll runs in one-second slices.
        if (wait == 0 || (wait < 0 && (totalMs > 0 || (got > 0 && intervalMs > 0))))
            break;
        pollfd p{m_fd, POLLIN, 0};
        const int r = poll(&p, 1, wait < 0 ? 1000 : wait);
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0) {
            if (!(p.revents & POLLIN))
                break; // hung up
            const ssize_t k = ::read(m_fd, dst + got, n - got);
            if (k > 0) {
                got += static_cast<std::size_t>(k);
                lastByte = NowMs();
            } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
                break;
            }
        }
    }
    return got;
}

} // namespace unitsim
