/*
 * Hands a finished download to the disk thread for inspection, then announces it on the main
 * thread. ShareFinishedDownload posts Inspect on the inspection lane, and the figures it returns
 * are passed through toMain to Announce. Announce sends a ShareFile message through the catalogue
 * and adds one row to the shares model. The server count is checked both before posting and again
 * before announcing.
 */
#include "transfers/finisheddownload.h"

#include "protocol/servers.h"
#include "sharing/mpegaudio.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharemessages.h"
#include "sharing/sharesmodel.h"
#include "transfers/diskwork.h"
#include "transfers/transferenvironment.h"

#include <QFileInfo>

namespace {

// Figures taken from the file on the disk thread and copied into the main-thread job.
struct Inspection {
    qint64 size = 0;
    int bitRate = 0;
    int sampleRate = 0;
    qint64 duration = 0;
};

// Disk thread.
Inspection Inspect(const QByteArray& nativePath)
{
    TMPEGAudio inspector;
    inspector.setFileName(nativePath);
    // A negative bit rate is stored as 0; the size comes from the file system, not from the
    // inspector.
    return {QFileInfo(QFile::decodeName(nativePath)).size(), std::max(0, inspector.bitRate()),
            inspector.sampleRate(), inspector.duration()};
}

void Announce(TransferEnvironment& environment, const QByteArray& nativePath, const Inspection& f)
{
    // Checked again because the servers can change while the inspection runs.
    if (environment.servers().ServerCount() == 0)
        return;
    SharedCatalogue& catalogue = environment.catalogue();
    catalogue.sendToAll(MessageType::ShareFile,
                        ShareFileFields(nativePath, f.size, f.bitRate, f.sampleRate, f.duration));
    catalogue.model().addRows(
        {ShareRow::fromPath(nativePath, f.size, f.bitRate, f.duration, f.sampleRate)}, false);
}

} // namespace

void ShareFinishedDownload(TransferEnvironment& environment, const QByteArray& nativePath)
{
    if (environment.servers().ServerCount() == 0)
        return;
    DiskWork* disk = &environment.disk();
    // The environment owns the disk work: whatever comes back to the main thread finds it.
    TransferEnvironment* owner = &environment;
    disk->post(DiskWork::Lane::Inspection, [disk, owner, nativePath] {
        // Work still queued when the disk thread stops is skipped without reading the file.
        if (disk->isStopping())
            return;
        const Inspection figures = Inspect(nativePath);
        // The path and the figures are captured by value, so the main-thread job depends on
        // nothing of the disk job.
        disk->toMain([owner, nativePath, figures] { Announce(*owner, nativePath, figures); });
    });
}
