#pragma once
// The link's own thread. Every exchange of one connection runs here, one at a
// time and in the order asked for, so the window that asks never waits for
// the wire:
//   - Parameter frames are built by the caller (from the document's values at
//     the moment of the edit) and queued with the identity of their group
//     (group, output, band). While a frame waits, a newer frame of the same
//     group takes its place and moves to the back of the queue: during a drag
//     only the newest value of the handle follows the frame on the wire, and
//     what reaches the unit is the posted sequence with every superseded
//     frame left out, so it ends holding the last value posted for every
//     group, in the order the edits were made.
//   - Jobs (a whole preset, a store run, a recall, a connect) are never
//     merged. A job checks Cancelled() between its exchanges, so a Cancel
//     takes effect once the exchange on the wire has finished.
//   - One poll (meter levels, temperatures) runs on its own schedule, only
//     when nothing else waits: an edit never queues behind more than the one
//     poll exchange that may already be on the wire.
// Results go back through callbacks called on the link thread; the window's
// adapter forwards them to its own thread.
//
// Without Start() nothing runs by itself: RunNext() carries out one step on
// the calling thread, which is how the tests drive the worker on the fake
// port's virtual clock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "comms/serial_link.h"

// Which parameter group a frame carries; frames with equal keys replace each
// other while they wait.
struct FrameKey {
    int group = 0;
    int a = 0;
    int b = 0;
    bool operator==(const FrameKey&) const = default;
};

// Why the unit counts as lost.
enum class LinkLoss {
    WriteNotAcknowledged, // a write frame got no acknowledge after its attempts
    QueryFailed,          // a query failed all its attempts
    PortError,            // the port would not take the bytes (the device went away)
};

// What the link thread tells the window that watches it.
struct LinkNews {
    bool lost = false; // this news is the loss itself (reason says why)
    LinkLoss reason = LinkLoss::WriteNotAcknowledged;
    std::size_t unsent = 0; // parameter groups edited since the loss, not on the unit
};

// How the poll's next tick is timed.
enum class PollPace {
    AfterTick, // periodMs after the end of the tick before
    Timer,     // periodMs after the start of the tick before, as a window
               // timer fires: at once when the tick took longer, never twice
};

// How a queued request ended.
enum class RequestEnd {
    Done,       // it ran; its outcome says how the exchange went
    Superseded, // a newer frame of the same group took its place unsent
    Cancelled,  // dropped before it ran (Cancel, or the worker stopped)
};

// A job's view of its own run, valid while the job runs.
class LinkJobContext {
public:
    virtual ~LinkJobContext() = default;
    // Cancel() was asked for since the job started.
    virtual bool Cancelled() const = 0;
    // Reports how far the job is: step of steps (0-based step about to start).
    virtual void Progress(int step, int steps) = 0;
    // The unit stopped answering during the job (see LinkWorker::ReportLost).
    virtual void ReportLost(LinkLoss) {}
};

class LinkWorker {
public:
    // Called on the link thread. FrameDone: the frame's outcome (Ok only for
    // an acknowledged frame).
    using FrameDone = std::function<void(RequestEnd, LinkOutcome)>;
    using Job = std::function<void(SerialLink&, LinkJobContext&)>;
    using JobProgress = std::function<void(int step, int steps)>;
    using JobDone = std::function<void(RequestEnd)>;
    // One tick of the poll: its exchanges on the link.
    using PollTick = std::function<void(SerialLink&)>;

    // The worker uses the link and the clock; it owns neither.
    LinkWorker(SerialLink& link, IClock& clock);
    // Stops the thread; requests still waiting end Cancelled.
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Starts and stops the link thread. Stop() lets the exchange on the wire
    // finish; what still waits is dropped (Cancelled).
    void Start();
    void Stop();
    // The loop of the link thread, for a thread its owner starts itself (the
    // program's, which the serial port lives on); returns after Stop().
    void Run();
    bool Running() const;

    // Queues a write frame: frame holds its first L bytes with bytes 4..L-1
    // filled (BuildWriteFrameBody); start, length, unit type and checksum are
    // added as it is sent (SendWriteFrame).
    void PostFrame(FrameKey key, std::vector<std::uint8_t> frame, FrameDone done = {});
    // Queues a job behind everything posted before it.
    void PostJob(Job job, JobProgress progress = {}, JobDone done = {});
    // The running job sees Cancelled(); jobs still waiting are dropped.
    // Frames are never cancelled: each carries an edit already made to the
    // document.
    void Cancel();

