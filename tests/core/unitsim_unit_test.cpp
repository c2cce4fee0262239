// The simulated unit: the replies it gives, the frames it applies or
// refuses, its preset memories and the response its coefficients realise.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comms/framing.h"
#include "comms/param_blocks.h"
#include "tools/unitsim/scenario.h"
#include "tools/unitsim/sim_json.h"
#include "tools/unitsim/sim_unit.h"

namespace {

using namespace unitsim;
using Bytes = std::vector<std::uint8_t>;

// The unit type is carried as a character code: kKV200 is '1', the byte 0x31 seen at offset 3 of
// frames.
constexpr int kKV200 = '1';
// One unit in the last place of a coefficient word.
constexpr double kWordUlp = 1.0 / (1 << 23);

// Expects exactly one piece. When there is none, the EXPECT fails and a default ParsedFrame is
// returned, so callers never index an empty vector.
ParsedFrame Parse(const Bytes& bytes)
{
    FrameParser p;
    std::vector<ParsedFrame> out;
    p.Feed(bytes.data(), bytes.size(), out);
    p.Flush(out);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? ParsedFrame{} : out[0];
}

// A write frame as the preset manager builds it: kind, packed raw body, checksum.
Bytes WriteFrame(WriteKind kind, const ParamBody& raw, int unitType = kKV200)
{
    // Room for the seven leading bytes, the packed body and the checksum; the vector is trimmed to
    // L + 1 afterwards.
    Bytes f(8 + PackedLength(raw.size()));
    f[4] = kFrameMark4;
    f[5] = kFrameMark5;
    f[6] = WriteKindByte(kind);
    // L counts the bytes before the checksum: the seven leading bytes plus however many bytes
    // packing produced.
    const int L = 7 + static_cast<int>(PackSevenBit(raw.data(), raw.size(), f.data() + 7));
    // FinishWriteFrame fills the bytes left unset here, 0 to 3 and the checksum at index L, for
    // the given unit type.
    FinishWriteFrame(f.data(), L, unitType);
    f.resize(static_cast<std::size_t>(L) + 1);
    return f;
}

Bytes RecallFrame(int number, int unitType = kKV200)
{
    // Nine bytes: seven leading bytes, the preset number, and the checksum at index 8.
    Bytes f(9);
    f[4] = kFrameMark4;
    f[5] = kFrameMark5;
    f[6] = WriteKindByte(WriteKind::PresetRecall);
    // The number is not checked, so the refusal tests can build recall 0 and recall 11.
    f[7] = static_cast<std::uint8_t>(number);
    FinishWriteFrame(f.data(), 8, unitType);
    return f;
}

Bytes Query(std::uint8_t command, std::optional<std::uint8_t> parameter = std::nullopt, int unitType = kKV200)
{
    // Nine bytes fit a query with a parameter, the longer form. BuildQueryFrame returns the length
    // it used, which trims the vector to 8 bytes when there is no parameter.
    Bytes f(9);
    f.resize(static_cast<std::size_t>(BuildQueryFrame(f.data(), unitType, command, parameter)));
    return f;
}

// A one-byte body holding only the address for group, output and band; encoders append their words
// after it.
Bytes Block(ParamGroup group, int output, int band = 1) { return {BlockAddress(group, output, band)}; }

// A lone 0xA0 is the unit's acknowledge of an applied write.
bool Acked(const HandleResult& r) { return r.reply == Bytes{0xA0}; }

// Point i of the response grid is frequency index i + 12; 1 kHz is index 252.
constexpr int kPoint1kHz = 240;

TEST(UnitsimIdentify, AnswersOnlyAtItsOwnSpeed)
{
    SimUnit unit;
    unit.SetUnitBaud(38400);
    const ParsedFrame identify = Parse({0xE0, 0x01});

    // Handle takes the line speed. At any speed other than the one set, the unit stays silent.
    EXPECT_TRUE(unit.Handle(identify, 9600).reply.empty());
    EXPECT_TRUE(unit.Handle(identify, 115200).reply.empty());
    const Bytes reply = unit.Handle(identify, 38400).reply;
    ASSERT_EQ(reply.size(), 10u);
    // The two flags choose between rule sets, and this reply must pass both.
    EXPECT_EQ(JudgeIdentifyReply(reply.data(), true, false), IdentifyResult::Ok);
    EXPECT_EQ(JudgeIdentifyReply(reply.data(), false, true), IdentifyResult::Ok); // the service tool's rules
    EXPECT_EQ(reply[kIdentifyTypeByte], '1');
    // Hardware 2-1 and file 133 = 5 + 128 x 1 by default.
    EXPECT_EQ(reply[5], 2);
    EXPECT_EQ(reply[6], 1);
    EXPECT_EQ(reply[7] + 128 * reply[8], 133);
}

TEST(UnitsimIdentify, AForeignTypeCodeIsAWrongDevice)
{
    Scenario s;
    // Any type code other than the host's own.
    s.unitType = '3';
    SimUnit unit(s);
    const Bytes reply = unit.Handle(Parse({0xE0, 0x01})).reply;
    ASSERT_EQ(reply.size(), 10u);
    // The foreign reply keeps its full 10 bytes; it is the judge that refuses it.
    EXPECT_EQ(JudgeIdentifyReply(reply.data(), true, false), IdentifyResult::WrongDevice);
}

TEST(UnitsimIdentify, SoftwareReplyCarriesSixteenCharacters)
{
    Scenario s;
    s.software = "KV300 Build 7";
    SimUnit unit(s);
    const Bytes reply = unit.Handle(Parse({0xB0, 0x01})).reply;
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[0], 0xB8);
    // The 13 characters fill bytes 4 to 16, and byte 17 shows that the rest of the 16-character
    // field is padded with 0, not with spaces.
    EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 17), "KV300 Build 7");
    EXPECT_EQ(reply[17], 0);
}

