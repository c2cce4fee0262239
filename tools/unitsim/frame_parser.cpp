/*
 * Cuts the host's byte stream into frames one byte at a time and appends a verdict for each frame,
 * good or bad, to the caller's vector. A byte with the top bit set opens a frame, but Start keeps
 * it only for the four request codes. Any other start byte joins the stray run, which FlushStray
 * reports as one Stray entry. Feed learns the frame's size from the two length bytes and hands the
 * full frame to Finish, which checks the header tag and the checksum.
 */
#include "tools/unitsim/frame_parser.h"

namespace unitsim {

namespace {
// Stray runs are reported in pieces so that a flood of noise cannot grow
// one log line without bound.
constexpr std::size_t kMaxStrayRun = 64;

bool IsStartByte(std::uint8_t b) { return (b & 0x80) != 0; }
} // namespace

const char* VerdictName(FrameVerdict v)
{
    switch (v) {
    case FrameVerdict::Ok: return "ok";
    case FrameVerdict::BadChecksum: return "bad checksum";
    case FrameVerdict::BadLength: return "bad length";
    case FrameVerdict::BadHeader: return "bad header";
    case FrameVerdict::Truncated: return "truncated";
    case FrameVerdict::Stray: return "stray";
    }
    return "?";
}

void FrameParser::Feed(const std::uint8_t* data, std::size_t n, std::vector<ParsedFrame>& out)
{
    for (std::size_t i = 0; i < n; ++i)
        Feed(data[i], out);
}

void FrameParser::Feed(std::uint8_t b, std::vector<ParsedFrame>& out)
{
    if (IsStartByte(b)) {
        // Everything the host sends after a start byte is below 0x80, so a
        // start byte inside a frame means the frame was cut short.
        if (!m_buf.empty()) {
            ParsedFrame f;
            f.verdict = FrameVerdict::Truncated;
            f.bytes = std::move(m_buf);
            // A moved-from vector is valid but unspecified, so clear() is what makes m_buf empty
            // again for Idle and the emptiness tests.
            m_buf.clear();
            m_expected = 0;
            out.push_back(std::move(f));
        }
        Start(b, out);
        return;
    }
    if (m_buf.empty()) {
        m_stray.push_back(b);
        if (m_stray.size() >= kMaxStrayRun)
            FlushStray(out);
        return;
    }
    m_buf.push_back(b);
    const std::uint8_t start = m_buf[0];
    // Identify and software requests are two bytes long, so the first byte after the start
    // completes them.
    if (start == kIdentifyRequest || start == kSoftwareRequest) {
        Finish(out);
        return;
    }
    if (m_buf.size() == 3) {
        // Two 7-bit bytes, high first: 0x05 0x64 gives 5 * 128 + 100 = 740, the largest write.
        const int L = (m_buf[1] << 7) | m_buf[2];
        const bool query = start == kQuery;
        const int lo = query ? kMinQueryL : kMinWriteL;
        const int hi = query ? kMaxQueryL : kMaxWriteL;
        // After a bad length m_buf is empty, so the frame's remaining bytes fall into the stray
        // run until the next start byte.
        if (L < lo || L > hi) {
            ParsedFrame f;
            f.verdict = FrameVerdict::BadLength;
            f.length = L;
            f.bytes = std::move(m_buf);
            m_buf.clear();
            m_expected = 0;
            out.push_back(std::move(f));
            return;
        }
        // L indexes the checksum byte, so the frame holds L + 1 bytes; a query with L = 8 ends at
        // its ninth byte.
        m_expected = L + 1;
    }
    if (m_expected > 0 && static_cast<int>(m_buf.size()) == m_expected)
        Finish(out);
}

void FrameParser::Start(std::uint8_t b, std::vector<ParsedFrame>& out)
{
    if (b == kIdentifyRequest || b == kSoftwareRequest || b == kQuery || b == kWrite) {
        // Flushing first keeps the stray run ahead of this frame in out, and it means m_stray and
        // m_buf are never non-empty together.
        FlushStray(out);
        m_buf.push_back(b);
        m_expected = 0;
        return;
    }
    // A start byte the unit never receives (a reply code or noise).
    m_stray.push_back(b);
    if (m_stray.size() >= kMaxStrayRun)
        FlushStray(out);
}

void FrameParser::FlushStray(std::vector<ParsedFrame>& out)
{
    if (m_stray.empty())
        return;
    ParsedFrame f;
    f.verdict = FrameVerdict::Stray;
    f.bytes = std::move(m_stray);
    m_stray.clear();
    out.push_back(std::move(f));
}

void FrameParser::Finish(std::vector<ParsedFrame>& out)
{
    ParsedFrame f;
    f.bytes = std::move(m_buf);
    m_buf.clear();
    m_expected = 0;
    const std::uint8_t start = f.bytes[0];
    if (start == kIdentifyRequest || start == kSoftwareRequest) {
        f.verdict = f.bytes[1] == 0x01 ? FrameVerdict::Ok : FrameVerdict::BadHeader;
        out.push_back(std::move(f));
        return;
    }
    // Bytes 4 and 5 exist here: the smallest L let through is 7, so a finished query or write
    // holds at least 8 bytes.
    const int L = static_cast<int>(f.bytes.size()) - 1;
    f.length = L;
    const std::uint8_t* p = f.bytes.data();
    const std::uint8_t sum = start == kWrite ? ::WriteChecksum(p, L) : ::QueryChecksum(p, L);
    if (p[4] != kFrameMark4 || p[5] != kFrameMark5)
        f.verdict = FrameVerdict::BadHeader;
    else if (p[L] != sum)
        f.verdict = FrameVerdict::BadChecksum;
    else
        f.verdict = FrameVerdict::Ok;
    out.push_back(std::move(f));
}

void FrameParser::Flush(std::vector<ParsedFrame>& out)
{
    FlushStray(out);
    if (m_buf.empty())
        return;
    ParsedFrame f;
    f.verdict = FrameVerdict::Truncated;
    f.bytes = std::move(m_buf);
    m_buf.clear();
    m_expected = 0;
    out.push_back(std::move(f));
}

} // namespace unitsim
