/*
 * Builds every chat object over the connection module's servers, dispatcher, prompts and login,
 * passing each by reference the objects it works with. The order of construction matters:
 * ChatPages comes first because the notices, the commands and most handlers hold a reference to
 * it, ServerNotices comes before CommandInterpreter, and IgnoreList comes before ChatAnswers and
 * ChannelMessages. The members are declared in this same order, so they are destroyed in reverse
 * and each handler goes before the objects it points into. The only connection made here is the
 * channel-list window request.
 */
#include "chat/chatmodule.h"

#include "chat/channellist.h"
#include "chat/channelmessages.h"
#include "chat/chatanswers.h"
#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "chat/hotlist.h"
#include "chat/ignorelist.h"
#include "chat/linkstree.h"
#include "chat/privatemessages.h"
#include "chat/servernotices.h"
#include "chat/whois.h"
#include "protocol/connectionmodule.h"

ChatModule::ChatModule(ConnectionModule& connection, const ChatOptions& options)
{
    TServers& servers = connection.servers();
    MessageDispatcher& dispatcher = connection.dispatcher();
    UserPrompts& prompts = connection.prompts();

    m_pages = std::make_unique<ChatPages>(servers, connection.login());
    m_notices = std::make_unique<ServerNotices>(servers, connection.login(), dispatcher, *m_pages,
                                                &prompts, options.clock);
    // The uptime callback captures the connection module by reference, so that module must outlive
    // the command interpreter.
    m_commands = std::make_unique<CommandInterpreter>(
        servers, *m_pages, *m_notices, connection.config(), connection.debugLog(), prompts,
        [&connection] { return connection.uptimeSeconds(); });
    m_ignoreList = std::make_unique<IgnoreList>(dispatcher, *m_pages, prompts);
    // Kept only so that it lives as long as the module; no accessor hands it out.
    m_answers = std::make_unique<ChatAnswers>(dispatcher, *m_ignoreList, prompts);
    m_channelMessages = std::make_unique<ChannelMessages>(servers, dispatcher, *m_pages,
                                                          *m_ignoreList, options.clock);
    m_privateMessages =
        std::make_unique<PrivateMessages>(servers, dispatcher, *m_pages, options.clock);
    m_hotlist = std::make_unique<Hotlist>(dispatcher, *m_pages, prompts);
    m_channelList = std::make_unique<ChannelList>(servers, dispatcher, *m_pages);
    m_whois = std::make_unique<Whois>(servers, dispatcher);
    m_links = std::make_unique<LinksTree>(servers, dispatcher);

    // LIST has sent its request; the window shows, not modally, with its list cleared.
    QObject::connect(m_commands.get(), &CommandInterpreter::channelListWindowRequested,
                     m_channelList.get(), &ChannelList::ShowFromCommand);
}

// The handlers go before the pages they write into.
ChatModule::~ChatModule() = default;
