#pragma once

// TDownloads: the download list. AddDownload is the one way to start a download (search and
// browse reach it through DownloadRequests); a new download asks at once when a slot is free
// and waits "Queued" otherwise. One limit governs both: the one the page shows (max_downloads,
// default 3), so that a queued download starts as soon as a slot is free.

#include "sharing/downloadrequest.h"
#include "transfers/transferlist.h"

#include <QSet>

class TDownload;

class TDownloads final : public TTransferList, public DownloadRequests {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloads)

public:
    explicit TDownloads(TransferEnvironment& environment, QObject* parent = nullptr);

    // `subFolder`: the sub-folder of the download folder the file goes into (folder downloads).
    TDownload* AddDownload(int serverIndex, const QByteArray& nick, const QByteArray& fileName,
                           const QByteArray& subFolder = {});
    void AddDownload(const DownloadRequest& request) override;
    bool HasDownload(const DownloadRequest& request) const override;
    TDownload* download(int index) const;
    void RemoveDownload(int index) { Remove(index); }
    void StartNext() override;
    void StartNextDownload() { StartNext(); }
    // "Getting info" again, whatever the limit says (the Retry command). The automatic tries
    // start counting again.
    void Retry(int index);
    // "Getting info" when a slot is free and no running download writes the same partial file;
    // "Queued" otherwise.
    TransferStatus StartingStatus(const TDownload* download) const;

    // A download read back from the saved list: appended with no status change and no entry
    // action; the caller restores its state.
    TDownload* restoreDownload(int serverIndex, const QByteArray& nick, const QByteArray& fileName);
    // The server logged in: its downloads that waited for it may start, as many as the slots
    // allow, in list order.
    void releaseWaitingFor(int serverIndex);
    // An attempt of a download ended in an error (its slot is back).
    void attemptFailed(TDownload* download);

    // Lookups for the server's answers, as each one scans.
    TDownload* findLast(int serverIndex, const QByteArray& nick, const QByteArray& fileName) const;
    TDownload* findFirst(int serverIndex, const QByteArray& nick, const QByteArray& fileName) const;
    // Any server.
    TDownload* findFirstAnyServer(const QByteArray& nick, const QByteArray& fileName) const;
    TDownload* findLastAnyServer(const QByteArray& nick, const QByteArray& fileName) const;

Q_SIGNALS:
    // A download was added: the Transfers page may come forward (transfer_switch_download).
    void downloadAdded();
    void downloadFailed(TDownload* download);

private:
    // The first queued download that may start now.
    TDownload* firstStartable() const;
    // Whether another download holding a slot writes this one's partial file.
    bool partialFileInUse(const TDownload* download) const;
    // The partial files that downloads holding a slot write, but `except`'s.
    QSet<QByteArray> partialFilesInUse(const TDownload* except = nullptr) const;
};