// An int rather than a byte, so that -1 can stand for no parameter.
struct QueryCase {
    const char* name;
    std::uint8_t command;
    int parameter; // -1: none
    std::size_t replyLength;
};

// Reply lengths the programs read for each query.
const QueryCase kQueries[] = {
    {"preset_file_name", 0x39, 0x0A, 48},
    {"preset_name", 0x3A, 1, 25},
    {"settings", 0x3B, -1, 16},
    {"amplifier_name", 0x3C, 0x0A, 48},
    {"temperatures", 0x3D, -1, 10},
    {"levels", 0x3E, -1, 11},
    {"status", 0x3F, -1, 14},
    {"on_times", 0x41, -1, 21},
    {"error_log", 0x42, -1, 214},
};

class UnitsimQueryShape : public testing::TestWithParam<QueryCase> {};

TEST_P(UnitsimQueryShape, ReplyHasTheLengthTheHostReads)
{
    SimUnit unit;
    const QueryCase& c = GetParam();
    const auto param = c.parameter < 0 ? std::nullopt : std::optional<std::uint8_t>(c.parameter);
    const Bytes reply = unit.Handle(Parse(Query(c.command, param))).reply;
    ASSERT_EQ(reply.size(), c.replyLength);
    EXPECT_EQ(reply[0], 0xA8);
    // Bytes 1 and 2 hold the length as two 7-bit halves, high first. The length excludes the
    // checksum: the 214-byte error log gives 213 = 1 × 128 + 85.
    EXPECT_EQ((reply[1] << 7) | reply[2], static_cast<int>(c.replyLength) - 1);
    EXPECT_EQ(reply[6], c.command);
    // The last byte is the checksum over every byte before it.
    EXPECT_EQ(reply.back(), QueryChecksum(reply.data(), static_cast<int>(reply.size()) - 1));
    for (std::size_t i = 1; i < reply.size(); ++i)
        EXPECT_LT(reply[i], 0x80) << "byte " << i << " could be taken for a start byte";
}

INSTANTIATE_TEST_SUITE_P(AllQueries, UnitsimQueryShape, testing::ValuesIn(kQueries),
                         [](const auto& info) { return std::string(info.param.name); });

