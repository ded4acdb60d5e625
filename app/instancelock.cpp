#include "app/instancelock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView ActivateRequest = "activate\n";
constexpr QByteArrayView ActivateAnswer = "ok\n";
// How long a later start waits for the running one: it may be just starting (not listening
// yet) or busy for a moment.
constexpr int AnswerWaitMs = 5000;

} // namespace

InstanceLock::InstanceLock(const QString& startDirectory, QObject* parent)
    : QObject(parent)
    , m_directory(startDirectory)
    , m_lock(QDir(startDirectory).filePath(QString::fromLatin1(LockFileName)))
{
    m_lock.setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::acquire(QString* message)
{
    if (m_lock.tryLock(0)) {
        listen();
        return Result::Acquired;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        *message = u"Tavolin cannot create its lock file in %1. Check that the folder is "
                   "writable."_s.arg(QDir::toNativeSeparators(m_directory));
        return Result::Refused;
    }
    if (forwardToHolder()) {
        *message = u"Tavolin is already running with the start directory %1; its window was "
                   "brought forward."_s.arg(QDir::toNativeSeparators(m_directory));
        return Result::Forwarded;
    }
    qint64 pid = 0;
    QString host, app;
    m_lock.getLockInfo(&pid, &host, &app);
    *message = u"Tavolin is already running with the start directory %1 (process %2 on %3) "
               "and does not answer. Close it first, or start Tavolin with another "
               "--start-dir."_s.arg(QDir::toNativeSeparators(m_directory))
                   .arg(pid)
                   .arg(host);
    return Result::Refused;
}

// Blocking on purpose: this runs before the event loop, and there is nothing else to do.
bool InstanceLock::forwardToHolder() const
{
    const QDeadlineTimer deadline(AnswerWaitMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            // The holder may not be listening yet.
            QThread::msleep(100);
            continue;
        }
        socket.write(ActivateRequest.data(), ActivateRequest.size());
        while (socket.bytesAvailable() < ActivateAnswer.size() &&
               socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        return socket.readAll().startsWith(ActivateAnswer);
    }
    return false;
}

void InstanceLock::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is a leftover of a crashed run.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        qWarning("A later start cannot bring this window forward: %s",
                 qUtf8Printable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceLock::answer);
}

void InstanceLock::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == ActivateRequest) {
                socket->write(ActivateAnswer.data(), ActivateAnswer.size());
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

// In the temporary folder, since a socket path must stay short; named after the user and the
// directory, and reachable by this user only.
QString InstanceLock::serverName() const
{
    const QByteArray key = QDir(m_directory).canonicalPath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return u"tavolin-%1-%2"_s.arg(::getuid()).arg(QString::fromLatin1(hash.left(24)));
}
