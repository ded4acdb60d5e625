/*
 * Builds the sharing objects over the connection module in the order they depend on each other:
 * first the catalogue, which is loaded at once, then the upload and the scanner that both read it.
 * The login gets a starter that passes each acknowledged server on to the upload, and the shutdown
 * sequence gets the sharing module's steps.
 */
#include "sharing/sharingmodule.h"

#include "protocol/connectionmodule.h"
#include "protocol/loginhandler.h"
#include "sharing/sharedcatalogue.h"
#include "sharing/sharescanner.h"
#include "sharing/shareuploads.h"

using namespace Qt::StringLiterals;

SharingModule::SharingModule(ConnectionModule& connection)
{
    TServers& servers = connection.servers();
    m_catalogue = std::make_unique<SharedCatalogue>(servers, connection.prompts(),
                                                    connection.startDirectory());
    // The catalogue is loaded before the upload and the scanner are created, so both find the
    // stored shares already in place.
    m_catalogue->load();
    m_uploads = std::make_unique<ShareUploads>(servers, *m_catalogue);
    m_scanner = std::make_unique<ShareScanner>(servers, *m_catalogue);

    // The lambda captures this, so the module must outlive the login handler's use of the starter.
    connection.login().setShareUploadStarter(
        [this](int serverIndex) { m_uploads->StartShareUpload(serverIndex); });

    using Phase = ShutdownSequence::Phase;
    ShutdownSequence& shutdown = connection.shutdownSequence();
    // From here on no row of the Shares view changes the sharing totals.
    shutdown.add(Phase::Freeze, u"Shares view detached from the totals"_s,
                 [this] { m_catalogue->detachRowRemoval(); });
    shutdown.add(Phase::StopWork, u"folder scan stopped"_s, [this] { m_scanner->shutdown(); });
    shutdown.add(Phase::StopWork, u"share uploads stopped"_s, [this] { m_uploads->stopAll(); });
}

SharingModule::~SharingModule() = default;
