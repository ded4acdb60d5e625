/*
 * Keeps two tables from case-folded file name and exact size to a local path: one from stat on the
 * shared list's paths, one from a walk of the download folder. Each table is built on m_threads
 * and posted back to the main thread with a generation number; takeShared and takeDownloaded
 * accept only the latest generation, swap the table in and emit changed. The watcher on the
 * download folder and its walked sub-folders restarts a single-shot timer, so a burst of changes
 * leads to one walk; sharedListChanged does the same for the shared list through m_readShared.
 * m_stop lets workers end early.
 */
#include "sharing/localfileindex.h"

#include "protocol/wiretext.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

QByteArray LastComponent(const QByteArray& nativePath)
{
    // "/home/a/b.mp3" gives "b.mp3"; with no slash lastIndexOf is -1, so mid(0) keeps the whole
    // path.
    return nativePath.mid(nativePath.lastIndexOf('/') + 1);
}

// Sizes of the shared files, read from the raw bytes of each path (names that are not valid
// UTF-8 are found too); files that are gone or are no regular files are left out.
LocalFileIndex::Table StatSharedFiles(const QList<QByteArray>& paths, const std::atomic_bool& stop)
{
    LocalFileIndex::Table table;
    for (const QByteArray& path : paths) {
        // Once stopped or at MaxFiles, the remaining paths are not read.
        if (stop.load() || table.size() >= LocalFileIndex::MaxFiles)
            break;
        struct stat info {};
        // A path that is gone (stat fails) or is not a regular file is skipped.
        if (stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The key's name comes from the raw bytes through WireToDisplay; the stored path is
        // decoded only for showing.
        table.insert(LocalFileIndex::KeyOf(WireToDisplay(LastComponent(path)), info.st_size),
                     QFile::decodeName(path));
    }
    return table;
}

struct FolderWalk {
    LocalFileIndex::Table table;
    QStringList folders;
};

// Every file under the folder (links are not followed, so the walk ends), and the folders met.
FolderWalk WalkFolder(const QString& folder, const std::atomic_bool& stop)
{
    FolderWalk walk;
    // Folders are listed as well as files so they can be watched; hidden entries count too.
    QDirIterator files(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext() && !stop.load() && walk.table.size() < LocalFileIndex::MaxFiles) {
        files.next();
        const QFileInfo info = files.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            // Folders past MaxWatchedFolders are still walked, only not watched.
            if (walk.folders.size() < LocalFileIndex::MaxWatchedFolders)
                walk.folders.append(info.filePath());
            continue;
        }
        // Two files with the same name and size: insert keeps the one met last.
        walk.table.insert(LocalFileIndex::KeyOf(info.fileName(), info.size()), info.filePath());
    }
    return walk;
}

} // namespace

size_t qHash(const LocalFileIndex::Key& key, size_t seed)
{
    // Hashes both members, as the defaulted == compares both.
    return qHashMulti(seed, key.name, key.size);
}

LocalFileIndex::LocalFileIndex(QObject* parent)
    : QObject(parent)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LocalFileIndex::walkDownloadFolder);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { m_refreshTimer.start(); });
    m_sharedTimer.setSingleShot(true);
    m_sharedTimer.setInterval(RefreshDelayMs);
    connect(&m_sharedTimer, &QTimer::timeout, this, [this] {
        // Without a reader the timer fires to no effect.
        if (m_readShared)
            setSharedPaths(m_readShared());
    });
}

LocalFileIndex::~LocalFileIndex()
{
    // Workers still running see this at their next check and return early.
    m_stop = true;
}

LocalFileIndex::Key LocalFileIndex::KeyOf(QStringView fileName, qint64 size)
{
    // Case folding gives "Song.MP3" and "song.mp3" the same key.
    return {fileName.toString().toCaseFolded(), size};
}

QString LocalFileIndex::find(QStringView fileName, qint64 size) const
{
    if (m_shared.isEmpty() && m_downloaded.isEmpty())
        return {};
    const Key key = KeyOf(fileName, size);
    const QString shared = m_shared.value(key);
    // A shared file wins over a downloaded one with the same key.
    return shared.isEmpty() ? m_downloaded.value(key) : shared;
}

void LocalFileIndex::setSharedPaths(const QList<QByteArray>& paths)
{
    // The generation is taken on the main thread and travels with the job, so a late result can be
    // recognised.
    const quint64 generation = ++m_sharedGeneration;
    m_threads.start([this, paths, generation] {
        const Table table = StatSharedFiles(paths, m_stop);
        // Queued to this object, so the table is assigned on the main thread.
        QMetaObject::invokeMethod(
            this, [this, generation, table] { takeShared(generation, table); },
            Qt::QueuedConnection);
    });
}

void LocalFileIndex::setDownloadFolder(const QString& folder)
{
    m_downloadFolder = folder;
    // Old watches go at once; only the new folder is watched until the walk reports its
    // sub-folders.
    watch({});
    walkDownloadFolder();
}

void LocalFileIndex::walkDownloadFolder()
{
    const quint64 generation = ++m_downloadGeneration;
    const QString folder = m_downloadFolder;
    // No folder: an empty table now, under a new generation, so a walk still running is discarded.
    if (folder.isEmpty()) {
        takeDownloaded(generation, {}, {});
        return;
    }
    m_threads.start([this, folder, generation] {
        const FolderWalk walk = WalkFolder(folder, m_stop);
        QMetaObject::invokeMethod(
            this,
            [this, generation, walk] { takeDownloaded(generation, walk.table, walk.folders); },
            Qt::QueuedConnection);
    });
}

void LocalFileIndex::takeShared(quint64 generation, const Table& table)
{
    // Example: two calls give generations 1 and 2; if 1 finishes after 2, its table is thrown
    // away.
    if (generation != m_sharedGeneration)
        return; // a newer list is being read
    m_shared = table;
    Q_EMIT changed();
}

void LocalFileIndex::takeDownloaded(quint64 generation, const Table& table,
                                    const QStringList& folders)
{
    if (generation != m_downloadGeneration)
        return;
    m_downloaded = table;
    // Watches are rebuilt from each walk, so sub-folders made since are watched too.
    watch(folders);
    Q_EMIT changed();
}

void LocalFileIndex::watch(const QStringList& folders)
{
    const QStringList watched = m_watcher.directories();
    // Every watch is removed and then set again; empty lists are not passed to the watcher.
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    if (m_downloadFolder.isEmpty())
        return;
    m_watcher.addPath(m_downloadFolder);
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
}

void LocalFileIndex::waitForWork()
{
    m_threads.waitForAll();
    // Delivers the queued takeShared/takeDownloaded calls the workers posted, so the tables are in
    // on return.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
