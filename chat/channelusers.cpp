/*
 * Keeps one channel's users as a table model whose row order is the display order. addUser inserts
 * with upper_bound under the current sort comparator, which only works while the rows are already
 * sorted that way. sort() restores that order for a new column or direction and moves persistent
 * indexes along with the rows. countChanged fires after every change to the row count.
 */
#include "chat/channelusers.h"

#include "chat/channellines.h"
#include "chat/rowsort.h"
#include "config/fixedtables.h"
#include "protocol/wiretext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

qint64 SharedNumber(const QString& shared)
{
    bool ok = false;
    const qint64 n = shared.trimmed().toLongLong(&ok);
    // For example, " 42 " gives 42 and "n/a" gives -1, so shared fields that are not numbers sort
    // below every count of zero or more.
    return ok ? n : -1;
}

} // namespace

ChannelUsers::ChannelUsers(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QStringList ChannelUsers::nicknames() const
{
    QStringList names;
    names.reserve(m_users.size());
    for (const User& user : m_users)
        names.append(user.nickname);
    return names;
}

int ChannelUsers::find(const QString& nickname) const
{
    for (qsizetype i = 0; i < m_users.size(); ++i) {
        if (m_users.at(i).nickname.compare(nickname, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool ChannelUsers::lessThan(const User& a, const User& b) const
{
    // Descending order swaps the operands instead of negating the comparison, so rows that sort
    // equal stay equal in both directions.
    const User& x = m_sortOrder == Qt::AscendingOrder ? a : b;
    const User& y = m_sortOrder == Qt::AscendingOrder ? b : a;
    switch (m_sortColumn) {
    case SpeedColumn:
        return x.speedCode < y.speedCode;
    case SharedColumn:
        return SharedNumber(x.shared) < SharedNumber(y.shared);
    default:
        // Any column other than Speed or Shared sorts by nickname, with letter case ignored.
        return x.nickname.compare(y.nickname, Qt::CaseInsensitive) < 0;
    }
}

void ChannelUsers::addUser(const QByteArray& wireNickname, const QString& shared,
                           const QByteArray& speedCode)
{
    User user{WireToDisplay(wireNickname), wireNickname, LineSpeedCodeFromText(speedCode), shared};
    // upper_bound puts the row after any rows that sort equal. For example, with "alice" and "Bob"
    // present, a new "bob" goes in at row 2.
    const auto at =
        std::upper_bound(m_users.cbegin(), m_users.cend(), user,
                         [this](const User& a, const User& b) { return lessThan(a, b); });
    const int row = int(at - m_users.cbegin());
    beginInsertRows({}, row, row);
    m_users.insert(row, std::move(user));
    endInsertRows();
    Q_EMIT countChanged(count());
}

bool ChannelUsers::removeUser(const QString& nickname)
{
    const int row = find(nickname);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_users.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged(count());
    return true;
}

void ChannelUsers::clear()
{
    // An empty list returns without a reset and without emitting countChanged, since its count
    // does not change.
    if (m_users.isEmpty())
        return;
    beginResetModel();
    m_users.clear();
    endResetModel();
    Q_EMIT countChanged(0);
}

int ChannelUsers::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

int ChannelUsers::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChannelUsers::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const User& user = m_users.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case UsersColumn:
            return user.nickname;
        case SpeedColumn:
            return LineSpeedName(user.speedCode);
        default:
            return user.shared;
        }
    case WireNameRole:
        return user.wireNickname;
    case SpeedIconRole:
        // The icon number is given only on the Users column, so the other cells show no icon.
        if (index.column() == UsersColumn)
            return ChannelLines::SpeedIconNumber(user.speedCode);
        return {};
    case SortRole:
        switch (index.column()) {
        case UsersColumn:
            // Case folding makes the sort key match the case-insensitive order that lessThan uses
            // for nicknames.
            return user.nickname.toCaseFolded();
        case SpeedColumn:
            return user.speedCode;
        default:
            return SharedNumber(user.shared);
        }
    default:
        return {};
    }
}

QVariant ChannelUsers::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case UsersColumn:
        return u"Users"_s;
    case SpeedColumn:
        return u"Speed"_s;
    case SharedColumn:
        return u"Shared"_s;
    default:
        return {};
    }
}

void ChannelUsers::sort(int column, Qt::SortOrder order)
{
    // A column outside 0..2 is ignored, leaving the order and m_sortColumn as they were.
    if (column < 0 || column >= ColumnCount)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes are captured after layoutAboutToBeChanged and before the rows move,
    // so they still refer to the old row order.
    const QModelIndexList before = persistentIndexList();
    m_sortColumn = column;
    m_sortOrder = order;
    const QList<int> newRowOf =
        StableSortRows(m_users, [this](const User& a, const User& b) { return lessThan(a, b); });
    // The row mapping that StableSortRows returns is handed to MovedIndexes, so selections and the
    // current index follow their users to their new rows.
    changePersistentIndexList(before, MovedIndexes(*this, before, newRowOf));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
