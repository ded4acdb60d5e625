#pragma once

// The chat module: the chat pages with their sessions, server notices, the command
// interpreter, channels and the channel list, private messages, the hotlist, the ignore list,
// the short answers about users, whois and links. Built over the connection module; each
// object registers its own message types with the dispatcher.
//
// What the chat asks of the main window (the Chat tab, a server's page, the nickname panel)
// it asks through ChatPages' and ServerNotices' signals, which the layer above connects.

#include "chat/channellines.h"

#include <memory>

class ChannelList;
class ChannelMessages;
class ChatAnswers;
class ChatPages;
class CommandInterpreter;
class ConnectionModule;
class Hotlist;
class IgnoreList;
class LinksTree;
class PrivateMessages;
class ServerNotices;
class Whois;

struct ChatOptions {
    // The clock of the chat lines' time stamps; tests pass their own.
    ChatClock clock = &QTime::currentTime;
};

class ChatModule final {
public:
    explicit ChatModule(ConnectionModule& connection, const ChatOptions& options = {});
    ~ChatModule();
    Q_DISABLE_COPY_MOVE(ChatModule)

    ChatPages& pages() const { return *m_pages; }
    ServerNotices& notices() const { return *m_notices; }
    CommandInterpreter& commands() const { return *m_commands; }
    IgnoreList& ignoreList() const { return *m_ignoreList; }
    ChannelMessages& channelMessages() const { return *m_channelMessages; }
    PrivateMessages& privateMessages() const { return *m_privateMessages; }
    Hotlist& hotlist() const { return *m_hotlist; }
    ChannelList& channelList() const { return *m_channelList; }
    Whois& whois() const { return *m_whois; }
    LinksTree& links() const { return *m_links; }

private:
    std::unique_ptr<ChatPages> m_pages;
    std::unique_ptr<ServerNotices> m_notices;
    std::unique_ptr<CommandInterpreter> m_commands;
    std::unique_ptr<IgnoreList> m_ignoreList;
    std::unique_ptr<ChatAnswers> m_answers;
    std::unique_ptr<ChannelMessages> m_channelMessages;
    std::unique_ptr<PrivateMessages> m_privateMessages;
    std::unique_ptr<Hotlist> m_hotlist;
    std::unique_ptr<ChannelList> m_channelList;
    std::unique_ptr<Whois> m_whois;
    std::unique_ptr<LinksTree> m_links;
};
