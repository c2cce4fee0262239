/*
 * Implements the scripted port declared in fake_port.h. Each Write consumes the front script step
 * or, once the script is empty, asks the responder, and any reply is scheduled onto m_line, a
 * time-ordered queue of byte arrivals against the shared VirtualClock. Read drains that queue,
 * moving the clock forward to each arrival or to the moment it gives up. Close and DiscardInput
 * drop only the arrivals already due. Each call records a FakeEvent, so Events, Writes and
 * WriteBauds list the calls in the order they were made.
 */
#include "support/fake_port.h"

#include <algorithm>
#include <iterator>
#include <limits>

FakePort& FakePort::Then(FakeReply reply)
{
    // The next write gets this reply, but only if the write is accepted whole.
    m_script.push_back(Step{std::move(reply), std::nullopt});
    return *this;
}

FakePort& FakePort::Then(Bytes bytes, int delayMs, int gapMs)
{
    return Then(FakeReply{std::move(bytes), delayMs, gapMs});
}

FakePort& FakePort::ThenSilence()
{
    // A step with neither field still consumes a write, so the responder is not consulted for that
    // write.
    m_script.push_back(Step{std::nullopt, std::nullopt});
    return *this;
}

FakePort& FakePort::ThenShortWrite(std::size_t accepted)
{
    // Write accepts min(n, accepted) bytes and schedules no reply, even when accepted is at least
    // n.
    m_script.push_back(Step{std::nullopt, accepted});
    return *this;
}

// atMs is an absolute virtual time, not relative to the clock's current time.
void FakePort::Inject(const Bytes& bytes, std::int64_t atMs, int gapMs) { Schedule(bytes, atMs, gapMs); }

void FakePort::Schedule(const Bytes& bytes, std::int64_t firstMs, int gapMs)
{
    const std::size_t before = m_line.size();
    std::int64_t t = firstMs;
    for (std::uint8_t b : bytes) {
        m_line.push_back(Arrival{t, b});
        // A negative gap counts as 0. For example, bytes {1,2,3} at 100 with a gap of 5 land at
        // 100, 105 and 110.
        t += std::max(0, gapMs);
    }
    // Both runs are in time order already; merging only where they overlap
    // keeps bytes due at the same moment in the order they were scheduled,
    // and spares the fuzzers a sort of the whole line on every write.
    const auto mid = m_line.begin() + static_cast<std::ptrdiff_t>(before);
    // Example: the line holds 100 and 110 and the new run is 105 and 115. Since 105 < 110, the
    // merge gives 100, 105, 110, 115. A new run starting at 110 skips the merge and stays after
    // the old byte at 110.
    if (before > 0 && mid != m_line.end() && mid->timeMs < std::prev(mid)->timeMs)
        std::inplace_merge(m_line.begin(), mid, m_line.end(),
                           [](const Arrival& a, const Arrival& b) { return a.timeMs < b.timeMs; });
}

