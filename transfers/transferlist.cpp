/*
 * Implements the shared list model. Rows mirror m_transfers in the order they were added.
 * Transfers report status changes through transferChanged and slot use through takeSlot and
 * giveBackSlot. The limit lives only in the settings and is read and clamped on every call. One
 * timer ticks while any transfer has progress running and stops on the first tick that finds none.
 * Removing a row deletes its transfer only after the model has finished the removal.
 */
#include "transfers/transferlist.h"

#include "config/configkeys.h"
#include "config/configstore.h"
#include "protocol/wiretext.h"
#include "transfers/transfer.h"
#include "transfers/transferenvironment.h"

#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int DefaultShownLimit = 3;
} // namespace

TTransferList::TTransferList(TransferKind kind, TransferEnvironment& environment, QObject* parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
    , m_environment(environment)
    , m_progressTimer(new QTimer(this))
{
    m_progressTimer->setInterval(ProgressTickMs);
    connect(m_progressTimer, &QTimer::timeout, this, &TTransferList::progressTick);
}

TTransferList::~TTransferList()
{
    // The transfers go while the list they report to is still whole.
    const QList<TTransfer*> transfers = std::exchange(m_transfers, {});
    qDeleteAll(transfers);
}

int TTransferList::indexOf(const TTransfer* transfer) const
{
    return int(m_transfers.indexOf(const_cast<TTransfer*>(transfer)));
}

int TTransferList::limit() const
{
    const QStringView key =
        m_kind == TransferKind::Download ? ConfigKey::MaxDownloads : ConfigKey::MaxUploads;
    // A stored 0 reads as 1 and a stored 500 as 100.
    return std::clamp(m_environment.config().ReadInteger(key, DefaultShownLimit), MinimumLimit,
                      MaximumLimit);
}

void TTransferList::setLimit(int newLimit)
{
    newLimit = std::clamp(newLimit, MinimumLimit, MaximumLimit);
    const int old = limit();
    // An unchanged value writes nothing and starts nothing.
    if (newLimit == old)
        return;
    const QStringView key =
        m_kind == TransferKind::Download ? ConfigKey::MaxDownloads : ConfigKey::MaxUploads;
    m_environment.config().WriteInteger(key, newLimit);
    m_environment.config().Flush();
    // Lowering the limit only stores it; running transfers go on.
    if (newLimit > old)
        StartNext();
}

void TTransferList::Abort(int index)
{
    TTransfer* transfer = Get(index);
    // An out-of-range index (Get gives null) or a status that cannot be aborted leaves the row
    // untouched.
    if (transfer && transfer->isAbortable())
        transfer->SetStatus(TransferStatus::Aborted);
}

void TTransferList::Delete(int index)
{
    // The row is removed even when the transfer could not be aborted.
    Abort(index);
    Remove(index);
}

void TTransferList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Rows are removed from the model before the transfer is deleted, so the view never holds a
    // row whose transfer is gone; the delete then runs the transfer's destructor, which gives back
    // its slot.
    beginRemoveRows({}, index, index);
    TTransfer* transfer = m_transfers.takeAt(index);
    endRemoveRows();
    delete transfer;
}

void TTransferList::AbortAndRemoveAll()
{
    // Each Delete shrinks the list by one, so row 0 is always the next one.
    while (Count() > 0)
        Delete(0);
}

void TTransferList::append(TTransfer* transfer)
{
    beginInsertRows({}, Count(), Count());
    m_transfers.append(transfer);
    endInsertRows();
}

TTransfer* TTransferList::firstQueued() const
{
    for (TTransfer* transfer : m_transfers) {
        if (transfer->status() == TransferStatus::Queued)
            return transfer;
    }
    return nullptr;
}

void TTransferList::transferChanged(TTransfer* transfer)
{
    const int row = indexOf(transfer);
    // The whole row is refreshed, all columns from Status to Folder.
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TTransferList::progressStarted()
{
    // A running timer is left alone, so extra calls do not restart its one-second phase.
    if (!m_progressTimer->isActive())
        m_progressTimer->start();
}

void TTransferList::progressTick()
{
    int first = -1;
    int last = -1;
    bool running = false;
    for (int row = 0; row < Count(); ++row) {
        TTransfer* transfer = m_transfers.at(row);
        if (!transfer->isProgressRunning())
            continue;
        running = true;
        if (transfer->UpdateProgress()) {
            // One range covers every changed row: if rows 1 and 4 change, a single dataChanged
            // spans rows 1 to 4, unchanged rows included.
            first = first < 0 ? row : first;
            last = row;
        }
    }
    // Only the Progress to Remaining columns are emitted, the four texts that UpdateProgress
    // rewrites.
    if (first >= 0)
        Q_EMIT dataChanged(index(first, ProgressColumn), index(last, RemainingColumn));
    // Once no transfer has progress running, the timer stops; progressStarted starts it again.
    if (!running)
        m_progressTimer->stop();
}

int TTransferList::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so any valid parent has no rows.
    return parent.isValid() ? 0 : Count();
}

int TTransferList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TTransferList::cell(int row, Column column) const
{
    const TTransfer* transfer = Get(row);
    if (!transfer)
        return {};
    switch (column) {
    case StatusColumn:
        return transfer->statusText();
    case FileColumn:
        // File, User and Folder hold wire bytes and are converted for display.
        return WireToDisplay(transfer->fileNamePart());
    case UserColumn:
        return WireToDisplay(transfer->nick());
    case SizeColumn:
        return transfer->sizeText();
    case ProgressColumn:
        return transfer->progressText();
    case SpeedColumn:
        return transfer->speedText();
    case ElapsedColumn:
        return transfer->elapsedText();
    case RemainingColumn:
        return transfer->remainingText();
    case FolderColumn:
        return WireToDisplay(transfer->folderPart());
    case ColumnCount:
        break;
    }
    return {};
}

QVariant TTransferList::data(const QModelIndex& index, int role) const
{
    // Out-of-range and child indexes are rejected here, so Get below never returns null.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell(index.row(), column);
    case RawValueRole:
        // The view sorts every column by its text without regard to case.
        return cell(index.row(), column).toLower();
    case Qt::ForegroundRole: {
        // Download rows show their status colour; upload rows the list's own colour.
        const QColor colour = Get(index.row())->colour();
        if (m_kind == TransferKind::Download && colour.isValid())
            return colour;
        return {};
    }
    default:
        return {};
    }
}

QVariant TTransferList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const std::array<QString, ColumnCount> titles{u"Status"_s,  u"File"_s,      u"User"_s,
                                                         u"Size"_s,    u"Progress"_s,  u"Speed"_s,
                                                         u"Elapsed"_s, u"Remaining"_s, u"Folder"_s};
    // Vertical headers and out-of-range sections return nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return titles[size_t(section)];
    return {};
}
