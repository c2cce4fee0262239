// Conversations with the unit: identify with its baud hunting, the connect
// step and its messages, write frames with their acknowledge, the meter
// queries, and what the diagnostic profile changes.
#include <gtest/gtest.h>

#include "base/unit_type.h"
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "support/fake_port.h"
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

class UnitLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.SetPort(&port);
        link.SetPrompt(&prompt);
    }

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
    ReplySums sums; // whether the link will look at the sums of query replies
};

class UnitIdentify : public UnitLinkTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(UnitIdentify, ResultAndUnitType)
{
    const IdentifyCase& c = GetParam();
    if (c.diagnostic)
        UseDiagnostic();
    link.SetBaudIndex(6);
    ASSERT_TRUE(link.OpenPort(1));
    link.SetReplySums(ReplySums::Checked); // left from an earlier unit
    port.Then(c.reply, 5);
    EXPECT_EQ(IdentifyUnit(link), c.result);
    AdoptReportedUnitType(link);
    EXPECT_EQ(link.UnitType(), c.unitType);
    EXPECT_EQ(link.ReplySumsState(), c.sums);
    // A reply whose last byte is not its sum is asked for once more.
    const std::size_t asked = c.result == IdentifyResult::NoResponse ? 3u : (c.sums == ReplySums::Checked ? 1u : 2u);
    EXPECT_EQ(IdentifyBauds().size(), asked);
    EXPECT_EQ(port.Events(FakeEvent::Read)[0].asked, c.diagnostic ? 10u : 9u);
}

constexpr ReplySums kChecked = ReplySums::Checked;
constexpr ReplySums kUnchecked = ReplySums::NotChecked;

INSTANTIATE_TEST_SUITE_P(
    Replies, UnitIdentify,
    ::testing::Values(
        // Length byte 9: ten bytes with the sum in the last; length byte 8: nine.
        IdentifyCase{"Kv200", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31}, 10)), IdentifyResult::Ok, '1',
                     kChecked},
        IdentifyCase{"Kv300Length8", false, Summed(ReplyOf({0xE8, 0x00, 0x08, 0x00, 0x32}, 9)), IdentifyResult::Ok, '2',
                     kChecked},
        IdentifyCase{"UnknownType", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x33}, 10)),
                     IdentifyResult::WrongDevice, '3', kChecked},
        IdentifyCase{"BadLengthHigh", false, ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x31}, 9), IdentifyResult::BadResponse,
                     '1', kUnchecked},
        IdentifyCase{"BadLengthAndType", false, ReplyOf({0xE8, 0x01, 0x09, 0x00, 0x33}, 9), IdentifyResult::WrongDevice,
                     '3', kUnchecked},
        IdentifyCase{"TypeZeroToManager", false, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x30}, 10)),
                     IdentifyResult::WrongDevice, '0', kChecked},
        // A last byte that is not the sum is the unit's own business: it is
        // found, and its reply sums are never looked at.
        IdentifyCase{"LastByteNotTheSum", false, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32, 2, 1, 5, 1, 0x7F}, 10),
                     IdentifyResult::Ok, '2', kUnchecked},
        IdentifyCase{"LastByteZero", false, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x31, 2, 1, 5, 1, 0x00}, 10),
                     IdentifyResult::Ok, '1', kUnchecked},
        IdentifyCase{"DiagTypeZero", true, Summed(ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x30, 2, 1, 5, 1}, 10)),
                     IdentifyResult::Ok, '0', kChecked},
        IdentifyCase{"DiagLength8", true, ReplyOf({0xE8, 0x00, 0x08, 0x00, 0x31}, 10), IdentifyResult::BadResponse, '1',
                     kUnchecked},
        IdentifyCase{"DiagLastByteZero", true, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32, 3, 1, 5, 1, 0x00}, 10),
                     IdentifyResult::Ok, '2', kUnchecked},
        // Nine bytes are not a reply for the service tool: it waits for ten.
        IdentifyCase{"DiagNineBytes", true, ReplyOf({0xE8, 0x00, 0x09, 0x00, 0x32}, 9), IdentifyResult::NoResponse, '1',
                     kUnchecked}),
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
    link.SetPortIndex(7);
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
    EXPECT_EQ(link.UnitType(), '2');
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
    link.SetUnitType('2');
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
    link.SetUnitType('2');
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

