/*
 * Plays one end of a TCP connection for tests: listen() or connectTo() hands a socket to adopt(),
 * which makes it the current socket and appends everything it reads to one received buffer. The
 * wait functions spin the event loop with QTest::qWaitFor until a condition holds or the timeout
 * passes.
 */
#include "tests/support/fakepeer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakePeer::FakePeer(QObject* parent)
    : QObject(parent)
{
}

FakePeer::~FakePeer()
{
    // abort() drops unwritten data and closes at once, without needing the event loop to run
    // again.
    if (m_socket)
        m_socket->abort();
}

quint16 FakePeer::listen()
{
    m_server = new QTcpServer(this);
    // Port 0 lets the system choose one; 0 is also what the caller gets when listening fails.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Each accepted socket replaces the current one, but earlier sockets stay open and still
        // feed m_received.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            adopt(socket);
    });
    return m_server->serverPort();
}

bool FakePeer::waitForConnection(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_socket.isNull(); }, timeoutMs);
}

bool FakePeer::connectTo(quint16 port, int timeoutMs)
{
    auto* socket = new QTcpSocket(this);
    // The socket is adopted before connecting so that none of its signals are missed.
    adopt(socket);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return QTest::qWaitFor([socket] { return socket->state() == QAbstractSocket::ConnectedState; },
                           timeoutMs);
}

void FakePeer::adopt(QTcpSocket* socket)
{
    m_socket = socket;
    m_closed = false;
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket] { m_received += socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
}

void FakePeer::write(const QList<QByteArray>& pieces)
{
    for (const QByteArray& piece : pieces) {
        // m_socket is a QPointer, so it becomes null if the socket was deleted during an earlier
        // qWait.
        if (!m_socket)
            return;
        m_socket->write(piece);
        m_socket->flush();
        // A separate turn (and a short pause) so that the receiver reads each piece alone.
        QTest::qWait(5);
    }
}

void FakePeer::close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

void FakePeer::abort()
{
    if (m_socket)
        m_socket->abort();
}

bool FakePeer::waitForBytes(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return m_received.size() >= count; }, timeoutMs);
}

bool FakePeer::waitForText(const QByteArray& text, int timeoutMs)
{
    return QTest::qWaitFor([this, &text] { return m_received.contains(text); }, timeoutMs);
}

bool FakePeer::waitForClosed(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            return m_closed || !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

bool FakePeer::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}
