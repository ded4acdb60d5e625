/*
 * Keeps each connection's hotlist models and the nickname table model they use. NicknameList holds
 * rows sorted by one column, plus a hash of row counts per case-folded nickname, so contains needs
 * no scan. Every insert goes through insertSorted, which raises the count, and every single-row
 * removal lowers it, so the hash and the rows agree. Hotlist registers handlers for sign-on,
 * sign-off and accepted messages, and installs an online and an offline list on each server page,
 * existing or added later. It empties these lists whenever a session starts; menu actions send
 * through the chat pages' sender and update the lists at once.
 */
#include "chat/hotlist.h"

#include "chat/chatpages.h"
#include "chat/rowsort.h"
#include "config/fixedtables.h"
#include "config/userprompts.h"
#include "protocol/messagedispatcher.h"
#include "protocol/messagetypes.h"
#include "protocol/servers.h"
#include "protocol/wiretext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// --- NicknameList ---

NicknameList::NicknameList(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers.isEmpty() ? QStringList{QString()} : headers)
{
}

// Column 0 holds the display form of the nickname; a row out of range gives an empty string.
QString NicknameList::nickname(int row) const
{
    return cell(row, 0);
}

QByteArray NicknameList::wireNickname(int row) const
{
    // The bytes as received, for naming the user back to the server; empty for a row out of range.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).wireNickname : QByteArray();
}

// Given in display order. Every row has a first cell, since the constructor never leaves the
// headers empty and addRow pads each row to their count.
QStringList NicknameList::nicknames() const
{
    QStringList names;
    names.reserve(m_rows.size());
    for (const Row& row : m_rows)
        names.append(row.cells.constFirst());
    return names;
}

QString NicknameList::cell(int row, int column) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).cells.value(column) : QString();
}

// Counts rows per folded key and drops the key at zero, so contains stays exact. Rows "Bob" and
// "BOB" give "bob" a count of 2, and removing both deletes the key.
void NicknameList::count(const QString& nickname, int delta)
{
    const QString key = nickname.toCaseFolded();
    const int rows = m_folded.value(key) + delta;
    if (rows > 0)
        m_folded.insert(key, rows);
    else
        m_folded.remove(key);
}

