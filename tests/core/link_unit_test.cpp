// Conversations with the unit: identify with its baud hunting, the connect
// step and its messages, write frames with their acknowledge, the meter
// queries, and what the diagnostic profile changes.
#include <gtest/gtest.h>

#include "comms/unit_link.h"
#include "document/program_values.h"
#include "support/fake_port.h"
#include "support/program_values_test.h"
#include "support/recording_prompt.h"

namespace {

const Bytes kIdentify{0xE0, 0x01};

// A reply of n bytes starting with head, the rest filled with 0x11.
Bytes ReplyOf(Bytes head, std::size_t n)
{
    head.resize(n, 0x11);
    return head;
}

// A unit that answers E0 01 only at one speed.
FakePort::Responder UnitAtBaud(int baud, Bytes identifyReply)
{
    return [baud, identifyReply](const Bytes& written, int lineBaud) -> std::optional<FakeReply> {
        if (written != kIdentify || lineBaud != baud)
            return std::nullopt;
        return FakeReply{identifyReply, 2, 0};
    };
}

// Puts the body of a recall of unit preset `preset` into the send buffer; returns L.
int RecallBody(SerialLink& link, std::uint8_t preset)
{
    auto& f = link.SendBuffer();
    f[4] = kFrameMark4;
    f[5] = kFrameMark5;
    f[6] = 4;
    f[7] = preset;
    return 8;
}

class UnitLinkTest : public ProgramValuesTest {
protected:
    void SetUp() override { link.SetPort(&port); }

    void UseDiagnostic()
    {
        link.SetProfile(kDiagnosticLink);
        link.SetConnectionType(1);
        link.SetBaudIndex(0);
    }
    void GoOnline(int baud = 6)
    {
        link.SetBaudIndex(baud);
        ASSERT_TRUE(link.OpenPort(1));
        link.SetConnectionType(1);
        link.SetOnline(true);
        port.ClearEvents();
    }
    std::vector<int> IdentifyBauds() const
    {
        std::vector<int> bauds;
        for (const FakeEvent& e : port.Events(FakeEvent::Write))
            if (e.data == kIdentify)
                bauds.push_back(e.baud);
        return bauds;
    }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
    RecordingPrompt prompt;
};

// ---- identify --------------------------------------------------------------------

struct IdentifyCase {
    const char* name;
    bool diagnostic;
    Bytes reply;
    IdentifyResult result;
    int unitType;
};

class UnitIdentify : public UnitLinkTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(UnitIdentify, ResultAndUnitType)
{
    const IdentifyCase& c = GetParam();
    if (c.diagnostic)
        UseDiagnostic();
    link.SetBaudIndex(6);
    ASSERT_TRUE(link.OpenPort(1));
    port.Then(c.reply, 5);
    EXPECT_EQ(IdentifyUnit(link), c.result);
    AdoptReportedUnitType(link);
    EXPECT_EQ(unitType, c.unitType);
    EXPECT_EQ(IdentifyBauds().size(), c.result == IdentifyResult::NoResponse ? 3u : 1u);
    EXPECT_EQ(port.Events(FakeEvent::Read)[0].asked, c.diagnostic ? 10u : 9u);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UnitIdentify,
    ::testing::Values(
        // Length byte 9: ten bytes with the sum in the last; length byte 8: nine.
        IdentifyCase{"Kv200", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31}, 10)), IdentifyResult::Ok, '1'},
        IdentifyCase{"Kv300Length8", false, Summed(ReplyOf({0xE8, 0x00, 0x08, 0x00, 0x32}, 9)), IdentifyResult::Ok,
                     '2'},
        IdentifyCase{"UnknownType", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x33}, 10)),
                     IdentifyResult::WrongDevice, '3'},
        IdentifyCase{"BadLengthHigh", false, ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x31}, 9), IdentifyResult::BadResponse,
                     '1'},
        IdentifyCase{"BadLengthAndType", false, ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x33}, 9), IdentifyResult::WrongDevice,
                     '3'},
        IdentifyCase{"TypeZeroToManager", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x30}, 10)),
                     IdentifyResult::WrongDevice, '0'},
        // A checksum that does not match: garbled on the line, so the type
        // byte is not believed and the search does not move on.
        IdentifyCase{"WrongSum", false, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32, 2, 1, 5, 1, 0x7F}, 10),
                     IdentifyResult::BadResponse, '1'},
        IdentifyCase{"DiagTypeZero", true, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x30, 2, 1, 5, 1}, 10)),
                     IdentifyResult::Ok, '0'},
        IdentifyCase{"DiagLength8", true, ReplyOf({0xE8, 0x00, 0x08, 0x00, 0x31}, 10), IdentifyResult::BadResponse,
                     '1'},
        IdentifyCase{"DiagWrongSum", true, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32, 3, 1, 5, 1, 0x00}, 10),
                     IdentifyResult::BadResponse, '1'},
        // Nine bytes are not a reply for the service tool: it waits for ten.
        IdentifyCase{"DiagNineBytes", true, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32}, 9), IdentifyResult::NoResponse,
                     '1'}),
    [](const ::testing::TestParamInfo<IdentifyCase>& info) { return std::string(info.param.name); });

