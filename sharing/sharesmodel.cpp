/*
 * Table model behind the Shares view: one ShareRow per shared file, shown in six columns. m_paths
 * counts the rows for each full path, and m_totalKb holds a running kB total that feeds the status
 * text. addRows and removeShareRows keep the rows, the path counts and the total in step, while
 * emptyReset clears all three at once. The data method gives formatted text for DisplayRole and
 * plain numbers for RawValueRole.
 */
#include "sharing/sharesmodel.h"

#include "sharing/iconcache.h"
#include "sharing/sharepath.h"

#include <QSet>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

ShareRow ShareRow::fromPath(const QByteArray& path, qint64 sizeBytes, int bitRate, qint64 duration,
                            int sampleRate)
{
    ShareRow row;
    row.folder = PathFolder(path);
    row.fileName = PathFileName(path);
    // Division rounds toward zero, as the Size (kB) column wants.
    row.sizeKb = sizeBytes / 1024;
    row.bitRate = bitRate;
    row.duration = duration;
    row.sampleRate = sampleRate;
    return row;
}

SharesModel::SharesModel(IconCache& icons, QObject* parent)
    : QAbstractTableModel(parent)
    , m_icons(icons)
{
}

int SharesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SharesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SharesModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a child index gets an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShareRow& row = m_rows.at(index.row());
    // FullPathRole answers for any column of the row.
    if (role == FullPathRole)
        return row.fullPath();
    if (role == Qt::DecorationRole)
        return index.column() == FileColumn ? QVariant(m_icons.icon(row.icon)) : QVariant();
    if (role == Qt::TextAlignmentRole) {
        // Every column except File and Folder is right aligned.
        const bool number = index.column() != FileColumn && index.column() != FolderColumn;
        return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != RawValueRole)
        return {};
    // The File and Folder columns give the same text for both roles; the others give a number for
    // RawValueRole.
    const bool raw = role == RawValueRole;
    switch (index.column()) {
    case FileColumn:
        return DisplayPath(row.fileName);
    case SizeColumn:
        return raw ? QVariant(row.sizeKb) : QVariant(QString::number(row.sizeKb));
    case BitrateColumn:
        return raw ? QVariant(row.bitRate) : QVariant(QString::number(row.bitRate));
    case LengthColumn:
        return raw ? QVariant(row.duration) : QVariant(FormatLength(row.duration));
    case FreqColumn:
        return raw ? QVariant(row.sampleRate) : QVariant(QString::number(row.sampleRate));
    case FolderColumn:
        return DisplayPath(row.folder);
    default:
        return {};
    }
}

QVariant SharesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        // The titles are picked by section, so their order must follow the column numbers.
        static const std::array<QString, ColumnCount> titles{
            u"File"_s, u"Size (kB)"_s, u"Bitrate"_s, u"Length"_s, u"Freq (Hz)"_s, u"Folder"_s};
        return titles.at(section);
    }
    return {};
}

int SharesModel::findRow(const QByteArray& fullPath) const
{
    // This rejects quickly before the linear scan, which returns the first matching row.
    if (!hasRow(fullPath))
        return -1;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows.at(i).fullPath() == fullPath)
            return i;
    }
    return -1;
}

void SharesModel::addRows(QList<ShareRow> rows, bool skipExisting)
{
    // Rows whose path is already shown are dropped, and so are later repeats within the batch; the
    // first of each path is kept.
    if (skipExisting) {
        QSet<QByteArray> seen;
        rows.removeIf([&](const ShareRow& row) {
            const QByteArray path = row.fullPath();
            if (hasRow(path) || seen.contains(path))
                return true;
            seen.insert(path);
            return false;
        });
    }
    if (rows.isEmpty())
        return;
    for (ShareRow& row : rows) {
        row.icon = m_icons.indexFor(row.fullPath());
        // A negative size counts as 0 in the total.
        m_totalKb += quint64(qMax<qint64>(0, row.sizeKb));
        ++m_paths[row.fullPath()];
    }
    const int first = int(m_rows.size());
    // The batch is inserted at the end as one range; for example, 10 rows plus 3 new ones inserts
    // rows 10 to 12.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
    setStatusText(StatusText(m_rows.size(), m_totalKb));
}

