#pragma once

// HandleServerMessage: every frame received on a first-protocol connection comes through here,
// one at a time and in arrival order per connection. It writes the incoming debug line, then,
// unless the connection is ending, finds the handler registered for the type, prepares the
// handler's input in the shape the handler declared and calls it.
//
// Each subsystem registers its own types, with the shape of the input its handler indexes
// into, where it registers (the type names are in messagetypes.h):
//
//   dispatcher.registerHandler(MessageType::Topic, MessageShape::fields(2), handler);
//
// A type nobody registered only leaves the debug line. Frames of the second protocol go to
// HandleServerMessage32, where only the login acknowledgement (code 1) means anything.

#include "protocol/framereader.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QTime>
#include <functional>
#include <optional>

class TServers;

// What a handler receives, prepared as the table says.
struct MessageInput {
    // Whole: the payload unchanged. First word: the text before the first space (empty when
    // there is none).
    QByteArray text;
    // Fields n / keep quotes n: exactly n fields.
    QByteArrayList fields;
    // First word only (the ping answers measure from it): the time of day when the frame was
    // dispatched.
    QTime timeOfDay;
};

class MessageDispatcher final {
    Q_DISABLE_COPY_MOVE(MessageDispatcher)

public:
    enum class InputKind {
        Whole,      // text = payload
        Fields,     // fields = SplitFields(payload, count)
        KeepQuotes, // fields = SplitFieldsKeepQuotes(payload, count)
        FirstWord,  // text = the payload up to its first space (all of it without one)
        None        // nothing from the payload
    };
    // What a handler receives: the kind, and for Fields and KeepQuotes the number of fields.
    struct Shape {
        InputKind kind = InputKind::None;
        int count = 0;
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    using Handler = std::function<void(int serverIndex, const MessageInput& input)>;
    // The second protocol's login acknowledgement: the raw payload of code 1.
    using Login32Handler = std::function<void(int serverIndex, const QByteArray& payload)>;

    // Installs itself as the frame handler of every connection of the registry, so it is
    // created after the registry and destroyed before it.
    explicit MessageDispatcher(TServers& servers);

    // Sets the handler of a type, replacing any earlier one with its shape.
    void registerHandler(quint16 type, Shape shape, Handler handler);
    bool hasHandler(quint16 type) const;
    // The shape registered for a type, or nothing when the type is not handled.
    std::optional<Shape> shape(quint32 type) const;
    // The handled types, in ascending order.
    QList<quint16> handledTypes() const;
    void setLogin32Handler(Login32Handler handler) { m_login32Handler = std::move(handler); }

    void HandleServerMessage(int serverIndex, quint32 type, const QByteArray& payload);
    void HandleServerMessage32(int serverIndex, quint32 code, const QByteArray& payload);

    // The input a handler of this shape receives for the payload.
    static MessageInput prepareInput(const Shape& shape, const QByteArray& payload);

private:
    struct Registration {
        Shape shape;
        Handler handler;
    };

    // Whether the frame comes from a connection that may still be handled.
    bool isLive(int serverIndex) const;

    TServers& m_servers;
    QHash<quint16, Registration> m_handlers;
    Login32Handler m_login32Handler;
};

// The shapes by name, for registrations: MessageShape::fields(3).
namespace MessageShape {
inline constexpr MessageDispatcher::Shape whole()
{
    return {MessageDispatcher::InputKind::Whole, 0};
}
inline constexpr MessageDispatcher::Shape fields(int count)
{
    return {MessageDispatcher::InputKind::Fields, count};
}
inline constexpr MessageDispatcher::Shape keepQuotes(int count)
{
    return {MessageDispatcher::InputKind::KeepQuotes, count};
}
inline constexpr MessageDispatcher::Shape firstWord()
{
    return {MessageDispatcher::InputKind::FirstWord, 0};
}
inline constexpr MessageDispatcher::Shape none()
{
    return {MessageDispatcher::InputKind::None, 0};
}
} // namespace MessageShape
