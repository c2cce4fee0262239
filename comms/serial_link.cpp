#include "comms/serial_link.h"

#include <algorithm>
#include <cstring>

#include "base/user_prompt.h"
#include "document/program_values.h"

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
    case PortError::HostNotFound: return "The host name of the serial server does not resolve.";
    case PortError::NoServer: return "No serial server answers at this address and port.";
    case PortError::NoAnswer: return "The serial server accepted the connection but did not answer in time.";
    case PortError::NotRfc2217:
        return "The serial server does not speak RFC 2217 (try socket:// for a raw TCP port).";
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
    m_open = m_port && m_port->IsOpen();
}

void SerialLink::ClosePort()
{
    // Closed whatever the connection type says: a handle left open here would make
    // the exclusive reopen that follows fail.
    if (m_port && (m_open || m_port->IsOpen()))
        m_port->Close(); // the port lets queued output leave first
    m_open = false;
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
    const BaudEntry speed = BaudFor(m_baudIndex);
    m_lastOpenError = m_port->Open(comPort, speed.baud);
    if (m_lastOpenError != PortError::Ok)
        return false;
    m_msPerByte = m_profile.fixedMsPerByte > 0 ? m_profile.fixedMsPerByte : speed.msPerByte;
    m_open = true;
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

LinkOutcome SerialLink::Transact(int nWrite, int nRead, int attempts, int extraSeconds, std::uint8_t leadByte,
                                 ReplyForm form, int longestReply)
{
    constexpr int kMaxCount = static_cast<int>(kBufferSize);
    if (nWrite < 0 || nWrite > kMaxCount || nRead < 0 || nRead > kMaxCount)
        return LinkOutcome::WriteFailed;
    if (attempts < 0)
        attempts = 3;
    if (m_profile.singleAttempt)
        attempts = 1;
    if (nRead > 0)
        SetReadTimeoutsForExchange(nWrite, std::max(0, extraSeconds));
    else
        attempts = 0;

    if (nRead == 0) {
        if (m_port)
            m_port->DiscardInput();
        return WriteRequest(nWrite) < static_cast<std::size_t>(nWrite) ? LinkOutcome::WriteFailed : LinkOutcome::Ok;
    }

    for (;;) {
        // Whatever arrived since the last exchange belongs to none of ours.
        if (m_port)
            m_port->DiscardInput();
        if (WriteRequest(nWrite) < static_cast<std::size_t>(nWrite))
            return LinkOutcome::WriteFailed;
        LinkOutcome result = LinkOutcome::NoReply;
        if (ReadInto(m_receive.data(), nRead) == static_cast<std::size_t>(nRead)) {
            // Realigning reads on into the stream; when even that finds no
            // whole reply, the request is not repeated.
            if (!Resynchronise(nRead, leadByte))
                return LinkOutcome::NoReply;
            if (form == ReplyForm::Fixed)
                return LinkOutcome::Ok;
            result = ReadFramedTail(nRead, longestReply, leadByte);
            if (result == LinkOutcome::Ok)
                return result;
        }
        if (--attempts <= 0)
            return result;
    }
}

// The first nRead bytes of a framed reply are in the receive buffer: checks
// its start and announced length, reads the rest and checks its sum.
LinkOutcome SerialLink::ReadFramedTail(int nRead, int longestReply, std::uint8_t leadByte)
{
    if (nRead < 3 || m_receive[0] != leadByte)
        return LinkOutcome::BadReply;
    const int L = (m_receive[1] << 7) | m_receive[2];
    const int total = L + 1;
    // Shorter than asked cannot hold the fields the caller reads; longer than
    // the exchange allows is no reply of this unit, and trusting its length
    // would mean waiting for bytes that never come.
    const int longest = std::min(std::max(nRead, longestReply), static_cast<int>(kBufferSize));
    if (total < nRead || total > longest)
        return LinkOutcome::BadReply;
    const int rest = total - nRead;
    if (rest > 0 && ReadInto(m_receive.data() + nRead, rest) != static_cast<std::size_t>(rest))
        return LinkOutcome::NoReply;
    unsigned sum = 0;
    for (int i = 0; i < L; ++i)
        sum += m_receive[static_cast<std::size_t>(i)];
    return (sum & 0x7Fu) == m_receive[static_cast<std::size_t>(L)] ? LinkOutcome::Ok : LinkOutcome::BadReply;
}

// A reply whose lead byte is not at position 0 is assumed to have started k
// bytes late in the stream (stale bytes of an earlier exchange ahead of it):
// the last of positions 0..3 holding the lead byte gives k, k more bytes are
// read and the reply becomes the nRead bytes after the first k. Those k bytes
// are certain to come when the reply really started there.
//
// With no lead byte among the first four, the start is unknown, so the
// stream is advanced one byte at a time, up to four bytes, until the reply
// window begins with the lead byte: a lone stray byte ahead of a one-byte
// acknowledge costs one more byte read, not a wait for bytes the unit never
// sends. After four bytes the window is taken as it stands for the caller
// to judge.
bool SerialLink::Resynchronise(int nRead, std::uint8_t leadByte)
{
    constexpr int kMaxSkip = 4;
    int k = -1;
    for (int i = 0; i < kMaxSkip && i < nRead; ++i)
        if (m_receive[static_cast<std::size_t>(i)] == leadByte)
            k = i;
    if (k == 0)
        return true;

    const auto n = static_cast<std::size_t>(nRead);
    if (k > 0) {
        const auto shift = static_cast<std::size_t>(k);
        std::memmove(m_receive.data(), m_receive.data() + shift, n - shift);
        // When the shifted-in bytes do not all arrive, the reply cannot be put
        // together; handing back stale bytes in their place would pass as a reply.
        return ReadInto(m_receive.data() + (n - shift), k) == shift;
    }

    for (int skipped = 0; skipped < kMaxSkip; ++skipped) {
        std::uint8_t next = 0;
        if (ReadInto(&next, 1) != 1)
            return false;
        std::memmove(m_receive.data(), m_receive.data() + 1, n - 1);
        m_receive[n - 1] = next;
        if (m_receive[0] == leadByte)
            return true;
    }
    return true;
}

bool ApplyPortChoice(SerialLink& link, int type, int chosenPort, int chosenBaud)
{
    comPort = chosenPort;
    baudIndex = chosenBaud;
    link.SetBaudIndex(chosenBaud);
    if (link.OpenPort(type)) {
        link.SetConnectionType(type);
        return true;
    }
    if (type == 1)
        AskUser(kCannotOpenPortText, MsgIcon::Warning, MsgButtons::Ok, PortErrorText(link.LastOpenError()));
    link.SetConnectionType(0);
    return false;
}