// A query reply is read at its query's length; its bytes 1 to 6 are never
// read. From a unit that sums its replies, one whose sum matches neither the
// plain nor the write frames' rule was garbled and is asked for again, never
// giving a wrong value; the same bytes twice are the unit's own rule and are
// taken. A unit that does not sum has no reply sum looked at.
struct GarbledCase {
    const char* name;
    ReplySums sums;
    std::vector<std::pair<int, std::uint8_t>> answers; // per answer: byte flipped (-1: none), xor mask
    LinkOutcome result;
    std::size_t writes;
    int level1; // output 1's level taken, when Ok
};

class UnitGarbledQuery : public UnitLinkTest, public ::testing::WithParamInterface<GarbledCase> {};

TEST_P(UnitGarbledQuery, NeverGivesAWrongValue)
{
    const GarbledCase& c = GetParam();
    GoOnline();
    link.SetReplySums(c.sums);
    // Levels 160 and 5; plain sum 0x55.
    const Bytes good{0xA8, 0x00, 0x0A, 0x31, 0x01, 0x0D, 0x3E, 0x01, 0x20, 0x05, 0x55};
    for (const auto& [byte, mask] : c.answers) {
        Bytes answer = good;
        if (byte >= 0)
            answer[static_cast<std::size_t>(byte)] ^= mask;
        port.Then(answer, 4);
    }
    EXPECT_EQ(QueryLevels(link), c.result);
    if (c.result == LinkOutcome::Ok) {
        EXPECT_EQ(DecodeLevels(link.ReceiveBuffer().data()).raw[0], c.level1);
        EXPECT_EQ(DecodeLevels(link.ReceiveBuffer().data()).raw[1], 5);
    }
    EXPECT_EQ(port.Writes().size(), c.writes);
    EXPECT_EQ(port.PendingBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitGarbledQuery,
    ::testing::Values(
        GarbledCase{"LevelByteOnce", kChecked, {{8, 0x01}, {-1, 0}}, LinkOutcome::Ok, 2, 160},
        GarbledCase{"ChecksumOnce", kChecked, {{10, 0x01}, {-1, 0}}, LinkOutcome::Ok, 2, 160},
        GarbledCase{"ThreeDifferentGarbles", kChecked, {{8, 0x01}, {7, 0x02}, {9, 0x04}}, LinkOutcome::BadReply, 3, 0},
        // The unit's own sum rule: the same bytes come twice.
        GarbledCase{"SameOddSumTwice", kChecked, {{10, 0x55}, {10, 0x55}}, LinkOutcome::Ok, 2, 160},
        GarbledCase{"SameTypeByteTwice", kChecked, {{3, 0x01}, {3, 0x01}}, LinkOutcome::Ok, 2, 160},
        // The length byte is never read, and the write frames' rule (the
        // length as one number) still vouches for the rest.
        GarbledCase{"LengthByteOdd", kChecked, {{2, 0x01}}, LinkOutcome::Ok, 1, 160},
        // Not looked at: one exchange, whatever the last byte holds.
        GarbledCase{"UncheckedZeroSum", kUnchecked, {{10, 0x55}}, LinkOutcome::Ok, 1, 160},
        GarbledCase{"UncheckedLooseBytes", kUnchecked, {{4, 0x7F}}, LinkOutcome::Ok, 1, 160}),
    [](const ::testing::TestParamInfo<GarbledCase>& info) { return std::string(info.param.name); });

// The error log's reply is 214 bytes: a unit that adds its length as one
// number, as the write frames do, makes a sum one less than the plain sum.
// One bit 0 flipped on the line moves a plain sum by one as well, so the
// first long reply is asked for twice to learn the unit's rule; its log is
// read all the same, and from then on only that rule counts.
TEST_F(UnitLinkTest, LongQueryReplySummedAsAWriteFrame)
{
    UseDiagnostic(); // one attempt per exchange, but for that one confirmation
    GoOnline();
    link.SetReplySums(ReplySums::Checked);
    Bytes reply(214, 0);
    reply[0] = 0xA8;
    reply[1] = 213 >> 7;
    reply[2] = 213 & 0x7F;
    reply[3] = 0x31;
    reply[4] = 0x01;
    reply[5] = 0x0D;
    reply[6] = kQueryErrorLog;
    for (std::size_t i = 7; i < 213; ++i)
        reply[i] = static_cast<std::uint8_t>((i * 37) & 0x7F);
    unsigned plain = 0;
    for (std::size_t i = 0; i < 213; ++i)
        plain += reply[i];
    reply[213] = static_cast<std::uint8_t>((plain - 1) & 0x7F); // 213 = 1 x 128 + 85: one less
    const auto received = [this] { return Bytes(link.ReceiveBuffer().begin(), link.ReceiveBuffer().begin() + 214); };

    port.Then(reply, 4).Then(reply, 4);
    ASSERT_EQ(SendQuery(link, kQueryErrorLog, std::nullopt, 214, 1, 1), LinkOutcome::Ok);
    EXPECT_EQ(received(), reply);
    EXPECT_EQ(port.Writes().size(), 2u);

    // Learnt: a reply that matches only the plain sum is what one flipped
    // bit makes of this unit's reply.
    Bytes flipped = reply;
    flipped[100] ^= 0x01;
    unsigned flippedSum = 0;
    for (std::size_t i = 0; i < 213; ++i)
        flippedSum += flipped[i];
    flipped[213] = static_cast<std::uint8_t>(flippedSum & 0x7F);
    port.ClearEvents();
    port.Then(flipped, 4);
    EXPECT_EQ(SendQuery(link, kQueryErrorLog, std::nullopt, 214, 1, 1), LinkOutcome::BadReply);
    EXPECT_EQ(port.Writes().size(), 1u);
    port.ClearEvents();
    port.Then(reply, 4);
    EXPECT_EQ(SendQuery(link, kQueryErrorLog, std::nullopt, 214, 1, 1), LinkOutcome::Ok);
    EXPECT_EQ(received(), reply);
    EXPECT_EQ(port.Writes().size(), 1u);
}

// A plainly summing unit whose first long reply has one bit 0 flipped so
// that it matches the write frames' rule: the confirmation sees different
// bytes and takes none of them as the rule.
TEST_F(UnitLinkTest, FirstLongReplyGarbledIntoTheOtherRuleIsNotTaken)
{
    GoOnline();
    link.SetReplySums(ReplySums::Checked);
    Bytes reply(214, 0x10);
    reply[0] = 0xA8;
    reply[1] = 1;
    reply[2] = 85;
    unsigned plain = 0;
    for (std::size_t i = 0; i < 213; ++i)
        plain += reply[i];
    reply[213] = static_cast<std::uint8_t>(plain & 0x7F);
    Bytes garbled = reply;
    garbled[50] ^= 0x01; // 0x10 -> 0x11: its write-rule sum is now the unit's plain sum
    port.Then(garbled, 4).Then(reply, 4).Then(reply, 4);
    ASSERT_EQ(SendQuery(link, kQueryErrorLog, std::nullopt, 214, 3, 1), LinkOutcome::Ok);
    EXPECT_EQ(Bytes(link.ReceiveBuffer().begin(), link.ReceiveBuffer().begin() + 214), reply);
    EXPECT_EQ(port.Writes().size(), 3u);
}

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
