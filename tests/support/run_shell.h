#pragma once
// Runs a shell command line for a test and collects what it printed on
// standard output and error together, and how it ended.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct RunResult {
    int exitCode = -1;  // -1 when the command could not be run or did not exit
    std::string output; // standard output and error together
};

inline RunResult RunShell(const std::string& command)
{
    RunResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p))
        r.output += buf.data();
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
