/*
 * Restores the download list from the state file at start-up and saves it again after changes.
 * restore() reads the file once and puts a bad file aside through keepBadFile. It recreates each
 * row through restoreRow and only then calls watch(), so the inserts it causes schedule no write.
 * From then on, model signals reach changed(), which starts a single-shot timer; its timeout runs
 * writeFile, which takes a snapshot of every download with stored() and replaces the file through
 * QSaveFile. m_frozen, set by freeze() or when a bad file cannot be renamed, blocks every later
 * write.
 */
#include "transfers/downloadstore.h"

#include "config/userprompts.h"
#include "protocol/serverlistmodel.h"
#include "transfers/download.h"
#include "transfers/downloads.h"
#include "transfers/downloadstatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Reason given to an unfinished row whose host and port match no server.
const QString ServerGoneReason = u"Server not in the list"_s;

// What a saved status comes back as: finished ones and errors as they were, the rest queued.
TransferStatus RestoredStatus(TransferStatus saved)
{
    // Error rows keep their status and reason; every waiting or running status becomes Queued.
    switch (saved) {
    case TransferStatus::Completed:
    case TransferStatus::Aborted:
    case TransferStatus::Error:
        return saved;
    default:
        return TransferStatus::Queued;
    }
}

} // namespace

// The timer is a child of the store, so it is deleted with it.
DownloadStore::DownloadStore(TDownloads& downloads, const ServerListModel& serverList,
                             UserPrompts& prompts, const QString& startDirectory, QObject* parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_serverList(serverList)
    , m_prompts(prompts)
    , m_filePath(QDir(startDirectory).filePath(QLatin1StringView(DownloadStateFile::FileName)))
    , m_writeTimer(new QTimer(this))
{
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(WriteDelayMs);
    connect(m_writeTimer, &QTimer::timeout, this, &DownloadStore::writeFile);
}

void DownloadStore::setWriteDelayForTests(int ms)
{
    m_writeTimer->setInterval(ms);
}

// True from the first change until the delayed write runs, or until flush() or freeze() stops the
// timer.
bool DownloadStore::isWriteDue() const
{
    return m_writeTimer->isActive();
}

// --- Reading ---

void DownloadStore::restore()
{
    // A missing file is not an error; the list just starts empty and is still watched.
    QFile file(m_filePath);
    if (file.exists()) {
        // The size is checked before readAll(), so an oversized file is never loaded into memory.
        if (file.size() > DownloadStateFile::MaxFileBytes) {
            keepBadFile(u"the file is too large"_s);
        } else if (!file.open(QIODevice::ReadOnly)) {
            keepBadFile(file.errorString());
        } else {
            const DownloadStateFile::ReadResult result = DownloadStateFile::read(file.readAll());
            file.close();
            // A refused result carries no rows, so after keepBadFile the loop below adds nothing.
            if (!result.ok)
                keepBadFile(result.error);
            for (const StoredDownload& row : result.rows)
                restoreRow(row);
        }
    }
    // Connected only after the rows are in, so restoring them does not trigger a write.
    watch();
}

void DownloadStore::restoreRow(const StoredDownload& row)
{
    // -1 when no server in the list has the row's host and port.
    const int serverIndex = currentIndexOf(row);
    TDownload* download = m_downloads.restoreDownload(serverIndex, row.nick, row.fileName);
    download->setSubFolder(row.subFolder);
    TransferStatus status = RestoredStatus(row.status);
    QString reason = row.reason;
    // Finished rows keep Completed or Aborted even with no server; any other row becomes an Error.
    const bool finished = status == TransferStatus::Completed || status == TransferStatus::Aborted;
    if (serverIndex < 0 && !finished) {
        status = TransferStatus::Error;
        reason = ServerGoneReason;
    }
    // Progress comes from the partial file in the Incomplete folder; a missing file gives a size
    // of 0.
    const qint64 onDisk = status == TransferStatus::Completed
                              ? row.size
                              : QFileInfo(QFile::decodeName(download->incompletePath())).size();
    download->restoreState(status, reason, row.size, onDisk);
    download->setRetriesDone(row.retriesDone);
    // Only a saved retry of a saved error comes back; an error made here for a missing server gets
    // none.
    if (status == TransferStatus::Error && row.status == TransferStatus::Error &&
        row.nextTry.isValid())
        download->setNextTry(row.nextTry);
    if (status == TransferStatus::Queued)
        download->setWaitsForServer(true);
}

int DownloadStore::currentIndexOf(const StoredDownload& row) const
{
    // An empty host never matches, so a row saved without a server always comes back with index
    // -1.
    const auto sameServer = [&](int index) {
        const ServerEntry entry = m_serverList.serverEntry(index);
        return !row.host.isEmpty() && entry.server == row.host && entry.port == row.port;
    };
    // Fast path: the saved index still names the same host and port.
    if (m_serverList.hasServer(row.serverIndex) && sameServer(row.serverIndex))
        return row.serverIndex;
    // Otherwise the first index with the same host and port is used, so a reordered server list
    // still finds the server.
    for (int index : m_serverList.serverIndexes()) {
        if (sameServer(index))
            return index;
    }
    return -1;
}

void DownloadStore::keepBadFile(const QString& why)
{
    const QString bad = m_filePath + u".bad"_s;
    const QString name = QFileInfo(m_filePath).fileName();
    // An older .bad file is removed first because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(bad);
    if (QFile::rename(m_filePath, bad)) {
        m_prompts.warning(u"The download list "_s + name + u" could not be read ("_s + why +
                          u"). It was kept as "_s + QFileInfo(bad).fileName() +
                          u"; the download list starts empty."_s);
        return;
    }
    // Never write over a file that could not be put aside.
    m_frozen = true;
    m_prompts.warning(u"The download list "_s + name + u" could not be read ("_s + why +
                      u"). It was left as it is; the download list is not saved this time."_s);
}

// --- Writing ---

void DownloadStore::watch()
{
    TDownloads* model = &m_downloads;
    connect(model, &QAbstractItemModel::rowsInserted, this, &DownloadStore::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DownloadStore::changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &DownloadStore::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &DownloadStore::changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DownloadStore::changed);
    // Progress ticks touch only the figures' columns; a status change touches the whole row.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.column() <= TTransferList::StatusColumn)
            changed();
    });
}

