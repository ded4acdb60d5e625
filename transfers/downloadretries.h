#pragma once

// The automatic retry of failed downloads. When an attempt ends in an error whose cause may
// pass (RetrySchedule), the download's row shows when it will be tried again; once that time
// has come (checked on a one-second tick against the transfers' clock) it starts again: at once
// when a slot is free, "Queued" otherwise, and "Queued" until its server logs in when that
// server is not connected. A success, or the user's Retry, starts the count afresh; after
// RetrySchedule::MaxTries automatic tries in a row the error stays.
//
// Off when retry_failed_downloads is 0: nothing new is scheduled and pending tries are dropped
// at the next tick.

#include <QList>
#include <QObject>
#include <QPointer>

class QTimer;
class TDownload;
class TDownloads;
class TransferEnvironment;

class DownloadRetries final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadRetries)

public:
    static constexpr int TickMs = 1000;

    DownloadRetries(TDownloads& downloads, TransferEnvironment& environment,
                    QObject* parent = nullptr);

    bool isEnabled() const;
    // Takes over the downloads of the list that show a pending try (read back from the saved
    // list).
    void adoptPending();
    int pendingCount() const { return int(m_pending.size()); }

    // One tick (the timer's; tests call it after moving their clock).
    void tick();

private:
    void onFailed(TDownload* download);
    void schedule(TDownload* download);
    void startAgain(TDownload* download);
    void dropAll();

    TDownloads& m_downloads;
    TransferEnvironment& m_environment;
    QList<QPointer<TDownload>> m_pending;
    QTimer* m_timer;
};
