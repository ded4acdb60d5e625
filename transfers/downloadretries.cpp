/*
 * Keeps the downloads whose automatic try is due later in a list of guarded pointers, filled by
 * the list's downloadFailed signal and by adoptPending. A timer runs only while that list is not
 * empty, and on each tick it checks every entry against the environment's clock and restarts the
 * due ones. The setting is read afresh on every failure and tick, so turning it off acts without a
 * restart.
 */
#include "transfers/downloadretries.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/dataport.h"
#include "protocol/servers.h"
#include "transfers/download.h"
#include "transfers/downloads.h"
#include "transfers/retryschedule.h"
#include "transfers/transferenvironment.h"

#include <QTimer>

DownloadRetries::DownloadRetries(TDownloads& downloads, TransferEnvironment& environment,
                                 QObject* parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_environment(environment)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &DownloadRetries::tick);
    connect(&downloads, &TDownloads::downloadFailed, this, &DownloadRetries::onFailed);
}

bool DownloadRetries::isEnabled() const
{
    return m_environment.config().ReadBool(ConfigKey::RetryFailedDownloads,
                                           ConfigDefault::RetryFailedDownloads);
}

void DownloadRetries::adoptPending()
{
    for (int i = 0; i < m_downloads.Count(); ++i) {
        TDownload* download = m_downloads.download(i);
        if (download->hasPendingRetry() && !m_pending.contains(download))
            m_pending.append(download);
    }
    if (!m_pending.isEmpty())
        m_timer->start();
}

void DownloadRetries::onFailed(TDownload* download)
{
    // Both the setting and RetrySchedule must allow a retry; otherwise the error stays and no time
    // is shown.
    if (!isEnabled() ||
        !RetrySchedule::mayRetry(download->failureCause(), m_environment.dataPort().port()))
        return;
    schedule(download);
}

void DownloadRetries::schedule(TDownload* download)
{
    const std::optional<std::chrono::minutes> delay =
        RetrySchedule::delayAfter(download->retriesDone());
    // No delay means the tries in a row are used up: the download stays in error with no next try.
    if (!delay)
        return;
    // Example: a delay of 3 minutes from 14:29 gives a next try at 14:32.
    download->setNextTry(m_environment.now().addSecs(delay->count() * 60));
    // A download that fails again while still listed is not added twice.
    if (!m_pending.contains(download))
        m_pending.append(download);
    m_timer->start();
}

void DownloadRetries::tick()
{
    if (!isEnabled()) {
        dropAll();
        return;
    }
    const QDateTime now = m_environment.now();
    // Starting one changes the list's statuses; work on a copy, keeping what is due later.
    const QList<QPointer<TDownload>> pending = std::exchange(m_pending, {});
    for (const QPointer<TDownload>& download : pending) {
        // Dropped when the download is gone, has left the error state (entering any other status
        // clears its time), or has no time left.
        if (!download || download->status() != TransferStatus::Error ||
            !download->hasPendingRetry())
            continue;
        // Not due yet: kept for a later tick.
        if (download->nextTry() > now) {
            m_pending.append(download);
            continue;
        }
        startAgain(download);
    }
    if (m_pending.isEmpty())
        m_timer->stop();
}

void DownloadRetries::startAgain(TDownload* download)
{
    // Counted before the start, so a failure of this try is scheduled with a count that includes
    // it.
    download->setRetriesDone(download->retriesDone() + 1);
    // When FindServer finds no server at that index, the download waits Queued until
    // releaseWaitingFor clears the flag.
    if (!m_environment.servers().FindServer(download->serverIndex())) {
        download->setWaitsForServer(true);
        download->SetStatus(TransferStatus::Queued);
        return;
    }
    download->SetStatus(m_downloads.StartingStatus(download));
}

void DownloadRetries::dropAll()
{
    const QList<QPointer<TDownload>> pending = std::exchange(m_pending, {});
    for (const QPointer<TDownload>& download : pending) {
        if (download)
            download->setNextTry({});
    }
    m_timer->stop();
}