void DownloadStore::changed()
{
    // A running timer is not restarted, so the write comes WriteDelayMs after the first change of
    // a burst, not the last.
    if (!m_frozen && !m_writeTimer->isActive())
        m_writeTimer->start();
}

bool DownloadStore::flush()
{
    // Nothing due counts as success.
    if (!m_writeTimer->isActive())
        return true;
    m_writeTimer->stop();
    return writeFile();
}

void DownloadStore::freeze()
{
    // Stopping the timer drops a pending write; callers flush() first to keep it.
    m_writeTimer->stop();
    m_frozen = true;
}

StoredDownload DownloadStore::stored(const TDownload& download) const
{
    StoredDownload row;
    const int index = download.serverIndex();
    // A download without a valid server is saved with index 0 and an empty host, which
    // currentIndexOf never matches.
    if (index >= 0 && m_serverList.hasServer(index)) {
        const ServerEntry entry = m_serverList.serverEntry(index);
        row.serverIndex = index;
        row.host = entry.server;
        row.port = entry.port;
    }
    row.status = download.status();
    row.reason = download.reason();
    row.size = download.size();
    row.retriesDone = download.retriesDone();
    row.nextTry = download.nextTry();
    row.nick = download.nick();
    row.fileName = download.fileName();
    row.subFolder = download.subFolder();
    return row;
}

bool DownloadStore::writeFile()
{
    if (m_frozen)
        return false;
    QList<StoredDownload> rows;
    rows.reserve(m_downloads.Count());
    for (int i = 0; i < m_downloads.Count(); ++i)
        rows.append(stored(*m_downloads.download(i)));
    QSaveFile file(m_filePath);
    const QByteArray text = DownloadStateFile::write(rows);
    // Success needs a full-length write and a commit; on any failure QSaveFile leaves the old file
    // in place.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    // Warns only once for the life of the store, however many writes fail.
    if (!m_warnedWriteFailure) {
        m_warnedWriteFailure = true;
        m_prompts.warning(u"The download list could not be saved to "_s +
                          QDir::toNativeSeparators(m_filePath) + u": "_s + file.errorString());
    }
    return false;
}
