// Parameter groups and whole-preset transfers on the wire: the frames as the
// unit receives them, sending only while on line, the 29-frame "On Line"
// transfer, storing and recalling unit presets - against a scripted port.
#include "comms/param_send.h"
#include "comms/transfer_jobs.h"
#include "comms/transfers.h"
#include "comms/unit_param_sink.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/unit_type.h"
#include "comms/framing.h"
#include "comms/param_blocks.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"
#include "support/fake_port.h"
#include "support/recording_prompt.h"

namespace {

const Bytes kIdentifyOk = Summed({0xE8, 0x00, 0x09, 0x00, 0x31, 0x01, 0x02, 0x03, 0x04, 0});

// Frame helpers: the raw body of a write frame as the unit unpacks it.
Bytes RawBody(const Bytes& frame, std::size_t rawLength)
{
    Bytes raw(rawLength);
    const int L = (frame[1] << 7) | frame[2];
    EXPECT_TRUE(UnpackSevenBit(std::span<const std::uint8_t>(frame.data() + 7, static_cast<std::size_t>(L - 7)), raw));
    return raw;
}

bool IsWrite(const Bytes& w) { return !w.empty() && w[0] == 0xF1; }
bool IsIdentify(const Bytes& w) { return w == Bytes{0xE0, 0x01}; }

std::vector<Bytes> WriteFrames(const FakePort& port)
{
    std::vector<Bytes> out;
    for (const Bytes& w : port.Writes())
        if (IsWrite(w))
            out.push_back(w);
    return out;
}

// A unit on the fake port: answers identify and acknowledges write frames
// until it has answered `answers` requests, then falls silent.
class FakeUnit {
public:
    explicit FakeUnit(FakePort& port, int answers = 1 << 30) : m_left(answers)
    {
        port.SetResponder([this](const Bytes& w, int) -> std::optional<FakeReply> {
            if (m_left <= 0)
                return std::nullopt;
            --m_left;
            if (IsIdentify(w))
                return FakeReply{kIdentifyOk};
            if (IsWrite(w))
                return FakeReply{{0xA0}};
            return std::nullopt;
        });
    }

private:
    int m_left;
};

class UnitLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.OnNewDocument();
        doc.SetPrompt(&prompt);
        link.SetPort(&port);
        link.SetPrompt(&prompt);
    }
    void TearDown() override { doc.SetParamSink(nullptr); }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link;
    RecordingPrompt prompt;
    CKorvelerDoc doc;
};

} // namespace

// ---------------------------------------------------------------------------
// Frames as they go on the line

TEST(WriteFrames, WorkedExamplesForUnitTypeOne)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    doc.SetDelay(96, 0);
    doc.SetDelay(0, 1);
    doc.SetLimiterLevel(6, 0);

    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::Delay, 0, 0, 0x31),
              (Bytes{0xF1, 0x00, 0x16, 0x31, 0x01, 0x0D, 0x01, 0x01, 0x7A, 0x00, 0x60, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22}));
    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::Gain, 1, 0, 0x31),
              (Bytes{0xF1, 0x00, 0x12, 0x31, 0x01, 0x0D, 0x01, 0x04, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x3A}));
    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::LimiterLevel, 1, 0, 0x31),
              (Bytes{0xF1, 0x00, 0x0A, 0x31, 0x01, 0x0D, 0x02, 0x02, 0x00, 0x7A, 0x38}));
    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::RecallPreset, 3, 0, 0x32),
              (Bytes{0xF1, 0x00, 0x08, 0x32, 0x01, 0x0D, 0x04, 0x03, 0x40}));

    // mute and GainZero both carry a zero gain word: only the header bit of 0x80 differs
    const Bytes zeroGain = {0xF1, 0x00, 0x12, 0x31, 0x01, 0x0D, 0x01, 0x00, 0x73, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36};
    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::GainZero, 1, 0, 0x31), zeroGain);
    doc.SetMute(1, 0);
    EXPECT_EQ(BuildWriteFrame(CurrentRecord(doc), ParamGroup::Gain, 1, 0, 0x31), zeroGain);
}

