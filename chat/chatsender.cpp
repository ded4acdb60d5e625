/*
 * Passes each chat send to the servers object. A private message first goes to the optional echo,
 * and a channel list request that the optional filter refuses is only logged.
 */
#include "chat/chatsender.h"

#include "protocol/debuglog.h"
#include "protocol/messagetypes.h"
#include "protocol/servers.h"
#include "protocol/wireformat.h"

void ChatSender::send(int serverIndex, int messageType, const QByteArrayList& fields)
{
    if (messageType == MessageType::PrivateMessage && m_privateMessageEcho)
        m_privateMessageEcho(serverIndex, fields);
    // Without a filter set, every list request is sent.
    if (messageType == MessageType::ListChannels && m_channelListRequestFilter &&
        !m_channelListRequestFilter(serverIndex)) {
        const QByteArray payload = JoinFields(fields);
        m_servers.debugLog().add(DebugLog::Direction::Outgoing, serverIndex, payload.size(),
                                 quint16(messageType), payload);
        return;
    }
    m_servers.SendToServer(serverIndex, messageType, fields);
}