// The last byte of every reply by each rule, worked from the reply's own
// bytes; loose replies keep everything the host reads (start byte, body).
TEST_P(UnitsimQueryShape, ReplySumsAndLooseBytesByEveryRule)
{
    const QueryCase& c = GetParam();
    const auto param = c.parameter < 0 ? std::nullopt : std::optional<std::uint8_t>(c.parameter);
    // A unit left at its default style gives the reference reply for every rule.
    const Bytes plain = SimUnit().Handle(Parse(Query(c.command, param))).reply;
    // L is both the index of the checksum and the value carried in bytes 1 and 2.
    const int L = static_cast<int>(plain.size()) - 1;
    unsigned plainSum = 0;
    for (int i = 0; i < L; ++i)
        plainSum += plain[static_cast<std::size_t>(i)];
    // L = 128 x high + low: the write frames' rule counts L once, not high + low.
    const unsigned writeSum = plainSum - plain[1] - plain[2] + static_cast<unsigned>(L);

    struct Rule {
        ReplySumRule rule;
        bool loose;
    };
    for (const Rule r :
         {Rule{ReplySumRule::Plain, false}, Rule{ReplySumRule::Write, false}, Rule{ReplySumRule::Zero, true},
          Rule{ReplySumRule::Random, false}, Rule{ReplySumRule::Random, true}}) {
        // Gives each of the five combinations its own trace number, rule × 2 + loose.
        SCOPED_TRACE(static_cast<int>(r.rule) * 2 + r.loose);
        SimUnit unit;
        unit.SetReplyStyle({r.rule, r.loose});
        // Four replies per unit, so a Random checksum must miss the true sum every time, not just
        // once.
        for (int repeat = 0; repeat < 4; ++repeat) {
            const Bytes reply = unit.Handle(Parse(Query(c.command, param))).reply;
            ASSERT_EQ(reply.size(), plain.size());
            EXPECT_EQ(reply[0], plain[0]);
            // The body, from byte 7 up to the checksum, never changes with the style.
            EXPECT_EQ(Bytes(reply.begin() + 7, reply.end() - 1), Bytes(plain.begin() + 7, plain.end() - 1));
            // Strict styles also keep header bytes 0 to 6. Loose ones may alter bytes 1 to 6, but
            // the start byte is checked above for all styles.
            if (!r.loose) {
                EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 7), Bytes(plain.begin(), plain.begin() + 7));
            }
            for (std::size_t i = 1; i < reply.size(); ++i)
                EXPECT_LT(reply[i], 0x80) << "byte " << i;
            // Summed over the reply's own bytes, so Random's mismatch is judged against the header
            // that was actually sent.
            unsigned sum = 0;
            for (int i = 0; i < L; ++i)
                sum += reply[static_cast<std::size_t>(i)];
            switch (r.rule) {
            case ReplySumRule::Plain: EXPECT_EQ(reply.back(), sum % 128); break;
            case ReplySumRule::Write: EXPECT_EQ(reply.back(), writeSum % 128); break;
            case ReplySumRule::Zero: EXPECT_EQ(reply.back(), 0); break;
            case ReplySumRule::Random: EXPECT_NE(reply.back(), sum % 128); break;
            }
        }
    }
    // Only the error log is long enough for its high length byte to be nonzero.
    if (c.replyLength == 214) {
        // 213 = 1 x 128 + 85: the write frames' rule gives one less than the plain sum.
        EXPECT_EQ((plainSum + 127) % 128, writeSum % 128);
    }
}

TEST(UnitsimQueries, RepliesCarryTheScenarioValues)
{
    Scenario s;
    s.calibration = {12.8, -3.0}; // 12.8 dB travels as 0xE4: header bit 1, byte 0x64
    s.levelReference = {-3.5, 0.0};
    s.statusFlags = 0x0401;
    s.modulation = 143;
    s.levels = {{0, 200}};
    s.temperatures = {41, 57};
    s.unitPreset = 7;
    s.presetNames[2] = "Front fills";
    s.presetPresent[4] = false;
    SimUnit unit(s);

    // Values go out 7-bit: byte 7 collects the high bits. Its bit 1 belongs to r[9], and GroupByte
    // restores it, so 0x64 | 0x80 = 0xE4.
    Bytes r = unit.Handle(Parse(Query(0x3B))).reply;
    EXPECT_TRUE(r[7] & 0x02);
    EXPECT_EQ(r[9], 0x64);
    EXPECT_EQ(GroupByte(r.data() + 7, 1), 0xE4);
    EXPECT_EQ(GroupByte(r.data() + 7, 2), 70); // -3.0 dB
    EXPECT_EQ(GroupByte(r.data() + 7, 3), 65); // -3.5 dB
    EXPECT_EQ(GroupByte(r.data() + 7, 6), 7);

    r = unit.Handle(Parse(Query(0x3F))).reply;
    // The status flags 0x0401 go out low byte first: r[11] is 0x01 and r[12] is 0x04.
    EXPECT_EQ(r[11], 0x01);
    EXPECT_EQ(r[12], 0x04);
    EXPECT_EQ(GroupByte(r.data() + 7, 2), 143);

    r = unit.Handle(Parse(Query(0x3E))).reply;
    const LevelReading levels = DecodeLevels(r.data());
    EXPECT_EQ(levels.raw[0], 0);
    EXPECT_EQ(levels.raw[1], 200);

    r = unit.Handle(Parse(Query(0x3D))).reply;
    const TemperatureReading t = DecodeTemperatures(r.data());
    EXPECT_EQ(t.celsius[0], 41);
    EXPECT_EQ(t.celsius[1], 57);

    // Queries number presets 1 to 10, while presetNames and presetPresent are indexed 0 to 9, so
    // query 3 reads presetNames[2].
    r = unit.Handle(Parse(Query(0x3A, 3))).reply;
    EXPECT_EQ(r[7], 1);
    // The name is padded with spaces to 16 characters.
    EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 24), "Front fills     ");
    r = unit.Handle(Parse(Query(0x3A, 5))).reply;
    // Preset 5 is presetPresent[4], set false above, so its present byte is 0.
    EXPECT_EQ(r[7], 0);
}

