#pragma once

// Every message the chat sends goes through here, so that the chat's own rules about sending
// stay in the chat: a private message (205) is shown in its conversation before it goes out,
// and a channel list request (617) is held back while a listing is still being received. A
// request held back still gets its outgoing debug line, as every send does.

#include <QByteArrayList>
#include <functional>

class TServers;

class ChatSender final {
    Q_DISABLE_COPY_MOVE(ChatSender)

public:
    // Shows a private message that is about to be sent in its conversation.
    using PrivateMessageEcho = std::function<void(int serverIndex, const QByteArrayList& fields)>;
    // Asked before a channel list request goes out; false keeps it from being sent.
    using ChannelListRequestFilter = std::function<bool(int serverIndex)>;

    explicit ChatSender(TServers& servers)
        : m_servers(servers)
    {
    }

    void send(int serverIndex, int messageType, const QByteArrayList& fields);

    void setPrivateMessageEcho(PrivateMessageEcho echo) { m_privateMessageEcho = std::move(echo); }
    void setChannelListRequestFilter(ChannelListRequestFilter filter)
    {
        m_channelListRequestFilter = std::move(filter);
    }

private:
    TServers& m_servers;
    PrivateMessageEcho m_privateMessageEcho;
    ChannelListRequestFilter m_channelListRequestFilter;
};