// A unit sends its reply at the pace of the line, one character time apart
// (about 0.26 ms at 38400 baud, here 1 ms on the virtual clock). Reading only
// the first nine of the ten identify bytes left the tenth to arrive after the
// next exchange had thrown away its input, where it was taken for the
// acknowledge of the first write.
TEST_F(UnitLinkTest, PacedIdentifyReplyIsReadToItsEndBeforeTheFirstWrite)
{
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.OpenPort(1));
    link.SetConnectionType(1);
    port.Then(FakeReply{Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31, 2, 1, 5, 1}, 10)), 1, 1});
    port.Then(FakeReply{Bytes{0xA0}, 1, 1});
    ASSERT_EQ(IdentifyUnit(link), IdentifyResult::Ok);
    EXPECT_EQ(port.PendingBytes(), 0u);
    link.SetOnline(true);
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 4)), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes().size(), 2u);
}

TEST_F(UnitLinkTest, DiagnosticReplyStaysInTheReceiveBuffer)
{
    UseDiagnostic();
    port.Then(Summed(Bytes{0xE8, 0x00, 0x09, 0x00, 0x31, 2, 1, 5, 1, 0}), 5);
    ASSERT_EQ(IdentifyUnit(link), IdentifyResult::Ok);
    const auto& r = link.ReceiveBuffer();
    EXPECT_EQ(r[5], 2);
    EXPECT_EQ(r[6], 1);
    EXPECT_EQ(r[7] + 128 * r[8], 133);
}

struct HuntCase {
    bool diagnostic;
    int startBaudIndex;
    std::vector<int> bauds; // speeds the identify is sent at
};

class UnitHunt : public UnitLinkTest, public ::testing::WithParamInterface<HuntCase> {};

TEST_P(UnitHunt, AbsentUnitIsSoughtAtThreeSpeeds)
{
    const HuntCase& c = GetParam();
    if (c.diagnostic)
        UseDiagnostic();
    link.SetBaudIndex(c.startBaudIndex);
    if (!c.diagnostic) {
        ASSERT_TRUE(link.OpenPort(1));
    }
    EXPECT_EQ(IdentifyUnit(link), IdentifyResult::NoResponse);
    EXPECT_EQ(IdentifyBauds(), c.bauds);
    EXPECT_EQ(link.BaudIndex(), c.startBaudIndex);
    const FakeEvent& last = port.Events().back();
    if (c.diagnostic) {
        // The service tool leaves the port closed after a failed search.
        EXPECT_EQ(last.kind, FakeEvent::Close);
        EXPECT_FALSE(link.IsOpen());
    } else {
        // The preset manager reopens it at the remembered speed.
        EXPECT_EQ(last.kind, FakeEvent::Open);
        EXPECT_EQ(last.baud, BaudFor(c.startBaudIndex).baud);
        EXPECT_TRUE(link.IsOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(All, UnitHunt,
                         ::testing::Values(HuntCase{false, 2, {9600, 115200, 38400}},
                                           HuntCase{false, 6, {115200, 38400, 57600}},
                                           HuntCase{false, 4, {38400, 57600, 115200}},
                                           HuntCase{false, 5, {57600, 115200, 38400}},
                                           HuntCase{true, 0, {2400, 115200, 38400}}));

TEST_F(UnitLinkTest, SpeedFoundByTheSearchIsKept)
{
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.OpenPort(1));
    port.SetResponder(UnitAtBaud(57600, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32}, 10))));
    EXPECT_EQ(IdentifyUnit(link), IdentifyResult::Ok);
    EXPECT_EQ(IdentifyBauds(), (std::vector<int>{38400, 57600}));
    EXPECT_EQ(link.BaudIndex(), 5);
    EXPECT_EQ(port.Baud(), 57600);
    EXPECT_EQ(link.ReportedUnitType(), '2');
}

