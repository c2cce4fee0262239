// Frame layout, checksums and 7-bit packing against the worked frames of the
// protocol and against properties that hold for any body.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "comms/framing.h"
#include "support/fake_port.h"

namespace {

// ---- packing -----------------------------------------------------------------

TEST(LinkPacking, WorkedExample)
{
    // 0x80 is the only byte with its top bit set, so the group header is 0x01 (bit 0 for byte 0),
    // followed by the two bytes with their top bits cleared: 0x00 and 0x01.
    const Bytes raw{0x80, 0x01};
    EXPECT_EQ(PackSevenBit(raw), (Bytes{0x01, 0x00, 0x01}));
}

TEST(LinkPacking, GroupHeadersCarryTopBitsPerGroupOfSeven)
{
    // Eight bytes with the top bit set: a full group (header 7F) and a group
    // of one (header 01).
    const Bytes raw(8, 0xFF);
    // Each 0xFF is sent as 0x7F. The first seven top bits fill header bits 0..6 (0x7F), and the
    // eighth byte opens a new group whose header has only bit 0 set.
    EXPECT_EQ(PackSevenBit(raw), (Bytes{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01, 0x7F}));
    // Only the third byte's top bit: header bit 2.
    const Bytes one{0x00, 0x00, 0x85};
    // 0x85 sits at index 2 of its group, so the header gets bit 2 (0x04), and the byte itself goes
    // out as 0x85 & 0x7F = 0x05.
    EXPECT_EQ(PackSevenBit(one), (Bytes{0x04, 0x00, 0x00, 0x05}));
}

// Each started group of seven adds one header byte. For example, 180 bytes are 25 full groups plus
// one of 5, giving 26 headers and 206 bytes; 641 is 91 groups plus one of 4, giving 733.
TEST(LinkPacking, PackedLengthIsNPlusCeilNOverSeven)
{
    struct Case {
        std::size_t n, packed;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 2}, Case{6, 7}, Case{7, 8}, Case{8, 10}, Case{14, 16}, Case{180, 206}, Case{641, 733}}) {
        EXPECT_EQ(PackedLength(c.n), c.packed) << c.n;
        // Every byte is 0xA5, so each byte has its top bit set, and the packer's real output size
        // must still match PackedLength.
        EXPECT_EQ(PackSevenBit(Bytes(c.n, 0xA5)).size(), c.packed) << c.n;
    }
}

TEST(LinkPacking, RoundTripAndNoTopBitOnTheWire)
{
    // A fixed seed gives the same random bodies on every run. The sizes sit on each side of the
    // seven-byte group boundary.
    std::mt19937 rng(7);
    for (std::size_t n : {1u, 2u, 6u, 7u, 8u, 13u, 14u, 15u, 180u, 641u}) {
        Bytes raw(n);
        for (auto& b : raw)
            b = static_cast<std::uint8_t>(rng());
        const Bytes packed = PackSevenBit(raw);
        for (std::uint8_t b : packed)
            ASSERT_LT(b, 0x80) << "packed byte would look like a start byte, n=" << n;
        // The output is sized to the raw length before unpacking, and the round trip must give
        // back every byte.
        Bytes back(n, 0);
        ASSERT_TRUE(UnpackSevenBit(packed, back));
        EXPECT_EQ(back, raw) << n;
    }
}

TEST(LinkPacking, UnpackRefusesAShortInput)
{
    // A header plus six bytes: seven raw bytes need a header plus seven.
    const Bytes packed{0x7F, 1, 2, 3, 4, 5, 6}; // one byte short of a group of seven
    Bytes raw(7, 0xEE);
    EXPECT_FALSE(UnpackSevenBit(packed, raw));
    // A refused unpack leaves the output untouched, so it must still be all 0xEE.
    EXPECT_EQ(raw, Bytes(7, 0xEE));
}

TEST(LinkPacking, GroupByteTakesTheTopBitFromTheHeader)
{
    // Header 0x05 has bits 0 and 2 set, so group bytes 0 and 2 get their top bit back: 0x10
    // becomes 0x90, 0x30 becomes 0xB0, and 0x20 stays.
    const std::uint8_t group[] = {0x05, 0x10, 0x20, 0x30};
    EXPECT_EQ(GroupByte(group, 0), 0x90);
    EXPECT_EQ(GroupByte(group, 1), 0x20);
    EXPECT_EQ(GroupByte(group, 2), 0xB0);
}

