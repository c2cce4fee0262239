// The serial link: opening and closing, the time-outs of an exchange, the
// attempts and the lead-byte resynchronisation, run against the scripted port
// on its virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/unit_type.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "support/fake_port.h"
#include "support/recording_prompt.h"

namespace {

using ::testing::ElementsAre;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { link.SetPort(&port); }

    // Puts a request of n bytes (00, 01, ...) in the send buffer.
    void Request(int n)
    {
        for (int i = 0; i < n; ++i)
            link.SendBuffer()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    Bytes Reply(int n) const { return Bytes(link.ReceiveBuffer().begin(), link.ReceiveBuffer().begin() + n); }
    void Open(int baud)
    {
        link.SetBaudIndex(baud);
        ASSERT_TRUE(link.OpenPort(1));
        port.ClearEvents();
    }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
};

// ---- OpenPort ------------------------------------------------------------------

struct BaudCase {
    int baudIndex, baud, msPerByte;
};

class LinkBaudTable : public LinkTest, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(LinkBaudTable, OpenSetsSpeedAndAllowances)
{
    const BaudCase c = GetParam();
    link.SetBaudIndex(c.baudIndex);
    link.SetPortIndex(3);
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(port.Baud(), c.baud);
    EXPECT_EQ(port.PortIndex(), 3);
    EXPECT_EQ(link.MsPerByte(), c.msPerByte);
    EXPECT_EQ(link.Timeouts().readInterval, c.msPerByte);
    EXPECT_EQ(link.Timeouts().readTotalMultiplier, c.msPerByte);
    EXPECT_EQ(link.Timeouts().writeTotalMultiplier, c.msPerByte);

    // The diagnostic program allows 2 ms per byte at every speed.
    link.SetProfile(kDiagnosticLink);
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(port.Baud(), c.baud);
    EXPECT_EQ(link.MsPerByte(), 2);
    EXPECT_EQ(link.Timeouts().readInterval, 2);
    EXPECT_EQ(link.Timeouts().readTotalMultiplier, 2);
    EXPECT_EQ(link.Timeouts().writeTotalMultiplier, 2);
}

INSTANTIATE_TEST_SUITE_P(All, LinkBaudTable,
                         ::testing::Values(BaudCase{0, 2400, 16}, BaudCase{1, 4800, 8}, BaudCase{2, 9600, 4},
                                           BaudCase{3, 19200, 2}, BaudCase{4, 38400, 2}, BaudCase{5, 57600, 2},
                                           BaudCase{6, 115200, 2}, BaudCase{7, 2400, 16}, BaudCase{-1, 2400, 16},
                                           BaudCase{1000, 2400, 16}));

TEST_F(LinkTest, TypeZeroOnlyCloses)
{
    EXPECT_FALSE(link.OpenPort(0)); // closed: nothing happens
    EXPECT_TRUE(port.Events().empty());

    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_FALSE(link.OpenPort(0));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Events().size(), 2u);
    EXPECT_EQ(port.Events()[1].kind, FakeEvent::Close);
}

TEST_F(LinkTest, ReopenClosesFirstEvenWithoutAConnection)
{
    // The connection type stays 0 here: the old handle must still go, or the
    // exclusive reopen would fail.
    ASSERT_TRUE(link.OpenPort(1));
    link.SetBaudIndex(2);
    ASSERT_TRUE(link.OpenPort(1));
    ASSERT_EQ(port.Events().size(), 3u);
    EXPECT_EQ(port.Events()[1].kind, FakeEvent::Close);
    EXPECT_EQ(port.Events()[2].kind, FakeEvent::Open);
    EXPECT_EQ(port.Baud(), 9600);
}

TEST_F(LinkTest, OpenFailureLeavesThePortClosed)
{
    link.SetBaudIndex(0);
    ASSERT_TRUE(link.OpenPort(1));
    port.SetOpenError(PortError::Settings);
    link.SetBaudIndex(6);
    EXPECT_FALSE(link.OpenPort(1));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(link.MsPerByte(), 16); // the last successful open's allowance stays
    EXPECT_EQ(link.LastOpenError(), PortError::Settings);
    port.SetOpenError(PortError::Ok);
    EXPECT_TRUE(link.OpenPort(1));
    EXPECT_EQ(link.LastOpenError(), PortError::Ok);
    link.SetPort(nullptr);
    EXPECT_FALSE(link.OpenPort(1));
    EXPECT_EQ(link.LastOpenError(), PortError::NoDevice);
}

