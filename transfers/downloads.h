#pragma once

// TDownloads: the download list. AddDownload is the one way to start a download (search and
// browse reach it through DownloadRequests); a new download asks at once when a slot is free
// and waits "Queued" otherwise. One limit governs both: the one the page shows (max_downloads,
// default 3), so that a queued download starts as soon as a slot is free.

#include "sharing/downloadrequest.h"
#include "transfers/transferlist.h"

class TDownload;

class TDownloads final : public TTransferList, public DownloadRequests {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloads)

public:
    explicit TDownloads(TransferEnvironment& environment, QObject* parent = nullptr);

    TDownload* AddDownload(int serverIndex, const QByteArray& nick, const QByteArray& fileName);
    void AddDownload(const DownloadRequest& request) override;
    bool HasDownload(const DownloadRequest& request) const override;
    TDownload* download(int index) const;
    void RemoveDownload(int index) { Remove(index); }
    void StartNext() override;
    void StartNextDownload() { StartNext(); }
    // "Getting info" again, whatever the limit says (the Retry command).
    void Retry(int index);

    // Lookups for the server's answers, as each one scans.
    TDownload* findLast(int serverIndex, const QByteArray& nick, const QByteArray& fileName) const;
    TDownload* findFirst(int serverIndex, const QByteArray& nick, const QByteArray& fileName) const;
    // Any server.
    TDownload* findFirstAnyServer(const QByteArray& nick, const QByteArray& fileName) const;
    TDownload* findLastAnyServer(const QByteArray& nick, const QByteArray& fileName) const;

Q_SIGNALS:
    // A download was added: the Transfers page may come forward (transfer_switch_download).
    void downloadAdded();
};