// ---- worked frames -------------------------------------------------------------

struct QueryCase {
    int unitType;
    std::uint8_t command;
    // When set, the frame gets one more body byte and its length byte rises from 7 to 8.
    std::optional<std::uint8_t> parameter;
    Bytes frame;
};

class LinkQueryFrame : public ::testing::TestWithParam<QueryCase> {};

TEST_P(LinkQueryFrame, BytesOnTheWire)
{
    const QueryCase& c = GetParam();
    // Nine bytes is the longest query frame, the one with a parameter byte. BuildQueryFrame
    // returns how many bytes it wrote.
    std::uint8_t frame[9] = {};
    const int n = BuildQueryFrame(frame, c.unitType, c.command, c.parameter);
    EXPECT_EQ(Bytes(frame, frame + n), c.frame);
}

// The frames are lead F0, 00, length, unit type character, 01 0D, command, then the low byte of
// the sum of all earlier bytes: F0+07+31+01+0D+3E = 0x174, which gives 0x74.
INSTANTIATE_TEST_SUITE_P(
    Worked, LinkQueryFrame,
    ::testing::Values(
        // Levels and temperatures of a KV200.
        QueryCase{'1', kQueryLevels, std::nullopt, {0xF0, 0x00, 0x07, 0x31, 0x01, 0x0D, 0x3E, 0x74}},
        QueryCase{'1', kQueryTemperatures, std::nullopt, {0xF0, 0x00, 0x07, 0x31, 0x01, 0x0D, 0x3D, 0x73}},
        // With a parameter byte the length becomes 8 and the sum includes it:
        // F0+08+32+01+0D+3A+05 = 0x177 -> 0x77.
        QueryCase{'2', 0x3A, std::uint8_t{5}, {0xF0, 0x00, 0x08, 0x32, 0x01, 0x0D, 0x3A, 0x05, 0x77}}));

TEST(LinkWriteFrame, RecallOfPresetThreeOnAKV300)
{
    // The caller fills bytes 4..7. FinishWriteFrame writes the lead F1, the length bytes and the
    // unit type, then the checksum at index L.
    std::uint8_t frame[9] = {0, 0, 0, 0, 0x01, 0x0D, 0x04, 0x03, 0};
    // Returns L + 1, the whole frame with its checksum. Here F1+08+32+01+0D+04+03 = 0x140, which
    // gives 0x40.
    EXPECT_EQ(FinishWriteFrame(frame, 8, '2'), 9);
    EXPECT_EQ(Bytes(frame, frame + 9), (Bytes{0xF1, 0x00, 0x08, 0x32, 0x01, 0x0D, 0x04, 0x03, 0x40}));
}

TEST(LinkWriteFrame, ShortFramesSumLikeQueries)
{
    // Below L = 128 the write checksum is the plain sum of bytes 0..L-1.
    std::mt19937 rng(3);
    for (int L : {7, 8, 20, 100, 127}) {
        // One byte past L holds the checksum.
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(L) + 1);
        // Body bytes are kept below 0x80, as they would be after 7-bit packing.
        for (int i = 4; i < L; ++i)
            frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rng() & 0x7F);
        FinishWriteFrame(frame.data(), L, '1');
        EXPECT_EQ(frame[static_cast<std::size_t>(L)], QueryChecksum(frame.data(), L)) << L;
    }
}

TEST(LinkWriteFrame, StoreLengthFrameIsLengthHighLess)
{
    constexpr int L = 740;
    std::vector<std::uint8_t> frame(L + 1);
    std::mt19937 rng(11);
    for (int i = 4; i < L; ++i)
        frame[i] = static_cast<std::uint8_t>(rng() & 0x7F);
    FinishWriteFrame(frame.data(), L, '1');
    // 740 is split across two 7-bit length bytes: 5 x 128 + 0x64 (100) = 740.
    EXPECT_EQ(frame[1], 0x05);
    EXPECT_EQ(frame[2], 0x64);
    const unsigned plain = std::accumulate(frame.begin(), frame.begin() + L, 0u);
    // The plain sum includes the high length byte 5; the write checksum leaves that byte out and
    // keeps the low seven bits.
    EXPECT_EQ(frame[L], (plain - 5u) & 0x7Fu);
}

