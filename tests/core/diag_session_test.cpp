// The service tool's conversation with the unit: identify with its baud
// hunting from 2400, the connect step, every query's decoding with the
// worked values of the unit's documentation, the newest-first error log and
// the poll schedule of the window's timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>

#include "base/unit_type.h"
#include "core/diag_fake_unit.h"
#include "diag/core/diag_report.h"
#include "diag/core/diag_session.h"

namespace {

// ---- decoding of single replies ------------------------------------------

// A query reply with the given body bytes from byte 7 on, padded to n bytes.
Bytes Reply(Bytes body, std::size_t n)
{
    // The buffer is first sized to hold the whole body, so the copy cannot overrun. resize(n) then
    // cuts it to n bytes. A body longer than n - 7 loses its tail, and a shorter one is left
    // padded with zeros.
    Bytes r(std::max(n, body.size() + 7), 0);
    // Seven fixed bytes fill bytes 0 to 6. The body's first byte lands at byte 7, where the
    // decoders read the group header that supplies top bits.
    const Bytes head{0xA8, 0, 0, '1', 1, 0x0D, 0};
    std::copy(head.begin(), head.end(), r.begin());
    std::copy(body.begin(), body.end(), r.begin() + 7);
    r.resize(n);
    return r;
}

TEST(DiagDecode, SettingsGroupTakesTopBitsFromItsHeader)
{
    // Header 0x02: the calibration A byte 0x64 carries a top bit, 0xE4 = 228,
    // (228 - 100) x 0.1 = 12.8 dB.
    UnitSnapshot s;
    // The cases fit the rule that header bit k supplies the top bit of byte 8 + k. Here bit 1
    // lifts byte 9 (0x64) to 228. The other bytes stay seven-bit: 85 gives (85 - 100) x 0.1 =
    // -1.5, 65 gives -3.5 and 100 gives 0.
    DecodeSettings(Reply({0x02, 34, 0x64, 85, 65, 100, 1, 3}, 16).data(), s);
    EXPECT_EQ(s.gainTrim, 34);
    EXPECT_NEAR(s.calibration[0], 12.8, 1e-5);
    EXPECT_NEAR(s.calibration[1], -1.5, 1e-5);
    EXPECT_NEAR(s.levelReference[0], -3.5, 1e-5);
    EXPECT_NEAR(s.levelReference[1], 0.0, 1e-5);
    EXPECT_EQ(s.standbyFlag, 1);
    EXPECT_EQ(s.unitPreset, 3);
}

TEST(DiagDecode, StatusFlagsAndModulation)
{
    // Bytes 11 and 12 = 0x01 and 0x04 give 0x0401; bytes 8 and 9 are unused.
    UnitSnapshot s;
    // Byte 10 holds the raw modulation. 100 x 0.6993007 = 69.93007, the same factor that makes raw
    // 143 come out at 100.
    DecodeStatus(Reply({0x00, 0x7F, 0x7F, 100, 0x01, 0x04}, 14).data(), s);
    EXPECT_EQ(s.statusFlags, 0x0401);
    // The two status lines come from bit 0 and bit 10 of 0x0401, in bit order.
    EXPECT_NEAR(s.modulation, 69.93007, 1e-4);
    EXPECT_EQ(StatusLines(s.statusFlags, true),
              (std::vector<std::string>{"Over Modulation Protection On", "General Amplifier FAILURE !!"}));

    // Top bits of the flag bytes come from header bits 3 and 4; raw 143 is
    // full modulation.
    DecodeStatus(Reply({0x1C, 0, 0, 0x0F, 0x00, 0x00}, 14).data(), s);
    // Header 0x1C sets bits 2, 3 and 4. Bit 2 lifts the modulation byte 0x0F to 143, and bits 3
    // and 4 lift both flag bytes to 0x80.
    EXPECT_EQ(s.statusFlags, 0x8080);
    EXPECT_NEAR(s.modulation, 100.0, 1e-3);
}

TEST(DiagDecode, StatusLinesWithoutFlagsFollowThePort)
{
    // With no flags set, the port state alone picks the single line.
    EXPECT_EQ(StatusLines(0, true), std::vector<std::string>{"Amplifier OK"});
    EXPECT_EQ(StatusLines(0, false), std::vector<std::string>{"No Connection"});
    // Bits above 10 have no line of their own.
    EXPECT_TRUE(StatusLines(0x8000, true).empty());
    // Bits 4 and 5 each give their own line, listed low bit first.
    EXPECT_EQ(StatusLines(0x0030, true),
              (std::vector<std::string>{"Temperature Sensor #1 Warning", "Temperature Sensor #2 Warning"}));
}

TEST(DiagDecode, BlankingFaultsLeaveOutTheSensorWarnings)
{
    // Each single bit is tried alone: bits 0 to 11 blank the meters, except the two sensor
    // warnings, and bits 12 to 15 do not.
    for (int bit = 0; bit < 16; ++bit) {
        const bool sensorWarning = bit == 4 || bit == 5;
        const bool known = bit <= 11;
        EXPECT_EQ(MetersBlanked(static_cast<std::uint16_t>(1u << bit)), known && !sensorWarning) << "bit " << bit;
    }
}

// The level references the settings query would have set, and the two meter values expected from
// one levels reply.
struct LevelCase {
    Bytes group;
    float reference0;
    float reference1;
    float meter0;
    float meter1;
};

class DiagLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DiagLevels, MeterIsDbBelowTheTop)
{
    const LevelCase& c = GetParam();
    UnitSnapshot s;
    // The references are set first because DecodeDiagLevels reads them from the snapshot rather
    // than from the reply.
    s.levelReference = {c.reference0, c.reference1};
    // An 11-byte reply holds the header at byte 7 and the two readings at bytes 8 and 9.
    DecodeDiagLevels(Reply(c.group, 11).data(), s);
    EXPECT_EQ(s.levelMeter[0], c.meter0);
    EXPECT_EQ(s.levelMeter[1], c.meter1);
}