TEST(UnitsimQueries, OnTimesAndErrorLogUnpackToTheirRecords)
{
    Scenario s;
    s.totalOnTime = 0x01020304;
    s.onTimeBase = 0x00FF8081;
    s.powerCycles = 0x1234;
    s.maxTemperature = 99;
    s.errorLog[3] = {0x0102, 0xA0B0C0D0, 7, 0x0809, 60, 61, 143, 200, 5, 2};
    SimUnit unit(s);

    Bytes r = unit.Handle(Parse(Query(0x41))).reply;
    Bytes d(11);
    // Eleven data bytes travel packed as 13 from offset 7. Unpacked, they read big-endian: four
    // bytes of total on-time, four of base, two of power cycles, one of maximum temperature.
    ASSERT_TRUE(UnpackSevenBit(std::span<const std::uint8_t>(r).subspan(7, 13), d));
    EXPECT_EQ(d, (Bytes{0x01, 0x02, 0x03, 0x04, 0x00, 0xFF, 0x80, 0x81, 0x12, 0x34, 99}));

    r = unit.Handle(Parse(Query(0x42))).reply;
    // Ten records of 18 bytes, 180 in all, packed into 206 reply bytes.
    Bytes log(180);
    ASSERT_TRUE(UnpackSevenBit(std::span<const std::uint8_t>(r).subspan(7, 206), log));
    const Bytes rec3(log.begin() + 3 * 18, log.begin() + 4 * 18);
    // The record's third value, 7, widens to four bytes; the values from 60 on are single bytes.
    EXPECT_EQ(rec3, (Bytes{0x01, 0x02, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 7, 0x08, 0x09, 60, 61, 143, 200, 5, 2}));
    // Records 0 to 2 are empty in the default scenario, so the 54 bytes before record 3 are all
    // zero.
    for (int i = 0; i < 18 * 3; ++i)
        EXPECT_EQ(log[i], 0) << "empty slots before it";
}

struct RefusedQuery {
    const char* name;
    Bytes frame;
};

TEST(UnitsimQueries, RefusesWhatItCannotAnswer)
{
    SimUnit unit;
    // 0x40 lies between the known queries 0x3F and 0x41 but is not one of them. A query typed '2'
    // goes to a unit of type '1'.
    const RefusedQuery cases[] = {
        {"unknown command", Query(0x40)},    {"missing parameter", Query(0x3A)},
        {"stray parameter", Query(0x3E, 1)}, {"preset 0", Query(0x3A, 0)},
        {"preset 11", Query(0x3A, 11)},      {"another unit type", Query(0x3E, std::nullopt, '2')},
    };
    for (const RefusedQuery& c : cases) {
        const HandleResult r = unit.Handle(Parse(c.frame));
        EXPECT_TRUE(r.reply.empty()) << c.name;
        EXPECT_NE(r.record.verdict, "ok") << c.name;
    }
}

TEST(UnitsimWrites, GainWordIsDecodedToItsMultiplier)
{
    SimUnit unit;
    ParamBody body = Block(ParamGroup::Gain, 2);
    EncodeWord(body, GainMultiplier(30, false, false)); // +12 dB
    // A gain block takes two words, and the second word here is 0.0. A block with only one word is
    // refused in the faulty-writes test.
    EncodeWord(body, 0.0);
    const HandleResult r = unit.Handle(Parse(WriteFrame(WriteKind::BlockWrite, body)));
    EXPECT_TRUE(Acked(r));
    // The address names output 2, which lands in outputs[1]: addresses count outputs from 1,
    // Live() from 0.
    EXPECT_NEAR(unit.Live().outputs[1].gain[0], std::pow(10.0, 12.0 / 20.0), kWordUlp);
    EXPECT_EQ(unit.Live().outputs[0].gain[0], 1.0);
    EXPECT_EQ(r.record.what, "Gain");
    EXPECT_EQ(r.record.output, 2);
}

