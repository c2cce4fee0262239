// korvel-diagnostic --watch and --check against simulated units whose state
// changes on a short time scale: a temperature ramp across both thresholds,
// a fault that comes and goes, a unit that falls silent and answers again, a
// port that appears late and a day log on a full disk. What it writes is read
// by the real readers: Debian's node exporter scrapes the text files and
// promtool lints them, both started here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_shell.h"
#include "support/unitsim_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNodeExporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* kPromtool = "/usr/bin/promtool";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program started for the test with its standard error in a file; SIGTERM
// and a wait when it goes.
class Process {
public:
    Process(std::vector<std::string> args, const fs::path& errFile)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { Stop(); }
    bool Started() const { return m_pid > 0; }
    void Signal(int s) const
    {
        if (m_pid > 0)
            kill(m_pid, s);
    }
    pid_t Pid() const { return m_pid; }
    // SIGTERM, then the exit status (-1 when it had to be killed).
    int Stop()
    {
        if (m_pid <= 0)
            return m_status;
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return m_status = -1;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// GET /metrics from the exporter; empty when it does not answer.
std::string Scrape(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string body;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buf[65536];
            for (ssize_t n; (n = read(s, buf, sizeof buf)) > 0;)
                body.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(s);
    const auto start = body.find("\r\n\r\n");
    return start == std::string::npos ? std::string() : body.substr(start + 4);
}

// Every event of a day-log folder, in order.
std::vector<std::string> DayLogEvents(const fs::path& folder)
{
    std::vector<std::string> out;
    if (!fs::is_directory(folder))
        return out;
    std::vector<fs::path> days;
    for (const auto& e : fs::directory_iterator(folder))
        days.push_back(e.path());
    std::sort(days.begin(), days.end());
    for (const fs::path& day : days) {
        std::ifstream in(day);
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("event"))
                out.push_back(j["event"].get<std::string>());
        }
    }
    return out;
}

class Watch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-watch-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "prom");
    }
    void TearDown() override { fs::remove_all(dir); }

    // extra: more simulator options.
    std::unique_ptr<UnitSimProcess> Sim(const std::string& scenario, std::vector<std::string> extra = {})
    {
        const fs::path p = dir / ("scenario" + std::to_string(++m_scenarios) + ".json");
        std::ofstream(p) << scenario;
        extra.insert(extra.begin(), {"--scenario", p.string()});
        auto sim = std::make_unique<UnitSimProcess>(extra, false);
        EXPECT_TRUE(sim->Started()) << sim->Error();
        return sim;
    }

    fs::path dir;

private:
    int m_scenarios = 0;
};

