#pragma once

// IncomingConnection: a peer that connected to our data port, from the greeting "1" until its
// command and request line have been read (any split, any coalescing). Then the router decides
// who serves it. A connection that sends no whole request within the transfer time-out, or
// more than a request line's worth, is closed; a word other than "GET" or "SEND" gets
// "INVALID REQUEST".

#include "transfers/peerwire.h"

#include <QObject>
#include <functional>

class QTcpSocket;
class QTimer;

// Closes a socket once what is queued on it has been written (within LingerMs); `keeper`
// owns it until then.
inline constexpr int LingerMs = 30000;
void CloseWhenSent(QTcpSocket* socket, QObject* keeper);

class IncomingConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomingConnection)

public:
    // Takes the socket over (it stays a child of this object until the router takes it).
    using Router = std::function<void(QTcpSocket* socket, PeerWire::Command command,
                                      const PeerWire::RequestLine& line)>;

    IncomingConnection(QTcpSocket* socket, int timeoutMs, int settleMs, Router router,
                       QObject* parent);

private:
    void onReadyRead();
    void parse(bool settled);
    void refuse();
    void close();

    QTcpSocket* m_socket;
    Router m_router;
    QTimer* m_timeout;
    QTimer* m_settle;
    QByteArray m_in;
    PeerWire::Command m_command = PeerWire::Command::None;
    bool m_done = false;
};
