#include "comms/qt/link_thread.h"

#include <QObject>
#include <QThread>

#include "comms/qt/port_factory.h"

CLinkThread::CLinkThread(SerialLink& link, PortHandOver handOver) : m_link(link), m_worker(link, m_clock)
{
    QThread* home = QThread::currentThread();
    const bool handsOver = handOver == PortHandOver::LinkPort;
    m_thread = QThread::create([this, home, handsOver] {
        m_worker.Run();
        // Pushed back from the thread it lives on, the only thread that may.
        if (handsOver)
            MovePort(home);
    });
    if (handsOver) {
        MovePort(m_thread);
        m_worker.SetHoldHooks([this, home] { MovePort(home); }, [this] { MovePort(m_thread); });
    }
    m_thread->start();
    while (!m_worker.Running())
        QThread::yieldCurrentThread();
    m_link.SetWorker(&m_worker);
}

CLinkThread::~CLinkThread()
{
    m_worker.WaitIdle();
    m_link.SetWorker(nullptr);
    m_worker.Stop();
    m_thread->wait();
    delete m_thread;
}

void CLinkThread::MovePort(QThread* thread)
{
    if (QObject* object = QtObjectOf(m_link.Port()))
        object->moveToThread(thread);
}
