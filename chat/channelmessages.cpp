/*
 * Turns channel messages from the dispatcher into changes of the chat pages: it creates or removes
 * channel pages, writes their lines, keeps their user lists and replaces their topics. Each
 * handler finds the channel's page through ChatPages by server index and wire name. When no page
 * is found, addChannelLine falls back to the server's messages page, but only for channels
 * recorded in the session's channelsWithoutPage. That set is filled by joinedWithoutPage and
 * emptied by channelLeft. Each time stamp comes from the injected clock, so tests can fix the
 * time.
 */
#include "chat/channelmessages.h"

#include "chat/channelusers.h"
#include "chat/chatlinemodel.h"
#include "chat/chatpages.h"
#include "chat/ignorelist.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

ChannelMessages::ChannelMessages(TServers& servers, MessageDispatcher& dispatcher,
                                 ChatPages& chatPages, const IgnoreList& ignoreList,
                                 ChatClock clock, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_chatPages(chatPages)
    , m_ignoreList(ignoreList)
    , m_clock(std::move(clock))
{
    // bind turns a member function pointer into the handler form that the dispatcher takes, so
    // each registration below stays one line.
    const auto bind = [this](void (ChannelMessages::*handler)(int, const MessageInput&)) {
        return [this, handler](int serverIndex, const MessageInput& input) {
            (this->*handler)(serverIndex, input);
        };
    };
    using namespace MessageType;
    dispatcher.registerHandler(Part, MessageShape::whole(), bind(&ChannelMessages::channelLeft));
    dispatcher.registerHandler(PublicMessageEcho, MessageShape::keepQuotes(3),
                               bind(&ChannelMessages::publicMessage));
    dispatcher.registerHandler(JoinAck, MessageShape::whole(),
                               bind(&ChannelMessages::channelJoined));
    dispatcher.registerHandler(UserJoined, MessageShape::fields(4),
                               bind(&ChannelMessages::userJoined));
    dispatcher.registerHandler(UserLeft, MessageShape::fields(4), bind(&ChannelMessages::userLeft));
    dispatcher.registerHandler(ChannelUser, MessageShape::fields(4),
                               bind(&ChannelMessages::userListEntry));
    dispatcher.registerHandler(Topic, MessageShape::fields(2),
                               bind(&ChannelMessages::topicChanged));
    dispatcher.registerHandler(Emote, MessageShape::fields(3), bind(&ChannelMessages::emote));
}

ChannelUsers* ChannelMessages::usersOf(const ChatPage* page)
{
    // qobject_cast yields null when the page's user list is not a ChannelUsers, as well as for a
    // null page.
    return page ? qobject_cast<ChannelUsers*>(page->userList()) : nullptr;
}

ChatPage* ChannelMessages::channelPage(int serverIndex, const QByteArray& channel) const
{
    return m_chatPages.FindChannelPage(serverIndex, channel);
}

bool ChannelMessages::isOwnNickname(int serverIndex, const QString& nickname) const
{
    const TServer* record = m_servers.FindServer(serverIndex);
    // The server record's nickname is compared with the display form of the sender, so the two
    // must convert alike; a missing record counts as not our own.
    return record && record->nickname() == nickname;
}

void ChannelMessages::addUserRow(ChatPage* page, const QByteArrayList& fields)
{
    // A page without a ChannelUsers list drops the row; field 2 (shared) is converted for display,
    // while the nickname and speed code are passed raw.
    if (ChannelUsers* users = usersOf(page))
        users->addUser(fields[1], WireToDisplay(fields[2]), fields[3]);
}

bool ChannelMessages::addChannelLine(int serverIndex, const QByteArray& channel,
                                     const QByteArray& line)
{
    if (ChatPage* page = channelPage(serverIndex, channel)) {
        m_chatPages.AddOutputLine(page, line);
        return true;
    }
    const ChatSession* session = m_chatPages.session(serverIndex);
    ServerPage* serverPage = m_chatPages.page(serverIndex);
    // Only a channel joined without a page may write to Server Messages; a line for any other
    // unknown channel is dropped and false is returned.
    if (!session || !serverPage || !session->channelsWithoutPage.contains(channel))
        return false;
    m_chatPages.AddOutputLine(serverPage->serverMessagesPage(),
                              ChannelLines::ServerPageLine(channel, line));
    return true;
}

void ChannelMessages::joinedWithoutPage(int serverIndex, const QByteArray& channel)
{
    ServerPage* serverPage = m_chatPages.page(serverIndex);
    ChatSession* session = m_chatPages.session(serverIndex);
    if (!serverPage || !session)
        return;
    // Once the set is full, further channels are not recorded, so their later lines are dropped,
    // but the join line is still written.
    if (session->channelsWithoutPage.size() < ChatSession::MaxChannelsWithoutPage)
        session->channelsWithoutPage.insert(channel);
    m_chatPages.AddOutputLine(serverPage->serverMessagesPage(),
                              "Joined " + channel + " (no page: " +
                                  QByteArray::number(ChatPages::MaxOwnPages) + " pages open)");
}

void ChannelMessages::channelJoined(int serverIndex, const MessageInput& input)
{
    // A confirmed join always makes a page, even beside one of the same name.
    ChatPage* page = m_chatPages.AddChannelPage(serverIndex, input.text);
    // A null page means AddChannelPage refused to add one, which the join line reports as the page
    // limit being reached.
    if (!page) {
        joinedWithoutPage(serverIndex, input.text);
        return;
    }
    auto* users = new ChannelUsers;
    page->setUserList(users);
    page->setLabel(ChannelLines::ChannelLabel(page->caption(), 0));
    // The page is the connection's context, so the label updates stop when the page is destroyed;
    // the label starts at count 0 until user rows arrive.
    connect(users, &ChannelUsers::countChanged, page, [page](int count) {
        page->setLabel(ChannelLines::ChannelLabel(page->caption(), count));
    });
    // The Chat tab comes to the front with the new page, but the server page shown there
    // stays whichever it was.
    m_chatPages.BringChatTabForward();
    m_chatPages.ShowPage(page);
}

void ChannelMessages::channelLeft(int serverIndex, const MessageInput& input)
{
    if (ChatPage* page = channelPage(serverIndex, input.text)) {
        // Only the first page with this name is removed; any duplicate pages of the channel stay
        // open.
        m_chatPages.RemovePage(page);
        return;
    }
    ChatSession* session = m_chatPages.session(serverIndex);
    ServerPage* serverPage = m_chatPages.page(serverIndex);
    // The "Left" line is written only when the channel was in the set, so a part for a channel
    // never joined writes nothing.
    if (session && serverPage && session->channelsWithoutPage.remove(input.text))
        m_chatPages.AddOutputLine(serverPage->serverMessagesPage(), "Left " + input.text);
}

void ChannelMessages::publicMessage(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields; // channel, nickname, text
    const QString nickname = WireToDisplay(fields[1]);
    // The ignore check uses the display form of the nickname, the same form that isOwnNickname
    // compares.
    if (m_ignoreList.isIgnored(serverIndex, nickname))
        return;
    addChannelLine(serverIndex, fields[0],
                   ChannelLines::PublicMessageLine(m_clock(), fields[1], fields[2],
                                                   isOwnNickname(serverIndex, nickname)));
}

void ChannelMessages::userJoined(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields; // channel, nickname, shared, speed
    addChannelLine(serverIndex, fields[0],
                   ChannelLines::JoinLine(m_clock(), fields[1], fields[2], fields[3]));
    // The new user row goes only to the first page of the channel, unlike userLeft, which updates
    // every page of the channel.
    addUserRow(channelPage(serverIndex, fields[0]), fields);
}

void ChannelMessages::userLeft(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields;
    addChannelLine(serverIndex, fields[0],
                   ChannelLines::PartLine(m_clock(), fields[1], fields[2], fields[3]));

    // Every page of the channel loses the user, not only the first: a user who left is in
    // none of them.
    const ServerPage* serverPage = m_chatPages.page(serverIndex);
    if (!serverPage)
        return;
    const QString nickname = WireToDisplay(fields[1]);
    // The match is on wire name, so it is case-sensitive, and each matching page loses at most one
    // row, since removeUser removes only the first match.
    for (const ChatPage* page : serverPage->pages()) {
        if (!page->isChannel() || page->wireName() != fields[0])
            continue;
        if (ChannelUsers* users = usersOf(page))
            users->removeUser(nickname);
    }
}

void ChannelMessages::userListEntry(int serverIndex, const MessageInput& input)
{
    addUserRow(channelPage(serverIndex, input.fields[0]), input.fields);
}

void ChannelMessages::topicChanged(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields; // channel, topic
    ChatPage* page = channelPage(serverIndex, fields[0]);
    // With no page, the topic line goes to Server Messages only if the channel was joined without
    // a page.
    if (!page) {
        addChannelLine(serverIndex, fields[0], ChannelLines::TopicLine(fields[0], fields[1]));
        return;
    }
    // A page without a topic view drops the topic without writing any line.
    if (!page->topic())
        return;
    // The view is cleared first, so it shows only the latest topic rather than a history.
    page->topic()->clear();
    page->topic()->appendLine(ChannelLines::TopicLine(fields[0], fields[1]));
}

void ChannelMessages::emote(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields; // channel, nickname, text
    // Emotes are shown whoever sends them: the ignore list filters public messages only.
    addChannelLine(serverIndex, fields[0],
                   ChannelLines::EmoteLine(m_clock(), fields[1], fields[2]));
}
