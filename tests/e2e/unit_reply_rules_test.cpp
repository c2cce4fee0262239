// Every unit the protocol allows, against korvel-cli and korvel-diagnostic run
// as programs: units that sum their replies as the write frames do, that put
// 0 or any byte in the last byte, that fill bytes 3 to 6 of their query
// replies with anything, at the line's pace or not. Each is found, takes
// every port command, and reads into the same report as a unit that sums
// plainly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_shell.h"
#include "support/unitsim_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

RunResult RunCli(const std::string& arguments) { return RunShell(std::string(KORVEL_CLI_PATH) + " " + arguments); }

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A unit with something in every field of the report.
constexpr const char* kScenario = R"({
  "unitType": "1", "software": "KV200 DSP 2.04", "amplifierName": "Front of House",
  "presetFileName": "Arena.bin",
  "presets": ["Speech", null, "Band", null, null, null, null, null, null, "Pink"],
  "levels": [90, 200], "temperatures": [41, 44],
  "gainTrim": 42, "calibration": [1.5, -0.5], "levelReference": [-2.0, 0.0], "unitPreset": 3,
  "statusFlags": 1025, "modulation": 100,
  "totalOnTime": 90061, "onTimeBase": 61, "powerCycles": 17, "maxTemperature": 77,
  "errorLog": [
    {"code": 4, "systemTime": 7200, "errorTime": 30, "powerCycles": 16, "temperature1": 50,
     "temperature2": 52, "modulation": 120, "level": 44, "preset": 3, "occurrences": 2},
    {"code": 9, "systemTime": 86400, "errorTime": 10, "powerCycles": 17, "temperature1": 60,
     "temperature2": 61, "modulation": 143, "level": 40, "preset": 1, "occurrences": 5}
  ]})";

struct UnitKind {
    const char* name;
    std::vector<std::string> args;
    bool sumsChecked; // what identify tells of the unit's reply sums
};

// The report without its first line, which holds the time of saving.
std::string ReportBody(const std::string& report)
{
    const std::size_t firstEnd = report.find("\r\n");
    return firstEnd == std::string::npos ? report : report.substr(firstEnd);
}

