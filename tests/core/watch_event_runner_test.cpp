// The --on-event program: started without a shell with the unit, event and
// detail as its arguments and in its environment, one at a time per unit in
// the order of the events, and stopped when it outlives its limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "diag/core/event_runner.h"

namespace fs = std::filesystem;

namespace {

// What the watch would pass from its own environment: a PATH for the scripts'
// commands, and a stale event variable that each run's own must replace.
std::vector<std::string> TestEnvironment() { return {"PATH=/usr/bin:/bin", "KORVEL_UNIT=stale"}; }

class EventProgram : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-events-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir;
};

TEST_F(EventProgram, ArgumentsAndEnvironmentReachItUntouched)
{
    const std::string out = m_dir + "/out";
    const std::string program = Script("record", "printf '%s|%s|%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$KORVEL_UNIT\" "
                                                 "\"$KORVEL_EVENT\" \"$KORVEL_TIME\" >> '" +
                                                     out + "'\n");
    const std::string hostile = "$(touch " + m_dir + "/pwned); `touch " + m_dir + "/pwned` \"q\" 'a' ; | &";
    EventRunner runner(program, TestEnvironment());
    runner.Post("Rack 3 Left", "fault_set", hostile, "2026-12-15T19:49:39Z");
    runner.Post("Rack 3 Left", "fault_cleared", "DC Protection On", "2026-12-15T19:49:41Z");
    runner.Post("Rack 3 Left", "unit_lost", "no answer", "2026-12-15T19:49:42Z");
    runner.Finish(); // runs what is queued
    EXPECT_EQ(Read("out"), "Rack 3 Left|fault_set|" + hostile + "|Rack 3 Left|fault_set|2026-12-15T19:49:39Z\n" +
                               "Rack 3 Left|fault_cleared|DC Protection On|Rack 3 Left|fault_cleared|"
                               "2026-12-15T19:49:41Z\n" +
                               "Rack 3 Left|unit_lost|no answer|Rack 3 Left|unit_lost|2026-12-15T19:49:42Z\n");
    EXPECT_FALSE(fs::exists(m_dir + "/pwned"));
}

TEST_F(EventProgram, OneAtATimePerUnit)
{
    // Each run holds a marker file for a while; a second run of the same
    // unit that finds it there writes "overlap".
    const std::string program = Script("slow", "m='" + m_dir +
                                                   "/busy-'\"$1\"\n"
                                                   "[ -e \"$m\" ] && echo overlap >> '" +
                                                   m_dir +
                                                   "/log'\n"
                                                   "touch \"$m\"; sleep 0.1; rm \"$m\"\n"
                                                   "echo \"$1 $2\" >> '" +
                                                   m_dir + "/log'\n");
    EventRunner runner(program, TestEnvironment());
    for (const char* e : {"a", "b", "c", "d"}) {
        runner.Post("A", e, "", "");
        runner.Post("B", e, "", "");
    }
    runner.Finish();
    std::string a, b;
    std::istringstream log(Read("log"));
    for (std::string line; std::getline(log, line);) {
        EXPECT_NE(line, "overlap");
        (line[0] == 'A' ? a : b) += line.substr(2);
    }
    EXPECT_EQ(a, "abcd");
    EXPECT_EQ(b, "abcd");
}

TEST_F(EventProgram, StoppedAtItsLimitAndAMissingProgramIsSurvived)
{
    const std::string program = Script("hang", "sleep 30 & wait\n");
    EventRunner runner(program, TestEnvironment(), std::chrono::milliseconds(200));
    runner.Post("A", "unit_lost", "", "");
    runner.Finish();
    EXPECT_EQ(runner.Started(), 1);
    EXPECT_EQ(runner.Stopped(), 1);

    EventRunner missing(m_dir + "/no-such-program", TestEnvironment());
    missing.Post("A", "unit_lost", "", "");
    missing.Post("A", "unit_found", "", "");
    missing.Finish();
    EXPECT_EQ(missing.Started(), 2);
}

} // namespace
