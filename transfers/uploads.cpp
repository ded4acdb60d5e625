/*
 * Keeps the uploads in arrival order and decides for each request whether it is accepted at once
 * or queued behind the slot limit.
 */
#include "transfers/uploads.h"

#include "protocol/dataport.h"
#include "protocol/messagetypes.h"
#include "transfers/transferenvironment.h"
#include "transfers/upload.h"

TUploads::TUploads(TransferEnvironment& environment, QObject* parent)
    : TTransferList(TransferKind::Upload, environment, parent)
{
}

TUpload* TUploads::AddUpload(int serverIndex, const QByteArray& nick, const QByteArray& fileName)
{
    auto* upload = new TUpload(*this, fileName, nick, serverIndex);
    // The upload is listed first and then checked against the limit. With a limit of 2 and 2
    // active uploads, the new one is queued and the peer is sent the limit, 2.
    append(upload);
    if (activeCount() < limit()) {
        accept(upload);
    } else {
        upload->SetStatus(TransferStatus::Queued);
        environment().send(serverIndex, MessageType::UploadQueueLimit,
                           {nick, '"' + fileName + '"', QByteArray::number(limit())});
    }
    return upload;
}

TUpload* TUploads::upload(int index) const
{
    return static_cast<TUpload*>(Get(index));
}

void TUploads::StartNext()
{
    // Does nothing while every slot is taken; otherwise the first queued upload is accepted.
    if (activeCount() >= limit())
        return;
    if (TTransfer* next = firstQueued())
        accept(static_cast<TUpload*>(next));
}

void TUploads::accept(TUpload* upload)
{
    // The status an accepted upload enters depends only on whether we have a data port.
    if (environment().dataPort().port() != 0) {
        upload->setDirection(TTransfer::Direction0);
        upload->SetStatus(TransferStatus::WaitingForIncoming);
    } else {
        upload->setDirection(TTransfer::Direction1);
        upload->SetStatus(TransferStatus::GettingInfo);
    }
}

TUpload* TUploads::findLast(int serverIndex, const QByteArray& nick,
                            const QByteArray& fileName) const
{
    // Searches from the end so the most recent request wins; a negative serverIndex matches any
    // server.
    for (int i = Count() - 1; i >= 0; --i) {
        const TTransfer* t = Get(i);
        if ((serverIndex < 0 || t->serverIndex() == serverIndex) && t->nick() == nick &&
            t->fileName() == fileName)
            return upload(i);
    }
    return nullptr;
}

TUpload* TUploads::findLastAnyServer(const QByteArray& nick, const QByteArray& fileName) const
{
    return findLast(-1, nick, fileName);
}