TEST(LinkFrames, RequestsWithoutLengthOrChecksum)
{
    std::uint8_t frame[2] = {};
    // Identify and software requests are two fixed bytes with no length and no checksum.
    EXPECT_EQ(BuildIdentifyRequest(frame), 2);
    EXPECT_EQ(Bytes(frame, frame + 2), (Bytes{0xE0, 0x01}));
    EXPECT_EQ(BuildSoftwareRequest(frame), 2);
    EXPECT_EQ(Bytes(frame, frame + 2), (Bytes{0xB0, 0x01}));
}

// ---- replies -------------------------------------------------------------------

struct IdentifyCase {
    // The reply's first five bytes: lead E8, a zero byte, the length byte, a zero byte and the
    // unit type character.
    Bytes head; // bytes 0..4
    // The first flag lets a length byte of 8 pass as well as 9, and the second lets type '0' count
    // as a known device.
    bool acceptsLength8, acceptsTypeZero;
    IdentifyResult expected;
};

class LinkIdentifyJudge : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(LinkIdentifyJudge, Verdict)
{
    const IdentifyCase& c = GetParam();
    EXPECT_EQ(JudgeIdentifyReply(c.head.data(), c.acceptsLength8, c.acceptsTypeZero), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LinkIdentifyJudge,
    ::testing::Values(IdentifyCase{{0xE8, 0x00, 0x09, 0x00, 0x31}, true, false, IdentifyResult::Ok},
                      IdentifyCase{{0xE8, 0x00, 0x09, 0x00, 0x32}, true, false, IdentifyResult::Ok},
                      IdentifyCase{{0xE8, 0x00, 0x09, 0x00, 0x33}, true, false, IdentifyResult::WrongDevice},
                      IdentifyCase{{0xE8, 0x01, 0x09, 0x00, 0x31}, true, false, IdentifyResult::BadResponse},
                      IdentifyCase{{0xE9, 0x00, 0x09, 0x00, 0x31}, true, false, IdentifyResult::BadResponse},
                      IdentifyCase{{0xE8, 0x00, 0x07, 0x00, 0x31}, true, false, IdentifyResult::BadResponse},
                      // The wrong device wins over a bad shape.
                      IdentifyCase{{0xE8, 0x01, 0x09, 0x00, 0x33}, true, false, IdentifyResult::WrongDevice},
                      // Length byte 8 is fine for the preset manager, not for the service tool.
                      IdentifyCase{{0xE8, 0x00, 0x08, 0x00, 0x31}, true, false, IdentifyResult::Ok},
                      IdentifyCase{{0xE8, 0x00, 0x08, 0x00, 0x31}, false, true, IdentifyResult::BadResponse},
                      // Type "0" is a known device to the service tool only.
                      IdentifyCase{{0xE8, 0x00, 0x09, 0x00, 0x30}, true, false, IdentifyResult::WrongDevice},
                      IdentifyCase{{0xE8, 0x00, 0x09, 0x00, 0x30}, false, true, IdentifyResult::Ok}));

// Byte 7 is the group header and bytes 8 and 9 are the two levels. With header 0x03, 0x7F + 128 =
// 255 and 0x00 + 128 = 128.
TEST(LinkReplies, LevelsTakeTheirEighthBitFromTheGroupHeader)
{
    // Header bit 0 -> output 1 gets +128 (0x20 -> 160), bit 1 clear -> output 2 stays 0x7F.
    const Bytes reply{0xA8, 0, 0x0A, 0x31, 1, 0x0D, 0x3E, 0x01, 0x20, 0x7F, 0x00};
    const LevelReading r = DecodeLevels(reply.data());
    EXPECT_EQ(r.raw[0], 160);
    EXPECT_EQ(r.raw[1], 127);
    const Bytes both{0xA8, 0, 0x0A, 0x31, 1, 0x0D, 0x3E, 0x03, 0x7F, 0x00, 0x00};
    const LevelReading full = DecodeLevels(both.data());
    EXPECT_EQ(full.raw[0], 255);
    EXPECT_EQ(full.raw[1], 128);
}

TEST(LinkReplies, TemperaturesAreBytesSevenAndEight)
{
    // Temperatures have no group header: bytes 7 and 8 are taken as they are.
    const Bytes reply{0xA8, 0, 9, 0x31, 1, 0x0D, 0x3D, 41, 57, 0};
    const TemperatureReading t = DecodeTemperatures(reply.data());
    EXPECT_EQ(t.celsius[0], 41);
    EXPECT_EQ(t.celsius[1], 57);
}

} // namespace
