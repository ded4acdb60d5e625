#pragma once

// The data-port listener: the TCP port on which peers reach this client. It binds every local
// IPv4 address; QTcpServer sets SO_REUSEADDR on Unix, and a pending-connection limit of 5
// stands for the listen backlog of 5 (Qt listens with its own backlog and holds accepted
// connections beyond that limit in the kernel's queue).
//
// Active and listening are two flags: listening can stop and start again while the listener
// stays active, and connections it already accepted go on either way. Deactivation closes them.
//
// Accepted peers go to the connection handler (the transfers serve them). At most
// MaxConnections accepted connections are open at once, running transfers included; further
// ones are closed at once, so that idle peers cannot pin the program's resources.

#include "protocol/dataport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class ConfigStore;
class QTcpServer;
class QTcpSocket;

class DataPortListener final : public QObject, public DataPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataPortListener)

public:
    static constexpr int Backlog = 5;
    // How many ports ChooseDataPort tries, from the configured one on, before it gives up.
    static constexpr int MaxPortAttempts = 256;
    static constexpr int MaxConnections = 64;
    // Takes over an accepted socket (a child of the listener); it greets the peer.
    using ConnectionHandler = std::function<void(QTcpSocket* socket)>;

    // Created with the configured port; neither active nor listening.
    DataPortListener(ConfigStore& config, int port, QObject* parent = nullptr);
    ~DataPortListener() override;

    int port() const override { return m_port; }
    bool isActive() const override { return m_active; }
    bool isListening() const override { return m_listening; }
    // Whether the listening socket is open (listening can be asked for while inactive).
    bool isBound() const;
    // The port actually bound, 0 when none.
    int boundPort() const;

    void ChooseDataPort(int port) override;
    void setActive(bool on) override;
    void SetListening(bool on) override;

    // Whether a port can be bound on every local address with the named protocol, "tcp" or
    // "udp" (without regard to case); any other name gives false.
    static bool PortIsFree(int port, const QString& protocolName);

    void setConnectionHandler(ConnectionHandler handler) { m_handler = std::move(handler); }
    // Accepted connections still open.
    int connectionCount() const;

Q_SIGNALS:
    // The listening socket could not be opened; the text is the socket layer's reason.
    void listenFailed(const QString& reason);
    // A peer connected and was greeted.
    void peerAccepted();

private:
    void acceptPending();

    ConfigStore& m_config;
    int m_port = 0;
    bool m_active = false;
    bool m_listening = false;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_peers;
    ConnectionHandler m_handler;
};
