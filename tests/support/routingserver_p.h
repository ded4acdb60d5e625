#pragma once

// What the route files of RoutingServer share: the message types that more than one family
// sends. A family's own types stay in its file.

#include <QByteArrayList>
#include <QtGlobal>

namespace RoutingServerMessages {

inline constexpr quint16 MsgNotice = 404;
inline constexpr quint16 MsgStatistics = 214;

// Every field of a payload, quote-aware (quotes removed), however many there are.
QByteArrayList AllFields(const QByteArray& payload);

} // namespace RoutingServerMessages
