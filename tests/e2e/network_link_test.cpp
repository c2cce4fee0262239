// Units behind a real network serial server: ser2net in front of
// korvel-unitsim's pseudo-terminal, and korvel-cli and korvel-diagnostic
// reaching the unit through it by RFC 2217 and by raw TCP. Only loopback
// addresses are used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_shell.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

RunResult RunCli(const std::string& arguments) { return RunShell(std::string(KORVEL_CLI_PATH) + " " + arguments); }

std::vector<int> IdentifySpeeds(const UnitSimProcess& sim)
{
    std::vector<int> speeds;
    for (const json& f : sim.Received("identify"))
        speeds.push_back(f.value("baud", 0));
    return speeds;
}

std::vector<int> StoredSlots(const UnitSimProcess& sim)
{
    std::vector<int> slots;
    for (const json& w : sim.Received("write"))
        if (w.value("what", "") == "StorePreset")
            slots.push_back(w.value("slot", -1));
    return slots;
}

class NetworkLink : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-net-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        kvx = dir + "/show.kvx";
        const RunResult made = RunCli("new " + kvx);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string dir;
    std::string kvx;
};

// The unit runs at 38400 and sends at the pace of its line; ser2net opens its
// device at 9600 and the program starts its search at 57600: only the speed
// the client sets through RFC 2217 makes the unit answer.
TEST_F(NetworkLink, Rfc2217SearchesTheSpeedAndEveryCommandWorks)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Rfc2217, 9600);
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string port = "--port " + server.Url("rfc2217") + " --baud 57600 ";

    const RunResult identified = RunCli(port + "identify");
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    EXPECT_THAT(identified.output, HasSubstr("IdentifyResult Ok, unit type \"1\" (KV200), 38400 baud"));
    // 57600, then 115200, then 38400: the cycle of the search, as on a cable.
    EXPECT_THAT(IdentifySpeeds(sim), ElementsAre(57600, 115200, 38400));

    const RunResult sent = RunCli(port + "send " + kvx + " --slot 4");
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    EXPECT_THAT(sent.output, HasSubstr("29 of 29 frame(s) acknowledged"));
    // A store frame of 741 bytes holds 0xFF nowhere, but the doubling is
    // exercised by every frame the codec table covers; here the unit must hear
    // each frame whole and once.
    const RunResult stored = RunCli("--port " + server.Url("rfc2217") + " --baud 38400 store " + kvx + " --slots 2,5");
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    const RunResult recalled = RunCli("--port " + server.Url("rfc2217") + " --baud 38400 recall 3");
    EXPECT_EQ(recalled.exitCode, 0) << recalled.output;

    EXPECT_THAT(StoredSlots(sim), ElementsAre(2, 5));
    const json state = sim.State();
    EXPECT_EQ(state["presets"][5]["name"], "Preset 5        ");
    EXPECT_EQ(state["unitPreset"], 3);
    EXPECT_EQ(sim.Received("write").size(), 29u + 2u + 1u) << "no frame was sent twice";
}

TEST_F(NetworkLink, DiagnosticReportThroughRfc2217)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Rfc2217, 2400);
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string out = dir + "/report.txt";

    const RunResult r = RunShell(std::string("QT_QPA_PLATFORM=offscreen ") + KORVEL_DIAG_PATH + " --port " +
                                 server.Url("rfc2217") + " --report " + out);

    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(out);
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_THAT(report.str(), HasSubstr(" Hardware=2-1."));
    EXPECT_THAT(report.str(), HasSubstr("EOF"));
    // The diagnostic program starts its search at 2400, as on a cable.
    EXPECT_EQ(IdentifySpeeds(sim).front(), 2400);
}

// Raw TCP: ser2net's own speed holds, so there is nothing to search for.
TEST_F(NetworkLink, RawTcpUsesTheServersSpeed)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Raw, 38400);
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string port = "--port " + server.Url("socket") + " ";

    const RunResult identified = RunCli(port + "identify");
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    EXPECT_THAT(identified.output, HasSubstr("IdentifyResult Ok, unit type \"1\" (KV200), speed set by the server"));
    EXPECT_THAT(identified.output, Not(HasSubstr("baud")));
    const RunResult stored = RunCli(port + "store " + kvx + " --slots 1,2,3");
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_THAT(StoredSlots(sim), ElementsAre(1, 2, 3));
    EXPECT_THAT(IdentifySpeeds(sim), testing::Each(38400));
}

TEST_F(NetworkLink, RawServerAtTheWrongSpeedIsNotSearched)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Raw, 9600);
    ASSERT_TRUE(server.Started()) << server.Error();

    const RunResult r = RunCli("--port " + server.Url("socket") + " identify");

    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("No Response from any Device"));
    // Three attempts, all at the server's speed (the unit hears nothing it
    // can answer, but the line speed is logged for what it received).
    EXPECT_THAT(IdentifySpeeds(sim), testing::Each(9600));
}

