/*
 * Starts two threads, each with a plain QObject moved onto it as the context that queued calls run
 * in, so each lane runs its functions on its own thread in posting order; toMain queues on this
 * object instead. Destruction raises the stopping flag, then stops the Files lane and then the
 * Inspection lane.
 */
#include "transfers/diskwork.h"

#include <QThread>

DiskWork::DiskWork(QObject* parent)
    : QObject(parent)
    , m_files(startWorker("tavolin files"))
    , m_inspection(startWorker("tavolin inspection"))
{
}

DiskWork::~DiskWork()
{
    m_stopping = true;
    stopWorker(m_files);
    stopWorker(m_inspection);
}

DiskWork::Worker DiskWork::startWorker(const char* name)
{
    Worker worker;
    worker.thread = new QThread;
    worker.thread->setObjectName(QString::fromLatin1(name));
    worker.context = new QObject;
    worker.context->moveToThread(worker.thread);
    worker.thread->start();
    return worker;
}

void DiskWork::stopWorker(Worker& worker)
{
    // The quit is a task like the others: everything posted before it is done first.
    QThread* thread = worker.thread;
    QMetaObject::invokeMethod(
        worker.context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // Returns only once the quit task has run after every earlier task; the context is deleted
    // after the thread ends.
    thread->wait();
    delete worker.context;
    delete thread;
}

void DiskWork::post(Lane lane, std::function<void()> work)
{
    QMetaObject::invokeMethod(worker(lane).context, std::move(work), Qt::QueuedConnection);
}

void DiskWork::toMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
