/*
 * Turns commands typed on a chat page into outgoing messages. The constructor connects the pages'
 * commandEntered signal to RunCommand. RunCommand uppercases the command, resolves one alias, and
 * then picks a helper, a fixed pass-through entry or an unknown-command notice. Every send goes
 * through the chat pages' sender, so its private message echo and channel list filter apply here
 * too. PING and SPING also record their send time and target in the connection's session. PASTE
 * re-sends lines read from the current page's output model.
 */
#include "chat/commandinterpreter.h"

#include "chat/chatlinemodel.h"
#include "chat/chatpage.h"
#include "chat/chatpages.h"
#include "chat/servernotices.h"
#include "config/configkeys.h"
#include "config/configstore.h"
#include "config/fixedtables.h"
#include "config/userprompts.h"
#include "protocol/debuglog.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/uptimeclock.h"
#include "protocol/wireformat.h"
#include "protocol/wiretext.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Highest number /raw accepts as a message type; anything above it is refused with a warning.
constexpr quint32 MaxMessageType = 0xFFFF;

// The commands that send the argument text as typed, as their one field.
struct PassThrough {
    QStringView name;
    int type;
};
// Searched in order only after every named branch of RunCommand misses. Names are compared with
// the uppercased, alias-resolved command, so they must be uppercase.
constexpr PassThrough PassThroughCommands[] = {
    {u"KILL", MessageType::Kill},         {u"NUKE", MessageType::Nuke},
    {u"BAN", MessageType::Ban},           {u"SETDATAPORT", MessageType::SetDataPortOfUser},
    {u"UNBAN", MessageType::Unban},       {u"MUZZLE", MessageType::Muzzle},
    {u"UNMUZZLE", MessageType::Unmuzzle}, {u"SETLINESPEED", MessageType::SetLineSpeedOfUser},
    {u"WALLOP", MessageType::Wallop},     {u"ANNOUNCE", MessageType::Announce},
    {u"OPSAY", MessageType::OperatorSay}, {u"TOPIC", MessageType::Topic},
};

// Compares exactly, letter case included, against each alias in table order. The first hit wins
// and its command is not resolved again; a name with no alias comes back unchanged.
QString resolveAlias(const QString& name)
{
    for (const ChatCommandAlias& alias : ChatCommandAliases) {
        if (name == alias.alias)
            return alias.command.toString();
    }
    return name;
}

// A decimal number of ASCII digits only. Numbers too long to matter come back as a value
// above any line number, so that the range checks refuse them instead of wrapping.
std::optional<qint64> decimalNumber(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Nine digits fit well within qint64. With ten or more, length alone decides, so "4294967296"
    // comes back as 2^40 (1099511627776).
    if (text.size() > 9)
        return qint64(1) << 40;
    return text.toLongLong();
}

// "[  1] ", "[ 12] ", "[123] ".
QByteArray pasteNumber(qint64 k)
{
    // The width is a minimum, not a cut: 1000 gives "[1000] ".
    return '[' + QByteArray::number(k).rightJustified(3, ' ') + "] ";
}

} // namespace

// The clock defaults to the wall time, and the platform text is worked out once, from the kernel
// version read at construction.
CommandInterpreter::CommandInterpreter(TServers& servers, ChatPages& chatPages,
                                       ServerNotices& notices, ConfigStore& config,
                                       DebugLog& debugLog, UserPrompts& prompts,
                                       UptimeSource uptime, QObject* parent)
    : QObject(parent)
    , m_servers(servers)
    , m_chatPages(chatPages)
    , m_notices(notices)
    , m_config(config)
    , m_debugLog(debugLog)
    , m_prompts(prompts)
    , m_uptime(std::move(uptime))
    , m_timeOfDay(&QTime::currentTime)
    , m_platformText(LinuxPlatformText(QSysInfo::kernelVersion()))
{
    // From here on, each command entered on any page arrives in RunCommand with its server index.
    connect(&m_chatPages, &ChatPages::commandEntered, this, &CommandInterpreter::RunCommand);
}

// Routing through the chat sender rather than the servers object keeps the echo and the list
// filter in force for commands.
void CommandInterpreter::send(int serverIndex, int type, const QByteArrayList& fields)
{
    m_chatPages.sender().send(serverIndex, type, fields);
}

