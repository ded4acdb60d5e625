/*
 * Forwards Unix signals into the event loop as the received signal. The handler writes the signal
 * number as one byte into one end of a nonblocking socket pair. A read notifier on the other end
 * drains the bytes and emits received once per byte, on the watcher's thread.
 */
#include "app/signalwatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] is read by the notifier.
int g_fds[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    // write may change errno while the interrupted code may be reading it, so the old value is put
    // back.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full socket buffer already holds a pending wake-up; losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

SignalWatcher::SignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    Q_ASSERT(g_fds[0] < 0);
    // Nonblocking ends keep the handler from stalling on a full buffer and let readPending's loop
    // stop once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) {
        qWarning("Cannot watch for signals: %s", std::strerror(errno));
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPending);
    for (const int signalNumber : std::as_const(m_signals))
        setHandler(signalNumber, onSignal, SA_RESTART | SA_RESETHAND);
}

SignalWatcher::~SignalWatcher()
{
    if (!m_notifier)
        return;
    // The default handlers go back before the ends are closed, so a late signal never writes to a
    // closed descriptor.
    for (const int signalNumber : std::as_const(m_signals))
        setHandler(signalNumber, SIG_DFL, 0);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SignalWatcher::readPending()
{
    unsigned char bytes[16];
    ssize_t count;
    while ((count = ::read(g_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(bytes[i]);
    }
}
