/*
 * Builds and checks the amplifier module's frames over caller-owned byte arrays: 7-bit packing and
 * unpacking of bodies, the two checksum rules, request frames, and the judging and decoding of
 * replies. Query and write builders share PutFrameHead for bytes 0..2 and put the checksum at
 * index L; only UnpackSevenBit checks a buffer's size.
 */
#include "comms/framing.h"

#include <algorithm>

// Each group of up to seven bytes becomes a header byte plus the bytes with bit 7 cleared; e.g.
// raw 80 01 packs to 01 00 01, header bit 0 holding the top bit of 0x80.
std::size_t PackSevenBit(const std::uint8_t* raw, std::size_t n, std::uint8_t* out)
{
    std::size_t o = 0;
    for (std::size_t start = 0; start < n; start += 7) {
        const std::size_t count = std::min<std::size_t>(7, n - start);
        std::uint8_t header = 0;
        for (std::size_t k = 0; k < count; ++k)
            header = static_cast<std::uint8_t>(header | ((raw[start + k] >> 7) << k));
        out[o++] = header;
        for (std::size_t k = 0; k < count; ++k)
            out[o++] = static_cast<std::uint8_t>(raw[start + k] & 0x7F);
    }
    return o;
}

std::vector<std::uint8_t> PackSevenBit(std::span<const std::uint8_t> raw)
{
    std::vector<std::uint8_t> out(PackedLength(raw.size()));
    PackSevenBit(raw.data(), raw.size(), out.data());
    return out;
}

bool UnpackSevenBit(std::span<const std::uint8_t> packed, std::span<std::uint8_t> raw)
{
    // Checked before any write, so short input leaves raw untouched; p then steps over each
    // group's header and its count bytes, so a short last group still lines up.
    if (packed.size() < PackedLength(raw.size()))
        return false;
    std::size_t p = 0;
    for (std::size_t start = 0; start < raw.size(); start += 7) {
        const std::size_t count = std::min<std::size_t>(7, raw.size() - start);
        for (std::size_t k = 0; k < count; ++k)
            raw[start + k] = GroupByte(&packed[p], static_cast<int>(k));
        p += count + 1;
    }
    return true;
}

namespace {
unsigned SumBytes(const std::uint8_t* p, int from, int to)
{
    unsigned sum = 0;
    for (int i = from; i < to; ++i)
        sum += p[i];
    return sum;
}
} // namespace

std::uint8_t QueryChecksum(const std::uint8_t* frame, int L)
{
    // Masking to seven bits keeps the checksum below 0x80, so it is never taken for a start byte.
    return static_cast<std::uint8_t>(SumBytes(frame, 0, L) & 0x7F);
}

namespace {
std::uint8_t SumWithWholeLength(std::uint8_t start, const std::uint8_t* frame, int L)
{
    // L stands in for bytes 1 and 2: for L = 200 those bytes are 1 and 72, summing to 73, so this
    // rule comes out 127 higher, which is one less modulo 128.
    return static_cast<std::uint8_t>((start + static_cast<unsigned>(L) + SumBytes(frame, 3, L)) & 0x7F);
}
} // namespace

std::uint8_t WriteChecksum(const std::uint8_t* frame, int L)
{
    return SumWithWholeLength(StartByte(FrameStart::Write), frame, L);
}

std::uint8_t WholeLengthChecksum(const std::uint8_t* frame, int L) { return SumWithWholeLength(frame[0], frame, L); }

bool ReplySumAgrees(const std::uint8_t* reply, int L)
{
    return reply[L] == QueryChecksum(reply, L) || reply[L] == WholeLengthChecksum(reply, L);
}

void PutFrameHead(std::uint8_t* frame, FrameStart start, int L)
{
    frame[0] = StartByte(start);
    frame[1] = static_cast<std::uint8_t>((L >> 7) & 0x7F);
    frame[2] = static_cast<std::uint8_t>(L & 0x7F);
}

int BuildQueryFrame(std::uint8_t* frame, int unitType, std::uint8_t command, std::optional<std::uint8_t> parameter)
{
    const int L = parameter ? 8 : 7;
    PutFrameHead(frame, FrameStart::Query, L);
    frame[3] = static_cast<std::uint8_t>(unitType);
    frame[4] = kFrameMark4;
    frame[5] = kFrameMark5;
    frame[6] = command;
    if (parameter)
        frame[7] = *parameter;
    frame[L] = QueryChecksum(frame, L);
    return L + 1;
}

int FinishWriteFrame(std::uint8_t* frame, int L, int unitType)
{
    // Byte 3 must be set before the checksum, which sums from byte 3; bytes 4..L-1 stay as the
    // caller wrote them.
    PutFrameHead(frame, FrameStart::Write, L);
    frame[3] = static_cast<std::uint8_t>(unitType);
    frame[L] = WriteChecksum(frame, L);
    return L + 1;
}

int BuildIdentifyRequest(std::uint8_t* frame)
{
    frame[0] = StartByte(FrameStart::IdentifyRequest);
    frame[1] = 0x01;
    return 2;
}

int BuildSoftwareRequest(std::uint8_t* frame)
{
    frame[0] = StartByte(FrameStart::SoftwareRequest);
    frame[1] = 0x01;
    return 2;
}

bool IdentifyReplyShapeOk(const std::uint8_t* reply, bool acceptsLength8)
{
    const bool lengthOk = reply[2] == 9 || (acceptsLength8 && reply[2] == 8);
    return reply[0] == StartByte(FrameStart::IdentifyReply) && reply[1] == 0 && lengthOk;
}

IdentifyResult JudgeIdentifyReply(const std::uint8_t* reply, bool acceptsLength8, bool acceptsTypeZero)
{
    IdentifyResult result = IdentifyResult::Ok;
    if (!IdentifyReplyShapeOk(reply, acceptsLength8))
        result = IdentifyResult::BadResponse;
    // The type is judged even when the shape failed, so WrongDevice overrides BadResponse; byte 4
    // is read whatever the length byte says.
    const std::uint8_t type = reply[kIdentifyTypeByte];
    const bool knownType = type == '1' || type == '2' || (acceptsTypeZero && type == '0');
    if (!knownType)
        result = IdentifyResult::WrongDevice;
    return result;
}

LevelReading DecodeLevels(const std::uint8_t* reply)
{
    // Header at byte 7, outputs at 8 and 9, each regaining bit 7 from the header, so readings span
    // 0..255.
    return LevelReading{{GroupByte(reply + kFrameBodyStart, 0), GroupByte(reply + kFrameBodyStart, 1)}};
}

TemperatureReading DecodeTemperatures(const std::uint8_t* reply)
{
    return TemperatureReading{{reply[kFrameBodyStart], reply[kFrameBodyStart + 1]}};
}
