// RoutingServer's chat: channels, private messages, the hotlist, the ignore list, whois,
// pings and links.

#include "tests/support/routingserver.h"
#include "tests/support/routingserver_p.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

using namespace RoutingServerMessages;

namespace {

// These are the message types of the chat family. 617 and 10112 also serve as the empty message
// that ends their own lists, and several types, such as 401, 410, 824 and 322, are both a client's
// request and the server's answer.
constexpr quint16 MsgPrivate = 205;
constexpr quint16 MsgHotlistAdd = 207;
constexpr quint16 MsgHotlistLogin = 208;
constexpr quint16 MsgSignedOn = 209;
constexpr quint16 MsgSignedOff = 210;
constexpr quint16 MsgHotlistAccepted = 301;
constexpr quint16 MsgHotlistRefused = 302;
constexpr quint16 MsgHotlistRemove = 303;
constexpr quint16 MsgIgnore = 322;
constexpr quint16 MsgUnignore = 323;
constexpr quint16 MsgNotIgnored = 324;
constexpr quint16 MsgAlreadyIgnored = 325;
constexpr quint16 MsgClearIgnore = 326;
constexpr quint16 MsgJoin = 400;
constexpr quint16 MsgPart = 401;
constexpr quint16 MsgPublicSend = 402;
constexpr quint16 MsgPublic = 403;
constexpr quint16 MsgJoined = 405;
constexpr quint16 MsgUserJoined = 406;
constexpr quint16 MsgUserLeft = 407;
constexpr quint16 MsgUserListEntry = 408;
constexpr quint16 MsgUserListEnd = 409;
constexpr quint16 MsgTopic = 410;
constexpr quint16 MsgWhois = 603;
constexpr quint16 MsgWhoisAnswer = 604;
constexpr quint16 MsgListChannels = 617;
constexpr quint16 MsgChannelEntry = 618;
constexpr quint16 MsgServerPing = 750;
constexpr quint16 MsgPing = 751;
constexpr quint16 MsgPong = 752;
constexpr quint16 MsgEmote = 824;
constexpr quint16 MsgLinks = 10112;

// The first word of a payload (all of it without a space) and what follows that space.
QByteArray Head(const QByteArray& payload)
{
    const qsizetype space = payload.indexOf(' ');
    return space < 0 ? payload : payload.left(space);
}

QByteArray Tail(const QByteArray& payload)
{
    const qsizetype space = payload.indexOf(' ');
    // For "#music hi there" Head gives "#music" and Tail gives "hi there"; for "alice" Head gives
    // "alice" and Tail is empty, as it also is for "alice " with a trailing space.
    return space < 0 ? QByteArray() : payload.mid(space + 1);
}

} // namespace

// --- Chat ---
//
// Sending may drop a client that does not read (see send()), and dropping one makes it leave
// its channels. So no loop below holds a reference into the channel table or the online
// table across a send: loops run over copied id lists and look each session up again.

