// The preset manager's unit link against a misbehaving unit: the real
// QSerialPort adapter and serial link against korvel-unitsim with its fault
// options. Each case ends with the result the link promises, without a
// crash and within the link's own time-outs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "comms/texts/telling_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "support/simulated_unit_test.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;

constexpr int kBaud9600 = 2;

using UnitLinkFaults = SimulatedUnitTest;

TEST_F(UnitLinkFaults, SilentUnitGivesNoResponseAfterThreeSpeeds)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--drop-every", "1"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    link.SetBaudIndex(kBaud9600);

    ConnectUnit(link);

    EXPECT_FALSE(link.Online());
    EXPECT_THAT(prompt.Texts(), ElementsAre("No Response from any Device"));
    EXPECT_EQ(link.BaudIndex(), kBaud9600);
    EXPECT_TRUE(link.IsOpen()) << "the port is reopened at the remembered speed";
    std::vector<int> speeds;
    for (const json& f : sim.Received("identify"))
        speeds.push_back(f.value("baud", 0));
    EXPECT_THAT(speeds, ElementsAre(9600, 115200, 38400));
    // Reopened at 9600: the next frame the unit hears comes at that speed.
    link.SendBuffer()[0] = 0xE0;
    link.SendBuffer()[1] = 0x01;
    link.Transact(2, 9, 0, 0, 0xE8);
    EXPECT_EQ(sim.Received("identify").back().value("baud", 0), 9600);
}

TEST_F(UnitLinkFaults, WrongDeviceCodeIsReportedAndKept)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--unit-type", "3"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);

    const TransferResult r = SendCurrentPreset(link, doc);

    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.framesSent, 0);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(link.UnitType(), '3') << "the link keeps what its unit reported";
    EXPECT_EQ(doc.UnitType(), kUnitTypeKV200) << "a unit that is not on line leaves the document's type alone";
    EXPECT_THAT(prompt.Texts(), ElementsAre("Incorrect Device Responding"));
    EXPECT_TRUE(sim.Received("write").empty());
}

TEST_F(UnitLinkFaults, CorruptedAcknowledgeCountsAsNotAcknowledged)
{
    // Frame 1 is the identify; frame 30 is the last of the 29 writes (Gain 2).
    UnitSimProcess sim({"--unit-baud", "38400", "--corrupt-every", "30"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    doc.SetGain(90, 1); // +6 dB

    const TransferResult r = SendCurrentPreset(link, doc);

    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesSent, 29);
    EXPECT_EQ(r.framesAcked, 28);
    EXPECT_TRUE(prompt.Messages().empty()) << "unacknowledged frames are not reported";
    // The unit took the frame; only its answer was spoilt. A complete but
    // wrong answer is not asked for again.
    int corrupted = 0;
    for (const json& line : sim.LogLines())
        corrupted += line.value("kind", "") == "corrupted";
    EXPECT_EQ(corrupted, 1);
    const auto writes = sim.Received("write");
    EXPECT_EQ(writes.back().value("what", ""), "Gain");
    EXPECT_TRUE(writes.back().value("applied", false));
    EXPECT_NEAR(sim.State()["live"]["outputs"][1]["gain"][0].get<double>(), 1.99526, 1e-4); // +6 dB
}

TEST_F(UnitLinkFaults, StrayByteBeforeAReplyIsSkippedByTheLeadByte)
{
    // Frame 1 is the identify; the levels reply (frame 2) comes after a stray
    // byte, so its lead byte 0xA8 is found one position in.
    UnitSimProcess sim({"--unit-baud", "38400", "--stray-every", "2"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    ConnectUnit(link);
    ASSERT_TRUE(link.Online());

    ASSERT_EQ(QueryLevels(link), LinkOutcome::Ok);

    const LevelReading levels = DecodeLevels(link.ReceiveBuffer().data());
    EXPECT_EQ(levels.raw[0], 40); // the default scenario's first pair
    EXPECT_EQ(levels.raw[1], 46);
}

TEST_F(UnitLinkFaults, UnitHangingUpMidStoreEndsTheRun)
{
    // Answers the identify, the store of position 2 and the next identify;
    // the store frame of position 5 finds the line dropped.
    UnitSimProcess sim({"--unit-baud", "38400", "--hangup-after", "3"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    const int before = doc.currentPreset;

    const StoreRunResult r = StoreSelectionsToUnit(link, doc, {2, 5, 7});

    EXPECT_TRUE(r.connected);
    EXPECT_THAT(r.stored, ElementsAre(2));
    EXPECT_THAT(r.notAcked, ElementsAre(5));
    EXPECT_EQ(r.stoppedAt, 7);
    // The port is still open on this side, so the last connect finds silence.
    EXPECT_THAT(prompt.Texts(), ElementsAre("No Response from any Device")) << "one message, not one per preset";
    EXPECT_EQ(doc.currentPreset, before);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(sim.Stop(), 0) << "the simulator ends cleanly after hanging up";
}

} // namespace

// QSerialPort wants an application object for its notifiers.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
