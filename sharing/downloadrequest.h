#pragma once

// A download the user asked for from a search result or a browse list: the server it was
// found on, the peer's nickname and the file's path as the peer shares it (wire bytes,
// backslash-separated as peers send them). Search and browse hand requests to whoever
// implements DownloadRequests; the transfers module does, and the client core connects the
// two, since sharing/ knows nothing of transfers/.

#include <QByteArray>
#include <QtGlobal>

struct DownloadRequest {
    int serverIndex = -1;
    QByteArray nickname;
    QByteArray remotePath;
    // The size the result announced; -1 when unknown.
    qint64 size = -1;
    // A folder download keeps its files together in this sub-folder of the download folder:
    // one plain name (see DownloadSubFolderName). Empty: the download folder itself.
    QByteArray subFolder = {};
};

class DownloadRequests {
public:
    virtual ~DownloadRequests() = default;
    // The one way to start a download (the record is made, and its negotiation starts when a
    // slot is free).
    virtual void AddDownload(const DownloadRequest& request) = 0;
    // Whether the download list holds a row for this file of this user on this server already.
    virtual bool HasDownload(const DownloadRequest& request) const = 0;
};