    // The poll: first tick firstDelayMs from now, then every periodMs, each
    // only when nothing waits. An empty tick stops the poll.
    void SetPoll(PollTick tick, int firstDelayMs, int periodMs, PollPace pace = PollPace::AfterTick);
    void StopPoll() { SetPoll({}, 0, 0); }

    // Hold: waits until nothing waits and nothing runs, then runs nothing
    // (poll included) until Release, so the caller may use the link itself.
    // onHold runs on the link thread as the hold begins, onRelease on the
    // holder's thread as it ends: the place to hand the port over between
    // threads when it belongs to one.
    void Hold();
    void Release();
    void SetHoldHooks(std::function<void()> onHold, std::function<void()> onRelease);

    // Blocks until nothing waits and nothing runs (polls aside). With the
    // thread stopped it runs everything on the calling thread.
    void WaitIdle();

    // Runs the next due step on the calling thread: the oldest request, or
    // else the poll when its time has come. Returns false when nothing was
    // due. Only while the thread is stopped.
    bool RunNext();
    // Milliseconds until the poll is due (0: due now), -1 without a poll.
    std::int64_t MsUntilPoll();

    // The unit on line stopped answering: the link goes off line and is
    // marked Lost, and the watcher hears it once. Called on the link thread
    // (a frame not acknowledged is seen here; a poll tick or a job that sees
    // a failure reports it). Nothing happens when the link is not on line.
    void ReportLost(LinkLoss reason);
    // The one watcher of the link's news, called on the link thread; an
    // empty function removes it, waiting for a call in progress to end.
    using Watcher = std::function<void(const LinkNews&)>;
    void SetWatcher(Watcher watcher);
    // Parameter groups edited while the link is Lost (and the frame that
    // found the unit gone): what the unit does not hold. Cleared once the
    // whole preset has been sent again.
    std::size_t UnsentEdits() const;
    void ClearUnsent();

    // Frames sent so far and frames that were replaced before they went out.
    std::uint64_t FramesSent() const;
    std::uint64_t FramesSuperseded() const;

private:
    struct Request {
        bool isFrame = false;
        FrameKey key;
        std::vector<std::uint8_t> body;
        FrameDone frameDone;
        Job job;
        JobProgress progress;
        JobDone jobDone;
    };
    class Context;

    void ThreadMain();
    // Takes the next due step under the lock; false when none.
    bool TakeNext(std::unique_lock<std::mutex>& lock, Request& request, bool& isPoll);
    void Execute(Request& request);
    void ExecutePoll(const PollTick& tick);
    void EndWaiting(std::deque<Request>& dropped, RequestEnd end);
    void NoteUnsent(const FrameKey& key);
    void Tell(const LinkNews& news);

    SerialLink& m_link;
    IClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // work posted, poll changed, stop
    std::condition_variable m_idle; // a step finished
    std::deque<Request> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    bool m_held = false;
    bool m_looping = false; // a thread is in Run
    std::function<void()> m_onHold;
    std::function<void()> m_onRelease;
    std::atomic<bool> m_cancel{false};
    PollTick m_poll;
    int m_pollPeriodMs = 0;
    PollPace m_pollPace = PollPace::AfterTick;
    std::int64_t m_pollDueMs = 0;
    std::uint64_t m_framesSent = 0;
    std::uint64_t m_framesSuperseded = 0;
    std::vector<FrameKey> m_unsent;
    std::mutex m_watchMutex; // held while the watcher runs
    Watcher m_watcher;
    std::thread m_thread;
};

// A job's context for a run on the caller's own thread (a link without a
// worker): never cancelled, progress passed on.
class InlineJobContext final : public LinkJobContext {
public:
    explicit InlineJobContext(LinkWorker::JobProgress progress = {}) : m_progress(std::move(progress)) {}
    bool Cancelled() const override { return false; }
    void Progress(int step, int steps) override
    {
        if (m_progress)
            m_progress(step, steps);
    }

private:
    LinkWorker::JobProgress m_progress;
};

// The link to oneself for the lifetime of a scope: holds the link's worker
// when it has one, so that code written for the caller's thread (connect,
// transfers, going off line) never shares the line with the link thread.
class LinkHold {
public:
    explicit LinkHold(SerialLink& link) : m_worker(link.Worker())
    {
        if (m_worker)
            m_worker->Hold();
    }
    ~LinkHold()
    {
        if (m_worker)
            m_worker->Release();
    }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    LinkWorker* m_worker;
};