void RoutingServer::installChatHandlers()
{
    // Adapts a member function that takes the payload into a Handler; every chat handler is
    // installed with Access::LoggedIn, so dispatch() drops these messages from clients that are
    // not yet logged in.
    const auto on = [this](quint16 type,
                           void (RoutingServer::*handler)(Session&, const QByteArray&)) {
        setHandler(type, Access::LoggedIn, [this, handler](Session& session, const QByteArray& p) {
            (this->*handler)(session, p);
        });
    };
    on(MsgJoin, &RoutingServer::handleJoin);
    on(MsgPart, &RoutingServer::handlePart);
    on(MsgPublicSend, &RoutingServer::handlePublic);
    on(MsgEmote, &RoutingServer::handleEmote);
    on(MsgTopic, &RoutingServer::handleTopic);
    on(MsgPrivate, &RoutingServer::handlePrivate);
    on(MsgHotlistAdd, &RoutingServer::handleHotlistAdd);
    // 208 is handled exactly like 207: each adds one nickname and gets its own 301 or 302.
    on(MsgHotlistLogin, &RoutingServer::handleHotlistAdd);
    on(MsgWhois, &RoutingServer::handleWhois);
    setHandler(MsgListChannels, Access::LoggedIn,
               [this](Session& session, const QByteArray&) { handleChannelList(session); });
    // Removing an entry sends no answer, whether or not the entry was there.
    setHandler(MsgHotlistRemove, Access::LoggedIn,
               [](Session& session, const QByteArray& p) { session.hotlist.remove(key(Head(p))); });
    setHandler(MsgIgnore, Access::LoggedIn,
               [this](Session& session, const QByteArray& p) { handleIgnore(session, p, true); });
    setHandler(MsgUnignore, Access::LoggedIn,
               [this](Session& session, const QByteArray& p) { handleIgnore(session, p, false); });
    setHandler(MsgClearIgnore, Access::LoggedIn,
               [this](Session& session, const QByteArray&) { handleClearIgnore(session); });
    // The server ping is echoed back to the sender with the same payload.
    setHandler(MsgServerPing, Access::LoggedIn,
               [this](Session& session, const QByteArray& p) { send(session, MsgServerPing, p); });
    setHandler(MsgPing, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        handleUserPing(session, p, MsgPing);
    });
    setHandler(MsgPong, Access::LoggedIn, [this](Session& session, const QByteArray& p) {
        handleUserPing(session, p, MsgPong);
    });
    setHandler(MsgLinks, Access::LoggedIn,
               [this](Session& session, const QByteArray&) { handleLinks(session); });
}

bool RoutingServer::isValidChannelName(const QByteArray& name)
{
    // Allows 1 to 64 bytes with no space, control byte, double quote or DEL; bytes from 0x80 up
    // pass, because the comparison is made on unsigned values.
    if (name.isEmpty() || name.size() > MaxChannelNameLength)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != '"' && byte != 0x7f;
    });
}

QByteArray RoutingServer::presence(const QByteArray& channel, const Session& session) const
{
    // For channel "#music", nickname "alice", 12 shared files and line speed 3 this gives "#music
    // alice 12 3", the form used by 406, 407 and 408.
    return channel + ' ' + session.nickname + ' ' + QByteArray::number(session.sharedFiles()) +
           ' ' + QByteArray::number(session.lineSpeed);
}

void RoutingServer::sendToChannel(const Channel& channel, quint16 type, const QByteArray& payload)
{
    // Copied, because a send that drops a member changes this list.
    const QList<quint64> members = channel.members;
    for (const quint64 id : members) {
        if (Session* member = findSession(id))
            send(*member, type, payload);
    }
}

RoutingServer::Channel* RoutingServer::memberChannel(Session& session, const QByteArray& name)
{
    const QByteArray k = key(name);
    const auto it = m_channels.find(k);
    // Both tests are needed, since the channel may exist while this user is not on it; the notice
    // repeats the name as the client wrote it.
    if (it == m_channels.end() || !session.channels.contains(k)) {
        send(session, MsgNotice, QByteArrayLiteral("you are not on channel ") + name);
        return nullptr;
    }
    return &it.value();
}

