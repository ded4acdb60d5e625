#pragma once

// TServer: the connection record of one server index, from the connect request until its
// release. It owns the TCP socket, the frame reader and the record's one timer (connect
// time-out, reconnect tick or deferred release, one at a time), and keeps what the login
// learns about the connection (what the chat keeps is in chat/chatsession.h). TServers
// drives it; everything runs on the main thread.
//
// Reading: on readyRead the socket's bytes go through the frame reader in chunks of at most
// ReadChunkSize, and whole frames are handed to the frame handler in arrival order, at most
// MaxFramesPerTurn (or MaxTurnNanoseconds) per event-loop turn; the rest follow next turn.
// A handler that ends the connection (stop) ends the batch: no later frame of the batch is
// handled. Memory stays bounded whatever the server sends: the socket's read buffer is capped
// at ReadChunkSize, and the reader holds at most one unfinished frame plus one chunk, as every
// whole frame is handled before the next chunk is read. A frame is at most 4 + 65,535 bytes in
// the first layout; in the second (login only) the reader refuses lengths beyond
// FrameReader::MaxInt32FrameLength. The reader's lazy compaction can keep a consumed prefix no
// larger than the unfinished frame, so the bound is about two frames plus one chunk.
//
// Writing: QTcpSocket's write buffer is the outgoing queue. A frame is handed to it whole, from
// the main thread only, so frames reach the wire whole and in the order they were sent; the
// event loop writes the buffer out as the peer takes it.

#include "protocol/framereader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTcpSocket;
class QTimer;

class TServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TServer)

public:
    // What the record's timer is armed for.
    enum class TimerMode { Idle, ConnectTimeout, ReconnectTick, DeferredRelease };

    static constexpr qsizetype ReadChunkSize = 64 * 1024;
    // Work per event-loop turn: after this many frames, or this long, the rest waits for the
    // next turn, so that a flood never keeps the window from answering.
    static constexpr int MaxFramesPerTurn = 256;
    static constexpr qint64 MaxTurnNanoseconds = 8'000'000;

    using FrameHandler = std::function<void(TServer* record, const Frame& frame)>;

    explicit TServer(int serverIndex, QObject* parent = nullptr);
    ~TServer() override;

    int serverIndex() const { return m_serverIndex; }

    // --- What the login keeps about the connection ---
    QString ownAddress() const { return m_ownAddress; }
    void setOwnAddress(const QString& address) { m_ownAddress = address; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString& nickname) { m_nickname = nickname; }
    QString password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // "User" until a server notice announces another level.
    QString userLevel() const { return m_userLevel; }
    void setUserLevel(const QString& level) { m_userLevel = level; }

    // --- Connection ---
    // Opens a new TCP connection in the given frame layout. A previous connection of this
    // record is dropped without a report. A port outside 1..65535 fails with "Invalid port"
    // from the event loop, as a socket failure would.
    void open(const QString& host, int port, FrameReader::Layout layout);
    // Ends the connection at once (unsent bytes are dropped) and asks for nothing more: no
    // further frame is handled and no failure is reported until the next open().
    void stop();
    bool isStopping() const { return m_stopping; }
    bool isOpen() const;
    FrameReader::Layout layout() const { return m_reader.layout(); }
    // Bytes received but not yet handled: never more than one unfinished frame between reads.
    qsizetype bufferedBytes() const { return m_reader.pendingBytes(); }
    // Writes one whole frame. While the connection is not open (still connecting, or ending)
    // the frame is dropped: a server expects nothing before the login, and nothing is sent
    // after a stop. A write that the socket refuses ends the connection with its reason.
    void writeFrame(const QByteArray& frame);
    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }

    // --- The record's timer ---
    void armTimer(TimerMode mode, int intervalMs);
    void disarmTimer();
    TimerMode timerMode() const { return m_timerMode; }
    bool isTimerArmed() const;

    // --- Reconnect countdown: the reason the connection ended, and the seconds left ---
    void setCountdown(const QString& reason, int seconds)
    {
        m_countdownReason = reason;
        m_countdownSeconds = seconds;
    }
    QString countdownReason() const { return m_countdownReason; }
    int countdownSeconds() const { return m_countdownSeconds; }
    void setCountdownSeconds(int seconds) { m_countdownSeconds = seconds; }

    // The reason text for a socket failure, in the form the Status cell shows it.
    static QString reasonForSocketError(QAbstractSocket::SocketError error,
                                        const QString& errorString);

Q_SIGNALS:
    // The TCP connection is open: time to log in.
    void connected();
    // The connection failed or was closed by the server; never emitted after stop().
    void failed(const QString& reason);
    void timerFired(TServer::TimerMode mode);

private:
    void readIncoming();
    void resumeNextTurn();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketDisconnected();
    void fail(const QString& reason);
    void dropSocket();

    const int m_serverIndex;
    QString m_ownAddress;
    QString m_nickname;
    QString m_password;
    QString m_userLevel;

    QTcpSocket* m_socket = nullptr;
    FrameReader m_reader;
    QByteArray m_chunk;
    // A continuation of readIncoming is queued for the next event-loop turn.
    bool m_resumeQueued = false;
    FrameHandler m_frameHandler;
    bool m_stopping = true;
    // Counts open() calls, so that a failure queued for an older connection is not reported.
    quint64 m_generation = 0;

    QTimer* m_timer = nullptr;
    TimerMode m_timerMode = TimerMode::Idle;
    QString m_countdownReason;
    int m_countdownSeconds = 0;
};
