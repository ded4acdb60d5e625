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
// Everything is read as it arrives, whatever the split. A download's file is opened and
// written on the disk thread (PartialFile): the request or reply that names our offset goes
// out once the file is open, and the attempt completes once the last byte is on disk.
//
// Memory stays bounded: the socket's read buffer is capped (ReadBufferSize); a download stops
// reading while more than DiskQueueCap bytes wait for the disk; an upload fills the socket's
// write queue only up to WriteQueueCap, refilling on bytesWritten. The attempt ends in the
// transfer's Finish with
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

class PartialFile;
class QTcpSocket;
class QTimer;
class TDownload;
class TTransfer;
class TUpload;

class PeerSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeerSession)

public:
    // What one readyRead takes from the socket, and what may wait for the disk per download:
    // small enough that twenty busy transfers keep an event-loop turn short and their memory
    // low, large enough to move a gigabyte in a few thousand turns.
    static constexpr qint64 ReadBufferSize = 256 * 1024;
    static constexpr qint64 WriteQueueCap = 1024 * 1024;
    static constexpr qint64 DiskQueueCap = 1024 * 1024;
    // What an upload reads from its file and hands to the socket at a time, at least.
    static constexpr qint64 SendBlock = 256 * 1024;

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

private:
    enum class Phase { Connecting, Greeting, Opening, Reply, Data, Done };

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
    qint64 expectedReplySize() const;
    // At a close: reads what the peer sent before it; true when that ended the attempt.
    bool takeWhatArrived();
    void afterGreeting();
    void startServeGet(const QByteArray& offsetText);
    void startAcceptSend(const QByteArray& sizeText);
    void beginReceiving(qint64 size);
    void beginSending(qint64 size, qint64 offset);
    void receiveData(const QByteArray& bytes);
    void readIncomingData(bool evenWhenPaused);
    // The peer closed: true when every byte of the file arrived (the disk may still be busy).
    bool receivedEverything();
    bool isReceiving() const { return m_part == Part::Fetch || m_part == Part::AcceptSend; }
    void pump();

    // Opens (or creates) the download's partial file at its end, on the disk thread.
    void openPartialFile();
    void onPartialOpened(qint64 size);
    void onPartialWritten(qint64 bytes);
    // The partial file cannot be opened or written.
    void onDiskFailed(const QString& reason);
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
    // The shared file of an upload, read here; the partial file of a download.
    QFile m_file;
    PartialFile* m_partial = nullptr;
    QTimer* m_settle;
    QTimer* m_idle;
    Phase m_phase = Phase::Connecting;
    QByteArray m_in;
    QByteArray m_sizeText;
    qint64 m_size = 0;
    // Downloads: the length on disk when the attempt began; bytes taken from the peer; bytes
    // on disk. Uploads: bytes read from the file.
    qint64 m_offset = 0;
    qint64 m_received = 0;
    qint64 m_position = 0;
    bool m_paused = false;
    FailureCause m_failureCause = FailureCause::Lasting;
};
