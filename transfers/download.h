#pragma once

// TDownload: a file the peer sends us. Entering "Getting info" asks the server for the peer's
// address (203), takes a slot and starts the time-out; "Completed" moves the file from the
// Incomplete folder to the download folder, reports 219 and shares it (Complete).
//
// The local name is only ever SafeFileName of the remote name's last part, inside the
// Incomplete and download folders. A download of a whole folder finishes in a sub-folder of
// the download folder, whose name is made plain the same way when it is used.
//
// Beyond one attempt it keeps what the automatic retry needs (DownloadRetries): how many
// automatic tries were made in a row and when the next one is due, which the Status text shows
// after the error ("Error: Timed out (retry at 14:32)"). A download read back from the saved
// list, or retried while its server is not connected, waits "Queued" for that server's login
// before the slot rules may start it (waitsForServer).

#include "transfers/transfer.h"

class TDownloads;

class TDownload final : public TTransfer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownload)

public:
    TDownload(TDownloads& list, const QByteArray& fileName, const QByteArray& nick,
              int serverIndex);

    // The partial file's native path; empty when the remote name leaves no usable local name.
    QByteArray incompletePath() const;
    // Where the finished file goes; empty like incompletePath().
    QByteArray targetPath() const;
    // The sub-folder of the download folder the file goes into; empty for none.
    QByteArray subFolder() const { return m_subFolder; }
    void setSubFolder(const QByteArray& name) { m_subFolder = name; }

    // The size the search result or browse row announced; -1 when unknown.
    void setAnnouncedSize(qint64 bytes) { m_announcedSize = bytes; }
    // The file's size as best known before the peer says: a previous attempt's, else the
    // announced one; -1 when unknown.
    qint64 expectedSize() const { return size() > 0 ? size() : m_announcedSize; }

    void Complete() override;
    bool isAbortable() const override;

    // --- Automatic retry ---
    int retriesDone() const { return m_retriesDone; }
    void setRetriesDone(int tries) { m_retriesDone = tries; }
    QDateTime nextTry() const { return m_nextTry; }
    bool hasPendingRetry() const { return m_nextTry.isValid(); }
    // Shows (or, with an invalid time, drops) the time of the next automatic try.
    void setNextTry(const QDateTime& when);

    // Queued, but not to be started before its server has logged in.
    bool waitsForServer() const { return m_waitsForServer; }
    void setWaitsForServer(bool waits) { m_waitsForServer = waits; }

protected:
    void entryAction(TransferStatus status) override;
    QString statusNote() const override;

private:
    void enterOwnStatus(TransferStatus status);
    // The download folder, or its sub-folder for this file.
    QString targetFolder() const;
    // `folder` itself, or this file's sub-folder of it.
    QString withSubFolder(const QString& folder) const;

    TDownloads& m_downloads;
    QByteArray m_subFolder;
    qint64 m_announcedSize = -1;
    int m_retriesDone = 0;
    QDateTime m_nextTry;
    bool m_waitsForServer = false;
};