void SharesModel::forgetPath(const QByteArray& path)
{
    const auto found = m_paths.find(path);
    if (found == m_paths.end())
        return;
    // A path shown by two rows stays counted until both rows are gone.
    if (--found.value() <= 0)
        m_paths.erase(found);
}

namespace {

// Runs of adjacent rows (first, last) from rows sorted highest first.
QList<std::pair<int, int>> AdjacentRuns(const QList<int>& rows)
{
    // Example: rows {9, 8, 7, 4, 2, 1} give the runs (7, 9), (4, 4) and (1, 2).
    QList<std::pair<int, int>> runs;
    qsizetype i = 0;
    while (i < rows.size()) {
        const int last = rows.at(i);
        int first = last;
        while (i + 1 < rows.size() && rows.at(i + 1) == first - 1)
            first = rows.at(++i);
        ++i;
        runs.append({first, last});
    }
    return runs;
}

// Above this many runs, a removal resets the model instead of shifting the rows once per run.
constexpr qsizetype MaxRemovalRuns = 32;

} // namespace

void SharesModel::removeShareRows(QList<int> rows)
{
    // Sorting highest first, dropping duplicates and dropping out-of-range rows means each row is
    // counted and removed once and the runs come out right.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= int(m_rows.size()); });
    if (rows.isEmpty())
        return;
    for (const int r : std::as_const(rows)) {
        const ShareRow& row = m_rows.at(r);
        forgetPath(row.fullPath());
        const quint64 kb = quint64(qMax<qint64>(0, row.sizeKb));
        // The total is clamped at 0 so it cannot wrap below zero.
        m_totalKb = kb > m_totalKb ? 0 : m_totalKb - kb;
    }
    const QList<std::pair<int, int>> runs = AdjacentRuns(rows);
    if (runs.size() > MaxRemovalRuns) {
        // Scattered rows: one pass over the list instead of one shift of the tail per run.
        beginResetModel();
        // The kept rows are compacted in place, keeping their order.
        QList<bool> gone(m_rows.size(), false);
        for (const int r : std::as_const(rows))
            gone[r] = true;
        qsizetype kept = 0;
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            if (!gone.at(r))
                m_rows[kept++] = std::move(m_rows[r]);
        }
        m_rows.resize(kept);
        endResetModel();
    } else {
        // Highest run first, so that the positions still to come stay valid.
        for (const auto& [first, last] : runs) {
            beginRemoveRows(QModelIndex(), first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
        }
    }
    // The status text is refreshed only when m_removalRule is set; otherwise it keeps its previous
    // value.
    if (m_removalRule)
        setStatusText(StatusText(m_rows.size(), m_totalKb));
}

void SharesModel::emptyWithTotals()
{
    // Unlike emptyReset, this goes through removeShareRows, so the path counts, the total and the
    // status text follow that method's rules.
    if (m_rows.isEmpty())
        return;
    QList<int> all(m_rows.size());
    std::iota(all.begin(), all.end(), 0);
    removeShareRows(std::move(all));
}

void SharesModel::emptyReset()
{
    beginResetModel();
    m_rows.clear();
    m_paths.clear();
    endResetModel();
    m_totalKb = 0;
    // A fixed text is used rather than StatusText(0, 0).
    setStatusText(ResetStatusText());
}

void SharesModel::setStatusText(const QString& text)
{
    m_statusText = text;
    Q_EMIT statusTextChanged(text);
}

QString SharesModel::FormatLength(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    // Minutes are taken modulo 60, so the hour part is not shown: 3725 s gives "02:05". A negative
    // length gives "00:00".
    return QString::asprintf("%02lld:%02lld", (seconds / 60) % 60, seconds % 60);
}

QString SharesModel::StatusText(qsizetype rows, quint64 totalKb)
{
    // The kB total is divided by 1048576 and shown with two decimals: 1572864 kB gives "1.50 GB".
    return u"Sharing: "_s + QString::number(rows) + u" file(s), "_s +
           QString::asprintf("%.2f", double(totalKb) / 1048576.0) + u" GB"_s;
}

QString SharesModel::ResetStatusText()
{
    return u"Sharing: 0 file(s), 0 GB"_s;
}
