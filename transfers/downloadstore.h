#pragma once

// Keeps the download list in downloads.dat (DownloadStateFile) in the start directory, so that
// it survives a close, a crash or a power cut.
//
// Writing: after every change that matters (a row added or removed, a status changed, a retry
// planned) a write is due; it happens WriteDelayMs later, so that a burst of changes makes one
// write, and progress ticks (which touch no status) make none. The file is replaced atomically
// (QSaveFile). At the close, flush() writes what is due and freeze() stops all writing, before
// the transfers are aborted: the file keeps the list as it was.
//
// Reading (restore, once at start-up), each row comes back in order:
// - "Completed" and "Aborted" as they were;
// - an error with its reason, and its pending retry if it had one;
// - everything waiting or running as "Queued", waiting for its server's login; the progress
//   shown is what the Incomplete folder holds.
// A row whose server (host and port) is no longer in the server list comes back as
// "Error: Server not in the list" unless it was finished. A file that cannot be read whole
// (damaged, cut short, from a newer version, too many rows) is renamed to "downloads.dat.bad",
// the list starts empty and one warning says so.

#include <QObject>
#include <QString>

class QTimer;
class ServerListModel;
class TDownload;
class TDownloads;
class UserPrompts;
struct StoredDownload;

class DownloadStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadStore)

public:
    static constexpr int WriteDelayMs = 2000;

    DownloadStore(TDownloads& downloads, const ServerListModel& serverList, UserPrompts& prompts,
                  const QString& startDirectory, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }

    // Reads the file and appends its rows to the (empty) download list.
    void restore();
    // Writes now when a write is due; false when writing failed.
    bool flush();
    // No more writes (the close, once the list is saved).
    void freeze();
    bool isWriteDue() const;
    // Tests only: a shorter batching delay.
    void setWriteDelayForTests(int ms);

private:
    void watch();
    void changed();
    bool writeFile();
    void restoreRow(const StoredDownload& row);
    int currentIndexOf(const StoredDownload& row) const;
    StoredDownload stored(const TDownload& download) const;
    void keepBadFile(const QString& why);

    TDownloads& m_downloads;
    const ServerListModel& m_serverList;
    UserPrompts& m_prompts;
    const QString m_filePath;
    QTimer* m_writeTimer;
    bool m_frozen = false;
    bool m_warnedWriteFailure = false;
};
