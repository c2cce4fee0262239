// korvel-cli's unit commands against korvel-unitsim, both run as programs:
// what the command reports and exits with, and what the unit heard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_shell.h"
#include "support/unitsim_process.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

RunResult RunCli(const std::string& arguments) { return RunShell(std::string(KORVEL_CLI_PATH) + " " + arguments); }

class UnitLinkCli : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-cli-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        kvx = dir + "/show.kvx";
        const RunResult made = RunCli("new " + kvx);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    void TearDown() override
    {
        std::remove(kvx.c_str());
        rmdir(dir.c_str());
    }

    std::string dir;
    std::string kvx;
};

std::vector<int> IdentifySpeeds(const UnitSimProcess& sim)
{
    std::vector<int> speeds;
    for (const json& f : sim.Received("identify"))
        speeds.push_back(f.value("baud", 0));
    return speeds;
}

TEST_F(UnitLinkCli, IdentifyFindsTheUnitFrom9600)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--unit-type", "2"});
    ASSERT_TRUE(sim.Started()) << sim.Error();

    const RunResult r = RunCli("--port " + sim.Link() + " --baud 9600 identify");

    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("38400 baud"));
    EXPECT_THAT(IdentifySpeeds(sim), ElementsAre(9600, 115200, 38400));
}

// A relative port path names that file from the working folder, not one
// under /dev.
TEST_F(UnitLinkCli, RelativePortPathNamesThatFile)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string folder = dir + "/t1";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink(sim.Link().c_str(), (folder + "/link").c_str()), 0);

    const RunResult r = RunShell("cd " + dir + " && " + KORVEL_CLI_PATH + " --port t1/link identify");

    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("IdentifyResult Ok"));
    unlink((folder + "/link").c_str());
    rmdir(folder.c_str());
}

TEST_F(UnitLinkCli, SilentUnitFailsWithNoResponse)
{
    UnitSimProcess sim({"--drop-every", "1"});
    ASSERT_TRUE(sim.Started()) << sim.Error();

    const RunResult r = RunCli("--port " + sim.Link() + " --baud 9600 identify");

    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.output, HasSubstr("No Response from any Device"));
    EXPECT_EQ(IdentifySpeeds(sim).size(), 3u);
}

TEST_F(UnitLinkCli, StoreAndRecallReachTheUnit)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();

    const RunResult stored = RunCli("--port " + sim.Link() + " --baud 38400 store " + kvx + " --slots 2,5");
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    const RunResult recalled = RunCli("--port " + sim.Link() + " --baud 38400 recall 3");
    ASSERT_EQ(recalled.exitCode, 0) << recalled.output;

    std::vector<int> storedSlots;
    for (const json& w : sim.Received("write"))
        if (w.value("what", "") == "StorePreset")
            storedSlots.push_back(w.value("slot", -1));
    EXPECT_THAT(storedSlots, ElementsAre(2, 5));
    const json state = sim.State();
    EXPECT_EQ(state["presets"][5]["name"], "Preset 5        ");
    EXPECT_EQ(state["unitPreset"], 3);
    EXPECT_EQ(state["live"], state["presets"][2]["settings"]);
}

// A unit whose every reply comes 250 ms late, as through a slow adapter: its
// acknowledge misses the cable's time-outs (about 30 ms for a recall at
// 38400) and the recall fails; with a reply margin it is waited for, alone
// and from a rack file alike.
TEST_F(UnitLinkCli, ReplyMarginWaitsForASlowUnit)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--late-every", "1", "--late-ms", "250"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string rack = dir + "/rack.toml";
    {
        std::FILE* f = std::fopen(rack.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[[unit]]\nname = \"slow\"\nport = \"%s\"\nspeed = 38400\n", sim.Link().c_str());
        std::fclose(f);
    }
    struct {
        std::string line;
        int exitCode;
        const char* says;
    } const cases[] = {
        {"--port " + sim.Link() + " --baud 38400 recall 3", 1, "Recall of unit preset 3 not acknowledged"},
        {"--port " + sim.Link() + " --baud 38400 --reply-margin 500 recall 3", 0,
         "Recall of unit preset 3 acknowledged"},
        {"--rack " + rack + " recall 4", 1, "0 of 1 unit(s) succeeded"},
        {"--rack " + rack + " --reply-margin 500 recall 4", 0, "1 of 1 unit(s) succeeded"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunCli(c.line);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.says)) << c.line;
    }
    EXPECT_EQ(sim.State()["unitPreset"], 4);
    std::remove(rack.c_str());
}

TEST_F(UnitLinkCli, SendPutsTheSlotsPresetInForce)
{
    UnitSimProcess sim({"--unit-baud", "115200"});
    ASSERT_TRUE(sim.Started()) << sim.Error();

    const RunResult r = RunCli("--port " + sim.Link() + " send " + kvx + " --slot 4");

    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sim.Received("write").size(), 29u);
    EXPECT_EQ(sim.State()["appliedFrames"], 29);
}

// Each preset's line reaches the pipe as soon as that preset is stored, not
// when the run ends: when "P0 stored" is read, the unit has not yet heard the
// last preset of the run.
TEST_F(UnitLinkCli, StoreTellsEachPresetAsItIsStored)
{
    UnitSimProcess sim({"--unit-baud", "115200", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string command =
        std::string(KORVEL_CLI_PATH) + " --port " + sim.Link() + " store " + kvx + " --slots 0,1,2,3,4,5,6,7,8,9";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    std::size_t storesWhenFirstTold = 0;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        lines.emplace_back(line.data());
        if (lines.back() == "P0 stored\n") {
            for (const json& w : sim.Received("write"))
                storesWhenFirstTold += w.value("what", "") == "StorePreset" ? 1u : 0u;
        }
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(storesWhenFirstTold, 1u);
    EXPECT_LT(storesWhenFirstTold, 10u) << "the line came only at the end of the run";
    ASSERT_EQ(lines.size(), 20u);
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(lines[static_cast<std::size_t>(2 * p)], "Sending Preset " + std::to_string(p) + " Data\n");
        EXPECT_EQ(lines[static_cast<std::size_t>(2 * p + 1)], "P" + std::to_string(p) + " stored\n");
    }
}

// A unit that sends its replies at the pace of the line, as hardware does:
// every port command succeeds at each speed, and the unit hears each frame
// once (a frame sent again means its acknowledge was missed).
class UnitLinkCliPaced : public UnitLinkCli, public testing::WithParamInterface<int> {};

TEST_P(UnitLinkCliPaced, EveryPortCommandSucceeds)
{
    const std::string baud = std::to_string(GetParam());
    UnitSimProcess sim({"--unit-baud", baud, "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string port = "--port " + sim.Link() + " --baud " + baud + " ";

    const RunResult identified = RunCli(port + "identify");
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    const RunResult sent = RunCli(port + "send " + kvx + " --slot 4");
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    const RunResult stored = RunCli(port + "store " + kvx + " --slots 1,2");
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    const RunResult recalled = RunCli(port + "recall 4");
    EXPECT_EQ(recalled.exitCode, 0) << recalled.output;

    std::vector<std::string> writes;
    for (const json& w : sim.Received("write"))
        writes.push_back(w.value("what", ""));
    EXPECT_EQ(writes.size(), 29u + 2u + 1u);
    EXPECT_EQ(sim.State()["unitPreset"], 4);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UnitLinkCliPaced, testing::Values(9600, 38400, 115200),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
