#include "comms/serial_link.h"

#include <algorithm>
#include <cstring>

#include "document/program_values.h"
#include "document/user_prompt.h"

namespace {
constexpr BaudEntry kBaudTable[kBaudCount] = {
    {2400, 16}, {4800, 8}, {9600, 4}, {19200, 2}, {38400, 2}, {57600, 2}, {115200, 2},
};

// The reply time-out grows by this much on top of the per-byte allowances, so
// that even a one-byte exchange at the highest speed has a usable window.
constexpr int kReplySlackMs = 10;
// Two reply bytes further apart than this many per-byte allowances end a read.
constexpr int kIntervalAllowances = 16;
} // namespace

std::string PortErrorText(PortError error)
{
    switch (error) {
    case PortError::Ok: return {};
    case PortError::NoDevice: return "No such device: nothing is connected behind this port.";
    case PortError::Busy: return "The device is in use by another program.";
    case PortError::NoPermission:
        // Serial devices belong to the group dialout on Debian and its kin.
        return "Permission denied: on Linux the user must be in the dialout group "
               "(sudo usermod -aG dialout $USER, then log in again).";
    case PortError::Settings: return "The device does not accept the line settings (speed, 8 data bits, no parity).";
    case PortError::Io: break;
    }
    return "The system could not open the device.";
}

BaudEntry BaudFor(int baudIndex)
{
    if (baudIndex < 0 || baudIndex >= kBaudCount)
        return kBaudTable[0];
    return kBaudTable[baudIndex];
}

SerialLink::SerialLink(const LinkProfile& profile) : m_profile(profile) {}

void SerialLink::SetPort(IBytePort* port)
{
    if (m_port && m_port != port && m_port->IsOpen())
        m_port->Close();
    m_port = port;
    portOpen = m_port && m_port->IsOpen();
}

bool SerialLink::IsOpen() const { return portOpen; }

void SerialLink::ClosePort()
{
    // Closed whatever connectionType says: a handle left open here would make
    // the exclusive reopen that follows fail.
    if (m_port && (portOpen || m_port->IsOpen()))
        m_port->Close(); // the port lets queued output leave first
    portOpen = false;
}

bool SerialLink::OpenPort(int type)
{
    ClosePort();
    if (type != 1)
        return false;
    if (!m_port) {
        m_lastOpenError = PortError::NoDevice;
        return false;
    }
    const BaudEntry speed = BaudFor(baudIndex);
    m_lastOpenError = m_port->Open(comPort, speed.baud);
    if (m_lastOpenError != PortError::Ok)
        return false;
    m_msPerByte = m_profile.fixedMsPerByte > 0 ? m_profile.fixedMsPerByte : speed.msPerByte;
    portOpen = true;
    // The driver's constants (none on a freshly opened port) are kept.
    m_timeouts.readInterval = m_msPerByte;
    m_timeouts.readTotalMultiplier = m_msPerByte;
    m_timeouts.writeTotalMultiplier = m_msPerByte;
    return true;
}

void SerialLink::SetReadTimeoutsForExchange(int nWrite, int extraSeconds)
{
    // The reply may only start once the request has left the line, hence the
    // request's own per-byte allowance in the constant.
    m_timeouts.readInterval = kIntervalAllowances * m_msPerByte;
    m_timeouts.readTotalMultiplier = m_msPerByte;
    m_timeouts.readTotalConstant = m_msPerByte * nWrite + 1000 * extraSeconds + kReplySlackMs;
}

std::size_t SerialLink::WriteRequest(int nWrite)
{
    if (!m_port)
        return 0;
    const int total = m_timeouts.writeTotalMultiplier * nWrite + m_timeouts.writeTotalConstant;
    return m_port->Write(m_send.data(), static_cast<std::size_t>(nWrite), total);
}

std::size_t SerialLink::ReadInto(std::uint8_t* dst, int n)
{
    if (!m_port)
        return 0;
    const int total = m_timeouts.readTotalMultiplier * n + m_timeouts.readTotalConstant;
    return m_port->Read(dst, static_cast<std::size_t>(n), total, m_timeouts.readInterval);
}

TransactResult SerialLink::Transact(int nWrite, int nRead, int attempts, int extraSeconds, std::uint8_t leadByte)
{
    constexpr int kMaxCount = static_cast<int>(kBufferSize);
    if (nWrite < 0 || nWrite > kMaxCount || nRead < 0 || nRead > kMaxCount)
        return WriteFailed;
    if (attempts < 0)
        attempts = 3;
    if (m_profile.singleAttempt)
        attempts = 1;
    if (nRead > 0)
        SetReadTimeoutsForExchange(nWrite, std::max(0, extraSeconds));
    else
        attempts = 0;

    if (m_port)
        m_port->DiscardInput();

    if (nRead == 0) {
        if (m_port)
            m_port->DiscardInput();
        return WriteRequest(nWrite) < static_cast<std::size_t>(nWrite) ? WriteFailed : 0;
    }

    for (;;) {
        if (m_port)
            m_port->DiscardInput();
        if (WriteRequest(nWrite) < static_cast<std::size_t>(nWrite))
            return WriteFailed;
        if (ReadInto(m_receive.data(), nRead) == static_cast<std::size_t>(nRead))
            break;
        if (--attempts <= 0)
            return NoReply;
    }

    return Resynchronise(nRead, leadByte) ? nRead : NoReply;
}

// A reply whose lead byte is not at position 0 is assumed to have started k
// bytes late in the stream (stale bytes of an earlier exchange ahead of it):
// k more bytes are read and the reply becomes the nRead bytes after the first
// k. The last of positions 0..3 holding the lead byte wins; none of them means
// four bytes are skipped.
bool SerialLink::Resynchronise(int nRead, std::uint8_t leadByte)
{
    int k = 4;
    for (int i = 0; i < 4 && i < nRead; ++i)
        if (m_receive[static_cast<std::size_t>(i)] == leadByte)
            k = i;
    if (k == 0)
        return true;

    std::uint8_t more[4] = {};
    // When the shifted-in bytes do not all arrive, the reply cannot be put
    // together; handing back stale bytes in their place would pass as a reply.
    if (ReadInto(more, k) != static_cast<std::size_t>(k))
        return false;
    if (nRead >= k) {
        std::memmove(m_receive.data(), m_receive.data() + k, static_cast<std::size_t>(nRead - k));
        std::memcpy(m_receive.data() + (nRead - k), more, static_cast<std::size_t>(k));
    } else {
        std::memcpy(m_receive.data(), more + (k - nRead), static_cast<std::size_t>(nRead));
    }
    return true;
}

SerialLink& TheSerialLink()
{
    static SerialLink link;
    return link;
}

bool ApplyPortChoice(SerialLink& link, int type, int chosenPort, int chosenBaud)
{
    comPort = chosenPort;
    baudIndex = chosenBaud;
    if (link.OpenPort(type)) {
        connectionType = type;
        return true;
    }
    if (type == 1)
        AskUser(kCannotOpenPortText, MsgIcon::Warning, MsgButtons::Ok, PortErrorText(link.LastOpenError()));
    connectionType = 0;
    return false;
}