TEST(WriteFrames, StoreFrameLengthAndLongChecksum)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const Bytes f = BuildWriteFrame(CurrentRecord(doc), ParamGroup::StorePreset, 4, 0, 0x31);
    ASSERT_EQ(f.size(), 741u);
    EXPECT_EQ(f[1], 0x05);
    EXPECT_EQ(f[2], 0x64);
    EXPECT_EQ(f[6], 0x03);
    const unsigned plain = std::accumulate(f.begin(), f.begin() + 740, 0u);
    EXPECT_EQ((plain - 5u) % 128u, f[740]);
    for (std::size_t i = 1; i < f.size(); ++i)
        ASSERT_LT(f[i], 0x80) << "byte " << i << " would look like a start byte";
    EXPECT_EQ(RawBody(f, 641)[0], 4);
}

TEST(WriteFrames, GroupsWithoutAFrame)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    EXPECT_TRUE(BuildWriteFrame(CurrentRecord(doc), ParamGroup::PeqBandGroup, 0, 1, 0x31).empty());
    EXPECT_TRUE(BuildWriteFrame(CurrentRecord(doc), static_cast<ParamGroup>(40), 1, 1, 0x31).empty());
}

// ---------------------------------------------------------------------------
// Single groups: only while on line

TEST_F(UnitLinkFixture, NothingIsSentWhileOffLine)
{
    FakeUnit unit(port);
    ASSERT_TRUE(link.OpenPort(1));
    link.SetConnectionType(1);
    link.SetOnline(false);
    EXPECT_FALSE(SendParamGroup(link, CurrentRecord(doc), ParamGroup::Gain, 1, 0));

    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);
    doc.SetGain(100, 0);
    doc.SetHighPassFreq(120, 1);
    doc.PasteChannel(1);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(UnitLinkFixture, SettersSendTheirGroupsWhileOnLine)
{
    FakeUnit unit(port);
    ConnectUnit(link);
    ASSERT_TRUE(link.Online());
    port.ClearEvents();

    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);
    doc.SetHighPassFreq(120, 1);
    doc.SetPeqGain(-30, 0, 6);

    const auto frames = WriteFrames(port);
    ASSERT_EQ(frames.size(), 3u);
    // high-pass of output 2, then its limiter times (the attack follows the high-pass)
    EXPECT_EQ(RawBody(frames[0], 41)[0], 0x67);
    EXPECT_EQ(RawBody(frames[1], 17)[0], 0xBA);
    EXPECT_EQ(frames[1], BuildWriteFrame(CurrentRecord(doc), ParamGroup::LimiterTimes, 2, 0, doc.UnitType()));
    EXPECT_EQ(frames[2], BuildWriteFrame(CurrentRecord(doc), ParamGroup::PeqBandGroup, 1, 7, doc.UnitType()));
    EXPECT_EQ(RawBody(frames[2], 21)[0], 0x59);
}

TEST_F(UnitLinkFixture, AcknowledgeDecidesTheResult)
{
    ConnectUnit(link); // silent unit: stays off line
    EXPECT_FALSE(link.Online());
    ASSERT_TRUE(link.IsOpen());
    link.SetConnectionType(1);
    link.SetOnline(true);
    port.Then(Bytes{0xA0}).Then(Bytes{0x55, 0x55, 0x55, 0x55, 0x55}).ThenSilence().ThenSilence().ThenSilence();
    EXPECT_TRUE(SendParamGroup(link, CurrentRecord(doc), ParamGroup::Delay, 0, 0));
    EXPECT_FALSE(SendParamGroup(link, CurrentRecord(doc), ParamGroup::Delay, 0, 0)); // any byte but 0xA0
    EXPECT_FALSE(SendParamGroup(link, CurrentRecord(doc), ParamGroup::Delay, 0, 0)); // silent through all three tries
    EXPECT_EQ(WriteFrames(port).size(), 1u + 1u + 3u);
}

// ---------------------------------------------------------------------------
// "On Line": the current preset in 29 frames