TEST(UnitsimWrites, DelayAndLimiterLevelReachTheirOutputs)
{
    SimUnit unit;
    ParamBody delay = {BlockAddress(ParamGroup::Delay, 1, 1)};
    // One delay block carries both outputs' delays, 96 for output 1 and 4095 for output 2.
    EncodeDelayFor(delay, 96, 4095);
    EXPECT_TRUE(Acked(unit.Handle(Parse(WriteFrame(WriteKind::BlockWrite, delay)))));
    EXPECT_EQ(unit.Live().delay[0], 96);
    EXPECT_EQ(unit.Live().delay[1], 4095);

    // A level write body is the output number, then the level as a signed byte: -12 becomes 0xF4.
    const ParamBody level = {1, static_cast<std::uint8_t>(-12 & 0xFF)};
    EXPECT_TRUE(Acked(unit.Handle(Parse(WriteFrame(WriteKind::LevelWrite, level)))));
    EXPECT_EQ(unit.Live().outputs[1].limiterLevelByte, 0xF4);
    EXPECT_EQ(unit.Live().outputs[0].limiterLevelByte, 0);
}

TEST(UnitsimWrites, FaultyWritesGetNoAcknowledgeAndChangeNothing)
{
    ParamBody shortGain = Block(ParamGroup::Gain, 1);
    EncodeWord(shortGain, 0.5);
    ParamBody unknown = {0x10};
    EncodeWord(unknown, 0.5);
    ParamBody gain = Block(ParamGroup::Gain, 1);
    EncodeWord(gain, 0.5);
    EncodeWord(gain, 0.0);
    Bytes badSum = WriteFrame(WriteKind::BlockWrite, gain);
    badSum.back() ^= 0x01;
    const ParamBody badOutput = {2, 6};
    ParamBody store(kStoreBodyBytes, 0);
    store[0] = 10; // slots are 0..9

    const std::pair<const char*, Bytes> cases[] = {
        {"block shorter than its address needs", WriteFrame(WriteKind::BlockWrite, shortGain)},
        {"unknown address", WriteFrame(WriteKind::BlockWrite, unknown)},
        {"bad checksum", badSum},
        {"frame for another unit type", WriteFrame(WriteKind::BlockWrite, gain, '2')},
        {"level for output 3", WriteFrame(WriteKind::LevelWrite, badOutput)},
        {"store into slot 10", WriteFrame(WriteKind::PresetStore, store)},
        {"unknown write kind", WriteFrame(static_cast<WriteKind>(9), gain)},
        {"recall 0", RecallFrame(0)},
        {"recall 11", RecallFrame(11)},
    };
    for (const auto& [name, frame] : cases) {
        // Each case gets a fresh unit, so no case can see another's changes.
        SimUnit unit;
        const HandleResult r = unit.Handle(Parse(frame));
        EXPECT_TRUE(r.reply.empty()) << name;
        EXPECT_FALSE(r.record.applied) << name;
        EXPECT_EQ(unit.Live().outputs[0].gain[0], 1.0) << name;
        // AppliedFrames counts only frames that took effect.
        EXPECT_EQ(unit.AppliedFrames(), 0) << name;
    }
}

// A whole preset body laid out as the store frame carries it.
ParamBody StoreBody(int slot, const char* name, double gain1)
{
    // The body opens with the slot, counted from 0; recall numbers run one above, so slot 5 is
    // recall 6.
    ParamBody b = {static_cast<std::uint8_t>(slot)};
    for (int o = 0; o < 2; ++o) {
        EncodeHighPassSections(b, 85, 1);
        EncodeLowPassSections(b, 252, 6);
        for (int band = 0; band < 8; ++band)
            EncodeBiquad(b, band == 0 ? 6.0 : 0.0, 1000.0, 2.9966, 0, false);
    }
    // Output 1 delays by 10, output 2 by 20.
    EncodeDelayFor(b, 10, 20);
    EncodeWord(b, gain1);
    EncodeWord(b, 0.25);
    EncodeLimiterTimesFor(b, 14, 3);
    EncodeLimiterTimesFor(b, 12, 3);
    // The limiter level for output 1 is -6, sent as 0xFA; output 2 gets 0.
    b.push_back(static_cast<std::uint8_t>(-6 & 0xFF));
    b.push_back(0);
    std::string n = name;
    n.resize(16, ' ');
    b.insert(b.end(), n.begin(), n.end());
    // Zero-filled up to the fixed store body size; the 16-character name comes just before the
    // fill.
    b.resize(kStoreBodyBytes, 0);
    return b;
}

