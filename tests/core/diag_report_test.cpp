// The service report, byte for byte: single-byte text with CR LF line ends,
// the degree sign as 0xB0, texts from the unit as they came, the status and
// error-log blocks, and a save that never destroys a report on failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/unit_type.h"
#include "core/diag_fake_unit.h"
#include "diag/core/diag_report.h"
#include "diag/core/diag_session.h"

namespace {

// The stamp starts with a space, like those FormatReportTimeStamp returns, so each "Time Stamp = "
// line below shows two spaces before the date.
const std::string kStamp = " 15-12-26   05:11:01";

// Builds the ten preset lines the report ends with. With an empty array each line reads "
// Preset i = " followed by CR LF.
std::string PresetLines(const std::array<std::string, 10>& names)
{
    std::string out;
    for (int i = 0; i < 10; ++i)
        out += "    Preset " + std::to_string(i) + " = " + names[static_cast<std::size_t>(i)] + "\r\n";
    return out;
}

// A default snapshot with the port closed shows every zero value in its formatted form, and "No
// Connection" where the status block would be.
TEST(DiagReport, BeforeAnyConnect)
{
    const std::string expected = "Time Stamp =  15-12-26   05:11:01\r\n"
                                 "=============================\r\n"
                                 "Amplifier Name= \r\n"
                                 "\r\n"
                                 "System On Time= 0Hrs: 00Mins: 00Secs\r\n"
                                 "Power Cycles= 0\r\n"
                                 "Maximum Temperature= 0\xB0"
                                 "C\r\n"
                                 "=============================\r\n"
                                 "Amplifier Software Data A= \r\n"
                                 "Amplifier Software Data B= \r\n"
                                 "Calibration A= +0.0dB  B= +0.0dB\r\n"
                                 "Gain Trim= +0dB\r\n"
                                 "=============================\r\n"
                                 "No Connection\r\n"
                                 "=============================\r\n"
                                 "Error Log Empty\r\n"
                                 "Preset File Name= \r\n" +
                                 PresetLines({}) +
                                 "============================= EOF =============================\r\n";
    EXPECT_EQ(BuildDiagReport(UnitSnapshot{}, false, kStamp), expected);
}

TEST(DiagReport, NoFlagsWithThePortOpenIsOk)
{
    const std::string report = BuildDiagReport(UnitSnapshot{}, true, kStamp);
    // With the port open and no status flags set, the status block is the single OK line between
    // separators.
    EXPECT_NE(report.find("=\r\nAmplifier Status = OK\r\n=="), std::string::npos);
}

TEST(DiagReport, WorkedNumbers)
{
    UnitSnapshot s;
    s.calibration = {-1.5f, 0.0f};
    // 3725 s is 3600 + 2·60 + 5, so the report shows 1Hrs, 02Mins and 05Secs, with minutes and
    // seconds padded to two digits.
    s.totalOnTime = 3725;
    s.gainTrim = 34; // as received: the window shows it 40 lower, the report does not
    s.maxTemperature = 91;
    // An empty stamp still produces the "Time Stamp = " line. rfind at position 0 checks that the
    // report starts with it.
    const std::string report = BuildDiagReport(s, true, "");
    EXPECT_EQ(report.rfind("Time Stamp = \r\n", 0), 0u);
    // A positive or zero calibration is signed too: 0.0 prints as +0.0dB.
    EXPECT_NE(report.find("\r\nCalibration A= -1.5dB  B= +0.0dB\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nSystem On Time= 1Hrs: 02Mins: 05Secs\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nGain Trim= +34dB\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nMaximum Temperature= 91\xB0"
                          "C\r\n"),
              std::string::npos);
    // Every line ends CR LF; no bare LF anywhere.
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\n') {
            ASSERT_TRUE(i > 0 && report[i - 1] == '\r') << i;
        }
    }
}

TEST(DiagReport, UnitTextsAreWrittenAsTheyCame)
{
    UnitSnapshot s;
    // These are a byte above 0x7F and percent sequences. The expectations check that both reach
    // the report unchanged, neither re-encoded nor expanded as a format.
    s.amplifierName = " 100% Caf\xE9";
    s.presetNames[4] = " %s%n";
    const std::string report = BuildDiagReport(s, true, kStamp);
    EXPECT_NE(report.find("Amplifier Name=  100% Caf\xE9\r\n"), std::string::npos);
    EXPECT_NE(report.find("    Preset 4 =  %s%n\r\n"), std::string::npos);
}

