#include "protocol/messagedispatcher.h"

#include "protocol/debuglog.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wireformat.h"

#include <algorithm>

MessageDispatcher::MessageDispatcher(TServers& servers)
    : m_servers(servers)
{
    m_servers.setFrameHandler(
        [this](int serverIndex, FrameReader::Layout layout, const Frame& frame) {
            if (layout == FrameReader::Layout::Word16)
                HandleServerMessage(serverIndex, frame.type, frame.payload);
            else
                HandleServerMessage32(serverIndex, frame.type, frame.payload);
        });
}

void MessageDispatcher::registerHandler(quint16 type, Shape shape, Handler handler)
{
    m_handlers.insert(type, Registration{shape, std::move(handler)});
}

bool MessageDispatcher::hasHandler(quint16 type) const
{
    const auto it = m_handlers.constFind(type);
    return it != m_handlers.cend() && bool(it->handler);
}

std::optional<MessageDispatcher::Shape> MessageDispatcher::shape(quint32 type) const
{
    if (type > 0xFFFF)
        return std::nullopt;
    const auto it = m_handlers.constFind(quint16(type));
    if (it == m_handlers.cend())
        return std::nullopt;
    return it->shape;
}

QList<quint16> MessageDispatcher::handledTypes() const
{
    QList<quint16> types = m_handlers.keys();
    std::sort(types.begin(), types.end());
    return types;
}

MessageInput MessageDispatcher::prepareInput(const Shape& shape, const QByteArray& payload)
{
    MessageInput input;
    switch (shape.kind) {
    case InputKind::Whole:
        input.text = payload;
        break;
    case InputKind::Fields:
        input.fields = SplitFields(payload, shape.count);
        break;
    case InputKind::KeepQuotes:
        input.fields = SplitFieldsKeepQuotes(payload, shape.count);
        break;
    case InputKind::FirstWord:
        // The word before the first space, or the whole payload when it is one word: a pong
        // from a client that answers with the bare nickname must still find its ping.
        input.text = payload.contains(' ') ? TextBefore(payload, QByteArrayLiteral(" ")) : payload;
        // Only the ping answers take the time; reading the clock for every frame would cost
        // more than the rest of the dispatch.
        input.timeOfDay = QTime::currentTime();
        break;
    case InputKind::None:
        break;
    }
    return input;
}

bool MessageDispatcher::isLive(int serverIndex) const
{
    const TServer* record = m_servers.FindServer(serverIndex);
    return record && !record->isStopping();
}

void MessageDispatcher::HandleServerMessage(int serverIndex, quint32 type,
                                            const QByteArray& payload)
{
    m_servers.debugLog().add(DebugLog::Direction::Incoming, serverIndex, payload.size(), type,
                             payload);
    if (!isLive(serverIndex))
        return;
    if (type > 0xFFFF)
        return;
    const auto it = m_handlers.constFind(quint16(type));
    if (it == m_handlers.cend() || !it->handler)
        return;
    // Copies: the handler may register another handler for its own type while it runs.
    const Registration call = *it;
    call.handler(serverIndex, prepareInput(call.shape, payload));
}

void MessageDispatcher::HandleServerMessage32(int serverIndex, quint32 code,
                                              const QByteArray& payload)
{
    m_servers.debugLog().add(DebugLog::Direction::Incoming, serverIndex, payload.size(), code,
                             payload);
    if (code != MessageType32::Login || !isLive(serverIndex) || !m_login32Handler)
        return;
    const Login32Handler call = m_login32Handler;
    call(serverIndex, payload);
}
