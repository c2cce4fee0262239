// korvel-diagnostic --port DEV --report OUT against the simulated unit on a
// pseudo-terminal: the baud hunt from 2400 as the unit hears it, the report
// byte for byte, and the failures that must not pass for success.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/unitsim_process.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct RunResult {
    int exitCode = -1;
    std::string err;
};

class DiagProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("korvel_diag_e2e_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The headless report; no display is needed.
    RunResult Report(const std::string& device, const fs::path& out)
    {
        const fs::path errFile = dir / "stderr.txt";
        const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '") +
                                KORVEL_DIAG_PATH + "' --port '" + device + "' --report '" + out.string() + "' 2> '" +
                                errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadAll(errFile);
        return r;
    }

    fs::path WriteScenario(const std::string& json)
    {
        const fs::path p = dir / "scenario.json";
        std::ofstream(p) << json;
        return p;
    }

    static std::vector<int> IdentifyBauds(const UnitSimProcess& sim)
    {
        std::vector<int> bauds;
        for (const nlohmann::json& j : sim.Received("identify"))
            bauds.push_back(j.value("baud", 0));
        return bauds;
    }

    fs::path dir;
};

struct HuntCase {
    int unitBaud;
    std::vector<int> tried;
};

class DiagProgramHunt : public DiagProgram, public ::testing::WithParamInterface<HuntCase> {};

TEST_P(DiagProgramHunt, FindsTheUnitFromTwentyFourHundred)
{
    UnitSimProcess sim({"--unit-baud", std::to_string(GetParam().unitBaud)});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const RunResult r = Report(sim.Link(), dir / "r.txt");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(IdentifyBauds(sim), GetParam().tried);
    EXPECT_TRUE(fs::exists(dir / "r.txt"));
    // Only identify, software and query frames: the tool never writes.
    EXPECT_TRUE(sim.Received("write").empty());
}

INSTANTIATE_TEST_SUITE_P(Speeds, DiagProgramHunt,
                         ::testing::Values(HuntCase{2400, {2400}}, HuntCase{115200, {2400, 115200}},
                                           HuntCase{38400, {2400, 115200, 38400}}));

