/*
 * Maps a transfer status to its Status column text, its row colour, and whether Abort or Retry
 * applies. Each mapping is a plain switch that keeps no state.
 */
#include "transfers/transferstatus.h"

using namespace Qt::StringLiterals;

QString StatusText(TransferKind kind, TransferStatus status, const QString& reason)
{
    switch (status) {
    case TransferStatus::Queued:
        return u"Queued"_s;
    case TransferStatus::GettingInfo:
        return u"Getting info"_s;
    case TransferStatus::Connecting:
        return u"Connecting..."_s;
    case TransferStatus::WaitingForIncoming:
        return u"Waiting for incoming connection..."_s;
    case TransferStatus::RemotelyQueued:
        return u"Remotely queued"_s;
    case TransferStatus::Transferring:
        // The only status whose text depends on whether the transfer is a download or an upload.
        return kind == TransferKind::Download ? u"Downloading..."_s : u"Uploading..."_s;
    case TransferStatus::Completed:
        return u"Completed"_s;
    case TransferStatus::Aborted:
        return u"Aborted"_s;
    case TransferStatus::Error:
        return u"Error: "_s + reason;
    }
    // Reached only for a value outside the enum, which gives an empty text.
    return {};
}

bool IsAbortable(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Queued:
    case TransferStatus::GettingInfo:
    case TransferStatus::Connecting:
    case TransferStatus::WaitingForIncoming:
    case TransferStatus::RemotelyQueued:
    case TransferStatus::Transferring:
        return true;
    // Completed, Aborted and Error are the only statuses Abort leaves alone.
    default:
        return false;
    }
}

bool IsRetryable(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Transferring:
    case TransferStatus::Connecting:
    case TransferStatus::GettingInfo:
    case TransferStatus::WaitingForIncoming:
        // These four are in progress, so no retry is offered for them. Queued, RemotelyQueued and
        // every ended state can be retried.
        return false;
    default:
        return true;
    }
}

QColor StatusColour(TransferStatus status)
{
    switch (status) {
    case TransferStatus::GettingInfo:
        return QColor(128, 128, 0);
    case TransferStatus::Queued:
    case TransferStatus::RemotelyQueued:
        return QColor(128, 128, 128);
    case TransferStatus::Transferring:
        return QColor(0, 128, 0);
    case TransferStatus::Aborted:
    case TransferStatus::Error:
        return QColor(255, 0, 0);
    case TransferStatus::Completed:
        return QColor(0, 0, 255);
    // Connecting and WaitingForIncoming get an invalid colour.
    default:
        return {};
    }
}
