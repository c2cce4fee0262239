#pragma once
// A scripted serial port on a virtual clock, for tests of anything that talks
// through SerialLink. Nothing here waits on real time: a read that would time
// out moves the virtual clock to the moment the driver would give up, so a
// test can check every time-out to the millisecond.
//
// How it behaves
//   - Bytes "arrive" at virtual times. A read takes bytes that have arrived (or
//     arrive before its deadline), moving the clock to each arrival; it stops
//     at n bytes, at the total time-out, or when the next byte is more than the
//     interval time-out after the previous one (the clock then stands at the
//     moment of giving up).
//   - Each write is answered by the next scripted step (Then..., in order);
//     when the script is used up, by the responder (SetResponder), and
//     without one, by silence. A step's reply arrives delayMs after the write,
//     its bytes gapMs apart. Bytes left over stay on the line and are seen by
//     a later read unless DiscardInput throws them away first (only bytes
//     that have already arrived are thrown away).
//   - Inject puts bytes on the line at a given time, independent of writes:
//     stale bytes, late replies, line noise.
//   - Writes are instantaneous; every open, close, discard, write and read is
//     logged with the time, baud and time-outs (Events(), Writes()).
//
// Example: a unit that answers the identify only at 115200 baud
//   VirtualClock clock; FakePort port(clock);
//   port.SetResponder([](const Bytes& w, int baud) -> std::optional<FakeReply> {
//       if (baud != 115200 || w != Bytes{0xE0, 0x01}) return std::nullopt;
//       return FakeReply{{0xE8, 0x00, 0x09, 0x00, 0x31, 1, 2, 3, 4}};
//   });
//   SerialLink link; link.SetPort(&port);
//
// The same file is compiled into the libFuzzer targets, so it uses nothing
// but the standard library and comms/byte_port.h.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comms/byte_port.h"

using Bytes = std::vector<std::uint8_t>;

// A framed reply as the unit sends it: the last byte becomes the sum of all
// the bytes before it, modulo 128.
inline Bytes Summed(Bytes reply)
{
    if (reply.empty())
        return reply;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < reply.size(); ++i)
        sum += reply[i];
    reply.back() = static_cast<std::uint8_t>(sum & 0x7F);
    return reply;
}

class VirtualClock final : public IClock {
public:
    std::int64_t NowMs() override { return m_now; }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            m_now += ms;
    }
    void AdvanceTo(std::int64_t t)
    {
        if (t > m_now)
            m_now = t;
    }

private:
    std::int64_t m_now = 0;
};

struct FakeReply {
    Bytes bytes;
    int delayMs = 0; // after the write, until the first byte
    int gapMs = 0;   // between consecutive bytes
};

struct FakeEvent {
    enum Kind { Open, Close, Discard, Write, Read } kind;
    std::int64_t timeMs = 0; // when the call started
    std::int64_t endMs = 0;  // when it returned
    int portIndex = -1;      // Open
    int baud = 0;            // baud in force (Open: the one asked for)
    Bytes data;              // Write: bytes accepted; Read: bytes returned
    std::size_t asked = 0;   // Write/Read: byte count asked for
    int totalMs = 0;         // Write/Read: the time-outs passed
    int intervalMs = 0;
};

class FakePort final : public IBytePort {
public:
    using Responder = std::function<std::optional<FakeReply>(const Bytes& written, int baud)>;

    explicit FakePort(VirtualClock& clock) : m_clock(clock) {}

    // ---- script ----
    FakePort& Then(FakeReply reply); // answer the next write
    FakePort& Then(Bytes bytes, int delayMs = 0, int gapMs = 0);
    FakePort& ThenSilence();                        // the next write gets no answer
    FakePort& ThenShortWrite(std::size_t accepted); // the next write takes only this many bytes, no answer
    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    // Bytes arriving at virtual time atMs (gapMs apart), whatever is written.
    void Inject(const Bytes& bytes, std::int64_t atMs, int gapMs = 0);
    // Every later Open fails with this error (PortError::Ok: opens succeed again).
    void SetOpenError(PortError error) { m_openError = error; }
    // Opens of this port index fail with NoDevice (for "the second COM port is absent").
    void SetMissingPort(int portIndex) { m_missingPort = portIndex; }

    // ---- what happened ----
    const std::vector<FakeEvent>& Events() const { return m_events; }
    std::vector<FakeEvent> Events(FakeEvent::Kind kind) const;
    std::vector<Bytes> Writes() const;   // the bytes of every write, in order
    std::vector<int> WriteBauds() const; // the baud of every write
    std::size_t ScriptLeft() const { return m_script.size(); }
    std::size_t PendingBytes() const { return m_line.size(); }
    int Baud() const { return m_baud; }
    int PortIndex() const { return m_portIndex; }
    void ClearEvents() { m_events.clear(); }

    // ---- IBytePort ----
    PortError Open(int portIndex, int baud) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    void DiscardInput() override;
    std::size_t Write(const std::uint8_t* data, std::size_t n, int totalMs) override;
    std::size_t Read(std::uint8_t* dst, std::size_t n, int totalMs, int intervalMs) override;

private:
    struct Step {
        std::optional<FakeReply> reply;
        std::optional<std::size_t> acceptOnly;
    };
    struct Arrival {
        std::int64_t timeMs;
        std::uint8_t byte;
    };
    void Schedule(const Bytes& bytes, std::int64_t firstMs, int gapMs);
    void Log(FakeEvent e) { m_events.push_back(std::move(e)); }

    VirtualClock& m_clock;
    bool m_open = false;
    int m_baud = 0;
    int m_portIndex = -1;
    PortError m_openError = PortError::Ok;
    int m_missingPort = -1;
    std::deque<Step> m_script;
    Responder m_responder;
    std::deque<Arrival> m_line; // sorted by time
    std::vector<FakeEvent> m_events;
};
