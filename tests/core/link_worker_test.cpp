// The link thread's queue: which frames reach the unit and in what order when
// edits come faster than the line, when the meter poll runs, what Cancel
// stops, and the same queue on its real thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "comms/framing.h"
#include "comms/link_worker.h"
#include "comms/unit_link.h"
#include "support/fake_port.h"

namespace {

// A frame of group `group` carrying one value byte: bytes 4..7 of the
// frame, as BuildWriteFrameBody leaves them.
std::vector<std::uint8_t> FrameOf(int group, int value)
{
    std::vector<std::uint8_t> f(8, 0);
    f[4] = kFrameMark4;
    f[5] = kFrameMark5;
    f[6] = static_cast<std::uint8_t>(group);
    f[7] = static_cast<std::uint8_t>(value);
    return f;
}

// "A3" for the frame a fake port saw: its group as a letter, its value.
std::string NameOf(const Bytes& written)
{
    return std::string(1, static_cast<char>('A' + written[6] - 1)) + std::to_string(written[7]);
}

// A unit that acknowledges every write frame after delayMs, the poll's
// query with a levels reply.
FakePort::Responder AckingUnit(int delayMs)
{
    return [delayMs](const Bytes& w, int) -> std::optional<FakeReply> {
        if (w.size() > 6 && w[6] == kQueryLevels)
            return FakeReply{Summed({0xA8, 0x00, 0x0A, 0x31, 0, 0, 0x3E, 0, 10, 20, 0}), delayMs, 0};
        return FakeReply{{0xA0}, delayMs, 0};
    };
}

class LinkWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.SetResponder(AckingUnit(8));
        link.SetPort(&port);
        link.SetBaudIndex(4);
        ASSERT_TRUE(link.OpenPort(1));
        link.SetConnectionType(1);
        link.SetOnline(true);
        port.ClearEvents();
    }

    // The frames the unit received, by name, in order.
    std::string Sent() const
    {
        std::string s;
        for (const Bytes& w : port.Writes()) {
            if (w.size() > 6 && w[6] == kQueryLevels)
                s += s.empty() ? "poll" : " poll";
            else
                s += (s.empty() ? "" : " ") + NameOf(w);
        }
        return s;
    }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
    LinkWorker worker{link, clock};
};

// Ops: "A2" posts value 2 of group A, "|" lets the worker take one step
// (the frame goes on the wire and is acknowledged), the rest of the queue
// runs at the end.
struct CoalesceCase {
    const char* name;
    const char* ops;
    const char* sent;
    int superseded;
};

void PrintTo(const CoalesceCase& c, std::ostream* os) { *os << c.name; }

class LinkWorkerCoalesceTest : public LinkWorkerTest, public ::testing::WithParamInterface<CoalesceCase> {};

