#pragma once
// The preset manager's link thread: a QThread that runs the link worker's
// loop and owns the link's port, so that the port's Qt object lives on the
// thread that reads and writes it. A LinkHold hands the port to the holder's
// thread for the hold (connect, transfers, going off line run there as
// before) and back afterwards. Whatever port the link drives at that moment
// is handed over: one its port maker made during the hold goes along.
#include <memory>

#include "comms/link_worker.h"

class QThread;

class CLinkThread {
public:
    // Starts the thread and makes it the link's worker. The link's port (if
    // any) is one of comms/qt's, made on the calling thread.
    explicit CLinkThread(SerialLink& link);
    // Finishes what waits, stops the thread and gives the port back to the
    // thread that created this object.
    ~CLinkThread();
    CLinkThread(const CLinkThread&) = delete;
    CLinkThread& operator=(const CLinkThread&) = delete;

    LinkWorker& Worker() { return m_worker; }

private:
    // Moves the link's port to thread, when it has a Qt object.
    void MovePort(QThread* thread);

    SerialLink& m_link;
    SteadyClock m_clock;
    LinkWorker m_worker;
    QThread* m_thread = nullptr;
};
