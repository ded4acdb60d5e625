#pragma once

// "Download Folder": every file of the folder a row names, from that row's user, queued at
// once and kept together under a sub-folder of the download folder.
//
// From a browse list the files are taken from the list as it stands. From a search result the
// user is browsed first (211, on the result's connection), and the folder's files are taken
// from the browse list when it is complete (213). A newer browse of another user on that
// connection, or the list going with its page, drops the folder request; several folders of
// one user asked for while the browse runs all wait for it.
//
// A file is never queued twice: not when the download list holds it already (any status), and
// not twice from one folder. The files go in name order, at most MaxFiles per folder. The
// sub-folder is named after the remote folder's last component, reduced like any name from
// the network (DownloadSubFolderName).

#include "sharing/downloadrequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <functional>

class Browse;
class BrowseModel;

// The sub-folder for the files of `remoteFolder`: its last component as one plain local name
// (no separator, no NUL or other control byte, not "." or "..", at most MaxSubFolderBytes
// bytes, cut on a character boundary). A folder that leaves nothing usable (a drive root, an
// empty or hostile name) falls back to the nickname made safe the same way, then to "Folder".
QByteArray DownloadSubFolderName(const QByteArray& remoteFolder, const QByteArray& nickname);

class FolderDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderDownload)

public:
    static constexpr qsizetype MaxFiles = 2000;
    static constexpr qsizetype MaxSubFolderBytes = 120;
    // Folders that may wait for one connection's browse.
    static constexpr qsizetype MaxWaitingFolders = 32;

    using Queue = std::function<void(const DownloadRequest& request)>;
    using Known = std::function<bool(const DownloadRequest& request)>;

    FolderDownload(Browse& browse, Queue queue, Known known, QObject* parent = nullptr);
    ~FolderDownload() override;

    // The folder of a row of the connection's browse list; returns how many files were queued.
    int DownloadBrowsedFolder(int serverIndex, int row);
    // The folder of a search result: browses the user, then queues the folder's files.
    void DownloadResultFolder(int serverIndex, const QByteArray& nickname,
                              const QByteArray& remotePath);

    // Folders waiting for a browse on the connection.
    qsizetype waitingFolders(int serverIndex) const;

private:
    struct Waiting {
        QByteArray nickname;
        QList<QByteArray> folders;
        QMetaObject::Connection watch;
    };

    int queueFolder(const BrowseModel& list, const QByteArray& nickname, const QByteArray& folder);
    void browseChanged(int serverIndex);
    void drop(int serverIndex);

    Browse& m_browse;
    Queue m_queue;
    Known m_known;
    QHash<int, Waiting> m_waiting;
};