ChatPage* CommandInterpreter::currentPage(int serverIndex) const
{
    const ServerPage* serverPage = m_chatPages.page(serverIndex);
    // Null when ChatPages has no page for the server, so callers check before use.
    return serverPage ? serverPage->currentPage() : nullptr;
}

QByteArray CommandInterpreter::currentPageName(int serverIndex) const
{
    const ChatPage* page = currentPage(serverIndex);
    // Empty when there is no page; ME and VERSION still send it as their target field.
    return page ? page->wireName() : QByteArray();
}

void CommandInterpreter::RunCommand(int serverIndex, const QString& command,
                                    const QString& argument)
{
    // Uppercasing first makes "/join" and "/JOIN" the same. The unknown-command notice shows this
    // form, taken before alias resolution.
    const QString upper = command.toUpper();
    const QString name = resolveAlias(upper);
    // wireArgument keeps the text as typed, spaces included; trimmed is the TrimSpaces result,
    // used where a name is wanted.
    const QByteArray wireArgument = DisplayToWire(argument);
    const QByteArray trimmed = DisplayToWire(TrimSpaces(argument));

    if (name == u"JOIN") {
        // Sent even when the trimmed name is empty, unlike HOTLIST just below.
        send(serverIndex, MessageType::Join, {trimmed});
    } else if (name == u"LEAVE") {
        leave(serverIndex, argument);
    } else if (name == u"HOTLIST") {
        if (!trimmed.isEmpty())
            send(serverIndex, MessageType::HotlistAdd, {trimmed});
    } else if (name == u"RAW") {
        raw(serverIndex, argument);
    } else if (name == u"WHOIS") {
        // Tested before trimming, so an argument of spaces only is sent as typed. With no argument
        // at all, the request names the user's own nickname, and nothing is sent when the server
        // has no record.
        if (!argument.isEmpty()) {
            send(serverIndex, MessageType::WhoisRequest, {wireArgument});
        } else if (const TServer* record = m_servers.FindServer(serverIndex)) {
            send(serverIndex, MessageType::WhoisRequest, {DisplayToWire(record->nickname())});
        }
    } else if (name == u"LIST") {
        // The window signal fires even when the chat sender's filter holds the request back.
        send(serverIndex, MessageType::ListChannels, {});
        Q_EMIT channelListWindowRequested(serverIndex);
    } else if (name == u"MSG") {
        msg(serverIndex, argument);
    } else if (name == u"ME") {
        // The typed text becomes its own field wrapped in double quotes, after the current page's
        // name.
        send(serverIndex, MessageType::Emote,
             {currentPageName(serverIndex), '"' + wireArgument + '"'});
    } else if (name == u"VERSION") {
        send(serverIndex, MessageType::PublicMessage,
             {currentPageName(serverIndex), DisplayToWire(VersionText())});
    } else if (name == u"PASTE") {
        paste(serverIndex, argument);
    } else if (name == u"SPING") {
        ping(serverIndex, MessageType::ServerPing, argument);
    } else if (name == u"PING") {
        ping(serverIndex, MessageType::Ping, argument);
    } else if (name == u"SETUSERLEVEL") {
        // The argument is split by SplitFields with a count of 3 before sending.
        send(serverIndex, MessageType::SetUserLevel, SplitFields(wireArgument, 3));
    } else if (name == u"KILLDEBUG") {
        // Logging is turned off before debugKilled is emitted, so receivers already see it
        // disabled.
        m_debugLog.setEnabled(false);
        Q_EMIT debugKilled();
    } else {
        // The return keeps a matched pass-through from also showing the unknown-command notice.
        for (const PassThrough& entry : PassThroughCommands) {
            if (name == entry.name) {
                send(serverIndex, entry.type, {wireArgument});
                return;
            }
        }
        // Reached only when no branch and no pass-through entry matched.
        m_notices.ShowServerText(serverIndex, u"\x03"
                                              "16Tavolin\x03 Unknown Command: "_s +
                                                  upper);
    }
}