std::vector<FakeEvent> FakePort::Events(FakeEvent::Kind kind) const
{
    std::vector<FakeEvent> out;
    for (const FakeEvent& e : m_events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

std::vector<Bytes> FakePort::Writes() const
{
    std::vector<Bytes> out;
    for (const FakeEvent& e : m_events)
        if (e.kind == FakeEvent::Write)
            out.push_back(e.data);
    return out;
}

std::vector<int> FakePort::WriteBauds() const
{
    std::vector<int> out;
    for (const FakeEvent& e : m_events)
        if (e.kind == FakeEvent::Write)
            out.push_back(e.baud);
    return out;
}

PortError FakePort::Open(int portIndex, int baud)
{
    // The event is logged before any check, so failed opens appear in Events as well.
    FakeEvent e{FakeEvent::Open, m_clock.NowMs(), m_clock.NowMs(), portIndex, baud, {}, 0, 0, 0};
    Log(e);
    // The checks run in order: already open, then missing port, then set error. Baud and index
    // change only when the open succeeds.
    if (m_open)
        return PortError::Busy; // opened without sharing
    if (portIndex == m_missingPort)
        return PortError::NoDevice;
    if (m_openError != PortError::Ok)
        return m_openError;
    m_open = true;
    m_baud = baud;
    m_portIndex = portIndex;
    return PortError::Ok;
}

void FakePort::Close()
{
    Log(FakeEvent{FakeEvent::Close, m_clock.NowMs(), m_clock.NowMs(), m_portIndex, m_baud, {}, 0, 0, 0});
    // A closed device keeps no input; bytes still under way arrive after it.
    const std::int64_t now = m_clock.NowMs();
    // Because m_line is sorted, popping from the front stops at the first arrival still in the
    // future.
    while (!m_line.empty() && m_line.front().timeMs <= now)
        m_line.pop_front();
    m_open = false;
}

void FakePort::DiscardInput()
{
    const std::int64_t now = m_clock.NowMs();
    Log(FakeEvent{FakeEvent::Discard, now, now, m_portIndex, m_baud, {}, 0, 0, 0});
    while (!m_line.empty() && m_line.front().timeMs <= now)
        m_line.pop_front();
}

std::size_t FakePort::Write(const std::uint8_t* data, std::size_t n, int totalMs)
{
    const std::int64_t now = m_clock.NowMs();
    FakeEvent e{FakeEvent::Write, now, now, m_portIndex, m_baud, {}, n, totalMs, 0};
    // A write to a closed port consumes no script step and logs empty data.
    if (!m_open) {
        Log(e);
        return 0;
    }
    const Bytes written(data, data + n);
    std::optional<FakeReply> reply;
    std::size_t accepted = n;
    // Script steps take precedence over the responder, and a short-write step is consumed as well.
    if (!m_script.empty()) {
        Step& step = m_script.front();
        if (step.acceptOnly)
            accepted = std::min(n, *step.acceptOnly);
        else
            reply.swap(step.reply);
        m_script.pop_front();
    } else if (m_responder) {
        reply = m_responder(written, m_baud);
    }
    e.data.assign(data, data + accepted);
    Log(e);
    // The reply delay is clamped at 0, so a reply never arrives before its write.
    if (reply && accepted == n)
        Schedule(reply->bytes, now + std::max(0, reply->delayMs), reply->gapMs);
    return accepted;
}

std::size_t FakePort::Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs)
{
    const std::int64_t start = m_clock.NowMs();
    FakeEvent e{FakeEvent::Read, start, start, m_portIndex, m_baud, {}, n, totalMs, intervalMs};
    if (!m_open) {
        Log(e);
        return 0;
    }
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // A totalMs of zero or less means no overall deadline.
    const std::int64_t deadline = totalMs > 0 ? start + totalMs : kNever;
    std::size_t got = 0;
    std::int64_t last = start;
    while (got < n) {
        std::int64_t giveUp = deadline;
        // The interval limit applies only after the first byte and is counted from the previous
        // byte's arrival. Example: start 0, totalMs 100, intervalMs 20, bytes at 10 and 50. The
        // first byte is taken at 10, the limit becomes 30, and 50 > 30, so the clock moves to 30
        // and the read returns 1.
        if (got > 0 && intervalMs > 0)
            giveUp = std::min(giveUp, last + intervalMs);
        if (m_line.empty() || std::max(m_line.front().timeMs, m_clock.NowMs()) > giveUp) {
            // Without any limit a real driver would wait for ever; the script
            // has nothing more to give, so the read ends here.
            if (giveUp != kNever)
                m_clock.AdvanceTo(giveUp);
            break;
        }
        // A byte that arrived earlier is taken at the current time; the clock never moves back.
        const std::int64_t t = std::max(m_line.front().timeMs, m_clock.NowMs());
        m_clock.AdvanceTo(t);
        dst[got++] = m_line.front().byte;
        e.data.push_back(m_line.front().byte);
        m_line.pop_front();
        last = t;
    }
    e.endMs = m_clock.NowMs();
    Log(e);
    return got;
}
