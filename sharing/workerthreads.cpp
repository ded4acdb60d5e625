#include "sharing/workerthreads.h"

#include <QThread>

WorkerThreads::WorkerThreads(QString threadName, QObject* parent)
    : QObject(parent)
    , m_threadName(std::move(threadName))
{
}

WorkerThreads::~WorkerThreads()
{
    waitForAll();
}

void WorkerThreads::start(std::function<void()> work)
{
    const quint64 id = m_nextId++;
    QThread* thread = QThread::create(std::move(work));
    thread->setObjectName(m_threadName);
    m_threads.insert(id, thread);
    // Queued: `finished` is emitted on the worker thread, and the thread may only be deleted
    // once it has left run() for good, which wait() makes sure of.
    connect(
        thread, &QThread::finished, this, [this, id] { reap(id); }, Qt::QueuedConnection);
    thread->start(QThread::LowPriority);
}

void WorkerThreads::waitForAll()
{
    const QHash<quint64, QThread*> threads = std::exchange(m_threads, {});
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
}

void WorkerThreads::reap(quint64 id)
{
    QThread* thread = m_threads.take(id);
    if (!thread)
        return; // waitForAll() has had it already
    thread->wait();
    delete thread;
}
