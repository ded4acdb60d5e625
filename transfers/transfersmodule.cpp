#include "transfers/transfersmodule.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/connectionmodule.h"
#include "protocol/loginhandler.h"
#include "protocol/servers.h"
#include "transfers/dataportlistener.h"

#include <QDir>

using namespace Qt::StringLiterals;

TransfersModule::TransfersModule(ConnectionModule& connection, SharingModule&)
    : m_connection(connection)
{
    createFolders(connection.startDirectory());

    ConfigStore& config = connection.config();
    m_dataPort = std::make_unique<DataPortListener>(
        config, config.ReadInteger(ConfigKey::DefaultDataport, ConfigDefault::DefaultDataport));
    connection.login().setDataPort(m_dataPort.get());
    // Peers can no longer be told about the port once no server knows us.
    QObject::connect(&connection.servers(), &TServers::lastRecordReleased, m_dataPort.get(),
                     [this] { m_dataPort->SetListening(false); });

    connection.shutdownSequence().add(
        ShutdownSequence::Phase::Release, u"data port closed"_s, [this] {
            if (m_connection.servers().ServerCount() == 0 && m_dataPort->isActive())
                m_dataPort->setActive(false);
        });
}

TransfersModule::~TransfersModule()
{
    m_connection.login().setDataPort(nullptr);
}

void TransfersModule::createFolders(const QString& startDirectory)
{
    const QDir start(startDirectory);
    // mkpath makes missing parent folders as well.
    m_incompleteDirectory = start.filePath(QLatin1StringView(IncompleteFolderName));
    if (!start.mkpath(m_incompleteDirectory))
        qWarning("Could not create the folder %s", qUtf8Printable(m_incompleteDirectory));

    const QString defaultDownloads = start.filePath(QLatin1StringView(DefaultDownloadFolderName));
    QString downloads =
        m_connection.config().ReadString(ConfigKey::DownloadDirectory, defaultDownloads);
    if (downloads.trimmed().isEmpty())
        downloads = defaultDownloads;
    // A relative folder is taken from the start directory, where the program keeps its files.
    m_downloadDirectory = QDir::cleanPath(start.absoluteFilePath(downloads));
    if (!start.mkpath(m_downloadDirectory))
        qWarning("Could not create the download folder %s", qUtf8Printable(m_downloadDirectory));
}