void RoutingServer::handleJoin(Session& session, const QByteArray& payload)
{
    const QByteArray name = Head(payload);
    if (!isValidChannelName(name))
        return send(session, MsgNotice, QByteArrayLiteral("invalid channel name"));
    const QByteArray k = key(name);
    // The checks run in this order: a valid name, not yet a member, the per-user cap, and, only
    // when the channel would be created, the cap on all channels. Each refusal is a notice and
    // changes nothing.
    if (session.channels.contains(k))
        return send(session, MsgNotice, QByteArrayLiteral("you are already on channel ") + name);
    if (session.channels.size() >= MaxChannelsPerUser)
        return send(session, MsgNotice, QByteArrayLiteral("you are on too many channels"));
    auto it = m_channels.find(k);
    if (it == m_channels.end()) {
        if (m_channels.size() >= MaxChannels)
            return send(session, MsgNotice, QByteArrayLiteral("too many channels"));
        // A new channel keeps its first joiner's spelling; later joins in another letter case
        // reach the same entry through key().
        it = m_channels.insert(k, Channel{name, {}, {}});
    }
    // Taken before appending, so the joiner gets no 406 about itself but still appears last in its
    // own 408 list.
    const QList<quint64> others = it->members;
    it->members.append(session.id);
    session.channels.append(k);
    // Name and topic are copied because the iterator is not used again once sending starts.
    const QByteArray stored = it->name;
    const QByteArray topic = it->topic;

    // The joiner hears of the join, then of every member (itself included), then the topic.
    send(session, MsgJoined, stored);
    for (const quint64 id : others + QList<quint64>{session.id}) {
        // Members that are gone or not logged in are left out of the 408 list.
        if (const Session* member = findSession(id); member && member->loggedIn)
            send(session, MsgUserListEntry, presence(stored, *member));
    }
    send(session, MsgUserListEnd, stored);
    if (!topic.isEmpty())
        send(session, MsgTopic, stored + ' ' + topic);
    const QByteArray joined = presence(stored, session);
    for (const quint64 id : others) {
        if (Session* member = findSession(id))
            send(*member, MsgUserJoined, joined);
    }
}

void RoutingServer::handlePart(Session& session, const QByteArray& payload)
{
    const QByteArray name = Head(payload);
    const QByteArray k = key(name);
    if (!session.channels.contains(k))
        return send(session, MsgNotice, QByteArrayLiteral("you are not on channel ") + name);
    leaveChannel(session, k, true);
}

void RoutingServer::leaveChannel(Session& session, const QByteArray& channelKey, bool confirm)
{
    // The key is removed from the user's list first, so the user is off it even when the channel
    // record is missing.
    session.channels.removeAll(channelKey);
    const auto it = m_channels.find(channelKey);
    if (it == m_channels.end())
        return;
    it->members.removeAll(session.id);
    const QByteArray name = it->name;
    const QList<quint64> others = it->members;
    // When the last member leaves, the channel is erased before anything is sent; name and others
    // were copied so they outlive the record.
    if (others.isEmpty())
        m_channels.erase(it);
    // userLeaving() passes false, so a user who is going gets no 401 and only the others get 407.
    if (confirm)
        send(session, MsgPart, name);
    const QByteArray left = presence(name, session);
    for (const quint64 id : others) {
        if (Session* member = findSession(id))
            send(*member, MsgUserLeft, left);
    }
}

void RoutingServer::handlePublic(Session& session, const QByteArray& payload)
{
    // When this is null, memberChannel() has already sent the notice; the sender is a member, so
    // it also receives its own 403.
    if (const Channel* channel = memberChannel(session, Head(payload)))
        sendToChannel(*channel, MsgPublic,
                      channel->name + ' ' + session.nickname + ' ' + Tail(payload));
}

void RoutingServer::handleEmote(Session& session, const QByteArray& payload)
{
    if (const Channel* channel = memberChannel(session, Head(payload)))
        sendToChannel(*channel, MsgEmote,
                      channel->name + ' ' + session.nickname + ' ' + Tail(payload));
}

void RoutingServer::handleTopic(Session& session, const QByteArray& payload)
{
    if (Channel* channel = memberChannel(session, Head(payload))) {
        // Any member may set the topic. Text past 512 bytes is cut, and an empty tail clears the
        // topic, after which joiners get no 410.
        channel->topic = Tail(payload).left(MaxTopicLength);
        sendToChannel(*channel, MsgTopic, channel->name + ' ' + channel->topic);
    }
}