// The server is stopped while a paced store of ten presets runs: the run
// ends with what was stored and where it stopped, and does not hang.
TEST_F(NetworkLink, ServerGoingAwayEndsAStoreClearly)
{
    UnitSimProcess sim({"--unit-baud", "9600", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Rfc2217, 9600);
    ASSERT_TRUE(server.Started()) << server.Error();

    std::thread stopper([&] {
        // Once the unit has stored its second preset, the server goes.
        for (int i = 0; i < 3000 && StoredSlots(sim).size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.Stop();
    });
    const RunResult r =
        RunCli("--port " + server.Url("rfc2217") + " --baud 9600 store " + kvx + " --slots 0,1,2,3,4,5,6,7,8,9");
    stopper.join();

    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("P0 stored"));
    EXPECT_THAT(r.output, HasSubstr("korvel-cli: store stopped at P"));
    EXPECT_LT(StoredSlots(sim).size(), 10u);
}

struct RefusedServer {
    const char* what;
    std::string url;
    const char* says;
};

TEST_F(NetworkLink, ServersThatCannotServeAreClearErrors)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess raw(sim.Device(), Ser2NetProcess::Accepter::Raw, 38400);
    ASSERT_TRUE(raw.Started()) << raw.Error();
    const int freePort = raw.Port() == 65535 ? raw.Port() - 1 : raw.Port() + 1;

    const RefusedServer cases[] = {
        {"host that does not resolve", "rfc2217://unit.invalid:2001", "does not resolve"},
        {"raw server taken for RFC 2217", raw.Url("rfc2217"), "does not speak RFC 2217"},
        {"nothing listening", "socket://127.0.0.1:" + std::to_string(freePort), "No serial server answers"},
        {"not a port name", "telnet://127.0.0.1:23", "rfc2217://HOST:PORT or socket://HOST:PORT"},
    };
    for (const RefusedServer& c : cases) {
        const RunResult r = RunCli("--port '" + c.url + "' identify");
        EXPECT_NE(r.exitCode, 0) << c.what << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.says)) << c.what;
    }
}

// A rack of four units behind four servers (two by RFC 2217, two raw) and a
// fifth whose server is not there: the four are stored at once, each line
// says how its unit did, and the dead unit only fails itself.
TEST_F(NetworkLink, RackStoresEveryUnitAtOnce)
{
    std::vector<std::unique_ptr<UnitSimProcess>> sims;
    std::vector<std::unique_ptr<Ser2NetProcess>> servers;
    std::ofstream rack(dir + "/rack.toml");
    for (int i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<UnitSimProcess>(std::vector<std::string>{"--unit-baud", "38400", "--pace"}));
        ASSERT_TRUE(sims.back()->Started()) << sims.back()->Error();
        const bool raw = i >= 2;
        servers.push_back(std::make_unique<Ser2NetProcess>(
            sims.back()->Device(), raw ? Ser2NetProcess::Accepter::Raw : Ser2NetProcess::Accepter::Rfc2217, 38400));
        ASSERT_TRUE(servers.back()->Started()) << servers.back()->Error();
        rack << "[[unit]]\nname = \"Unit " << i + 1 << "\"\nport = \""
             << servers.back()->Url(raw ? "socket" : "rfc2217") << "\"\nspeed = 38400\n\n";
    }
    rack << "[[unit]]\nname = \"Gone\"\nport = \"rfc2217://gone.invalid:2001\"\n";
    rack.close();

    const RunResult r = RunCli("--rack " + dir + "/rack.toml store " + kvx + " --slots 0,4,9");

    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (int i = 0; i < 2; ++i)
        EXPECT_THAT(r.output, HasSubstr("Unit " + std::to_string(i + 1) + "  " + servers[i]->Url("rfc2217") +
                                        "  ok, KV200, 38400 baud, stored P0 P4 P9"));
    for (int i = 2; i < 4; ++i)
        EXPECT_THAT(r.output, HasSubstr("Unit " + std::to_string(i + 1) + "  " + servers[i]->Url("socket") +
                                        "  ok, KV200, speed set by the server, stored P0 P4 P9"));
    EXPECT_THAT(r.output, HasSubstr("Gone  rfc2217://gone.invalid:2001  FAILED: Cannot Open this COM port !"));
    EXPECT_THAT(r.output, HasSubstr("4 of 5 unit(s) succeeded"));
    for (const auto& sim : sims)
        EXPECT_THAT(StoredSlots(*sim), ElementsAre(0, 4, 9));

    // The same rack for a script: only the units asked for, as JSON.
    const RunResult j = RunCli("--rack " + dir + "/rack.toml --units 'Unit 2,Unit 3' --json recall 2");
    EXPECT_EQ(j.exitCode, 0) << j.output;
    const json out = json::parse(j.output, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << j.output;
    ASSERT_EQ(out["units"].size(), 2u);
    EXPECT_EQ(out["units"][0]["name"], "Unit 2");
    EXPECT_EQ(out["units"][0]["ok"], true);
    EXPECT_EQ(out["units"][0]["baud"], 38400);
    EXPECT_EQ(out["units"][1]["baud"], nullptr) << "a raw server's speed is its own";
    EXPECT_EQ(out["succeeded"], 2);
    EXPECT_EQ(sims[1]->State()["unitPreset"], 2);
    EXPECT_EQ(sims[0]->State()["unitPreset"], sims[3]->State()["unitPreset"]) << "units not named are left alone";
}

// A faulty rack file is refused whole, before any unit hears anything.
TEST_F(NetworkLink, FaultyRackFileSendsNothing)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    std::ofstream(dir + "/rack.toml") << "[[unit]]\nname = \"A\"\nport = \"" << sim.Link()
                                      << "\"\n[[unit]]\nname = \"B\"\nport = \"socket://127.0.0.1\"\n";

    const RunResult r = RunCli("--rack " + dir + "/rack.toml identify");

    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("rack.toml:6: bad port"));
    EXPECT_TRUE(sim.Received("identify").empty());
}

} // namespace