int NicknameList::find(const QString& nickname) const
{
    // The hash answers misses without a scan; a hit still needs the linear search to find its row.
    if (!contains(nickname))
        return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).cells.constFirst().compare(nickname, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool NicknameList::lessThan(const Row& a, const Row& b) const
{
    // Equal cells compare false both ways, leaving their order to insertion or to the stable sort.
    const QString& x = a.cells.at(m_sortColumn);
    const QString& y = b.cells.at(m_sortColumn);
    const int order = x.compare(y, Qt::CaseInsensitive);
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

void NicknameList::insertSorted(Row row)
{
    // upper_bound places a new row after the rows equal to it, so equal rows keep their arrival
    // order.
    const auto at = std::upper_bound(m_rows.cbegin(), m_rows.cend(), row,
                                     [this](const Row& a, const Row& b) { return lessThan(a, b); });
    const int position = int(at - m_rows.cbegin());
    beginInsertRows({}, position, position);
    count(row.cells.constFirst(), +1);
    m_rows.insert(position, std::move(row));
    endInsertRows();
}

void NicknameList::addRow(const QByteArray& wireNickname, const QStringList& otherCells)
{
    // Extra cells beyond the headers are cut and missing ones padded. With headers "Online Users"
    // and "Speed", no cells give {nickname, ""}, and three cells give {nickname, first}.
    Row row{QStringList{WireToDisplay(wireNickname)} + otherCells.mid(0, m_headers.size() - 1),
            wireNickname};
    while (row.cells.size() < m_headers.size())
        row.cells.append(QString());
    insertSorted(std::move(row));
}

bool NicknameList::removeRow(const QString& nickname)
{
    const int row = find(nickname);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    count(m_rows.at(row).cells.constFirst(), -1);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

void NicknameList::setCell(int row, int column, const QString& text)
{
    // Column 0 is refused, so the nickname and its folded count never change here.
    if (row < 0 || row >= m_rows.size() || column < 1 || column >= m_headers.size())
        return;
    // Off the sort column, the row stays in place and only that one cell is reported changed.
    if (column != m_sortColumn) {
        m_rows[row].cells[column] = text;
        const QModelIndex changed = index(row, column);
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    // Copied before removal. Removing and reinserting moves the row to its sorted place, so a row
    // number the caller holds may no longer point to it afterwards.
    Row moved = m_rows.at(row);
    moved.cells[column] = text;
    beginRemoveRows({}, row, row);
    count(m_rows.at(row).cells.constFirst(), -1);
    m_rows.removeAt(row);
    endRemoveRows();
    insertSorted(std::move(moved));
}

void NicknameList::clear()
{
    // No reset signal is emitted when the list is already empty.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_folded.clear();
    endResetModel();
}

int NicknameList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int NicknameList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant NicknameList::data(const QModelIndex& index, int role) const
{
    // checkIndex keeps the row and cell lookups below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).cells.at(index.column());
    // The same bytes are returned for every column of the row.
    if (role == WireNameRole)
        return m_rows.at(index.row()).wireNickname;
    return {};
}

QVariant NicknameList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Sections past the headers give an empty string.
    return m_headers.value(section);
}

void NicknameList::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column is ignored, and the current order stays.
    if (column < 0 || column >= m_headers.size())
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are captured before the rows move, then remapped through the newRowOf
    // list that StableSortRows returns.
    const QModelIndexList before = persistentIndexList();
    // The column and order are stored before sorting, so later insertSorted calls keep to the same
    // order.
    m_sortColumn = column;
    m_sortOrder = order;
    const QList<int> newRowOf =
        StableSortRows(m_rows, [this](const Row& a, const Row& b) { return lessThan(a, b); });
    changePersistentIndexList(before, MovedIndexes(*this, before, newRowOf));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- Hotlist ---

Hotlist::Hotlist(MessageDispatcher& dispatcher, ChatPages& chatPages, UserPrompts& prompts,
                 QObject* parent)
    : QObject(parent)
    , m_chatPages(chatPages)
    , m_prompts(prompts)
{
    using namespace MessageType;
    // Sign-on arrives as two fields, nickname and speed; sign-off and accepted carry the nickname
    // as the whole text.
    dispatcher.registerHandler(
        HotlistSignedOn, MessageShape::fields(2),
        [this](int serverIndex, const MessageInput& input) { signedOn(serverIndex, input); });
    dispatcher.registerHandler(
        HotlistSignedOff, MessageShape::whole(),
        [this](int serverIndex, const MessageInput& input) { signedOff(serverIndex, input); });
    dispatcher.registerHandler(
        HotlistAccepted, MessageShape::whole(),
        [this](int serverIndex, const MessageInput& input) { accepted(serverIndex, input); });

    // Pages made before the Hotlist get their lists here; later ones get them through pageAdded.
    for (ServerPage* page : m_chatPages.pages())
        installLists(page);
    connect(&m_chatPages, &ChatPages::pageAdded, this, &Hotlist::installLists);
    // A page outlives a reconnect; the server's hotlist does not.
    connect(&m_chatPages, &ChatPages::sessionStarted, this, &Hotlist::clearLists);
}

void Hotlist::installLists(ServerPage* page)
{
    // Two columns online, nickname and speed, matching SpeedColumn; the offline list has one.
    page->setHotlistModel(ServerPage::OnlineUsersList,
                          new NicknameList({u"Online Users"_s, u"Speed"_s}));
    page->setHotlistModel(ServerPage::OfflineUsersList, new NicknameList({u"Offline Users"_s}));
}

void Hotlist::clearLists(int serverIndex)
{
    if (NicknameList* online = onlineUsers(serverIndex))
        online->clear();
    if (NicknameList* offline = offlineUsers(serverIndex))
        offline->clear();
}

NicknameList* Hotlist::onlineUsers(int serverIndex) const
{
    const ServerPage* page = m_chatPages.page(serverIndex);
    // qobject_cast gives null when the slot holds no NicknameList.
    return page ? qobject_cast<NicknameList*>(page->hotlistModel(ServerPage::OnlineUsersList))
                : nullptr;
}

NicknameList* Hotlist::offlineUsers(int serverIndex) const
{
    const ServerPage* page = m_chatPages.page(serverIndex);
    return page ? qobject_cast<NicknameList*>(page->hotlistModel(ServerPage::OfflineUsersList))
                : nullptr;
}

void Hotlist::AddUser(int serverIndex)
{
    // No answer, or an empty one, sends nothing.
    const std::optional<QString> answer = m_prompts.inputText(u"Add user to hotlist"_s, {}, {});
    // An answer of spaces only is not empty: it goes out as typed.
    if (answer && !answer->isEmpty())
        m_chatPages.sender().send(serverIndex, MessageType::HotlistAdd, {DisplayToWire(*answer)});
}

void Hotlist::RemoveUser(int serverIndex, const QByteArray& wireNickname)
{
    // removeRow looks rows up by the display nickname with letter case ignored. Both lists are
    // tried, and a list without the row is simply skipped.
    m_chatPages.sender().send(serverIndex, MessageType::HotlistRemove, {wireNickname});
    const QString nickname = WireToDisplay(wireNickname);
    if (m_browseReset)
        m_browseReset(serverIndex, nickname);
    if (NicknameList* online = onlineUsers(serverIndex))
        online->removeRow(nickname);
    if (NicknameList* offline = offlineUsers(serverIndex))
        offline->removeRow(nickname);
}

void Hotlist::signedOn(int serverIndex, const MessageInput& input)
{
    NicknameList* online = onlineUsers(serverIndex);
    NicknameList* offline = offlineUsers(serverIndex);
    // Both lists are needed, as a sign-on moves the user from one to the other.
    if (!online || !offline)
        return;
    const QString nickname = WireToDisplay(input.fields[0]);
    const QString speed = LineSpeedNameFromText(QByteArrayView(input.fields[1]));
    offline->removeRow(nickname);
    // A user already online only gets a new speed, which may move the row when the list is sorted
    // by Speed. Otherwise a row is added with the nickname's bytes as received.
    const int row = online->find(nickname);
    if (row >= 0)
        online->setCell(row, SpeedColumn, speed);
    else
        online->addRow(input.fields[0], {speed});
}

void Hotlist::signedOff(int serverIndex, const MessageInput& input)
{
    const QString nickname = WireToDisplay(input.text);
    NicknameList* online = onlineUsers(serverIndex);
    NicknameList* offline = offlineUsers(serverIndex);
    // Without the lists, only the browse reset below runs.
    if (online && offline) {
        online->removeRow(nickname);
        // The check keeps repeated sign-offs from adding duplicate offline rows.
        if (!offline->contains(nickname))
            offline->addRow(input.text);
    }
    if (m_browseReset)
        m_browseReset(serverIndex, nickname);
}

void Hotlist::accepted(int serverIndex, const MessageInput& input)
{
    const QString nickname = WireToDisplay(input.text);
    NicknameList* offline = offlineUsers(serverIndex);
    // Only the offline list is checked, so a nickname already there gets no second row.
    if (offline && !offline->contains(nickname))
        offline->addRow(input.text);
}