TEST(UnitsimPresets, StoreKeepsThePresetAndRecallPutsItInForce)
{
    SimUnit unit;
    EXPECT_TRUE(Acked(unit.Handle(Parse(WriteFrame(WriteKind::PresetStore, StoreBody(2, "Two", 0.5))))));
    EXPECT_TRUE(Acked(unit.Handle(Parse(WriteFrame(WriteKind::PresetStore, StoreBody(5, "Five", 0.125))))));
    // Storing does not touch the running settings.
    EXPECT_EQ(unit.Live().outputs[0].gain[0], 1.0);
    // Memory is indexed by slot, and the stored name keeps its space padding.
    EXPECT_EQ(unit.Memory(2).name, "Two             ");
    EXPECT_EQ(unit.Memory(5).name, "Five            ");

    // Recall 6 puts slot 5, the "Five" preset, in force.
    EXPECT_TRUE(Acked(unit.Handle(Parse(RecallFrame(6)))));
    const SimSettings& live = unit.Live();
    EXPECT_EQ(unit.UnitPreset(), 6);
    EXPECT_EQ(live.outputs[0].gain[0], 0.125);
    EXPECT_EQ(live.outputs[1].gain[0], 0.25);
    EXPECT_EQ(live.delay[0], 10);
    EXPECT_EQ(live.delay[1], 20);
    EXPECT_EQ(live.outputs[0].limiterLevelByte, 0xFA);
    // The expected value has the form exp(-1/n) with n = 96000 × 0.000125 × 2^6 = 768.
    EXPECT_NEAR(live.outputs[1].limiterTimes[1], std::exp(-1.0 / (96000.0 * 0.000125 * std::pow(2.0, 6))), kWordUlp);

    const Bytes r = unit.Handle(Parse(Query(0x3A, 6))).reply;
    EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 24), "Five            ");
    // Byte 6 of the settings reply follows the unit preset in force.
    EXPECT_EQ(GroupByte(unit.Handle(Parse(Query(0x3B))).reply.data() + 7, 6), 6);
}

TEST(UnitsimPresets, RecallOfAnEmptyMemoryIsRefused)
{
    Scenario s;
    // presetPresent is indexed from 0, so index 2 is memory 3: recall 3 is refused and recall 4
    // still works.
    s.presetPresent[2] = false;
    SimUnit unit(s);
    EXPECT_TRUE(unit.Handle(Parse(RecallFrame(3))).reply.empty());
    // A refused recall leaves the unit preset as it was.
    EXPECT_EQ(unit.UnitPreset(), s.unitPreset);
    EXPECT_TRUE(Acked(unit.Handle(Parse(RecallFrame(4)))));
}

// Closed-form magnitudes of the realised digital sections at the 1 kHz point.
TEST(UnitsimResponse, SectionsRealiseTheirDesignedMagnitudes)
{
    struct Case {
        const char* name;
        void (*fill)(ParamBody&);
        ParamGroup group;
        double dbAt1k;
        double dbAt10Hz;
    };
    const Case cases[] = {
        // A peaking band reaches its full gain at its centre.
        {"peq +6 dB", [](ParamBody& b) { EncodeBiquad(b, 6.0, 1000.0, 2.9966, 0, false); }, ParamGroup::PeqBandGroup,
         6.0, 0.0},
        // 24 dB Linkwitz-Riley: two Butterworth sections, each -3.01 dB at the corner.
        {"LR24 low-pass", [](ParamBody& b) { EncodeLowPassSections(b, 252, 6); }, ParamGroup::LowPass, -6.0206, 0.0},
        {"BW24 low-pass", [](ParamBody& b) { EncodeLowPassSections(b, 252, 5); }, ParamGroup::LowPass, -3.0103, 0.0},
        {"BW12 high-pass", [](ParamBody& b) { EncodeHighPassSections(b, 252, 1); }, ParamGroup::HighPass, -3.0103,
         -80.0},
    };
    for (const Case& c : cases) {
        SimUnit unit;
        ParamBody body = Block(c.group, 1);
        c.fill(body);
        ASSERT_TRUE(Acked(unit.Handle(Parse(WriteFrame(WriteKind::BlockWrite, body))))) << c.name;
        // The realised magnitude in dB on the frequency grid; point 0 is the lowest grid point.
        const auto db = RealisedResponse(unit.Live().outputs[0]);
        EXPECT_NEAR(db[kPoint1kHz], c.dbAt1k, 0.01) << c.name;
        // Values deeper than -1 dB are allowed 2 dB of slack; the rest must match to 0.01 dB.
        EXPECT_NEAR(db[0], c.dbAt10Hz, c.dbAt10Hz < -1 ? 2.0 : 0.01) << c.name;
        const auto other = RealisedResponse(unit.Live().outputs[1]);
        // Only output 1 received a block, so output 2 must stay flat to within 1e-9 dB.
        for (double v : other)
            ASSERT_NEAR(v, 0.0, 1e-9) << c.name << ": output 2 stays flat";
    }
}

