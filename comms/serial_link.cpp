#include "comms/serial_link.h"

#include <algorithm>
#include <cstring>

#include "base/unit_type.h"
#include "comms/framing.h"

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

std::optional<int> ParseReplyMarginMs(const std::string& text)
{
    // Five digits at most: anything longer is out of range anyway, and stays
    // clear of overflow.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int ms = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        ms = ms * 10 + (c - '0');
    }
    if (!ReplyMarginValid(ms))
        return std::nullopt;
    return ms;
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
    DropAhead();
    if (m_port && m_port != port && m_port->IsOpen())
        m_port->Close();
    m_port = port;
    m_open = m_port && m_port->IsOpen();
}

void SerialLink::SetPortMaker(PortMaker maker)
{
    m_portMaker = std::move(maker);
    m_portMadeFor.reset();
}

void SerialLink::SetReplyMarginMs(int ms) { m_replyMarginMs = std::clamp(ms, 0, kMaxReplyMarginMs); }

void SerialLink::ClosePort()
{
    DropAhead();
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
    if (m_portMaker && m_portMadeFor != m_portName) {
        SetPort(nullptr);
        SetPort(m_portMaker(m_portName));
        m_portMadeFor = m_portName;
    }
    if (!m_port) {
        m_lastOpenError = PortError::NoDevice;
        return false;
    }
    const BaudEntry speed = BaudFor(m_baudIndex);
    m_lastOpenError = m_port->Open(PortIndex(), speed.baud);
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
    // request's own per-byte allowance in the constant. A slow adapter holds
    // bytes back before the reply and within it: the margin widens both.
    const int margin = m_replyMarginMs.load();
    m_timeouts.readInterval = kIntervalAllowances * m_msPerByte + margin;
    m_timeouts.readTotalMultiplier = m_msPerByte;
    m_timeouts.readTotalConstant = m_msPerByte * nWrite + 1000 * extraSeconds + kReplySlackMs + margin;
}