TEST_F(UnitLinkFixture, SendCurrentPresetConnectsAndSends29FramesInOrder)
{
    FakeUnit unit(port);
    doc.SetCurrentPreset(6);
    doc.SetGain(30, 1);
    std::vector<TransferProgress> seen;
    const TransferResult r = SendCurrentPreset(link, doc, [&](const TransferProgress& p) { seen.push_back(p); });

    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesSent, 29);
    EXPECT_EQ(r.framesAcked, 29);
    EXPECT_TRUE(link.Online()); // later edits go to the unit as they are made
    ASSERT_EQ(seen.size(), 29u);
    EXPECT_EQ(seen.front().frame, 0);
    EXPECT_EQ(seen.back().frame, 28);
    EXPECT_EQ(seen.back().frames, 29);

    const auto writes = port.Writes();
    ASSERT_EQ(writes.size(), 30u);
    EXPECT_TRUE(IsIdentify(writes[0]));
    const auto& seq = CurrentPresetSequence();
    ASSERT_EQ(seq.size(), 29u);
    for (std::size_t i = 0; i < seq.size(); ++i)
        EXPECT_EQ(writes[i + 1], BuildWriteFrame(CurrentRecord(doc), seq[i].group, seq[i].a, seq[i].b, doc.UnitType()))
            << "frame " << i;

    // silent first, real gains last
    const Bytes silent = {0x73, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(RawBody(writes[1], 9), silent);
    EXPECT_EQ(RawBody(writes[2], 9)[0], 0x75);
    EXPECT_EQ(RawBody(writes[3], 13)[0], 0xFA);
    EXPECT_EQ(RawBody(writes[28], 9)[0], 0x73);
    EXPECT_EQ(RawBody(writes[29], 9), (Bytes{0x75, 0x01, 0xFD, 0x93, 0xC1, 0, 0, 0, 0}));
    // the groups between: per output HP, LP, 8 bands, limiter times, level
    const ParamGroup perOutput[] = {ParamGroup::HighPass,     ParamGroup::LowPass,      ParamGroup::PeqBandGroup,
                                    ParamGroup::PeqBandGroup, ParamGroup::PeqBandGroup, ParamGroup::PeqBandGroup,
                                    ParamGroup::PeqBandGroup, ParamGroup::PeqBandGroup, ParamGroup::PeqBandGroup,
                                    ParamGroup::PeqBandGroup, ParamGroup::LimiterTimes, ParamGroup::LimiterLevel};
    for (int out = 0; out < 2; ++out)
        for (int k = 0; k < 12; ++k) {
            const GroupCall& c = seq[3 + static_cast<std::size_t>(out * 12 + k)];
            EXPECT_EQ(c.group, perOutput[k]);
            EXPECT_EQ(c.a, out + 1);
            if (c.group == ParamGroup::PeqBandGroup) {
                EXPECT_EQ(c.b, k - 1);
            }
        }
}

TEST_F(UnitLinkFixture, SilentUnitGetsOneMessageAndNoFrames)
{
    const TransferResult r = SendCurrentPreset(link, doc);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.framesSent, 0);
    EXPECT_FALSE(link.Online());
    EXPECT_TRUE(WriteFrames(port).empty());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "No Response from any Device");
}

TEST_F(UnitLinkFixture, PastedChannelSendsThePresetOnlyWhileOnLine)
{
    FakeUnit unit(port);
    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);
    ConnectUnit(link);
    ASSERT_TRUE(link.Online());
    doc.CopyChannel(0);
    port.ClearEvents();
    doc.PasteChannel(1);
    const auto frames = WriteFrames(port);
    ASSERT_EQ(frames.size(), 29u);
    EXPECT_EQ(frames.front(), BuildWriteFrame(CurrentRecord(doc), ParamGroup::GainZero, 1, 0, doc.UnitType()));
    EXPECT_EQ(port.Writes().size(), 29u); // no identify: already on line
}

// ---------------------------------------------------------------------------
// Storing into the unit's preset memories

