#pragma once
// Starts korvel-unitsim for a test and stops it again: the simulator runs in
// its own process on a pseudo-terminal, with a symbolic link to its device,
// its frame log and its state dump in a private temporary folder.
//
//   UnitSimProcess sim({"--unit-baud", "38400"});
//   ASSERT_TRUE(sim.Started()) << sim.Error();
//   port.SetDeviceOverride(sim.Link());
//   ... sim.State()["presets"][2]["name"], sim.LogLines() ...
//
// Needs KORVEL_UNITSIM_PATH (every e2e test gets it from the build).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

extern char** environ;

class UnitSimProcess {
public:
    // args: simulator options; --link, --log and (with withState) --state are
    // added here. The state dump costs the simulator a response computation
    // after every applied frame, so timing runs go without it.
    explicit UnitSimProcess(std::vector<std::string> args = {}, bool withState = true,
                            const std::string& program = KORVEL_UNITSIM_PATH)
    {
        char tmpl[] = "/tmp/korvel-unitsim-XXXXXX";
        if (!mkdtemp(tmpl)) {
            m_error = "mkdtemp failed";
            return;
        }
        m_dir = tmpl;
        m_link = m_dir + "/ttyKorvel";
        m_log = m_dir + "/frames.jsonl";
        m_state = m_dir + "/state.json";
        std::vector<std::string> all{program, "--link", m_link, "--log", m_log};
        if (withState) {
            all.push_back("--state");
            all.push_back(m_state);
        }
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) {
            m_error = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            m_error = "cannot start " + program;
            return;
        }
        // The first line of its output is the device; it comes at once.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                line.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(out[0]);
        const auto nl = line.find('\n');
        if (nl == std::string::npos) {
            m_error = "the simulator printed no device";
            Stop();
            return;
        }
        m_device = line.substr(0, nl);
    }

    ~UnitSimProcess()
    {
        Stop();
        std::remove(m_log.c_str());
        std::remove(m_state.c_str());
        std::remove((m_state + ".tmp").c_str());
        if (!m_dir.empty())
            rmdir(m_dir.c_str());
    }

    UnitSimProcess(const UnitSimProcess&) = delete;
    UnitSimProcess& operator=(const UnitSimProcess&) = delete;

    bool Started() const { return !m_device.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& Device() const { return m_device; }
    const std::string& Link() const { return m_link; }
    const std::string& LogPath() const { return m_log; }
    const std::string& StatePath() const { return m_state; }

    // True while the process has not ended.
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            m_exitStatus = status;
            return false;
        }
        return true;
    }

    // Sends sig to the simulator (SIGSTOP: a unit that stops answering while
    // its line stays; SIGKILL: one pulled out). False when it has ended.
    bool Signal(int sig) { return m_pid > 0 && kill(m_pid, sig) == 0; }

    // SIGTERM and wait (up to 5 s, then SIGKILL). Returns the exit code, or
    // -1 when it did not end by itself. Harmless after the process ended.
    int Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            for (int i = 0; i < 500 && Running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_pid > 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &m_exitStatus, 0);
                m_pid = -1;
                return -1;
            }
        }
        return WIFEXITED(m_exitStatus) ? WEXITSTATUS(m_exitStatus) : -1;
    }

    // The latest state dump (decoded settings, preset memories, realised
    // response); written after every applied frame.
    nlohmann::json State() const
    {
        std::ifstream in(m_state);
        return nlohmann::json::parse(in, nullptr, false);
    }

    // The frame log so far, one object per line.
    std::vector<nlohmann::json> LogLines() const
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                out.push_back(nlohmann::json::parse(line, nullptr, false));
        return out;
    }

    // Received frames of one kind ("identify", "write", "query", ...).
    std::vector<nlohmann::json> Received(const std::string& kind) const
    {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& j : LogLines())
            if (j.value("dir", "") == "in" && j.value("kind", "") == kind)
                out.push_back(j);
        return out;
    }

private:
    pid_t m_pid = -1;
    int m_exitStatus = 0;
    std::string m_dir, m_link, m_log, m_state, m_device, m_error;
};