class UnitPrograms : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-reply-rules-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        scenario = dir / "scenario.json";
        std::ofstream(scenario) << kScenario;
        kvx = (dir / "show.kvx").string();
        const RunResult made = RunCli("new " + kvx);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> SimArgs(const std::vector<std::string>& more) const
    {
        std::vector<std::string> args{"--scenario", scenario.string(), "--unit-baud", "38400"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // korvel-diagnostic --report: the exit code, its standard error and the report.
    int Report(const std::string& device, std::string& err, std::string& report)
    {
        const fs::path out = dir / "report.txt";
        const fs::path errFile = dir / "stderr.txt";
        fs::remove(out);
        const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '") +
                                KORVEL_DIAG_PATH + "' --port '" + device + "' --report '" + out.string() + "' 2> '" +
                                errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        err = ReadAll(errFile);
        report = ReadAll(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The report of a unit that sums its replies plainly, read once for all kinds.
    std::string ReferenceReport()
    {
        static std::string reference;
        if (reference.empty()) {
            UnitSimProcess sim(SimArgs({}), false);
            EXPECT_TRUE(sim.Started()) << sim.Error();
            std::string err;
            std::string report;
            EXPECT_EQ(Report(sim.Link(), err, report), 0) << err;
            reference = ReportBody(report);
        }
        return reference;
    }

    fs::path dir;
    fs::path scenario;
    std::string kvx;
};

class UnitReplyRules : public UnitPrograms, public testing::WithParamInterface<UnitKind> {};

TEST_P(UnitReplyRules, EveryPortCommandWorks)
{
    const UnitKind& kind = GetParam();
    UnitSimProcess sim(SimArgs(kind.args));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string port = "--port " + sim.Link() + " ";

    // Found after the speed search from 9600 (9600, 115200, 38400).
    const RunResult identified = RunCli(port + "--baud 9600 identify");
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    EXPECT_THAT(identified.output, HasSubstr("IdentifyResult Ok, unit type \"1\" (KV200), 38400 baud"));
    EXPECT_THAT(identified.output, HasSubstr(kind.sumsChecked ? "reply sums: checked" : "reply sums: not checked"));

    const RunResult sent = RunCli(port + "--baud 38400 send " + kvx + " --slot 0");
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    EXPECT_THAT(sent.output, HasSubstr("29 of 29 frame(s) acknowledged"));

    const RunResult stored = RunCli(port + "--baud 38400 store " + kvx + " --slots 2,5");
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_THAT(stored.output, HasSubstr("P2 stored"));
    EXPECT_THAT(stored.output, HasSubstr("P5 stored"));

    const RunResult recalled = RunCli(port + "--baud 38400 recall 3");
    EXPECT_EQ(recalled.exitCode, 0) << recalled.output;
    EXPECT_THAT(recalled.output, HasSubstr("Recall of unit preset 3 acknowledged"));

    const json state = sim.State();
    EXPECT_EQ(state["presets"][2]["name"], "Preset 2        ");
    EXPECT_EQ(state["presets"][5]["name"], "Preset 5        ");
    EXPECT_EQ(state["unitPreset"], 3);
}

TEST_P(UnitReplyRules, ReportEqualsThatOfAPlainUnit)
{
    const UnitKind& kind = GetParam();
    const std::string reference = ReferenceReport();
    ASSERT_THAT(reference, HasSubstr("Front of House"));
    ASSERT_THAT(reference, HasSubstr("Power Cycles= 17"));

    UnitSimProcess sim(SimArgs(kind.args), false);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    std::string err;
    std::string report;
    ASSERT_EQ(Report(sim.Link(), err, report), 0) << err;
    EXPECT_EQ(ReportBody(report), reference);
    // Found from 2400 after the speed search, and every query asked once:
    // no reply was refused. A unit that sums its replies has its error log,
    // the first reply long enough for the two sums to differ, asked twice.
    // A unit whose identify reply does not end in its sum is asked once more.
    EXPECT_EQ(sim.Received("identify").size(), kind.sumsChecked ? 3u : 4u);
    EXPECT_EQ(sim.Received("query").size(), kind.sumsChecked ? 19u : 18u)
        << "ten preset names, two long names and six other queries";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnitReplyRules,
    testing::Values(UnitKind{"Plain", {}, true}, UnitKind{"WriteRule", {"--reply-sums", "write"}, true},
                    UnitKind{"WriteRulePaced", {"--reply-sums", "write", "--pace"}, true},
                    UnitKind{"Zero", {"--reply-sums", "zero"}, false},
                    UnitKind{"Random", {"--reply-sums", "random"}, false},
                    UnitKind{"LooseZeroPaced", {"--loose-replies", "--reply-sums", "zero", "--pace"}, false},
                    UnitKind{"LooseWrite", {"--loose-replies", "--reply-sums", "write"}, true},
                    UnitKind{"LooseRandomPaced", {"--loose-replies", "--reply-sums", "random", "--pace"}, false}),
    [](const testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

// A summing unit whose every third reply has one byte changed on the line:
// korvel-diagnostic's report never holds a value the unit did not send; it
// either reports every field right or names the query it could not read.
struct LineFault {
    const char* name;
    int byte;
};

using NoisyLine = UnitPrograms;

TEST_F(NoisyLine, ReportNeverHoldsAWrongValue)
{
    const std::string reference = ReferenceReport();
    const LineFault faults[] = {{"GroupHeader", 7}, {"Body", 9}, {"LateBody", 12}, {"Sum", 1000}};
    for (const LineFault& f : faults) {
        SCOPED_TRACE(f.name);
        UnitSimProcess sim(SimArgs({"--corrupt-every", "3", "--corrupt-byte", std::to_string(f.byte)}), false);
        ASSERT_TRUE(sim.Started()) << sim.Error();
        std::string err;
        std::string report;
        const int rc = Report(sim.Link(), err, report);
        if (rc == 0) {
            EXPECT_EQ(ReportBody(report), reference);
        } else {
            EXPECT_EQ(rc, 1) << "a unit that fails is exit 1; 2 is for usage errors";
            EXPECT_THAT(err, HasSubstr("No reply to ")) << err;
            EXPECT_TRUE(report.empty());
        }
    }
}

} // namespace