TEST_F(Watch, EventsEachOnceFilesReadByNodeExporterAndPromtool)
{
    if (!fs::exists(kNodeExporter) || !fs::exists(kPromtool))
        GTEST_SKIP() << "prometheus-node-exporter and promtool are needed (tools/install-deps.sh)";
    // Seconds since each simulator started.
    auto ramp = Sim(R"({"temperatures": [60, 58], "timeline": [
        {"at": 1.5, "temperatures": [77, 60]}, {"at": 2.5, "temperatures": [72, 60]},
        {"at": 3.5, "temperatures": [76, 60]}, {"at": 4.5, "temperatures": [68, 60]}]})");
    auto fault = Sim(R"({"timeline": [{"at": 1.5, "statusFlags": 2}, {"at": 3.0, "statusFlags": 0},
        {"at": 3.5, "errorLog": [{"code": 7, "systemTime": 60, "powerCycles": 42, "occurrences": 1}]}]})");
    auto vanish = Sim(R"({"timeline": [{"at": 1.5, "silent": true}, {"at": 5.0, "silent": false}]})");
    auto late = Sim(R"({})");
    auto full = Sim(R"({})");
    const fs::path latePort = dir / "ttyLate";
    // A day file of today on the device that is always full.
    const std::time_t now = std::time(nullptr);
    char today[32];
    std::strftime(today, sizeof today, "%Y-%m-%d.jsonl", std::gmtime(&now));
    fs::create_directories(dir / "logs" / "full_disk");
    fs::create_symlink("/dev/full", dir / "logs" / "full_disk" / today);

    std::ofstream(dir / "rack.toml") << "[alerts]\ntemperature_warn = 75\ntemperature_clear = 70\n"
                                     << "[[unit]]\nname = \"Ramp\"\nport = \"" << ramp->Link() << "\"\nspeed = 38400\n"
                                     << "[[unit]]\nname = \"Fault\"\nport = \"" << fault->Link()
                                     << "\"\nspeed = 38400\n"
                                     << "[[unit]]\nname = \"Vanish\"\nport = \"" << vanish->Link()
                                     << "\"\nspeed = 38400\n"
                                     << "[[unit]]\nname = \"Late\"\nport = \"" << latePort.string()
                                     << "\"\nspeed = 38400\n"
                                     << "[[unit]]\nname = \"Full Disk\"\nport = \"" << full->Link() << "\"\n";
    const fs::path events = dir / "events.txt";
    const fs::path recorder = dir / "record-event";
    std::ofstream(recorder) << "#!/bin/sh\necho \"$1 $2\" >> '" << events.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);

    Process watch({KORVEL_DIAG_PATH, "--watch", (dir / "rack.toml").string(), "--textfile-dir", (dir / "prom").string(),
                   "--log-dir", (dir / "logs").string(), "--interval", "0.1", "--retry", "0.2", "--log-interval", "0",
                   "--on-event", recorder.string()},
                  dir / "watch.err");
    ASSERT_TRUE(watch.Started());
    const int port = FreeLoopbackPort();
    Process exporter({kNodeExporter, "--collector.disable-defaults", "--collector.textfile",
                      "--collector.textfile.directory=" + (dir / "prom").string(),
                      "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                     dir / "exporter.err");
    ASSERT_TRUE(exporter.Started());

    std::this_thread::sleep_for(1500ms);
    fs::create_symlink(late->Device(), latePort); // the late unit's port appears

    const std::map<std::string, std::vector<std::string>> expected{
        {"ramp", {"temperature_high", "temperature_normal"}},
        {"fault", {"fault_set", "fault_cleared", "error_log_new"}},
        {"vanish", {"unit_lost", "unit_found"}},
        {"late", {"unit_lost", "unit_found"}},
    };
    const auto allThere = [&] {
        for (const auto& [unit, list] : expected)
            if (DayLogEvents(dir / "logs" / unit).size() < list.size())
                return false;
        return true;
    };
    for (int i = 0; i < 300 && !allThere(); ++i)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(600ms); // room for a second report, which must not come

    // The node exporter serves every unit, and found nothing wrong with the files.
    std::string metrics;
    for (int i = 0; i < 100 && metrics.find("korvel_up") == std::string::npos; ++i) {
        metrics = Scrape(port);
        if (metrics.find("korvel_up") == std::string::npos)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(metrics.find("node_textfile_scrape_error 0"), std::string::npos) << metrics;
    for (const char* unit : {"Ramp", "Fault", "Vanish", "Late", "Full Disk"})
        EXPECT_NE(metrics.find(std::string("korvel_up{unit=\"") + unit + "\"} 1"), std::string::npos) << unit;
    EXPECT_NE(metrics.find("korvel_status_flag_latched{bit=\"1\",name=\"DC Protection On\",unit=\"Fault\"} 1"),
              std::string::npos)
        << "the fault has gone but stays latched";
    EXPECT_NE(metrics.find("korvel_temperature_celsius{sensor=\"1\",unit=\"Ramp\"} 68"), std::string::npos);
    for (const auto& file : fs::directory_iterator(dir / "prom")) {
        const RunResult lint = RunShell(std::string(kPromtool) + " check metrics < '" + file.path().string() + "'");
        EXPECT_EQ(lint.exitCode, 0) << file.path() << lint.output;
        EXPECT_EQ(lint.output, "") << file.path();
    }

    // SIGHUP acknowledges the latch; it says no event again.
    watch.Signal(SIGHUP);
    const fs::path faultProm = dir / "prom" / "korvel_fault.prom";
    const std::string latched = "korvel_status_flag_latched{unit=\"Fault\",bit=\"1\",name=\"DC Protection On\"} ";
    for (int i = 0; i < 200 && ReadAll(faultProm).find(latched + "0") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(ReadAll(faultProm).find(latched + "0"), std::string::npos);
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(watch.Stop(), 0) << ReadAll(dir / "watch.err");
    for (const auto& [unit, list] : expected)
        EXPECT_EQ(DayLogEvents(dir / "logs" / unit), list) << unit;
    // The program saw the same events, each once, in each unit's order.
    std::map<std::string, std::vector<std::string>> programSaw;
    std::ifstream in(events);
    for (std::string unit, event; in >> unit >> event;)
        programSaw[unit == "Full" ? "full" : unit].push_back(event);
    EXPECT_EQ(programSaw["Ramp"], expected.at("ramp"));
    EXPECT_EQ(programSaw["Fault"], expected.at("fault"));
    EXPECT_EQ(programSaw["Vanish"], expected.at("vanish"));
    EXPECT_EQ(programSaw["Late"], expected.at("late"));
    // The full disk is told once, and the unit is watched all the same.
    const std::string err = ReadAll(dir / "watch.err");
    const std::regex told("Full Disk: cannot write the day log");
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), told), std::sregex_iterator()), 1) << err;
    EXPECT_NE(ReadAll(dir / "prom" / "korvel_full_disk.prom").find("korvel_up{unit=\"Full Disk\"} 1"),
              std::string::npos);
}

struct CheckCase {
    const char* scenario;
    std::vector<std::string> options;
    int exitCode;
    const char* linePattern;
};