TEST_F(UnitLinkFixture, StoreTwoPositionsEachWithItsOwnIdentify)
{
    FakeUnit unit(port);
    // slot 2 shows record 7 and slot 5 record 1
    doc.presetOrder[2] = 7;
    doc.presetOrder[7] = 2;
    doc.presetOrder[5] = 1;
    doc.presetOrder[1] = 5;
    doc.SetCurrentPreset(7);
    doc.SetName(-1, "Record7");
    doc.SetGain(30, 0);
    doc.SetCurrentPreset(1);
    doc.SetName(-1, "Record1");
    doc.SetCurrentPreset(4);
    doc.SetModifiedFlag(false);

    std::vector<std::string> texts;
    const StoreRunResult run = StoreSelectionsToUnit(
        link, doc, {2, 5}, [&](const TransferProgress& p) { texts.push_back(StoreWaitText(p.position)); });

    EXPECT_TRUE(run.connected);
    EXPECT_EQ(run.stored, (std::vector<int>{2, 5}));
    EXPECT_EQ(run.stoppedAt, -1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Sending Preset 2 Data", "Sending Preset 5 Data"}));
    EXPECT_EQ(doc.currentPreset, 4);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(link.Online());

    const auto writes = port.Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_TRUE(IsIdentify(writes[0]));
    EXPECT_TRUE(IsIdentify(writes[2]));
    const Bytes first = RawBody(writes[1], 641), second = RawBody(writes[3], 641);
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(second[0], 5);
    EXPECT_EQ(std::string(first.begin() + 535, first.begin() + 551), "Record7         ");
    EXPECT_EQ(std::string(second.begin() + 535, second.begin() + 551), "Record1         ");
    EXPECT_EQ(Bytes(first.begin() + 493, first.begin() + 497), (Bytes{0x01, 0xFD, 0x93, 0xC1}));
    EXPECT_EQ(Bytes(second.begin() + 493, second.begin() + 497), (Bytes{0x00, 0x80, 0x00, 0x00}));
}

TEST_F(UnitLinkFixture, UnitLostMidStoreEndsTheRunWithOneMessage)
{
    // identify + store of position 1 answered, then silence
    FakeUnit unit(port, 2);
    const StoreRunResult run = StoreSelectionsToUnit(link, doc, {1, 3, 4});
    EXPECT_TRUE(run.connected);
    EXPECT_EQ(run.stored, (std::vector<int>{1}));
    EXPECT_EQ(run.stoppedAt, 3);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(WriteFrames(port).size(), 1u);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "No Response from any Device");
    EXPECT_EQ(doc.currentPreset, 0);
}

TEST_F(UnitLinkFixture, StoreFrameNotAcknowledgedIsNotRepeatedAcrossTheRun)
{
    FakeUnit unit(port);
    port.Then(FakeReply{kIdentifyOk}).Then(Bytes{0x42, 0x42, 0x42, 0x42, 0x42}); // first store answered wrongly
    const StoreRunResult run = StoreSelectionsToUnit(link, doc, {0, 9});
    EXPECT_EQ(run.notAcked, (std::vector<int>{0}));
    EXPECT_EQ(run.stored, (std::vector<int>{9}));
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(UnitLinkFixture, PositionsOutsideTheUnitsTenAreSkipped)
{
    FakeUnit unit(port);
    const StoreRunResult run = StoreSelectionsToUnit(link, doc, {-1, 3, 10});
    EXPECT_EQ(run.stored, (std::vector<int>{3}));
    EXPECT_EQ(run.stoppedAt, -1);
    EXPECT_EQ(WriteFrames(port).size(), 1u);
}

TEST_F(UnitLinkFixture, SilentUnitStopsTheStoreBeforeAnyFrame)
{
    const StoreRunResult run = StoreSelectionsToUnit(link, doc, {0, 1, 2});
    EXPECT_FALSE(run.connected);
    EXPECT_TRUE(WriteFrames(port).empty());
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

// ---------------------------------------------------------------------------
// Recall

TEST_F(UnitLinkFixture, RecallSendsTheNumberAndLeavesTheDocumentAlone)
{
    FakeUnit unit(port);
    doc.SetUnitType(0x32);
    doc.SetModifiedFlag(false);
    const std::vector<std::uint8_t> before = doc.SaveToBytes();
    const TransferResult r = RecallUnitPreset(link, doc, 1);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesAcked, 1);
    EXPECT_FALSE(link.Online());
    const auto frames = WriteFrames(port);
    ASSERT_EQ(frames.size(), 1u);
    // the identify reply made this a unit of type "1"
    EXPECT_EQ(frames[0], (Bytes{0xF1, 0x00, 0x08, 0x31, 0x01, 0x0D, 0x04, 0x01, 0x3D}));
    // every preset field as it was (the file header's unit type aside, which
    // the identify reply rightly changed)
    doc.SetUnitType(0x32);
    EXPECT_EQ(doc.SaveToBytes(), before);
    // That change of type is the document's: a later save carries it, so
    // the document is marked modified and the user told.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(prompt.Messages().size(), 1u);
}

TEST_F(UnitLinkFixture, RecallWithoutAUnitShowsNoResponseAndSendsNothing)
{
    const TransferResult r = RecallUnitPreset(link, doc, 4);
    EXPECT_FALSE(r.connected);
    EXPECT_TRUE(WriteFrames(port).empty());
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "No Response from any Device");
}

