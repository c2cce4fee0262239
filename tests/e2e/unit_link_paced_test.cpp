// The preset manager's link against a unit that sends every reply at the pace
// of the serial line, one character time per byte, as real hardware does:
// the real QSerialPort adapter, the identify search from the default speed,
// a whole preset sent, three presets stored and a recall, each frame heard
// once and acknowledged.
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

struct PacedCase {
    const char* name;
    int unitBaud;
    int startBaudIndex; // what the settings hold when the user goes on line
    int foundBaudIndex; // the speed the search settles on
};

class UnitLinkPaced : public SimulatedUnitTest, public testing::WithParamInterface<PacedCase> {
protected:
    void SetUp() override
    {
        SimulatedUnitTest::SetUp();
        link.SetBaudIndex(GetParam().startBaudIndex);
    }

    // Writes the unit heard, by what they carry; a frame the link had to send
    // again shows twice.
    static std::vector<std::string> Writes(const UnitSimProcess& sim)
    {
        std::vector<std::string> out;
        for (const json& w : sim.Received("write"))
            out.push_back(w.value("what", ""));
        return out;
    }
};

TEST_P(UnitLinkPaced, SendStoreAndRecallAreEachAcknowledgedOnce)
{
    const PacedCase& c = GetParam();
    UnitSimProcess sim({"--unit-baud", std::to_string(c.unitBaud), "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    doc.SetGain(150, 0);
    doc.SetDelay(48, 1);

    const TransferResult sent = SendCurrentPreset(link, doc);
    EXPECT_TRUE(sent.connected);
    EXPECT_EQ(link.BaudIndex(), c.foundBaudIndex);
    EXPECT_EQ(sent.framesSent, 29);
    EXPECT_EQ(sent.framesAcked, 29);
    EXPECT_EQ(Writes(sim).size(), 29u);

    const StoreRunResult stored = StoreSelectionsToUnit(link, doc, {1, 4, 7});
    EXPECT_TRUE(stored.connected);
    EXPECT_THAT(stored.stored, ElementsAre(1, 4, 7));
    EXPECT_TRUE(stored.notAcked.empty());

    const TransferResult recalled = RecallUnitPreset(link, doc, 5);
    EXPECT_TRUE(recalled.connected);
    EXPECT_EQ(recalled.framesAcked, 1);

    EXPECT_EQ(Writes(sim).size(), 29u + 3u + 1u);
    EXPECT_TRUE(prompt.Messages().empty());
    const json state = sim.State();
    EXPECT_EQ(state["unitPreset"], 5);
    EXPECT_EQ(state["live"], state["presets"][4]["settings"]);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UnitLinkPaced,
                         testing::Values(PacedCase{"Unit115200FromDefault", 115200, 6, 6},
                                         // The search moves from 115200 to 38400.
                                         PacedCase{"Unit38400FromDefault", 38400, 6, 4}),
                         [](const testing::TestParamInfo<PacedCase>& info) { return std::string(info.param.name); });

// At 2400 baud a byte takes over 4 ms: the ten-byte identify reply is still
// arriving long after its ninth byte was read.
class UnitLinkPacedSlow : public UnitLinkPaced {};

TEST_P(UnitLinkPacedSlow, RecallIsAcknowledged)
{
    UnitSimProcess sim({"--unit-baud", "2400", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);

    const TransferResult r = RecallUnitPreset(link, doc, 4);

    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.framesAcked, 1);
    EXPECT_EQ(Writes(sim).size(), 1u);
    EXPECT_EQ(sim.State()["unitPreset"], 4);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UnitLinkPacedSlow, testing::Values(PacedCase{"Unit2400", 2400, 0, 0}),
                         [](const testing::TestParamInfo<PacedCase>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
