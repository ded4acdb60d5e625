/*
 * Builds the connection layer's objects in dependency order, each taking references to those made
 * before it, then registers this module's shutdown steps and starts the uptime clock. Uptime is
 * measured with the injected clock, not the system time. At shutdown, the Disconnect step ends
 * busy servers as a user disconnect would, then releases every record directly.
 */
#include "protocol/connectionmodule.h"

#include "config/configstore.h"
#include "config/userprompts.h"
#include "protocol/debuglog.h"
#include "protocol/loginhandler.h"
#include "protocol/messagedispatcher.h"
#include "protocol/server.h"
#include "protocol/serverlistactions.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"

#include <QDir>

using namespace Qt::StringLiterals;

ConnectionModule::ConnectionModule(const ConnectionOptions& options, UserPrompts& prompts)
    : m_startDirectory(QDir(options.startDirectory).absolutePath())
    , m_prompts(prompts)
    , m_now(options.now)
{
    const QDir start(m_startDirectory);

    m_uptime = std::make_unique<UptimeClock>(m_now);
    m_debugLog = std::make_unique<DebugLog>();
    m_debugLog->setEnabled(options.debug);
    // The registry reads the configuration, so the file is opened before the registry is made.
    m_config = std::make_unique<ConfigStore>(start.filePath(QLatin1StringView(ConfigFileName)));

    m_serverList = std::make_unique<ServerListModel>();
    // Connected before load, so any saveFailed emitted from then on reaches the user as a warning
    // box.
    QObject::connect(m_serverList.get(), &ServerListModel::saveFailed, m_serverList.get(),
                     [this](const QString& message) { m_prompts.warning(message); });
    m_serverList->load(start.filePath(QLatin1StringView(ServersFileName)));

    // The registry needs the list, the configuration and the log. The dispatcher, panels, login
    // and list actions each take the registry, so they must be created after it.
    m_servers = std::make_unique<TServers>(*m_serverList, *m_config, *m_debugLog);
    m_dispatcher = std::make_unique<MessageDispatcher>(*m_servers);
    m_statusPanels = std::make_unique<StatusPanels>(*m_servers, *m_serverList);
    m_login = std::make_unique<LoginHandler>(*m_servers, *m_dispatcher, *m_statusPanels, m_prompts);
    m_serverListActions = std::make_unique<ServerListActions>(*m_serverList, *m_servers, m_prompts);

    addShutdownSteps();
    // Started last, so uptime counts from a fully built module.
    m_uptime->start();
}

ConnectionModule::~ConnectionModule() = default;

qint64 ConnectionModule::uptimeSeconds() const
{
    // Reads m_now rather than the system clock, so a test clock gives fixed figures. A start at
    // 10:00:00 and a now of 10:01:30 give 90.
    return m_uptime->startTime().secsTo(m_now());
}

void ConnectionModule::addShutdownSteps()
{
    using Phase = ShutdownSequence::Phase;
    m_shutdown.add(Phase::Freeze, u"uptime clock stops"_s, [this] { m_uptime->stop(); });
    m_shutdown.add(Phase::SaveSettings, u"Tavolin.ini written"_s, [this] {
        QString error;
        // A failed flush only logs a warning; the later shutdown steps still run.
        if (!m_config->Flush(&error))
            qWarning("%s", qUtf8Printable(error));
    });
    m_shutdown.add(Phase::Disconnect, u"servers disconnected, records released"_s,
                   [this] { disconnectAll(); });
}

void ConnectionModule::disconnectAll()
{
    // Busy servers end as the user's disconnect would. Every record then goes at once rather
    // than through the deferred release, which would need an event loop that is about to end;
    // records waiting for a reconnect go with them.
    const QList<TServer*> records = m_servers->records();
    for (TServer* record : records) {
        if (m_serverList->isBusy(record->serverIndex()))
            m_servers->DisconnectServer(record, StatusNotConnected.toString());
    }
    // Re-reads the registry on each pass and releases its first record. The loop relies on
    // ReleaseServerRecord removing that record.
    while (!m_servers->records().isEmpty())
        m_servers->ReleaseServerRecord(m_servers->records().constFirst()->serverIndex());
}
