#pragma once

// Turns the termination signals into a Qt signal on the main thread. The handler only writes
// the signal's number into one end of a socket pair (write(2) is async-signal-safe); a
// QSocketNotifier on the other end reads it in the event loop, where anything may be done.
//
// Each handler is installed with SA_RESETHAND: the first SIGTERM asks for a graceful end, and
// a second one, should the end hang, terminates the process at once.
//
// One watcher per process; destroying it puts the default handlers back.

#include <QList>
#include <QObject>

class QSocketNotifier;

class SignalWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalWatcher)

public:
    explicit SignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    // False when the socket pair could not be made; the signals then keep their defaults.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    QList<int> m_signals;
    QSocketNotifier* m_notifier = nullptr;
};
