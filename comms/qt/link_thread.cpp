/*
 * Runs the link worker's loop on a QThread; a given serial port's Qt object moves to that thread,
 * and back to the creating thread around each hold and when the loop ends. The link gets the
 * worker only once the loop runs, and loses it before the loop stops.
 */
#include "comms/qt/link_thread.h"

#include <QObject>
#include <QThread>

#include "comms/qt/qt_serial_port.h"

CLinkThread::CLinkThread(SerialLink& link, QtSerialPort& port) : m_link(link), m_port(&port), m_worker(link, m_clock)
{
    StartThread();
}

CLinkThread::CLinkThread(SerialLink& link) : m_link(link), m_worker(link, m_clock) { StartThread(); }

void CLinkThread::StartThread()
{
    QThread* home = QThread::currentThread();
    m_thread = QThread::create([this, home] {
        m_worker.Run();
        // Pushed back from the thread it lives on, the only thread that may.
        if (m_port)
            m_port->QtObject()->moveToThread(home);
    });
    if (m_port) {
        m_port->QtObject()->moveToThread(m_thread);
        m_worker.SetHoldHooks([this, home] { m_port->QtObject()->moveToThread(home); },
                              [this] { m_port->QtObject()->moveToThread(m_thread); });
    }
    m_thread->start();
    while (!m_worker.Running())
        QThread::yieldCurrentThread();
    m_link.SetWorker(&m_worker);
}

CLinkThread::~CLinkThread()
{
    // Queued jobs finish before the link drops the worker.
    m_worker.WaitIdle();
    m_link.SetWorker(nullptr);
    m_worker.Stop();
    m_thread->wait();
    delete m_thread;
}
