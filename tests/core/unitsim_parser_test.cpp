// The simulated unit's receiver: how it cuts a byte stream into frames and
// which frames it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "comms/framing.h"
#include "tools/unitsim/frame_parser.h"

namespace {

using unitsim::FrameParser;
using unitsim::FrameVerdict;
using unitsim::ParsedFrame;
using Bytes = std::vector<std::uint8_t>;

// Reads pairs of hex digits, skipping spaces only between pairs, so every byte must be written as
// two digits: "F1 00" gives {0xF1, 0x00}.
Bytes Hex(const std::string& text)
{
    Bytes out;
    // The condition reduces to i < text.size(); the loop actually ends at the break after trailing
    // spaces.
    for (std::size_t i = 0; i + 1 < text.size() + 1;) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Flush emits whatever Feed still holds, such as a cut-short frame or trailing noise, so the
// result covers every input byte.
std::vector<ParsedFrame> ParseAll(const Bytes& stream)
{
    FrameParser p;
    std::vector<ParsedFrame> out;
    p.Feed(stream.data(), stream.size(), out);
    p.Flush(out);
    return out;
}

// One input fed alone, and the verdict its first piece must get.
struct OneFrameCase {
    const char* name;
    const char* hex;
    FrameVerdict verdict;
};

// Frames as the programs send them (worked examples of the command set) and
// the same frames with one fault each.
const OneFrameCase kOneFrame[] = {
    {"delay", "F1 00 16 31 01 0D 01 01 7A 00 60 00 00 00 00 00 00 00 00 00 00 00 22", FrameVerdict::Ok},
    {"gain", "F1 00 12 31 01 0D 01 04 73 00 00 00 00 00 00 00 00 00 3A", FrameVerdict::Ok},
    {"limiter_level", "F1 00 0A 31 01 0D 02 02 00 7A 38", FrameVerdict::Ok},
    {"recall", "F1 00 08 32 01 0D 04 03 40", FrameVerdict::Ok},
    {"levels_query", "F0 00 07 31 01 0D 3E 74", FrameVerdict::Ok},
    {"temperatures_query", "F0 00 07 31 01 0D 3D 73", FrameVerdict::Ok},
    {"identify", "E0 01", FrameVerdict::Ok},
    {"software", "B0 01", FrameVerdict::Ok},
    {"gain_checksum_off_by_one", "F1 00 12 31 01 0D 01 04 73 00 00 00 00 00 00 00 00 00 3B", FrameVerdict::BadChecksum},
    {"query_with_write_sum", "F0 00 07 31 01 0D 3E 75", FrameVerdict::BadChecksum},
    {"header_tag_wrong", "F1 00 0A 31 01 0E 02 02 00 7A 39", FrameVerdict::BadHeader},
    {"identify_second_byte", "E0 02", FrameVerdict::BadHeader},
    {"query_too_long", "F0 00 09 31 01 0D 3E 00 00 00", FrameVerdict::BadLength},
    {"write_too_short", "F1 00 07 31 01 0D 04 00", FrameVerdict::BadLength},
    {"write_longer_than_store", "F1 05 65", FrameVerdict::BadLength},
    {"cut_short", "F1 00 12 31 01 0D 01 04", FrameVerdict::Truncated},
};

class OneFrame : public testing::TestWithParam<OneFrameCase> {};

TEST_P(OneFrame, IsJudged)
{
    // After a refused length the rest of the frame can only be noise.
    const auto frames = ParseAll(Hex(GetParam().hex));
    // A parse that returns nothing at all would be a failure of its own, so at least one piece is
    // required.
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].verdict, GetParam().verdict) << unitsim::VerdictName(frames[0].verdict);
    // Every piece after the first must be noise.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].verdict, FrameVerdict::Stray);
    // Any verdict other than BadLength consumes the whole input, so exactly one piece comes out.
    if (GetParam().verdict != FrameVerdict::BadLength) {
        EXPECT_EQ(frames.size(), 1u);
    }
}

