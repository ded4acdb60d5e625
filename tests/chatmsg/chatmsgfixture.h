#pragma once

// The program's client core, logged in to a fake server as "Me" (server index 0); the members
// below name the chat objects the tests look at. The clock of the chat lines stands at 13:07.
//
// deliver() sends frames from the fake server and returns once the client has handled all of
// them, so a test can compare the state right after.

#include "app/clientcore.h"
#include "app/mainviewstate.h"
#include "chat/channellist.h"
#include "chat/channelmessages.h"
#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "chat/hotlist.h"
#include "chat/ignorelist.h"
#include "chat/linkstree.h"
#include "chat/privatemessages.h"
#include "chat/servernotices.h"
#include "chat/whois.h"
#include "config/configstore.h"
#include "protocol/debuglog.h"
#include "protocol/loginhandler.h"
#include "protocol/messagedispatcher.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/statuspanels.h"
#include "tests/support/fakeserver.h"
#include "tests/support/recordingprompts.h"

#include <QByteArrayList>
#include <QList>
#include <QTemporaryDir>
#include <QTime>
#include <memory>

class ChatLineModel;

// A tagged line written with '^' for the colour tag: T("^12<") is "\x03" "12<". Keeps the colour
// digits apart from the tag byte's hex escape, which would swallow them.
inline QByteArray T(const char* text)
{
    QByteArray line(text);
    line.replace('^', '\x03');
    return line;
}

struct ChatMsgCore {
    static inline const QTime Now = QTime(13, 7);
    // T("^9[13:07] ")
    static QByteArray stamp();

    ChatMsgCore();
    ~ChatMsgCore();

    // Logs server 0 in as "Me"; false when the login did not complete.
    bool login();
    // Sends the frames from the fake server and waits until the client has handled them.
    bool deliver(const QList<Frame>& frames, int timeoutMs = 10000);
    bool deliver(quint32 type, const QByteArray& payload)
    {
        return deliver({Frame{type, payload}});
    }
    // The next frame of that type the client sent.
    std::optional<Frame> sent(quint32 type) { return fake.waitForFrame(type); }
    // Frames the client sent so far, of one type.
    QList<Frame> sentOfType(quint32 type) const;

    ServerPage* serverPage() const { return pages.page(0); }
    ChatPage* channel(const QString& name) const { return pages.FindChannelPage(0, name.toUtf8()); }
    ChatPage* conversation(const QString& nickname) const
    {
        return pages.FindPrivatePage(0, nickname.toUtf8());
    }
    // Tagged lines of a model, oldest first.
    static QByteArrayList lines(const ChatLineModel* model);
    // Joins a channel: the server confirms with 405.
    ChatPage* join(const QByteArray& channel);

    FakeServer fake;
    QTemporaryDir dir;
    RecordingPrompts prompts;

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
    IgnoreList& ignoreList;
    ChannelMessages& channels;
    PrivateMessages& privateMessages;
    Hotlist& hotlist;
    ChannelList& channelList;
    Whois& whois;
    LinksTree& links;
    CommandInterpreter& commands;
    ClientCore& core() const { return *m_core; }

    // Frames the client has handled so far.
    int handled = 0;

private:
    std::unique_ptr<ClientCore> makeCore();
};