TEST_F(LinkTest, PortChoiceOkAndFailure)
{
    RecordingPrompt prompt;
    link.SetPrompt(&prompt);
    EXPECT_TRUE(ApplyPortChoice(link, 1, 4, 2));
    EXPECT_EQ(link.PortIndex(), 4);
    EXPECT_EQ(link.BaudIndex(), 2);
    EXPECT_EQ(link.ConnectionType(), 1);
    EXPECT_EQ(port.PortIndex(), 4);
    EXPECT_TRUE(prompt.Messages().empty());

    port.SetMissingPort(5);
    EXPECT_FALSE(ApplyPortChoice(link, 1, 5, 6));
    EXPECT_EQ(link.ConnectionType(), 0);
    EXPECT_FALSE(link.IsOpen());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Cannot Open this COM port !");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(prompt.Messages()[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompt.Messages()[0].detail, PortErrorText(PortError::NoDevice));
}

// ---- time-outs -----------------------------------------------------------------

struct TimeoutCase {
    int baudIndex;
    bool diagnostic;
    int nWrite, nRead, extraSeconds;
    int total, interval; // expected read time-outs in ms
    int marginMs = 0;    // the reply margin of a slow adapter
};

class LinkTimeouts : public LinkTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(LinkTimeouts, ReadGivesUpAtTheComputedMoment)
{
    const TimeoutCase c = GetParam();
    if (c.diagnostic)
        link.SetProfile(kDiagnosticLink);
    link.SetReplyMarginMs(c.marginMs);
    Open(c.baudIndex);
    Request(c.nWrite);
    const std::int64_t start = clock.NowMs();
    EXPECT_EQ(link.Transact(c.nWrite, c.nRead, 0, c.extraSeconds, 0xA0), LinkOutcome::NoReply);
    const auto reads = port.Events(FakeEvent::Read);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].totalMs, c.total);
    EXPECT_EQ(reads[0].intervalMs, c.interval);
    EXPECT_EQ(clock.NowMs() - start, c.total);
}

INSTANTIATE_TEST_SUITE_P(Worked, LinkTimeouts,
                         ::testing::Values(
                             // A 741-byte store with its 1-byte acknowledge at 2400 baud: 16 x 742 + 10.
                             TimeoutCase{0, false, 741, 1, 0, 11882, 256},
                             // Levels query at 115200: 2 x (8 + 11) + 1000 + 10.
                             TimeoutCase{6, false, 8, 11, 1, 1048, 32},
                             // Identify at 9600: 4 x (2 + 9) + 1000 + 10.
                             TimeoutCase{2, false, 2, 9, 1, 1054, 64},
                             // The service tool's 2 ms allowance at 2400 baud: 2 x (2 + 10) + 1000 + 10.
                             TimeoutCase{0, true, 2, 10, 1, 1034, 32},
                             // Its error log at 2400: 2 x (8 + 214) + 1000 + 10.
                             TimeoutCase{0, true, 8, 214, 1, 1454, 32},
                             // A margin of 250 ms on the store acknowledge and on the identify:
                             // both time-outs of the read grow by it.
                             TimeoutCase{0, false, 741, 1, 0, 11882 + 250, 256 + 250, 250},
                             TimeoutCase{2, false, 2, 9, 1, 1054 + 250, 64 + 250, 250},
                             // The largest margin on the service tool's identify.
                             TimeoutCase{0, true, 2, 10, 1, 1034 + 2000, 32 + 2000, 2000}));

