#pragma once
// The simulated unit's receiver: cuts the byte stream from the host into
// frames and judges each one (start byte, length, header tag, checksum)
// before anything is applied. It never trusts a length it has not checked,
// so arbitrary bytes cannot make it read past a frame or allocate more than
// the largest frame the host may send.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comms/framing.h"

namespace unitsim {

constexpr std::uint8_t kIdentifyRequest = StartByte(FrameStart::IdentifyRequest);
constexpr std::uint8_t kIdentifyReply = StartByte(FrameStart::IdentifyReply);
constexpr std::uint8_t kSoftwareRequest = StartByte(FrameStart::SoftwareRequest);
constexpr std::uint8_t kSoftwareReply = StartByte(FrameStart::SoftwareReply);
constexpr std::uint8_t kQuery = StartByte(FrameStart::Query);
constexpr std::uint8_t kQueryReply = StartByte(FrameStart::QueryReply);
constexpr std::uint8_t kWrite = StartByte(FrameStart::Write);
constexpr std::uint8_t kAck = StartByte(FrameStart::Ack);

// L is the index of the checksum byte. A store frame (L = 740) is the
// longest write; the shortest is a recall (command byte plus one byte).
constexpr int kMinWriteL = 8;
constexpr int kMaxWriteL = 740;
constexpr int kMinQueryL = 7;
constexpr int kMaxQueryL = 8;
// A frame begun but not finished within this time is dropped, as a real
// receiver would after a gap on the line.
constexpr int kFrameGapMs = 1000;

enum class FrameVerdict {
    Ok,
    BadChecksum,
    BadLength, // length field outside what the frame type allows
    BadHeader, // bytes 4 and 5 are not 01 0D, or a request's second byte is not 01
    Truncated, // a start byte arrived before the frame was complete
    Stray,     // bytes outside any frame
};

const char* VerdictName(FrameVerdict v);

struct ParsedFrame {
    FrameVerdict verdict = FrameVerdict::Ok;
    std::vector<std::uint8_t> bytes; // the frame as received (or the stray bytes)
    // Only for Ok, BadChecksum and Truncated frames that got that far.
    int length = 0; // L
};

class FrameParser {
public:
    // Feeds one byte; completed frames (good or bad) are appended to out.
    void Feed(std::uint8_t b, std::vector<ParsedFrame>& out);
    void Feed(const std::uint8_t* data, std::size_t n, std::vector<ParsedFrame>& out);
    // Ends whatever is pending: a partial frame becomes Truncated, pending stray
    // bytes are reported. Used after a gap on the line and at exit.
    void Flush(std::vector<ParsedFrame>& out);
    bool Idle() const { return m_buf.empty(); }

private:
    void Start(std::uint8_t b, std::vector<ParsedFrame>& out);
    void FlushStray(std::vector<ParsedFrame>& out);
    void Finish(std::vector<ParsedFrame>& out);

    std::vector<std::uint8_t> m_buf;   // the frame being received
    std::vector<std::uint8_t> m_stray; // bytes seen outside any frame
    int m_expected = 0;                // total bytes of the frame, 0 while unknown
};

} // namespace unitsim