// ---------------------------------------------------------------------------
// A store run as the user hears of it

// One identify reply lost in the middle of a run: the speed the unit just
// answered at is asked once more, and the run goes on storing.
TEST_F(UnitLinkFixture, OneLostIdentifyReplyDoesNotEndAStoreRun)
{
    int identifies = 0;
    std::vector<int> bauds;
    port.SetResponder([&](const Bytes& w, int baud) -> std::optional<FakeReply> {
        if (IsIdentify(w)) {
            bauds.push_back(baud);
            if (++identifies == 2)
                return std::nullopt; // the second preset's first identify is lost
            return FakeReply{kIdentifyOk};
        }
        if (IsWrite(w))
            return FakeReply{{0xA0}};
        return std::nullopt;
    });
    const StoreRunResult run = StoreSelectionsToUnit(link, doc, {1, 3, 4});
    EXPECT_EQ(run.stored, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(run.stoppedAt, -1);
    EXPECT_TRUE(prompt.Messages().empty());
    ASSERT_EQ(bauds.size(), 4u);
    for (const int baud : bauds)
        EXPECT_EQ(baud, bauds[0]) << "the search never left the unit's speed";
}

TEST(StoreRunSummary, NamesWhatIsInTheUnitAndWhatIsNot)
{
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        std::vector<int> positions;
        StoreRunResult run;
        std::string says;
    };
    const Case cases[] = {
        {{2, 5}, {true, {2, 5}, {}, -1}, "Stored P2, P5."},
        {all, {true, {0}, {}, 1}, "Stored P0.\nNot stored P1\u2013P9: no response."},
        {all,
         {true, {0, 2, 3, 4}, {1}, 5},
         "Stored P0, P2\u2013P4.\nNot stored P1: not acknowledged.\n"
         "Not stored P5\u2013P9: no response."},
        {{3, 4}, {true, {}, {3, 4}, -1}, "Not stored P3, P4: not acknowledged."},
        {{3, 4}, {false, {}, {}, -1}, "Not stored P3, P4: no response."},
        {all, {true, {0, 1, 2}, {}, -1, 3}, "Stored P0\u2013P2.\nNot stored P3\u2013P9: cancelled."},
        {{1, 4, 6}, {false, {}, {}, -1, 1}, "Not stored P1, P4, P6: cancelled."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreRunSummary(c.positions, c.run), c.says);
}

// A name the unit cannot keep as it is: one warning naming the preset, and
// '?' where the unit's seven bits would have cut "ü" to "|".
TEST_F(UnitLinkFixture, NamesOutsidePrintableAsciiAreStoredWithQuestionMarks)
{
    FakeUnit unit(port);
    doc.SetName(doc.presetOrder[3], "Sub Cardioid \xC3\xBC"
                                    "be");
    EXPECT_EQ(NamesStoredWithQuestionMarks(doc, {0, 3}),
              "Names with characters a unit cannot store, stored with '?' in their place: P3.");
    EXPECT_EQ(NamesStoredWithQuestionMarks(doc, {0, 1}), "");
    ASSERT_EQ(StoreSelectionsToUnit(link, doc, {3}).stored, (std::vector<int>{3}));
    const Bytes body = RawBody(WriteFrames(port).at(0), 641);
    EXPECT_EQ(std::string(body.begin() + 535, body.begin() + 551), "Sub Cardioid ?be");
}

// A unit of the other type: the document follows, is marked modified and
// the user hears it once.
TEST_F(UnitLinkFixture, AUnitOfTheOtherTypeChangesTheDocumentOnce)
{
    const Bytes kv300 = Summed({0xE8, 0x00, 0x09, 0x00, 0x32, 0x01, 0x02, 0x03, 0x04, 0});
    port.SetResponder([&](const Bytes& w, int) -> std::optional<FakeReply> {
        if (IsIdentify(w))
            return FakeReply{kv300};
        if (IsWrite(w))
            return FakeReply{{0xA0}};
        return std::nullopt;
    });
    ASSERT_EQ(doc.UnitType(), kUnitTypeKV200);
    doc.SetModifiedFlag(false);
    SendCurrentPreset(link, doc);
    EXPECT_EQ(doc.UnitType(), kUnitTypeKV300);
    EXPECT_EQ(link.UnitType(), kUnitTypeKV300) << "the link's frames carry the type its unit reported";
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The unit reports Unit Type KV300. The document was Unit Type KV200 and is now Unit "
                                 "Type KV300.");
    link.SetOnline(false);
    SendCurrentPreset(link, doc);
    EXPECT_EQ(prompt.Texts().size(), 1u) << "told once";
}