TEST_F(LinkTest, ReplyMarginLetsALateReplyIn)
{
    Open(6); // a 1-byte reply to a 9-byte write: 2 x 10 + 10 = 30 ms on a cable
    Request(9);
    struct {
        int marginMs, delayMs;
        LinkOutcome outcome;
    } const cases[] = {{0, 130, LinkOutcome::NoReply}, {100, 130, LinkOutcome::Ok}, {100, 131, LinkOutcome::NoReply}};
    for (const auto& c : cases) {
        link.SetReplyMarginMs(c.marginMs);
        port.Then(Bytes{0xA0}, c.delayMs);
        EXPECT_EQ(link.Transact(9, 1, 0, 0, 0xA0), c.outcome)
            << c.marginMs << " ms margin, " << c.delayMs << " ms late";
        clock.SleepMs(1000); // a reply given up on is on the line by now, and thrown away
    }
}

TEST_F(LinkTest, ReplyMarginOutsideItsRangeIsClamped)
{
    link.SetReplyMarginMs(-5);
    EXPECT_EQ(link.ReplyMarginMs(), 0);
    link.SetReplyMarginMs(kMaxReplyMarginMs + 1);
    EXPECT_EQ(link.ReplyMarginMs(), kMaxReplyMarginMs);
}

TEST_F(LinkTest, PortMakerIsAskedOnlyWhenTheNameChanges)
{
    VirtualClock otherClock;
    FakePort other{otherClock};
    std::vector<std::string> asked;
    link.SetPortMaker([&](const std::string& name) -> IBytePort* {
        asked.push_back(name);
        return name.empty() ? static_cast<IBytePort*>(&port) : &other;
    });
    ASSERT_TRUE(link.OpenPort(1));
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(link.Port(), &port);
    link.SetNamedPort("rfc2217://unit7:2001");
    ASSERT_TRUE(link.OpenPort(1));
    EXPECT_EQ(link.Port(), &other);
    // The port the name stood for before was closed before it was given up.
    EXPECT_FALSE(port.IsOpen());
    EXPECT_THAT(asked, ElementsAre("", "rfc2217://unit7:2001"));
}

TEST_F(LinkTest, WriteTimeoutIsThePerByteAllowance)
{
    Open(1);
    Request(20);
    EXPECT_EQ(link.Transact(20, 0, 3, 0, 0), LinkOutcome::Ok);
    ASSERT_EQ(port.Events(FakeEvent::Write).size(), 1u);
    EXPECT_EQ(port.Events(FakeEvent::Write)[0].totalMs, 8 * 20);
}

TEST_F(LinkTest, ReplyJustInsideAndJustOutsideTheTotalTimeout)
{
    Open(6); // 2 ms per byte: 1-byte reply to a 9-byte write gives up after 2 x 10 + 10 = 30 ms
    Request(9);
    port.Then(Bytes{0xA0}, 30);
    EXPECT_EQ(link.Transact(9, 1, 0, 0, 0xA0), LinkOutcome::Ok);
    port.Then(Bytes{0xA0}, 31);
    EXPECT_EQ(link.Transact(9, 1, 0, 0, 0xA0), LinkOutcome::NoReply);
}

TEST_F(LinkTest, BytesFurtherApartThanTheIntervalEndTheRead)
{
    Open(2); // 4 ms per byte: interval 64 ms
    Request(8);
    port.Then(Bytes{0xA8, 1, 2, 3}, 0, 64);
    EXPECT_EQ(link.Transact(8, 4, 0, 5, 0xA8), LinkOutcome::Ok);
    port.Then(Bytes{0xA8, 1, 2, 3}, 0, 65);
    const std::int64_t start = clock.NowMs();
    EXPECT_EQ(link.Transact(8, 4, 0, 5, 0xA8), LinkOutcome::NoReply);
    // The read stopped 64 ms after the first byte, long before its 5-second total.
    EXPECT_EQ(clock.NowMs() - start, 64);
}

// ---- attempts --------------------------------------------------------------------

struct AttemptCase {
    int attempts;
    bool diagnostic;
    std::size_t writes;
};

class LinkAttempts : public LinkTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(LinkAttempts, SilentUnitIsAskedThisOften)
{
    const AttemptCase c = GetParam();
    if (c.diagnostic)
        link.SetProfile(kDiagnosticLink);
    Open(6);
    Request(8);
    const std::int64_t start = clock.NowMs();
    EXPECT_EQ(link.Transact(8, 11, c.attempts, 1, 0xA8), LinkOutcome::NoReply);
    EXPECT_EQ(port.Writes().size(), c.writes);
    for (const Bytes& w : port.Writes())
        EXPECT_EQ(w, (Bytes{0, 1, 2, 3, 4, 5, 6, 7})); // the whole request each time
    EXPECT_EQ(clock.NowMs() - start, static_cast<std::int64_t>(c.writes) * (2 * 19 + 1010));
}

