#include "transfers/download.h"

#include "protocol/messagetypes.h"
#include "protocol/wiretext.h"
#include "transfers/downloads.h"
#include "transfers/finisheddownload.h"
#include "transfers/transferenvironment.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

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
    // A folder download keeps its partial files in a sub-folder of the same name, so that
    // "01 - Intro.mp3" of one album never resumes from another album's.
    return InFolder(withSubFolder(environment().incompleteDirectory()),
                    SafeFileName(fileNamePart()));
}

QString TDownload::targetFolder() const
{
    return withSubFolder(environment().downloadDirectory());
}

QString TDownload::withSubFolder(const QString& folder) const
{
    // Made plain again here: whatever the name holds, it is one level below the folder.
    const QByteArray sub = SafeFileName(m_subFolder);
    return sub.isEmpty() ? folder : QDir::cleanPath(folder) + u'/' + QFile::decodeName(sub);
}

QByteArray TDownload::targetPath() const
{
    return InFolder(targetFolder(), SafeFileName(fileNamePart()));
}

bool TDownload::isAbortable() const
{
    // A pending retry can be called off like a queued download.
    return TTransfer::isAbortable() || hasPendingRetry();
}

void TDownload::setNextTry(const QDateTime& when)
{
    m_nextTry = when;
    changed();
}

QString TDownload::statusNote() const
{
    if (status() != TransferStatus::Error || !m_nextTry.isValid())
        return {};
    return u" (retry at "_s + m_nextTry.toString(u"HH:mm"_s) + u")"_s;
}

void TDownload::entryAction(TransferStatus status)
{
    setColour(StatusColour(status));
    if (status != TransferStatus::Queued)
        m_waitsForServer = false;
    if (status != TransferStatus::Error)
        m_nextTry = {};
    if (status == TransferStatus::Completed)
        m_retriesDone = 0;
    if (!enterSharedStatus(status, MessageType::DownloadStarting))
        enterOwnStatus(status);
    // An attempt that is over (a both-firewalled answer still waits for its time-out).
    if (status == TransferStatus::Error && !holdsSlot())
        m_downloads.attemptFailed(this);
}

void TDownload::enterOwnStatus(TransferStatus status)
{
    switch (status) {
    case TransferStatus::GettingInfo:
        setResult({});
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
