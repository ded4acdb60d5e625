/*
 * Reads a new peer's command word and request line, then either hands the socket to the router or
 * closes it. The constructor sends the greeting "1" and starts the time-out. onReadyRead adds
 * bounded input to m_in and calls parse, which first takes the command once and then tries the
 * request line. m_done makes routing and closing exclusive, and either path ends with deleteLater.
 */
#include "transfers/incomingconnection.h"

#include <QTcpSocket>
#include <QTimer>

IncomingConnection::IncomingConnection(QTcpSocket* socket, int timeoutMs, int settleMs,
                                       Router router, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_router(std::move(router))
    , m_timeout(new QTimer(this))
    , m_settle(new QTimer(this))
{
    // As a child of this object, the socket is deleted with it unless the router or close() gives
    // it another parent.
    m_socket->setParent(this);
    m_timeout->setSingleShot(true);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_timeout, &QTimer::timeout, this, &IncomingConnection::close);
    connect(m_settle, &QTimer::timeout, this, [this] { parse(true); });
    connect(m_socket, &QTcpSocket::readyRead, this, &IncomingConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &IncomingConnection::close);
    m_timeout->start(timeoutMs);
    m_socket->write(QByteArrayLiteral("1"));
    // Data that arrived before the connection was made would emit no new readyRead, so it is read
    // now.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void IncomingConnection::onReadyRead()
{
    if (m_done)
        return;
    // Reads only up to MaxLineLength + 8 bytes in total, so m_in stays bounded whatever the peer
    // sends.
    m_in += m_socket->read(PeerWire::MaxLineLength + 8 - m_in.size());
    parse(false);
}

void IncomingConnection::parse(bool settled)
{
    if (m_done)
        return;
    // The command is parsed only once; its bytes are removed so that the request line parse starts
    // right after it.
    if (m_command == PeerWire::Command::None) {
        const PeerWire::CommandParse command = PeerWire::ParseCommand(m_in);
        if (command.state == PeerWire::State::Malformed) {
            refuse();
            return;
        }
        if (command.state == PeerWire::State::Incomplete)
            return;
        m_command = command.command;
        m_in.remove(0, command.used);
    }
    const PeerWire::LineParse line = PeerWire::ParseRequestLine(m_in);
    switch (line.state) {
    case PeerWire::State::Malformed:
        refuse();
        return;
    case PeerWire::State::Incomplete:
        // An incomplete line already longer than MaxLineLength can never complete, so it is
        // refused.
        if (m_in.size() > PeerWire::MaxLineLength)
            refuse();
        return;
    case PeerWire::State::NumberOpen:
        if (!settled) {
            // On a first pass, NumberOpen starts the settle timer instead of routing; more data
            // parses again and restarts the timer, and when the timer fires, parse(true) routes
            // what is there.
            m_settle->start();
            return;
        }
        break;
    case PeerWire::State::Complete:
        break;
    }
    m_done = true;
    m_timeout->stop();
    m_settle->stop();
    // Drops this object's connections to the socket, so no readyRead or disconnected reaches it
    // after routing.
    m_socket->disconnect(this);
    QTcpSocket* socket = m_socket;
    // The socket must outlive this object: the router hands it to a session or closes it.
    socket->setParent(parent());
    m_router(socket, m_command, line.line);
    deleteLater();
}

void IncomingConnection::refuse()
{
    // close() hands the socket to CloseWhenSent, which gives this text time to be sent.
    m_socket->write(QByteArrayLiteral("INVALID REQUEST"));
    close();
}

void IncomingConnection::close()
{
    // The guard makes a second call from the time-out or disconnected signal do nothing.
    if (m_done)
        return;
    m_done = true;
    m_timeout->stop();
    m_settle->stop();
    m_socket->disconnect(this);
    CloseWhenSent(m_socket, parent());
    deleteLater();
}

void CloseWhenSent(QTcpSocket* socket, QObject* keeper)
{
    // Removes every connection to the socket, not just those of the IncomingConnection.
    socket->disconnect();
    socket->setParent(keeper);
    // A socket that is no longer connected has nothing to drain, so it is aborted and deleted at
    // once.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never reads must not keep the socket forever.
    QTimer::singleShot(LingerMs, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}
