#pragma once

// TUploads: the upload list. Every request becomes an upload: accepted at once (608) when a
// slot is free, else "Queued" with 619; StartNext promotes the first queued one.

#include "transfers/transferlist.h"

class TUpload;

class TUploads final : public TTransferList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUploads)

public:
    explicit TUploads(TransferEnvironment& environment, QObject* parent = nullptr);

    TUpload* AddUpload(int serverIndex, const QByteArray& nick, const QByteArray& fileName);
    TUpload* upload(int index) const;
    void RemoveUpload(int index) { Remove(index); }
    void StartNext() override;
    void StartNextUpload() { StartNext(); }

    TUpload* findLast(int serverIndex, const QByteArray& nick, const QByteArray& fileName) const;
    TUpload* findLastAnyServer(const QByteArray& nick, const QByteArray& fileName) const;

private:
    // "Waiting for incoming connection..." with a data port, "Getting info" without one.
    void accept(TUpload* upload);
};
