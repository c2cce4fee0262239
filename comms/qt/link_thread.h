#pragma once
// A link thread: a QThread that runs the link worker's loop. The preset
// manager's owns the link's port, so that the port's Qt object lives on the
// thread that reads and writes it; a LinkHold hands the port to the holder's
// thread for the hold (connect, transfers, going off line run there as
// before) and back afterwards. Whatever port the link drives at that moment
// is handed over: one its port maker made during the hold goes along. The
// service tool's has no port of its own: its jobs make their ports on the
// thread, where they stay.
#include <memory>

#include "comms/link_worker.h"

class QThread;

class CLinkThread {
public:
    // LinkPort: the link's port (one of comms/qt's, made on the calling
    // thread) is handed over as above. None: the jobs' own ports stay put.
    enum class PortHandOver { LinkPort, None };

    // Starts the thread and makes it the link's worker.
    explicit CLinkThread(SerialLink& link, PortHandOver handOver = PortHandOver::None);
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