TEST_F(DiagProgram, ReportByteForByte)
{
    // Two logged errors, three flags, an amplifier name with a byte above 0x7F.
    const fs::path scenario = WriteScenario(R"({
      "unitType": "2", "software": "KV300 DSP 1.10", "textCodePage": "latin1",
      "amplifierName": "Salle Caf\u00e9 Nord", "presetFileName": "Tour.bin",
      "presets": [null, "Main L", null, null, null, null, null, null, null, "Test Tone"],
      "gainTrim": 37, "calibration": [-1.5, 0.0], "levelReference": [0.0, 0.0], "unitPreset": 2,
      "statusFlags": 1041, "modulation": 143,
      "totalOnTime": 3725, "onTimeBase": 125, "powerCycles": 12, "maxTemperature": 88,
      "errorLog": [
        {"code": 7, "systemTime": 3600, "errorTime": 61, "powerCycles": 12, "temperature1": 45,
         "temperature2": 47, "modulation": 100, "level": 37, "preset": 2, "occurrences": 3},
        {"code": 3, "systemTime": 90061, "errorTime": 7200, "powerCycles": 11, "temperature1": 30,
         "temperature2": 31, "modulation": 143, "level": 40, "preset": 1, "occurrences": 1}
      ]})");
    UnitSimProcess sim({"--scenario", scenario.string(), "--unit-baud", "115200"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const RunResult r = Report(sim.Link(), dir / "KorvelErr_0000.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string report = ReadAll(dir / "KorvelErr_0000.txt");

    // The first line holds the local time of saving.
    const std::size_t firstEnd = report.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_TRUE(
        std::regex_match(report.substr(0, firstEnd), std::regex(R"(Time Stamp =  \d\d-\d\d-\d\d   \d\d:\d\d:\d\d)")))
        << report.substr(0, firstEnd);

    const std::string expected =
        "\r\n"
        "=============================\r\n"
        "Amplifier Name=  Salle Caf\xE9 Nord\r\n"
        "\r\n"
        "System On Time= 1Hrs: 02Mins: 05Secs\r\n"
        "Power Cycles= 12\r\n"
        "Maximum Temperature= 88\xB0"
        "C\r\n"
        "=============================\r\n"
        "Amplifier Software Data A=  KV300 DSP 1.10\r\n"
        "Amplifier Software Data B=  Hardware=2-1. File= 133\r\n"
        "Calibration A= -1.5dB  B= +0.0dB\r\n"
        "Gain Trim= +37dB\r\n"
        "=============================\r\n"
        "Amplifier Errors:\r\n"
        "    Over Modulation Protection On\r\n"
        "    Temperature Sensor #1 Warning\r\n"
        "    General Amplifier FAILURE !!\r\n"
        "=============================\r\n"
        "Error 7  Occurs 3\r\n"
        "\tSystem Time 1Hrs: 00Mins: 00Secs\tError Time 0Hrs: 01Mins: 01Secs\tPower Cycles 12\r\n"
        "\tTemperature1= 45\xB0"
        "C\tTemperature2= 47\xB0"
        "C\r\n"
        "\tModulation= 69%\tLevel= -3dB\tPreset= 2\r\n"
        "-----------------------------\r\n"
        "Error 3  Occurs 1\r\n"
        "\tSystem Time 25Hrs: 01Mins: 01Secs\tError Time 2Hrs: 00Mins: 00Secs\tPower Cycles 11\r\n"
        "\tTemperature1= 30\xB0"
        "C\tTemperature2= 31\xB0"
        "C\r\n"
        "\tModulation= 100%\tLevel= 0dB\tPreset= 1\r\n"
        "-----------------------------\r\n"
        "Preset File Name=  Tour.bin\r\n"
        "    Preset 0 =                      \r\n"
        "    Preset 1 =  Main L\r\n"
        "    Preset 2 =                      \r\n"
        "    Preset 3 =                      \r\n"
        "    Preset 4 =                      \r\n"
        "    Preset 5 =                      \r\n"
        "    Preset 6 =                      \r\n"
        "    Preset 7 =                      \r\n"
        "    Preset 8 =                      \r\n"
        "    Preset 9 =  Test Tone\r\n"
        "============================= EOF =============================\r\n";
    EXPECT_EQ(report.substr(firstEnd), expected);
}

TEST_F(DiagProgram, AbsentUnitIsReportedAndWritesNoReport)
{
    // A unit at 57600 is not among the three speeds tried from 2400.
    UnitSimProcess sim({"--unit-baud", "57600"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const RunResult r = Report(sim.Link(), dir / "r.txt");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unit Not Found"), std::string::npos) << r.err;
    EXPECT_EQ(IdentifyBauds(sim), (std::vector<int>{2400, 115200, 38400}));
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
}

TEST_F(DiagProgram, MissingDeviceIsUnitNotFound)
{
    const RunResult r = Report((dir / "no-such-tty").string(), dir / "r.txt");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unit Not Found"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
}

TEST_F(DiagProgram, UnwritableReportFailsWithoutHarm)
{
    UnitSimProcess sim({"--unit-baud", "115200"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    // Both are found before the unit is polled: it hears nothing.
    const RunResult missingFolder = Report(sim.Link(), dir / "missing" / "r.txt");
    EXPECT_NE(missingFolder.exitCode, 0);
    EXPECT_EQ(missingFolder.err,
              "Cannot write the report to " + (dir / "missing" / "r.txt").string() + ": No such folder.\n");

    // A folder where the file should go is left alone.
    fs::create_directories(dir / "taken.txt" / "inside");
    const RunResult onFolder = Report(sim.Link(), dir / "taken.txt");
    EXPECT_NE(onFolder.exitCode, 0);
    EXPECT_NE(onFolder.err.find(": Not a regular file."), std::string::npos) << onFolder.err;
    EXPECT_TRUE(fs::is_directory(dir / "taken.txt" / "inside"));
    EXPECT_TRUE(sim.Received("identify").empty()) << "the unit was polled for a report that cannot be written";

    // An earlier report is replaced whole.
    std::ofstream(dir / "old.txt") << "previous report";
    const RunResult ok = Report(sim.Link(), dir / "old.txt");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ReadAll(dir / "old.txt").rfind("Time Stamp = ", 0), 0u);
}

// Every reply altered alike at byte 5 (the identify's hardware major
// version): the identify reply no longer ends in its sum, so it is asked for
// once more; the same bytes come again, which is how this unit answers, not
// noise on the line. It is a unit that makes no sums: found, its reply sums
// never looked at, its report made with what it sent.
TEST_F(DiagProgram, IdentifyAlteredAlikeTwiceIsTakenAsSent)
{
    UnitSimProcess sim({"--unit-baud", "115200", "--pace", "--corrupt-every", "1", "--corrupt-byte", "5"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const RunResult r = Report(sim.Link(), dir / "r.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadAll(dir / "r.txt").find(" Hardware=3-1."), std::string::npos);
    EXPECT_EQ(IdentifyBauds(sim), (std::vector<int>{2400, 115200, 115200}));
}

// The same unit at the pace of its line, garbling nothing: the report is made.
TEST_F(DiagProgram, PacedUnitGivesAWholeReport)
{
    UnitSimProcess sim({"--unit-baud", "38400", "--pace"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const RunResult r = Report(sim.Link(), dir / "r.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string report = ReadAll(dir / "r.txt");
    EXPECT_NE(report.find(" Hardware=2-1."), std::string::npos) << report;
    EXPECT_NE(report.find("EOF"), std::string::npos);
}

} // namespace
