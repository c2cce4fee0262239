/*
 * Runs the event program in child processes from one background thread, started last in the
 * constructor. Post adds a job to its unit's queue under the mutex and wakes the thread. On every
 * pass, which happens at least every 20 ms, the thread reaps children that have exited, signals
 * those past their limit, and starts the next job of each unit with nothing running. Finish stops
 * new posts and joins the thread. The thread returns only once every queue is empty and no child
 * is left. The base environment loses its event variables once, at construction, and Spawn appends
 * them afresh for each job.
 */
#include "diag/core/event_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool IsEventVariable(const std::string& entry)
{
    // rfind at position 0 is a prefix test, so only "NAME=" entries with exactly these names are
    // removed.
    for (const char* name : {"KORVEL_UNIT=", "KORVEL_EVENT=", "KORVEL_DETAIL=", "KORVEL_TIME="})
        if (entry.rfind(name, 0) == 0)
            return true;
    return false;
}

std::vector<std::string> WithoutEventVariables(std::vector<std::string> environment)
{
    std::erase_if(environment, IsEventVariable);
    return environment;
}
} // namespace

namespace {

// Grace between SIGTERM and SIGKILL for a program past its limit.
constexpr std::chrono::seconds kKillGrace{1};
constexpr std::chrono::milliseconds kReapPeriod{20};

} // namespace

// m_thread is declared last, so Loop starts only after every other member has been constructed.
EventRunner::EventRunner(std::string program, std::vector<std::string> environment, std::chrono::milliseconds limit)
    : m_program(std::move(program)), m_environment(WithoutEventVariables(std::move(environment))), m_limit(limit),
      m_thread([this] { Loop(); })
{
}

// Blocks until queued programs have run or been stopped.
EventRunner::~EventRunner() { Finish(); }

void EventRunner::Post(const std::string& unit, const std::string& event, const std::string& detail,
                       const std::string& time)
{
    std::lock_guard lock(m_mutex);
    // Events posted after Finish are dropped without notice.
    if (m_finishing)
        return;
    // The unit's queue is created on its first post and kept afterwards.
    m_queues[unit].push_back({unit, event, detail, time});
    m_wake.notify_one();
}

void EventRunner::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_wake.notify_one();
    }
    // A second Finish, as from the destructor after an explicit call, finds the thread already
    // joined and returns.
    if (m_thread.joinable())
        m_thread.join();
}

int EventRunner::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

int EventRunner::Stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void EventRunner::Loop()
{
    // The mutex is held for the whole loop except inside wait_for, so spawning and reaping run
    // under it and Post waits for them.
    std::unique_lock lock(m_mutex);
    for (;;) {
        Reap(std::chrono::steady_clock::now());
        for (auto& [unit, queue] : m_queues)
            if (!queue.empty() && !m_running.count(unit))
                StartNext(unit);
        const bool queued =
            std::any_of(m_queues.begin(), m_queues.end(), [](const auto& q) { return !q.second.empty(); });
        // Finishing alone is not enough: the loop keeps going until nothing is queued and nothing
        // is running.
        if (m_finishing && m_running.empty() && !queued)
            return;
        // Children are looked after on a short period; a new event wakes at once.
        m_wake.wait_for(lock, kReapPeriod);
    }
}

void EventRunner::StartNext(const std::string& unit)
{
    std::deque<Job>& queue = m_queues[unit];
    const Job job = queue.front();
    queue.pop_front();
    const pid_t pid = Spawn(job);
    // Counted even when the spawn failed. The unit is then not marked running, so its next job
    // starts on the following pass.
    ++m_started;
    if (pid > 0)
        m_running[unit] = {pid, std::chrono::steady_clock::now(), false};
}

void EventRunner::Reap(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_running.begin(); it != m_running.end();) {
        Running& r = it->second;
        int status = 0;
        // WNOHANG returns 0 while the child still runs; the child's own pid means it has exited
        // and is reaped.
        if (::waitpid(r.pid, &status, WNOHANG) == r.pid) {
            it = m_running.erase(it);
            continue;
        }
        // With the default 10 s limit, SIGTERM goes at 10 s and SIGKILL at 11 s or later, sent
        // again on each pass until the child is reaped.
        const auto age = now - r.start;
        if (!r.termSent && age >= m_limit) {
            // The whole group: a script's own children go with it.
            ::kill(-r.pid, SIGTERM);
            r.termSent = true;
            // Counted when SIGTERM is sent, whether or not the program then exits on it.
            ++m_stopped;
            std::fprintf(stderr, "korvel-diagnostic: %s: the event program ran longer than %lld ms and was stopped\n",
                         it->first.c_str(), static_cast<long long>(m_limit.count()));
        } else if (r.termSent && age >= m_limit + kKillGrace) {
            ::kill(-r.pid, SIGKILL);
        }
        ++it;
    }
}

pid_t EventRunner::Spawn(const Job& job)
{
    // Since the constructor removed the event variables, the four added here are the only copies.
    std::vector<std::string> env = m_environment;
    env.push_back("KORVEL_UNIT=" + job.unit);
    env.push_back("KORVEL_EVENT=" + job.event);
    env.push_back("KORVEL_DETAIL=" + job.detail);
    env.push_back("KORVEL_TIME=" + job.time);
    std::vector<char*> envp;
    // The pointers point into env, which stays alive until posix_spawnp has returned.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Mutable copies, because argv needs char* and data() of a const string gives const char*.
    std::string program = m_program, unit = job.unit, event = job.event, detail = job.detail;
    char* argv[] = {program.data(), unit.data(), event.data(), detail.data(), nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The watch blocks its stop and reload signals in every thread; the
    // program starts with none blocked and their default actions.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Process group 0 makes the child the leader of a new group whose id is its pid, which is what
    // the kill(-pid) in Reap needs.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null; standard output and error are inherited.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        std::fprintf(stderr, "korvel-diagnostic: cannot run %s: %s\n", m_program.c_str(), std::strerror(rc));
        return -1;
    }
    return pid;
}