INSTANTIATE_TEST_SUITE_P(All, LinkAttempts,
                         ::testing::Values(AttemptCase{-1, false, 3}, AttemptCase{0, false, 1},
                                           AttemptCase{1, false, 1}, AttemptCase{2, false, 2}, AttemptCase{5, false, 5},
                                           AttemptCase{-1, true, 1}, AttemptCase{5, true, 1}));

TEST_F(LinkTest, SecondAttemptSucceeds)
{
    Open(6);
    Request(8);
    port.ThenSilence().Then(Bytes{0xA0});
    EXPECT_EQ(link.Transact(8, 1, 3, 0, 0xA0), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes().size(), 2u);
}

TEST_F(LinkTest, NoReadWritesOnceAndNeverReads)
{
    Open(6);
    Request(5);
    port.Then(Bytes{0xA0});
    EXPECT_EQ(link.Transact(5, 0, -1, 0, 0xA0), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes().size(), 1u);
    EXPECT_TRUE(port.Events(FakeEvent::Read).empty());
}

TEST_F(LinkTest, ShortWriteEndsTheExchangeAtOnce)
{
    Open(6);
    Request(9);
    port.ThenShortWrite(4).Then(Bytes{0xA0});
    EXPECT_EQ(link.Transact(9, 1, 3, 0, 0xA0), LinkOutcome::WriteFailed);
    EXPECT_EQ(port.Writes().size(), 1u);
    EXPECT_TRUE(port.Events(FakeEvent::Read).empty());
    EXPECT_EQ(port.ScriptLeft(), 1u); // the answer a retry would have had

    // Without a reply to wait for, too.
    port.ThenShortWrite(0);
    EXPECT_EQ(link.Transact(9, 0, 3, 0, 0xA0), LinkOutcome::Ok);
    EXPECT_EQ(link.Transact(9, 0, 3, 0, 0xA0), LinkOutcome::WriteFailed);
}

TEST_F(LinkTest, ClosedPortFailsTheWrite)
{
    Request(8);
    EXPECT_EQ(link.Transact(8, 11, 3, 1, 0xA8), LinkOutcome::WriteFailed);
    EXPECT_EQ(clock.NowMs(), 0);
}

TEST_F(LinkTest, CountsBeyondTheBuffersSendNothing)
{
    Open(6);
    EXPECT_EQ(link.Transact(static_cast<int>(SerialLink::kBufferSize) + 1, 1, 3, 0, 0xA0), LinkOutcome::WriteFailed);
    EXPECT_EQ(link.Transact(8, static_cast<int>(SerialLink::kBufferSize) + 1, 3, 0, 0xA0), LinkOutcome::WriteFailed);
    EXPECT_EQ(link.Transact(-1, 1, 3, 0, 0xA0), LinkOutcome::WriteFailed);
    EXPECT_TRUE(port.Writes().empty());
}

TEST_F(LinkTest, StaleBytesAreDiscardedBeforeTheRequest)
{
    Open(6);
    port.Inject(Bytes{0xA8, 0x55, 0x66}, 0);
    clock.SleepMs(5);
    Request(8);
    const Bytes reply{0xA8, 0, 3, '1', 1, 0x0D, 0x3D, 40, 41, 0x11};
    port.Then(reply, 3);
    EXPECT_EQ(link.Transact(8, 10, 3, 1, 0xA8), LinkOutcome::Ok);
    EXPECT_EQ(Reply(10), reply);
}

// ---- a request written ahead ---------------------------------------------------

