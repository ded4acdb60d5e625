// RoutingServer's core: construction, listening, and the table that routes each message type
// to its handler. The handlers live in one file per family of messages (routingserver_*.cpp).

#include "tests/support/routingserver.h"

#include "tests/support/routingserver_p.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace RoutingServerMessages;

RoutingServer::RoutingServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_motd(defaultMotd())
{
    connect(m_server, &QTcpServer::newConnection, this, &RoutingServer::acceptPending);
    installHandlers();
}

RoutingServer::~RoutingServer()
{
    // The sockets are children of m_server and outlive this body; keep their last signals
    // away from the session records, which die first.
    for (const auto& [id, session] : m_sessions) {
        if (!session->socket)
            continue;
        session->socket->disconnect(this);
        session->socket->abort();
    }
}

bool RoutingServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server->listen(address, port);
}

bool RoutingServer::isListening() const
{
    return m_server->isListening();
}

QHostAddress RoutingServer::address() const
{
    return m_server->serverAddress();
}

quint16 RoutingServer::port() const
{
    return m_server->serverPort();
}

QString RoutingServer::errorString() const
{
    return m_server->errorString();
}

QByteArrayList RoutingServer::defaultMotd()
{
    return {QByteArrayLiteral("Welcome to the Tavolin test server."),
            QByteArrayLiteral("Nothing here is real: share, search and chat freely.")};
}

// --- Message table ---

void RoutingServer::installHandlers()
{
    installLoginHandlers();
    installChatHandlers();
    installShareHandlers();
    installSearchHandlers();
    installTransferHandlers();
}

void RoutingServer::setHandler(quint16 type, Access access, Handler handler)
{
    if (handler)
        m_routes.insert(type, Route{access, std::move(handler)});
    else
        m_routes.remove(type);
}

void RoutingServer::dispatch(Session& session, const Frame& frame)
{
    Q_EMIT frameReceived(session.id, frame);
    const auto route = m_routes.constFind(quint16(frame.type));
    if (route == m_routes.cend()) {
        // Before the login a client is nobody: it gets no answers beyond the login's own.
        if (session.loggedIn)
            send(session, MsgNotice,
                 QByteArrayLiteral("unknown command code ") + QByteArray::number(frame.type));
        return;
    }
    if (route->access == Access::LoggedIn && !session.loggedIn)
        return;
    // A handler may replace the table (setHandler); keep this one alive for its own call.
    const Handler handler = route->handler;
    handler(session, frame.payload);
}