// With an empty argument, a page that is not a channel, or no page at all, sends nothing.
void CommandInterpreter::leave(int serverIndex, const QString& argument)
{
    const QString trimmed = TrimSpaces(argument);
    if (!trimmed.isEmpty()) {
        send(serverIndex, MessageType::Part, {DisplayToWire(trimmed)});
        return;
    }
    // Without a name, the channel on screen is the one to leave.
    const ChatPage* page = currentPage(serverIndex);
    if (page && page->isChannel())
        send(serverIndex, MessageType::Part, {page->wireName()});
}

// Example: "  404  hi" trims to "404  hi", giving type text "404" and payload " hi". The first
// space after the type is dropped and the second is kept. Without a space the payload is empty,
// and one empty field is sent.
void CommandInterpreter::raw(int serverIndex, const QString& argument)
{
    const QString trimmed = TrimSpaces(argument);
    QString typeText = trimmed;
    QString payload;
    const qsizetype space = trimmed.indexOf(u' ');
    // indexOf in the untrimmed argument finds the type itself, since only spaces can come before
    // it.
    if (space >= 0) {
        typeText = trimmed.left(space);
        // Everything after the type and the one character that ends it, spaces kept.
        payload = argument.mid(argument.indexOf(typeText) + typeText.size() + 1);
    }
    // toLatin1 turns characters outside Latin-1 into '?', which is not a digit, so such a type is
    // refused. An empty argument gives an empty type text and a warning with empty quotes.
    const std::optional<qint64> type = decimalNumber(typeText.toLatin1());
    // Both "70000" and "abc" end here with the warning, and nothing is sent.
    if (!type || *type > MaxMessageType) {
        m_prompts.warning(u"RAW: \""_s + typeText +
                              u"\" is not a message type. Use /raw <type 0-65535> [payload]."_s,
                          u"Tavolin"_s);
        return;
    }
    send(serverIndex, int(*type), {DisplayToWire(payload)});
}

// A nickname with no text after it sends nothing. Example: "  bob  hi" gives nickname "bob" and
// text " hi".
void CommandInterpreter::msg(int serverIndex, const QString& argument)
{
    const QString trimmed = TrimSpaces(argument);
    const qsizetype space = trimmed.indexOf(u' ');
    if (space < 0)
        return;
    const QString nickname = trimmed.left(space);
    // The nickname is the first thing after any leading spaces; the text starts one
    // character after it, and any further spaces belong to the text.
    const QString text = argument.mid(argument.indexOf(nickname) + nickname.size() + 1);
    send(serverIndex, MessageType::PrivateMessage, {DisplayToWire(nickname), DisplayToWire(text)});
}

void CommandInterpreter::ping(int serverIndex, int type, const QString& argument)
{
    // The appended space makes indexOf always succeed, so an argument without spaces is taken
    // whole. "alice extra" pings "alice", and an argument starting with a space pings an empty
    // target.
    const QString withSpace = argument + u' ';
    const QString target = withSpace.left(withSpace.indexOf(u' '));
    send(serverIndex, type, {DisplayToWire(target)});
    // Times and nicknames are appended together so their indexes stay paired. Without a session
    // the ping is still sent but not recorded.
    if (ChatSession* session = m_chatPages.session(serverIndex)) {
        session->pingTimes.append(PingTimeText(m_timeOfDay()));
        session->pingedNicknames.append(target);
    }
}

