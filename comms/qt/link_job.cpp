/*
 * Runs one job on the link's worker and brings its progress and its end back to the starting
 * thread: a Relay owns a QObject made on that thread, and every callback is queued to it.
 * Destroying the CLinkJob deletes that QObject under the mutex, so later posts find no receiver
 * and are dropped.
 */
#include "comms/qt/link_job.h"

#include <QObject>
#include <QPointer>

#include <mutex>

#include "comms/link_worker.h"

// Carries calls from the link thread to the starting thread's event loop.
// The mutex keeps the receiver alive while a call is being posted to it.
struct CLinkJob::Relay {
    std::mutex mutex;
    QObject* receiver = nullptr;

    void Post(std::function<void()> call)
    {
        std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }
};

CLinkJob::CLinkJob(SerialLink& link) : m_link(link), m_relay(std::make_shared<Relay>())
{
    // Made on the constructing thread, so calls queued to it run on that thread.
    m_relay->receiver = new QObject;
}

CLinkJob::~CLinkJob()
{
    if (m_running)
        Cancel();
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(m_relay->mutex);
        receiver = m_relay->receiver;
        m_relay->receiver = nullptr;
    }
    // Calls already posted to it go with it.
    delete receiver;
}

bool CLinkJob::Start(LinkWorker::Job job, Progress progress, Done done)
{
    if (m_running)
        return false;
    LinkWorker* worker = m_link.Worker();
    if (!worker) {
        InlineJobContext context(progress);
        job(m_link, context);
        if (done)
            done(true);
        return true;
    }
    m_running = true;
    m_cancelAsked = false;
    auto relay = m_relay;
    // Set on the link thread when the job body starts and read only in the posted end call, so a
    // job the worker never started reports false.
    auto ran = std::make_shared<bool>(false);
    job = [job = std::move(job), ran](SerialLink& link, LinkJobContext& context) {
        *ran = true;
        job(link, context);
    };
    LinkWorker::JobProgress onProgress;
    if (progress)
        onProgress = [relay, progress](int step, int steps) {
            relay->Post([progress, step, steps] { progress(step, steps); });
        };
    // This end call touches m_running and done only through the relay, so once the object is
    // destroyed neither is reached.
    worker->PostJob(std::move(job), std::move(onProgress), [this, relay, done, ran](RequestEnd) {
        relay->Post([this, done, ran] {
            m_running = false;
            if (done)
                done(*ran);
        });
    });
    return true;
}

void CLinkJob::Cancel()
{
    if (!m_running)
        return;
    m_cancelAsked = true;
    if (LinkWorker* worker = m_link.Worker())
        worker->Cancel();
}
