#pragma once
// A link thread: a QThread that runs the link worker's loop. The preset
// manager's owns its serial port, so that the port's Qt object lives on the
// thread that reads and writes it; a LinkHold hands the port to the holder's
// thread for the hold (connect, transfers, going off line run there as
// before) and back afterwards. The service tool's has no port of its own:
// its jobs make their ports on the thread, where they stay.
#include <memory>

#include "comms/link_worker.h"

class QThread;
class QtSerialPort;

class CLinkThread {
public:
    // Starts the thread and makes it the link's worker.
    CLinkThread(SerialLink& link, QtSerialPort& port);
    // The same, for ports made and destroyed by the thread's own jobs.
    explicit CLinkThread(SerialLink& link);
    // Finishes what waits, stops the thread and gives the port back to the
    // thread that created this object.
    ~CLinkThread();
    CLinkThread(const CLinkThread&) = delete;
    CLinkThread& operator=(const CLinkThread&) = delete;

    LinkWorker& Worker() { return m_worker; }

private:
    void StartThread();

    SerialLink& m_link;
    QtSerialPort* m_port = nullptr;
    SteadyClock m_clock;
    LinkWorker m_worker;
    QThread* m_thread = nullptr;
};
