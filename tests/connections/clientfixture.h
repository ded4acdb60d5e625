#pragma once

// The program's client core (app/clientcore.h), over a start directory in a temporary folder
// with a servers.dat written from the setups and the given settings in Tavolin.ini. The
// members below name the objects of the core the connection tests look at. Information boxes
// are recorded instead of shown; the debug log keeps its lines.

#include "app/clientcore.h"
#include "config/configstore.h"
#include "protocol/debuglog.h"
#include "protocol/loginhandler.h"
#include "protocol/messagedispatcher.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"
#include "tests/support/recordingprompts.h"
#include "tests/support/startdirectory.h"
#include "transfers/dataportlistener.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class FakeServer;

// One server item; each goes into a network of its own unless two name the same network.
struct ServerSetup {
    explicit ServerSetup(int port_, const QString& host_ = QStringLiteral("127.0.0.1"))
        : host(host_)
        , port(port_)
    {
    }
    ServerSetup& filedUnder(const QString& protocolName)
    {
        protocol = protocolName;
        return *this;
    }
    ServerSetup& withLogin(const QString& nick, const QString& pass)
    {
        nickname = nick;
        password = pass;
        return *this;
    }

    QString host;
    int port = 0;
    QString network;                              // default: "net" + position
    QString protocol = QStringLiteral("Opennap"); // the group it is filed under
    QString nickname;
    QString password;
};

class Client {
public:
    // Without "default_dataport" in the settings the data port is 0, so that the login's
    // port field is fixed and nothing listens; pass keepDefaults to read no settings at all.
    // With a startDirectory the core is built over that folder instead of `dir` (a restart
    // over the files an earlier client left there).
    explicit Client(const QList<ServerSetup>& setups, const Settings& settings = {},
                    bool keepDefaults = false, const QString& startDirectory = {});
    ~Client();

    // Status of a server row, and waiting for one.
    QString status(int serverIndex) const;
    bool waitForStatus(int serverIndex, const QString& status, int timeoutMs = 5000) const;
    bool waitForNoRecord(int serverIndex, int timeoutMs = 5000) const;
    // Connects the server and completes the login against the fake (it answers 2 with 3).
    bool connectAndLogin(FakeServer& fake, int serverIndex, int timeoutMs = 5000);
    // Texts of the information boxes shown so far.
    QStringList boxes() const { return prompts.texts(RecordingPrompts::Kind::Information); }

    QTemporaryDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<ClientCore> core;
    ConfigStore* config = nullptr;
    ServerListModel& list;
    DebugLog& debugLog;
    TServers* servers = nullptr;
    MessageDispatcher* dispatcher = nullptr;
    StatusPanels* panels = nullptr;
    DataPortListener* listener = nullptr;
    LoginHandler* login = nullptr;
    // The lines for the servers' "Server Messages" pages (login and share upload), as
    // "index: text".
    QStringList serverLines;

private:
    static std::unique_ptr<ClientCore> makeCore(const QString& directory,
                                                const QList<ServerSetup>& setups,
                                                const Settings& settings, bool keepDefaults,
                                                RecordingPrompts& prompts);
};
