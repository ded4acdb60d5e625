#pragma once

// The files this client has already: those of the shared file list and those under the
// download folder, found by file name and size, for the "already have it" marks of the
// search results and browse lists.
//
// A remote file matches a local one when the names are equal ignoring letter case and the
// sizes are equal to the byte. Letter case is ignored because the same file travels between
// Windows peers (whose file systems ignore it) as "Song.MP3" and "song.mp3"; the exact size
// keeps two different files that share a common name ("01 - Intro.mp3") apart.
//
// Lookups are hash lookups. The tables are built on a worker thread (sizes of the shared
// files, a walk of the download folder) and swapped in here whole: when the shared list is
// handed over again, and shortly after the download folder (or one of its sub-folders)
// changes on disk, which a finished download does. Each table holds at most MaxFiles files.
//
// Thread affinity: the main thread; the workers only read the disk and hand back a table.

#include "sharing/workerthreads.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>
#include <atomic>
#include <functional>

class LocalFileIndex final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalFileIndex)

public:
    static constexpr qsizetype MaxFiles = 500'000;
    // Sub-folders of the download folder watched for changes, besides the folder itself.
    static constexpr qsizetype MaxWatchedFolders = 256;
    // A burst of changes on disk is read once, this long after the last of them.
    static constexpr int RefreshDelayMs = 300;

    struct Key {
        QString name; // case-folded
        qint64 size = 0;
        bool operator==(const Key& other) const = default;
    };
    using Table = QHash<Key, QString>; // key -> local path, for showing

    explicit LocalFileIndex(QObject* parent = nullptr);
    ~LocalFileIndex() override;

    static Key KeyOf(QStringView fileName, qint64 size);

    // The local path of a file with this name (ignoring case) and size; empty when none.
    QString find(QStringView fileName, qint64 size) const;
    qsizetype sharedCount() const { return m_shared.size(); }
    qsizetype downloadedCount() const { return m_downloaded.size(); }

    // The shared file list's native paths; their sizes are read on a worker.
    void setSharedPaths(const QList<QByteArray>& paths);
    // Where the shared list is read from when it changed (sharedListChanged): a burst of
    // changes (an unshare of many rows) is read once, RefreshDelayMs after the last of them.
    void setSharedList(std::function<QList<QByteArray>()> read) { m_readShared = std::move(read); }
    void sharedListChanged() { m_sharedTimer.start(); }
    // The download folder is walked now (on a worker) and again whenever it changes.
    void setDownloadFolder(const QString& folder);
    QString downloadFolder() const { return m_downloadFolder; }

    // Blocks until the work started so far has ended and its tables are in (tests).
    void waitForWork();

Q_SIGNALS:
    // A table was replaced: marks may have come or gone.
    void changed();

private:
    void walkDownloadFolder();
    void takeShared(quint64 generation, const Table& table);
    void takeDownloaded(quint64 generation, const Table& table, const QStringList& folders);
    void watch(const QStringList& folders);

    Table m_shared;
    Table m_downloaded;
    QString m_downloadFolder;
    quint64 m_sharedGeneration = 0;
    quint64 m_downloadGeneration = 0;
    QFileSystemWatcher m_watcher;
    QTimer m_refreshTimer;
    QTimer m_sharedTimer;
    std::function<QList<QByteArray>()> m_readShared;
    std::atomic_bool m_stop = false;
    // Declared last: its threads end before the members they use go.
    WorkerThreads m_threads{QStringLiteral("TLocalFileIndex")};
};

size_t qHash(const LocalFileIndex::Key& key, size_t seed = 0);
