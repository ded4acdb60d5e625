#pragma once

// PeerSession: one attempt's connection to a peer, as a state machine on the event loop. It
// plays one of four parts:
//
//   Fetch      we connect, wait for "1", send "GET" + request line (our offset), read the
//              size (or an error text) and then the data          (download, direction 0)
//   Push       we connect, wait for "1", send "SEND" + request line (the size), read the
//              offset, send the data                                (upload, direction 1)
//   ServeGet   a peer connected to our data port and sent GET: we reply with the size and
//              send the data                                        (upload, direction 0)
//   AcceptSend a peer connected to our data port and sent SEND: we reply with our offset and
//              read the data                                        (download, direction 1)
//
// Everything is read as it arrives, whatever the split. Memory stays bounded: the socket's
// read buffer is capped (ReadBufferSize) and an upload fills the socket's write queue only up
// to WriteQueueCap, refilling on bytesWritten. The attempt ends in the transfer's Finish with
// its result; the partial file of a download is kept. The transfer's time-out covers the wait
// for the peer until the data phase; in the data phase a peer that moves nothing for
// dataIdleMs is dropped ("Timed out").
//
// The session holds its transfer by QPointer and ends silently when the transfer stops it.

#include "transfers/peerwire.h"
#include "transfers/retryschedule.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class QTimer;
class TDownload;
class TTransfer;
class TUpload;

class PeerSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeerSession)

public:
    static constexpr qint64 ReadBufferSize = 1024 * 1024;
    static constexpr qint64 WriteQueueCap = 1024 * 1024;

    enum class Part { Fetch, Push, ServeGet, AcceptSend };

    // Outgoing: connects to the transfer's peer.
    static PeerSession* startFetch(TDownload* download);
    static PeerSession* startPush(TUpload* upload);
    // Incoming: takes over an accepted socket whose request was read.
    static PeerSession* serveGet(TUpload* upload, QTcpSocket* socket, const QByteArray& offset);
    static PeerSession* acceptSend(TDownload* download, QTcpSocket* socket, const QByteArray& size);

    ~PeerSession() override;

    Part part() const { return m_part; }
    // Ends the connection without a report (the transfer was aborted, failed or removed).
    void stop();

    // The reason shown for a socket failure: the description up to its first full stop.
    static QString SocketErrorText(const QString& errorString);

private:
    enum class Phase { Connecting, Greeting, Reply, Data, Done };

    PeerSession(Part part, TTransfer* transfer, QTcpSocket* socket);

    void connectToPeer();
    void onReadyRead();
    void onBytesWritten();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onSettled();
    void onIdle();

    void readGreeting();
    void readReply(bool settled);
    void afterGreeting();
    void startServeGet(const QByteArray& offsetText);
    void startAcceptSend(const QByteArray& sizeText);
    void beginReceiving(qint64 size);
    void beginSending(qint64 size, qint64 offset);
    void receiveData(const QByteArray& bytes);
    void pump();

    // Opens (or creates) the download's partial file at its end.
    bool openPartialFile(QString* error);
    // Opens the upload's shared file; false with "File not shared" or the open failure.
    bool openSharedFile(QString* error, bool* notShared);
    void sendText(const QByteArray& text);
    void refuse(const QByteArray& reply, const QString& reason);
    void complete();
    void fail(const QString& reason);
    // A failure that a later try may not meet (see RetrySchedule).
    void failMayPass(const QString& reason);
    void endAttempt(const QString& result);
    void closeSocket(bool graceful);

    const Part m_part;
    QPointer<TTransfer> m_transfer;
    QTcpSocket* m_socket;
    QFile m_file;
    QTimer* m_settle;
    QTimer* m_idle;
    Phase m_phase = Phase::Connecting;
    QByteArray m_in;
    qint64 m_size = 0;
    qint64 m_position = 0;
    FailureCause m_failureCause = FailureCause::Lasting;
};
