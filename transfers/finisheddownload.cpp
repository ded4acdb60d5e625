#include "transfers/finisheddownload.h"

#include "protocol/servers.h"
#include "sharing/mpegaudio.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharemessages.h"
#include "sharing/sharesmodel.h"
#include "transfers/transferenvironment.h"

#include <QFileInfo>

void ShareFinishedDownload(TransferEnvironment& environment, const QByteArray& nativePath)
{
    if (environment.servers().ServerCount() == 0)
        return;
    // The inspection reads a few small pieces of the file (headers and the tag).
    TMPEGAudio inspector;
    inspector.setFileName(nativePath);
    const qint64 size = QFileInfo(QFile::decodeName(nativePath)).size();
    const int bitRate = std::max(0, inspector.bitRate());
    SharedCatalogue& catalogue = environment.catalogue();
    catalogue.sendToAll(
        MessageType::ShareFile,
        ShareFileFields(nativePath, size, bitRate, inspector.sampleRate(), inspector.duration()));
    catalogue.model().addRows({ShareRow::fromPath(nativePath, size, bitRate, inspector.duration(),
                                                  inspector.sampleRate())},
                              false);
}
