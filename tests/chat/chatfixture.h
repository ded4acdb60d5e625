#pragma once

// The program's client core over a temporary start directory whose servers.dat has one
// server (index 0) at the fake server's port, and a second one (index 1) when a second port is
// given. The members below name the objects of the core the chat tests look at. The uptime
// and the time of day are fixed by the test; information boxes are recorded.

#include "app/clientcore.h"
#include "app/mainviewstate.h"
#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "chat/servernotices.h"
#include "config/configstore.h"
#include "protocol/debuglog.h"
#include "protocol/loginhandler.h"
#include "protocol/messagedispatcher.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"
#include "tests/support/recordingprompts.h"

#include <QByteArrayList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <memory>

class FakeServer;

struct ChatCore {
    explicit ChatCore(quint16 port, quint16 secondPort = 0);
    ~ChatCore();

    // Logs a server in as "me": the fake answers the login with the acknowledgement.
    bool login(FakeServer& fake, int serverIndex = 0);

    // What the client sent on a fake connection from frame `from` on, up to a marker that this
    // sends after everything else (so "nothing was sent" is seen without waiting for it).
    QList<Frame> sentSince(FakeServer& fake, qsizetype from, int serverIndex = 0,
                           int connection = 0);

    // Lines of an output view, tags included, decoded as the view decodes them.
    static QStringList lines(const ChatLineModel* model);
    QStringList serverMessages(int serverIndex = 0) const;

    QTemporaryDir dir;
    RecordingPrompts prompts;
    // Seconds since start-up, as the uptime clock reads them.
    qint64 uptimeSeconds = 0;
    QTime timeOfDay{12, 0, 0};

private:
    std::unique_ptr<ClientCore> m_core;

public:
    ConfigStore& config;
    ServerListModel& list;
    DebugLog& debugLog;
    TServers& servers;
    MessageDispatcher& dispatcher;
    StatusPanels& panels;
    LoginHandler& loginHandler;
    ChatPages& pages;
    MainViewState& view;
    ServerNotices& notices;
    CommandInterpreter& commands;
    ClientCore& core() const { return *m_core; }

private:
    std::unique_ptr<ClientCore> makeCore(quint16 port, quint16 secondPort);
};
