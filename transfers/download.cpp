#include "transfers/download.h"

#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"
#include "transfers/downloads.h"
#include "transfers/finisheddownload.h"
#include "transfers/transferenvironment.h"

#include <QDir>
#include <QFile>

TDownload::TDownload(TDownloads& list, const QByteArray& fileName, const QByteArray& nick,
                     int serverIndex)
    : TTransfer(list, TransferKind::Download, fileName, nick, serverIndex)
    , m_downloads(list)
{
}

namespace {

QByteArray InFolder(const QString& folder, const QByteArray& safeName)
{
    if (safeName.isEmpty())
        return {};
    return QFile::encodeName(QDir::cleanPath(folder)) + '/' + safeName;
}

} // namespace

QByteArray TDownload::incompletePath() const
{
    return InFolder(environment().incompleteDirectory(), SafeFileName(fileNamePart()));
}

QString TDownload::targetFolder() const
{
    const QString folder = environment().downloadDirectory();
    // Made plain again here: whatever the name holds, it is one level below the folder.
    const QByteArray sub = SafeFileName(m_subFolder);
    return sub.isEmpty() ? folder : QDir::cleanPath(folder) + u'/' + QFile::decodeName(sub);
}

QByteArray TDownload::targetPath() const
{
    return InFolder(targetFolder(), SafeFileName(fileNamePart()));
}

void TDownload::entryAction(TransferStatus status)
{
    setColour(StatusColour(status));
    if (enterSharedStatus(status, MessageType::DownloadStarting))
        return;
    switch (status) {
    case TransferStatus::GettingInfo:
        sendToServer(MessageType::DownloadRequest, nickAndQuotedFile());
        takeSlot();
        startTimeout();
        break;
    case TransferStatus::RemotelyQueued:
        giveBackSlot();
        stopTimeout();
        m_downloads.StartNext();
        break;
    default:
        break;
    }
}

void TDownload::Complete()
{
    sendToServer(MessageType::DownloadComplete);
    const QByteArray source = incompletePath();
    const QByteArray target = targetPath();
    if (source.isEmpty() || target.isEmpty())
        return;
    QByteArray shared = target;
    if (source != target) {
        QDir().mkpath(targetFolder());
        QFile::remove(QFile::decodeName(target));
        // A failed move leaves the file in the Incomplete folder; it is shared from there.
        if (!QFile::rename(QFile::decodeName(source), QFile::decodeName(target)))
            shared = source;
    }
    ShareFinishedDownload(environment(), shared);
}