TEST(UnitsimScenario, JsonOverridesDefaultsAndClamps)
{
    Scenario s;
    std::string error;
    // Keys in the JSON override the Scenario's defaults; keys left out keep them.
    ASSERT_TRUE(ParseScenario(R"({
        "unitType": "2", "amplifierName": "Hall A", "temperatures": [40, 300],
        "levels": [[1, 2], [3, 4]], "presets": ["Talk", null],
        "calibration": [30.0, -1.5],
        "errorLog": [null, {"code": 17, "powerCycles": 9}]
    })",
                              s, error))
        << error;
    EXPECT_EQ(s.unitType, '2');
    EXPECT_EQ(s.amplifierName, "Hall A");
    EXPECT_EQ(s.temperatures[1], 127); // one plain reply byte
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[1][0], 3);
    EXPECT_EQ(s.presetNames[0], "Talk");
    // A null entry in "presets" marks that memory absent. Memories past the end of the array stay
    // present.
    EXPECT_FALSE(s.presetPresent[1]);
    EXPECT_TRUE(s.presetPresent[2]);
    // A calibration of 30.0 is clamped to 15.5.
    EXPECT_EQ(s.calibration[0], 15.5);
    EXPECT_EQ(s.errorLog[1].code, 17);
    EXPECT_EQ(s.errorLog[1].powerCycles, 9);

    // The level pairs are played in turn.
    SimUnit unit(s);
    // The unit type is now '2', so queries must carry '2'; the refusal test shows that a query of
    // another type gets no reply.
    EXPECT_EQ(DecodeLevels(unit.Handle(Parse(Query(0x3E, std::nullopt, '2'))).reply.data()).raw[0], 1);
    EXPECT_EQ(DecodeLevels(unit.Handle(Parse(Query(0x3E, std::nullopt, '2'))).reply.data()).raw[0], 3);
    EXPECT_EQ(DecodeLevels(unit.Handle(Parse(Query(0x3E, std::nullopt, '2'))).reply.data()).raw[0], 1);
}