namespace {

// A job's context that asks for Cancel once `after` steps have been reported.
class CancelAfter final : public LinkJobContext {
public:
    explicit CancelAfter(int after) : m_after(after) {}
    bool Cancelled() const override { return m_steps >= m_after; }
    void Progress(int step, int) override
    {
        if (step >= 0)
            ++m_steps;
    }

private:
    int m_after;
    int m_steps = 0;
};

// Cancel between the frames of the link thread's transfers: what went out is
// exactly what the progress had announced, and what the run says matches the
// port's record.
TEST_F(UnitLinkFixture, CancelledTransfersStopBetweenTheirExchanges)
{
    FakeUnit unit(port);
    link.SetConnectionType(1);
    link.SetBaudIndex(4);

    CancelAfter afterFive(5);
    const OnLineRun onLine = RunOnLine(link, PresetBodies(CurrentRecord(doc)), afterFive);
    EXPECT_TRUE(onLine.connected);
    EXPECT_TRUE(onLine.cancelled);
    EXPECT_EQ(onLine.sent, 5);
    EXPECT_EQ(WriteFrames(port).size(), 5u);
    EXPECT_FALSE(link.Online()) << "part of a preset leaves the unit off line";

    port.ClearEvents();
    // Asked while the third preset's identify is on the wire: its store
    // frame stays back.
    CancelAfter afterThree(3);
    const std::vector<int> positions{1, 3, 5, 7};
    const StoreRunResult store = RunStoreRun(link, StoreBodies(doc, positions), afterThree);
    EXPECT_EQ(store.stored, std::vector<int>({1, 3}));
    EXPECT_EQ(store.cancelledAt, 5);
    EXPECT_EQ(WriteFrames(port).size(), 2u);
    EXPECT_EQ(StoreRunSummary(positions, store), "Stored P1, P3.\nNot stored P5, P7: cancelled.");
    EXPECT_TRUE(prompt.Messages().empty()) << "the jobs themselves never speak";
}

// A unit that stops acknowledging in the middle of On Line: the run ends at
// that frame, the link is off line and marked lost, and the next connect
// opens the port afresh at the speed the unit answered at.
TEST_F(UnitLinkFixture, OnLineToAUnitThatFallsSilentEndsLost)
{
    FakeUnit unit(port, 1 + 10); // the identify and ten frames
    link.SetConnectionType(1);
    link.SetBaudIndex(4);
    InlineJobContext context;
    const OnLineRun run = RunOnLine(link, PresetBodies(CurrentRecord(doc)), context);
    EXPECT_TRUE(run.lost);
    EXPECT_EQ(run.acked, 10);
    EXPECT_EQ(run.sent, 11);
    EXPECT_FALSE(link.Online());
    EXPECT_TRUE(link.Lost());

    FakeUnit back(port);
    port.ClearEvents();
    const ConnectResult again = ConnectLink(link);
    EXPECT_TRUE(again.online);
    EXPECT_FALSE(link.Lost());
    ASSERT_FALSE(port.Events().empty());
    EXPECT_EQ(port.Events().front().kind, FakeEvent::Close) << "the old handle is not trusted";
    EXPECT_EQ(link.BaudIndex(), 4);
}

} // namespace
