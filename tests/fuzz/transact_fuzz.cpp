// Arbitrary unit behaviour through the scripted port into Transact and every
// reply decoder of the link: identify, acknowledge, levels, temperatures,
// software. The unit's answers, their timing and stray bytes all come from
// the input; nothing may crash, hang or read outside a buffer.
//
// Input: byte 0 picks the profile (bit 0: service tool) and baudIndex (bits
// 1..3); byte 1 the exchange; bytes 2..4 nRead, lead byte and attempts of a
// plain Transact. The rest is a list of answers, one per write:
// [length, delay, gap, bytes...].
#include <cstddef>
#include <cstdint>

#include "comms/unit_link.h"
#include "base/unit_type.h"
// The fuzzers link only the core; the fake port's one source comes along here.
#include "support/fake_port.cpp"

namespace {

class Answers {
public:
    Answers(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::optional<FakeReply> Next()
    {
        if (m_pos + 3 > m_size)
            return std::nullopt;
        const std::size_t length = m_data[m_pos];
        FakeReply reply;
        reply.delayMs = m_data[m_pos + 1] * 8; // up to about two seconds: past every short time-out
        reply.gapMs = m_data[m_pos + 2] % 80;
        m_pos += 3;
        const std::size_t n = std::min(length, m_size - m_pos);
        reply.bytes.assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return reply;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const bool diagnostic = data[0] & 1;
    const int op = data[1] % 6;
    const int nRead = data[2];
    const std::uint8_t lead = data[3];
    const int attempts = static_cast<std::int8_t>(data[4]) % 6;

    VirtualClock clock;
    FakePort port(clock);
    Answers answers(data + 5, size - 5);
    port.SetResponder([&answers](const Bytes&, int) { return answers.Next(); });

    SerialLink link(diagnostic ? kDiagnosticLink : kPresetManagerLink);
    link.SetPort(&port);
    link.SetBaudIndex((data[0] >> 1) & 7);
    if (!link.OpenPort(1))
        return 0;
    link.SetConnectionType(1);
    link.SetOnline(true);
    // A unit that sums its replies has its query replies' sums looked at.
    link.SetReplySums((data[0] & 0x10) ? ReplySums::Checked : ReplySums::NotChecked);
    const ReplyForm form = (data[0] & 0x20) ? ReplyForm::Query : ReplyForm::Fixed;

    volatile int sink = 0;
    switch (op) {
    case 0: {
        for (int i = 0; i < 8; ++i)
            link.SendBuffer()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xF0 + i);
        const LinkOutcome r = link.Transact(8, nRead, attempts, 0, lead, form);
        if (r == LinkOutcome::Ok && nRead > 0) {
            // The body after byte 7 as a packed run, as the service tool's long replies are.
            const auto& rx = link.ReceiveBuffer();
            const std::size_t body = nRead > 7 ? static_cast<std::size_t>(nRead) - 7 : 0;
            std::uint8_t raw[SerialLink::kBufferSize];
            const std::size_t want = body - body / 8;
            if (UnpackSevenBit(std::span<const std::uint8_t>(rx.data() + 7, body), std::span<std::uint8_t>(raw, want)))
                for (std::size_t i = 0; i < want; ++i)
                    sink = sink + raw[i];
        }
        break;
    }
    case 1: {
        const IdentifyResult r = IdentifyUnit(link);
        sink = static_cast<int>(r) + link.ReportedUnitType().value_or(0);
        break;
    }
    case 2: {
        auto& f = link.SendBuffer();
        f[4] = kFrameMark4;
        f[5] = kFrameMark5;
        f[6] = 4;
        f[7] = 3;
        sink = static_cast<int>(SendWriteFrame(link, 8));
        break;
    }
    case 3:
        if (QueryLevels(link) == LinkOutcome::Ok) {
            const LevelReading l = DecodeLevels(link.ReceiveBuffer().data());
            sink = l.raw[0] + l.raw[1];
        }
        break;
    case 4:
        if (QueryTemperatures(link) == LinkOutcome::Ok) {
            const TemperatureReading t = DecodeTemperatures(link.ReceiveBuffer().data());
            sink = t.celsius[0] + t.celsius[1];
        }
        break;
    default:
        if (SendSoftwareRequest(link) == LinkOutcome::Ok)
            sink = link.ReceiveBuffer()[19];
        break;
    }
    (void)sink;
    return 0;
}