TEST_F(UnitLinkTest, DiagnosticIdentifyOpensThePortItself)
{
    UseDiagnostic();
    comPort = 7;
    port.Then(Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31}, 10)), 5);
    EXPECT_EQ(IdentifyUnit(link), IdentifyResult::Ok);
    EXPECT_EQ(port.PortIndex(), 7);
    EXPECT_EQ(port.Baud(), 2400);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(UnitLinkTest, DiagnosticIdentifyReportsAPortFailure)
{
    UseDiagnostic();
    port.SetOpenError(PortError::Busy);
    EXPECT_EQ(IdentifyUnit(link), IdentifyResult::PortFailure);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(link.BaudIndex(), 0);
}

TEST_F(UnitLinkTest, HuntingPastAPortThatWillNotReopen)
{
    // The reopen at a new speed fails: the attempts still count, nothing is
    // written to a closed port, and the search ends with the port closed.
    link.SetBaudIndex(6);
    ASSERT_TRUE(link.OpenPort(1));
    port.SetOpenError(PortError::Io);
    EXPECT_EQ(IdentifyUnit(link), IdentifyResult::NoResponse);
    EXPECT_EQ(IdentifyBauds(), (std::vector<int>{115200}));
    EXPECT_EQ(link.BaudIndex(), 6);
    EXPECT_FALSE(link.IsOpen());
}

// ---- connect -----------------------------------------------------------------------

struct ConnectCase {
    const char* name;
    Bytes reply; // empty: no unit
    bool online;
    const char* message; // nullptr: none
};

class UnitConnect : public UnitLinkTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(UnitConnect, OutcomeAndMessage)
{
    const ConnectCase& c = GetParam();
    link.SetBaudIndex(6);
    if (!c.reply.empty())
        port.Then(c.reply, 3);
    const ConnectResult r = ConnectUnit(link);
    EXPECT_EQ(r.online, c.online);
    EXPECT_STREQ(LinkMessageText(r.failure), c.message ? c.message : "");
    EXPECT_EQ(link.Online(), c.online);
    EXPECT_EQ(link.ConnectionType(), 1);
    EXPECT_TRUE(link.IsOpen());
    if (c.message) {
        ASSERT_EQ(prompt.Messages().size(), 1u);
        EXPECT_EQ(prompt.Messages()[0].text, c.message);
        EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::Ok);
    } else {
        EXPECT_TRUE(prompt.Messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, UnitConnect,
    ::testing::Values(ConnectCase{"Found", Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31}, 10)), true, nullptr},
                      ConnectCase{"Silent", {}, false, "No Response from any Device"},
                      ConnectCase{"BadShape", ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x31}, 9), false,
                                  "Incorrect Response from Device"},
                      ConnectCase{"WrongDevice", Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x33}, 10)), false,
                                  "Incorrect Device Responding"},
                      ConnectCase{"WrongDeviceWinsOverBadShape", ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x33}, 9), false,
                                  "Incorrect Device Responding"}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

TEST_F(UnitLinkTest, ConnectWithAPortThatCannotOpen)
{
    link.SetConnectionType(1);
    port.SetOpenError(PortError::NoDevice);
    const ConnectResult r = ConnectUnit(link);
    EXPECT_FALSE(r.online);
    EXPECT_EQ(r.failure, IdentifyResult::PortFailure);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(link.ConnectionType(), 0);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot Open this COM port !");
    EXPECT_TRUE(port.Writes().empty());
}

TEST_F(UnitLinkTest, ConnectUsesAnOpenPortAsItIs)
{
    link.SetBaudIndex(2);
    ASSERT_TRUE(link.OpenPort(1));
    link.SetConnectionType(1);
    port.ClearEvents();
    port.Then(Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32}, 10)), 3);
    ConnectUnit(link);
    EXPECT_TRUE(link.Online());
    EXPECT_TRUE(port.Events(FakeEvent::Open).empty());
    EXPECT_EQ(unitType, '2');
}

