/*
 * Manages the download list on top of TTransferList and decides when a download may hold a slot:
 * only while fewer than limit() are active and no slot holder writes the same partial file,
 * otherwise it stays Queued. StartNext promotes the first startable queued download, and
 * releaseWaitingFor repeats it after a server login. Retry bypasses the limit but not the
 * partial-file check. The find functions match server, nick and remote name from either end of the
 * list.
 */
#include "transfers/downloads.h"

#include "transfers/download.h"

TDownloads::TDownloads(TransferEnvironment& environment, QObject* parent)
    : TTransferList(TransferKind::Download, environment, parent)
{
}

TDownload* TDownloads::AddDownload(int serverIndex, const QByteArray& nick,
                                   const QByteArray& fileName, const QByteArray& subFolder)
{
    auto* download = new TDownload(*this, fileName, nick, serverIndex);
    download->setSubFolder(subFolder);
    append(download);
    Q_EMIT downloadAdded();
    // Computed with the new download already in the list; partialFilesInUse leaves it out, so it
    // cannot block itself.
    download->SetStatus(StartingStatus(download));
    return download;
}

TransferStatus TDownloads::StartingStatus(const TDownload* download) const
{
    // Example: with limit 3 and 2 active, a download whose partial path no slot holder writes gets
    // GettingInfo; with 3 active, or the path in use, it gets Queued.
    return activeCount() < limit() && !partialFileInUse(download) ? TransferStatus::GettingInfo
                                                                  : TransferStatus::Queued;
}

bool TDownloads::partialFileInUse(const TDownload* download) const
{
    return partialFilesInUse(download).contains(download->incompletePath());
}

QSet<QByteArray> TDownloads::partialFilesInUse(const TDownload* except) const
{
    // Two files of one name (from two peers, or two folders) share a partial file; the second
    // waits for the first, or both would append to it. Only slot holders write, and there are
    // few of them, so the set is small whatever the length of the list.
    QSet<QByteArray> paths;
    for (int i = 0; i < Count(); ++i) {
        const TDownload* other = download(i);
        // Whether a download writes is decided by holdsSlot, not by its status.
        if (other != except && other->holdsSlot())
            paths.insert(other->incompletePath());
    }
    return paths;
}

void TDownloads::AddDownload(const DownloadRequest& request)
{
    // A request without a nickname or a remote path adds nothing.
    if (request.nickname.isEmpty() || request.remotePath.isEmpty())
        return;
    TDownload* download =
        AddDownload(request.serverIndex, request.nickname, request.remotePath, request.subFolder);
    download->setAnnouncedSize(request.size);
}

bool TDownloads::HasDownload(const DownloadRequest& request) const
{
    return findFirst(request.serverIndex, request.nickname, request.remotePath) != nullptr;
}

TDownload* TDownloads::download(int index) const
{
    // Every entry of this list is created as a TDownload by AddDownload or restoreDownload, which
    // makes the static_cast hold.
    return static_cast<TDownload*>(Get(index));
}

void TDownloads::StartNext()
{
    // Promotes at most one download per call; callers that want to fill every free slot loop, as
    // releaseWaitingFor does.
    if (activeCount() >= limit())
        return;
    if (TDownload* next = firstStartable())
        next->SetStatus(TransferStatus::GettingInfo);
}

TDownload* TDownloads::firstStartable() const
{
    const QSet<QByteArray> inUse = partialFilesInUse();
    for (int i = 0; i < Count(); ++i) {
        TDownload* candidate = download(i);
        // List order decides: the earliest queued download that does not wait for its server and
        // whose partial file no slot holder writes.
        if (candidate->status() == TransferStatus::Queued && !candidate->waitsForServer() &&
            !inUse.contains(candidate->incompletePath()))
            return candidate;
    }
    return nullptr;
}

void TDownloads::Retry(int index)
{
    TDownload* transfer = download(index);
    if (!transfer || !IsRetryable(transfer->status()))
        return;
    // Resets the automatic count, so later automatic retries start from the first delay again.
    transfer->setRetriesDone(0);
    // Retry starts at once, over the slot limit, unless the partial file is in use.
    transfer->SetStatus(partialFileInUse(transfer) ? TransferStatus::Queued
                                                   : TransferStatus::GettingInfo);
}

TDownload* TDownloads::restoreDownload(int serverIndex, const QByteArray& nick,
                                       const QByteArray& fileName)
{
    auto* download = new TDownload(*this, fileName, nick, serverIndex);
    // No SetStatus here, so no entry action runs: nothing is sent and no slot is taken.
    append(download);
    return download;
}

void TDownloads::releaseWaitingFor(int serverIndex)
{
    for (int i = 0; i < Count(); ++i) {
        TDownload* waiting = download(i);
        // Clears the wait of every download of that server, whatever its status.
        if (waiting->serverIndex() == serverIndex)
            waiting->setWaitsForServer(false);
    }
    // StartNext promotes one at a time; stop as soon as one call changes nothing.
    while (activeCount() < limit()) {
        const int before = activeCount();
        StartNext();
        // Stops when a call starts nothing, for example when no queued download is left or every
        // candidate's partial file is in use; without it the loop would never end.
        if (activeCount() == before)
            break;
    }
}

void TDownloads::attemptFailed(TDownload* download)
{
    // DownloadRetries listens to this signal to schedule the next try.
    Q_EMIT downloadFailed(download);
}

namespace {

bool Matches(const TTransfer* t, int serverIndex, const QByteArray& nick,
             const QByteArray& fileName)
{
    // A negative serverIndex matches every server; nick and name must be equal byte for byte.
    return (serverIndex < 0 || t->serverIndex() == serverIndex) && t->nick() == nick &&
           t->fileName() == fileName;
}

} // namespace

TDownload* TDownloads::findLast(int serverIndex, const QByteArray& nick,
                                const QByteArray& fileName) const
{
    // Scans from the end, so the newest matching entry is found.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Matches(Get(i), serverIndex, nick, fileName))
            return download(i);
    }
    return nullptr;
}

TDownload* TDownloads::findFirst(int serverIndex, const QByteArray& nick,
                                 const QByteArray& fileName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Matches(Get(i), serverIndex, nick, fileName))
            return download(i);
    }
    return nullptr;
}

TDownload* TDownloads::findFirstAnyServer(const QByteArray& nick, const QByteArray& fileName) const
{
    return findFirst(-1, nick, fileName);
}

TDownload* TDownloads::findLastAnyServer(const QByteArray& nick, const QByteArray& fileName) const
{
    return findLast(-1, nick, fileName);
}