TEST(DiagReport, TimeStampFormat)
{
    // Fixes the time zone so the expected strings do not depend on the machine running the test.
    // setenv and tzset are POSIX calls.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(FormatReportTimeStamp(0), " 01-01-70   00:00:00");
    EXPECT_EQ(FormatReportTimeStamp(1797311461), " 15-12-26   05:11:01");
}

// The whole chain: a unit with two logged errors, three flags and an
// amplifier name with a byte above 0x7F, read through the link, then saved.
class DiagReportFromUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.SetPort(&port);
        ResetDiagnosticLinkValues(link);
        // Baud 0 makes the fake unit answer at whatever speed the link tries.
        unit.baud = 0;
        unit.amplifierName = "Caf\xE9 Nord";
        unit.presetFileName = "Tour.bin";
        unit.presets[1] = "Main L";
        unit.settings = {37, 85, 100, 100, 100, 0, 2};
        unit.status = {0, 0, 143, 0x11, 0x04};
        // A total of 3725 s becomes "1Hrs: 02Mins: 05Secs", with 12 power cycles and a maximum of
        // 88 degrees.
        unit.SetOnTimes(3725, 125, 12, 88);
        // In field order this record holds code 7, system time 3600 s, error time 61 s, 12 cycles,
        // temperatures 45 and 47, modulation 100, level 37, preset 2 and 3 occurrences. In the
        // report that becomes 1Hrs, 0Hrs 01Mins 01Secs, Modulation= 69% and Level= -3dB (37 - 40).
        unit.SetRecord(0, {7, 3600, 61, 12, 45, 47, 100, 37, 2, 3});
        // A system time of 90061 s prints as 25Hrs: 01Mins: 01Secs, so hours are not wrapped at
        // 24. Modulation 143 prints as 100% and level 40 as 0dB.
        unit.SetRecord(1, {3, 90061, 7200, 11, 30, 31, 143, 40, 1, 1});
        unit.AttachTo(port);
    }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link{kDiagnosticLink};
    DiagFakeUnit unit;
    CDiagSession session{link};
};

// Only the two records set above appear in the error block. The other log slots are all zero and
// print nothing.
const char* const kFullReport =
    "Time Stamp =  15-12-26   05:11:01\r\n"
    "=============================\r\n"
    "Amplifier Name=  Caf\xE9 Nord\r\n"
    "\r\n"
    "System On Time= 1Hrs: 02Mins: 05Secs\r\n"
    "Power Cycles= 12\r\n"
    "Maximum Temperature= 88\xB0"
    "C\r\n"
    "=============================\r\n"
    "Amplifier Software Data A=  KV DSP 1.10\r\n"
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
    "    Preset 9 =                      \r\n"
    "============================= EOF =============================\r\n";

TEST_F(DiagReportFromUnit, ByteExact)
{
    // The report is built from what the session read through the scripted port, so a failed read
    // stops the test before the comparison.
    const ReadEverythingResult read = session.ReadEverything(0);
    ASSERT_TRUE(read.Ok()) << ReadEverythingText(read);
    EXPECT_EQ(BuildDiagReport(session.Snapshot(), session.PortOpen(), kStamp), kFullReport);
}

TEST_F(DiagReportFromUnit, SavedFileHoldsTheSameBytesAndAFailedSaveKeepsTheOldOne)
{
    const ReadEverythingResult read = session.ReadEverything(0);
    ASSERT_TRUE(read.Ok()) << ReadEverythingText(read);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvel_diag_report_test";
    // Any folder left by an earlier run is cleared first, so the file count below sees only this
    // run's files.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / kReportFileName).string();

    const std::string report = BuildDiagReport(session.Snapshot(), true, kStamp);
    ASSERT_TRUE(SaveDiagReport(path, report).Ok());
    // The file is read back in binary mode so that CR LF and the 0xB0 byte are compared exactly as
    // saved.
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, kFullReport);

    // A path whose folder does not exist cannot be written, and nothing is
    // left behind.
    EXPECT_EQ(SaveDiagReport((dir / "missing" / "r.txt").string(), report).status, SaveStatus::NoSuchFolder);
    // A folder in the place of the file: refused, the folder untouched.
    std::filesystem::create_directories(dir / "taken.txt");
    EXPECT_EQ(SaveDiagReport((dir / "taken.txt").string(), report).status, SaveStatus::NotRegularFile);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.txt"));
    // The only regular file left is the one successful save, so neither refused save left a
    // partial or temporary file behind.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(dir);
}

} // namespace
