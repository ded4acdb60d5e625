#pragma once

// TTransfer: one file moving between this client and one peer, owned by its list (TDownloads
// or TUploads). Its state is a TransferStatus; SetStatus changes it and runs the entry action
// of the new status at once (entryAction, implemented per direction). An attempt ends in
// Finish, which gives back the slot the attempt holds and sets "Completed" or "Error: " +
// result, never overwriting "Aborted".
//
// Slots are exact: an attempt takes a slot at most once (holdsSlot) and gives back only one it
// holds, so the list's active count is always the number of transfers holding a slot.
//
// The bytes move in a PeerSession (the worker); the transfer only knows it while it runs and
// closes it when it enters "Aborted" or an error. Sessions hold the transfer by QPointer, so a
// transfer removed while its session ends is never touched.

#include "transfers/peersession.h"
#include "transfers/retryschedule.h"
#include "transfers/transferstatus.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class TTransferList;
class TransferEnvironment;

class TTransfer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTransfer)

public:
    // Downloads: 0 = we connect to the peer, 1 = the peer connects to our data port.
    // Uploads: 0 = the peer connects to our data port, 1 = we connect to the peer.
    enum Direction { Direction0 = 0, Direction1 = 1 };

    ~TTransfer() override;

    TransferKind kind() const { return m_kind; }
    TTransferList& list() const { return m_list; }
    TransferEnvironment& environment() const;

    int serverIndex() const { return m_serverIndex; }
    const QByteArray& nick() const { return m_nick; }
    // Downloads: the path as the peer shares it; uploads: the path the peer asked for.
    const QByteArray& fileName() const { return m_fileName; }
    // The part after the last backslash, and the part up to and including it.
    QByteArray fileNamePart() const;
    QByteArray folderPart() const;

    Direction direction() const { return m_direction; }
    void setDirection(Direction direction) { m_direction = direction; }
    const QByteArray& peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    void setPeer(const QByteArray& address, quint16 port);
    QByteArray md5() const { return m_md5; }
    void setMd5(const QByteArray& md5) { m_md5 = md5; }
    int lineSpeed() const { return m_lineSpeed; }
    void setLineSpeed(int speed) { m_lineSpeed = speed; }

    // --- State ---
    TransferStatus status() const { return m_status; }
    QString statusText() const { return StatusText(m_kind, m_status, m_reason) + statusNote(); }
    QString reason() const { return m_reason; }
    QString result() const { return m_result; }
    // The outcome of the attempt, and whether a failure may pass by itself.
    void setResult(const QString& result, FailureCause cause = FailureCause::Lasting)
    {
        m_result = result;
        m_failureCause = cause;
    }
    FailureCause failureCause() const { return m_failureCause; }
    bool holdsSlot() const { return m_holdsSlot; }
    QColor colour() const { return m_colour; }

    void SetStatus(TransferStatus status, const QString& reason = {});
    void Finish();
    void OnTimeout();
    virtual void Complete() = 0;
    bool isTimeoutRunning() const;
    // Whether Abort (and Delete) stop it first: waiting or running, by default.
    virtual bool isAbortable() const { return IsAbortable(m_status); }
    // A row read back from the saved download list: its state and figures as they were, with
    // no entry action (nothing is sent, no slot is taken, no file is moved). `position` is
    // what is on disk.
    void restoreState(TransferStatus status, const QString& reason, qint64 size, qint64 position);

    // --- The worker of the current attempt ---
    PeerSession* worker() const { return m_worker; }
    void setWorker(PeerSession* session) { m_worker = session; }
    // The session reached the data phase: the size of the file and where this attempt starts.
    void beginDataPhase(qint64 size, qint64 startOffset);
    // Bytes of file data stored or sent.
    void addProgress(qint64 bytes);
    // The file of the attempt is open (or closed); progress is computed only while it is.
    void setStreamOpen(bool open) { m_streamOpen = open; }
    qint64 position() const { return m_position; }
    qint64 size() const { return m_size; }
    qint64 startOffset() const { return m_startOffset; }

    // --- Row texts ---
    QString sizeText() const { return m_sizeText; }
    void setSizeText(qint64 bytes);
    QString progressText() const { return m_progressText; }
    QString speedText() const { return m_speedText; }
    QString elapsedText() const { return m_elapsedText; }
    QString remainingText() const { return m_remainingText; }
    bool isProgressRunning() const { return m_progressRunning; }
    // Recomputes Progress, Speed, Elapsed and Remaining; true when a text changed.
    bool UpdateProgress();

protected:
    TTransfer(TTransferList& list, TransferKind kind, const QByteArray& fileName,
              const QByteArray& nick, int serverIndex);

    // The entry action of a status that was just entered.
    virtual void entryAction(TransferStatus status) = 0;
    // Added to the Status text (a pending retry's time); empty by default.
    virtual QString statusNote() const { return {}; }

    void startTimeout();
    void stopTimeout();
    void takeSlot();
    void giveBackSlot();
    void startProgress();
    void stopProgress() { m_progressRunning = false; }
    void closeWorker();
    // Entry actions shared by both directions: the attempt stops at once, and its slot (when
    // it holds one) goes to the next queued transfer.
    void enterAborted();
    void enterError();
    // The entry actions both directions share (the data phase, with its 218 or 220, and the
    // ends of an attempt); false for a status whose action is the direction's own.
    bool enterSharedStatus(TransferStatus status, int startingMessage);
    void sendToServer(int messageType, const QByteArrayList& fields = {});
    // nick and the quoted file name: the fields of 203, 500, 608 and 609.
    QByteArrayList nickAndQuotedFile() const;
    void setColour(const QColor& colour);
    void changed();

private:
    TTransferList& m_list;
    const TransferKind m_kind;
    const int m_serverIndex;
    const QByteArray m_nick;
    const QByteArray m_fileName;
    Direction m_direction = Direction0;
    QByteArray m_peerAddress;
    quint16 m_peerPort = 0;
    QByteArray m_md5;
    int m_lineSpeed = 0;

    TransferStatus m_status = TransferStatus::Queued;
    QString m_reason;
    QString m_result;
    FailureCause m_failureCause = FailureCause::Lasting;
    bool m_holdsSlot = false;
    QColor m_colour;
    QTimer* m_timeout = nullptr;
    QPointer<PeerSession> m_worker;

    bool m_streamOpen = false;
    bool m_progressRunning = false;
    qint64 m_size = 0;
    qint64 m_startOffset = 0;
    qint64 m_position = 0;
    QDateTime m_startTime;

    QString m_sizeText;
    QString m_progressText;
    QString m_speedText;
    QString m_elapsedText;
    QString m_remainingText;
};