// The next exchange of the same request takes the reply already on its way
// and writes nothing; any other exchange throws that reply away with the
// rest of the input and asks its own question.
TEST_F(LinkTest, RequestWrittenAheadIsAnsweredOnceAndOnlyForItself)
{
    Open(4);
    const Bytes first{0xA8, 0, 3, '1', 1, 0x0D, 0x3E, 40, 41, 0x11};
    const Bytes second{0xA8, 0, 3, '1', 1, 0x0D, 0x3E, 50, 51, 0x22};
    Request(8);
    port.Then(first, 3);
    ASSERT_EQ(link.WriteAhead(8), LinkOutcome::Ok);
    EXPECT_TRUE(link.HasAhead());
    clock.SleepMs(15);
    EXPECT_EQ(link.Transact(8, 10, 1, 0, 0xA8), LinkOutcome::Ok);
    EXPECT_EQ(Reply(10), first);
    EXPECT_EQ(port.Writes().size(), 1u) << "the request went once";
    EXPECT_FALSE(link.HasAhead());

    // Another request after one written ahead: that reply is not its answer.
    port.Then(first, 3);
    ASSERT_EQ(link.WriteAhead(8), LinkOutcome::Ok);
    clock.SleepMs(15);
    link.SendBuffer()[7] = 0x77;
    port.Then(second, 3);
    EXPECT_EQ(link.Transact(8, 10, 1, 0, 0xA8), LinkOutcome::Ok);
    EXPECT_EQ(Reply(10), second);
    EXPECT_EQ(port.Writes().size(), 3u);

    // Let go, or the port closed: the same request is asked again.
    for (const bool close : {false, true}) {
        Request(8);
        port.Then(first, 3);
        ASSERT_EQ(link.WriteAhead(8), LinkOutcome::Ok);
        clock.SleepMs(15);
        if (close) {
            link.ClosePort();
            Open(4);
        } else {
            link.DropAhead();
        }
        const std::size_t writes = port.Writes().size();
        port.Then(second, 3);
        EXPECT_EQ(link.Transact(8, 10, 1, 0, 0xA8), LinkOutcome::Ok);
        EXPECT_EQ(Reply(10), second);
        EXPECT_EQ(port.Writes().size(), writes + 1);
    }
}

// A reply written ahead that never comes costs the exchange its attempts,
// as one asked for now would: the second attempt writes the request again.
TEST_F(LinkTest, SilentReplyToARequestWrittenAheadIsAskedAgain)
{
    Open(4);
    Request(8);
    ASSERT_EQ(link.WriteAhead(8), LinkOutcome::Ok);
    clock.SleepMs(15);
    const Bytes reply{0xA8, 0, 3, '1', 1, 0x0D, 0x3E, 40, 41, 0x11};
    port.Then(reply, 3);
    EXPECT_EQ(link.Transact(8, 10, 2, 0, 0xA8), LinkOutcome::Ok);
    EXPECT_EQ(Reply(10), reply);
    EXPECT_EQ(port.Writes().size(), 2u);
}

// ---- lead-byte resynchronisation ------------------------------------------------

struct ResyncCase {
    const char* name;
    Bytes stream; // everything the unit sends after the request
    int nRead;
    std::uint8_t lead;
    LinkOutcome result;
    Bytes reply; // expected receive buffer on success
};

class LinkResync : public LinkTest, public ::testing::WithParamInterface<ResyncCase> {};

