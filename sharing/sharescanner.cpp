/*
 * Runs one folder scan from the main thread by starting TShareThread's phases (walk, announce,
 * save) on worker threads one after another. The end of each phase is posted to m_queue after
 * every step that phase delivered, so afterWalk, finish and afterSave run here in order. m_job
 * marks a scan in progress until afterSave, m_jobId tags delivered steps so that perform drops
 * those of an older job, and m_pending holds a request confirmed while a stopped scan is still
 * finishing. During shutdown, m_synchronous makes runPhase do the work and its end inline, and the
 * caption tells the button the state.
 */
#include "sharing/sharescanner.h"

#include "config/userprompts.h"
#include "protocol/servers.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharemessages.h"
#include "sharing/sharepath.h"
#include "sharing/sharethread.h"

#include <QDir>
#include <QFile>
#include <QSet>

ShareScanner::ShareScanner(TServers& servers, SharedCatalogue& catalogue, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_catalogue(catalogue)
    , m_caption(SharedFoldersCaption.toString())
{
}

ShareScanner::~ShareScanner()
{
    // The order matters: dropping the pending request keeps afterSave from starting another scan,
    // and the stop request shortens the running phase. Waiting for the threads before clearing the
    // queue means no phase posts afterwards, and the cleared closures, which capture this, never
    // run.
    m_pending.reset();
    if (m_job)
        m_job->requestStop();
    m_threads.waitForAll();
    m_queue.clear();
}

void ShareScanner::setCaption(QStringView caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption.toString();
    Q_EMIT buttonCaptionChanged(m_caption);
}

void ShareScanner::start(const Request& request)
{
    // m_job stays set after stop() until afterSave. A second request made meanwhile replaces the
    // first, and the caption goes back to "Stop" because stop() had set "Shared Folders".
    if (m_job) {
        // A stopped scan is still finishing; this one follows it.
        m_pending = request;
        setCaption(StopCaption);
        return;
    }
    // Empty folder strings are skipped; each kept folder is cleaned and converted to its local
    // encoded form before being sorted into share path order.
    QList<QByteArray> folders;
    for (const QString& folder : request.folders) {
        if (!folder.isEmpty())
            folders.append(QFile::encodeName(QDir::cleanPath(folder)));
    }
    SortSharePaths(folders);
    QSet<QByteArray> wanted;
    for (const QByteArray& kind : request.kinds)
        wanted.unite(m_catalogue.kinds().extensions(kind));

    // The id is captured by deliver, so steps still queued from an earlier scan fail the check in
    // perform once this job has replaced it.
    const quint64 id = ++m_jobId;
    auto deliver = [this, id](QList<ShareStep> steps) {
        m_queue.post([this, id, steps = std::move(steps)] { perform(id, steps); });
    };
    m_job = std::make_shared<TShareThread>(std::move(folders), request.withSubfolders,
                                           std::move(wanted), m_catalogue.kinds(), deliver, m_hook);
    setCaption(StopCaption);
    // The closure holds its own shared_ptr copy, so the worker keeps the job alive even when
    // afterSave resets m_job on the main thread.
    auto job = m_job;
    runPhase([job] { job->walk(); }, [this] { afterWalk(); });
}

void ShareScanner::stop()
{
    m_pending.reset();
    if (m_job)
        m_job->requestStop();
    setCaption(SharedFoldersCaption);
}

void ShareScanner::shutdown()
{
    m_pending.reset();
    if (!m_job)
        return;
    m_job->requestStop();
    // Set before draining: the queued ends call runPhase, which now runs inline, so the whole
    // chain through afterSave completes inside drainAll.
    m_synchronous = true;
    m_threads.waitForAll();
    // The steps of the running phase and its end are queued: carry them out now; the phases
    // that follow run here too.
    m_queue.drainAll();
}

void ShareScanner::runPhase(std::function<void()> work, std::function<void()> then)
{
    // The inline path keeps the asynchronous order: work, then every step it posted, then its end.
    if (m_synchronous) {
        work();
        m_queue.drainAll();
        then();
        return;
    }
    m_threads.start([this, work = std::move(work), then = std::move(then)] {
        work();
        // Posted only after work returns, so the end is queued behind every step the work
        // delivered.
        m_queue.post(then);
    });
}

void ShareScanner::afterWalk()
{
    if (!m_job)
        return;
    // A stopped scan skips the rows pass and the announce phase but still saves the list as it
    // stands.
    if (m_job->stopRequested()) {
        finish();
        return;
    }
    const QList<QByteArray> found = m_job->found();
    if (found.isEmpty()) {
        // Without any connection record nothing changes, and finish saves the current list
        // unchanged.
        if (m_servers.ServerCount() > 0) {
            m_catalogue.sendToAll(MessageType::UnshareAll, {});
            m_catalogue.model().emptyReset();
            m_catalogue.list().clear();
        }
        finish();
        return;
    }
    QList<QByteArray> remaining;
    if (!rowsPass(found, &remaining)) {
        finish();
        return;
    }
    auto job = m_job;
    runPhase([job, remaining] { job->announce(remaining); }, [this] { finish(); });
}

// Rows are checked from last to first, with a stop check on each row. For example, with found {a,
// b, c} and rows showing a and d, the file d is unshared and its row goes, and remaining becomes
// {b, c} in found order.
bool ShareScanner::rowsPass(const QList<QByteArray>& found, QList<QByteArray>* remaining)
{
    const QSet<QByteArray> foundSet(found.cbegin(), found.cend());
    QSet<QByteArray> sharedAlready;
    QList<int> gone;
    SharesModel& model = m_catalogue.model();
    bool completed = true;
    for (int row = model.rowCount() - 1; row >= 0; --row) {
        if (m_job->stopRequested()) {
            completed = false;
            break;
        }
        const QByteArray path = model.fullPath(row);
        if (foundSet.contains(path)) {
            sharedAlready.insert(path);
            continue;
        }
        m_catalogue.sendToAll(MessageType::UnshareFile, UnshareFileFields(path));
        m_catalogue.list().remove(path);
        gone.append(row);
    }
    // This runs even after a stop, so the view matches the unshares already sent and the list
    // entries already removed.
    model.removeShareRows(gone);
    if (!completed)
        return false;
    remaining->reserve(found.size() - sharedAlready.size());
    for (const QByteArray& path : found) {
        if (!sharedAlready.contains(path))
            remaining->append(path);
    }
    return true;
}

void ShareScanner::perform(quint64 jobId, const QList<ShareStep>& steps)
{
    // This drops the steps of a scan that has ended (m_job is null) or has been replaced (an older
    // id).
    if (!m_job || jobId != m_jobId)
        return;
    QList<QByteArray> listed;
    QList<ShareRow> rows;
    for (const ShareStep& step : steps) {
        switch (step.kind) {
        case ShareStep::Kind::Generic:
            // The path enters the list only when sendToAll returns true; a generic file gets no
            // row in this pass.
            if (m_catalogue.sendToAll(MessageType::ShareGeneric,
                                      ShareGenericFields(step.path, step.size, step.fileKind)))
                listed.append(step.path);
            break;
        case ShareStep::Kind::Mpeg:
            // Every MP3 path is listed, but a row is made only for an announced one; the files
            // themselves go out in Batch steps.
            listed.append(step.path);
            if (step.announced)
                rows.append(ShareRow::fromPath(step.path, step.size, step.bitRate, step.duration,
                                               step.sampleRate));
            break;
        case ShareStep::Kind::Batch:
            m_catalogue.sendToAll(MessageType::ShareMpegFolder, {step.batch});
            break;
        }
    }
    // Each delivered slice is merged into the list in one go. Rows skip paths already shown, which
    // an upload running beside the scan may have added.
    m_catalogue.list().addMany(std::move(listed));
    m_catalogue.model().addRows(std::move(rows), true);
}

void ShareScanner::finish()
{
    if (!m_job)
        return;
    auto job = m_job;
    // The path and list content are snapshotted here, where the list lives, so the worker writes
    // only this copy.
    const QString path = m_catalogue.sharedDatPath();
    const QByteArray content = m_catalogue.list().fileContent();
    runPhase([job, path, content] { job->save(path, content); }, [this] { afterSave(); });
}

void ShareScanner::afterSave()
{
    // Clearing m_job first makes isScanning false and lets start begin a new job. The caption
    // stays "Stop" only when a pending request will start, and scanFinished comes before that
    // start.
    const std::shared_ptr<TShareThread> job = std::exchange(m_job, nullptr);
    if (job && !job->saved())
        m_catalogue.prompts().warning(SharedFileList::SaveFailedText(m_catalogue.sharedDatPath()));
    std::optional<Request> next = std::exchange(m_pending, std::nullopt);
    if (!next || m_synchronous)
        setCaption(SharedFoldersCaption);
    Q_EMIT scanFinished();
    if (next && !m_synchronous)
        start(*next);
}
