// The command lines of korvel-diagnostic, korvel-unitsim and korvel-cli run
// as black boxes: what they refuse (exit 2, before any window, port or file
// is touched), what they print for --version, and the --help of each program
// and of each korvel-cli command.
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

// The result of one run. exitCode stays -1 when the shell did not exit normally, for example when
// it was killed by a signal. out and err hold the whole captured standard output and standard
// error.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the file in binary mode, so line endings arrive exactly as the program wrote them. If the
// file cannot be opened, the stream fails and the result is an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes one shell word from any text by wrapping it in single quotes. Each single quote inside
// becomes '\'' (close the quote, add an escaped quote, reopen), so it's becomes 'it'\''s'. Spaces,
// dollar signs and wildcards then reach the program literally.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test gets a scratch folder for captured output and for files the programs must or must not
// write. remove_all runs before create_directories so that leftovers from an earlier run with the
// same process id cannot decide a test.
class ProgramArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name carries the process id, so test binaries running at the same time get
        // separate folders. Tests in one process reuse the same folder, which SetUp empties and
        // TearDown removes around each test.
        m_dir = fs::temp_directory_path() / ("korvel_args_e2e_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Without a display, and bounded in time: a program that wrongly went on
    // to open its window or serve its line ends as a time-out (124), not a hang.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& args) const
    {
        // Every argument is quoted separately, so each one reaches the program as exactly one
        // argument. Standard output and standard error go to two files in the scratch folder, and
        // each run overwrites what the previous run left there.
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 20 " + Quoted(program);
        for (const std::string& a : args)
            cmd += " " + Quoted(a);
        cmd += " > " + Quoted((m_dir / "out.txt").string()) + " 2> " + Quoted((m_dir / "err.txt").string());
        // std::system returns a wait status, not the exit code itself. The exit code of timeout,
        // 124 when it stops the program, comes through WEXITSTATUS like any other exit code.
        const int status = std::system(cmd.c_str());
        ProgramRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(m_dir / "out.txt");
        r.err = ReadAll(m_dir / "err.txt");
        return r;
    }

    // Names a file inside the scratch folder; the file need not exist.
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// label becomes the suffix of the test's name through the lambda at the end of the instantiation,
// so each label must be unique and made of letters and digits only.
struct RefusedCase {
    const char* label;
    std::vector<std::string> args; // "OUT" is replaced by a report path that must stay unwritten
};

class DiagRefusesTest : public ProgramArgs, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DiagRefusesTest, ExitsTwoWithAMessageAndWritesNothing)
{
    // The OUT placeholder is replaced in a copy, so the shared parameter stays unchanged for
    // gtest's own printing.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "OUT")
            a = PathOf("report.txt");
    const ProgramRun r = Run(KORVEL_DIAG_PATH, args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("usage: korvel-diagnostic"), std::string::npos) << r.err;
    // SetUp left the folder empty, so a report file here can only have been written by the program
    // before it refused.
    EXPECT_FALSE(fs::exists(PathOf("report.txt")));
}

// The cases cover an unknown option, a misspelt option, a bare operand, a repeated option, and an
// option with no value. PortWithoutReport shows that --port alone is refused, and -platform
// without its value is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Diag, DiagRefusesTest,
    ::testing::Values(RefusedCase{"UnknownOption", {"--frobnicate"}},
                      RefusedCase{"UnknownOptionBesideAReport",
                                  {"--port", "/dev/null", "--report", "OUT", "--verbose"}},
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
    // The second list mixes a double-dash Qt option with its value, a flag with no value, and the
    // -style=Fusion form.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-platform", "offscreen", "--help"},
          std::vector<std::string>{"--platform", "offscreen", "-reverse", "-style=Fusion", "--help"}}) {
        const ProgramRun r = Run(KORVEL_DIAG_PATH, args);
        // The failure message names the first two arguments, so the report shows which of the two
        // lists failed.
        EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_NE(r.out.find("usage: korvel-diagnostic"), std::string::npos) << r.out;
    }
}