TEST_P(LinkResync, ReplyIsRealigned)
{
    const ResyncCase& c = GetParam();
    Open(6);
    Request(8);
    port.Then(c.stream, 1, 1);
    EXPECT_EQ(link.Transact(8, c.nRead, 0, 0, c.lead), c.result);
    if (c.result == LinkOutcome::Ok) {
        EXPECT_EQ(Reply(c.nRead), c.reply);
    }
    EXPECT_EQ(port.Writes().size(), 1u); // resynchronising never sends again
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkResync,
    ::testing::Values(
        ResyncCase{"Aligned", {0xA8, 1, 2, 3, 4}, 5, 0xA8, LinkOutcome::Ok, {0xA8, 1, 2, 3, 4}},
        // A8 A8: treated as starting one byte later; one byte is appended.
        ResyncCase{"DoubledLead", {0xA8, 0xA8, 1, 2, 3, 4}, 5, 0xA8, LinkOutcome::Ok, {0xA8, 1, 2, 3, 4}},
        // The last of positions 0..3 holding the lead byte wins.
        ResyncCase{"LaterMatchWins", {0xA8, 9, 0xA8, 1, 2, 3, 4}, 5, 0xA8, LinkOutcome::Ok, {0xA8, 1, 2, 3, 4}},
        ResyncCase{"TwoStaleBytes", {0x11, 0x22, 0xA8, 1, 2, 3, 4}, 5, 0xA8, LinkOutcome::Ok, {0xA8, 1, 2, 3, 4}},
        // No lead byte in the first four: they are dropped, four more read.
        ResyncCase{"NoLeadInFirstFour", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, 0xA8, LinkOutcome::Ok, {5, 6, 7, 8, 9}},
        // A one-byte reply that is not the lead: the fourth of the next four bytes.
        ResyncCase{"OneByteNotLead", {0x55, 1, 2, 3, 0xA0}, 1, 0xA0, LinkOutcome::Ok, {0xA0}},
        // A two-byte reply with the lead second: one more byte, reply = lead + it.
        ResyncCase{"TwoBytesLeadSecond", {0x55, 0xE8, 0x00}, 2, 0xE8, LinkOutcome::Ok, {0xE8, 0x00}},
        // Three-byte reply, no lead: four more bytes, reply = the last three of them.
        ResyncCase{"ShortReplyNoLead", {1, 2, 3, 4, 5, 6, 7}, 3, 0xE8, LinkOutcome::Ok, {5, 6, 7}},
        // The shifted-in bytes do not all come: no reply rather than stale padding.
        ResyncCase{"ExtraBytesMissing", {0x11, 0x22, 0xA8, 1, 2, 3}, 5, 0xA8, LinkOutcome::NoReply, {}},
        ResyncCase{"OneByteNothingMore", {0x55}, 1, 0xA0, LinkOutcome::NoReply, {}},
        // With no lead byte in sight the stream advances one byte at a time,
        // so the reply is found as soon as its lead byte arrives.
        ResyncCase{"StrayByteBeforeAck", {0x55, 0xA0}, 1, 0xA0, LinkOutcome::Ok, {0xA0}},
        ResyncCase{"TwoStrayBytesBeforeAck", {0x55, 0x66, 0xA0}, 1, 0xA0, LinkOutcome::Ok, {0xA0}},
        ResyncCase{"LeadAtPositionFour", {1, 2, 3, 4, 0xA8, 5, 6, 7, 8}, 5, 0xA8, LinkOutcome::Ok, {0xA8, 5, 6, 7, 8}}),
    [](const ::testing::TestParamInfo<ResyncCase>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ResyncReadUsesTheExchangeTimeouts)
{
    Open(0); // 16 ms per byte
    Request(8);
    port.Then(Bytes{0x11, 0x22, 0x33, 1}, 0, 0);
    ASSERT_EQ(link.Transact(8, 3, 0, 1, 0xA8), LinkOutcome::NoReply);
    const auto reads = port.Events(FakeEvent::Read);
    ASSERT_EQ(reads.size(), 3u); // the reply, the byte that came, the one that did not
    for (std::size_t i = 1; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].asked, 1u);
        EXPECT_EQ(reads[i].totalMs, 16 * 1 + 16 * 8 + 1000 + 10);
        EXPECT_EQ(reads[i].intervalMs, 256);
    }
}

TEST_F(LinkTest, StrayByteAheadOfAnAcknowledgeCostsNoWait)
{
    Open(6);
    Request(9);
    port.Then(Bytes{0x55, 0xA0}, 1, 1);
    EXPECT_EQ(link.Transact(9, 1, 3, 0, 0xA0), LinkOutcome::Ok);
    EXPECT_EQ(Reply(1), Bytes{0xA0});
    // Done when the acknowledge arrived (2 ms), not at a read time-out.
    EXPECT_EQ(clock.NowMs(), 2);
}

// ---- identify replies ------------------------------------------------------------

struct IdentifyReadCase {
    const char* name;
    Bytes stream;       // everything the unit sends after the request
    int nRead, longest; // bytes asked for, longest reply allowed
    std::size_t taken;  // bytes of the stream's end that form the reply
    ReplySums sums;
};

class LinkIdentifyRead : public LinkTest, public ::testing::WithParamInterface<IdentifyReadCase> {};