TEST_F(UnitLinkTest, ConnectWhileOnlineGoesOffline)
{
    GoOnline();
    const ConnectResult r = ConnectUnit(link);
    EXPECT_FALSE(r.online);
    EXPECT_EQ(r.failure, IdentifyResult::Ok);
    EXPECT_FALSE(link.Online());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_TRUE(prompt.Messages().empty());
}

// ---- write frames ------------------------------------------------------------------

TEST_F(UnitLinkTest, WriteFrameIsAcknowledged)
{
    GoOnline();
    unitType = '2';
    port.Then(Bytes{0xA0}, 2);
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 3)), LinkOutcome::Ok);
    ASSERT_EQ(port.Writes().size(), 1u);
    EXPECT_EQ(port.Writes()[0], (Bytes{0xF1, 0x00, 0x08, 0x32, 0x01, 0x0D, 0x04, 0x03, 0x40}));
}

TEST_F(UnitLinkTest, WriteFrameWithoutAcknowledge)
{
    GoOnline();
    // Any byte other than A0, with nothing after it, is no acknowledge;
    // silence gets three attempts; a short write gets one.
    port.Then(Bytes{0x55}, 2);
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 1)), LinkOutcome::NoReply);
    EXPECT_EQ(port.Writes().size(), 1u);

    port.ClearEvents();
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 1)), LinkOutcome::NoReply);
    EXPECT_EQ(port.Writes().size(), 3u);

    port.ClearEvents();
    port.ThenShortWrite(3);
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 1)), LinkOutcome::WriteFailed);
    EXPECT_EQ(port.Writes().size(), 1u);
}

TEST_F(UnitLinkTest, DiagnosticNeverSendsAWriteFrame)
{
    UseDiagnostic();
    ASSERT_TRUE(link.OpenPort(1));
    link.SetOnline(true);
    port.Then(Bytes{0xA0});
    EXPECT_EQ(SendWriteFrame(link, RecallBody(link, 1)), LinkOutcome::NotReady);
    EXPECT_TRUE(port.Writes().empty());
}

TEST_F(UnitLinkTest, WriteFrameLengthOutsideTheBufferIsRefused)
{
    GoOnline();
    EXPECT_EQ(SendWriteFrame(link, static_cast<int>(SerialLink::kBufferSize)), LinkOutcome::WriteFailed);
    EXPECT_EQ(SendWriteFrame(link, 3), LinkOutcome::WriteFailed);
    EXPECT_TRUE(port.Writes().empty());
}

// ---- meter queries -------------------------------------------------------------------

TEST_F(UnitLinkTest, QueriesSendNothingUnlessReady)
{
    struct Case {
        int connection;
        bool online, open;
    };
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{1, true, false}}) {
        ResetProgramWideValues();
        link.OpenPort(c.open ? 1 : 0);
        link.SetConnectionType(c.connection);
        link.SetOnline(c.online);
        port.ClearEvents();
        EXPECT_EQ(QueryLevels(link), LinkOutcome::NotReady);
        EXPECT_EQ(QueryTemperatures(link), LinkOutcome::NotReady);
        EXPECT_TRUE(port.Writes().empty());
    }
}

TEST_F(UnitLinkTest, LevelsQueryAndItsReply)
{
    GoOnline();
    const Bytes reply{0xA8, 0x00, 0x0A, 0x31, 0x01, 0x0D, 0x3E, 0x01, 0x20, 0x05, 0x55};
    port.Then(reply, 4);
    EXPECT_EQ(QueryLevels(link), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes()[0], (Bytes{0xF0, 0x00, 0x07, 0x31, 0x01, 0x0D, 0x3E, 0x74}));
    const LevelReading r = DecodeLevels(link.ReceiveBuffer().data());
    EXPECT_EQ(r.raw[0], 160);
    EXPECT_EQ(r.raw[1], 5);
}

TEST_F(UnitLinkTest, TemperaturesQueryAndItsReply)
{
    GoOnline();
    unitType = '2';
    port.Then(Bytes{0xA8, 0x00, 0x09, 0x32, 0x01, 0x0D, 0x3D, 38, 52, 0x08}, 4);
    EXPECT_EQ(QueryTemperatures(link), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes()[0], (Bytes{0xF0, 0x00, 0x07, 0x32, 0x01, 0x0D, 0x3D, 0x74}));
    const TemperatureReading t = DecodeTemperatures(link.ReceiveBuffer().data());
    EXPECT_EQ(t.celsius[0], 38);
    EXPECT_EQ(t.celsius[1], 52);
}

