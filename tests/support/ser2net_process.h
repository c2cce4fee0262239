#pragma once
// Starts ser2net, the network serial server of Debian, in front of a
// simulated unit's pseudo-terminal for a test, and stops it again. The
// configuration is written to a private temporary folder; the server listens
// on a free port of the loopback address only.
//
//   Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Rfc2217, 9600);
//   ASSERT_TRUE(server.Started()) << server.Error();
//   ... "rfc2217://127.0.0.1:" + std::to_string(server.Port()) ...
//
// Needs the ser2net program on the PATH (tools/install-deps.sh installs it).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class Ser2NetProcess {
public:
    enum class Accepter { Rfc2217, Raw };

    // device: the serial device served; baud: the line speed ser2net opens it
    // at (an RFC 2217 client changes it, a raw client cannot).
    Ser2NetProcess(const std::string& device, Accepter accepter, int baud)
    {
        char tmpl[] = "/tmp/korvel-ser2net-XXXXXX";
        if (!mkdtemp(tmpl)) {
            m_error = "mkdtemp failed";
            return;
        }
        m_dir = tmpl;
        m_config = m_dir + "/ser2net.yaml";
        m_port = FreeLoopbackPort();
        if (m_port <= 0) {
            m_error = "no free loopback port";
            return;
        }
        std::ofstream(m_config) << Config(device, accepter, baud, m_port);
        Start();
    }

    ~Ser2NetProcess()
    {
        Stop();
        std::remove(m_config.c_str());
        std::remove(m_out.c_str());
        if (!m_dir.empty())
            rmdir(m_dir.c_str());
    }

    Ser2NetProcess(const Ser2NetProcess&) = delete;
    Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;

    // The configuration as the README shows it: one connection, the device
    // opened on demand at the given speed, 8 data bits, no parity, one stop
    // bit, modem lines ignored (local).
    static std::string Config(const std::string& device, Accepter accepter, int baud, int port)
    {
        const std::string accept = accepter == Accepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
        return "%YAML 1.1\n---\n"
               "connection: &unit1\n"
               "  accepter: " +
               accept + ",127.0.0.1," + std::to_string(port) +
               "\n"
               "  connector: serialdev," +
               device + "," + std::to_string(baud) +
               "n81,local\n"
               "  options:\n"
               "    kickolduser: true\n"
               "    mdns: false\n";
    }

    bool Started() const { return m_pid > 0 && m_error.empty(); }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_port); }

    // SIGTERM and wait; SIGKILL after 5 s. Harmless when stopped.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    static int FreeLoopbackPort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = -1;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(s);
        return port;
    }

    static bool Listening(int port)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }

    void Start()
    {
        m_out = m_dir + "/ser2net.out";
        std::vector<std::string> all{"ser2net", "-n", "-d", "-c", m_config};
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int rc = posix_spawnp(&m_pid, "ser2net", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            m_error = "cannot start ser2net (is it installed?)";
            return;
        }
        // A probe connection that closes at once: ser2net opens the device
        // only for a client that stays.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Listening(m_port)) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
                m_pid = -1;
                m_error = "ser2net did not start listening";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dir, m_config, m_out, m_error;
};