INSTANTIATE_TEST_SUITE_P(Worked, DiagLevels,
                         ::testing::Values(
                             // A reading of 0 with reference -3.5 (truncated to -3): 115.
                             LevelCase{{0x00, 0, 0}, -3.5f, 0.0f, 115.0f, 118.0f},
                             // 0.75 x 100 + 0.5 = 75.5 -> 75; the top bit of output 2 from header bit 1.
                             LevelCase{{0x02, 100, 0x10}, 0.0f, 2.9f, 43.0f, 12.0f},
                             // Loud outputs go no lower than 0.
                             LevelCase{{0x03, 0x7F, 0x7F}, 0.0f, -9.9f, 0.0f, 0.0f}));

TEST(DiagDecode, OnTimesUnpackMostSignificantFirst)
{
    // The four bytes of total on time, four of on time base, two of power cycles and one of max
    // temperature. Each multi-byte field is stored most significant byte first.
    const Bytes raw{0x00, 0x89, 0x54, 0x40, 0x00, 0x89, 0x46, 0x30, 0x01, 0x02, 91};
    UnitSnapshot s;
    // PackSevenBit spreads the raw bytes into seven-bit bytes, so the reply is padded to 21 bytes.
    DecodeOnTimes(Reply(PackSevenBit(raw), 21).data(), s);
    EXPECT_EQ(s.totalOnTime, 0x00895440u);
    EXPECT_EQ(s.onTimeBase, 0x00894630u);
    // 0x01, 0x02 read high byte first: 1 x 256 + 2 = 258.
    EXPECT_EQ(s.powerCycles, 258);
    EXPECT_EQ(s.maxTemperature, 91);
    // 0x00895440 - 0x00894630 = 0x0E10 = 3600 seconds.
    EXPECT_EQ(CurrentOnTime(s), 0x0E10);

    // The base above the total: a negative current on time, not a huge one.
    s.totalOnTime = 10;
    s.onTimeBase = 3610;
    // 10 - 3610 = -3600. Signed arithmetic keeps the difference negative instead of wrapping
    // around.
    EXPECT_EQ(CurrentOnTime(s), -3600);
    const HoursMinutesSeconds t = SplitSeconds(CurrentOnTime(s));
    // -3600 seconds splits into -1 hour and 0 minutes, so the sign sits on the hours.
    EXPECT_EQ(t.hours, -1);
    EXPECT_EQ(t.minutes, 0);
}

TEST(DiagDecode, SplitSecondsOfTheDocumentedExample)
{
    // 3725 = 1 x 3600 + 2 x 60 + 5.
    const HoursMinutesSeconds t = SplitSeconds(3725);
    EXPECT_EQ(t.hours, 1);
    EXPECT_EQ(t.minutes, 2);
    EXPECT_EQ(t.seconds, 5);
}

TEST(DiagDecode, ErrorRecordFieldsAndConversions)
{
    DiagFakeUnit unit;
    // The fields are in the order checked below: code, system time, error time, power cycles, two
    // temperatures, modulation, level, preset and occurrences.
    unit.SetRecord(3, {0x1234, 0x01020304, 61, 0x0506, 45, 47, 100, 37, 2, 3});
    UnitSnapshot s;
    // The fake unit packs its whole error log into seven-bit bytes and wraps it in a query reply,
    // as the session would receive it.
    DecodeErrorLog(unit.QueryReply(kQueryErrorLog, PackSevenBit(unit.errorLog)).data(), s);
    const ErrorRecord& e = s.errorLog[3];
    EXPECT_EQ(e.code, 0x1234);
    EXPECT_EQ(e.systemTime, 0x01020304u);
    EXPECT_EQ(e.errorTime, 61u);
    EXPECT_EQ(e.powerCycles, 0x0506);
    EXPECT_EQ(e.temperature1, 45);
    EXPECT_EQ(e.temperature2, 47);
    // Raw modulation 100 x 0.6993007 = 69.93, which is truncated to 69 percent.
    EXPECT_EQ(ModulationPercent(e.modulation), 69);
    EXPECT_EQ(ErrorLevelDb(e.level), -3);
    EXPECT_EQ(e.preset, 2);
    EXPECT_EQ(e.occurrences, 3);
    // Only slot 3 was set, so every other slot decodes with code 0.
    for (int slot : {0, 1, 2, 4, 9})
        EXPECT_EQ(s.errorLog[static_cast<std::size_t>(slot)].code, 0);
    // 143 x 0.6993007 lies just above 100.
    EXPECT_EQ(ModulationPercent(143), 100);
    // 255 x 0.6993007 = 178.3 gives 178. The conversion does not cap at 100.
    EXPECT_EQ(ModulationPercent(255), 178);
}

// Each case gives ten slots' power cycle counts and codes, with the slot order ErrorLogOrder
// should return.
struct OrderCase {
    const char* name;
    std::array<int, 10> powerCycles;
    std::array<int, 10> codes;
    std::vector<int> order;
};

class DiagErrorOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DiagErrorOrder, NewestFirstWrappingDownwards)
{
    const OrderCase& c = GetParam();
    // The value-initialised log leaves every field other than power cycles and code at zero.
    std::array<ErrorRecord, 10> log{};
    for (std::size_t i = 0; i < 10; ++i) {
        log[i].powerCycles = static_cast<std::uint16_t>(c.powerCycles[i]);
        log[i].code = static_cast<std::uint16_t>(c.codes[i]);
    }
    // Ordering starts at the first slot with the highest power cycle count, then steps down
    // through the slot numbers, wrapping from 0 to 9. Slots whose code is 0 are left out.
    EXPECT_EQ(ErrorLogOrder(log), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagErrorOrder,
    ::testing::Values(
        // The first of two slots with the largest count is the newest.
        OrderCase{
            "tie", {5, 9, 9, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 9, 8, 7, 6, 5, 4, 3, 2}},
        OrderCase{"skips_empty", {5, 9, 9, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 0, 3, 2}},
        OrderCase{"newest_last",
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        OrderCase{"empty", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST(DiagDecode, UnitTextsEndAtZeroAndLoseTrailingBlanks)
{
    // The text ends at the zero in byte 8, and the 'x' and 'y' after it are ignored. The blanks
    // and tab before the zero are trailing blanks.
    const std::uint8_t name[16] = {'S', 'u', 'b', ' ', 0xE9, ' ', ' ', '\t', 0, 'x', 'y', 0, 0, 0, 0, 0};
    // Trailing blanks are trimmed and one leading space is prefixed, matching the other unit texts
    // that begin with a space.
    EXPECT_EQ(UnitText(name, 16), std::string(" Sub \xE9"));
    const std::uint8_t blank[4] = {' ', ' ', ' ', ' '};
    // A text of nothing but blanks comes back empty, without the leading space.
    EXPECT_EQ(UnitText(blank, 4), "");
    // The single byte above 0x7F becomes a two-byte UTF-8 sequence, while ASCII bytes pass through
    // unchanged.
    EXPECT_EQ(UnitTextToUtf8(" Sub \xE9"), " Sub \xC3\xA9");
}

TEST(DiagDecode, HardwareTextOfTheIdentifyReply)
{
    const std::uint8_t reply[10] = {0xE8, 0, 9, 0, '1', 2, 1, 5, 1, 0};
    // Bytes 5 and 6 give the hardware numbers "2-1". Bytes 7 and 8 form a seven-bit pair, low part
    // first: 1 x 128 + 5 = 133.
    EXPECT_EQ(HardwareText(reply), " Hardware=2-1. File= 133");
}

// ---- exchanges with the unit ---------------------------------------------

class DiagSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link is bound to the port before its diagnostic values are reset, so the reset
        // applies to that port.
        link.SetPort(&port);
        ResetDiagnosticLinkValues(link);
        // Attaching the fake unit makes it answer the frames written to this port.
        unit.AttachTo(port);
        session.SetView(&view);
    }

    // Collects the baud rate of every identify request (E0 01) in write order, showing the order
    // the speed search followed.
    std::vector<int> IdentifyBauds() const
    {
        std::vector<int> bauds;
        for (const FakeEvent& e : port.Events(FakeEvent::Write))
            if (e.data == Bytes{0xE0, 0x01})
                bauds.push_back(e.baud);
        return bauds;
    }

    // Records what the session asked the window to draw, in order.
    struct RecordingView : IDiagView {
        // The names of the window calls, in the order the session made them.
        std::vector<std::string> calls;
        // The full line list of each ShowStatusList call, kept apart from the call names so its
        // content can be checked.
        std::vector<std::vector<std::string>> statusLists;
        void DrawLevelMeters() override { calls.push_back("levels"); }
        void DrawTemperatureMeter() override { calls.push_back("temperature"); }
        void DrawModulationMeter() override { calls.push_back("modulation"); }
        void ShowStatusList(const std::vector<std::string>& lines) override
        {
            calls.push_back("status");
            statusLists.push_back(lines);
        }
        void ShowOnTimes() override { calls.push_back("ontimes"); }
        void FillErrorList() override { calls.push_back("errors"); }
        void ShowUnitTexts() override { calls.push_back("texts"); }
        void ShowSoftwareTexts() override { calls.push_back("software"); }
    };

    // Port timing runs on this virtual clock, so polling and timeouts advance without real
    // waiting.
    VirtualClock clock;
    FakePort port{clock};
    // kDiagnosticLink fixes the link's role. ResetDiagnosticLinkValues then sets its starting
    // values in SetUp.
    SerialLink link{kDiagnosticLink};
    DiagFakeUnit unit;
    // The session shares the fixture's link and, through it, the port.
    CDiagSession session{link};
    RecordingView view;
};

struct HuntCase {
    // The speed the fake unit answers at. Other tests set 0 instead.
    int unitBaud;
    std::vector<int> tried;
    // The link's baud index once the search stops: 0 for 2400, 6 for 115200 and 4 for 38400.
    int baudIndexAfter;
};

class DiagHunt : public DiagSessionTest, public ::testing::WithParamInterface<HuntCase> {};

TEST_P(DiagHunt, FromTwentyFourHundredThroughTheCycle)
{
    unit.baud = GetParam().unitBaud;
    EXPECT_EQ(session.DiagIdentify(), IdentifyResult::Ok);
    // The search stops at the first speed that answers, so it tries 2400, then 115200, then 38400.
    EXPECT_EQ(IdentifyBauds(), GetParam().tried);
    EXPECT_EQ(link.BaudIndex(), GetParam().baudIndexAfter);
    EXPECT_TRUE(session.PortOpen());
    // The port is left at the speed that was found.
    EXPECT_EQ(port.Baud(), GetParam().unitBaud);
}

INSTANTIATE_TEST_SUITE_P(Speeds, DiagHunt,
                         ::testing::Values(HuntCase{2400, {2400}, 0}, HuntCase{115200, {2400, 115200}, 6},
                                           HuntCase{38400, {2400, 115200, 38400}, 4}));

TEST_F(DiagSessionTest, FailedSearchClosesThePortAndRestoresTheSpeed)
{
    // 57600 falls outside the three speeds tried, so every identify request goes unanswered.
    unit.baud = 57600; // never tried from 2400
    EXPECT_EQ(session.OnConnect(3), IdentifyResult::NoResponse);
    EXPECT_EQ(IdentifyBauds(), (std::vector<int>{2400, 115200, 38400}));
    EXPECT_FALSE(session.PortOpen());
    EXPECT_FALSE(port.IsOpen());
    // After a failed search, the baud index returns to 0 (2400) while the chosen port index 3 is
    // kept.
    EXPECT_EQ(link.BaudIndex(), 0);
    EXPECT_EQ(link.PortIndex(), 3);
    EXPECT_EQ(port.PortIndex(), 3);
    EXPECT_EQ(session.Snapshot().softwareDataA, "Unit Not Found");
    EXPECT_EQ(session.Snapshot().softwareDataB, "");
    // The only redraw is the software text, which now carries the not-found message.
    EXPECT_EQ(view.calls, std::vector<std::string>{"software"});
}

TEST_F(DiagSessionTest, PortThatCannotOpenIsAPortFailure)
{
    // With the port failing to open, no identify request can be written.
    port.SetOpenError(PortError::Busy);
    EXPECT_EQ(session.OnConnect(0), IdentifyResult::PortFailure);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(session.Snapshot().softwareDataA, "Unit Not Found");
}

struct TypeCase {
    std::uint8_t code;
    IdentifyResult result;
};

class DiagTypeCodes : public DiagSessionTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(DiagTypeCodes, ZeroOneAndTwoAreKnownDevices)
{
    // baud 0 is used here, as in other tests, so the speed search is not the subject.
    unit.baud = 0;
    unit.typeCode = GetParam().code;
    EXPECT_EQ(session.DiagIdentify(), GetParam().result);
    // The type code is stored in the snapshot and on the link even when the device is refused.
    EXPECT_EQ(session.Snapshot().unitTypeCode, GetParam().code);
    EXPECT_EQ(session.Link().UnitType(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Codes, DiagTypeCodes,
                         ::testing::Values(TypeCase{'0', IdentifyResult::Ok}, TypeCase{'1', IdentifyResult::Ok},
                                           TypeCase{'2', IdentifyResult::Ok},
                                           TypeCase{'3', IdentifyResult::WrongDevice},
                                           TypeCase{0x00, IdentifyResult::WrongDevice}));

TEST_F(DiagSessionTest, WrongDeviceLeavesThePortOpenAndReadsNothingMore)
{
    unit.baud = 0;
    unit.typeCode = '7';
    EXPECT_EQ(session.OnConnect(0), IdentifyResult::WrongDevice);
    EXPECT_TRUE(session.PortOpen());
    // Identify alone ran: no software request and no query followed the refused type code.
    EXPECT_EQ(unit.softwareRequests, 0);
    EXPECT_EQ(unit.QueriesAsked(), 0);
    EXPECT_EQ(session.Snapshot().softwareDataA, "Unit Not Found");
}

TEST_F(DiagSessionTest, ConnectReadsSoftwareHardwareNamesAndErrorLog)
{
    unit.typeCode = '2';
    unit.software = "KV300 DSP 1.10  ";
    unit.presets[0] = "Subs Cardioid";
    unit.presets[3] = "Flown";
    // Slot 0 gets a record with code 7, which the connect read must decode.
    unit.SetRecord(0, {7, 3600, 61, 12, 45, 47, 100, 37, 2, 3});
    const IdentifyResult r = session.OnConnect(1);
    ASSERT_EQ(r, IdentifyResult::Ok);
    const UnitSnapshot& s = session.Snapshot();
    // The software text loses its two trailing blanks and gains one leading space, like every unit
    // text.
    EXPECT_EQ(s.softwareDataA, " KV300 DSP 1.10");
    EXPECT_EQ(s.softwareDataB, " Hardware=2-1. File= 133");
    EXPECT_EQ(s.amplifierName, " Stage Left");
    EXPECT_EQ(s.presetFileName, " Tour.bin");
    EXPECT_EQ(s.presetNames[0], " Subs Cardioid");
    EXPECT_EQ(s.presetNames[3], " Flown");
    // Memories reported empty keep their run of 21 blanks.
    EXPECT_EQ(s.presetNames[1], std::string(21, ' '));
    EXPECT_EQ(s.errorLog[0].code, 7);
    // 0xFFFF marks the flags as not yet shown, so the first poll fills the status list.
    EXPECT_EQ(s.lastShownFlags, 0xFFFF);
    // Connect asks for each of the ten preset names once.
    EXPECT_EQ(unit.Asked(kQueryPresetName), 10);
    EXPECT_EQ(unit.Asked(kQueryPresetFileName), 1);
    EXPECT_EQ(unit.Asked(kQueryAmplifierName), 1);
    // The unit sums its replies, and the error log is its first reply long
    // enough for the two sums to differ: asked twice to learn which it makes.
    EXPECT_EQ(unit.Asked(kQueryErrorLog), 2);
    EXPECT_EQ(unit.softwareRequests, 1);
    EXPECT_EQ(unit.otherFrames, 0);
    // Connect redraws in this order: unit texts, then the error list, then the software text.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"texts", "errors", "software"}));
    // RefreshErrorLog makes one more error log query, the third in all.
    EXPECT_TRUE(session.RefreshErrorLog());
    EXPECT_EQ(unit.Asked(kQueryErrorLog), 3);
}

TEST_F(DiagSessionTest, QueriesCarryTheUnitTypeAndTheirParameter)
{
    unit.baud = 0;
    unit.typeCode = '2';
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    const std::vector<Bytes> writes = port.Writes();
    // E0 01, B0 01, then preset name 1: F0 00 08 32 01 0D 3A 01 checksum.
    ASSERT_GE(writes.size(), 3u);
    const Bytes expected{
        0xF0, 0x00, 0x08,
        0x32, 0x01, 0x0D,
        0x3A, 0x01, static_cast<std::uint8_t>((0xF0 + 0x08 + 0x32 + 0x01 + 0x0D + 0x3A + 0x01) & 0x7F)};
    EXPECT_EQ(writes[2], expected);
    // The name queries carry 0x0A.
    bool sawAmplifierName = false;
    for (const Bytes& w : writes)
        if (w.size() == 9 && w[6] == kQueryAmplifierName) {
            sawAmplifierName = true;
            EXPECT_EQ(w[7], 0x0A);
        }
    EXPECT_TRUE(sawAmplifierName);
    // A service tool never writes to the unit.
    for (const Bytes& w : writes)
        EXPECT_TRUE(w[0] == 0xE0 || w[0] == 0xB0 || w[0] == 0xF0) << int{w[0]};
}

TEST_F(DiagSessionTest, QueryWithoutReplyChangesNothing)
{
    unit.baud = 0;
    // The second byte, 150, gives calibration (150 - 100) x 0.1 = 5.0 on the first read. The last
    // byte, 4, is the unit preset.
    unit.settings = {40, 150, 100, 100, 100, 0, 4};
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    ASSERT_TRUE(session.QuerySettings());
    EXPECT_EQ(session.Snapshot().unitPreset, 4);

    unit.settings = {40, 100, 100, 100, 100, 0, 9};
    // With the unit silent on these two queries, every reply the session waits for is missing.
    unit.silentCommands = {kQuerySettings, kQueryAmplifierName};
    EXPECT_FALSE(session.QuerySettings());
    // A query with no reply leaves the old snapshot values in place, here preset 4 and calibration
    // 5.0, not the unit's new 9.
    EXPECT_EQ(session.Snapshot().unitPreset, 4);
    EXPECT_NEAR(session.Snapshot().calibration[0], 5.0, 1e-5);
    // A failed name query keeps the blanks it started from.
    EXPECT_FALSE(session.ReadUnitTexts());
    // ReadUnitTexts fills the amplifier name with 45 blanks before asking, so the unanswered query
    // leaves blanks rather than the earlier name.
    EXPECT_EQ(session.Snapshot().amplifierName, std::string(45, ' '));
    // The preset file name query still gets its answer, so ReadUnitTexts goes on after the silent
    // amplifier name query, although it returns false.
    EXPECT_EQ(session.Snapshot().presetFileName, " Tour.bin");
}

// A unit that does not sum its identify reply is found all the same; its
// reply sums are never looked at, and every query is one exchange.
TEST_F(DiagSessionTest, UnitThatMakesNoSumsIsReadWhole)
{
    unit.baud = 0;
    unit.sumsReplies = false;
    // 3725 seconds total, base 0, 12 power cycles and max temperature 61.
    unit.SetOnTimes(3725, 0, 12, 61);
    ASSERT_EQ(session.OnConnect(1), IdentifyResult::Ok);
    // Identify finds that this unit makes no sums, so the link never checks them.
    EXPECT_EQ(session.Link().ReplySumsState(), ReplySums::NotChecked);
    EXPECT_EQ(session.Snapshot().softwareDataB, " Hardware=2-1. File= 133");
    EXPECT_EQ(session.Snapshot().amplifierName, " Stage Left");
    const int asked = unit.QueriesAsked();
    EXPECT_TRUE(session.QueryOnTimes());
    EXPECT_EQ(session.Snapshot().powerCycles, 12);
    // Without sums there is no second exchange: one query costs exactly one request.
    EXPECT_EQ(unit.QueriesAsked(), asked + 1);

    unit.sumsReplies = true;
    ASSERT_EQ(session.OnConnect(1), IdentifyResult::Ok);
    // Reconnecting to a unit that sums its replies switches the link to checking them.
    EXPECT_EQ(session.Link().ReplySumsState(), ReplySums::Checked);
}

std::string RecordsText(const std::array<ErrorRecord, kErrorLogSlots>& log)
{
    std::ostringstream out;
    // The whole log is written as one line of text per slot, so two logs compare with == and a
    // mismatch prints readably. The int() casts make byte-sized fields print as numbers rather
    // than characters.
    for (const ErrorRecord& r : log)
        out << r.code << ' ' << r.systemTime << ' ' << r.errorTime << ' ' << r.powerCycles << ' ' << int(r.temperature1)
            << ' ' << int(r.temperature2) << ' ' << int(r.modulation) << ' ' << int(r.level) << ' ' << int(r.preset)
            << ' ' << int(r.occurrences) << '\n';
    return out.str();
}

// A summing unit whose every third reply has one byte changed on the line:
// no field ever holds a value the unit did not send, and asking again reads
// them all.
class DiagEveryThirdGarbled : public DiagSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(DiagEveryThirdGarbled, NoWrongValueInAnyField)
{
    unit.baud = 0;
    unit.presets[2] = "Club";
    // The 0xE4 calibration byte needs a top bit from the group header, so a garbled header would
    // change it.
    unit.settings = {37, 0xE4, 90, 80, 120, 1, 3};
    unit.status = {0, 0, 50, 0x01, 0x04};
    unit.temperatures = {52, 48};
    unit.levels = {0x90, 0x10};
    unit.SetOnTimes(3725, 100, 12, 61);
    unit.SetRecord(3, {7, 500, 600, 11, 40, 41, 100, 45, 2, 3});
    // The truth: the same unit read over a clean line.
    ASSERT_EQ(session.OnConnect(1), IdentifyResult::Ok);
    // One pass of every query the snapshot's fields come from, in a fixed order. Their results are
    // ignored here because only field contents are checked.
    const auto readAll = [](CDiagSession& s) {
        s.QuerySoftware();
        s.ReadUnitTexts();
        s.QuerySettings();
        s.QueryStatus();
        s.QueryTemperatures();
        s.QueryLevels();
        s.QueryOnTimes();
        s.QueryErrorLog();
    };
    readAll(session);
    const UnitSnapshot truth = session.Snapshot();

    // A second link, port and session make a fresh reader that starts from blank fields, with the
    // same unit attached to the new port.
    SerialLink otherLink;
    FakePort otherPort{clock};
    otherLink.SetPort(&otherPort);
    ResetDiagnosticLinkValues(otherLink);
    unit.AttachTo(otherPort);
    CDiagSession garbled(otherLink);
    // From here the unit changes the chosen byte of one reply in every three.
    unit.garbleByte = GetParam();
    unit.garbleEvery = 3;
    unit.replies = 1; // the identify reply comes whole
    // What a field holds until its query is answered.
    UnitSnapshot blank;
    blank.softwareDataA = kUnitNotFoundText;
    blank.amplifierName = blank.presetFileName = std::string(45, ' ');
    ASSERT_EQ(garbled.OnConnect(1), IdentifyResult::Ok);
    std::set<std::string> readRight; // fields that held the unit's value at least once
    // Round 0 checks the state straight after connect, and rounds 1 to 3 each follow one more full
    // pass of queries.
    for (int round = 0; round < 4; ++round) {
        if (round > 0)
            readAll(garbled);
        const UnitSnapshot& s = garbled.Snapshot();
        // A field may hold only the unit's true value or its starting blank, never a third value.
        // A match with the truth is recorded by name.
        const auto either = [&](auto field, const std::string& what) {
            const bool right = field(s) == field(truth);
            EXPECT_TRUE(right || field(s) == field(blank)) << what << " in round " << round;
            if (right)
                readRight.insert(what);
        };
        either([](const UnitSnapshot& u) { return u.softwareDataA; }, "software");
        either([](const UnitSnapshot& u) { return u.amplifierName; }, "amplifier name");
        either([](const UnitSnapshot& u) { return u.presetFileName; }, "preset file name");
        // Preset names start as 21 blanks rather than the blank snapshot's value, so they are
        // checked on their own.
        for (std::size_t i = 0; i < 10; ++i) {
            const bool right = s.presetNames[i] == truth.presetNames[i];
            EXPECT_TRUE(right || s.presetNames[i] == std::string(21, ' ')) << "preset name " << i;
            if (right)
                readRight.insert("preset name " + std::to_string(i));
        }
        either([](const UnitSnapshot& u) { return u.gainTrim; }, "gain trim");
        either([](const UnitSnapshot& u) { return u.calibration; }, "calibration");
        either([](const UnitSnapshot& u) { return u.levelReference; }, "level reference");
        either([](const UnitSnapshot& u) { return u.standbyFlag; }, "standby");
        either([](const UnitSnapshot& u) { return u.unitPreset; }, "unit preset");
        either([](const UnitSnapshot& u) { return u.modulation; }, "modulation");
        either([](const UnitSnapshot& u) { return u.statusFlags; }, "status flags");
        either([](const UnitSnapshot& u) { return u.temperatures; }, "temperatures");
        either([](const UnitSnapshot& u) { return u.levelMeter; }, "levels");
        either([](const UnitSnapshot& u) { return u.totalOnTime; }, "total on time");
        either([](const UnitSnapshot& u) { return u.onTimeBase; }, "on time base");
        either([](const UnitSnapshot& u) { return u.powerCycles; }, "power cycles");
        either([](const UnitSnapshot& u) { return u.maxTemperature; }, "max temperature");
        either([](const UnitSnapshot& u) { return RecordsText(u.errorLog); }, "error log");
    }
    // Each query was asked at three places of the cycle of garbled replies:
    // every field came through whole at least once.
    EXPECT_EQ(readRight.size(), 27u);
}

// Byte 7 (a group's top bits), a body byte, a later body byte, the sum.
INSTANTIATE_TEST_SUITE_P(Bytes, DiagEveryThirdGarbled, ::testing::Values(7, 9, 12, 1000));

// A query left unanswered is named in the message of a report without a window.
TEST_F(DiagSessionTest, UnansweredQueryIsNamed)
{
    unit.baud = 0;
    // Each case lists the queries the unit ignores and the message that ReadEverything should
    // produce.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{kQuerySettings}, "No reply to QuerySettings"},
        {{kQueryStatus}, "No reply to QueryStatus"},
        {{kQueryErrorLog}, "No reply to QueryErrorLog"},
        {{kQueryAmplifierName}, "No reply to QueryAmplifierName"},
        {{kQueryPresetName}, "No reply to QueryPresetName 1"},
        {{kQueryLevels, kQueryTemperatures}, "No reply to QueryTemperatures"},
    };
    for (const auto& [silent, text] : cases) {
        unit.silentCommands = silent;
        // Every case starts a new ReadEverything on port 0, with identify included.
        const ReadEverythingResult read = session.ReadEverything(0);
        EXPECT_EQ(read.end, ReadEverythingEnd::NoReply);
        EXPECT_EQ(ReadEverythingText(read), text);
    }
}

struct GarbledQuery {
    const char* name;
    // The index of the reply byte the unit changes. 15 is the sum byte of the 16-byte settings
    // reply.
    int byte; // reply byte flipped
    std::function<bool(CDiagSession&)> query;
    std::function<void(DiagFakeUnit&)> change;             // what the unit reports next
    std::function<std::string(const UnitSnapshot&)> shown; // the field the query fills
};

class DiagGarbled : public DiagSessionTest, public ::testing::WithParamInterface<GarbledQuery> {};

TEST_P(DiagGarbled, QueryKeepsWhatItShowed)
{
    const GarbledQuery& c = GetParam();
    unit.baud = 0;
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    ASSERT_TRUE(c.query(session));
    // The shown value is taken as text so that fields of any type can be compared across the
    // steps.
    const std::string before = c.shown(session.Snapshot());
    // The unit's data changes before the garbled reply, so a wrongly accepted reply would show up
    // as a changed field.
    c.change(unit);
    unit.garbleByte = c.byte;
    EXPECT_FALSE(c.query(session));
    EXPECT_EQ(c.shown(session.Snapshot()), before);
    // Nothing of the refused reply is left waiting on the port to spoil the next exchange.
    EXPECT_EQ(port.PendingBytes(), 0u);
    // The same reply ungarbled does change what is shown.
    unit.garbleByte = -1;
    EXPECT_TRUE(c.query(session));
    // The changed data does arrive once the reply is whole, so the earlier equality proves the
    // refusal, not an unchanged unit.
    EXPECT_NE(c.shown(session.Snapshot()), before);
}

template <typename T> std::string Shown(const T& v)
{
    // Streams any field into text. A uint8_t streams as a character, which still compares equal or
    // unequal the right way.
    std::ostringstream out;
    out << v;
    return out.str();
}

INSTANTIATE_TEST_SUITE_P(
    EveryQuery, DiagGarbled,
    ::testing::Values(GarbledQuery{"Settings", 8, [](CDiagSession& s) { return s.QuerySettings(); },
                                   [](DiagFakeUnit& u) { u.settings[0] = 50; },
                                   [](const UnitSnapshot& s) { return Shown(s.gainTrim); }},
                      GarbledQuery{"Temperatures", 7, [](CDiagSession& s) { return s.QueryTemperatures(); },
                                   [](DiagFakeUnit& u) {
                                       // Only the first temperature is shown, so changing both is
                                       // enough.
                                       u.temperatures = {70, 71};
                                   },
                                   [](const UnitSnapshot& s) { return Shown(s.temperatures[0]); }},
                      GarbledQuery{"Levels", 9, [](CDiagSession& s) { return s.QueryLevels(); },
                                   [](DiagFakeUnit& u) {
                                       // Levels reply byte 9 holds the second output, the one
                                       // shown.
                                       u.levels = {100, 100};
                                   },
                                   [](const UnitSnapshot& s) { return Shown(s.levelMeter[1]); }},
                      GarbledQuery{"Status", 8, [](CDiagSession& s) { return s.QueryStatus(); },
                                   [](DiagFakeUnit& u) { u.status[3] = 0x04; },
                                   [](const UnitSnapshot& s) { return Shown(s.statusFlags); }},
                      GarbledQuery{"OnTimes", 10, [](CDiagSession& s) { return s.QueryOnTimes(); },
                                   [](DiagFakeUnit& u) { u.SetOnTimes(7200, 0, 9, 60); },
                                   [](const UnitSnapshot& s) { return Shown(s.powerCycles); }},
                      GarbledQuery{"PresetName", 9, [](CDiagSession& s) { return s.QueryPresetName(1); },
                                   [](DiagFakeUnit& u) { u.presets[0] = "Wrong"; },
                                   [](const UnitSnapshot& s) { return s.presetNames[0]; }},
                      GarbledQuery{"AmplifierName", 8, [](CDiagSession& s) { return s.QueryAmplifierName(); },
                                   [](DiagFakeUnit& u) { u.amplifierName = "Wrong"; },
                                   [](const UnitSnapshot& s) { return s.amplifierName; }},
                      GarbledQuery{"PresetFileName", 8, [](CDiagSession& s) { return s.QueryPresetFileName(); },
                                   [](DiagFakeUnit& u) { u.presetFileName = "Wrong.bin"; },
                                   [](const UnitSnapshot& s) { return s.presetFileName; }},
                      GarbledQuery{"ErrorLog", 20, [](CDiagSession& s) { return s.QueryErrorLog(); },
                                   [](DiagFakeUnit& u) {
                                       // Code 9 replaces the code read before in slot 0, which is
                                       // the shown value.
                                       u.SetRecord(0, {9, 1, 1, 1, 1, 1, 1, 1, 1, 1});
                                   },
                                   [](const UnitSnapshot& s) { return Shown(s.errorLog[0].code); }},
                      // The sum itself garbled: the rest is right, but nothing vouches for it.
                      GarbledQuery{"ChecksumByte", 15, [](CDiagSession& s) { return s.QuerySettings(); },
                                   [](DiagFakeUnit& u) { u.settings[0] = 50; },
                                   [](const UnitSnapshot& s) { return Shown(s.gainTrim); }}),
    [](const ::testing::TestParamInfo<GarbledQuery>& info) { return std::string(info.param.name); });

TEST_F(DiagSessionTest, ReplyThatIsNotAQueryReplyIsRefused)
{
    unit.baud = 0;
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    // Sixteen bytes of noise with no 0xA8 among the first four.
    port.SetResponder([](const Bytes&, int) -> std::optional<FakeReply> { return FakeReply{Bytes(24, 0x33), 2, 1}; });
    EXPECT_FALSE(session.QuerySettings());
    // The gain trim keeps its starting 0 because the refused reply was never decoded.
    EXPECT_EQ(session.Snapshot().gainTrim, 0);
}

TEST_F(DiagSessionTest, BeforeConnectNothingIsSentButTheWindowStillRedraws)
{
    // A tick returns the period before the next one, even while unconnected.
    EXPECT_EQ(session.PollTick(), kPollPeriodMs);
    for (int i = 0; i < 500; ++i)
        session.PollTick();
    EXPECT_TRUE(port.Writes().empty());
    const UnitSnapshot& s = session.Snapshot();
    // With no unit read, the level meter holds 100 and the flags hold 0.
    EXPECT_EQ(s.levelMeter[0], 100.0f);
    EXPECT_EQ(s.statusFlags, 0);
    ASSERT_FALSE(view.statusLists.empty());
    // The flags are 0 and the port is closed, so the list shows "No Connection".
    EXPECT_EQ(view.statusLists.front(), std::vector<std::string>{"No Connection"});
    // The first tick draws everything once; later ones redraw on schedule.
    EXPECT_EQ(std::vector<std::string>(view.calls.begin(), view.calls.begin() + 6),
              (std::vector<std::string>{"temperature", "modulation", "status", "ontimes", "errors", "levels"}));
    // Levels are drawn only on the first tick while unconnected.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "levels"), 1);
    // Slow redraws at ticks 202 and 403, fast ones every 21 ticks after 21.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "temperature"), 3);
    // 501 ticks: one full draw plus one every 21 ticks, 501 / 21 = 23 more, 24 in all.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "modulation"), 1 + 501 / 21);
    // The status list is filled once: the flags never change.
    EXPECT_EQ(view.statusLists.size(), 1u);
}

TEST_F(DiagSessionTest, ScheduleAfterConnectReadsEverythingThenEverySoManyTicks)
{
    unit.baud = 0;
    // This tick runs before connect, so the counters it moves must not upset the first tick after
    // connect.
    session.PollTick(); // the 500 ms tick before anyone pressed Connect
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    // Clearing the counts keeps only the queries the ticks make.
    unit.asked.clear();

    session.PollTick();
    for (std::uint8_t c : {kQueryLevels, kQueryTemperatures, kQuerySettings, kQueryOnTimes, kQueryStatus})
        EXPECT_EQ(unit.Asked(c), 1) << std::hex << int{c};
    EXPECT_EQ(session.SlowCounter(), 1);
    EXPECT_EQ(session.FastCounter(), 1);

    unit.asked.clear();
    for (int i = 0; i < 402; ++i)
        session.PollTick();
    // Levels are asked on every tick, 402 times.
    EXPECT_EQ(unit.Asked(kQueryLevels), 402);
    // Status is asked every 21 ticks: 402 / 21 = 19.
    EXPECT_EQ(unit.Asked(kQueryStatus), 402 / 21);
    // The slow group (temperatures, settings, on times) comes round twice in 402 ticks.
    EXPECT_EQ(unit.Asked(kQueryTemperatures), 2);
    EXPECT_EQ(unit.Asked(kQuerySettings), 2);
    EXPECT_EQ(unit.Asked(kQueryOnTimes), 2);
    // No fault flag: the error log is read only at connect.
    EXPECT_EQ(unit.Asked(kQueryErrorLog), 0);
}

TEST_F(DiagSessionTest, NewFaultRefillsStatusListAndRereadsTheErrorLog)
{
    unit.baud = 0;
    ASSERT_EQ(session.OnConnect(0), IdentifyResult::Ok);
    session.PollTick();
    // The first tick after connect shows "Amplifier OK" for flags 0 on an open port.
    ASSERT_EQ(view.statusLists.back(), std::vector<std::string>{"Amplifier OK"});
    unit.asked.clear();
    view.statusLists.clear();

    // Byte 3 of the status data becomes 0x10, the sensor 1 warning bit.
    unit.status = {0, 0, 0, 0x10, 0}; // sensor 1 warning
    // 21 ticks make sure the status query comes round at least once.
    for (int i = 0; i < 21; ++i)
        session.PollTick();
    EXPECT_EQ(session.Snapshot().statusFlags, 0x0010);
    ASSERT_EQ(view.statusLists.size(), 1u);
    EXPECT_EQ(view.statusLists[0], std::vector<std::string>{"Temperature Sensor #1 Warning"});
    // A change of flags also rereads the error log, once.
    EXPECT_EQ(unit.Asked(kQueryErrorLog), 1);

    // The same flags again: the list is left alone.
    for (int i = 0; i < 21; ++i)
        session.PollTick();
    EXPECT_EQ(view.statusLists.size(), 1u);
    EXPECT_EQ(unit.Asked(kQueryErrorLog), 1);
}

TEST_F(DiagSessionTest, ReadEverythingForTheHeadlessReport)
{
    unit.baud = 38400;
    unit.settings = {37, 85, 100, 100, 100, 1, 2};
    unit.status = {0, 0, 143, 0x01, 0x04};
    unit.SetOnTimes(3725, 125, 12, 88);
    unit.temperatures = {44, 52};
    // ReadEverything runs the speed search itself and finds 38400 on the third try.
    const ReadEverythingResult read = session.ReadEverything(0);
    ASSERT_TRUE(read.Ok()) << ReadEverythingText(read);
    EXPECT_EQ(ReadEverythingText(read), "");
    const UnitSnapshot& s = session.Snapshot();
    EXPECT_EQ(s.gainTrim, 37);
    EXPECT_EQ(s.statusFlags, 0x0401);
    EXPECT_EQ(s.totalOnTime, 3725u);
    EXPECT_EQ(s.temperatures[1], 52.0f);
    EXPECT_EQ(s.unitPreset, 2);
    // Levels read as 0 and reference 100 gives 0 dB, so the meter is 118.
    EXPECT_EQ(s.levelMeter[0], 118.0f);

    unit.silentCommands = {kQueryOnTimes};
    // A single silent query turns the whole read into a NoReply naming it.
    EXPECT_EQ(ReadEverythingText(session.ReadEverything(0)), "No reply to QueryOnTimes");

    // A unit at a speed the search does not try is not found.
    unit.baud = 9600;
    const ReadEverythingResult lost = session.ReadEverything(0);
    EXPECT_EQ(lost.end, ReadEverythingEnd::UnitNotFound);
    EXPECT_EQ(lost.identify, IdentifyResult::NoResponse);
    // The message lists the three speeds the search tried.
    EXPECT_EQ(ReadEverythingText(lost), "Unit Not Found: no reply at 2400, 115200 or 38400 baud");
}

} // namespace