TEST_F(UnitLinkTest, FailedQueryAfterThreeAttempts)
{
    GoOnline();
    EXPECT_EQ(QueryLevels(link), LinkOutcome::NoReply);
    EXPECT_EQ(port.Writes().size(), 3u);
    port.ClearEvents();
    port.Then(Bytes{0xA8, 0, 9, 0x31, 1, 0x0D}, 4); // short reply
    EXPECT_EQ(QueryTemperatures(link), LinkOutcome::NoReply);
}

TEST_F(UnitLinkTest, NoiseOfTheRightLengthIsNoReading)
{
    GoOnline();
    // No 0xA8 among the first four bytes: realigned by four, it still does not
    // start as a query reply, so it is asked again and the meters keep what
    // they show; the repeats meet silence.
    Bytes noise(15, 0x13);
    port.Then(noise, 4);
    EXPECT_EQ(QueryLevels(link), LinkOutcome::NoReply);
    EXPECT_EQ(port.Writes().size(), 3u);
}

// Every reply of the right shape whose sum or announced length is wrong is
// asked for again, and after the last attempt gives no reading; one garbled
// reply followed by a good one gives the good one's values.
struct GarbledCase {
    const char* name;
    int byte;          // reply byte flipped in the first answer (-1: none)
    std::uint8_t flip; // xor mask
    bool allGarbled;   // every answer garbled, not only the first
};

class UnitGarbledQuery : public UnitLinkTest, public ::testing::WithParamInterface<GarbledCase> {};

TEST_P(UnitGarbledQuery, IsRetriedAndNeverGivesAWrongValue)
{
    const GarbledCase& c = GetParam();
    GoOnline();
    const Bytes good{0xA8, 0x00, 0x0A, 0x31, 0x01, 0x0D, 0x3E, 0x01, 0x20, 0x05, 0x55};
    Bytes bad = good;
    bad[static_cast<std::size_t>(c.byte)] ^= c.flip;
    port.Then(bad, 4).Then(c.allGarbled ? bad : good, 4).Then(c.allGarbled ? bad : good, 4);
    if (c.allGarbled) {
        EXPECT_EQ(QueryLevels(link), LinkOutcome::BadReply);
    } else {
        ASSERT_EQ(QueryLevels(link), LinkOutcome::Ok);
        EXPECT_EQ(DecodeLevels(link.ReceiveBuffer().data()).raw[0], 160);
        EXPECT_EQ(DecodeLevels(link.ReceiveBuffer().data()).raw[1], 5);
    }
    EXPECT_EQ(port.Writes().size(), c.allGarbled ? 3u : 2u);
    EXPECT_EQ(port.PendingBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitGarbledQuery,
    ::testing::Values(GarbledCase{"LevelByteOnce", 8, 0x01, false}, GarbledCase{"ChecksumOnce", 10, 0x01, false},
                      GarbledCase{"HeaderBitAlways", 7, 0x02, true}, GarbledCase{"LengthAlways", 2, 0x01, true},
                      GarbledCase{"TypeByteAlways", 3, 0x01, true}),
    [](const ::testing::TestParamInfo<GarbledCase>& info) { return std::string(info.param.name); });

TEST_F(UnitLinkTest, DiagnosticQueryIsOneAttemptWithItsParameter)
{
    UseDiagnostic();
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(SendQuery(link, 0x3A, std::uint8_t{4}, 25, 3, 1), LinkOutcome::NoReply);
    ASSERT_EQ(port.Writes().size(), 1u);
    // F0+08+31+01+0D+3A+04 = 0x175 -> 0x75
    EXPECT_EQ(port.Writes()[0], (Bytes{0xF0, 0x00, 0x08, 0x31, 0x01, 0x0D, 0x3A, 0x04, 0x75}));
    EXPECT_EQ(port.Events(FakeEvent::Read)[0].totalMs, 2 * 25 + 2 * 9 + 1010);
}

TEST_F(UnitLinkTest, SoftwareRequest)
{
    UseDiagnostic();
    ASSERT_TRUE(link.OpenPort(1));
    Bytes reply(21, 0x20);
    reply[0] = 0xB8;
    port.Then(reply, 3);
    EXPECT_EQ(SendSoftwareRequest(link), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes()[0], (Bytes{0xB0, 0x01}));
}

} // namespace
