/*
 * Runs the serial link's traffic one request at a time: queued write frames and jobs first, then a
 * periodic poll when the queue is empty. Requests run on the thread started by Start or, with no
 * thread, on the caller's thread through WaitIdle and RunNext. One mutex guards the queue, poll
 * schedule, stop, hold and busy flags, counters and unsent keys; callbacks and link traffic run
 * with it released. Hold and Release pause the taking of requests, and ReportLost tells the
 * watcher of a lost unit.
 */
#include "comms/link_worker.h"

#include <algorithm>
#include <cstring>

#include "comms/unit_link.h"

// Handed to a running job; it refers to the worker's cancel flag and the request's progress
// callback, so it lives only for that one Execute call.
class LinkWorker::Context final : public LinkJobContext {
public:
    Context(LinkWorker& worker, const std::atomic<bool>& cancel, const JobProgress& progress)
        : m_worker(worker), m_cancel(cancel), m_progress(progress)
    {
    }
    bool Cancelled() const override { return m_cancel.load(); }
    void Progress(int step, int steps) override
    {
        if (m_progress)
            m_progress(step, steps);
    }
    void ReportLost(LinkLoss reason) override { m_worker.ReportLost(reason); }

private:
    LinkWorker& m_worker;
    const std::atomic<bool>& m_cancel;
    const JobProgress& m_progress;
};

LinkWorker::LinkWorker(SerialLink& link, IClock& clock) : m_link(link), m_clock(clock) {}

LinkWorker::~LinkWorker()
{
    if (m_thread.joinable())
        Stop();
    // Stop comes first so nothing is running; waiting requests then end as Cancelled outside the
    // lock, so their callbacks run without the mutex held.
    std::deque<Request> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
    EndWaiting(dropped, RequestEnd::Cancelled);
}

void LinkWorker::Start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_looping = true; // from now on, not once the thread gets going
    }
    m_thread = std::thread([this] { Run(); });
}

void LinkWorker::Run()
{
    {
        std::lock_guard lock(m_mutex);
        m_looping = true;
    }
    ThreadMain();
    {
        std::lock_guard lock(m_mutex);
        // Running() turns false only after ThreadMain returns; the notify wakes any WaitIdle or
        // Hold waiting on the thread.
        m_looping = false;
    }
    m_idle.notify_all();
}

bool LinkWorker::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_looping;
}

void LinkWorker::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // m_stop is read only between requests, so a running request finishes first; queued ones
        // stay until the destructor ends them.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LinkWorker::PostFrame(FrameKey key, std::vector<std::uint8_t> frame, FrameDone done)
{
    Request replaced;
    bool didReplace = false;
    {
        std::lock_guard lock(m_mutex);
        const auto same =
            std::find_if(m_queue.begin(), m_queue.end(), [&](const Request& r) { return r.isFrame && r.key == key; });
        if (same != m_queue.end()) {
            // The waiting frame leaves its place: sending the new one there
            // could overtake a later edit of another group that touches the
            // same setting of the unit (a gain and its silencing).
            replaced = std::move(*same);
            m_queue.erase(same);
            didReplace = true;
            ++m_framesSuperseded;
        }
        Request r;
        r.isFrame = true;
        r.key = key;
        r.body = std::move(frame);
        r.frameDone = std::move(done);
        m_queue.push_back(std::move(r));
    }
    m_wake.notify_all();
    // The superseded frame's callback runs only after the lock is released.
    if (didReplace && replaced.frameDone)
        replaced.frameDone(RequestEnd::Superseded, LinkOutcome::NotReady);
}

void LinkWorker::PostJob(Job job, JobProgress progress, JobDone done)
{
    {
        std::lock_guard lock(m_mutex);
        Request r;
        r.job = std::move(job);
        r.progress = std::move(progress);
        r.jobDone = std::move(done);
        m_queue.push_back(std::move(r));
    }
    m_wake.notify_all();
}

void LinkWorker::Cancel()
{
    std::deque<Request> dropped;
    {
        std::lock_guard lock(m_mutex);
        // A running job sees this through Context::Cancelled; only queued jobs are dropped, queued
        // frames still go out.
        m_cancel = true;
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->isFrame) {
                ++it;
                continue;
            }
            dropped.push_back(std::move(*it));
            it = m_queue.erase(it);
        }
    }
    EndWaiting(dropped, RequestEnd::Cancelled);
    m_idle.notify_all();
}