std::size_t SerialLink::WriteRequest(int nWrite)
{
    if (!m_port)
        return 0;
    // Whatever arrived since the last exchange belongs to none of ours.
    m_port->DiscardInput();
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

LinkOutcome SerialLink::WriteAhead(int nWrite)
{
    DropAhead();
    if (nWrite <= 0 || static_cast<std::size_t>(nWrite) > m_ahead.size())
        return LinkOutcome::WriteFailed;
    if (WriteRequest(nWrite) < static_cast<std::size_t>(nWrite))
        return LinkOutcome::WriteFailed;
    std::copy_n(m_send.begin(), nWrite, m_ahead.begin());
    m_aheadLength = static_cast<std::size_t>(nWrite);
    return LinkOutcome::Ok;
}

bool SerialLink::IsAhead(int nWrite) const
{
    return m_aheadLength > 0 && static_cast<std::size_t>(nWrite) == m_aheadLength &&
           std::equal(m_ahead.begin(), m_ahead.begin() + nWrite, m_send.begin());
}

LinkOutcome SerialLink::Transact(int nWrite, int nRead, int attempts, int extraSeconds, std::uint8_t leadByte,
                                 ReplyForm form, int longestReply)
{
    constexpr int kMaxCount = static_cast<int>(kBufferSize);
    if (nWrite < 0 || nWrite > kMaxCount || nRead < 0 || nRead > kMaxCount)
        return LinkOutcome::WriteFailed;
    // This request's reply already on its way: its time-outs count from
    // now, never less than for one asked now. Any other exchange lets the
    // request written ahead go.
    bool written = nRead > 0 && IsAhead(nWrite);
    DropAhead();
    if (attempts < 0)
        attempts = 3;
    if (m_profile.singleAttempt)
        attempts = 1;
    if (nRead > 0)
        SetReadTimeoutsForExchange(nWrite, std::max(0, extraSeconds));
    else
        attempts = 0;

    if (nRead == 0)
        return WriteRequest(nWrite) < static_cast<std::size_t>(nWrite) ? LinkOutcome::WriteFailed : LinkOutcome::Ok;

    bool confirmGranted = false;
    for (;;) {
        if (!written && WriteRequest(nWrite) < static_cast<std::size_t>(nWrite))
            return LinkOutcome::WriteFailed;
        written = false;
        LinkOutcome result = LinkOutcome::NoReply;
        if (ReadInto(m_receive.data(), nRead) == static_cast<std::size_t>(nRead)) {
            // Realigning reads on into the stream; when even that finds no
            // whole reply, the request is not repeated.
            if (!Resynchronise(nRead, leadByte))
                return LinkOutcome::NoReply;
            if (form == ReplyForm::Identify)
                ReadIdentifyTail(nRead, longestReply, leadByte);
            if (form != ReplyForm::Query)
                return LinkOutcome::Ok;
            // A query reply that does not start as one, after realigning, is
            // noise; asked again, the unit may still answer.
            const SumVerdict verdict = m_receive[0] == leadByte ? JudgeQuerySum(nWrite, nRead) : SumVerdict::Refused;
            if (verdict == SumVerdict::Accepted)
                return LinkOutcome::Ok;
            // Learning which sum the unit makes takes the same reply twice;
            // that second asking is granted even where one attempt is the rule.
            if (verdict == SumVerdict::AskAgain && attempts == 1 && !confirmGranted) {
                confirmGranted = true;
                ++attempts;
            }
            result = LinkOutcome::BadReply;
        }
        if (--attempts <= 0)
            return result;
    }
}

// The first nRead bytes of an identify reply are in the receive buffer. The
// bytes its length announces beyond them are read as well, and its sum tells
// whether this unit sums its replies. A reply that cannot be judged (no
// E8 00 start, or its last byte never came) leaves the sums unchecked.
void SerialLink::ReadIdentifyTail(int nRead, int longestReply, std::uint8_t leadByte)
{
    m_replySums = ReplySums::NotChecked;
    m_sumRule = SumRule::Unknown;
    m_heldRequest.clear();
    m_heldReply.clear();
    if (nRead < 3 || m_receive[0] != leadByte || m_receive[1] != 0)
        return;
    const int L = m_receive[2];
    const int longest = std::min(std::max(nRead, longestReply), static_cast<int>(kBufferSize));
    if (L + 1 > longest)
        return;
    const int rest = L + 1 - nRead;
    if (rest > 0 && ReadInto(m_receive.data() + nRead, rest) != static_cast<std::size_t>(rest))
        return;
    if (L > 0 && m_receive[static_cast<std::size_t>(L)] == QueryChecksum(m_receive.data(), L))
        m_replySums = ReplySums::Checked;
}

// A query reply of nRead bytes is in the receive buffer: whether it may be
// taken as far as its sum goes.
//
// Below 128 bytes the plain sum and the write frames' sum are one number. In
// longer replies they differ by one, and so does a reply with one bit 0
// flipped on the line: until a long reply has shown which of the two this
// unit makes, one that matches either is taken only when the same bytes come
// twice, and from then on only the sum learnt counts.
SerialLink::SumVerdict SerialLink::JudgeQuerySum(int nWrite, int nRead)
{
    if (m_replySums != ReplySums::Checked || nRead < 2)
        return SumVerdict::Accepted;
    const int L = nRead - 1;
    const std::uint8_t* r = m_receive.data();
    const bool plain = r[L] == QueryChecksum(r, L);
    const bool whole = r[L] == WholeLengthChecksum(r, L);
    // Below 128 the two rules differ only where bytes 1 and 2, never read,
    // are not the length.
    constexpr int kLongReply = 128;
    bool agrees = false;
    if (L < kLongReply)
        agrees = plain || whole;
    else if (m_sumRule == SumRule::Plain)
        agrees = plain;
    else if (m_sumRule == SumRule::WholeLength)
        agrees = whole;
    if (agrees) {
        m_heldReply.clear();
        return SumVerdict::Accepted;
    }
    // Only the start byte and the body are ever read; a reply that brings
    // them as the last refused one did, to the same request, is the unit's
    // own, not the line's noise. Its sum then shows the unit's rule when both
    // replies matched the same one of the two.
    const SumRule matched = plain == whole ? SumRule::Unknown : (plain ? SumRule::Plain : SumRule::WholeLength);
    std::vector<std::uint8_t> request(m_send.begin(), m_send.begin() + nWrite);
    std::vector<std::uint8_t> content{r[0]};
    if (nRead > kFrameBodyStart)
        content.insert(content.end(), r + kFrameBodyStart, r + L);
    if (request == m_heldRequest && content == m_heldReply) {
        m_heldReply.clear();
        if (m_sumRule == SumRule::Unknown && matched == m_heldRule)
            m_sumRule = matched;
        return SumVerdict::Accepted;
    }
    m_heldRequest = std::move(request);
    m_heldReply = std::move(content);
    m_heldRule = matched;
    const bool learning = m_sumRule == SumRule::Unknown && (plain || whole);
    return learning ? SumVerdict::AskAgain : SumVerdict::Refused;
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

void SerialLink::RestoreReply(const std::uint8_t* bytes, std::size_t n, ReplySums sums)
{
    std::copy_n(bytes, std::min(n, kBufferSize), m_receive.begin());
    SetReplySums(sums);
}

bool OpenChosenPort(SerialLink& link, int type, int chosenPort, int chosenBaud)
{
    link.SetPortIndex(chosenPort);
    link.SetBaudIndex(chosenBaud);
    if (link.OpenPort(type)) {
        link.SetConnectionType(type);
        return true;
    }
    link.SetConnectionType(0);
    return false;
}
