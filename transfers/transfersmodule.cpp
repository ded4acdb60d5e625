/*
 * Builds and connects the transfer side of the program. It makes the Incomplete and download
 * folders, then creates the data-port listener, the shared environment, both transfer lists, the
 * message handlers and the saved download list. They are built in that order because each later
 * object takes references to earlier ones. Hooks are placed in the login, the dispatcher, the
 * uptime clock and the shutdown sequence, and the destructor takes back the ones that call into
 * this module.
 */
#include "transfers/transfersmodule.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/connectionmodule.h"
#include "protocol/loginhandler.h"
#include "protocol/servers.h"
#include "protocol/uptimeclock.h"
#include "sharing/sharingmodule.h"
#include "transfers/dataportlistener.h"
#include "transfers/downloadretries.h"
#include "transfers/downloads.h"
#include "transfers/downloadstore.h"
#include "transfers/incomingconnection.h"
#include "transfers/transferenvironment.h"
#include "transfers/transfermessages.h"
#include "transfers/uploads.h"

#include <QDir>

using namespace Qt::StringLiterals;

TransfersModule::TransfersModule(ConnectionModule& connection, SharingModule& sharing)
    : m_connection(connection)
{
    // Folders come first, because the environment built in wireTransfers is given both directory
    // paths.
    createFolders(connection.startDirectory());

    ConfigStore& config = connection.config();
    // The listener starts with the configured data port, and the login is given a pointer to it.
    m_dataPort = std::make_unique<DataPortListener>(
        config, config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport));
    connection.login().setDataPort(m_dataPort.get());
    // Peers can no longer be told about the port once no server knows us.
    QObject::connect(&connection.servers(), &TServers::lastRecordReleased, m_dataPort.get(),
                     [this] { m_dataPort->SetListening(false); });

    wireTransfers(connection, sharing);
    wireSavedList(connection);

    // At Release the listener is switched off only when no server is left and it is still active.
    connection.shutdownSequence().add(
        ShutdownSequence::Phase::Release, u"data port closed"_s, [this] {
            if (m_connection.servers().ServerCount() == 0 && m_dataPort->isActive())
                m_dataPort->setActive(false);
        });
}

TransfersModule::~TransfersModule()
{
    // These three hooks reach into this module: the listener handler and the counter source
    // capture this. So they are cleared before the members are destroyed.
    m_connection.login().setDataPort(nullptr);
    m_dataPort->setConnectionHandler({});
    m_connection.uptime().setCounterSource({});
}

void TransfersModule::wireTransfers(ConnectionModule& connection, SharingModule& sharing)
{
    // The environment gathers what the transfers share: servers, config, the shared catalogue, the
    // listener, the clock and the two folders.
    m_environment = std::make_unique<TransferEnvironment>(
        connection.servers(), connection.config(), sharing.catalogue(), *m_dataPort,
        connection.now(), m_incompleteDirectory, m_downloadDirectory);
    m_downloads = std::make_unique<TDownloads>(*m_environment);
    m_uploads = std::make_unique<TUploads>(*m_environment);
    m_messages = std::make_unique<TransferMessages>(*m_environment, *m_downloads, *m_uploads);
    m_messages->registerWith(connection.dispatcher());

    DataPortListener* listener = m_dataPort.get();
    // Each accepted socket gets an IncomingConnection with the environment's time-outs. Its
    // callback passes the request on to route, with the listener as keeper.
    m_dataPort->setConnectionHandler([this, listener](QTcpSocket* socket) {
        new IncomingConnection(
            socket, m_environment->timeoutMs(), m_environment->numberSettleMs(),
            [this, listener](QTcpSocket* s, PeerWire::Command command,
                             const PeerWire::RequestLine& line) {
                m_messages->route(s, command, line, listener);
            },
            listener);
    });

    // The uptime clock reads the active counts and byte totals through this callback.
    connection.uptime().setCounterSource([this] {
        return UptimeClock::Counters{m_downloads->activeCount(), m_uploads->activeCount(),
                                     m_environment->bytesReceived(), m_environment->bytesSent()};
    });

    connection.shutdownSequence().add(ShutdownSequence::Phase::StopWork, u"transfers aborted"_s,
                                      [this] {
                                          // Downloads are aborted and removed before uploads.
                                          m_downloads->AbortAndRemoveAll();
                                          m_uploads->AbortAndRemoveAll();
                                      });
}

void TransfersModule::wireSavedList(ConnectionModule& connection)
{
    // Needs the lists and the environment from wireTransfers, so it must run after it.
    m_retries = std::make_unique<DownloadRetries>(*m_downloads, *m_environment);
    m_store = std::make_unique<DownloadStore>(*m_downloads, connection.serverList(),
                                              connection.prompts(), connection.startDirectory());
    // The saved list is restored before the retries adopt pending downloads, so restored rows are
    // included.
    m_store->restore();
    m_retries->adoptPending();
    // Downloads that wait for their server start once it knows our data port.
    QObject::connect(&connection.login(), &LoginHandler::loginAcknowledged, m_downloads.get(),
                     &TDownloads::releaseWaitingFor);
    // Written before the transfers are aborted, so that the file keeps the list as it was.
    connection.shutdownSequence().add(ShutdownSequence::Phase::SaveSettings,
                                      u"download list written"_s, [this] {
                                          m_store->flush();
                                          m_store->freeze();
                                      });
}

void TransfersModule::createFolders(const QString& startDirectory)
{
    const QDir start(startDirectory);
    // mkpath makes missing parent folders as well.
    m_incompleteDirectory = start.filePath(QLatin1StringView(IncompleteFolderName));
    // A folder that cannot be made only gives a warning, and start-up goes on.
    if (!start.mkpath(m_incompleteDirectory))
        qWarning("Could not create the folder %s", qUtf8Printable(m_incompleteDirectory));

    const QString defaultDownloads = start.filePath(QLatin1StringView(DefaultDownloadFolderName));
    QString downloads =
        m_connection.config().ReadString(ConfigKey::DownloadDirectory, defaultDownloads);
    // A blank or all-space setting falls back to the default Downloads folder.
    if (downloads.trimmed().isEmpty())
        downloads = defaultDownloads;
    // A relative folder is taken from the start directory, where the program keeps its files.
    m_downloadDirectory = QDir::cleanPath(start.absoluteFilePath(downloads));
    if (!start.mkpath(m_downloadDirectory))
        qWarning("Could not create the download folder %s", qUtf8Printable(m_downloadDirectory));
}