void LinkWorker::SetPoll(PollTick tick, int firstDelayMs, int periodMs, PollPace pace)
{
    {
        std::lock_guard lock(m_mutex);
        m_poll = std::move(tick);
        // Periods below 1 ms become 1, and a negative first delay means the first tick is due at
        // once.
        m_pollPeriodMs = std::max(periodMs, 1);
        m_pollPace = pace;
        m_pollDueMs = m_clock.NowMs() + std::max(firstDelayMs, 0);
    }
    m_wake.notify_all();
}

std::int64_t LinkWorker::MsUntilPoll()
{
    std::lock_guard lock(m_mutex);
    if (!m_poll)
        return -1;
    // -1 without a poll, 0 once it is overdue.
    return std::max<std::int64_t>(m_pollDueMs - m_clock.NowMs(), 0);
}

std::uint64_t LinkWorker::FramesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_framesSent;
}

std::uint64_t LinkWorker::FramesSuperseded() const
{
    std::lock_guard lock(m_mutex);
    return m_framesSuperseded;
}

bool LinkWorker::TakeNext(std::unique_lock<std::mutex>&, Request& request, bool& isPoll)
{
    isPoll = false;
    // The caller holds m_mutex. A hold blocks everything, queued requests go before a due poll,
    // and m_busy stays set until the caller has run what was taken.
    if (m_held)
        return false;
    if (!m_queue.empty()) {
        request = std::move(m_queue.front());
        m_queue.pop_front();
        if (!request.isFrame)
            m_cancel = false; // a Cancel asked before this job was taken is spent
        m_busy = true;
        return true;
    }
    if (m_poll && m_clock.NowMs() >= m_pollDueMs) {
        isPoll = true;
        m_busy = true;
        return true;
    }
    return false;
}

void LinkWorker::Execute(Request& request)
{
    if (request.isFrame) {
        if (!LinkReady(m_link)) {
            // Off line nothing goes out; once the unit is lost, what it
            // misses is remembered until the whole preset goes out again.
            if (m_link.Lost())
                NoteUnsent(request.key);
            if (request.frameDone)
                request.frameDone(RequestEnd::Done, LinkOutcome::NotReady);
            return;
        }
        // Cut to the link's buffer size before copying into its send buffer.
        const int L = static_cast<int>(std::min(request.body.size(), SerialLink::kBufferSize));
        std::memcpy(m_link.SendBuffer().data(), request.body.data(), static_cast<std::size_t>(L));
        const LinkOutcome outcome = SendWriteFrame(m_link, L);
        {
            std::lock_guard lock(m_mutex);
            // Counted whatever the outcome, unanswered frames included.
            ++m_framesSent;
        }
        // Only a missing acknowledge or a failed write lose the unit; any loss news from
        // ReportLost counts the unsent keys without this one, which NoteUnsent then adds and
        // tells.
        if (outcome == LinkOutcome::NoReply || outcome == LinkOutcome::WriteFailed) {
            ReportLost(outcome == LinkOutcome::NoReply ? LinkLoss::WriteNotAcknowledged : LinkLoss::PortError);
            NoteUnsent(request.key);
        }
        if (request.frameDone)
            request.frameDone(RequestEnd::Done, outcome);
        return;
    }
    Context context(*this, m_cancel, request.progress);
    if (request.job)
        request.job(m_link, context);
    if (request.jobDone)
        request.jobDone(context.Cancelled() ? RequestEnd::Cancelled : RequestEnd::Done);
}

void LinkWorker::ExecutePoll(const PollTick& tick)
{
    const std::int64_t start = m_clock.NowMs();
    tick(m_link);
    std::lock_guard lock(m_mutex);
    // Either way a slow line is never asked more often than it can answer:
    // a tick that overran its period is followed by one at once, not by the
    // ones it missed.
    const std::int64_t now = m_clock.NowMs();
    // Period 100, tick started at 1000: Timer pace makes the next one due at 1100 after a 30 ms
    // tick, or at 1250, at once, after a 250 ms tick; the other pace counts from the tick's end,
    // 1130 after the 30 ms tick.
    if (m_pollPace == PollPace::Timer)
        m_pollDueMs = std::max(start + m_pollPeriodMs, now);
    else
        m_pollDueMs = now + m_pollPeriodMs;
}

// One step on the caller's thread: takes the next request or due poll under the lock, runs it
// unlocked, clears m_busy and wakes waiters; false when nothing was taken.
bool LinkWorker::RunNext()
{
    Request request;
    bool isPoll = false;
    PollTick tick;
    {
        std::unique_lock lock(m_mutex);
        if (!TakeNext(lock, request, isPoll))
            return false;
        if (isPoll)
            tick = m_poll;
    }
    if (isPoll)
        ExecutePoll(tick);
    else
        Execute(request);
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_idle.notify_all();
    return true;
}

