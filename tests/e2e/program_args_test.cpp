// The command lines of korvel-diagnostic and korvel-unitsim run as black
// boxes: what they refuse (exit 2, before any window, port or file is
// touched) and what they print for --version.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ProgramArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("korvel_args_e2e_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Without a display, and bounded in time: a program that wrongly went on
    // to open its window or serve its line ends as a time-out (124), not a hang.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& args) const
    {
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 " + Quoted(program);
        for (const std::string& a : args)
            cmd += " " + Quoted(a);
        cmd += " > " + Quoted((m_dir / "out.txt").string()) + " 2> " + Quoted((m_dir / "err.txt").string());
        const int status = std::system(cmd.c_str());
        ProgramRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(m_dir / "out.txt");
        r.err = ReadAll(m_dir / "err.txt");
        return r;
    }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

struct RefusedCase {
    const char* label;
    std::vector<std::string> args; // "OUT" is replaced by a report path that must stay unwritten
};

class DiagRefusesTest : public ProgramArgs, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DiagRefusesTest, ExitsTwoWithAMessageAndWritesNothing)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "OUT")
            a = PathOf("report.txt");
    const ProgramRun r = Run(KORVEL_DIAG_PATH, args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("usage: korvel-diagnostic"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(PathOf("report.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Diag, DiagRefusesTest,
    ::testing::Values(RefusedCase{"UnknownOption", {"--frobnicate"}},
                      RefusedCase{"UnknownOptionBesideAReport", {"--port", "/dev/null", "--report", "OUT", "--verbose"}},
                      RefusedCase{"MisspeltReport", {"--port", "/dev/null", "--reprot", "OUT"}},
                      RefusedCase{"StrayArgument", {"report.txt"}},
                      RefusedCase{"PortTwice", {"--port", "/dev/null", "--port", "/dev/null", "--report", "OUT"}},
                      RefusedCase{"ReportTwice", {"--port", "/dev/null", "--report", "OUT", "--report", "OUT"}},
                      RefusedCase{"PortWithoutValue", {"--port"}},
                      RefusedCase{"PortWithoutReport", {"--port", "/dev/null"}},
                      RefusedCase{"QtOptionWithoutValue", {"-platform"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Qt's own window options stay accepted, with their values: --help after
// them still answers (and opens no window).
TEST_F(ProgramArgs, DiagLeavesQtsOwnOptionsToQt)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-platform", "offscreen", "--help"},
          std::vector<std::string>{"--platform", "offscreen", "-reverse", "-style=Fusion", "--help"}}) {
        const ProgramRun r = Run(KORVEL_DIAG_PATH, args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_NE(r.err.find("usage: korvel-diagnostic"), std::string::npos) << r.err;
    }
}

TEST_F(ProgramArgs, UnitsimVersionPrintsTheProjectVersion)
{
    const ProgramRun r = Run(KORVEL_UNITSIM_PATH, {"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string("korvel-unitsim ") + KORVEL_PROJECT_VERSION + "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

} // namespace