TEST_F(ProgramArgs, UnitsimVersionPrintsTheProjectVersion)
{
    // Compares the whole of standard output, so any extra line or missing newline fails.
    // KORVEL_PROJECT_VERSION must be a string literal for the + to compile.
    const ProgramRun r = Run(KORVEL_UNITSIM_PATH, {"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string("korvel-unitsim ") + KORVEL_PROJECT_VERSION + "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// mentions are substrings searched for anywhere in standard output. Their order is not checked,
// and "--slot" is also found inside "--slots".
struct HelpCase {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> mentions; // the options (and operands) of that command line
};

class HelpTest : public ProgramArgs, public ::testing::WithParamInterface<HelpCase> {};

// --help answers with exit 0 on standard output, where a pager or grep reads
// it, as the manual pages say, and names every option the program or command
// takes.
TEST_P(HelpTest, ExitsZeroAndNamesEveryOption)
{
    const ProgramRun r = Run(GetParam().program, GetParam().args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    for (const std::string& word : GetParam().mentions)
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from:\n" << r.out;
}

// Covers the long and short help of each program and the help of each korvel-cli command. -h is
// used for build, and one case puts the command's help after top-level options.
INSTANTIATE_TEST_SUITE_P(
    Programs, HelpTest,
    ::testing::Values(
        HelpCase{"Cli", KORVEL_CLI_PATH, {"--help"}, {"new",           "show",       "--json",  "response", "--slot",
                                                      "--output",      "--realised", "--phase", "--sum",    "frames",
                                                      "build",         "--slots",    "--out",   "--port",   "--baud",
                                                      "identify",      "send",       "store",   "recall",   "--version",
                                                      "--reply-margin"}},
        HelpCase{"CliShort", KORVEL_CLI_PATH, {"-h"}, {"show", "--json", "--port", "--version"}},
        HelpCase{"CliNew", KORVEL_CLI_PATH, {"new", "--help"}, {"OUT.kvx", "--help"}},
        HelpCase{"CliShow", KORVEL_CLI_PATH, {"show", "--help"}, {"FILE.kvx", "--json", "--help"}},
        HelpCase{"CliResponse",
                 KORVEL_CLI_PATH,
                 {"response", "--help"},
                 {"FILE.kvx", "--slot", "--output", "--realised", "--phase", "--sum", "--help"}},
        HelpCase{"CliFrames", KORVEL_CLI_PATH, {"frames", "--help"}, {"FILE.kvx", "--slot", "--help"}},
        HelpCase{"CliBuild", KORVEL_CLI_PATH, {"build", "-h"}, {"FILE.kvx", "--slots", "--out", "--help"}},
        HelpCase{
            "CliIdentify", KORVEL_CLI_PATH, {"identify", "--help"}, {"--port", "--baud", "--reply-margin", "--help"}},
        HelpCase{"CliSend", KORVEL_CLI_PATH, {"send", "--help"}, {"FILE.kvx", "--slot", "--port", "--baud"}},
        HelpCase{"CliStore", KORVEL_CLI_PATH, {"store", "--help"}, {"FILE.kvx", "--slots", "--port", "--baud"}},
        HelpCase{"CliRecall", KORVEL_CLI_PATH, {"recall", "--help"}, {"1 to 10", "--port", "--baud"}},
        // A command's help wins over the rest of its line, which is not checked.
        HelpCase{"CliSendBesidePort", KORVEL_CLI_PATH, {"--port", "/nonexistent", "send", "--help"}, {"--slot"}},
        HelpCase{"Unitsim",
                 KORVEL_UNITSIM_PATH,
                 {"--help"},
                 {"--link", "--scenario", "--unit-type", "--unit-baud", "--log", "--state", "--pace", "--drop-every",
                  "--corrupt-every", "--corrupt-byte", "--stray-every", "--late-every", "--late-ms", "--hangup-after",
                  "--reply-sums", "--loose-replies", "--version"}},
        HelpCase{"UnitsimShort", KORVEL_UNITSIM_PATH, {"-h"}, {"--link", "--pace"}},
        HelpCase{
            "Diag", KORVEL_DIAG_PATH, {"--help"}, {"usage: korvel-diagnostic", "--port", "--report", "--reply-margin"}},
        HelpCase{"DiagShort", KORVEL_DIAG_PATH, {"-h"}, {"--port", "--report"}}),
    [](const auto& info) { return std::string(info.param.label); });

// says is the text that follows "korvel-unitsim: " on the first line of standard error.
struct UnitsimRefusedCase {
    const char* label;
    std::vector<std::string> args;
    const char* says; // the whole error line
};

class UnitsimRefusesTest : public ProgramArgs, public ::testing::WithParamInterface<UnitsimRefusedCase> {};

// Refused before the pseudo-terminal is made: nothing on standard output.
TEST_P(UnitsimRefusesTest, ExitsTwoAndSaysWhy)
{
    const ProgramRun r = Run(KORVEL_UNITSIM_PATH, GetParam().args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // find('\n') + 1 keeps the first line with its newline; later lines are ignored. With no
    // newline at all, npos + 1 wraps to 0, substr returns an empty string and the comparison
    // fails.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), std::string("korvel-unitsim: ") + GetParam().says + "\n");
}

// Negative values, values above the limit and values with units all give the same "needs a whole
// number" message. A bare operand such as ttyS0 is reported as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Unitsim, UnitsimRefusesTest,
    ::testing::Values(
        UnitsimRefusedCase{"UnknownOption", {"--frobnicate"}, "unknown option --frobnicate"},
        UnitsimRefusedCase{
            "UnknownSumRule", {"--reply-sums", "crc"}, "--reply-sums takes plain, write, zero or random"},
        UnitsimRefusedCase{"StrayArgument", {"ttyS0"}, "unknown option ttyS0"},
        UnitsimRefusedCase{"NumberWithoutValue", {"--drop-every"}, "--drop-every needs a whole number"},
        UnitsimRefusedCase{"NotANumber", {"--late-ms", "3s"}, "--late-ms needs a whole number"},
        UnitsimRefusedCase{"Negative", {"--stray-every", "-1"}, "--stray-every needs a whole number"},
        UnitsimRefusedCase{"AboveTheLimit", {"--unit-baud", "100000001"}, "--unit-baud needs a whole number"},
        UnitsimRefusedCase{"TextWithoutValue", {"--link"}, "--link needs a value"},
        UnitsimRefusedCase{"GivenTwice", {"--drop-every", "1", "--drop-every", "2"}, "--drop-every given twice"},
        UnitsimRefusedCase{
            "TwoCharacterUnitType", {"--unit-type", "12"}, "--unit-type takes one character, such as 1 or 2"}),
    [](const auto& info) { return std::string(info.param.label); });

// A case that lists only four fields gets the default exitCode of 2 from the member initializer.
struct MarginRefusedCase {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    const char* says; // the error line, after the program's name
    int exitCode = 2; // 3 for --check, UNKNOWN to a monitoring system like its other refusals
};

class ReplyMarginRefusesTest : public ProgramArgs, public ::testing::WithParamInterface<MarginRefusedCase> {};

// A reply margin outside 0..2000 ms, or no number, is refused by each
// program before any port, window or file is opened.
TEST_P(ReplyMarginRefusesTest, ExitsTwoAndSaysWhy)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "RACK")
            a = PathOf("rack.toml");
    // The rack file is written for every case, even those that do not name it. The temporary
    // stream is flushed and closed at the end of this statement, before Run starts the program.
    std::ofstream(PathOf("rack.toml")) << "[[unit]]\nname = \"amp\"\nport = \"/dev/null\"\n";
    const ProgramRun r = Run(GetParam().program, args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The program's file name, without its folder, is the expected prefix: for a path ending in
    // korvel-cli, the line must start with "korvel-cli: ".
    const std::string name = fs::path(GetParam().program).filename().string();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), name + ": " + GetParam().says + "\n") << r.err;
}

// One message covers values out of range, non-numbers, fractions and a missing value alike.
constexpr const char* kMarginRange = "--reply-margin takes 0 to 2000 (milliseconds)";

// The cases put the margin both before and after the command, alone and beside --port, --rack,
// --check and --watch. Only the --check cases expect exit code 3.
INSTANTIATE_TEST_SUITE_P(
    Programs, ReplyMarginRefusesTest,
    ::testing::Values(
        MarginRefusedCase{"CliAboveTheLimit",
                          KORVEL_CLI_PATH,
                          {"--reply-margin", "2001", "--port", "/dev/null", "identify"},
                          kMarginRange},
        MarginRefusedCase{
            "CliNegative", KORVEL_CLI_PATH, {"identify", "--port", "/dev/null", "--reply-margin", "-1"}, kMarginRange},
        MarginRefusedCase{"CliNotANumber",
                          KORVEL_CLI_PATH,
                          {"--reply-margin", "fast", "--port", "/dev/null", "recall", "1"},
                          kMarginRange},
        MarginRefusedCase{
            "CliFraction", KORVEL_CLI_PATH, {"--reply-margin", "1.5", "--port", "/dev/null", "identify"}, kMarginRange},
        MarginRefusedCase{
            "CliRack", KORVEL_CLI_PATH, {"--rack", "RACK", "--reply-margin", "99999", "identify"}, kMarginRange},
        MarginRefusedCase{"CliTwice",
                          KORVEL_CLI_PATH,
                          {"--reply-margin", "1", "--reply-margin", "2", "--port", "/dev/null", "identify"},
                          "--reply-margin given twice"},
        MarginRefusedCase{"DiagAboveTheLimit", KORVEL_DIAG_PATH, {"--reply-margin", "2001"}, kMarginRange},
        MarginRefusedCase{"DiagWithoutValue",
                          KORVEL_DIAG_PATH,
                          {"--port", "/dev/null", "--report", "OUT", "--reply-margin"},
                          kMarginRange},
        MarginRefusedCase{"DiagCheckAboveTheLimit",
                          KORVEL_DIAG_PATH,
                          {"--check", "--port", "/dev/null", "--reply-margin", "2001"},
                          kMarginRange,
                          3},
        MarginRefusedCase{"DiagCheckNegative",
                          KORVEL_DIAG_PATH,
                          {"--reply-margin", "-5", "--check", "--port", "/dev/null"},
                          kMarginRange,
                          3},
        MarginRefusedCase{"DiagCheckWithoutValue",
                          KORVEL_DIAG_PATH,
                          {"--check", "--port", "/dev/null", "--reply-margin"},
                          kMarginRange,
                          3},
        MarginRefusedCase{"DiagCheckTwice",
                          KORVEL_DIAG_PATH,
                          {"--check", "--port", "/dev/null", "--reply-margin", "1", "--reply-margin", "1"},
                          "--reply-margin given twice",
                          3},
        MarginRefusedCase{
            "DiagWatchNotANumber", KORVEL_DIAG_PATH, {"--watch", "RACK", "--reply-margin", "soon"}, kMarginRange},
        MarginRefusedCase{
            "DiagWatchFraction", KORVEL_DIAG_PATH, {"--reply-margin", "0.5", "--watch", "RACK"}, kMarginRange},
        MarginRefusedCase{
            "DiagWatchWithoutValue", KORVEL_DIAG_PATH, {"--watch", "RACK", "--reply-margin"}, kMarginRange},
        MarginRefusedCase{"KorvelerAboveTheLimit", KORVELER_PATH, {"--reply-margin", "2001"}, kMarginRange},
        MarginRefusedCase{"KorvelerNotANumber", KORVELER_PATH, {"--reply-margin", "0x10"}, kMarginRange},
        MarginRefusedCase{"KorvelerWithoutValue", KORVELER_PATH, {"--reply-margin"}, kMarginRange}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
