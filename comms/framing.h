#pragma once
// The byte protocol of the amplifier module: start bytes, the common frame
// layout with its 14-bit length and 7-bit checksum, and the 7-bit packing of
// frame bodies. Pure functions over byte arrays; the exchanges that use them
// are in comms/unit_link.h.
//
// Frame layout (L = index of the checksum byte, the frame has L + 1 bytes):
//   0 start byte, 1 L >> 7, 2 L & 0x7F, 3 unit-type code ("1"/"2"),
//   4 0x01, 5 0x0D, 6 write kind or query command, 7..L-1 body, L checksum.
// Start bytes have the top bit set and every other byte we send is below
// 0x80, so a start byte can always be told from frame content.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "comms/unit_queries.h"

enum class FrameStart : std::uint8_t {
    IdentifyRequest = 0xE0, // to unit, E0 01
    IdentifyReply = 0xE8,   // from unit, 10 bytes
    SoftwareRequest = 0xB0, // to unit, B0 01 (diagnostic program)
    SoftwareReply = 0xB8,   // from unit, 21 bytes
    Query = 0xF0,           // to unit, 8 or 9 bytes
    QueryReply = 0xA8,      // from unit, 8 + body bytes
    Write = 0xF1,           // to unit, L + 1 bytes
    Ack = 0xA0,             // from unit, 1 byte
};

constexpr std::uint8_t StartByte(FrameStart s) { return static_cast<std::uint8_t>(s); }

// Bytes 4 and 5 of every framed message.
inline constexpr std::uint8_t kFrameMark4 = 0x01;
inline constexpr std::uint8_t kFrameMark5 = 0x0D;
// First body byte of a framed message.
inline constexpr int kFrameBodyStart = 7;

// ---- 7-bit packing -------------------------------------------------------
// The raw body is cut into groups of seven bytes (the last one shorter); each
// group goes out as a header byte holding the groups' top bits (bit k = top
// bit of the k-th byte) followed by the bytes with their top bit cleared.

// Packed size of n raw bytes: n + ceil(n / 7).
constexpr std::size_t PackedLength(std::size_t rawLength) { return rawLength + (rawLength + 6) / 7; }

// Packs n raw bytes to out, which must hold PackedLength(n); returns that length.
std::size_t PackSevenBit(const std::uint8_t* raw, std::size_t n, std::uint8_t* out);
std::vector<std::uint8_t> PackSevenBit(std::span<const std::uint8_t> raw);

// Unpacks raw.size() bytes from packed. Returns false, leaving raw untouched,
// when packed is shorter than PackedLength(raw.size()).
bool UnpackSevenBit(std::span<const std::uint8_t> packed, std::span<std::uint8_t> raw);

// Byte k (0..6) of a packed group that starts at group (its header byte):
// group[1 + k] with bit 7 taken from bit k of the header.
constexpr std::uint8_t GroupByte(const std::uint8_t* group, int k)
{
    return static_cast<std::uint8_t>((group[1 + k] & 0x7F) | (((group[0] >> k) & 1) << 7));
}

// ---- checksums -----------------------------------------------------------

// Query frames: the sum of bytes 0..L-1, start byte included, modulo 128.
std::uint8_t QueryChecksum(const std::uint8_t* frame, int L);
// Write frames: (0xF1 + L + the sum of bytes 3..L-1) modulo 128, L taken as a
// whole number. Below L = 128 this is the plain sum of bytes 0..L-1; longer
// frames come out (L >> 7) less. The preset build file holds the same sums.
std::uint8_t WriteChecksum(const std::uint8_t* frame, int L);
// The Write frames' rule applied to any frame: (byte 0 + L + the sum of bytes
// 3..L-1) modulo 128.
std::uint8_t WholeLengthChecksum(const std::uint8_t* frame, int L);
// A reply of a unit that sums its replies may sum it either way: byte L is
// the plain sum (QueryChecksum) or the Write frames' sum (WholeLengthChecksum).
bool ReplySumAgrees(const std::uint8_t* reply, int L);

// ---- frames --------------------------------------------------------------

// Writes the start byte and the two length bytes of a frame whose checksum
// sits at L (0 < L < 16384).
void PutFrameHead(std::uint8_t* frame, FrameStart start, int L);

// A query F0 00 (7 + P) unitType 01 0D command [parameter] checksum, P = 0 or 1.
// frame must hold 9 bytes; returns the frame length (8 or 9).
int BuildQueryFrame(std::uint8_t* frame, int unitType, std::uint8_t command,
                    std::optional<std::uint8_t> parameter = std::nullopt);

// Completes a write frame whose bytes 4..L-1 are filled: start byte, length,
// unit-type byte 3 and the checksum at L. Returns the frame length L + 1.
int FinishWriteFrame(std::uint8_t* frame, int L, int unitType);

// E0 01 and B0 01 carry neither length nor checksum; returns 2.
int BuildIdentifyRequest(std::uint8_t* frame);
int BuildSoftwareRequest(std::uint8_t* frame);

// ---- replies ---------------------------------------------------------------
// Identify and query replies carry the frame layout above. Of a query reply
// only the start byte and the body are read, at the fixed length of its
// query; its sum is looked at only where the unit summed its identify reply
// (ReplyForm in comms/serial_link.h).

enum class IdentifyResult {
    Ok = 0,
    NoResponse = 1,
    BadResponse = 2,
    WrongDevice = 3,
    PortFailure = 4, // the diagnostic program's identify could not open the port
};

// Judges a complete identify reply (at least 5 bytes): BadResponse unless it
// starts E8 00 with byte 2 = 9 (or 8 where acceptsLength8); WrongDevice -
// winning over BadResponse - when the unit-type code in byte 4 is not "1" or
// "2" (or "0" where acceptsTypeZero).
IdentifyResult JudgeIdentifyReply(const std::uint8_t* reply, bool acceptsLength8, bool acceptsTypeZero);
// The start and length bytes alone: E8 00 09 (or E8 00 08 where acceptsLength8).
bool IdentifyReplyShapeOk(const std::uint8_t* reply, bool acceptsLength8);
// An identify reply is at most ten bytes long (length byte 9).
inline constexpr int kLongestIdentifyReply = 10;

// The unit-type code of an identify reply.
inline constexpr int kIdentifyTypeByte = 4;

// Per output, the unit's 8-bit level reading (0..255; one step is 0.75 dB).
struct LevelReading {
    int raw[2];
};
// Levels reply: bytes 7..9 are one packed group (header, output 1, output 2).
LevelReading DecodeLevels(const std::uint8_t* reply);

// Temperatures reply: bytes 7 and 8, degrees Celsius.
struct TemperatureReading {
    int celsius[2];
};
TemperatureReading DecodeTemperatures(const std::uint8_t* reply);