TEST(UnitsimScenario, RejectsTextThatIsNotAScenario)
{
    // Each text fails for a different reason: empty, an array instead of an object, wrong value
    // types, a single temperature, a two-character unit type, broken JSON.
    const char* bad[] = {"",
                         "[1, 2]",
                         "{\"levels\": 3}",
                         "{\"temperatures\": [1]}",
                         "{\"amplifierName\": 5}",
                         "{\"presets\": [1]}",
                         "{\"unitType\": \"12\"}",
                         "{not json"};
    for (const char* text : bad) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(text, s, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(UnitsimLog, OneLinePerFrameWithDecodedWordsAndChecksumVerdict)
{
    using nlohmann::json;
    SimUnit unit;
    ParamBody gain = Block(ParamGroup::Gain, 2);
    EncodeWord(gain, 0.5);
    EncodeWord(gain, 0.0);
    Bytes frame = WriteFrame(WriteKind::BlockWrite, gain);

    // Handled at 38400, so the record carries that baud; the log line is one JSON object.
    json j = json::parse(FrameLogLine(unit.Handle(Parse(frame), 38400).record, 7));
    EXPECT_EQ(j["dir"], "in");
    EXPECT_EQ(j["kind"], "write");
    EXPECT_EQ(j["what"], "Gain");
    EXPECT_EQ(j["address"], BlockAddress(ParamGroup::Gain, 2, 1));
    EXPECT_EQ(j["output"], 2);
    EXPECT_EQ(j["words"], json::array({0.5, 0.0}));
    EXPECT_EQ(j["checksum"], "ok");
    EXPECT_EQ(j["baud"], 38400);
    EXPECT_TRUE(j["applied"].get<bool>());

    // Flipping the low bit of the checksum gets the frame refused, but its bytes are still logged
    // in hex.
    frame.back() ^= 0x01;
    j = json::parse(FrameLogLine(unit.Handle(Parse(frame)).record, 8));
    EXPECT_EQ(j["checksum"], "bad");
    EXPECT_FALSE(j["applied"].get<bool>());
    EXPECT_EQ(j["bytes"].get<std::string>().substr(0, 8), "F1 00 12");

    // An identify request carries no checksum, so the verdict is "none".
    j = json::parse(FrameLogLine(unit.Handle(Parse({0xE0, 0x01})).record, 9));
    EXPECT_EQ(j["kind"], "identify");
    EXPECT_EQ(j["checksum"], "none");
}

TEST(UnitsimScenario, ShippedScenariosLoad)
{
    for (const char* name : {"healthy_kv200.json", "faulty_kv300.json"}) {
        Scenario s;
        std::string error;
        EXPECT_TRUE(LoadScenario(std::string(KORVEL_TEST_DATA_DIR) + "/scenarios/" + name, s, error)) << error;
    }
    Scenario s;
    std::string error;
    // A missing file makes LoadScenario return false.
    EXPECT_FALSE(LoadScenario(std::string(KORVEL_TEST_DATA_DIR) + "/scenarios/missing.json", s, error));
}

// A scenario that changes over time: its steps come due once each, in order,
// once per round when the timeline repeats, and a silent unit answers nothing.
TEST(UnitsimTimeline, StepsComeDueInOrderAndRepeat)
{
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(R"({"temperatures": [40, 40], "timelinePeriod": 10, "timeline": [
        {"at": 1, "temperatures": [80, 40]},
        {"at": 2, "silent": true},
        {"at": 4, "silent": false, "statusFlags": 2}]})",
                              s, error))
        << error;
    // Due(t) returns, in order, the steps that came due since the previous call, up to time t.
    TimelinePlayer player(s);
    const auto at = [&player](double t) {
        std::vector<double> out;
        for (const ScenarioStep& step : player.Due(t))
            out.push_back(step.atSeconds);
        return out;
    };
    EXPECT_EQ(at(0.5), std::vector<double>{});
    // By 2.5 the steps at 1 and 2 are due. At 3.0 nothing new is due, since each step comes only
    // once per round.
    EXPECT_EQ(at(2.5), (std::vector<double>{1, 2}));
    EXPECT_EQ(at(3.0), std::vector<double>{});
    EXPECT_EQ(at(11.5), (std::vector<double>{4, 1})); // the rest of round one, then round two's first
    // From 11.5 to 25.0, the span covers round two's steps at 12 and 14, then round three's at 21,
    // 22 and 24.
    EXPECT_EQ(at(25.0), (std::vector<double>{2, 4, 1, 2, 4}));

    SimUnit unit(s);
    const ParsedFrame temperatures = Parse(Query(kQueryTemperatures));
    EXPECT_EQ(unit.Handle(temperatures).reply[7], 40);
    // Apply puts one step in force directly, without the player.
    unit.Apply(s.timeline[0]);
    EXPECT_EQ(unit.Handle(temperatures).reply[7], 80);
    unit.Apply(s.timeline[1]);
    // A silent unit answers nothing, identify included.
    EXPECT_TRUE(unit.Handle(temperatures).reply.empty());
    EXPECT_TRUE(unit.Handle(Parse({0xE0, 0x01})).reply.empty());
    unit.Apply(s.timeline[2]);
    // "silent": false brings replies back, and the step's statusFlags replace the scenario's.
    EXPECT_EQ(unit.Handle(temperatures).reply.size(), kTemperaturesReplyLength);
    EXPECT_EQ(unit.GetScenario().statusFlags, 2);
}

TEST(UnitsimTimeline, BadStepsAreRefusedWithTheirReason)
{
    // Refused timelines: a step without "at", steps out of order, a non-boolean silent,
    // non-numeric statusFlags, a nested timeline, and a zero period.
    for (const char* text :
         {R"({"timeline": [{"temperatures": [1, 2]}]})", R"({"timeline": [{"at": 2}, {"at": 1}]})",
          R"({"timeline": [{"at": 1, "silent": 1}]})", R"({"timeline": [{"at": 1, "statusFlags": "x"}]})",
          R"({"timeline": [{"at": 1, "timeline": []}]})", R"({"timelinePeriod": 0})"}) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(text, s, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