// The case name becomes the test name, so the names in kOneFrame must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Frames, OneFrame, testing::ValuesIn(kOneFrame),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnitsimParser, StoreFrameUsesTheWholeLengthInItsChecksum)
{
    // A 741-byte store frame: L = 740 goes into the sum as a number, so the
    // right checksum is 5 below the plain sum of bytes 0..739.
    Bytes raw(641, 0);
    raw[0] = 4;
    for (std::size_t i = 1; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(i * 37);
    Bytes frame(741, 0);
    frame[4] = 0x01;
    frame[5] = 0x0D;
    frame[6] = 3;
    PackSevenBit(raw.data(), raw.size(), frame.data() + 7);
    frame[0] = 0xF1;
    // The length sits in two 7-bit halves: 740 >> 7 is 5 and 740 & 0x7F is 100. The plain sum
    // counts 105 where the rule counts 740, and 740 - 105 = 635, which is 123 mod 128, the same as
    // minus 5.
    frame[1] = 740 >> 7;
    frame[2] = 740 & 0x7F;
    frame[3] = 0x31;
    // Only bytes 0 to 739 are summed; byte 740 is the checksum slot and is excluded.
    const unsigned plain = std::accumulate(frame.begin(), frame.begin() + 740, 0u);
    // Masking with 0x7F keeps the checksum below 0x80, as every byte after a start byte must be.
    frame[740] = static_cast<std::uint8_t>((plain - 5) & 0x7F);
    auto frames = ParseAll(frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].verdict, FrameVerdict::Ok);
    // length reports L, which is one less than the 741 bytes of the frame, since L does not count
    // the checksum.
    EXPECT_EQ(frames[0].length, 740);

    frame[740] = static_cast<std::uint8_t>(plain & 0x7F); // the plain sum is wrong here
    frames = ParseAll(frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].verdict, FrameVerdict::BadChecksum);
}

TEST(UnitsimParser, ResynchronisesOnTheNextStartByte)
{
    // Noise, a frame cut off by the host's resend, then the whole frame again.
    const Bytes stream =
        Hex("00 55 7F  F1 00 12 31 01 0D 01  F1 00 12 31 01 0D 01 04 73 00 00 00 00 00 00 00 00 00 3A  E0 01");
    const auto frames = ParseAll(stream);
    // The cut frame ends where the next F1 appears. It is reported as Truncated, and parsing
    // restarts on that F1 instead of taking it as body.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].verdict, FrameVerdict::Stray);
    EXPECT_EQ(frames[0].bytes, Hex("00 55 7F"));
    EXPECT_EQ(frames[1].verdict, FrameVerdict::Truncated);
    EXPECT_EQ(frames[2].verdict, FrameVerdict::Ok);
    // L = 0x12 = 18 counts the bytes before the checksum, so the whole frame is 19 bytes.
    EXPECT_EQ(frames[2].bytes.size(), 19u);
    EXPECT_EQ(frames[3].verdict, FrameVerdict::Ok);
    EXPECT_EQ(frames[3].bytes, Hex("E0 01"));
}

TEST(UnitsimParser, ReplyStartBytesAreNoiseToTheUnit)
{
    // The unit's own reply codes never start a frame it receives.
    const auto frames = ParseAll(Hex("A0 A8 E8 B8 F0 00 07 31 01 0D 3E 74"));
    // The four reply start bytes come out as a single 4-byte Stray piece, and the query after them
    // still parses.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].verdict, FrameVerdict::Stray);
    EXPECT_EQ(frames[0].bytes.size(), 4u);
    EXPECT_EQ(frames[1].verdict, FrameVerdict::Ok);
}

TEST(UnitsimParser, FeedingByteByByteGivesTheSameFrames)
{
    // Two frames, then the two trailing bytes 01 02, which start no frame: three pieces in all.
    const Bytes stream = Hex("F0 00 08 31 01 0D 3A 03 74 F1 00 08 32 01 0D 04 03 40 01 02");
    FrameParser p;
    std::vector<ParsedFrame> out;
    // Feed also takes single bytes, and the split must not depend on how the input is chunked.
    for (std::uint8_t b : stream)
        p.Feed(b, out);
    p.Flush(out);
    const auto whole = ParseAll(stream);
    ASSERT_EQ(out.size(), whole.size());
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].verdict, whole[i].verdict);
        EXPECT_EQ(out[i].bytes, whole[i].bytes);
    }
    // The trailing 01 02 is the noise piece.
    EXPECT_EQ(out[2].verdict, FrameVerdict::Stray);
}

TEST(UnitsimParser, LongNoiseIsReportedInBoundedPieces)
{
    // 0x11 never starts a frame, so all 1000 bytes are noise.
    const Bytes noise(1000, 0x11);
    const auto frames = ParseAll(noise);
    std::size_t total = 0;
    for (const auto& f : frames) {
        EXPECT_EQ(f.verdict, FrameVerdict::Stray);
        // Pieces hold at most 64 bytes, so 1000 bytes need at least 16 of them. The total check
        // below shows that no byte is lost or counted twice.
        EXPECT_LE(f.bytes.size(), 64u);
        total += f.bytes.size();
    }
    EXPECT_EQ(total, noise.size());
}

} // namespace
