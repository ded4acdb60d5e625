#include "transfers/downloads.h"

#include "transfers/download.h"

TDownloads::TDownloads(TransferEnvironment& environment, QObject* parent)
    : TTransferList(TransferKind::Download, environment, parent)
{
}

TDownload* TDownloads::AddDownload(int serverIndex, const QByteArray& nick,
                                   const QByteArray& fileName)
{
    auto* download = new TDownload(*this, fileName, nick, serverIndex);
    append(download);
    Q_EMIT downloadAdded();
    download->SetStatus(activeCount() < limit() ? TransferStatus::GettingInfo
                                                : TransferStatus::Queued);
    return download;
}

void TDownloads::AddDownload(const DownloadRequest& request)
{
    if (request.nickname.isEmpty() || request.remotePath.isEmpty())
        return;
    TDownload* download = AddDownload(request.serverIndex, request.nickname, request.remotePath);
    download->setSubFolder(request.subFolder);
}

bool TDownloads::HasDownload(const DownloadRequest& request) const
{
    return findFirst(request.serverIndex, request.nickname, request.remotePath) != nullptr;
}

TDownload* TDownloads::download(int index) const
{
    return static_cast<TDownload*>(Get(index));
}

void TDownloads::StartNext()
{
    if (activeCount() >= limit())
        return;
    if (TTransfer* next = firstQueued())
        next->SetStatus(TransferStatus::GettingInfo);
}

void TDownloads::Retry(int index)
{
    TTransfer* transfer = Get(index);
    if (transfer && IsRetryable(transfer->status()))
        transfer->SetStatus(TransferStatus::GettingInfo);
}

namespace {

bool Matches(const TTransfer* t, int serverIndex, const QByteArray& nick,
             const QByteArray& fileName)
{
    return (serverIndex < 0 || t->serverIndex() == serverIndex) && t->nick() == nick &&
           t->fileName() == fileName;
}

} // namespace

TDownload* TDownloads::findLast(int serverIndex, const QByteArray& nick,
                                const QByteArray& fileName) const
{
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
