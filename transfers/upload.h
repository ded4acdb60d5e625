#pragma once

// TUpload: a file we send to a peer who asked for it (607). Accepted ("Waiting for incoming
// connection..." or "Getting info") it sends 608, takes a slot and starts the time-out;
// "Completed" reports 221.
//
// The file is served only when the requested name, mapped back to a local path, is exactly an
// entry of the shared file list (localSharedPath).

#include "transfers/transfer.h"

class TUploads;

class TUpload final : public TTransfer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUpload)

public:
    TUpload(TUploads& list, const QByteArray& fileName, const QByteArray& nick, int serverIndex);

    // The shared file's native path, or empty when the requested name is not shared.
    QByteArray localSharedPath() const;

    void Complete() override;

protected:
    void entryAction(TransferStatus status) override;
};