TEST_P(LinkWorkerCoalesceTest, OnlyTheNewestFrameOfAGroupWaitsAndGroupsKeepTheOrderOfTheirLastEdit)
{
    const CoalesceCase& c = GetParam();
    int supersededSeen = 0;
    std::string ops = c.ops;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == ' ')
            continue;
        if (ops[i] == '|') {
            ASSERT_TRUE(worker.RunNext());
            continue;
        }
        const int group = ops[i] - 'A' + 1;
        const int value = ops[++i] - '0';
        worker.PostFrame({group, 0, 0}, FrameOf(group, value),
                         [&](RequestEnd end, LinkOutcome) { supersededSeen += end == RequestEnd::Superseded ? 1 : 0; });
    }
    worker.WaitIdle();
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(supersededSeen, c.superseded);
    EXPECT_EQ(worker.FramesSuperseded(), static_cast<std::uint64_t>(c.superseded));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, LinkWorkerCoalesceTest,
    ::testing::Values(CoalesceCase{"OneEditEach", "A1 B1 C1", "A1 B1 C1", 0},
                      // A drag faster than the line: only the last value follows the one on the wire.
                      CoalesceCase{"DragFasterThanLine", "A1 | A2 A3 A4 A5", "A1 A5", 3},
                      // The newest A goes after B: a later edit of B is never overtaken.
                      CoalesceCase{"InterleavedGroups", "A1 B1 A2", "B1 A2", 1},
                      CoalesceCase{"GainThenSilence", "B1 A1 B2 | A2", "A1 B2 A2", 1},
                      CoalesceCase{"SameGroupAfterItWentOut", "A1 | A2 | A3", "A1 A2 A3", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkWorkerTest, FramesWithTheSameGroupButAnotherBandAreNotMerged)
{
    worker.PostFrame({3, 1, 2}, FrameOf(1, 1));
    worker.PostFrame({3, 1, 3}, FrameOf(2, 1));
    worker.PostFrame({3, 2, 2}, FrameOf(3, 1));
    worker.WaitIdle();
    EXPECT_EQ(Sent(), "A1 B1 C1");
}

TEST_F(LinkWorkerTest, ThePollRunsOnItsScheduleOnlyWhenNoEditWaits)
{
    int ticks = 0;
    worker.SetPoll(
        [&](SerialLink& l) {
            ++ticks;
            SendQuery(l, kQueryLevels, std::nullopt, static_cast<int>(kLevelsReplyLength), 1, 0);
        },
        500, 15);
    EXPECT_FALSE(worker.RunNext()) << "nothing is due before the first 500 ms";
    EXPECT_EQ(worker.MsUntilPoll(), 500);

    clock.AdvanceTo(600);
    worker.PostFrame({1, 0, 0}, FrameOf(1, 1));
    worker.PostFrame({2, 0, 0}, FrameOf(2, 1));
    ASSERT_TRUE(worker.RunNext());
    ASSERT_TRUE(worker.RunNext());
    ASSERT_TRUE(worker.RunNext());
    EXPECT_EQ(Sent(), "A1 B1 poll") << "the poll was due, but the edits went first";
    EXPECT_EQ(ticks, 1);
    // The next tick counts from the end of this one.
    EXPECT_EQ(worker.MsUntilPoll(), 15);
    EXPECT_FALSE(worker.RunNext());
    clock.SleepMs(15);
    EXPECT_TRUE(worker.RunNext());
    EXPECT_EQ(ticks, 2);

    worker.StopPoll();
    clock.SleepMs(1000);
    EXPECT_FALSE(worker.RunNext());
    EXPECT_EQ(worker.MsUntilPoll(), -1);
}

// Paced as a window timer: the next tick is a period after the start of the
// last, or at once after a tick that took longer than a period.
TEST_F(LinkWorkerTest, ATimerPacedPollCountsItsPeriodFromTheStartOfATick)
{
    struct Case {
        int tickMs;
        std::int64_t untilNext;
    };
    for (const Case c : {Case{5, 10}, Case{15, 0}, Case{40, 0}}) {
        worker.SetPoll([&](SerialLink&) { clock.SleepMs(c.tickMs); }, 0, 15, PollPace::Timer);
        ASSERT_TRUE(worker.RunNext());
        EXPECT_EQ(worker.MsUntilPoll(), c.untilNext) << c.tickMs << " ms tick";
    }
}

TEST_F(LinkWorkerTest, CancelEndsAJobAfterTheExchangeOnTheWireAndDropsWaitingJobsButNoEdit)
{
    std::vector<int> progress;
    RequestEnd firstEnd = RequestEnd::Done;
    RequestEnd secondEnd = RequestEnd::Done;
    bool secondRan = false;
    // Five frames, one exchange each; the user cancels while the third is on the wire.
    worker.PostJob(
        [&](SerialLink& l, LinkJobContext& ctx) {
            for (int i = 0; i < 5 && !ctx.Cancelled(); ++i) {
                ctx.Progress(i, 5);
                const auto f = FrameOf(1, i);
                std::copy(f.begin(), f.end(), l.SendBuffer().begin());
                if (i == 2)
                    worker.Cancel();
                SendWriteFrame(l, 8);
            }
        },
        [&](int step, int) { progress.push_back(step); }, [&](RequestEnd end) { firstEnd = end; });
    worker.PostJob([&](SerialLink&, LinkJobContext&) { secondRan = true; }, {},
                   [&](RequestEnd end) { secondEnd = end; });
    worker.PostFrame({2, 0, 0}, FrameOf(2, 7));

    worker.WaitIdle();
    EXPECT_EQ(Sent(), "A0 A1 A2 B7") << "the frame on the wire finished, the edit still went";
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(firstEnd, RequestEnd::Cancelled);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(secondEnd, RequestEnd::Cancelled);

    // A Cancel is spent: the next job runs whole.
    int steps = 0;
    worker.PostJob([&](SerialLink&, LinkJobContext& ctx) {
        for (int i = 0; i < 3 && !ctx.Cancelled(); ++i)
            ++steps;
    });
    worker.WaitIdle();
    EXPECT_EQ(steps, 3);
}

TEST_F(LinkWorkerTest, OnItsThreadAFastDragLeavesTheUnitWithTheLastValue)
{
    // The fake port keeps virtual time; only the worker thread touches it
    // until WaitIdle returns.
    worker.Start();
    for (int v = 0; v < 120; ++v)
        worker.PostFrame({1, 0, 0}, FrameOf(1, v % 100));
    worker.PostFrame({2, 0, 0}, FrameOf(2, 5));
    worker.PostFrame({1, 0, 0}, FrameOf(1, 42));
    worker.WaitIdle();
    worker.Stop();
    const auto writes = port.Writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(NameOf(writes.back()), "A42");
    EXPECT_EQ(worker.FramesSent() + worker.FramesSuperseded(), 122u);
    int lastB = -1;
    for (const Bytes& w : writes)
        if (w[6] == 2)
            lastB = w[7];
    EXPECT_EQ(lastB, 5);
}

TEST_F(LinkWorkerTest, AHoldLetsWhatWaitsGoOutFirstAndKeepsTheLinkThreadOffTheLine)
{
    int holds = 0;
    int ticks = 0;
    worker.SetHoldHooks([&] { ++holds; }, [&] { ++holds; });
    worker.SetPoll([&](SerialLink&) { ++ticks; }, 0, 15);
    worker.Start();
    for (int v = 0; v < 5; ++v)
        worker.PostFrame({1, 0, 0}, FrameOf(1, v));
    worker.Hold();
    // The test thread owns the line now.
    const std::size_t writes = port.Writes().size();
    EXPECT_EQ(NameOf(port.Writes().back()), "A4");
    EXPECT_EQ(holds, 1);
    const int ticksHeld = ticks;
    clock.SleepMs(1000);
    worker.PostFrame({2, 0, 0}, FrameOf(2, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(port.Writes().size(), writes) << "nothing goes out during a hold";
    EXPECT_EQ(ticks, ticksHeld);
    worker.Release();
    EXPECT_EQ(holds, 2);
    worker.WaitIdle();
    worker.Stop();
    EXPECT_EQ(NameOf(port.Writes().back()), "B1");
}

// A frame the unit no longer acknowledges: the link is lost, the watcher
// hears it once with its reason, nothing more goes out, and every group
// edited from then on is counted once as missing from the unit.
TEST_F(LinkWorkerTest, AFrameNotAcknowledgedLosesTheUnitAndCountsWhatItMisses)
{
    std::vector<LinkNews> news;
    worker.SetWatcher([&](const LinkNews& n) { news.push_back(n); });
    port.SetResponder([](const Bytes&, int) -> std::optional<FakeReply> { return std::nullopt; });
    worker.PostFrame({1, 1, 0}, FrameOf(1, 1));
    worker.WaitIdle();
    EXPECT_EQ(port.Writes().size(), 3u) << "three attempts";
    EXPECT_FALSE(link.Online());
    EXPECT_TRUE(link.Lost());
    ASSERT_FALSE(news.empty());
    EXPECT_TRUE(news.front().lost);
    EXPECT_EQ(news.front().reason, LinkLoss::WriteNotAcknowledged);

    for (const auto& [group, value] : {std::pair{2, 1}, {1, 2}, {2, 3}, {3, 1}})
        worker.PostFrame({group, 1, 0}, FrameOf(group, value));
    worker.WaitIdle();
    EXPECT_EQ(port.Writes().size(), 3u) << "nothing goes to a lost unit";
    EXPECT_EQ(worker.UnsentEdits(), 3u);
    EXPECT_EQ(news.back().unsent, 3u);
    EXPECT_EQ(std::count_if(news.begin(), news.end(), [](const LinkNews& n) { return n.lost; }), 1);
    worker.SetWatcher({});
}

} // namespace
