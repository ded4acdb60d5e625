#pragma once

// The state of a transfer. The Status column's text is derived from it (and, for an error, from
// the stored reason); nothing ever reads a state back from a text.

#include <QColor>
#include <QString>

enum class TransferKind { Download, Upload };

enum class TransferStatus {
    Queued,
    GettingInfo,
    Connecting,
    WaitingForIncoming,
    RemotelyQueued,
    Transferring, // "Downloading..." or "Uploading..."
    Completed,
    Aborted,
    Error, // "Error: " + reason
};

// The Status text: "Queued", "Getting info", ..., or "Error: " + reason.
QString StatusText(TransferKind kind, TransferStatus status, const QString& reason = {});

// Waiting for something or moving bytes: the statuses that Abort and Delete stop.
bool IsAbortable(TransferStatus status);
// Retry is offered for everything that is neither waiting for the peer nor running.
bool IsRetryable(TransferStatus status);

// The row colour a status gives a download; an invalid colour keeps the previous one
// ("Connecting..." and "Waiting for incoming connection...").
QColor StatusColour(TransferStatus status);
