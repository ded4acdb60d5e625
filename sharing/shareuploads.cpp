/*
 * Uploads the shared file list to one server after its login, running a TLoginShareThread per
 * upload on a worker thread that reads shared.dat and delivers steps through m_queue. perform
 * sends those steps to that server only and adds rows to the Shares view. Uploads are keyed in
 * m_uploads by an increasing id. A stop marks an upload stopped at once, so isUploading turns
 * false, but its entry stays until its finished call arrives. A connection that stops, or a record
 * that is released, stops the uploads of that server index.
 */
#include "sharing/shareuploads.h"

#include "protocol/servers.h"
#include "sharing/loginsharethread.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharemessages.h"

using namespace Qt::StringLiterals;

namespace {

// What a generic file's row shows in the audio columns.
constexpr int GenericBitRate = 8;
constexpr int GenericDuration = 0;
constexpr int GenericSampleRate = 16000;

} // namespace

ShareUploads::ShareUploads(TServers& servers, SharedCatalogue& catalogue, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_catalogue(catalogue)
{
    connect(&m_servers, &TServers::connectionStopping, this,
            [this](int serverIndex) { stop(serverIndex); });
    connect(&m_servers, &TServers::recordReleased, this,
            [this](int serverIndex) { stop(serverIndex); });
}

ShareUploads::~ShareUploads()
{
    stopAll();
}

void ShareUploads::StartShareUpload(int serverIndex)
{
    // With an empty list no upload starts, and neither serverText nor uploadFinished is emitted.
    if (m_catalogue.list().isEmpty())
        return;
    // A new login of the same server replaces an upload that is somehow still going.
    stop(serverIndex);
    Q_EMIT serverText(serverIndex,
                      u"Sharing "_s + QString::number(m_catalogue.list().count()) + u" file(s)"_s);

    // Ids are never reused, so late steps or a late end from an earlier upload cannot reach a
    // newer one.
    const quint64 id = m_nextId++;
    auto deliver = [this, id](QList<ShareStep> steps) {
        m_queue.post([this, id, steps = std::move(steps)] { perform(id, steps); });
    };
    Upload upload;
    upload.serverIndex = serverIndex;
    upload.worker = std::make_shared<TLoginShareThread>(serverIndex, m_catalogue.sharedDatPath(),
                                                        m_catalogue.kinds(), deliver, m_hook);
    m_uploads.insert(id, upload);

    m_threads.start([this, id, worker = upload.worker] {
        worker->run();
        // Posted after run returns, so it comes after every step that run delivered.
        m_queue.post([this, id] { finished(id); });
    });
}

bool ShareUploads::isUploading(int serverIndex) const
{
    for (const Upload& upload : m_uploads) {
        if (upload.serverIndex == serverIndex && !upload.stopped)
            return true;
    }
    return false;
}

void ShareUploads::stop(int serverIndex)
{
    for (Upload& upload : m_uploads) {
        if (upload.serverIndex == serverIndex && !upload.stopped) {
            upload.stopped = true;
            upload.worker->requestStop();
        }
    }
}

void ShareUploads::stopAll()
{
    for (Upload& upload : m_uploads) {
        upload.stopped = true;
        upload.worker->requestStop();
    }
    // Waiting before clearing ensures nothing is posted afterwards; the cleared uploads never emit
    // uploadFinished.
    m_threads.waitForAll();
    m_uploads.clear();
    m_queue.clear();
}

void ShareUploads::perform(quint64 id, const QList<ShareStep>& steps)
{
    const auto found = m_uploads.constFind(id);
    if (found == m_uploads.cend() || found->stopped)
        return;
    const int serverIndex = found->serverIndex;
    QList<ShareRow> rows;
    for (const ShareStep& step : steps) {
        // A send may end the connection; nothing more goes to it then.
        if (found->stopped)
            break;
        switch (step.kind) {
        case ShareStep::Kind::Generic: {
            const QByteArrayList fields = ShareGenericFields(step.path, step.size, step.fileKind);
            // A file whose fields do not fit one frame is left out and gets no row.
            if (!FitsOneFrame(fields))
                break;
            m_servers.SendToServer(serverIndex, MessageType::ShareGeneric, fields);
            // A generic row shows the fixed values 8, 0 and 16000 in its audio columns.
            rows.append(ShareRow::fromPath(step.path, step.size, GenericBitRate, GenericDuration,
                                           GenericSampleRate));
            break;
        }
        case ShareStep::Kind::Mpeg:
            if (step.announced)
                rows.append(ShareRow::fromPath(step.path, step.size, step.bitRate, step.duration,
                                               step.sampleRate));
            break;
        case ShareStep::Kind::Batch:
            m_servers.SendToServer(serverIndex, MessageType::ShareMpegFolder, {step.batch});
            break;
        }
    }
    m_catalogue.model().addRows(std::move(rows), true);
}

void ShareUploads::finished(quint64 id)
{
    const auto found = m_uploads.find(id);
    if (found == m_uploads.end())
        return;
    const int serverIndex = found->serverIndex;
    // The entry is erased before the signal, so a handler already sees isUploading false.
    m_uploads.erase(found);
    Q_EMIT uploadFinished(serverIndex);
}
