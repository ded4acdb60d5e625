#pragma once

// TDownload: a file the peer sends us. Entering "Getting info" asks the server for the peer's
// address (203), takes a slot and starts the time-out; "Completed" moves the file from the
// Incomplete folder to the download folder, reports 219 and shares it (Complete).
//
// The local name is only ever SafeFileName of the remote name's last part, inside the
// Incomplete and download folders. A download of a whole folder finishes in a sub-folder of
// the download folder, whose name is made plain the same way when it is used.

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

    void Complete() override;

protected:
    void entryAction(TransferStatus status) override;

private:
    // The download folder, or its sub-folder for this file.
    QString targetFolder() const;

    TDownloads& m_downloads;
    QByteArray m_subFolder;
};
