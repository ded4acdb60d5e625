#pragma once

// The connection module: everything a connection to a server needs and nothing above it.
// Tavolin.ini, the debug log, the server list from servers.dat, the connection registry, the
// dispatcher, the login, the status-bar panels, the uptime clock and the server list's
// gestures. Built first; every other module is built over it.
//
// It also holds the program's shutdown sequence, into which the other modules add their own
// steps (see shutdownsequence.h). Its own steps: the uptime clock stops (Freeze), Tavolin.ini
// is written (SaveSettings), and every busy server ends as the user's disconnect would, then
// every record goes (Disconnect).

#include "protocol/shutdownsequence.h"
#include "protocol/uptimeclock.h"

#include <QString>
#include <memory>

class ConfigStore;
class DebugLog;
class LoginHandler;
class MessageDispatcher;
class ServerListActions;
class ServerListModel;
class StatusPanels;
class TServers;
class UserPrompts;

struct ConnectionOptions {
    // Home of Tavolin.ini and servers.dat.
    QString startDirectory;
    // The debug panel's frame lists are kept.
    bool debug = false;
    // The clock of the uptime and throughput figures; tests pass their own.
    UptimeClock::Now now = &QDateTime::currentDateTime;
};

class ConnectionModule final {
public:
    static constexpr const char* ConfigFileName = "Tavolin.ini";
    static constexpr const char* ServersFileName = "servers.dat";

    ConnectionModule(const ConnectionOptions& options, UserPrompts& prompts);
    ~ConnectionModule();
    Q_DISABLE_COPY_MOVE(ConnectionModule)

    QString startDirectory() const { return m_startDirectory; }
    UserPrompts& prompts() const { return m_prompts; }
    UptimeClock::Now now() const { return m_now; }
    // Seconds since the program started, by the module's clock.
    qint64 uptimeSeconds() const;

    UptimeClock& uptime() const { return *m_uptime; }
    DebugLog& debugLog() const { return *m_debugLog; }
    ConfigStore& config() const { return *m_config; }
    ServerListModel& serverList() const { return *m_serverList; }
    TServers& servers() const { return *m_servers; }
    MessageDispatcher& dispatcher() const { return *m_dispatcher; }
    StatusPanels& statusPanels() const { return *m_statusPanels; }
    LoginHandler& login() const { return *m_login; }
    ServerListActions& serverListActions() const { return *m_serverListActions; }

    ShutdownSequence& shutdownSequence() { return m_shutdown; }

private:
    void addShutdownSteps();
    void disconnectAll();

    const QString m_startDirectory;
    UserPrompts& m_prompts;
    const UptimeClock::Now m_now;
    ShutdownSequence m_shutdown;

    // In creation order, so that they are destroyed in the reverse: the handlers before the
    // registry they listen to, the registry (and with it every socket) before the
    // configuration and the server list.
    std::unique_ptr<UptimeClock> m_uptime;
    std::unique_ptr<DebugLog> m_debugLog;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<ServerListModel> m_serverList;
    std::unique_ptr<TServers> m_servers;
    std::unique_ptr<MessageDispatcher> m_dispatcher;
    std::unique_ptr<StatusPanels> m_statusPanels;
    std::unique_ptr<LoginHandler> m_login;
    std::unique_ptr<ServerListActions> m_serverListActions;
};
