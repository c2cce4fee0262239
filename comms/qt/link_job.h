#pragma once
// One transfer at a time on the link's own thread, seen from a window: the
// job runs on the link thread, its progress and its end come back to the
// thread that started it, through that thread's event loop, so the window
// keeps painting and taking clicks (Cancel among them) while the line is
// busy. A link without a worker runs the job at once on the calling thread.
//
//   CLinkJob job(link);
//   auto result = std::make_shared<OnLineRun>();
//   job.Start([result, frames](SerialLink& l, LinkJobContext& c) { *result = RunOnLine(l, frames, c); },
//             [](int step, int steps) { ...show... }, [result](bool ran) { ...tell... });
#include <functional>
#include <memory>

#include "comms/link_worker.h"

class SerialLink;

class CLinkJob {
public:
    using Progress = std::function<void(int step, int steps)>;
    // ran: the job ran (false when a Cancel dropped it before it started).
    using Done = std::function<void(bool ran)>;

    explicit CLinkJob(SerialLink& link);
    // What the job still reports after this is dropped; the job itself runs
    // to its end (a Cancel is asked for).
    ~CLinkJob();
    CLinkJob(const CLinkJob&) = delete;
    CLinkJob& operator=(const CLinkJob&) = delete;

    // Starts job unless one is running (returns false then). progress and
    // done are called on this object's thread; done once the job has ended,
    // cancelled or not.
    bool Start(LinkWorker::Job job, Progress progress, Done done);
    // Asks the running job to stop after the exchange on the wire.
    void Cancel();
    bool Running() const { return m_running; }
    bool CancelAsked() const { return m_cancelAsked; }

private:
    struct Relay;
    SerialLink& m_link;
    std::shared_ptr<Relay> m_relay;
    bool m_running = false;
    bool m_cancelAsked = false;
};
