#pragma once

// A fake OpenNap peer for transfer tests, on the test's own event loop. It either listens on
// 127.0.0.1 (port chosen by the system) and takes one connection at a time, or connects to a
// port; it records everything received and writes what the test says, in the pieces the test
// gives (each piece flushed and separated by a turn of the event loop).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

class FakePeer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakePeer)

public:
    static constexpr int DefaultTimeoutMs = 5000;
    // 127.0.0.1 as a server sends it: the first octet in the lowest byte.
    static constexpr const char* LoopbackDecimal = "16777343";

    explicit FakePeer(QObject* parent = nullptr);
    ~FakePeer() override;

    // Listening side.
    quint16 listen();
    bool waitForConnection(int timeoutMs = DefaultTimeoutMs);
    // Connecting side.
    bool connectTo(quint16 port, int timeoutMs = DefaultTimeoutMs);

    // Writes the pieces one after another, each on its own turn of the event loop.
    void write(const QList<QByteArray>& pieces);
    void write(const QByteArray& bytes) { write(QList<QByteArray>{bytes}); }
    void close();
    void abort();

    QByteArray received() const { return m_received; }
    // Waits until the received bytes hold at least `count` bytes, or contain `text`.
    bool waitForBytes(qsizetype count, int timeoutMs = DefaultTimeoutMs);
    bool waitForText(const QByteArray& text, int timeoutMs = DefaultTimeoutMs);
    bool waitForClosed(int timeoutMs = DefaultTimeoutMs);
    bool isConnected() const;

private:
    void adopt(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
};
