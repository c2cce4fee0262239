// A port that cannot be opened, met by the programs themselves: korvel-cli's
// identify and store and korvel-diagnostic's report say "Cannot Open this COM
// port !" with the reason the system gave - a device that is not there, one
// that another program holds, one the user may not open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "comms/qt/qt_serial_port.h"
#include "support/run_shell.h"
#include "support/unitsim_process.h"

namespace {

using testing::HasSubstr;

// How the port is spoilt before the program runs.
enum class Spoil { Missing, HeldElsewhere, Forbidden };

struct PortErrorCase {
    const char* name;
    Spoil spoil;
    const char* reasonWords;
};

class PortErrors : public testing::TestWithParam<PortErrorCase> {
protected:
    void SetUp() override
    {
        // Readable by the unprivileged user the Forbidden case runs as.
        char tmpl[] = "/tmp/korvel-port-errors-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        chmod(dir.c_str(), 0755);
        kvx = dir + "/show.kvx";
        ASSERT_EQ(RunShell(std::string(KORVEL_CLI_PATH) + " new " + kvx).exitCode, 0);
        chmod(kvx.c_str(), 0644);

        switch (GetParam().spoil) {
        case Spoil::Missing: device = dir + "/no-such-tty"; break;
        case Spoil::HeldElsewhere:
            StartUnit();
            // This process holds the device, as a running Korveler would.
            holder.SetDeviceOverride(device);
            ASSERT_EQ(holder.Open(0, 38400), PortError::Ok);
            break;
        case Spoil::Forbidden:
            StartUnit();
            if (geteuid() == 0) {
                // Root opens anything: the program runs as "nobody" instead,
                // and the pseudo-terminal stays root's alone.
                runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
                if (RunShell("command -v setpriv").exitCode != 0)
                    GTEST_SKIP() << "setpriv is needed to run without root's rights";
                chmod(RealDevice().c_str(), 0600);
            } else {
                chmod(RealDevice().c_str(), 0);
            }
            break;
        }
    }
    void TearDown() override
    {
        holder.Close();
        sim.reset();
        RunShell("rm -rf " + dir);
    }
    void StartUnit()
    {
        sim = std::make_unique<UnitSimProcess>(std::vector<std::string>{"--unit-baud", "38400"});
        ASSERT_TRUE(sim->Started()) << sim->Error();
        device = sim->Link();
    }
    std::string RealDevice() const
    {
        std::array<char, 256> target{};
        const ssize_t n = readlink(device.c_str(), target.data(), target.size() - 1);
        return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : device;
    }
    RunResult RunProgram(const std::string& program, const std::string& arguments) const
    {
        return RunShell(runAs + program + " " + arguments);
    }
    void ExpectReason(const RunResult& r) const
    {
        EXPECT_EQ(r.exitCode == 0, false) << r.output;
        EXPECT_THAT(r.output, HasSubstr("Cannot Open this COM port !"));
        EXPECT_THAT(r.output, HasSubstr(GetParam().reasonWords));
    }

    std::string dir;
    std::string kvx;
    std::string device;
    std::string runAs;
    std::unique_ptr<UnitSimProcess> sim;
    QtSerialPort holder;
};

TEST_P(PortErrors, CliIdentifyAndStoreSayWhy)
{
    ExpectReason(RunProgram(KORVEL_CLI_PATH, "--port " + device + " identify"));
    const RunResult stored = RunProgram(KORVEL_CLI_PATH, "--port " + device + " store " + kvx + " --slots 1");
    ExpectReason(stored);
    if (sim) {
        EXPECT_TRUE(sim->Received("write").empty());
    }
}

TEST_P(PortErrors, DiagnosticReportSaysUnitNotFoundAndWhy)
{
    // The report's folder takes files from whoever runs the program, so the
    // early check of the report target passes and the port is what fails.
    const std::string outDir = dir + "/reports";
    ASSERT_EQ(mkdir(outDir.c_str(), 0777), 0);
    chmod(outDir.c_str(), 0777);
    const std::string out = outDir + "/report.txt";
    const RunResult r = RunProgram(KORVEL_DIAG_PATH, "--port " + device + " --report " + out);
    ExpectReason(r);
    EXPECT_THAT(r.output, HasSubstr("Unit Not Found"));
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no report is written";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PortErrors,
    testing::Values(PortErrorCase{"Missing", Spoil::Missing, "No such device"},
                    PortErrorCase{"HeldElsewhere", Spoil::HeldElsewhere, "in use by another program"},
                    PortErrorCase{"Forbidden", Spoil::Forbidden, "must be in the dialout group"}),
    [](const testing::TestParamInfo<PortErrorCase>& info) { return std::string(info.param.name); });

} // namespace

// QSerialPort wants an application object for its notifiers.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
