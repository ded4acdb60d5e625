/*
 * Holds the channel list window's rows and texts as a table model, filled by the dispatcher's
 * ChannelEntry handler and completed by its ListChannels handler. The public list calls and the
 * window's reports (rowActivated, windowClosed) move three flags: m_shown, m_modal and
 * m_listComplete. These flags decide whether another request may go out, whether the window may
 * close and whether a join is sent. The constructor installs a request filter on the chat pages'
 * sender, and the destructor removes it.
 */
#include "chat/channellist.h"

#include "chat/chatpages.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/server.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"

using namespace Qt::StringLiterals;

namespace {

// For example, ChannelCount(3) gives "3 channel(s)".
QString ChannelCount(int count)
{
    return QString::number(count) + u" channel(s)"_s;
}

} // namespace

ChannelList::ChannelList(TServers& servers, MessageDispatcher& dispatcher, ChatPages& chatPages,
                         QObject* parent)
    : QAbstractTableModel(parent)
    , m_servers(servers)
    , m_chatPages(chatPages)
    , m_title(u"Channel List"_s)
    , m_counterText(ChannelCount(0))
{
    // The end of the list carries no fields; it only makes the list complete, so the window may
    // close.
    dispatcher.registerHandler(MessageType::ListChannels, MessageShape::none(),
                               [this](int, const MessageInput&) { listEnd(); });
    // listEntry reads fields 0 to 2, the three this registration asks for.
    dispatcher.registerHandler(
        MessageType::ChannelEntry, MessageShape::fields(3),
        [this](int serverIndex, const MessageInput& input) { listEntry(serverIndex, input); });
    // The filter captures this, so it has to be removed again in the destructor before this object
    // goes away.
    m_chatPages.sender().setChannelListRequestFilter(
        [this](int serverIndex) { return allowRequest(serverIndex); });
    // Both a stopping connection and a released server record end the list of the server that was
    // asked, which unblocks closing.
    connect(&m_servers, &TServers::connectionStopping, this,
            [this](int serverIndex) { connectionEnded(serverIndex); });
    connect(&m_servers, &TServers::recordReleased, this, &ChannelList::connectionEnded);
}

ChannelList::~ChannelList()
{
    m_chatPages.sender().setChannelListRequestFilter({});
}

bool ChannelList::allowRequest(int)
{
    // One list at a time: the window shows the rows of the request that opened it.
    if (m_shown)
        return false;
    setCounterText(u"Waiting for channel list..."_s);
    return true;
}

void ChannelList::ListChannels(int serverIndex)
{
    m_chatPages.sender().send(serverIndex, MessageType::ListChannels, {});
    // Drops a choice left from an earlier modal window, so only a row activated in this one is
    // joined.
    m_joinChosen = false;
    show(serverIndex, true);
}

void ChannelList::ListChannelsFromCommand(int serverIndex)
{
    m_chatPages.sender().send(serverIndex, MessageType::ListChannels, {});
    ShowFromCommand(serverIndex);
}

void ChannelList::ShowFromCommand(int serverIndex)
{
    show(serverIndex, false);
    clearRows();
}

void ChannelList::show(int serverIndex, bool modal)
{
    // Only the first show of a window takes the server index and resets completeness; a show while
    // it is already shown keeps both and only changes modality.
    if (!m_shown) {
        m_shown = true;
        m_listComplete = false;
        m_serverIndex = serverIndex;
    }
    m_modal = modal;
    Q_EMIT showRequested(modal);
}

void ChannelList::rowActivated(int row)
{
    // Before the end of the list the window cannot close, so a choice would wait for ever.
    if (!m_shown || !m_modal || !m_listComplete || row < 0 || row >= m_entries.size())
        return;
    m_joinChosen = true;
    // The wire bytes are kept so that the join sent in windowClosed names the channel exactly as
    // the server listed it.
    m_chosenChannel = m_entries.at(row).channelBytes;
    Q_EMIT closeRequested();
}

void ChannelList::windowClosed()
{
    if (!m_shown)
        return;
    m_shown = false;
    // A non-modal window keeps its rows after closing; those rows are cleared when the next
    // command opens it.
    if (m_modal) {
        if (m_joinChosen)
            m_chatPages.sender().send(m_serverIndex, MessageType::Join, {m_chosenChannel});
        clearRows();
    }
    m_modal = false;
    m_joinChosen = false;
    m_chosenChannel.clear();
}

void ChannelList::connectionEnded(int serverIndex)
{
    // An ending connection to any other server leaves the list's state as it is.
    if (m_shown && serverIndex == m_serverIndex)
        m_listComplete = true;
}

void ChannelList::listEntry(int serverIndex, const MessageInput& input)
{
    const QByteArrayList& fields = input.fields; // channel, users, topic
    if (const TServer* record = m_servers.FindServer(serverIndex))
        setTitle(u"Channel List for "_s + record->ownAddress());
    // Rows past MaxRows are dropped, but the counter still updates with the capped count.
    if (m_entries.size() < MaxRows) {
        const int row = int(m_entries.size());
        beginInsertRows({}, row, row);
        m_entries.append(Entry{fields[0], WireToDisplay(fields[0]), WireToDisplay(fields[1]),
                               WireToDisplay(fields[2])});
        endInsertRows();
    }
    setCounterText(ChannelCount(count()));
}

void ChannelList::listEnd()
{
    // With three rows this gives "Done...3 channel(s)", with no space after the dots.
    setCounterText(u"Done..."_s + ChannelCount(count()));
    m_listComplete = true;
}

void ChannelList::clearRows()
{
    // An empty list skips the reset, so views are not reset for nothing.
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void ChannelList::setTitle(const QString& title)
{
    // An unchanged title sends no signal; listEntry calls this once per row with the same text.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged(title);
}

void ChannelList::setCounterText(const QString& text)
{
    if (text == m_counterText)
        return;
    m_counterText = text;
    Q_EMIT counterTextChanged(text);
}

int ChannelList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int ChannelList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChannelList::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects indexes from other models and rows out of range before m_entries.at is
    // reached.
    if (role != Qt::DisplayRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    switch (index.column()) {
    case ChannelColumn:
        return entry.channel;
    case UsersColumn:
        return entry.users;
    default:
        // Column 2 is the only column left here, because checkIndex has already rejected any index
        // outside the columns.
        return entry.topic;
    }
}

QVariant ChannelList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ChannelColumn:
        return u"Channel"_s;
    case UsersColumn:
        return u"Users"_s;
    case TopicColumn:
        return u"Topic"_s;
    default:
        return {};
    }
}
