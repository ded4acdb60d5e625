#pragma once

// The worker threads of one share object (the upload after login, the folder scan): each piece
// of work runs on a QThread of its own, and the threads are waited for and deleted here, on the
// main thread, once they have ended.
//
// A thread's `finished` comes back as a queued call after the thread has ended, possibly after
// waitForAll() has already deleted that thread. The queued call therefore names the thread by a
// number and finds it in the table: a thread that is gone is simply not found. Queued calls
// still pending when this object is destroyed are dropped with it.
//
// Stopping is the work's own business: it watches an atomic flag that its owner sets (a stop
// request from the main thread must reach every phase of a scan, not one thread).
//
// Thread affinity: the main thread, for every member.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QThread;

class WorkerThreads final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkerThreads)

public:
    // `threadName`: the threads' object name, which debuggers and `top -H` show.
    explicit WorkerThreads(QString threadName, QObject* parent = nullptr);
    // Waits for the threads that are still running: stop their work first.
    ~WorkerThreads() override;

    // Runs `work` on a new thread of low priority.
    void start(std::function<void()> work);
    // Blocks until every thread started so far has ended, and deletes them.
    void waitForAll();
    // Threads started and not yet deleted.
    qsizetype count() const { return m_threads.size(); }

private:
    void reap(quint64 id);

    const QString m_threadName;
    QHash<quint64, QThread*> m_threads;
    quint64 m_nextId = 1;
};