void RoutingServer::handleChannelList(Session& session)
{
    // Each sorted name is looked up again by key, so an entry removed by a dropped client in the
    // meantime is skipped. Entries read "name members topic", and an empty 617 ends the list.
    const QByteArrayList names = channelNames();
    for (const QByteArray& name : names) {
        const auto it = m_channels.constFind(key(name));
        if (it == m_channels.cend())
            continue;
        send(session, MsgChannelEntry,
             it->name + ' ' + QByteArray::number(it->members.size()) + ' ' + it->topic);
    }
    send(session, MsgListChannels);
}

void RoutingServer::handlePrivate(Session& session, const QByteArray& payload)
{
    const QByteArray target = Head(payload);
    Session* recipient = findUser(target);
    if (!recipient)
        return send(session, MsgNotice,
                    QByteArrayLiteral("user ") + target + QByteArrayLiteral(" is not online"));
    // The ignore list holds keys, so ignoring "Alice" also hides messages from "alice"; the
    // recipient gets "sender text".
    if (recipient->ignored.contains(key(session.nickname)))
        return; // the sender is not told
    send(*recipient, MsgPrivate, session.nickname + ' ' + Tail(payload));
}

void RoutingServer::handleHotlistAdd(Session& session, const QByteArray& payload)
{
    const QByteArray nickname = Head(payload);
    const QByteArray k = key(nickname);
    // A nickname that is already listed is accepted again even at the 256-entry cap; only a new
    // entry past the cap, or an invalid nickname, gets 302.
    if (!isValidNickname(nickname) ||
        (!session.hotlist.contains(k) && session.hotlist.size() >= MaxListEntries))
        return send(session, MsgHotlistRefused, nickname);
    session.hotlist.insert(k);
    send(session, MsgHotlistAccepted, nickname);
    // When the listed user is already on, 209 follows at once rather than waiting for
    // userArrived().
    if (const Session* user = findUser(nickname))
        send(session, MsgSignedOn, user->nickname + ' ' + QByteArray::number(user->lineSpeed));
}

void RoutingServer::handleIgnore(Session& session, const QByteArray& payload, bool ignore)
{
    const QByteArray nickname = Head(payload);
    const QByteArray k = key(nickname);
    if (ignore) {
        // A duplicate is answered with 325 before the validity and cap checks, so it is reported
        // even when the list is full.
        if (session.ignored.contains(k))
            return send(session, MsgAlreadyIgnored, nickname);
        if (!isValidNickname(nickname) || session.ignored.size() >= MaxListEntries)
            return send(session, MsgNotice, QByteArrayLiteral("cannot ignore ") + nickname);
        session.ignored.insert(k);
        return send(session, MsgIgnore, nickname);
    }
    // remove() reports whether the key was there; an absent nickname gets 324.
    if (!session.ignored.remove(k))
        return send(session, MsgNotIgnored, nickname);
    send(session, MsgUnignore, nickname);
}

void RoutingServer::handleClearIgnore(Session& session)
{
    // Counted before clearing: three entries give the answer "3", and an empty list gives "0".
    const qsizetype count = session.ignored.size();
    session.ignored.clear();
    send(session, MsgClearIgnore, QByteArray::number(count));
}

void RoutingServer::handleWhois(Session& session, const QByteArray& payload)
{
    const QByteArray nickname = Head(payload);
    const Session* user = findUser(nickname);
    if (!user)
        return send(session, MsgNotice,
                    QByteArrayLiteral("user ") + nickname + QByteArrayLiteral(" is not online"));
    // The answer reads like "alice User 42 "#a #b" Active 12 0 0 3 "client"", with downloads and
    // uploads always 0.
    QByteArrayList channels;
    for (const QByteArray& k : user->channels)
        channels.append(m_channels.value(k).name);
    // This is whole seconds since userArrived() set loginMsecs; a clock set back would make it
    // negative, so it is raised to 0 below.
    const qint64 online = (QDateTime::currentMSecsSinceEpoch() - user->loginMsecs) / 1000;
    // nickname, level, seconds online, channels, status, shared, downloads, uploads, line
    // speed, client
    send(session, MsgWhoisAnswer,
         user->nickname + " User " + QByteArray::number(std::max<qint64>(online, 0)) + " \"" +
             channels.join(' ') + "\" Active " + QByteArray::number(user->sharedFiles()) + " 0 0 " +
             QByteArray::number(user->lineSpeed) + " \"" + user->version + '"');
}