TEST_F(Watch, CheckExitCodes)
{
    const std::vector<CheckCase> cases{
        {R"({"amplifierName": "Rack 3 Left", "temperatures": [41, 47]})",
         {},
         0,
         "^OK - Rack 3 Left 41/47 \u00B0C, no faults \\| temp1=41;75;85 temp2=47;75;85\n$"},
        {R"({"temperatures": [41, 76]})", {}, 1, "^WARNING - .* 41/76 \u00B0C, no faults \\|"},
        {R"({"temperatures": [41, 60]})", {"--warn", "60", "--crit", "70"}, 1, "temp2=60;60;70\n$"},
        {R"({"temperatures": [90, 40]})", {}, 2, "^CRITICAL - .* 90/40 \u00B0C, no faults"},
        {R"({"statusFlags": 1024})", {}, 2, "^CRITICAL - .*, General Amplifier FAILURE !! \\|"},
        {nullptr, {}, 3, "^UNKNOWN - Unit Not Found on "},
        {R"({})", {"--warn", "80", "--crit", "70"}, 3, ""},
        {R"({})", {"--warn", "hot"}, 3, ""},
    };
    for (const CheckCase& c : cases) {
        // A unit that hears every speed answers the first identify: the
        // speed search is not what this table is about.
        std::unique_ptr<UnitSimProcess> sim = c.scenario ? Sim(c.scenario, {"--unit-baud", "0"}) : nullptr;
        std::string cmd = std::string("'") + KORVEL_DIAG_PATH + "' --check --port '" +
                          (sim ? sim->Link() : (dir / "nothing-here").string()) + "'";
        for (const std::string& o : c.options)
            cmd += " '" + o + "'";
        const RunResult r = RunShell(cmd + " 2>/dev/null");
        EXPECT_EQ(r.exitCode, c.exitCode) << cmd << "\n" << r.output;
        EXPECT_TRUE(std::regex_search(r.output, std::regex(c.linePattern))) << cmd << "\n" << r.output;
    }
}

// A unit whose every reply comes 1.5 s late, as through a slow adapter or a
// far server, misses the service tool's reply time-outs (about a second for
// a query) and leaves the check without an answer; with a reply margin the
// check waits for it and judges what it says. Each run has a unit of its
// own: the late reply a run gave up on must not reach the next one.
TEST_F(Watch, CheckWaitsForASlowUnitWithAReplyMargin)
{
    struct {
        const char* margin;
        int exitCode;
        const char* linePattern;
    } const cases[] = {
        {"", 3, "^UNKNOWN - "},
        {" --reply-margin 1000", 0, "^OK - Slow Amp 41/47 \u00B0C, no faults \\|"},
    };
    for (const auto& c : cases) {
        auto sim = Sim(R"({"amplifierName": "Slow Amp", "temperatures": [41, 47]})",
                       {"--unit-baud", "0", "--late-every", "1", "--late-ms", "1500"});
        const std::string cmd =
            std::string("'") + KORVEL_DIAG_PATH + "' --check --port '" + sim->Link() + "'" + c.margin;
        const RunResult r = RunShell(cmd + " 2>/dev/null");
        EXPECT_EQ(r.exitCode, c.exitCode) << cmd << "\n" << r.output;
        EXPECT_TRUE(std::regex_search(r.output, std::regex(c.linePattern))) << cmd << "\n" << r.output;
    }
}

// The rack file names no margin: the one on the command line holds for
// every unit of the rack, and the slow one is polled and counted up.
TEST_F(Watch, WatchGivesEveryUnitTheReplyMargin)
{
    auto slow = Sim(R"({"amplifierName": "Slow Amp"})", {"--late-every", "1", "--late-ms", "1500"});
    auto quick = Sim(R"({})");
    std::ofstream(dir / "rack.toml") << "[[unit]]\nname = \"Slow\"\nport = \"" << slow->Link() << "\"\nspeed = 38400\n"
                                     << "[[unit]]\nname = \"Quick\"\nport = \"" << quick->Link() << "\"\n";
    Process watch({KORVEL_DIAG_PATH, "--watch", (dir / "rack.toml").string(), "--textfile-dir", (dir / "prom").string(),
                   "--interval", "0.1", "--retry", "0.2", "--reply-margin", "1000"},
                  dir / "watch.err");
    ASSERT_TRUE(watch.Started());
    const auto up = [&](const char* file, const char* unit) {
        return ReadAll(dir / "prom" / file).find(std::string("korvel_up{unit=\"") + unit + "\"} 1") !=
               std::string::npos;
    };
    // Some ten replies of 1.5 s each before the slow unit's first whole poll.
    for (int i = 0; i < 800 && !(up("korvel_slow.prom", "Slow") && up("korvel_quick.prom", "Quick")); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(up("korvel_slow.prom", "Slow")) << ReadAll(dir / "watch.err");
    EXPECT_TRUE(up("korvel_quick.prom", "Quick")) << ReadAll(dir / "watch.err");
    EXPECT_EQ(watch.Stop(), 0);
}

} // namespace
