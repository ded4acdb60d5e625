/*
 * Represents one requested file as an upload. Entering a status sets the row colour and sends the
 * server messages for that status, and an accepted upload also takes a slot.
 */
#include "transfers/upload.h"

#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"
#include "sharing/sharedcatalogue.h"
#include "transfers/transferenvironment.h"
#include "transfers/uploads.h"

TUpload::TUpload(TUploads& list, const QByteArray& fileName, const QByteArray& nick,
                 int serverIndex)
    : TTransfer(list, TransferKind::Upload, fileName, nick, serverIndex)
{
}

QByteArray TUpload::localSharedPath() const
{
    // Only the listed entry itself: on Linux "A.mp3" and "a.mp3" are two files.
    const QByteArray local = WirePathToLocal(fileName());
    // An exact, case-sensitive lookup in the shared list; an empty result means the name is not
    // shared.
    return environment().catalogue().list().contains(local) ? local : QByteArray();
}

void TUpload::entryAction(TransferStatus status)
{
    setColour(StatusColour(status));
    // Statuses handled by the shared base step stop here; only the accepted states below are
    // specific to uploads.
    if (enterSharedStatus(status, MessageType::UploadStarting))
        return;
    switch (status) {
    case TransferStatus::GettingInfo:
    case TransferStatus::WaitingForIncoming:
        // Both accepted states do the same three steps: tell the server, take a slot, start the
        // time-out.
        sendToServer(MessageType::UploadAccept, nickAndQuotedFile());
        takeSlot();
        startTimeout();
        break;
    default:
        break;
    }
}

void TUpload::Complete()
{
    sendToServer(MessageType::UploadComplete);
}