TEST_P(LinkIdentifyRead, ReplyIsReadToItsAnnouncedEndAndNeverRefusedForItsSum)
{
    const IdentifyReadCase& c = GetParam();
    Open(4);
    Request(8);
    link.SetReplySums(c.sums == ReplySums::Checked ? ReplySums::NotChecked : ReplySums::Checked);
    // Paced: one byte a millisecond, as a unit on the wire sends them.
    port.Then(c.stream, 1, 1);
    EXPECT_EQ(link.Transact(8, c.nRead, 3, 0, 0xE8, ReplyForm::Identify, c.longest), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes().size(), 1u);
    EXPECT_EQ(link.ReplySumsState(), c.sums);
    const auto& r = link.ReceiveBuffer();
    EXPECT_EQ(Bytes(r.begin(), r.begin() + static_cast<long>(c.taken)),
              Bytes(c.stream.end() - static_cast<long>(c.taken), c.stream.end()));
    // Nothing of the reply is left for the next exchange.
    clock.SleepMs(100);
    EXPECT_EQ(port.PendingBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkIdentifyRead,
    ::testing::Values(
        IdentifyReadCase{"ExactLength", Summed({0xE8, 0, 8, 0, '1', 1, 2, 3, 0}), 9, 10, 9, ReplySums::Checked},
        IdentifyReadCase{"OneByteMoreThanAsked", Summed({0xE8, 0, 9, 0, '1', 1, 2, 3, 4, 0}), 9, 10, 10,
                         ReplySums::Checked},
        IdentifyReadCase{"StrayByteAhead", Bytes{0x55} + Summed({0xE8, 0, 9, 0, '1', 1, 2, 3, 4, 0}), 9, 10, 10,
                         ReplySums::Checked},
        IdentifyReadCase{"LastByteNotTheSum", {0xE8, 0, 9, 0, '1', 1, 2, 3, 4, 0x7F}, 9, 10, 10, ReplySums::NotChecked},
        IdentifyReadCase{"LastByteZero", {0xE8, 0, 9, 0, '1', 1, 2, 3, 4, 0}, 10, 10, 10, ReplySums::NotChecked},
        // The tenth byte never comes: the nine that did are the reply.
        IdentifyReadCase{"AnnouncedRestNeverComes", {0xE8, 0, 9, 0, '1', 1, 2, 3, 4}, 9, 10, 9, ReplySums::NotChecked}),
    [](const ::testing::TestParamInfo<IdentifyReadCase>& info) { return std::string(info.param.name); });

// ---- query replies ---------------------------------------------------------------

// Read at the query's length whatever the length bytes announce: a reply of
// another length than the query's is no reply of this unit, and the bytes
// after nRead are not waited for.
TEST_F(LinkTest, QueryReplyIsReadAtItsQuerysLength)
{
    Open(4);
    Request(8);
    link.SetReplySums(ReplySums::NotChecked);
    const Bytes reply{0xA8, 0x05, 0x7F, 0x11, 0x22, 0x33, 0x44, 0x01, 0x20, 0x05, 0x00};
    port.Then(reply, 1, 1);
    EXPECT_EQ(link.Transact(8, 11, 3, 0, 0xA8, ReplyForm::Query), LinkOutcome::Ok);
    EXPECT_EQ(Reply(11), reply);
    EXPECT_EQ(port.Writes().size(), 1u);
    EXPECT_EQ(port.Events(FakeEvent::Read).size(), 1u);
}

TEST_F(LinkTest, LateReplyOfTheFirstAttemptIsRealignedInTheSecond)
{
    // Attempt one gives up after 2 x (5 + 8) + 10 = 36 ms; a stray byte comes
    // at 40, after the retry's discard, just ahead of the retry's answer.
    Open(6);
    Request(8);
    port.Then(Bytes{0x33}, 40).Then(Bytes{0xA8, 1, 2, 3, 4}, 10);
    EXPECT_EQ(link.Transact(8, 5, 3, 0, 0xA8), LinkOutcome::Ok);
    EXPECT_EQ(port.Writes().size(), 2u);
    EXPECT_EQ(Reply(5), (Bytes{0xA8, 1, 2, 3, 4}));
}

} // namespace