void RoutingServer::handleUserPing(Session& session, const QByteArray& payload, quint16 type)
{
    const QByteArray target = Head(payload);
    Session* user = findUser(target);
    if (!user) {
        // Only a failed 751 is reported; a 752 to a user who is not on is dropped silently.
        if (type == MsgPing)
            send(session, MsgNotice,
                 QByteArrayLiteral("ping failed, ") + target + QByteArrayLiteral(" is not online"));
        return;
    }
    const QByteArray rest = Tail(payload);
    // The target receives the sender's nickname first: "bob 99" from alice reaches bob as "alice
    // 99", and a bare "bob" reaches him as "alice".
    send(*user, type, rest.isEmpty() ? session.nickname : session.nickname + ' ' + rest);
}

void RoutingServer::handleLinks(Session& session)
{
    // Each configured link becomes "server port linked-server linked-port hops"; the empty 10112
    // after them ends the list even when none are configured.
    for (const Link& link : std::as_const(m_links))
        send(session, MsgLinks,
             link.server + ' ' + QByteArray::number(link.port) + ' ' + link.linkedServer + ' ' +
                 QByteArray::number(link.linkedPort) + ' ' + QByteArray::number(link.hops));
    send(session, MsgLinks);
}

void RoutingServer::userArrived(Session& session)
{
    session.loginMsecs = QDateTime::currentMSecsSinceEpoch();
    const QByteArray k = key(session.nickname);
    const QByteArray signedOn = session.nickname + ' ' + QByteArray::number(session.lineSpeed);
    // sessionIds() copies the logged-in sessions so that sends may drop clients mid-loop; the
    // arriving user itself is skipped by address.
    const QList<quint64> ids = sessionIds();
    for (const quint64 id : ids) {
        Session* other = findSession(id);
        if (other && other != &session && other->loggedIn && other->hotlist.contains(k))
            send(*other, MsgSignedOn, signedOn);
    }
}

void RoutingServer::userLeaving(Session& session)
{
    // Copied because leaveChannel() removes each key from session.channels while this loop runs.
    const QList<QByteArray> channels = session.channels;
    for (const QByteArray& k : channels)
        leaveChannel(session, k, false);
    const QByteArray k = key(session.nickname);
    const QList<quint64> ids = sessionIds();
    for (const quint64 id : ids) {
        Session* other = findSession(id);
        if (other && other != &session && other->loggedIn && other->hotlist.contains(k))
            send(*other, MsgSignedOff, session.nickname);
    }
}

QList<quint64> RoutingServer::sessionIds() const
{
    QList<quint64> ids;
    // The order follows the hash, so callers must not rely on it.
    for (const Session* session : m_online)
        ids.append(session->id);
    return ids;
}

QByteArrayList RoutingServer::channelNames() const
{
    QByteArrayList names;
    for (const Channel& channel : m_channels)
        names.append(channel.name);
    // The sort is byte-wise, so "Zoo" sorts before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

QByteArrayList RoutingServer::channelMembers(const QByteArray& channel) const
{
    QByteArrayList nicknames;
    // An unknown channel gives an empty list, and members whose session is gone are skipped.
    for (const quint64 id : m_channels.value(key(channel)).members) {
        if (const Session* member = findSession(id))
            nicknames.append(member->nickname);
    }
    return nicknames;
}

QByteArray RoutingServer::channelTopic(const QByteArray& channel) const
{
    // Empty both for an unknown channel and for one without a topic.
    return m_channels.value(key(channel)).topic;
}
