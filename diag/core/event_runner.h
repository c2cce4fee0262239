#pragma once
// Runs the watch's --on-event program once per event: the unit's name, the
// event and its detail as its three arguments and, for programs that prefer
// it, in KORVEL_UNIT, KORVEL_EVENT, KORVEL_DETAIL and KORVEL_TIME. The
// program is started directly, never through a shell, so no text from a
// unit or a rack file can change what runs. One program at a time per unit,
// in the order of the events; one that takes longer than its limit is
// stopped (SIGTERM to its process group, SIGKILL a second later).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

class EventRunner {
public:
    // environment: the variables every run starts with, "NAME=value" (the
    // watch passes its own, as main() received it); the event's KORVEL_UNIT,
    // KORVEL_EVENT, KORVEL_DETAIL and KORVEL_TIME take the place of any there.
    EventRunner(std::string program, std::vector<std::string> environment,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~EventRunner();
    EventRunner(const EventRunner&) = delete;
    EventRunner& operator=(const EventRunner&) = delete;

    // Queues one run; returns at once.
    void Post(const std::string& unit, const std::string& event, const std::string& detail, const std::string& time);

    // Takes no more events and returns once every queued program has run
    // (each within its limit): an alarm raised just before the watch stops
    // is still passed on.
    void Finish();

    // Runs started so far, and those stopped at their limit.
    int Started() const;
    int Stopped() const;

private:
    struct Job {
        std::string unit, event, detail, time;
    };
    struct Running {
        pid_t pid = -1;
        std::chrono::steady_clock::time_point start;
        bool termSent = false;
    };

    void Loop();
    void StartNext(const std::string& unit);
    void Reap(std::chrono::steady_clock::time_point now);
    pid_t Spawn(const Job& job);

    std::string m_program;
    std::vector<std::string> m_environment; // without the event's own variables
    std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::deque<Job>> m_queues;
    std::map<std::string, Running> m_running;
    bool m_finishing = false;
    int m_started = 0;
    int m_stopped = 0;
    std::thread m_thread;
};