void LinkWorker::ThreadMain()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        Request request;
        bool isPoll = false;
        if (!TakeNext(lock, request, isPoll)) {
            if (m_poll) {
                // Sleeps until the poll is due, at least 1 ms so a held worker with an overdue
                // poll does not spin; without a poll it waits for a notify from PostFrame,
                // PostJob, SetPoll, Release or Stop.
                const auto wait = std::max<std::int64_t>(m_pollDueMs - m_clock.NowMs(), 1);
                m_wake.wait_for(lock, std::chrono::milliseconds(wait));
            } else {
                m_wake.wait(lock);
            }
            continue;
        }
        PollTick tick = isPoll ? m_poll : PollTick{};
        // Unlocked while the request runs, so posts and Cancel reach the worker meanwhile.
        lock.unlock();
        if (isPoll)
            ExecutePoll(tick);
        else
            Execute(request);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

void LinkWorker::SetHoldHooks(std::function<void()> onHold, std::function<void()> onRelease)
{
    std::lock_guard lock(m_mutex);
    m_onHold = std::move(onHold);
    m_onRelease = std::move(onRelease);
}

void LinkWorker::Hold()
{
    // Without a thread, queued requests run here first and the hold is then set directly.
    if (!Running()) {
        WaitIdle();
        std::lock_guard lock(m_mutex);
        m_held = true;
        return;
    }
    // The hold is the last request: everything posted before it goes out
    // first, and the link thread takes nothing after it.
    PostJob([this](SerialLink&, LinkJobContext&) {
        std::function<void()> onHold;
        {
            std::lock_guard lock(m_mutex);
            onHold = m_onHold;
        }
        if (onHold)
            onHold();
        std::lock_guard lock(m_mutex);
        m_held = true;
    });
    std::unique_lock lock(m_mutex);
    // Returns once the hold job has run and nothing is busy; onHold runs on the link thread,
    // copied under the lock and called outside it.
    m_idle.wait(lock, [this] { return m_held && !m_busy; });
}

void LinkWorker::Release()
{
    std::function<void()> onRelease;
    {
        std::lock_guard lock(m_mutex);
        onRelease = m_onRelease;
    }
    // The release hook runs only while the thread runs, and before the hold is lifted.
    if (onRelease && Running())
        onRelease();
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_wake.notify_all();
}

void LinkWorker::WaitIdle()
{
    if (!Running()) {
        // Requests only: a poll that is due would never let this return.
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty() || m_held)
                    return;
            }
            if (!RunNext())
                return;
        }
    }
    std::unique_lock lock(m_mutex);
    // While held nothing more will run until Release.
    m_idle.wait(lock, [this] { return (m_queue.empty() || m_held) && !m_busy; });
}

void LinkWorker::EndWaiting(std::deque<Request>& dropped, RequestEnd end)
{
    for (Request& r : dropped) {
        if (r.isFrame && r.frameDone)
            r.frameDone(end, LinkOutcome::NotReady);
        else if (!r.isFrame && r.jobDone)
            r.jobDone(end);
    }
}

void LinkWorker::ReportLost(LinkLoss reason)
{
    // Only the first loss while online is told: the link becomes offline and lost, and the news
    // carries the unsent count.
    if (!m_link.Online())
        return;
    m_link.SetOnline(false);
    m_link.SetLost(true);
    LinkNews news;
    news.lost = true;
    news.reason = reason;
    news.unsent = UnsentEdits();
    Tell(news);
}

void LinkWorker::NoteUnsent(const FrameKey& key)
{
    std::size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        // A key already listed is not added again, so the count is of distinct keys and nothing is
        // told.
        if (std::find(m_unsent.begin(), m_unsent.end(), key) != m_unsent.end())
            return;
        m_unsent.push_back(key);
        count = m_unsent.size();
    }
    LinkNews news;
    news.unsent = count;
    Tell(news);
}

std::size_t LinkWorker::UnsentEdits() const
{
    std::lock_guard lock(m_mutex);
    return m_unsent.size();
}

void LinkWorker::ClearUnsent()
{
    std::lock_guard lock(m_mutex);
    m_unsent.clear();
}

void LinkWorker::SetWatcher(Watcher watcher)
{
    std::lock_guard lock(m_watchMutex);
    m_watcher = std::move(watcher);
}

void LinkWorker::Tell(const LinkNews& news)
{
    // The watcher runs under m_watchMutex, so SetWatcher waits for a call in progress, and the
    // watcher must not call SetWatcher, which locks the same mutex.
    std::lock_guard lock(m_watchMutex);
    if (m_watcher)
        m_watcher(news);
}