void CommandInterpreter::paste(int serverIndex, const QString& argument)
{
    const QByteArrayList fields = SplitFields(DisplayToWire(argument), 2);
    const QByteArray& range = fields.at(0);
    const QByteArray& rest = fields.at(1);
    const qsizetype dash = range.indexOf('-');
    const QByteArray lowText = dash < 0 ? QByteArray() : range.left(dash);
    const QByteArray highText = dash < 0 ? range : range.mid(dash + 1);

    qint64 low = 1;
    qint64 high = 1;
    QByteArrayList options;
    if (const std::optional<qint64> h = decimalNumber(highText)) {
        high = *h;
        if (const std::optional<qint64> l = decimalNumber(lowText))
            low = *l;
        else if (dash < 0)
            low = high;
        else if (lowText.isEmpty())
            low = 1;
        else
            return; // "x-3": a low end that is not a number
        // With a range given, the option and its target come from the remaining text.
        options = SplitFields(rest, 2);
    } else {
        // No range: the newest line, and the first field is already an option.
        options = {range, rest};
    }
    // A high end past MaxPasteLine ends the paste, including the 2^40 that decimalNumber returns
    // for overlong numbers.
    if (high > MaxPasteLine)
        return;

    // Only the first two characters count, lowercased, so "-M" and "-msg" both select a private
    // message.
    const QByteArray option = options.at(0).left(2).toLower();
    int type = MessageType::PublicMessage;
    QByteArray target;
    const bool hasOption = option == "-m" || option == "-c" || option == "-t";
    if (hasOption) {
        target = options.at(1);
        if (option == "-m") {
            type = MessageType::PrivateMessage;
        } else if (option == "-t") {
            type = MessageType::Topic;
            // A topic takes a single line: the low end of the range.
            high = low;
        }
        // An option without its target would send to nobody (and open a page for nobody).
        if (target.isEmpty())
            return;
    } else {
        // The current page's caption, which names the page after its first space.
        const ChatPage* page = currentPage(serverIndex);
        // Without an option the target is the current page's name. No page, or the server messages
        // page, leaves nothing to send to.
        if (!page || page->kind() == ChatPage::Kind::ServerMessages)
            return;
        target = page->wireName();
    }
    // Refused whether it was typed after an option or taken from the current page.
    if (target == "Server Messages")
        return;
    // Only with an option: a target holding a space keeps what follows its first space, so "ab cd"
    // becomes "cd".
    if (const qsizetype space = target.indexOf(' '); space >= 0 && hasOption)
        target = target.mid(space + 1);
    // There is no line 0: line 1 is the newest.
    if (low > high || low < 1)
        return;

    const ChatPage* source = currentPage(serverIndex);
    // A page without an output model, or the hotlist page, has nothing to paste.
    if (!source || !source->output() || source->kind() == ChatPage::Kind::Hotlist)
        return;
    const ChatLineModel& lines = *source->output();
    const int count = lines.lineCount();
    // Line numbers count back from the newest, so a range reaching past the oldest line sends
    // nothing.
    if (count < high)
        return;
    // Take every line first: the sends may add lines to this very view (the echo of a private
    // message), and the numbering must stay as it was when the command started.
    QByteArrayList texts;
    // Line n sits at row count - n. With 10 rows, "2-4" reads rows 6, 7 and 8 in that order, so
    // the oldest line goes out first.
    for (qint64 n = high; n >= low; --n)
        texts.append(lines.storedText(int(count - n)));
    qint64 k = 0;
    for (const QByteArray& text : std::as_const(texts)) {
        ++k;
        // k counts lines in send order from 1, so the third line sent reads "[  3] ..."; topics go
        // out without a number.
        const QByteArray prefix = type == MessageType::Topic ? QByteArray() : pasteNumber(k);
        send(serverIndex, type, {target, prefix + text});
    }
}

QString CommandInterpreter::VersionText() const
{
    // Without an uptime source, the uptime reads as zero seconds.
    const qint64 seconds = m_uptime ? m_uptime() : 0;
    return m_config.ReadString(ConfigKey::Version, ConfigDefault::Version) + m_platformText +
           u" Uptime: "_s + UptimeClock::formatUptime(seconds);
}

QString CommandInterpreter::LinuxPlatformText(const QString& kernelVersion)
{
    // Only the first two dot-separated numbers at the very start are kept, so later parts and any
    // suffix drop out. A string that does not start that way gives the name alone.
    static const QRegularExpression numbers(u"^(\\d+)\\.(\\d+)"_s);
    const QRegularExpressionMatch match = numbers.match(kernelVersion);
    if (!match.hasMatch())
        return u" Linux"_s;
    return u" Linux "_s + match.captured(1) + u'.' + match.captured(2);
}

// Stored in the session as text; PingTimeFromText must read this same format back, to the
// millisecond.
QString CommandInterpreter::PingTimeText(QTime time)
{
    return time.toString(u"HH:mm:ss.zzz"_s);
}

// Text not in this exact format gives an invalid QTime.
QTime CommandInterpreter::PingTimeFromText(const QString& text)
{
    return QTime::fromString(text, u"HH:mm:ss.zzz"_s);
}
