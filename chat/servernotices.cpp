/*
 * Turns server notices into lines and state. Every handler ends in ShowServerText, which writes to
 * the connection's Server Messages page (when one exists) and to the Servers tab's shared lines.
 * It also updates the user level from level announcements, copies operator-channel notices into
 * pages of that channel's name, and emits the nickname panel text. Operator messages are also
 * written into the page the user is viewing. Ping requests are answered with a Pong. Answers to
 * our own pings are matched against the session's pinged nicknames and reported with the elapsed
 * time.
 */
#include "chat/servernotices.h"

#include "chat/chatpages.h"
#include "chat/commandinterpreter.h"
#include "chat/serverpage.h"
#include "config/userprompts.h"
#include "protocol/loginhandler.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/serverlistmodel.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

namespace {

// Added to a negative elapsed time so that a ping answered after midnight still counts forward.
constexpr int MsecsPerDay = 24 * 60 * 60 * 1000;

} // namespace

ServerNotices::ServerNotices(TServers& servers, LoginHandler& login, MessageDispatcher& dispatcher,
                             ChatPages& chatPages, UserPrompts* prompts, ChatClock clock,
                             QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_chatPages(chatPages)
    , m_prompts(prompts)
    , m_clock(std::move(clock))
{
    // Login texts take the same path as dispatched notices.
    connect(&login, &LoginHandler::serverText, this, &ServerNotices::ShowServerText);
    // One lambda serves both Notice and MotdLine, which differ only in type.
    const auto showPayload = [this](int serverIndex, const MessageInput& input) {
        ShowServerText(serverIndex, WireToDisplay(input.text));
    };
    using namespace MessageType;
    dispatcher.registerHandler(Notice, MessageShape::whole(), showPayload);
    dispatcher.registerHandler(MotdLine, MessageShape::whole(), showPayload);
    // Two fields, nickname and text; the flag picks the "[Admins]" label and the plain red colour.
    dispatcher.registerHandler(Wallop, MessageShape::fields(2),
                               [this](int serverIndex, const MessageInput& input) {
                                   operatorMessage(serverIndex, input, false);
                               });
    dispatcher.registerHandler(Announce, MessageShape::fields(2),
                               [this](int serverIndex, const MessageInput& input) {
                                   operatorMessage(serverIndex, input, true);
                               });
    dispatcher.registerHandler(
        Ping, MessageShape::whole(),
        [this](int serverIndex, const MessageInput& input) { pingRequested(serverIndex, input); });
    const auto pong = [this](int serverIndex, const MessageInput& input) {
        pongReceived(serverIndex, input);
    };
    // Both answer types share one handler, which matches the name against the nicknames this
    // session pinged.
    dispatcher.registerHandler(ServerPing, MessageShape::firstWord(), pong);
    dispatcher.registerHandler(Pong, MessageShape::firstWord(), pong);
}

void ServerNotices::ShowServerText(int serverIndex, const QString& text)
{
    ServerPage* page = m_chatPages.page(serverIndex);
    // The page is null before the login acknowledgement makes it; the notice then reaches only the
    // Servers tab lines.
    if (page)
        m_chatPages.AddOutputLine(page->serverMessagesPage(), DisplayToWire(u"* "_s + text));

    const QString host = m_servers.serverList().cell(serverIndex, ServerListModel::ServerColumn);
    const QString entry = u"["_s + host + u" ("_s + QString::number(serverIndex) + u")] "_s + text;
    // Only the first entry goes in alone; each later one is preceded by an empty line, so entries
    // A then B give the lines "A", "", "B".
    if (m_serversTabLines.isEmpty())
        m_serversTabLines.append(entry);
    else
        m_serversTabLines.append(QStringList{QString(), entry});

    TServer* record = m_servers.FindServer(serverIndex);
    if (record) {
        // The level is set before the signal below, so the panel text already shows the new level.
        if (const std::optional<QString> level = AnnouncedUserLevel(text))
            record->setUserLevel(*level);
    }

    if (page) {
        if (const std::optional<QString> channel = OperatorsChannel(text)) {
            const QByteArray line = OperatorLine(m_clock(), DisplayToWire(text));
            // From the third page on: "Server Messages" and "Hotlist" are never addressed.
            for (int i = ServerPage::FirstOwnPage; i < page->count(); ++i) {
                ChatPage* inner = page->page(i);
                if (inner->name() == *channel)
                    m_chatPages.AddOutputLine(inner, line);
            }
        }
    }

    // The nickname panel shows the connection on screen; whether this one is on screen is the
    // main window's rule, which takes it from here.
    if (record)
        Q_EMIT nicknameTextChanged(serverIndex,
                                   record->nickname() + u" ("_s + record->userLevel() + u")"_s);
}

std::optional<QString> ServerNotices::AnnouncedUserLevel(const QString& text)
{
    static constexpr QStringView Phrase = u" your user level to ";
    // For "set your user level to Host now", start falls just after the phrase and the next space
    // ends "Host". When the level is the last word, there is no space and the result is an empty
    // string rather than nothing.
    const qsizetype at = text.indexOf(Phrase);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + Phrase.size();
    const qsizetype space = text.indexOf(u' ', start);
    return space < 0 ? QString() : text.mid(start, space - start);
}

std::optional<QString> ServerNotices::OperatorsChannel(const QString& text)
{
    if (!text.contains(u" [ops/"))
        return std::nullopt;
    // For "x [ops/#chat] hi", the first slash and the next ']' enclose "#chat".
    const qsizetype slash = text.indexOf(u'/');
    const qsizetype close = text.indexOf(u']', slash + 1);
    return close < 0 ? QString() : text.mid(slash + 1, close - slash - 1);
}

QByteArray ServerNotices::OperatorLine(QTime time, QByteArrayView text, bool announcement)
{
    QByteArray line = ChannelLines::TimeStamp(time);
    // Red, or red on white for an announcement.
    line += ChannelLines::ColorTag(announcement ? "51,0" : "51");
    line += "* ";
    line += text;
    return line;
}

QString ServerNotices::PongText(const QString& name, QTime sent, QTime received)
{
    // An invalid send or receive time gives zero elapsed time.
    int elapsed = sent.isValid() && received.isValid() ? sent.msecsTo(received) : 0;
    // Example: sent 23:59:59.500, received 00:00:00.250 gives -86399250, plus one day gives 750,
    // shown as "0.750".
    if (elapsed < 0)
        elapsed += MsecsPerDay;
    // Whole minutes are dropped: 61234 ms gives seconds 1 and millis 234, shown as "1.234".
    const int seconds = elapsed / 1000 % 60;
    const int millis = elapsed % 1000;
    // Milliseconds are padded to three digits, so 5 ms reads ".005".
    return u"Received pong from "_s + name + u" ["_s + QString::number(seconds) + u"."_s +
           QString::number(millis).rightJustified(3, u'0') + u"]"_s;
}

void ServerNotices::operatorMessage(int serverIndex, const MessageInput& input, bool announcement)
{
    const QByteArrayList& fields = input.fields; // nickname, text
    // Built in wire bytes, for example "bob [Admins]: hello"; it is converted for display only
    // when it is passed on.
    const QByteArray message =
        fields[0] + (announcement ? " [Announcement]: " : " [Admins]: ") + fields[1];
    // Going through ShowServerText also writes the Servers tab entry and applies the
    // operator-channel and user-level checks.
    ShowServerText(serverIndex, WireToDisplay(message));

    const ServerPage* page = m_chatPages.page(serverIndex);
    ChatPage* current = page ? page->currentPage() : nullptr;
    // Only a channel or private page gets the copy; on Server Messages the line already appeared
    // through ShowServerText.
    if (current && (current->isChannel() || current->isPrivate()))
        m_chatPages.AddOutputLine(current, OperatorLine(m_clock(), message, announcement));
}

void ServerNotices::pingRequested(int serverIndex, const MessageInput& input)
{
    // The payload is shown as a notice and sent back unchanged in the Pong.
    ShowServerText(serverIndex, WireToDisplay(input.text) + u" has requested a ping."_s);
    m_chatPages.sender().send(serverIndex, MessageType::Pong, {input.text});
}

void ServerNotices::pongReceived(int serverIndex, const MessageInput& input)
{
    // Without a session, there is no record of our pings, so the answer is dropped.
    ChatSession* session = m_chatPages.session(serverIndex);
    if (!session)
        return;
    const QString name = WireToDisplay(input.text);
    QStringList& nicknames = session->pingedNicknames;
    QStringList& times = session->pingTimes;
    qsizetype at = -1;
    // The first entry that matches with case ignored is taken; a name that was never pinged ends
    // the handler silently.
    for (qsizetype i = 0; i < nicknames.size(); ++i) {
        if (nicknames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    // The two lists are kept in step; a missing time reads as no time at all.
    const QTime sent = CommandInterpreter::PingTimeFromText(times.value(at));
    // A time of day carried by the message is preferred over the local clock.
    const QTime received = input.timeOfDay.isValid() ? input.timeOfDay : m_clock();
    const QString text = PongText(name, sent, received);
    // The matched entry is removed, so a later answer under the same name matches only another
    // entry for it.
    nicknames.removeAt(at);
    // The times list may be shorter than the nicknames list; the guard keeps removeAt in range.
    if (at < times.size())
        times.removeAt(at);
    ShowServerText(serverIndex, text);
    // Without prompts the result appears only as a notice.
    if (m_prompts)
        m_prompts->information(text);
}
